// The text-file reader: each line of a delimited hub file is split into the kind's template rows,
// checked field by field and handed to the kind's importer, in the validation or the import pass.
#include "import/read/TextReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>
#include <deque>

#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/kinds/EmployeeRows.h"
#include "import/session/ImportState.h"
#include "import/logs/ImportLogs.h"
#include "import/rules/RowChecks.h"
#include "import/session/TemplateRows.h"
#include "platform/db/Db.h"
#include "platform/files/OpenFile.h"

namespace vh {

namespace {

const QString kError = QStringLiteral("ERROR");

// Blanks and control characters at both ends go, as the hub's own tools trim.
bool isBlankChar(QChar c) { return c.unicode() <= 32; }

QString trimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isBlankChar(s[b])) ++b;
  while (e > b && isBlankChar(s[e - 1])) --e;
  return b == 0 && e == s.size() ? s : s.mid(b, e - b);
}

qsizetype lastNonBlank(const QString& s) {
  qsizetype e = s.size();
  while (e > 0 && isBlankChar(s[e - 1])) --e;
  return e;
}

// Where a row problem was found, for the error rows of the reader.
QString at(int lineNo, const QString& field) {
  QString s = QStringLiteral(" LINE : ") + QString::number(lineNo);
  if (!field.isEmpty()) s += QStringLiteral(" FIELD : ") + field;
  return s;
}

int employeeCount(db::Connection& c) {
  db::Query q(&c, QStringLiteral("SELECT COUNT(*) AS N FROM EMPLOYEE"));
  q.Open();
  return static_cast<int>(q.FieldByName(QStringLiteral("N")).AsInteger());
}

bool employeeExists(db::Connection& c, const QString& empNo) {
  db::Query q(&c, QStringLiteral("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NO=:EMP_NO"));
  q.ParamByName(QStringLiteral("EMP_NO"), empNo);
  q.Open();
  return !q.IsEmpty();
}

// How many physical lines one record may span before an open quote is taken for a stray one.
constexpr int kMaxRecordLines = 50;

// The lines ahead of the reader, read from the file as far as they are asked for: a record is
// judged on at most kMaxRecordLines lines, so no more are ever held.
class LineWindow {
 public:
  explicit LineWindow(HubFileLineReader& in) : in_(in) {}
  // Whether the window's line i exists, reading on as far as it.
  bool has(int i) {
    while (static_cast<int>(held_.size()) <= i && !ended_) {
      QString line;
      if (in_.next(line)) held_.push_back(std::move(line));
      else ended_ = true;
    }
    return i < static_cast<int>(held_.size());
  }
  const QString& operator[](int i) const { return held_[i]; }
  // Lines 0 to last joined by line breaks, as one record.
  QString record(int last) const {
    QString joined = held_[0];
    for (int j = 1; j <= last; ++j) joined += u'\n' + held_[j];
    return joined;
  }
  void drop(int n) { held_.erase(held_.begin(), held_.begin() + n); }

 private:
  HubFileLineReader& in_;
  std::deque<QString> held_;
  bool ended_ = false;
};

// The last line (in the window) of the record that starts at the window's first line: 0 unless a
// quote is open at its end. A quote that crossed a line break closes only where its field ends
// (a separator, a TAB or the end of the line follows); -1 when the record's quote does not close
// so within kMaxRecordLines lines or before the end of the file.
int recordEnd(LineWindow& lines, QChar sep) {
  bool quoted = false;
  int openedOn = 0;
  for (int j = 0; j < kMaxRecordLines && lines.has(j); ++j) {
    const QString& l = lines[j];
    const qsizetype len = lastNonBlank(l);
    for (qsizetype k = 0; k < len; ++k) {
      if (l[k] != u'"') continue;
      if (quoted && k + 1 < len && l[k + 1] == u'"') {
        ++k;
        continue;
      }
      if (quoted && openedOn < j && !(k + 1 >= len || l[k + 1] == sep || l[k + 1] == u'\t')) return -1;
      quoted = !quoted;
      if (quoted) openedOn = j;
    }
    if (!quoted) return j;
  }
  return -1;
}

class Reader {
 public:
  Reader(TextReaderParts& parts, const QString& kind, ImportPass pass, const QString& fileName)
      : p_(parts), st_(parts.State), logs_(parts.Logs), rows_(TemplateBuffer(parts.State)), kind_(kind), pass_(pass),
        fileName_(fileName) {}

