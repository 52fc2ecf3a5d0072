// The workbook reader (see WorkbookReader.h) and the screen's entry to it.
#include "import/read/WorkbookReader.h"

#include <cmath>

#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/session/ImportState.h"
#include "import/logs/ImportLogs.h"
#include "import/rules/RowChecks.h"
#include "import/session/TemplateRows.h"
#include "import/read/TextReader.h"
#include "import/rules/ValidationRules.h"
#include "platform/db/Db.h"
#include "platform/files/OpenFile.h"
#include "platform/workbook/Workbook.h"

namespace vh {

namespace {

const QString kError = QStringLiteral("ERROR");
constexpr double kLastSerial = 2958465;  // 31 December 9999

bool isEmpNoField(const QString& f) { return f == u"EMP_NO" || f == u"EMPCODE" || f == u"EMP_CODE"; }

QDate dateOfSerial(double serial, QString* error) {
  if (!std::isfinite(serial) || serial < 1 || serial > kLastSerial) {
    *error = QStringLiteral("Date serial number ") + workbook::NumberText(serial) + QStringLiteral(" is out of range");
    return {};
  }
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(serial)));
}

bool isNumberCell(const workbook::Cell& c) {
  return c.type == workbook::CellType::Number || c.type == workbook::CellType::Date;
}

int employeeCount(db::Connection& c) {
  db::Query q(&c, QStringLiteral("SELECT COUNT(*) AS N FROM EMPLOYEE"));
  q.Open();
  return static_cast<int>(q.FieldByName(QStringLiteral("N")).AsInteger());
}

bool employeeExists(db::Connection& c, const QString& empNo) {
  if (empNo.isEmpty()) return false;
  db::Query q(&c, QStringLiteral("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NO=:EMP_NO"));
  q.ParamByName(QStringLiteral("EMP_NO"), empNo);
  q.Open();
  return !q.IsEmpty();
}

class SheetReader {
 public:
  SheetReader(WorkbookReaderParts& parts, const QString& kind, ImportPass pass, const QString& fileName)
      : p_(parts), st_(parts.State), logs_(parts.Logs), rows_(TemplateBuffer(parts.State)), kind_(kind), pass_(pass),
        fileName_(QString(fileName).remove(u'"')) {}
  int run();

 private:
  WorkbookReaderParts& p_;
  ImportRunState& st_;
  ImportLogs& logs_;
  TemplateRows& rows_;
  QString kind_;
  const ImportPass pass_;
  const QString fileName_;
  std::unique_ptr<workbook::Workbook> book_;
  workbook::Sheet* sheet_ = nullptr;
  std::vector<int> columns_;  // by template row: 0-based column, -1 for none
  int count_ = 0;
  int progressMax_ = -1;
  bool rowInvalid_ = false;   // a cell of the row did not fit its template
  QString refusedKey_;

  void stageTables();
  bool prepareColumns();
  void readRows();
  files::FileIdentity fileStamp() const;
  void checkBelowTheEnd(int stop);
  bool rowIsEmpty(int row);
  void readRow();
  void checkRules();
  bool routeRow();
  void showProgress();
  void fileFailed(const QString& message);
  QString where(int column) const;
};

// Names the place of a cell for the error rows.
QString SheetReader::where(int column) const {
  return workbook::ColumnLetters(column) + QString::number(st_.ReadPosition) + QStringLiteral(" sheet ") +
         (sheet_ ? sheet_->name() : QString::number(st_.SheetIndex + 1));
}

void SheetReader::fileFailed(const QString& message) {
  logs_.WriteErrorLog(message, fileName_, true, kError);
  st_.RefuseFile(message);
}

