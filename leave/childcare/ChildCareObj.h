// The child-care object: the leave engine's rules for children and parents (child eligibility,
// the child-care month days, the ECHILD ledger month, paternity days and the leave matrix).
#pragma once

#include <QDate>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "leave/base/EngineState.h"
#include "leave/base/LedgerRow.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {


// One son or daughter of the employee, as the family rows hold it.
struct ChildRow {
  QString NAME;
  QDate BIRTH_DATE;  // invalid when empty
  QString CITIZENSHIP;
  bool ADOPTED = false;
  QDate ADOPTION_DATE;
  bool Shared_PL = false;
  QString PRE_CCL_TAKEN;
  bool HasFya = false;  // the family rows have the column APPLY_ECHILD_FYA
  bool APPLY_ECHILD_FYA = false;
  QDate Effective_Date_DOB;
};

// The employee fields the child rules read.
struct ChildEmployee {
  QString EMP_NO, OLD_LVSCHEME, SEX, MARITAL_STATUS, CATEGORY_CODE, FUND_LEVY, PAY_GROUP;
  QDate HIRED_DATE, CHANGE_DATE, TERMINATION_DATE;
  double DAY_WORK_PERWEEK = 0;
  static ChildEmployee From(db::Dataset& employee);
};

// The engine's datasets the object borrows.
struct ChildCareDatasets {
  db::Table* LeaveSetTable = nullptr;
  db::Table* CodeTable = nullptr;
  db::Table* OldLedgerTable = nullptr;
  db::Table* EntTable = nullptr;
  db::Table* LedgerTable = nullptr;
  db::Dataset* EmployeeQuery = nullptr;
  db::Query* FamilyQuery = nullptr;
  db::Query* MatrixQueryRef = nullptr;
  db::Query* SettingsQuery = nullptr;
};

class TChildCareObj {
 public:
  TChildCareObj();

  // --- Fields (days are plain numbers of days here).
  int EChildMonths = 0;
  double ChildLedgerTotal = 0;
  QString ChildEmpNo;
  QString ChildFinYear;
  QString ChildPeriod;
  QString ChildLeaveCode;
  QString AgeBasis = QStringLiteral("CALENDAR_MONTH");
  CustomerProfile Profile;  // the engine's customer profile
  QString Nationality;  // "ALL": every child counts as a citizen
  bool ExtendedChildRule = false;
  int LedgerYear = 0;
  int LedgerMonthNo = 0;
  int ChildEligCode = 0;
  int YearStartIndex = 0, TermMonthIndex = 0, HireMonthIndex = 0, YearEndIndex = 0;
  int YearStartYear = 0, YearStartMonth = 0, YearEndYear = 0, YearEndMonth = 0;
  int LedgerMonth = 0;
  QDate SetupStart, SetupEnd;

  db::Table* LeaveSetTable = nullptr;
  db::Table* CodeTable = nullptr;
  db::Table* EntTable = nullptr;
  db::Table* LedgerTable = nullptr;
  db::Dataset* EmployeeQuery = nullptr;
  db::Query* FamilyQuery = nullptr;
  db::Table* OldLedgerTable = nullptr;
  db::Query* MatrixQueryRef = nullptr;
  db::Query* SettingsQuery = nullptr;

  // Messages a user must see: a modal box in an attended run, recorded otherwise.
  std::function<void(const QString&)> Report;

  // The child the last eligibility test chose, and the employee it belongs to.
  ChildRow EligibleChild;
  bool HasEligibleChild = false;
  QString EligibleChildEmpNo;

  // --- Life cycle.
  void AttachDatasets(const ChildCareDatasets& d);

  // --- Child eligibility.
  // 0 no eligible child, 2 non-citizen basis, 3 citizen basis; ACHILD gives 28 or 84 days.
  int ChildEligibility(const QString& leaveCode, db::Dataset& employee, db::Query& family, const QString& empNo,
                       int ageLimit, const QString& basis, const QDate& date);
  bool IsCitizenChild(const ChildRow& child, const QString& nationality) const;
  static QString ReadModuleSetting(db::Query& query, const QString& module, const QString& parameter);
  bool ForeignChildCareEligible();
  bool EChildEligible();
  bool ExtChildEligible();
  bool HasExtChildCode();
  QDate ServiceStartDate();
  static QDate ServiceStartDate(const ChildEmployee& e);
  bool LocateSetupForPeriod();
  QDate TerminationInSetupYear();
  int CutOffCode();
  bool IsAnniversaryYear();
  QDate TermDateInYear();

  // The employee's children, youngest first, read afresh for that employee.
  std::vector<ChildRow> ReadChildren(db::Query& family, const QString& empNo);
  // The employee row of the employee being processed (the dataset is moved onto it).
  ChildEmployee EmployeeOn(db::Dataset& employee, const QString& empNo);

  // --- Month days, the ECHILD ledger month and paternity days.
  void ChildCareMonthDays(int monthNo, vh::Currency& days, vh::Currency codeDays);
  vh::Currency EChildDays(int monthNo);
  static double ChildCareProrata(QChar flag, int months, double deduct);
  static double ChildCareScale(int months, double total);
  void ChildCareLedgerMonth(vh::Currency total, LedgerRow& row);
  double PaternityDays(const ChildEmployee& employee, const ChildRow& child, int year, int eligible, double floor,
                       int weeks) const;
  void WriteEntitlementFull(vh::Currency full);
  bool TerminatedInLeaveYear();
  bool JoinedInLeaveYear() const;
  int LedgerServiceMonths();
  static int CountMonthSteps(const QDate& from, const QDate& to);
  static int MonthIndex(const QDate& date) { return date.year() * 12 + date.month(); }
  double FclDays(const QString& leaveCode, double days);

  // --- The leave matrix.
  void ProcessMatrix(int year, db::Table& codeTable, db::Table& entTable, db::Table& ledgerTable, db::Dataset& employee,
                     db::Query& matrixQuery, db::Query& family, db::Query& leaveTrx);
  vh::Currency MatrixDays(const QString& leaveCode, int year, db::Dataset& employee, db::Query& family,
                          db::Query& matrix);
  QString LeaveYearOfCode(const QString& leaveCode);
  // Leave taken per month of FinYear from the employee's approved leave days, in day quantities.
  std::array<vh::Currency, 12> MonthlyTakenFromTrx(const ChildEmployee& employee, const QString& leaveCode,
                                                    const QString& finYear, db::Query& leaveTrx);

 private:
  void reportMissingBirthDates(const QString& empNo, const std::vector<ChildRow>& children);
  bool codeRow(const QString& leaveCode);  // positions CodeTable on ("LEA", leaveCode)
  void PostMatrixCode(const QString& empNo, const QString& leaveCode, double days, const ChildEmployee& employee,
                      db::Query& leaveTrx);
  void message(const QString& text) const;
  QSet<QString> reportedNoBirthDate_;
};

// The one child-care object; nullptr outside the engine's life.
extern TChildCareObj* ChildCareObj;

}  // namespace vh::leave