  int run();

 private:
  TextReaderParts& p_;
  ImportRunState& st_;
  ImportLogs& logs_;
  TemplateRows& rows_;
  QString kind_;
  const ImportPass pass_;
  QString fileName_;
  QString separator_ = QStringLiteral(",");
  int count_ = 0;
  int progressMax_ = -1;
  QElapsedTimer progressShown_;
  TEmpNoList imported_;
  QVarLengthArray<QChar, 256> field_;  // the field being split off
  BlankLineRun blankLines_{QStringLiteral("Blank line skipped. Line : ")};

  void readLines(int startRows);
  void clearRow();
  void writeBlankLines();
  bool fileProblem(const QString& message);
  int splitLine(const QString& line);
  bool filterAndNumberRow();
  bool judged(FieldRole role, const QString& value) const;
  bool routeRow();
  void showProgress();
  void stageTables();
};

int Reader::run() {
  // 1. The start row; a value that is not a number leaves the reader.
  int startRows = 0;
  const QString startText = st_.Switches.value(QStringLiteral("START_ROWS"));
  if (!startText.isEmpty()) startRows = StrToInt(startText);

  const QString logKind = kind_;
  try {
    imported_.clear();
    st_.RowFailed = 0;
    st_.FailedRecords = 0;
    st_.TotalRecords = 0;
    if (st_.LogReport) {
      st_.LogKind = logKind;
      if (pass_ == ImportPass::Validate) logs_.WriteLogHeader(logKind, fileName_, 0, 0);
    }
    if (st_.Switches.exists(QStringLiteral("DELIMITER"))) separator_ = st_.Switches.value(QStringLiteral("DELIMITER"));
    stageTables();

    count_ = 0;
    ClearRunMessages(p_.View);
    fileName_.remove(u'"');
    ReadingScope reading(st_, fileName_);
    if (!p_.File && !QFileInfo(fileName_).isFile()) return 0;
    StartRunProgress(p_.View, 0);  // lines are counted as they come
    readLines(startRows);
  } catch (const std::exception& e) {
    // A failure outside any one row (staging tables, template rows): the file was not read.
    writeBlankLines();
    fileProblem(QString::fromUtf8(e.what()));
  }

  if (st_.LogReport && pass_ == ImportPass::Validate) {
    logs_.WriteLogHeader(st_.LogKind, fileName_, st_.TotalRecords, st_.FailedRecords);
    logs_.PrintKindListing(st_.LogDir, st_.LogKind, st_.LogKind + QStringLiteral("_LOG"));
  }
  logs_.WriteLogLine(QStringLiteral("Import data completed Tablename : ") + kind_ + QStringLiteral(" Validated : ") + ImportPassText(pass_));
  logs_.FlushLog();
  return count_;
}

// Staging tables: career rows to EMP_PROS_INTF under INTF, fixed allowances to EMP_ALW_INTF under
// EMP_ALW_INTFNEW. The tables are emptied by the import pass only, which is the pass that fills
// them, so the validation pass writes nothing.
void Reader::stageTables() {
  const ImportSwitches& sw = st_.Switches;
  if (kind_ == u"EMP_PROS" && sw.isYes(QStringLiteral("INTF"))) {
    kind_ = QStringLiteral("EMP_PROS_INTF");
    if (p_.Career) {
      p_.Career->Close();
      p_.Career->TableName = QStringLiteral("EMP_PROS_INTF");
      p_.Career->Open();
    }
    if (pass_ == ImportPass::Import) p_.Connection.execSql(QStringLiteral("DELETE FROM EMP_PROS_INTF"));
  } else if (kind_ == u"EMP_ALW" && sw.isYes(QStringLiteral("EMP_ALW_INTFNEW"))) {
    kind_ = QStringLiteral("EMP_ALW_INTF");
    if (pass_ == ImportPass::Import) p_.Connection.execSql(QStringLiteral("DELETE FROM EMP_ALW_INTF"));
    if (p_.Allowances) {
      p_.Allowances->Close();
      p_.Allowances->TableName = QStringLiteral("EMP_ALW_INTF");
      p_.Allowances->setIndexFieldNames(QString());
      p_.Allowances->Open();
    }
  }
}

// A file the reader cannot take line by line: one forced error row naming it (and no line: it is
// about the file), and no line read.
bool Reader::fileProblem(const QString& message) {
  st_.ReadingPlace.clear();
  st_.RefuseFile(message);
  logs_.WriteErrorLog(message, fileName_, true, kError);
  return false;
}