int SheetReader::run() {
  const QString logKind = kind_;
  st_.RowFailed = 0;
  st_.FailedRecords = 0;
  st_.TotalRecords = 0;
  if (st_.LogReport) {
    st_.LogKind = logKind;
    if (pass_ == ImportPass::Validate) logs_.WriteLogHeader(logKind, fileName_, 0, 0);
  }
  stageTables();
  count_ = 0;
  ClearRunMessages(p_.View);
  AddRunMessage(p_.View, (pass_ == ImportPass::Validate ? QStringLiteral("Validating imported Data :")
                                                         : QStringLiteral("Importing data : ")) +
                             fileName_);
  if (DataModule1) st_.PeriodText = QString::number(DataModule1->HostPeriod());
  refusedKey_ = kind_ + u'|' + QString::number(st_.SheetIndex) + u'|' + fileName_;
  ReadingScope reading(st_, fileName_);
  if (pass_ == ImportPass::Validate) {
    st_.WorkbookRowsRefused.erase(refusedKey_);
    st_.WorkbookSheetsReadWhole.erase(refusedKey_);
  }

  TRULES_UTIL* rules = p_.Rules;
  try {
    QString problem;
    // A workbook is read at any place, again and again: each piece is held to its digest as it is read.
    std::unique_ptr<QIODevice> file =
        p_.File && p_.Pieces ? p_.File->checkedReader(p_.Pieces) : HubFileReader(p_.File, fileName_, &problem);
    if (!file) throw workbook::WorkbookError(problem);
    book_ = workbook::Workbook::open(std::move(file), fileName_, workbook::VersionForFile(fileName_));
    sheet_ = &book_->sheet(st_.SheetIndex);
    rows_.load(p_.Connection, kind_);
    if (rows_.isEmpty()) throw workbook::WorkbookError(QStringLiteral("No template rows in IMPORT for the file kind ") + kind_);
    if (prepareColumns()) {
      if (rules) rules->Checking = rules->HasRules && TRULES_UTIL::ChecksAny(rows_);
      readRows();
    }
  } catch (const std::exception& e) {
    fileFailed(QString::fromUtf8(e.what()));
  }
  if (rules) rules->Checking = false;

  if (st_.LogReport && pass_ == ImportPass::Validate) {
    logs_.WriteLogHeader(st_.LogKind, fileName_, st_.TotalRecords, st_.FailedRecords);
    logs_.PrintKindListing(st_.LogDir, st_.LogKind, st_.LogKind + QStringLiteral("_LOG"));
  }
  logs_.WriteLogLine(QStringLiteral("Import data completed Tablename : ") + kind_ + QStringLiteral(" Validated : ") + ImportPassText(pass_));
  logs_.FlushLog();
  CloseProgress();
  return count_;
}

// Staging tables, as the text reader stages them: emptied by the import pass, which fills them.
void SheetReader::stageTables() {
  const ImportSwitches& sw = st_.Switches;
  if (kind_ == u"EMP_PROS" && sw.isYes(QStringLiteral("INTF"))) {
    kind_ = QStringLiteral("EMP_PROS_INTF");
    if (p_.Career) {
      p_.Career->Close();
      p_.Career->TableName = QStringLiteral("EMP_PROS_INTF");
      p_.Career->Open();
    }
    if (pass_ == ImportPass::Import) p_.Connection.execSql(QStringLiteral("DELETE FROM EMP_PROS_INTF"));
  } else if (kind_ == u"EMP_ALW_INTF" && sw.isYes(QStringLiteral("EMP_ALW_INTF"))) {
    if (pass_ == ImportPass::Import) p_.Connection.execSql(QStringLiteral("DELETE FROM EMP_ALW_INTF"));
    if (p_.Allowances) {
      p_.Allowances->Close();
      p_.Allowances->TableName = QStringLiteral("EMP_ALW_INTF");
      p_.Allowances->setIndexFieldNames(QString());
      p_.Allowances->Open();
    }
  }
}

