// The engine object `FormEntile`: the leave engine's datasets, bound to the connection it is given,
// its state, and the operations the batch and the hand-over call. It is the frame that runs the
// leave rules (leave/year, leave/entitlement, leave/ledger, leave/childcare): the rules know
// nothing of it.
#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "leave/base/AllocationUtil.h"
#include "leave/base/EngineState.h"
#include "leave/base/LeaveContext.h"
#include "leave/engine/LedgerBook.h"
#include "leave/entitlement/EntitlementCalc.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/ledger/LedgerRun.h"
#include "platform/db/Db.h"

namespace vh {
class TFormMain;
}

namespace vh::leave {

class TChildCareObj;

class TFormEntile : public QWidget {
  Q_OBJECT
 public:
  // Runs FormCreate: every dataset works on engineDb (the connection holder's AdsConnection1);
  // the settings holder gives the customer identifications; period "YYYYMM" is the period the
  // engine is created for.
  TFormEntile(TFormMain& settings, db::Connection& engineDb, const QString& period, QWidget* parent = nullptr);
  ~TFormEntile() override;  // runs FormDestroy

  TFormMain& Settings;
  // The engine's state by lifetime: the engine's settings and the customer profile for its whole
  // life; the work key of the operation at hand; the leave year located for the period; the
  // employee in that year, made afresh for each employee (BeginEmployee).
  EngineSettings Config;
  CustomerProfile Profile;
  WorkKey Key;
  SetupYear Year;
  EmployeeYear InYear;
  std::unique_ptr<TALLOCATION_UTIL> AllocationUtil;
  // The child-care object: created with the engine, freed with it (also `ChildCareObj`).
  std::unique_ptr<TChildCareObj> ChildCare;

  // Datasets on FormCompany.AdsConnection1.
  db::Table wwTableEnt;          // EMPENT by EMPCODE;FIN_PERIOD;LEAVE_CODE
  db::Table wwTableLVTX;         // EMP_LVTX by FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH
  db::Table AdsTable1;           // EMP_LVTX: column probe at creation
  db::Table adstbl_OLDLVTX;      // EMP_LVTX, for the child-care rules
  db::Table TableEntOld;         // EMPENT, opened by the batch
  db::Table wwTableTRX;          // LEAV_TRX by LEAVE_CODE;EMPCODE;DATE
  db::Query wwTableLV_TRX;       // the current employee's LEAV_TRX rows (live)
  db::Table wwTableLVset;        // LEAVESET by PERIOD;SCHEME (or the working copy LEAVESET_FIN)
  db::Table wwTableAllocate_1;   // ALLOCATE by CODE;ID
  db::Query wwTableAllocate;     // ALLOCATE; replaced by the allocation lookups
  db::Query wwTableEmployee;     // the employees of the run, filled by the caller
  db::Query adsqry1;
  db::Query wwTablelvcode;       // leave codes (CODE rows of category LEA)
  db::Query AdsQueryCode;
  db::Query AdsQueryCheckCode;
  db::Query AdsQueryN1CLAIM;
  db::Table AdsTableCode;        // CODE by CATEGORY;CODE
  db::Table wwTableCode1;        // CODE by CATEGORY;CODE
  db::Query QueryLeave;          // EMPLEAVE of :EMPCODE that can hold his leave days of :YEAR
  db::Table AdsTableliue;        // EMPLIEU by EMP_NO;LEAVE_CODE;LEAVE_DATE
  db::Query AdsQueryLV;
  db::Query adsqryLV;
  db::Query adsqryLIEU;
  db::Query adsqryTblRefLIEU;
  db::Query AdsQuery1;           // unpaid-leave days of :EMPCODE from :DATE1 to :DATE2
  db::Query AdsQuery2;           // the same sum over NPL and ABSENT, never replaced
  db::Query adsqryLEAVTRX;
  db::Query AdsQueryEnt;
  db::Query AdsQueryFamily;      // the sons and daughters of :EMP_NO, newest first
  db::Query AdsQueryLVSHEME;
  db::Query AdsQuerySetting;     // the CUSTOM settings query
  db::Table TablePayGrpPeriod;   // PGRP_TRX by PAY_GROUP;PERIOD
  db::Table wwTableGroup;        // PGRP_HDR by PAY_GROUP;YEAR
  db::Table TableUserAudit;      // USERAUDIT by EMP_NO;ID
  db::Query AdsQueryRPT;
  db::Query AdsQuerySQL, AdsQuery3, AdsQueryLeavetrx;
  // The monthly ledger rows as the steps read and store them (on wwTableLVTX); held for one
  // employee by the batch and written once when his work is done.
  LedgerBook Ledger{wwTableLVTX, Config};

