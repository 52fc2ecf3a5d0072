// The employee check of the career workbook and bank files, and the bank file's importer: an
// employee's bank instructions into EMP_BNK, the main account copied onto the employee.
#include "import/kinds/BankFileImport.h"

#include "core/AuditTrail.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/CareerImport.h"
#include "import/kinds/CareerRules.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {

// The address as three lines of at most 35 characters, broken between words where it can be.
QStringList wrapAddress(const QString& address, int width = 35) {
  // Splits on spaces, dropping empty pieces, and fills each line greedily. A word wider than the
  // line is cut into width-sized pieces, each on its own line. The result is padded with empty
  // texts to three lines, and anything past the third line is dropped.
  QStringList lines;
  QString line;
  for (QString word : address.split(u' ', Qt::SkipEmptyParts)) {
    // A 40-character word with width 35 first ends the line in progress. It then adds its first 35
    // characters as a line of their own and goes on with the last 5 as the next word.
    while (word.size() > width) {  // a word longer than a line is cut
      if (!line.isEmpty()) lines << line;
      lines << word.left(width);
      word = word.mid(width);
      line.clear();
    }
    // A word joins the current line only if the line, one space and the word still fit the width.
    // Otherwise the line is closed and the word starts the next one.
    if (line.isEmpty()) line = word;
    else if (line.size() + 1 + word.size() <= width) line += u' ' + word;
    else {
      lines << line;
      line = word;
    }
  }
  if (!line.isEmpty()) lines << line;
  while (lines.size() < 3) lines << QString();
  // Only the first three lines are kept, so a long address loses its tail rather than overflowing
  // B_BANK_ADDR3.
  return lines.mid(0, 3);
}

}  // namespace

// The number tested is the one named in the error row, so the row points at the line's employee
// even when the reader's current number is another one. The row is always written: a row of an
// unknown employee is dropped, and the report is its only trace.
bool ImportSession::CheckEmployeeExists(const QString& FileName, const QString& EmpNo) {
  if (EmployeeExists(EmpNo)) return true;
  WriteErrorLog(QStringLiteral("Employee# not exists. Employee# ") + EmpNo, FileName, true, QStringLiteral("ERROR"));
  return false;
}

