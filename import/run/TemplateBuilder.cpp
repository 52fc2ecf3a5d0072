// The import template builder and the file checks that the dispatcher runs before the passes: a
// kind's template rows rebuilt from the heading row of its file, the heading check over a file
// set, and the file-name check of the VALIDATE_ switches.
#include "import/session/ImportSession.h"

#include <QDir>
#include <QFileInfo>

#include "core/ServerMod.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/RunLogs.h"
#include "import/read/TextReader.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/workbook/Workbook.h"

#include <algorithm>

namespace vh {

namespace {

// Column names of a heading row: A to Z, then AA to AZ, BA to BZ and so on.
QString ColumnName(int index) {
  const QChar letter(u'A' + index % 26);
  if (index < 26) return QString(letter);
  return QString(QChar(u'A' + (index / 26 - 1) % 26)) + letter;
}

// Columns no hub file may write: the table's own row numbers (auto-increment, and the row id
// that every table has), and the marks the import itself sets and clears on the rows it writes.
bool IsProtectedColumn(const QString& name, const db::Field* f) {
  static const QStringList kRowIds = {QStringLiteral("ROWID"), QStringLiteral("OID"), QStringLiteral("_ROWID_")};
  static const QStringList kMarks = {QStringLiteral("INTERFACE_FIELD"), QStringLiteral("IS_CHG_SOCSO"),
                                     QStringLiteral("IMPORT_YEAR"), QStringLiteral("AUTOINC")};
  if (kRowIds.contains(name)) return true;
  return f && (f->DataType() == db::FieldType::AutoInc || kMarks.contains(f->FieldName().toUpper()));
}

QString TypeLetter(db::FieldType t) {
  switch (t) {
    case db::FieldType::Date:
    case db::FieldType::DateTime: return QStringLiteral("D");
    case db::FieldType::Integer: return QStringLiteral("I");
    case db::FieldType::Logical: return QStringLiteral("L");
    default: return QStringLiteral("A");
  }
}

int DeclaredSize(const db::Field& f) {
  switch (f.DataType()) {
    case db::FieldType::Text:
    case db::FieldType::Memo:
    case db::FieldType::Numeric: return f.Size();
    default: return 0;
  }
}

// The heading line of a delimited text file, split as the text reader splits a line. Only that
// line is read: the rows below it are the passes' to read.
bool ReadTextHeadings(const QString& fileName, const files::OpenFile* file, const QString& delimiter, QStringList& headings,
                      QString* error) {
  HubFileLineReader in;
  std::unique_ptr<QIODevice> device = HubFileReader(file, fileName, error);
  if (!device || !in.open(std::move(device), error)) return false;
  QString line;
  if (!in.next(line)) {
    *error = in.failed() ? in.error() : QStringLiteral("the file is empty");
    return false;
  }
  const QString sep = delimiter.isEmpty() || delimiter == u"||" ? QStringLiteral(",") : delimiter;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        field.append(c);
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && (c == u'\t' || (sep.size() == 1 && c == sep[0]))) {
      headings << field;
      field.clear();
    } else {
      field.append(c);
    }
  }
  headings << field;
  return true;
}

// Row 1 of the first sheet, from column A on, as cell texts. The walk stops where the builder's
// own walk would: after the eleventh empty heading cell, or at the last column a sheet can have.
bool ReadWorkbookHeadingRow(const QString& fileName, const files::OpenFile* file, QStringList& headings, QString* error) {
  std::unique_ptr<QIODevice> device = HubFileReader(file, fileName, error);
  if (!device) return false;
  try {
    auto book = workbook::Workbook::open(std::move(device), fileName, workbook::VersionForFile(fileName));
    workbook::Sheet& sheet = book->sheet(0);
    int blanks = 0;
    for (int col = 0; col < 16384 && blanks <= 10; ++col) {
      const QString text = sheet.cell(1, col).text;
      if (text.trimmed().isEmpty()) ++blanks;
      headings << text;
    }
    return true;
  } catch (const workbook::WorkbookError& e) {
    if (error) *error = e.message();
    return false;
  }
}

}  // namespace