  // Leave-code look-ups held while the batch runs, when the CODE rows cannot change under it:
  // whether a code's row exists and its VAR_BUDGET, the codes claimed under a code (N1CLAIM),
  // each code's hour rule and description. Off, and empty, outside the batch: each look-up reads
  // the table.
  // While it runs Context() also keeps the rows it gave last: the current employee's (the batch's
  // employee list is read once and stands on one employee for his steps; a new employee reads
  // his) and the setup row (read again when the setup table stands on another row, and after
  // every setup lookup, which may rewrite the anniversary working copy in place).
  struct HeldLookups {
    bool On = false;
    std::map<QString, std::pair<bool, QString>> CodeRows;
    std::map<QString, QStringList> ClaimedUnder;
    std::map<QString, std::pair<bool, bool>> CodeMethods;
    std::map<QString, QString> CodeDescriptions;  // the entitlement row's DESC by its code
    std::optional<EmployeeRow> Employee;
    std::optional<SetupRow> Setup;
    QString SetupTable;
    qint64 SetupRowId = 0;
  };
  HeldLookups Held;

  // Starts the work on an employee: the key names him and nothing of the previous employee's
  // year is kept.
  void BeginEmployee(const QString& empNo);
  // Positions the employee list on the employee and focuses the employee-keyed datasets on
  // that employee's rows; false when the list does not hold the employee. Another employee than
  // the current one begins afresh.
  bool PositionEmployee(const QString& empNo);

  // --- Operations the batch and the hand-over call.
  // Finds the setup row that covers ProcessPeriod and loads the setup fields; true when found.
  bool LocateLeaveSetup();
  // The leave year of the current employee and ProcessLvCode.
  bool SetLeaveYearBounds();
  // The current employee row, setup row, customer identifications and leave code as plain values.
  LeaveContext Context();
  // The full entitlement (days) of ProcessLvCode for the current employee, setup and leave year,
  // priced for the EMPENT row's FULL and AENTITLE; the caller writes it into FULL.
  double CalcEntitlement(const EntitlementRow& row);
  // What the leave-taken and lieu routines read, on this engine's datasets; rows that cannot be
  // counted are reported through report.
  TakenSources TakenSourcesFor(std::function<void(const QString&)> report);
  // The per-employee entitlement update: the EMPENT row and the monthly ledger of every leave
  // code that applies to ProcessEmpNo; codes that no longer apply lose their rows. Each code is
  // its own unit of work: a code that fails is undone and reported, the others stand.
  bool UpdateEmployeeEntitlement(bool mode);
  // The recalculation of leave taken over the leave codes codeFrom..codeTo: leave days reconciled
  // with the applications, taken and balances written, EMPENT rows refreshed. Each code is its
  // own unit of work; false when the employee is not the engine's or the walk was cancelled.
  bool RecalculateTaken(const QString& codeFrom = QStringLiteral("0000"), const QString& codeTo = QStringLiteral("ZZZZ"));

  // --- Steps of the update (leave/update) and the monthly ledger (leave/ledger).
  vh::Currency CodeDays;  // days x 10000 of the code being processed; DAY 99999 keeps FULL
  bool SchemeAllowsCode();         // the current wwTablelvcode row's N2CLAIM admits the scheme
  void ProcessOneCode();           // EMPENT row of ProcessLvCode, then its ledger
  void ProcessOtherCodes();        // every code but the sick family, filtered
  void ClearLeaveCode();           // EMPENT and ledger rows of the current wwTablelvcode code
  void ProcessLeaveCode();         // the twelve EMP_LVTX rows of ProcessLvCode
  // Where the engine reports what it could not do for the current employee (an error row of
  // the run); never a modal box. Empty: the lines are dropped.
  std::function<void(const QString&)> ReportError;
  void Report(const QString& text) {
    if (ReportError) ReportError(text);
  }