void Reader::readLines(int startRows) {
  // The file is read a line at a time as the rows go: however long it is, only the lines of the
  // record at hand (and those a quote open at its end looks ahead to) are held.
  HubFileLineReader in;
  QString problem;
  std::unique_ptr<QIODevice> file = HubFileReader(p_.File, fileName_, &problem);
  if (!file || !in.open(std::move(file), &problem, p_.File ? p_.Encoding : nullptr)) {
    fileProblem(problem);
    return;
  }
  LineWindow lines(in);
  if (!lines.has(0)) {
    fileProblem(in.failed() ? in.error() : QStringLiteral("File is empty"));
    return;
  }
  rows_.load(p_.Connection, kind_);
  if (rows_.isEmpty()) {
    fileProblem(QStringLiteral("No template rows in IMPORT for the file kind ") + kind_);
    return;
  }

  const QChar sepChar = separator_ == u"||" ? QChar(u',') : separator_.size() == 1 ? separator_[0] : QChar(0xFFFF);
  for (int first = 0; lines.has(0);) {
    // A quoted field may hold line breaks: the record runs on until its quote closes. A quote that
    // does not close within the bound leaves its line to the open-quote rule, reported.
    int last = recordEnd(lines, sepChar);
    const bool unclosed = last < 0;
    if (unclosed) last = 0;
    st_.LineNo = first + 1;
    st_.CurrentLine = last == 0 ? lines[0] : lines.record(last);
    lines.drop(last + 1);
    StepRunProgress(p_.View);
    first += last + 1;
    const bool heading = startRows > 0 ? st_.LineNo < startRows : st_.LineNo == 1 && !st_.HeaderNotYes;
    // A blank line in the middle of a file is passed over; the lines after it are still read. A
    // run of them is one LOG row, written when it ends.
    if (!heading && lastNonBlank(st_.CurrentLine) == 0) {
      if (blankLines_.add(st_.LineNo)) clearRow();  // the lines after the first leave it as it is
      continue;
    }
    writeBlankLines();
    st_.ReadingPlace = at(st_.LineNo, QString());
    logs_.WriteLogLine(QStringLiteral("Import data : ") + st_.CurrentLine);
    if (separator_ == u"||") st_.CurrentLine.replace(QStringLiteral("||"), QStringLiteral(","));
    if (heading) continue;

    clearRow();
    ++count_;

    const int fields = splitLine(st_.CurrentLine);
    if (!filterAndNumberRow()) continue;
    if (unclosed)
      logs_.WriteErrorLog(QStringLiteral("Employee#") + st_.RowEmpNo + QStringLiteral(" Quote not closed within ") +
                              QString::number(kMaxRecordLines) + QStringLiteral(" lines; the rest of the line is one field") +
                              at(st_.LineNo, QString()),
                          fileName_, true, kError);
    // A line whose fields do not fit the template would put values into the wrong columns (a
    // truncated upload turns a wage into another number): it is reported, and the import pass
    // hands it to no importer, so nothing of it is stored. The validation pass, which stores
    // nothing, still checks its fields.
    if (fields != rows_.count()) {
      logs_.WriteErrorLog(QStringLiteral("Employee#") + st_.RowEmpNo + QStringLiteral(" Line has ") +
                              QString::number(fields) + QStringLiteral(" fields, template ") + kind_ +
                              QStringLiteral(" has ") + QString::number(rows_.count()) + QStringLiteral(" fields") +
                              at(st_.LineNo, QString()),
                          fileName_, true, kError);
      if (pass_ == ImportPass::Import) {
        ++st_.TotalRecords;
        ++st_.FailedRecords;
        st_.RowFailed = 0;
        continue;
      }
    }
    // A key with a line break (from a quoted line break) or a control character would file the
    // row under a key no one can type: the row is reported and handed to no importer.
    if (const int key = KeyWithControlChar(rows_); key >= 0) {
      logs_.WriteErrorLog(KeyControlCharText(st_.RowEmpNo, rows_.at(key).FieldName, rows_.at(key).Value) + at(st_.LineNo, QString()),
                          fileName_, true, kError);
      ++st_.TotalRecords;
      ++st_.FailedRecords;
      st_.RowFailed = 0;
      continue;
    }
    showProgress();
    // A row an importer fails on is that row's error; the file goes on with the next line.
    bool routed = true;
    try {
      routed = routeRow();
    } catch (const std::exception& e) {
      logs_.WriteErrorLog(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral("  ") + QString::fromUtf8(e.what()) +
                              at(st_.LineNo, QString()),
                          fileName_, true, kError);
      st_.RowFailed = 1;
    }
    if (!routed) continue;

    ++st_.TotalRecords;
    if (st_.RowFailed == 1) ++st_.FailedRecords;
    st_.RowFailed = 0;
  }
  writeBlankLines();
  // A file that could not be read to its end was not read whole; one that was is the file whose
  // bytes were hashed on the way, to be held against what it held before and after.
  if (in.failed()) fileProblem(in.error());
  else if (in.atEnd()) st_.ReaderSha256 = in.sha256();
}

