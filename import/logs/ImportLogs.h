// The import's logs: progress lines in LOG, error rows in ERRORLOG through LOGFILE, the log
// report (ERRORLOGHD and ERRORLOGDETAIL) and the two PDF listings of those rows.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Db.h"
#include "platform/report/Report.h"

namespace vh {

struct ImportRunState;

// Whether the import's own unforced error rows are held back: while the run's rule engine has
// validation rules and is checking the workbook being read. Text files and kinds whose template
// names no rule the engine checks always get their rows.
bool RulesHaveValidationRules();

// Consecutive blank lines of a file, logged as one row once the run of them ends: `label` and the
// number of its first line, and, for more than one, " Count : " and how many. A file of nothing
// but blank lines so costs one row, however many lines it has.
class BlankLineRun {
 public:
  explicit BlankLineRun(const QString& label) : label_(label) {}
  // One more blank line; true when it starts a run.
  bool add(qint64 lineNo);
  // The row of the run that ended (empty when none was open); the next blank line starts another.
  QString end();

 private:
  QString label_;
  qint64 first_ = 0;
  qint64 count_ = 0;
};

class ImportLogs {
 public:
  // Datasets bind to the named connection (the screen's is "DataModule1.AdsConnection1").
  ImportLogs(ImportRunState& state, const QString& connectionName);
  ~ImportLogs();
  ImportLogs(const ImportLogs&) = delete;
  ImportLogs& operator=(const ImportLogs&) = delete;

  db::Query LOGFILE;            // the run user's ERRORLOG rows (live); error rows go in through it
  db::Query AdsQuerySupport;    // the run user's ERRORLOG rows of one file set
  db::Table AdsTableLogHD;      // ERRORLOGHD by TEMPLATEID
  db::Table AdsTableLogDETAIL;  // ERRORLOGDETAIL
  db::Table AdsTableEmp1;       // EMPLOYEE by EMP_NO, for the detail rows
  db::Table AdsTableEmpMISC1;   // EMPMISC by EMP_NO
  db::Query adsqryLogging;      // the per-kind listing's rows
  std::vector<db::Dataset*> datasets();

  // The company name of both listings' headings (COMPANY of DataModule1's PAYPARA1 by default).
  std::function<QString()> CompanyName;
  // Whether unforced error rows are held back (RulesHaveValidationRules unless a test says).
  std::function<bool()> HasRules;

  // Empties LOG and the run user's ERRORLOG rows, and opens LOGFILE on the run user.
  void OpenLogDatasets();

  // One LOG row per call. Lines are kept in order and written in batches: at the latest when a
  // reader finishes a file, before a listing, before LOG is emptied, when the connection moves to
  // another database, and when the logs are released.
  void WriteLogLine(const QString& text);
  void FlushLog();

  void WriteErrorLog(const QString& msg, const QString& fileName, bool force, const QString& severity);
  int CountFileSetErrors();
  int ErrorLogRowCount();  // re-reads LOGFILE, so rows written by other datasets count too
  void ClearLogReport();
  bool WriteLogHeader(const QString& templateId, const QString& fileName, int total, int failed);
  bool AddLogDetail(const QString& templateId, const QString& error, const QString& company, const QString& empNo,
                    const QString& alternateId, const QString& empName);

  // The per-kind listing: LogDir/BaseName + "YYYYMMDD HHNNSS" + ".PDF", added to the mail list.
  // A listing that cannot be written raises an exception.
  void PrintKindListing(const QString& logDir, const QString& templateId, const QString& baseName);
  // The error listing ppReport1 of the run user's ERRORLOG rows, as a PDF file or as a report
  // for the screen's preview.
  bool PrintErrorListing(const QString& pdfPath, QString* error);
  report::Report ErrorListing();

  // Dataset events: LOGFILE's before-post, and the post error of the screen's EMPLOYEE table.
  void LOGFILEBeforePost(db::Dataset& dataSet);
  db::PostErrorAction AdsTableEmpPostError(db::Dataset& dataSet, const db::DbError& error);

  QString RunUser() const;  // host context word 11 of DataModule1

 private:
  ImportRunState& state_;
  QString connectionName_;
  db::Connection& connection() const;
  void openLogFile();
  void openTable(db::Table& table);

  QStringList pending_;                     // LOG lines not yet written
  std::shared_ptr<db::Database> pendingDb_;  // the database they belong to
  db::Connection* batchConnection_ = nullptr;  // the connection they were written on
};

}  // namespace vh
