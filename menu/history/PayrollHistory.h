// The payroll-history import without a window (`TDataModule2`): workbooks of a folder read through
// a column template rebuilt from each heading row into P_HTRX, P_DTRXAW, YTDEMPL and CYCLE, then
// the totals, the contributions paid on additional wages and the allowance report columns.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/ProgBar.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh {

// One history key: period, cycle, employee (the order of the totals).
using HistoryKey = std::tuple<QString, QString, QString>;

// One row of the column template (EXCELTEMPLATE, DOCNAME "IMPORTPA").
struct HistoryTemplateRow {
  int SeqNo = 0;
  QString FieldCode, ColumnNo, TableName, AlterName;
};

// Where a heading's values go: the routing of a workbook column.
HistoryTemplateRow RouteHeading(int seqNo, const QString& heading, const QString& columnLetters);

// What one run did, for the screen's closing message.
struct HistoryRunOutcome {
  QString Folder;              // the folder as the screen gave it
  bool FolderMissing = false;  // no folder of that name: nothing was read
  bool FolderIsFile = false;   // the name is a file's, not a folder's: nothing was read
  int Workbooks = 0;           // workbooks of the folder that were read (regular files)
  int FailedWorkbooks = 0;     // refused or rolled back whole; their stored history stays as it was
  int PassedOver = 0;          // links, FIFOs and names that are not valid UTF-8: named, never read
  int ErrorRows = 0;           // ERRORLOG rows of the run's user at the end
  int HeadersWritten = 0;      // history headers written from the workbooks imported
  int HeadersTotalled = 0;     // of those, the ones whose totals were recomputed
  bool TotalsRun = false;      // the totals step ran (over the headers imported)
  bool Cancelled = false;      // the totals were stopped from the progress window
};

// The closing message: "Conversion completed" only when every workbook of the folder was read
// and imported and nothing was cancelled; otherwise what was imported, what was not and why.
QString HistoryRunMessage(const HistoryRunOutcome& outcome);

class TDataModule2 {
 public:
  explicit TDataModule2(db::Connection& connection);
  ~TDataModule2();

  // State of the run (names as the import's own).
  bool SrsPresent = false;
  vh::Currency ErAwRate;
  vh::Currency EeAwRate;
  QString PayYear;       // first four characters of the host period: the year of the heading check
  QString ImportFolder;  // folder of the workbooks
  QString CurrentFile;   // the workbook being read
  QString UserId;        // owner of the run's ERRORLOG rows
  bool CalculateGross = false;  // "Calculate Gross Wage?"
  bool CalculateNett = false;   // "Calculate Nett Wage?"
  // The totals step's progress step: false once the user asked to stop (the progress window's
  // own by default; tests put their own in).
  std::function<bool()> Step = [] { return StepProgress(); };

  // The whole run over the workbooks of ImportFolder (".XLS" and ".XLSX", name order).
  HistoryRunOutcome ImportPayrollHistory();
  // One workbook in one transaction; false when it was refused or rolled back (the reason is an
  // error row naming the workbook).
  bool ImportPayrollFile(const QString& path);
  void RecalculateHistoryTotals();
  void RecomputeActualAwPaid();
  void RebuildAllowanceColumns();

  // Appends an ERRORLOG row of the run's user now (outside any unit of work of the run).
  void LogImportError(const QString& message);
  int ErrorRowCount();
  // The keys this run wrote a history header for; the totals and the recomputation touch only these.
  const std::set<HistoryKey>& WrittenKeys() const { return written_; }
  bool Cancelled() const { return cancelled_; }
  // How many of the written headers the last totals step went through before it ended.
  int HeadersTotalled() const { return totalled_; }

 private:
  struct RowValues;
  struct Writers;
  void AddTemplateRow(const HistoryTemplateRow& row, Writers& writers);
  bool WriteHistoryValue(RowValues& row, const HistoryTemplateRow& column, const QString& text);
  void DeleteHistoryRows(const RowValues& row, Writers& writers);
  void PostHistoryRow(const RowValues& row, Writers& writers, std::set<HistoryKey>& keys);
  void flushErrors();
  void queueError(const QString& message) { pending_ << message; }

  db::Connection& conn_;
  std::set<HistoryKey> written_;
  QStringList pending_;  // error rows found inside a unit of work, written after it ends
  bool cancelled_ = false;
  int totalled_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Contribution rates (the rate table CPFNEW2 and the rules that pick a band)

struct RateBand {
  QString YEAR, CPF_CAT, CPF_AGE_TYPE;
  vh::Currency AGE_FROM, AGE_TO, S5_AW_EE, S5_AW_ER;
};

// The rate table in index order (YEAR;CPF_CAT;CPF_AGE_TYPE;AGE_FROM).
std::vector<RateBand> LoadRateBands(db::Connection& connection);

// The rate year of a period "YYYYMM": 2013 before 201501, 2016 in 2015, 2017 from 201601.
int RateYear(const QString& period);
// The ceiling of ordinary wages: 4500 before 201109, 5000 to 201512, 6000 from 201601.
vh::Currency OrdinaryWageCeiling(const QString& period);
// Years from a date's month to the period's month, rounded to two decimals.
vh::Currency YearsToPeriod(const QDate& date, const QString& period);
// The category searched for a fund_levy value ("CLASS1" is "S"; "PR" by the years since approval);
// empty when the value has no rates.
QString ContributionCategory(const QString& fundLevy, vh::Currency prYears);
// The first band of the rate year and category whose ages hold the age (AGE_TO 0: no limit).
const RateBand* FindRateBand(const std::vector<RateBand>& bands, int rateYear, const QString& category, vh::Currency age);

struct RateEmployee {
  QString EMP_NO, FundLevy;
  QDate DOB, PR_APPROVE_DATE;
};

// The rates of an employee for a period. Found is false without rates; MissingDate names the
// date that is empty when a rate needs it (then no rates are given rather than an age from 1899).
struct ContributionRates {
  bool Found = false;
  vh::Currency Ee, Er;
  QString MissingDate;
};
ContributionRates GetContributionRates(const std::vector<RateBand>& bands, const RateEmployee& employee, const QString& period);

// The additional wage on which the contributions were paid, from the YTDEMPL figures of one
// history row and the rates; ACTUAL_AW_PAID as the recomputation leaves it.
struct AwPaidInput {
  QString Period;
  vh::Currency CPFOWWAGE, CPFAWWAGE, EMPLOYEECPF, EMPLOYERCPF;
  vh::Currency Ee, Er;  // rates in per cent; Ee 0 means none
};
struct AwPaidResult {
  vh::Currency ACTUAL_AW_PAID;
  bool RatesWritten = false;  // the row's CPFER and CPFEE take the rates
};
AwPaidResult ActualAwPaid(const AwPaidInput& in);

}  // namespace vh
