// The import's logs: progress lines in LOG, error rows in ERRORLOG through LOGFILE, and the log
// report (ERRORLOGHD, ERRORLOGDETAIL). The two PDF listings are drawn in ImportListings.cpp.
#include "import/logs/ImportLogs.h"

#include <QRegularExpression>

#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/session/ImportState.h"
#include "import/rules/ValidationRules.h"
#include "platform/dialogs/Dialogs.h"

namespace vh {

namespace {

const QString kUserId = QStringLiteral("USERID");
constexpr int kLogBatch = 4096;    // LOG lines held back at most

QString companyOfParameters() {
  if (!DataModule1 || !DataModule1->AdsTablePara.Active() || DataModule1->AdsTablePara.Eof()) return QString();
  db::Field* f = DataModule1->AdsTablePara.FindField(QStringLiteral("COMPANY"));
  return f ? f->AsString() : QString();
}

bool sameFile(const QString& a, const QString& b) { return QString(a).remove(u'"') == QString(b).remove(u'"'); }

// Whether a message already names the row at `place` (" LINE : n" of a text file, " ROW : n" of
// a sheet), in the place's own form or in the sheet reader's words: "Row n", or a cell reference
// such as "B7 sheet ...".
bool namesPlace(const QString& msg, const QString& place) {
  const QString number = place.mid(place.lastIndexOf(u' ') + 1);
  const QString pattern = place.startsWith(QStringLiteral(" LINE"))
                              ? QStringLiteral("LINE : %1(?!\\d)").arg(number)
                              : QStringLiteral("(?:ROW : |\\bRow )%1(?!\\d)|\\b[A-Z]{1,3}%1 sheet ").arg(number);
  return msg.contains(QRegularExpression(pattern));
}

}  // namespace

bool RulesHaveValidationRules() {
  const TRULES_UTIL* engine = ActiveRulesEngine();
  return engine && engine->HasRules && engine->Checking;
}

ImportLogs::ImportLogs(ImportRunState& state, const QString& connectionName)
    : state_(state), connectionName_(connectionName) {
  for (db::Dataset* ds : datasets()) ds->setConnectionName(connectionName);
  LOGFILE.setSql(QStringLiteral("SELECT * FROM ERRORLOG WHERE USERID=:USERID"));
  LOGFILE.RequestLive = true;
  LOGFILE.setTruncateText(true);
  LOGFILE.BeforePost = [this](db::Dataset& ds) { LOGFILEBeforePost(ds); };
  AdsQuerySupport.SQL = QStringList{QStringLiteral("SELECT * FROM ERRORLOG"), QStringLiteral("WHERE USERID=:USERID"),
                                    QStringLiteral("AND DOCUMENT_LOOP=:ID ")};
  AdsTableLogHD.TableName = QStringLiteral("ERRORLOGHD");
  AdsTableLogHD.setIndexFieldNames(QStringLiteral("TEMPLATEID"));
  AdsTableLogHD.setTruncateText(true);
  AdsTableLogDETAIL.TableName = QStringLiteral("ERRORLOGDETAIL");
  AdsTableLogDETAIL.setTruncateText(true);
  AdsTableEmp1.TableName = QStringLiteral("EMPLOYEE");
  AdsTableEmp1.setIndexFieldNames(QStringLiteral("EMP_NO"));
  AdsTableEmpMISC1.TableName = QStringLiteral("EMPMISC");
  AdsTableEmpMISC1.setIndexFieldNames(QStringLiteral("EMP_NO"));
  adsqryLogging.SQL = QStringList{
      QStringLiteral("SELECT A.FILENAME,TOTAL_RECORDS,ERROR,TOTAL_FAILED,TOTAL_PASS,COMPANY,EMP_NO,EMP_NAME,ALTERNATE_ID"),
      QStringLiteral("FROM ERRORLOGHD A,ERRORLOGDETAIL B"), QStringLiteral("WHERE  A.TEMPLATEID=B.TEMPLATEID"),
      QStringLiteral("AND A.TEMPLATEID=:TEMPLATEID")};
  CompanyName = companyOfParameters;
  HasRules = RulesHaveValidationRules;
}

ImportLogs::~ImportLogs() {
  try {
    FlushLog();
  } catch (...) {
    // The database is gone or refuses the lines; nothing is left to tell.
  }
}

std::vector<db::Dataset*> ImportLogs::datasets() {
  return {&LOGFILE, &AdsQuerySupport, &AdsTableLogHD, &AdsTableLogDETAIL, &AdsTableEmp1, &AdsTableEmpMISC1, &adsqryLogging};
}

db::Connection& ImportLogs::connection() const {
  db::Connection* c = db::Connection::byName(connectionName_);
  if (!c) throw db::DbError(QStringLiteral("No connection named ") + connectionName_);
  return *c;
}

QString ImportLogs::RunUser() const { return DataModule1 ? DataModule1->HostUserId() : QString(); }

void ImportLogs::openTable(db::Table& table) {
  if (!table.Active()) table.Open();
}

void ImportLogs::openLogFile() {
  if (LOGFILE.Active()) return;
  LOGFILE.ParamByName(kUserId, RunUser());
  LOGFILE.Open();
}

// ---------------------------------------------------------------------------------------------
// LOG

bool BlankLineRun::add(qint64 lineNo) {
  if (count_ == 0) first_ = lineNo;
  return ++count_ == 1;
}

QString BlankLineRun::end() {
  if (count_ == 0) return {};
  QString row = label_ + QString::number(first_);
  if (count_ > 1) row += QStringLiteral(" Count : ") + QString::number(count_);
  count_ = 0;
  return row;
}

void ImportLogs::OpenLogDatasets() {
  FlushLog();
  db::Connection& c = connection();
  c.execSql(QStringLiteral("delete from LOG"));
  LOGFILE.Close();
  c.execSql(QStringLiteral("DELETE FROM ERRORLOG WHERE USERID=:USERID"), {{kUserId, RunUser()}});
  openLogFile();
}

// The lines of a batch belong to the database connected when the batch began; a line written
// after the connection moved to another database first sends the batch to its own database.
// The connection is looked up by name once per batch (connections outlive the batches, which
// end at the latest when a reader finishes a file).
void ImportLogs::WriteLogLine(const QString& text) {
  if (pending_.isEmpty()) {
    batchConnection_ = &connection();
    batchConnection_->database();  // fails here, like the write it stands for, when nothing is connected
    pendingDb_ = batchConnection_->sharedDatabase();
  } else if (batchConnection_->sharedDatabase() != pendingDb_) {
    FlushLog();
    WriteLogLine(text);
    return;
  }
  pending_ << text;
  // A full batch is written only outside a row's savepoint: written inside one, a rollback of that
  // row would take every line of the batch with it, earlier rows' lines included. Inside a row the
  // batch waits for the row to end (at most one row's lines more).
  if (pending_.size() >= kLogBatch && batchConnection_->transactionDepth() <= 1) FlushLog();
}

void ImportLogs::FlushLog() {
  if (pending_.isEmpty() || !pendingDb_) return;
  const QStringList lines = std::move(pending_);
  pending_.clear();
  db::Connection::appendTexts(pendingDb_, QStringLiteral("LOG"), QStringLiteral("MSG"), lines);
}

// ---------------------------------------------------------------------------------------------
// ERRORLOG

// A row written while a reader is on a file names that file when the caller gives none, and the
// reader's current line or row when the message is about that file and does not name it yet, so
// every row of every importer says where the person must look.
void ImportLogs::WriteErrorLog(const QString& msg, const QString& fileName, bool force, const QString& /*severity*/) {
  if (!force && HasRules && HasRules()) return;
  const QString file = fileName.isEmpty() ? state_.ReadingFile : fileName;
  QString text = msg;
  if (!state_.ReadingPlace.isEmpty() && sameFile(file, state_.ReadingFile) && !namesPlace(msg, state_.ReadingPlace))
    text += state_.ReadingPlace;
  openLogFile();
  LOGFILE.Append();
  try {
    LOGFILE.FieldByName(kUserId).SetAsString(RunUser());
    LOGFILE.FieldByName(QStringLiteral("MSG")).SetAsString(file.isEmpty() ? text : text + QStringLiteral(" Filename : ") + file);
    if (db::Field* f = LOGFILE.FindField(QStringLiteral("FILENAME"))) f->SetAsString(file);
    if (db::Field* f = LOGFILE.FindField(QStringLiteral("DOCUMENT_LOOP"))) f->SetAsInteger(state_.FileLoopId);
    LOGFILE.Post();
  } catch (...) {
    LOGFILE.Cancel();
    throw;
  }
}

void ImportLogs::LOGFILEBeforePost(db::Dataset& dataSet) {
  state_.RowFailed = 1;
  if (!state_.LogReport) return;
  openTable(AdsTableEmp1);
  openTable(AdsTableEmpMISC1);
  if (AdsTableEmp1.FindKey({state_.RowEmpNo})) {
    state_.LogCompany = AdsTableEmp1.FieldByName(QStringLiteral("COMPANY_CODE")).AsString();
    state_.LogEmpName = AdsTableEmp1.FieldByName(QStringLiteral("EMP_NAME")).AsString();
  } else {
    state_.LogCompany.clear();
    state_.LogEmpName.clear();
  }
  if (AdsTableEmpMISC1.FindKey({state_.RowEmpNo}))
    state_.LogAltId = AdsTableEmpMISC1.FieldByName(QStringLiteral("CHAR1")).AsString();
  else
    state_.LogAltId.clear();
  if (!state_.LogKind.isEmpty())
    AddLogDetail(state_.LogKind, dataSet.FieldByName(QStringLiteral("MSG")).AsString(), state_.LogCompany,
                 state_.RowEmpNo, state_.LogAltId, state_.LogEmpName);
  else
    dialogs::showMessage(QStringLiteral("ERROR 1. Template ID is blank!"), dialogs::Icon::Error);
}

// A failed post of the employee record: its row carries the database's own message and is always
// written (the reader's row for the aborted file says only "Operation aborted").
db::PostErrorAction ImportLogs::AdsTableEmpPostError(db::Dataset&, const db::DbError& error) {
  WriteErrorLog(QStringLiteral("Employee# ") + state_.RowEmpNo + QStringLiteral(" Error ") + error.message(), QString(),
                true, QStringLiteral("ERROR"));
  return db::PostErrorAction::Abort;
}

int ImportLogs::ErrorLogRowCount() {
  LOGFILE.Close();
  openLogFile();
  return LOGFILE.RecordCount();
}

int ImportLogs::CountFileSetErrors() {
  openLogFile();
  if (!LOGFILE.HasField(QStringLiteral("DOCUMENT_LOOP"))) return ErrorLogRowCount();
  AdsQuerySupport.Close();
  AdsQuerySupport.ParamByName(kUserId, RunUser());
  AdsQuerySupport.ParamByName(QStringLiteral("ID"), state_.FileLoopId);
  AdsQuerySupport.Open();
  return AdsQuerySupport.RecordCount();
}

// ---------------------------------------------------------------------------------------------
// The log report

void ImportLogs::ClearLogReport() {
  if (!state_.LogReport) return;
  openTable(AdsTableLogHD);
  AdsTableLogHD.EmptyTable();
  openTable(AdsTableLogDETAIL);
  AdsTableLogDETAIL.EmptyTable();
}

bool ImportLogs::WriteLogHeader(const QString& templateId, const QString& fileName, int total, int failed) {
  openTable(AdsTableLogHD);
  if (AdsTableLogHD.FindKey({templateId})) {
    AdsTableLogHD.Edit();
  } else {
    AdsTableLogHD.Append();
    AdsTableLogHD.FieldByName(QStringLiteral("TEMPLATEID")).SetAsString(templateId);
  }
  try {
    AdsTableLogHD.FieldByName(QStringLiteral("FILENAME")).SetAsString(fileName);
    AdsTableLogHD.FieldByName(QStringLiteral("TOTAL_RECORDS")).SetAsInteger(total);
    AdsTableLogHD.FieldByName(QStringLiteral("TOTAL_FAILED")).SetAsInteger(failed);
    AdsTableLogHD.FieldByName(QStringLiteral("TOTAL_PASS")).SetAsInteger(total - failed);
    AdsTableLogHD.Post();
  } catch (...) {
    AdsTableLogHD.Cancel();
    throw;
  }
  return true;
}

bool ImportLogs::AddLogDetail(const QString& templateId, const QString& error, const QString& company,
                              const QString& empNo, const QString& alternateId, const QString& empName) {
  openTable(AdsTableLogDETAIL);
  openTable(AdsTableLogHD);
  if (!AdsTableLogHD.FindKey({templateId})) return true;
  AdsTableLogDETAIL.Append();
  try {
    AdsTableLogDETAIL.FieldByName(QStringLiteral("ID")).SetAsInteger(AdsTableLogHD.FieldByName(QStringLiteral("ID")).AsInteger());
    AdsTableLogDETAIL.FieldByName(QStringLiteral("TEMPLATEID"))
        .SetAsString(AdsTableLogHD.FieldByName(QStringLiteral("TEMPLATEID")).AsString());
    AdsTableLogDETAIL.FieldByName(QStringLiteral("COMPANY")).SetAsString(company);
    AdsTableLogDETAIL.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo);
    AdsTableLogDETAIL.FieldByName(QStringLiteral("ALTERNATE_ID")).SetAsString(alternateId);
    AdsTableLogDETAIL.FieldByName(QStringLiteral("EMP_NAME")).SetAsString(empName);
    AdsTableLogDETAIL.FieldByName(QStringLiteral("ERROR")).SetAsString(error);
    AdsTableLogDETAIL.Post();
  } catch (...) {
    AdsTableLogDETAIL.Cancel();
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The screen's operations

ImportLogs& ImportSession::Logs() {
  if (!logs_) {
    logs_ = std::make_shared<ImportLogs>(State, QStringLiteral("DataModule1.AdsConnection1"));
    for (db::Dataset* ds : logs_->datasets()) bindDataset(*ds);
    AdsTableEmp.OnPostError = [this](db::Dataset& ds, const db::DbError& e) { return AdsTableEmpPostError(ds, e); };
  }
  return *logs_;
}

db::PostErrorAction ImportSession::AdsTableEmpPostError(db::Dataset& DataSet, const db::DbError& E) {
  return Logs().AdsTableEmpPostError(DataSet, E);
}

void ImportSession::WriteLogLine(const QString& Text) { Logs().WriteLogLine(Text); }
void ImportSession::FlushLogLines() { Logs().FlushLog(); }
void ImportSession::WriteErrorLog(const QString& Msg, const QString& FileName, bool Force, const QString& Severity) {
  Logs().WriteErrorLog(Msg, FileName, Force, Severity);
}
int ImportSession::CountFileSetErrors() { return Logs().CountFileSetErrors(); }
void ImportSession::ClearLogReport() { Logs().ClearLogReport(); }
int ImportSession::ErrorLogRowCount() { return Logs().ErrorLogRowCount(); }
void ImportSession::OpenLogDatasets() { Logs().OpenLogDatasets(); }
bool ImportSession::WriteLogHeader(const QString& TemplateId, const QString& FileName, int Total, int Failed) {
  return Logs().WriteLogHeader(TemplateId, FileName, Total, Failed);
}
bool ImportSession::AddLogDetail(const QString& TemplateId, const QString& Error, const QString& Company,
                               const QString& EmpNo, const QString& AlternateId, const QString& EmpName) {
  return Logs().AddLogDetail(TemplateId, Error, Company, EmpNo, AlternateId, EmpName);
}
void ImportSession::PrintKindListing(const QString& LogDir, const QString& TemplateId, const QString& BaseName) {
  Logs().PrintKindListing(LogDir, TemplateId, BaseName);
}
bool ImportSession::PrintErrorListing(const QString& pdfPath, QString* error) { return Logs().PrintErrorListing(pdfPath, error); }

}  // namespace vh