// Every template row's EXCEL_COL as a column; the sheet fails when one is not a column reference.
bool SheetReader::prepareColumns() {
  columns_.clear();
  for (int i = 0; i < rows_.count(); ++i) {
    const TemplateRow& r = rows_.at(i);
    const QString col = r.ExcelCol.trimmed();
    if (col.isEmpty()) {
      if (i == 0) throw workbook::WorkbookError(QStringLiteral("Invalid blank Excel Column!"));
      columns_.push_back(-1);
      continue;
    }
    const int c = workbook::ColumnIndex(col);
    if (c < 0)
      throw workbook::WorkbookError(QStringLiteral("Invalid Excel Column ") + col + QStringLiteral(" of FIELD : ") +
                                    r.FieldName + QStringLiteral(" in template ") + kind_);
    columns_.push_back(c);
  }
  return true;
}

bool SheetReader::rowIsEmpty(int row) {
  for (int c : columns_)
    if (c >= 0) {
      const workbook::Cell cell = sheet_->cell(row, c);
      if (cell.formulaWithoutValue) return false;
      if (!cell.isEmpty() && !(cell.type == workbook::CellType::Text && cell.text.trimmed().isEmpty())) return false;
    }
  return true;
}

void SheetReader::readRows() {
  st_.ReadPosition = 1;
  const QString startText = st_.Switches.value(QStringLiteral("START_ROWS"));
  if (!startText.isEmpty()) {
    int start = 0;
    if (!TryStrToInt(startText, start) || start < 0)
      throw workbook::WorkbookError(QStringLiteral("Switch START_ROWS '") + startText + QStringLiteral("' is not a row number"));
    st_.ReadPosition = start;
  }
  // The sheet is read in one pass, each row as it is reached. The validation pass stores nothing
  // and reads the sheet to its end, so the import pass, which stores its rows as it reads them,
  // starts only on a sheet read whole without fault. A sheet its validation pass did not read so
  // (a caller without one, or a file changed since) is read to its end here first.
  if (pass_ == ImportPass::Import) {
    const auto whole = st_.WorkbookSheetsReadWhole.find(refusedKey_);
    if (whole == st_.WorkbookSheetsReadWhole.end() || whole->second != fileStamp()) (void)sheet_->lastRow();
  }
  // The screen's bar follows how much of the sheet was read.
  StartRunProgress(p_.View, 100);
  const std::set<int>* refused = nullptr;
  if (pass_ == ImportPass::Import) {
    const auto it = st_.WorkbookRowsRefused.find(refusedKey_);
    if (it != st_.WorkbookRowsRefused.end()) refused = &it->second;
  }

  for (;;) {
    st_.RowEmpNo.clear();
    st_.RowCompany.clear();  // a row's company is its own, never the row before's
    ++st_.ReadPosition;
    MoveRunProgress(p_.View, sheet_->percentRead());
    rows_.Current = 0;
    rows_.clearValues();
    rowInvalid_ = false;
    st_.ReadingPlace = QStringLiteral(" ROW : ") + QString::number(st_.ReadPosition);

    // The end of the data: a row whose template columns are all empty. A row with an empty first
    // cell but other cells is reported and passed over; the rows after it are still read.
    const workbook::Cell first = sheet_->cell(st_.ReadPosition, columns_[0]);
    if (!first.formulaWithoutValue && (first.isEmpty() || (first.type == workbook::CellType::Text && first.text.trimmed().isEmpty()))) {
      if (rowIsEmpty(st_.ReadPosition)) break;
      logs_.WriteErrorLog(QStringLiteral("Row ") + QString::number(st_.ReadPosition) + QStringLiteral(" has no ") +
                              rows_.at(0).FieldName + QStringLiteral(" in cell ") + where(columns_[0]) +
                              QStringLiteral("; the row is not imported"),
                          fileName_, true, kError);
      continue;
    }

    readRow();
    checkRules();
    // A key with a line break or a control character would file the row under a key no one can
    // type: the row is reported and imported in neither pass.
    const bool refusedBefore = refused && refused->count(st_.ReadPosition);
    if (const int key = KeyWithControlChar(rows_); key >= 0 && !refusedBefore) {
      rowInvalid_ = true;
      logs_.WriteErrorLog(KeyControlCharText(st_.RowEmpNo, rows_.at(key).FieldName, rows_.at(key).Value) + QStringLiteral(" address  ") +
                              where(columns_[key] >= 0 ? columns_[key] : 0),
                          fileName_, true, kError);
    }
    ++count_;
    const bool refusedHere = refusedBefore;
    if (rowInvalid_ || refusedHere) {
      if (refusedHere)
        logs_.WriteErrorLog(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral(" Row ") +
                                QString::number(st_.ReadPosition) + QStringLiteral(" failed validation; nothing of it is imported"),
                            fileName_, true, kError);
      if (pass_ == ImportPass::Validate) st_.WorkbookRowsRefused[refusedKey_].insert(st_.ReadPosition);
      ++st_.TotalRecords;
      ++st_.FailedRecords;
      st_.RowFailed = 0;
      continue;
    }
    if (!routeRow()) continue;
    ++st_.TotalRecords;
    if (st_.RowFailed == 1) ++st_.FailedRecords;
    st_.RowFailed = 0;
  }
  const int stop = st_.ReadPosition;
  st_.ReadPosition -= 1;
  st_.ReadingPlace.clear();  // what follows is about the sheet, not one row

  checkBelowTheEnd(stop);
  MoveRunProgress(p_.View, sheet_->percentRead());
  if (pass_ == ImportPass::Validate) st_.WorkbookSheetsReadWhole[refusedKey_] = fileStamp();
}