// Each line starts from an empty row: what one line names is that line's own, so a line without
// such a column is not judged by the company, division or account of the line before it.
void Reader::clearRow() {
  ResetRowRecord(st_);
  st_.RowCompany.clear();
  st_.RowDivision.clear();
  st_.RowEmailAccount.clear();
  rows_.clearValues();
}

void Reader::writeBlankLines() {
  if (const QString row = blankLines_.end(); !row.isEmpty()) logs_.WriteLogLine(row);
}

// Splits the line into the template rows; returns the number of fields the line holds.
int Reader::splitLine(const QString& line) {
  const QString sep = separator_ == u"||" ? QStringLiteral(",") : separator_;
  const QChar sepChar = sep.size() == 1 ? sep[0] : QChar(0xFFFF);  // an empty DELIMITER leaves TAB alone
  const qsizetype len = lastNonBlank(line);
  const QChar* s = line.constData();
  field_.resize(0);
  bool quoted = false;
  bool emptyLastField = false;
  int next = 0;  // template row that takes the next field
  st_.ReadPosition = 0;
  rows_.Current = 0;
  auto endField = [&] {
    ++st_.ReadPosition;
    if (next < rows_.count()) StoreTemplateField(p_, next++, QString(field_.constData(), field_.size()), true, true, fileName_);
    field_.resize(0);
  };
  for (qsizetype i = 0; i < len; ++i) {
    const QChar c = s[i];
    const bool last = i == len - 1;
    emptyLastField = false;
    if (c.unicode() == 0) continue;
    if (c == u'"') {
      if (quoted && i + 1 < len && s[i + 1] == u'"') {  // a doubled quote inside quotes is one quote
        field_.append(c);
        ++i;
        continue;
      }
      quoted = !quoted;
      if (!quoted && last) endField();
      continue;
    }
    if (!quoted && (c == u'\t' || c == sepChar)) {
      endField();
      emptyLastField = last;
      continue;
    }
    field_.append(c);
    if (!quoted && last) endField();
  }
  int fields = st_.ReadPosition + (emptyLastField ? 1 : 0);
  if (!field_.isEmpty()) {  // a quote left open: the rest of the line is the last field
    ++fields;
    if (next < rows_.count()) StoreTemplateField(p_, next, QString(field_.constData(), field_.size()), false, true, fileName_);
  }
  return fields;
}

// A line is judged by a company or division filter only when it names one: through its own
// column, or through the customer rule. A file whose template has no such column is not dropped
// for lacking it (a value carried over from another line or file would decide at random).
bool Reader::judged(FieldRole role, const QString& value) const {
  if (!value.isEmpty()) return true;
  for (const TemplateRow& r : rows_.rows())
    if (r.Role == role) return true;
  return false;
}

// The customer, division and company filters, and the employee number of the line. False drops it.
bool Reader::filterAndNumberRow() {
  if (kind_ == u"EMPLOYEE") {
    if (!KeepRowForCustomer(st_, st_.ComId, QStringLiteral("EMAIL_AC_NO"), st_.RowEmailAccount.toUpper(),
                            QStringLiteral("-SUB")))
      return false;
    if (!st_.Division.isEmpty() && judged(FieldRole::Division, st_.RowDivision) && st_.RowDivision != st_.Division) return false;
    if (!st_.ComId2.isEmpty() && judged(FieldRole::Company, st_.RowCompany) && st_.RowCompany != st_.ComId2) return false;
  }
  if (st_.FunctionId == u"MORRICK") {
    if (!st_.ComId2.isEmpty() && judged(FieldRole::Company, st_.RowCompany) && st_.RowCompany != st_.ComId2) return false;
    rows_.Current = 0;
  } else if (kind_ == u"APPROVAL") {
    st_.RowEmpNo = rows_.value(2);
    rows_.Current = 0;
  } else {
    if (st_.ComId != u"KVL" && st_.ComId != u"KTEACHER") st_.RowEmpNo = rows_.value(0);
    rows_.Current = rows_.count() > 1 ? 1 : 0;
  }
  return true;
}

