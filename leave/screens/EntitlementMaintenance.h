// What the entitlement maintenance screen does, without a window: pick an employee and a leave
// code, show the EMPENT row and its twelve-month ledger, edit, recalculate, save or remove.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "leave/engine/FormEntile.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// One row of the ledger grid, as shown ("####0.00" for the amounts).
struct LedgerGridRow {
  QString DESC, TXBF, ENTITLE_DAY, TXTOTAL, TXENTITLE, TXTAKE, TXBALANCE;
};

// What the screen's boxes show; the screen copies it into its controls after every handler.
struct EntitlementView {
  QString Caption;
  QString PeriodCaption;  // "Current Period : " + the period
  // Employee panel and details.
  QString EmpNo, EmpName, Department, SchemeLabel, SchemeValue, TermDate, HireDate, ServiceLabel;
  // The date the service is counted from, and its label: "Hired Date", or "Effective Date" when
  // the employee's scheme change date counts.
  QString HireLabel = QStringLiteral("Hired Date");
  // Entitlement panel: the row shown (RowShown) and its values, edits included.
  QString LeaveCode, Description;
  QString FullAllocation = QStringLiteral("N.A");  // PanelAllocate
  bool RowShown = false;
  vh::Currency FULL, BF, CURRENT, AVAIL, AENTITLE;
  bool Overwrite() const { return AENTITLE == vh::Currency::fromWhole(999); }
  // The ledger month of the period: YTD, Total, Taken, Balance.
  QString Ytd = QStringLiteral("0.00"), Total = QStringLiteral("0.00"), Taken = QStringLiteral("0.00"),
          Balance = QStringLiteral("0.00");
  std::vector<LedgerGridRow> Ledger;
  bool RemoveVisible = true;
  bool RemoveEnabled = true;
};

// One employee of the lists (the two employee combos).
struct EmployeeChoice {
  QString EMP_NO, EMP_NAME;
  QDate HIRED_DATE, TERMINATION_DATE;
};

// The inputs of the length of service shown on the screen (cut-off code, effective hire date,
// the termination within the leave year as TermInYear leaves it, the processing period).
struct ServiceLengthInput {
  int CutOff = 0;
  QDate Hire;
  bool TermInYear = false;
  int TermYear = 0, TermMonth = 0, TermDay = 0, TermMonthDays = 0;
  int PeriodYear = 0, PeriodMonth = 0;
  int YearStartYear = 0;
};
// Months of service from the hire month to the termination month or the period.
double ServiceLengthMonths(const ServiceLengthInput& in);
// "[ 2 years 3 months ]" or "[ 5 months ]" for a number of months (below 0 counts as 0).
QString ServiceLengthText(double months);

class EntitlementMaintenance {
 public:
  explicit EntitlementMaintenance(TFormEntile& engine);
  ~EntitlementMaintenance();  // the engine's ledger table goes back to EMP_LVTX

  TFormEntile& Engine;
  // What the screen keeps while it is shown.
  struct ScreenState {
    bool EntNewlyCreated = false;  // the shown EMPENT row is not stored yet
    bool ScreenShown = false;      // the screen has been shown (the engine runs as a screen)
    bool EmployeePicked = false;   // an employee was picked from a list
    bool LeaveCodeShown = false;   // between the code list's close-up and its exit
    vh::Currency LastTxBalance;    // TXBALANCE of the last ledger row copied to the work table
  } State;
  EntitlementView View;

  // --- Handlers. Each one is its own unit of work: it commits what it wrote, or, when it
  // raises, undoes it, shows the error and leaves the records as they were. False: it failed.
  bool FormShow();
  // Entering an employee list orders the employees by number or by name; the buttons move in
  // that order.
  void EmployeeEnter(bool byName);
  // Employee picked from a list (by number or by name) or typed and left.
  bool EmployeeCloseUp(const QString& empNo);
  bool EmployeeExit(const QString& empNo);
  bool EmployeeNameExit(const QString& name);
  void EmployeeNotInList(const QString& text, bool byName);
  bool FirstEmployee();
  bool PriorEmployee();
  bool NextEmployee();
  bool LastEmployee();
  void PickEmployeeClick(QWidget* owner);
  // Leave code: entering the list clears the row; picking shows the code.
  void LeaveCodeEnter();
  bool LeaveCodeCloseUp(const QString& code);
  bool LeaveCodeExit(const QString& code);
  // Edits of the entitlement panel, as typed; each is previewed in the ledger grid.
  bool EditFull(const QString& text);
  bool EditBF(const QString& text);
  bool EditForfeit(const QString& text);
  bool SetOverwrite(bool on);
  bool Save();
  bool Remove(const QString& codeShownInList);
  bool Recalculate();
  void CancelEdits();
  // True when the screen may close (after the "Save record ?" question when edits are pending).
  bool CloseQuery();

  bool EditsPending() const { return dirty_ || State.EntNewlyCreated; }
  std::vector<EmployeeChoice> Employees();  // the employee list, in EMP_NO order
  QStringList LeaveCodes();                 // "CODE" of every leave code
  std::vector<QStringList> LeaveCodeRows();  // each leave code's CODE and DESCR, for its list

  // --- Screen routines.
  void ShowEntitlement();
  void ScreenFullEntitlement();
  QString ServiceLengthLabel();
  void ShowLedgerMonth();
  bool IsCodeAllowedForEmployee(const QString& leaveCode);
  vh::Currency ProrateByWorkingDays(vh::Currency days);
  // "M": the real ledger rows of the shown code into the work table; any other letter: back.
  void SyncLedgerCopy(QChar direction);
  void CopyLedgerToWork();
  void CopyWorkToLedger();
  static void CopyLedgerFields(db::Dataset& source, db::Dataset& target);

 private:
  template <typename F>
  bool handler(F&& body);
  void showEntitlement();
  void pointLedgerAt(const QString& table);
  void rangeOn(db::Table& t);
  bool employeeShown() const;
  void loadEmployeeBoxes();
  void stageEntRow();
  void previewLedger();
  void readLedgerGrid();
  void readRow();
  void clearRow();
  bool editValue(const QString& text, const QString& pattern, vh::Currency& into);
  void flushReports();

  bool dirty_ = false;
  QStringList reports_;
  // The stored values as last shown: a save writes only the fields the user changed since.
  vh::Currency shownFULL_, shownBF_, shownCURRENT_, shownAENTITLE_;
};

}  // namespace vh::leave