// Which file the sheet was read from and how it stood: a file written to since (whatever its size
// and modification time say) or another file at its name is another file.
files::FileIdentity SheetReader::fileStamp() const {
  return p_.File ? p_.File->identityNow() : files::IdentityAtName(fileName_);
}

// Data below the empty row that ended the sheet is not read; say where reading stopped. The rest
// of the sheet is read on to its end either way, so that a damage below the rows is found.
void SheetReader::checkBelowTheEnd(int stop) {
  int below = stop;
  while ((below = sheet_->nextRow(below)) > 0 && rowIsEmpty(below)) {
  }
  if (below == 0) return;
  const int lastRow = sheet_->lastRow();
  logs_.WriteErrorLog(QStringLiteral("Reading stopped at the empty row ") + QString::number(stop) + QStringLiteral(" of sheet ") +
                          sheet_->name() + QStringLiteral("; rows ") + QString::number(below) + QStringLiteral(" to ") +
                          QString::number(lastRow) + QStringLiteral(" were not read"),
                      fileName_, true, kError);
  st_.RefuseFile(QStringLiteral("reading stopped at the empty row ") + QString::number(stop) + QStringLiteral(" above data"));
}

void SheetReader::readRow() {
  for (int i = 0; i < rows_.count(); ++i) {
    const int col = columns_[i];
    if (col < 0) continue;
    TemplateRow& row = rows_.at(i);
    const workbook::Cell cell = sheet_->cell(st_.ReadPosition, col);
    const bool empNo = isEmpNoField(row.FieldName);
    // A formula the file holds no result for is a value the reader cannot read: taken for an
    // empty cell it would store a balance of nothing or a salary of 0. The row is refused.
    if (cell.formulaWithoutValue) {
      rowInvalid_ = true;
      logs_.WriteErrorLog(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral(" Formula without a stored value in cell ") +
                              where(col) + QStringLiteral("; the row is not imported") + st_.ReadingPlace +
                              QStringLiteral(" FIELD : ") + row.FieldName,
                          fileName_, true, kError);
    }
    const CellConversion v = ConvertWorkbookCell(cell, row.Type, empNo);
    if (!v.Error.isEmpty()) {
      rowInvalid_ = true;
      logs_.WriteErrorLog(QStringLiteral("Employee# ") + st_.RowEmpNo + u' ' + v.Error + QStringLiteral("  Value ") +
                              cell.text + QStringLiteral(" address  ") + where(col) + QStringLiteral(" FIELD : ") +
                              row.FieldName,
                          fileName_, true, kError);
    }
    // The text reader's rule for a value beyond the buffer: stored cut, and an error row.
    if (const QString cut = ValueCutText(st_.RowEmpNo, v.Value, rows_.valueWidth()); !cut.isEmpty())
      logs_.WriteErrorLog(cut + st_.ReadingPlace + QStringLiteral(" FIELD : ") + row.FieldName, fileName_, true, kError);
    rows_.setValue(i, v.Value);
    if (empNo) st_.RowEmpNo = v.Value;
    if (row.FieldName == u"COMPANY_CODE") st_.RowCompany = row.Value;
    else if (row.FieldName == u"LAST_PAYMENT_DATE") st_.HasLastPaymentDate = true;
    else if (row.FieldName == u"CONFIRM_DUE_DATE") st_.HasConfirmDueDate = true;
  }
}