bool ImportSession::BuildImportTemplate(const QString& ShowOk, const QString& Kind, const QString& FileName,
                                        const files::OpenFile* File) {
  if (!DataModule1) return false;
  db::Connection& connection = DataModule1->AdsConnection1;
  db::Table target(&connection, Kind);  // AdsTableTEMP
  target.Open();
  const QString name = QString(FileName).remove(u'"');

  // The heading row is read before the kind's rows go, so a file that cannot be read keeps them.
  QStringList headings;
  QString error;
  bool read = false;
  if (ReaderForFile(name) == FileReader::Text || name.toUpper().endsWith(QStringLiteral(".TXT"))) {
    read = ReadTextHeadings(name, File, State.Switches.value(QStringLiteral("DELIMITER")), headings, &error);
  } else if (ReadWorkbookHeadings) {
    read = ReadWorkbookHeadings(name, headings, &error);
  } else {
    read = ReadWorkbookHeadingRow(name, File, headings, &error);
  }
  // A heading row without a single name would leave the kind with no template at all.
  if (read && std::all_of(headings.begin(), headings.end(), [](const QString& h) { return h.trimmed().isEmpty(); })) {
    read = false;
    error = QStringLiteral("the heading row is empty");
  }
  if (!read) return HeadingRowUnread(Kind, name, error);

  db::Table rows(&connection, QStringLiteral("IMPORT"));
  rows.setTruncateText(true);  // a long heading is kept in STATUS; the row's texts are cut to fit
  connection.beginTransaction();
  try {
    connection.execSql(QStringLiteral("DELETE FROM IMPORT WHERE SECTION=:SECTION"), {{QStringLiteral("SECTION"), Kind}});
    rows.Open();
    const int nameWidth = rows.FieldByName(QStringLiteral("Field Name")).Size();
    int blanks = 0;
    int seq = 1;
    for (int col = 0; col < headings.size(); ++col) {
      QString text = headings.at(col).trimmed();
      if (text == u"SHIFT WORKER") text = QStringLiteral("NK_NO");
      if (text.isEmpty()) {
        if (++blanks > 10) break;  // every empty heading counts, not only adjacent ones
        continue;
      }
      QString field = text.remove(u'\n').toUpper();
      if (field == u"SHIFT_WORKER") field = QStringLiteral("NK_NO");
      if (field == u"EDUCATION_CODE") field = QStringLiteral("EDUCATION_C0DE");
      ++seq;

      rows.Append();
      rows.FieldByName(QStringLiteral("SECTION")).SetAsString(Kind);
      rows.FieldByName(QStringLiteral("DATABASE")).SetAsString(Kind);
      rows.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("A"));
      rows.FieldByName(QStringLiteral("SIZE")).SetAsString(QStringLiteral("12"));
      db::Field* column = target.FindField(field);
      QString status;
      if (IsProtectedColumn(field, column)) {
        // The column stays out of the template: the row keeps its place in the file's order
        // (so the columns after it are still read from their own cells) but names no column.
        status = QStringLiteral("ERR 101.Field name not importable:") + field;
      } else if (column && field.size() <= nameWidth) {
        rows.FieldByName(QStringLiteral("Field Name")).SetAsString(field);
        rows.FieldByName(QStringLiteral("TYPE")).SetAsString(TypeLetter(column->DataType()));
        rows.FieldByName(QStringLiteral("SIZE")).SetAsString(QString::number(DeclaredSize(*column)));
        status = QStringLiteral("Passed");
      } else {
        if (field.size() <= nameWidth) rows.FieldByName(QStringLiteral("Field Name")).SetAsString(field);
        status = QStringLiteral("ERR 100.Unable to locate Field name:") + field;
      }
      if (status != u"Passed") WriteErrorLog(status, name, false, QStringLiteral("ERROR"));
      if (db::Field* f = rows.FindField(QStringLiteral("STATUS"))) f->SetAsString(status);
      rows.FieldByName(QStringLiteral("SEQ_NO")).SetAsInteger(seq);
      rows.FieldByName(QStringLiteral("EXCEL_COL")).SetAsString(ColumnName(col));
      rows.Post();
    }
    rows.Close();
    connection.commit();
  } catch (...) {
    if (rows.Active() && rows.State() != db::DatasetState::Browse) rows.Cancel();
    connection.rollback();
    throw;
  }
  if (ShowOk == u"Y") dialogs::showMessage(QStringLiteral(" Import Template OK!"));
  return true;
}

bool ImportSession::HeadingRowUnread(const QString& Kind, const QString& FileName, const QString& Why) {
  WriteErrorLog(QStringLiteral("Cannot read the heading row of the ") + Kind + QStringLiteral(" file: ") + Why, FileName, true,
                QStringLiteral("ERROR"));
  return false;
}

bool ImportSession::CheckFileHeadings() {
  if (DataModule1)
    DataModule1->AdsConnection1.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"),
                                        {{QStringLiteral("USERID"), DataModule1->HostUserId()}});
  const FileSetNames& f = State.Files;
  const QList<std::pair<const QString*, const char*>> kinds = {
      {&f.Employee, "EMPLOYEE"}, {&f.Career, "EMP_PROS"},          {&f.FixedAllowance, "EMP_ALW"},
      {&f.Family, "FAMILY"},     {&f.Leave, "EMPLEAVE"},           {&f.CarriedForward, "EMPENT"},
      {&f.AllowanceMaster, "ALLOWNCE"}, {&f.CodeMaster, "CODE"}};
  // The headings come from the set's own open files, which its passes then read.
  for (const auto& [file, kind] : kinds) {
    if (KindsHidden.count(QString::fromLatin1(kind)) || file->isEmpty()) continue;
    const QString name = QString(*file).remove(u'"');
    const SetHubFile& open = State.SetFiles.open(name);
    if (open.File)
      BuildImportTemplate(QStringLiteral("N"), QString::fromLatin1(kind), *file, open.File.get());
    else
      HeadingRowUnread(QString::fromLatin1(kind), name, open.Why.isEmpty() ? QStringLiteral("not found") : open.Why);
  }
  if (ErrorLogRowCount() == 0) return true;
  const QString listing = QDir(ImportFolder()).filePath(State.ReportOutputFile);
  QString error;
  if (!PrintErrorListing(listing, &error)) throw RunFailure(error);
  return false;
}

bool ImportSession::CheckFileName(const QString& Key, const QString& FileName) {
  if (FileName.isEmpty()) return true;
  const QString upper = FileName.toUpper();
  if (!State.Switches.exists(Key)) return false;
  const QString prefix = State.Switches.desc(Key);
  const QString name = QFileInfo(LocalPath(upper)).fileName();
  const int n = static_cast<int>(prefix.size());
  if (prefix.left(n) != name.left(n))
    throw RunFailure(QStringLiteral("Validate Code :") + Key + QStringLiteral(" Invalid Filename : ") + name);
  return true;
}

}  // namespace vh