// The progress window names the line's employee; it is told at most every 50 ms, as the eye
// reads it, not once per line.
void Reader::showProgress() {
  if (!FormMsg) return;
  if (progressShown_.isValid() && progressShown_.elapsed() < 50) return;
  progressShown_.restart();
  if (progressMax_ < 0) progressMax_ = employeeCount(p_.Connection);
  ShowProgress(progressMax_, QStringLiteral("Employee ") + st_.RowEmpNo +
                                 (pass_ == ImportPass::Validate ? QStringLiteral(" Validate Employee record in progress!")
                                                 : QStringLiteral(" Import Employee record in progress!")));
}

// Hands the line to the kind's importer (the routing table). False when the line is dropped.
bool Reader::routeRow() {
  RowImporters& imp = p_.Importers;
  const bool validating = pass_ == ImportPass::Validate;
  const QString& k = kind_;
  const KindImporter importer = ImporterOfKind(k);
  switch (importer) {
    case KindImporter::Approval: {
      imp.ProcessEmployeeRow(fileName_, ImportPass::Validate);
      // The self-service account and the employee's own row are written in the import pass only.
      if (!validating) {
        const QString epfOld = st_.EmpRecord.text(QStringLiteral("IS_EPF_OLD"));
        const QString cross = st_.EmpRecord.text(QStringLiteral("CROSS_DATABASE"));
        if (epfOld == u"T" || cross == u"Y" || cross == u"N")
          imp.WriteSelfServiceAccount(st_.RowEmpNo, st_.EmpRecord.text(QStringLiteral("DATABASE_CODE")), cross, epfOld);
      }
      st_.EmpRecord.setText(QStringLiteral("CROSS_DATABASE"), QString());
      st_.EmpRecord.setText(QStringLiteral("DATABASE_CODE"), QString());
      if (!employeeExists(p_.Connection, st_.RowEmpNo)) return false;
      st_.RowEmpNo = rows_.value(2);
      if (!validating) imp.ProcessEmployeeRow(fileName_, ImportPass::Import);
      imp.WriteEmployeeRecord(fileName_, pass_);
      break;
    }
    case KindImporter::Employee: {
      // EMPMISC rows come from workbooks only; a text file of that kind is read and not imported.
      if (k != u"EMPLOYEE") break;
      const bool updateMark = st_.Switches.exists(QStringLiteral("UPDATEC"));
      if (st_.Switches.exists(QStringLiteral("ReplaceDuplicateEmp"))) {
        if (validating) {
          imp.ProcessEmployeeRow(fileName_, ImportPass::Validate);
        } else if (!IsEmpNoInList(imported_, st_.RowEmpNo)) {
          imported_.append(TEmpNo(st_.RowEmpNo));
          imp.ProcessEmployeeRow(fileName_, ImportPass::Import);
          imp.WriteEmployeeRecord(fileName_, ImportPass::Import);
          if (updateMark && employeeExists(p_.Connection, st_.RowEmpNo)) imp.MarkEmployeeUpdated(st_.RowEmpNo);
        }
      } else {
        imp.ProcessEmployeeRow(fileName_, pass_);
        imp.WriteEmployeeRecord(fileName_, pass_);
        if (!validating && updateMark && employeeExists(p_.Connection, st_.RowEmpNo)) imp.MarkEmployeeUpdated(st_.RowEmpNo);
      }
      logs_.WriteLogLine(QStringLiteral("Employee : ") + st_.RowEmpNo + QStringLiteral(" Processed."));
      break;
    }
    case KindImporter::Career:
    case KindImporter::Leave:
    case KindImporter::Allowance:
    case KindImporter::OneTimeAllowance:
    case KindImporter::StagedAllowance:
    case KindImporter::Bank:
    case KindImporter::Family:
      // The validation pass checks every row as an employee row; the import pass hands it on.
      if (validating) {
        imp.ProcessEmployeeRow(fileName_, ImportPass::Validate);
        break;
      }
      if (importer == KindImporter::Career) RouteCareerRow(imp, st_.CareerMode, pass_, false);
      else if (importer == KindImporter::Leave) imp.ImportLeaveRow(pass_);
      else if (importer == KindImporter::StagedAllowance) imp.ImportAllowanceRow(pass_);
      else if (importer == KindImporter::Bank) imp.ImportBankFileRow(pass_);
      else if (importer == KindImporter::Family) imp.ImportFamilyRow(pass_, rows_);
      else RouteAllowanceRow(imp, st_.ComId, pass_, k);
      break;
    default:
      // TERMFILE, EMPENT, ALLOWNCE and CODE are imported from workbooks only.
      break;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int ReadTextFile(TextReaderParts& parts, const QString& Kind, ImportPass Pass, const QString& FileName) {
  Reader reader(parts, Kind, Pass, FileName);
  return reader.run();
}

void StoreTemplateField(TextReaderParts& parts, int position, QString F, bool check, bool writeLogLine,
                        const QString& fileName) {
  ImportRunState& st = parts.State;
  TemplateRows& rows = TemplateBuffer(st);
  TemplateRow& row = rows.at(position);
  rows.Current = position;
  // A value beyond the buffer reaches the importers cut, and says so whatever else is checked.
  auto reportCut = [&] {
    if (const QString cut = ValueCutText(st.RowEmpNo, F, rows.valueWidth()); !cut.isEmpty())
      parts.Logs.WriteErrorLog(cut + at(st.LineNo, row.FieldName), fileName, true, kError);
  };
  if (!check) {
    // The rest of a line whose quote was left open: only the apostrophes and blanks go; it is not
    // logged, checked or taken for a row field.
    if (F.startsWith(u'\'')) F.remove(u'\'');
    rows.setValue(position, trimBlanks(F));
    reportCut();
    return;
  }
  if (writeLogLine) parts.Logs.WriteLogLine(QString(row.FieldName % QStringLiteral(" : ") % F));
  if (F.startsWith(u'\'')) F.remove(u'\'');
  rows.setValue(position, trimBlanks(F));
  reportCut();
  const FieldCheck result = CheckFieldValue(row, F, st.RowEmpNo, rows.valueWidth());
  for (const QString& e : result.Errors)
    parts.Logs.WriteErrorLog(e + at(st.LineNo, row.FieldName), fileName, false, kError);
  if (result.Result != F) rows.setValue(position, trimBlanks(result.Result));
  switch (row.Role) {
    case FieldRole::IsEpfOld:
      row.Value = row.Value == u"Y" ? QStringLiteral("T") : QStringLiteral("F");
      st.EmpRecord.setText(QStringLiteral("IS_EPF_OLD"), row.Value);
      break;
    case FieldRole::OccuDesc:
      if (st.SwitchTableTag == 1) row.Value = row.Value.mid(9);
      break;
    default:
      break;
  }
  if (row.FunctionName == u"UPPERCASE") row.Value = row.Value.toUpper();
  switch (row.Role) {
    case FieldRole::Company: st.RowCompany = row.Value; break;
    case FieldRole::Division: st.RowDivision = row.Value; break;
    case FieldRole::EmailAccount: st.RowEmailAccount = row.Value; break;
    case FieldRole::StudentId: st.RowStudentId = row.Value; break;
    case FieldRole::EmpNo: st.RowEmpNo = row.Value; break;
    case FieldRole::LastPaymentDate: st.HasLastPaymentDate = true; break;
    case FieldRole::ConfirmDueDate: st.HasConfirmDueDate = true; break;
    default: break;
  }
}

QStringList SplitEmailUpdateLine(const QString& line, bool* whole) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (const QChar c : line) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (c == u',' && !quoted) {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  // The line's end closes the last field, unless its quoted part is still open: it is dropped.
  fields << (quoted ? QString() : field);
  if (whole) *whole = !quoted;
  return fields;
}

int ImportSession::ReadTextFile(const QString& Kind, ImportPass Pass, const QString& FileName, const files::OpenFile* File,
                                const TextEncoding* Encoding) {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  FileImporters importers(*this);  // this file's importers, dropped when it ends
  TextReaderParts parts{DataModule1->AdsConnection1, State, Logs(), importers.get(), &AdsTableCareer,
                        &AdsTableEmpAllw, View, File, Encoding};
  const int read = vh::ReadTextFile(parts, Kind, Pass, FileName);
  importers.end();
  return read;
}

}  // namespace vh