// The rule engine on the row; a row it finds invalid counts as failed and is not imported.
void SheetReader::checkRules() {
  TRULES_UTIL* rules = p_.Rules;
  if (!rules) return;
  rules->Session->SetEmpNo(st_.RowEmpNo);
  rules->Session->SetFileName(fileName_);
  rules->Session->SetPlace(st_.ReadingPlace);
  const int before = rules->RulesErrorLog->ErrorCount();
  rules->ValidateRows(pass_ == ImportPass::Validate, rows_);
  if (rules->RulesErrorLog->ErrorCount() > before) rowInvalid_ = true;
}

void SheetReader::showProgress() {
  if (!FormMsg) return;
  if (progressMax_ < 0) progressMax_ = employeeCount(p_.Connection);
  ShowProgress(progressMax_, QStringLiteral("Employee ") + st_.RowEmpNo +
                                 (pass_ == ImportPass::Validate ? QStringLiteral(" Validate Employee record in progress!")
                                                 : QStringLiteral(" Import Employee record in progress!")));
}

// Hands the row to the kind's importer (the routing table); false when it is dropped (another
// company's row). The pass flag goes on to the importers in both passes.
bool SheetReader::routeRow() {
  RowImporters& imp = p_.Importers;
  const QString& k = kind_;
  switch (ImporterOfKind(k)) {
    case KindImporter::Allowance:
    case KindImporter::StagedAllowance: imp.ImportAllowanceRow(pass_); return true;
    case KindImporter::Family: imp.ImportFamilyRow(pass_, rows_); return true;
    case KindImporter::CodeMaster: imp.ImportCodeMasterRow(pass_); return true;
    case KindImporter::CarriedForward: imp.ImportCarriedForwardRow(pass_); return true;
    case KindImporter::AllowanceMaster: imp.ImportAllowanceMasterRow(pass_); return true;
    case KindImporter::Leave: imp.ImportLeaveRow(pass_); return true;
    case KindImporter::OneTimeAllowance:
      if (pass_ == ImportPass::Import) {
        RouteAllowanceRow(imp, st_.ComId, pass_, k);
        return true;
      }
      break;  // its validation pass checks the row as an employee row
    default:
      break;
  }
  // A row is judged by the company filter only when the template has the column.
  if (!st_.ComId2.isEmpty() && rows_.has(QStringLiteral("COMPANY_CODE")) && st_.RowCompany != st_.ComId2) return false;
  ResetRowRecord(st_);
  st_.RowEmpNo = RowEmployeeNumber(rows_);
  rows_.Current = rows_.count() > 1 ? 1 : 0;
  showProgress();
  const KindImporter importer = ImporterOfKind(k);
  if (importer == KindImporter::Career) {
    RouteCareerRow(imp, st_.CareerMode, pass_, true);
  } else if ((importer == KindImporter::Approval || importer == KindImporter::Resignation) &&
             !employeeExists(p_.Connection, st_.RowEmpNo)) {
    // Approvals and resignations are about employees on file; they never create one.
    logs_.WriteErrorLog(QStringLiteral("Employee# ") + st_.RowEmpNo +
                            QStringLiteral(" is not on file; the row is not imported Row ") +
                            QString::number(st_.ReadPosition),
                        fileName_, false, kError);
  } else {
    imp.ProcessEmployeeRow(fileName_, pass_);
    imp.WriteEmployeeRecord(fileName_, pass_);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CellConversion ConvertWorkbookCell(const workbook::Cell& cell, const QString& type, bool empNoField) {
  CellConversion out;
  const QString text = cell.text;
  if (type == u"D") {
    if (cell.isEmpty() || (cell.type == workbook::CellType::Text && text.trimmed().isEmpty())) {
    } else if (isNumberCell(cell) || (!text.contains(u'/') && !text.contains(u'-'))) {
      // A date number (or a text without separators, read again as the cell's number).
      bool ok = isNumberCell(cell);
      const double serial = ok ? cell.number : text.trimmed().toDouble(&ok);
      if (!ok) {
        out.Error = QStringLiteral("'") + text + QStringLiteral("' is not a valid date");
      } else {
        const QDate d = dateOfSerial(serial, &out.Error);
        if (d.isValid()) out.Value = DateToStr(d);
      }
    } else {
      out.Value = QString(text).replace(u'-', u'/');
    }
  } else if (type == u"I") {
    out.Value = text.trimmed();
    // An employee number is never made up: an empty one stays empty.
    if (out.Value.isEmpty() && !empNoField) out.Value = QStringLiteral("0");
  } else if (type == u"S") {
    const QString t = text.trimmed();
    if (cell.isEmpty() || t.isEmpty() || t == u"31/12/9999" || t == u"00/00/0000") {
    } else if (isNumberCell(cell)) {
      const QDate d = dateOfSerial(cell.number, &out.Error);
      if (d.isValid()) out.Value = d.toString(QStringLiteral("dd/MM/yyyy"));
    } else {
      QDate d;
      if (TryStrToDate(t, d) && d.isValid()) out.Value = d.toString(QStringLiteral("dd/MM/yyyy"));
      else out.Error = QStringLiteral("'") + t + QStringLiteral("' is not a valid date");
    }
  } else {
    out.Value = text.trimmed();
  }
  if (empNoField) out.Value = out.Value.trimmed().toUpper();
  return out;
}

QString RowEmployeeNumber(const TemplateRows& rows) {
  for (int i = 0; i < rows.count(); ++i)
    if (isEmpNoField(rows.at(i).FieldName) && !rows.at(i).Value.isEmpty()) return rows.at(i).Value;
  return QString();
}

int ReadWorkbook(WorkbookReaderParts& parts, const QString& Kind, ImportPass Pass, const QString& FileName) {
  SheetReader reader(parts, Kind, Pass, FileName);
  return reader.run();
}

int ImportSession::ReadWorkbookFile(const QString& Kind, ImportPass Pass, const QString& FileName, const files::OpenFile* File,
                                    std::shared_ptr<files::PieceDigests> Pieces) {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  FileImporters importers(*this);  // this file's importers, dropped when it ends
  WorkbookReaderParts parts{DataModule1->AdsConnection1, State,           Logs(), importers.get(),
                            State.RulesUtil.get(),      &AdsTableCareer, &AdsTableEmpAllw, View, File, std::move(Pieces)};
  const int read = ReadWorkbook(parts, Kind, Pass, FileName);
  importers.end();
  return read;
}

void ImportSession::CreateRulesEngine() {
  State.RulesUtil.reset();  // one engine at a time
  if (!DataModule1) return;
  State.RulesUtil = std::make_shared<TRULES_UTIL>(&DataModule1->AdsConnection1, DataModule1->HostContext);
}

void ImportSession::ReleaseRulesEngine() {
  State.RulesUtil.reset();
  State.WorkbookRowsRefused.clear();
}

}  // namespace vh