// The validation pass does nothing for bank files. The import pass rebuilds RowValues from the
// template, checks the employee and company, and then writes inside one career unit.
void BankFileImporter::ImportBankFileRow(ImportPass Pass) {
  db::Table& AdsTableEmpBank = Session.AdsTableEmpBank;
  db::Table& TableUserAudit = Session.TableUserAudit;
  db::Table& AdsTableEmp = Session.AdsTableEmp;
  if (Pass == ImportPass::Validate) return;
  const TemplateRows& rows = TemplateBuffer(State);
  // RowValues becomes 40 empty slots, and template row i lands in slot i+1. Slot 0 stays empty and
  // template rows past the 39th are ignored; slot 1 is the employee number and slot 2 the company.
  State.RowValues = QStringList();
  for (int i = 0; i < 40; ++i) State.RowValues << QString();
  for (int i = 0; i < rows.count() && i + 1 < 40; ++i) State.RowValues[i + 1] = rows.at(i).Value;
  const QStringList& p = State.RowValues;
  const QString empNo = TrimBoth(p[1]);
  const QString fileName = State.RowFileName;
  if (!Session.CheckEmployeeExists(fileName, empNo)) return;
  // With no company set in the state, rows of every company pass this test.
  if (!State.ComId.isEmpty() && p[2] != State.ComId) return;  // another company's row

  // Everything below runs in one unit. A refused amount or any exception rolls back the deletes,
  // the bank row and the employee edit together, and the message goes to the report.
  RunCareerUnit(Session, empNo, fileName, [&]() -> QString {
    db::Table& bank = AdsTableEmpBank;
    if (!bank.Active()) bank.Open();
    const QString order = bank.IndexFieldNames();
    // Keyed by EMP_CODE and REC_ID for the FindKey below; the order in force before is put back at
    // the end of the body.
    SetCareerOrder(bank, QStringLiteral("EMP_CODE;REC_ID"));
    // The employee's records that this file does not own go.
    bank.SetRange({empNo}, {empNo});
    // Row ids are collected first and deleted in a second loop, so the walk over the range is not
    // disturbed by the deletes. Rows marked CYCLE "Z", which this import appends, survive.
    std::vector<qint64> doomed;
    for (bank.First(); !bank.Eof(); bank.Next())
      if (bank.FieldByName(QStringLiteral("CYCLE")).AsString() != u"Z") doomed.push_back(bank.RowId());
    for (qint64 id : doomed)
      if (bank.GotoRowId(id)) bank.Delete();
    bank.CancelRange();

    // An empty bank id becomes "9999"; it is only written on a new row.
    const QString bankId = p[21].isEmpty() ? QStringLiteral("9999") : p[21];
    Currency amount, percent;
    // A bad amount or percent refuses the row after the deletes above, so the rollback restores
    // them.
    if (!ParseAmount(p[15], amount)) RefuseCareer(empNo, QStringLiteral("Invalid amount"), QStringLiteral("AMOUNT"), p[15]);
    if (!ParseAmount(p[16], percent)) RefuseCareer(empNo, QStringLiteral("Invalid amount"), QStringLiteral("PERCENT"), p[16]);
    // A row already holding this REC_ID is edited. Its BANK_ID, BANK_AC_NO, BANK_BRANCH, REC_ID
    // and BANK_CODE are kept; only a new row gets them from the file.
    const bool isNew = !bank.FindKey({empNo, p[20]});
    if (isNew) {
      bank.Append();
      bank.FieldByName(QStringLiteral("CYCLE")).SetAsString(QStringLiteral("Z"));
      bank.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(empNo);
      bank.FieldByName(QStringLiteral("BANK_ID")).SetAsString(bankId);
      // Dashes are stripped from the account number, so "12-345-6" is stored as "123456".
      bank.FieldByName(QStringLiteral("BANK_AC_NO")).SetAsString(ReplaceAllStr(p[8], QStringLiteral("-"), QString()));
      bank.FieldByName(QStringLiteral("REC_ID")).SetAsString(p[20]);
      bank.FieldByName(QStringLiteral("BANK_BRANCH")).SetAsString(p[22]);
      bank.FieldByName(QStringLiteral("BANK_CODE")).SetAsString(empNo);
    } else {
      bank.Edit();
    }
    static const char* const audited[] = {"BENEFICIARY", "RECEIVER_BANK_NAME", "B_BANK_COUNTRY", "DESCR1",
                                          "BANK_AC_NO", "PERCENT", "AMOUNT", "CURR_CODE",
                                          "BANK_TO_BANK1", "BANK_TO_BANK2", "BANK_TO_BANK6"};
    std::map<QString, QVariant> before;
    // A new row audits every column with a null before value.
    for (const char* c : audited) before[QLatin1String(c)] = isNew ? QVariant() : bank.FieldByName(QLatin1String(c)).Value();

    auto set = [&](const char* column, const QString& value) { bank.FieldByName(QLatin1String(column)).SetAsString(value); };
    set("BENEFICIARY", p[13]);
    set("RECEIVER_BANK_NAME", p[3]);
    // The three address columns are joined with spaces and rewrapped into three 35-character
    // lines.
    const QStringList address = wrapAddress(p[4] + u' ' + p[5] + u' ' + p[6]);
    set("B_BANK_ADDR1", address[0]);
    set("B_BANK_ADDR2", address[1]);
    set("B_BANK_ADDR3", address[2]);
    set("B_BANK_COUNTRY", p[7]);
    set("DESCR1", p[9]);
    set("BANK_TO_BANK1", p[10]);
    set("BANK_TO_BANK6", p[12]);
    set("BANK_TO_BANK2", p[14]);
    set("CURR_CODE", p[19]);
    bank.FieldByName(QStringLiteral("AMOUNT")).SetAsCurrency(amount);
    bank.FieldByName(QStringLiteral("PERCENT")).SetAsCurrency(percent);

    if (!TableUserAudit.Active()) TableUserAudit.Open();
    if (!AdsTableEmp.Active()) AdsTableEmp.Open();
    const bool haveEmployee = AdsTableEmp.FindKey({empNo});
    const QString user = DataModule1 ? DataModule1->HostUserId() : QString();
    for (const char* c : audited) {
      const QString column = QLatin1String(c);
      // DESCR1 is audited under the name SORT_CODE. The after value is read from the edit buffer,
      // before the Post below.
      WriteAuditTrail(user, isNew ? QStringLiteral("NEW") : QStringLiteral("EDIT"), QStringLiteral("EMP_BNK"),
                      column == u"DESCR1" ? QStringLiteral("SORT_CODE") : column, before[column],
                      bank.FieldByName(column).Value(), TableUserAudit, haveEmployee ? &AdsTableEmp : nullptr);
    }
    bank.Post();

    // A new row has BANK_CODE equal to the employee number, so it is always copied onto a found
    // employee. An existing row is copied only if its BANK_CODE still equals the number.
    if (bank.FieldByName(QStringLiteral("BANK_CODE")).AsString() == empNo && haveEmployee) {
      AdsTableEmp.Edit();
      AdsTableEmp.FieldByName(QStringLiteral("BANK_ID")).SetAsString(bank.FieldByName(QStringLiteral("BANK_ID")).AsString());
      AdsTableEmp.FieldByName(QStringLiteral("BANK_BRANCH_CODE")).SetAsString(bank.FieldByName(QStringLiteral("BANK_BRANCH")).AsString());
      AdsTableEmp.FieldByName(QStringLiteral("BANK_AC_NO")).SetAsString(bank.FieldByName(QStringLiteral("BANK_AC_NO")).AsString());
      AdsTableEmp.Post();
    }
    if (!order.isEmpty()) SetCareerOrder(bank, order);
    // An empty text means the unit reports nothing and is committed.
    return QString();
  });
}

}  // namespace vh
