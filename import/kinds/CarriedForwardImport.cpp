// The leave carried-forward import: per employee, financial year and leave code, the balances
// the hub brings forward into EMPENT; the leave engine owns the rest of that table.
#include "import/kinds/CarriedForwardImport.h"

#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

namespace vh {

namespace {
const QString kError = QStringLiteral("ERROR");
}

void CarriedForwardImporter::ImportCarriedForwardRow(ImportPass Pass) {
  TemplateRows& rows = TemplateBuffer(State);
  QString empCode, leaveCode, finPeriod;
  for (int i = 0; i < rows.count(); ++i)
    if (rows.at(i).FieldName == u"EMPCODE") empCode = rows.at(i).Value;
  for (int i = 0; i < rows.count(); ++i) {
    const TemplateRow& r = rows.at(i);
    rows.Current = i;
    if (r.FieldName == u"LEAVE_CODE")
      // Mapped through the leave category as the leave records are, so balances and days meet.
      leaveCode = r.Category.isEmpty() ? r.Value : MapCode(empCode, QStringLiteral("LEA"), r.Value, QString(), QString());
    else if (r.FieldName == u"FIN_PERIOD")
      finPeriod = r.Value;
  }
  if (Pass != ImportPass::Import) {
    if (!empCode.trimmed().isEmpty() && !EmployeeOnFileOrInSet(empCode))
      WriteErrorLog(UnableToLocateEmployeeText(empCode), State.ReadingFile, false, kError);
    return;
  }
  const QString label = QStringLiteral("Employee# ") + empCode + QStringLiteral(" Leave ") + leaveCode +
                        QStringLiteral(" Year ") + finPeriod;
  if (empCode.trimmed().isEmpty() || leaveCode.trimmed().isEmpty() || finPeriod.trimmed().isEmpty()) {
    WriteErrorLog(label + QStringLiteral(" carried forward: employee, leave code and year are needed; not imported."),
                  QString(), true, kError);
    return;
  }
  // The year is part of the key the leave engine looks balances up by: four digits or nothing.
  if (!IsFourDigitYear(finPeriod)) {
    WriteErrorLog(label + QStringLiteral(" carried forward: the year must have four digits; not imported. FIELD : FIN_PERIOD Value : ") +
                      finPeriod + State.ReadingPlace,
                  State.ReadingFile, true, kError);
    return;
  }
  // Balances of an employee not on file would wait for whoever gets the number.
  if (!EmployeeExists(empCode)) {
    WriteErrorLog(UnableToLocateEmployeeText(empCode), State.ReadingFile, true, kError);
    return;
  }
  db::Connection& c = DataModule1->AdsConnection1;
  try {
    // A balance is pay data: an empty cell never blanks a stored one. The row is refused whole
    // and the stored balances stay, as an empty wage leaves the stored wage.
    if (const auto [field, stored] = EmptiedBalance(empCode, finPeriod, leaveCode); !field.isEmpty()) {
      WriteErrorLog(label + QStringLiteral(" carried forward: empty balance; the stored balance ") + stored +
                        QStringLiteral(" is kept, the row is not imported. FIELD : ") + field + State.ReadingPlace,
                    State.ReadingFile, true, kError);
      return;
    }
    RowTransaction unit(c);
    db::Query q(&c, QStringLiteral("SELECT * FROM EMPENT WHERE EMPCODE=:E AND FIN_PERIOD=:Y AND LEAVE_CODE=:L"));
    q.RequestLive = true;
    q.ParamByName(QStringLiteral("E"), empCode);
    q.ParamByName(QStringLiteral("Y"), finPeriod);
    q.ParamByName(QStringLiteral("L"), leaveCode);
    q.Open();
    if (q.Eof()) {
      q.Append();
      q.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empCode);
      q.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
      q.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(finPeriod);
    } else {
      q.Edit();
    }
    CopyTemplateValues(QStringLiteral("EMPCODE"), QStringLiteral("LEAVE_CODE"), QStringLiteral("FIN_PERIOD"), QString(), q);
    q.Post();
    unit.commit();
  } catch (const std::exception& e) {
    WriteErrorLog(label + QStringLiteral(" carried forward not imported: ") + FailureText(e), QString(), true, kError);
  }
}

// The first balance column of the file that the row leaves empty while the stored record holds a
// value: its name and the stored value; empty texts when there is none.
std::pair<QString, QString> CarriedForwardImporter::EmptiedBalance(const QString& EmpCode, const QString& FinPeriod,
                                                                   const QString& LeaveCode) {
  db::Query q(&DataModule1->AdsConnection1,
              QStringLiteral("SELECT * FROM EMPENT WHERE EMPCODE=:E AND FIN_PERIOD=:Y AND LEAVE_CODE=:L"));
  q.ParamByName(QStringLiteral("E"), EmpCode);
  q.ParamByName(QStringLiteral("Y"), FinPeriod);
  q.ParamByName(QStringLiteral("L"), LeaveCode);
  q.Open();
  if (q.Eof()) return {};
  const TemplateRows& rows = TemplateBuffer(State);
  for (int i = 0; i < rows.count(); ++i) {
    const TemplateRow& r = rows.at(i);
    const QString& f = r.FieldName;
    if (f == u"EMPCODE" || f == u"LEAVE_CODE" || f == u"FIN_PERIOD" || f == u"COMPANY_CODE" || f == u"DUMMY") continue;
    const db::Field* column = q.FindField(f);
    if (column && TrimBoth(r.Value).isEmpty() && !column->IsNull()) return {f, column->AsString()};
  }
  return {};
}

}  // namespace vh