  // Record events of the entitlement record and the employee list (leave/engine/RecordEvents.cpp).
  // One field-audit item of an EMPENT post or delete: operation "NEW", "CHANGE" or "DELETE",
  // the item's label, the old and the new value as texts.
  struct EntAuditItem {
    QString Operation, Label, OldValue, NewValue;
  };
  // Where the field-audit items go; empty: to the core's audit hook, which records nothing. A
  // writer that fails never stops the post or delete: its failure is reported.
  std::function<void(const EntAuditItem&)> EntAudit;
  QString EntFilterYear;  // the year the entitlement filter accepts (never filtered in a run)
  void wwTableEntNewRecord(db::Dataset& ds);
  void wwTableEntBeforePost(db::Dataset& ds);  // before post and before delete
  void wwTableEntCalcFields(db::Dataset& ds);
  bool wwTableEntFilterRecord(db::Dataset& ds);
  bool wwTableEmployeeFilterRecord(db::Dataset& ds);
  void wwTableEmployeeAfterScroll(db::Dataset& ds);
  bool wwTablelvcodeFilterRecord(db::Dataset& ds);
  void TableUserAuditAfterOpen(db::Dataset& ds);
  void adsqry1BeforeOpen(db::Dataset& ds);

  // Monthly ledger: FULL of the current code's EMPENT row follows the ledger's running total; a
  // row that cannot be stored is reported and the ledger goes on.
  void WriteEntFull(vh::Currency runningTotal);
  // What the ledger's rules read: the approved and accepted lieu rows of the code from a date on,
  // and the approved days of the code in a month of the financial year.
  std::vector<LieuDay> LieuDaysOfYear(const QString& code, const QString& empNo, const QDate& from);
  vh::Currency ApprovedDaysInMonth(const QString& code, int monthNo);

  // --- Recalculation of leave taken (leave/recalc).
  // Steps of RecalculateTaken for ProcessLvCode and ProcessFinYear: the leave days of the year
  // matched with the applications, then the taken ledger rebuilt.
  void ReconcileLeaveTaken();
  // QueryLeave opened for the current employee and the year walked, once for all his codes.
  void OpenApplications(const QString& finYear, const QDate& from, const QDate& to);
  QString ApplicationsRead;  // the employee and year QueryLeave holds; cleared for each recalculation
  // Whether an application of the leave day's number and code holds the day. With askDelete an
  // uncovered day is reported and kept (never deleted without the user).
  bool MatchApplication(const LeaveDay& day, const QString& leaveCode, bool askDelete);
  // The current employee's leave days of the year, held by RecalculateTaken for all his codes.
  LeaveDayBook LeaveDays;
  // The month-by-month leave taken of ProcessLvCode and of the codes counted with it.
  void RebuildTakenLedger(const QString& finYear);
  // AVAIL of the code's EMPENT row and TXBF..TXBALANCE of its twelve ledger rows from the taken.
  void WriteTakenLedger(const QString& leaveCode, const MonthAmounts& taken);
  // The EMPENT row wwTableEnt stands on (edit or insert): keys, AVAIL from the lieu days, FULL of
  // the codes with a rule of their own, then the code's ledger rebuilt.
  void RefreshEntitlementRow();
  // AVAIL of ProcessLvCode from the approved lieu rows (only under the RecalcLieuDays switch).
  void RefreshLieuAvail(db::Dataset& employee);

 private:
  void attachRecordEvents();
  QString divisionOfListedEmployee();
  void FormCreate();
  void FormDestroy();
  void bindAll(db::Connection& engineDb);
};

// The one engine object; nullptr outside a leave hand-over.
extern TFormEntile* FormEntile;

}  // namespace vh::leave
