// The leave engine's working state, split by how long each part lives:
//   WorkKey         the work at hand (employee, period, leave code, financial year), handed to
//                   every rule that needs it;
//   EngineSettings  what the engine reads once when it is created;
//   CustomerProfile the customer's identifications and the switches they turn on, in one place;
//   SetupYear       the leave year located for a period (what LocateLeaveSetup finds), with the
//                   leave-year bounds the current code works on;
//   EmployeeYear    the employee in that year: hire, termination and change month points and the
//                   service counts of the rules. A fresh one is made for every employee, so
//                   nothing of one employee can reach the next.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "platform/types/Currency.h"

namespace vh::leave {

// A month point: a month index (year x 12 + month) x 10000, so that half months stay exact.
using MonthPoint = vh::Currency;

struct WorkKey {
  QString ProcessEmpNo;    // employee being processed
  QString ProcessPeriod;   // "YYYYMM" being processed
  QString ProcessLvCode;   // leave code being processed
  QString ProcessFinYear;  // "YYYY": FIN_PERIOD of the rows written
};

struct EngineSettings {
  QString LvAllocation;           // LEAVE/LVALLOCATION: "HALDORN" selects the two-table rule
  bool ProcessCancel = false;     // LEAVE/PROCESS_CANCEL is "YES"
  bool SickLvEnt = false;         // LEAVE/SICKLVENT is "YES"
  bool IgnoreNationality = false; // LEAVE/IGNORE_NATIONALITY is "YES": children of every nationality
  bool ServiceFromHire = true;    // false when SERVICE_MTD/SERVICE_MTD is "EFFDATE"
  bool HospUnderSick = false;     // the code SICK has N1CLAIM "HOSP"
  // LEAVE/PRORATE: the leave codes whose days reduce a prorated entitlement. Empty: NPL and ABSENT.
  bool ProrateSet = false;  // the setting is present: exactly its codes count (none when it lists none)
  QStringList ProrateCodes;
  QString ProrateEnt;             // LEAVE/PRORATE_ENT (at most 255 characters)
  vh::Currency EChildLvDays;      // LEAVE/ECHILDLV_DAY in days x 10000
  vh::Currency ChildLvDays;       // LEAVE/CHILDLVE in days x 10000
  QString ChildLvMethod;          // LEAVE/CHILDLV_MTD
  QString ChildAgeBasis = QStringLiteral("CALENDAR_MONTH");
  QString ChildPeriod;            // the period the engine was created for, handed to the child-care rules
  bool RecalcAnnuFull = false;    // set at creation: the entitlement refresh recomputes FULL of ANNU
  bool LedgerHasEntitle1 = false; // EMP_LVTX has TXENTITLE_1: TXENTITLE_1 and TXADJU are stored
  bool LedgerHasDates = false;    // EMP_LVTX has START_DATE: START_DATE and END_DATE are stored
  bool RecalcLieuDays = false;    // refresh AVAIL from EMPLIEU after each code; nothing sets it
};

// The customer identifications of the settings holder and what each one switches on. Every rule
// asks the profile; no rule compares an identification with a customer's name itself.
struct CustomerProfile {
  QString CustIdParam, CustId1Param, CustId2Param;

  bool id(const char* v) const { return CustIdParam == QLatin1String(v); }
  bool id1(const char* v) const { return CustId1Param == QLatin1String(v); }
  bool id2(const char* v) const { return CustId2Param == QLatin1String(v); }

  // Several leave schemes a year: cut-off code 88, service from the change date.
  bool MultiScheme() const { return id2("MULTI_SCHEME"); }
  // Leave follows the service anniversary, given out by its own monthly spread; a termination
  // before the 15th counts to the end of the month before.
  bool AnniversarySpread() const { return id("RUXOBEN"); }
  // Days cut to one decimal, service in whole years; EMPENT's NPL and FORFEIT are stored.
  bool OneDecimalDays() const { return id1("KOREA"); }
  bool StoreNplForfeit() const { return id1("KOREA"); }
  // The CSSICK code priced from its own allocation bands.
  bool IndiaSickRules() const { return id2("INDIA"); }
  // Service counted in years from the hire year to the leave year.
  bool ServiceByCalendarYears() const { return id2("SOLVARK"); }
  // The hire date moved by the cut-off rule is the start of service.
  bool HireDateCutOff() const { return id("GRENDOLIX"); }
  // The entitlement rounded by the setup's current method.
  bool RoundsEntitlement() const { return id("PELLAW") || id("ROUND_LEAVE"); }
  // Service measured in calendar days up to today for an employee still in service.
  bool ServiceToToday() const { return id("QUENTARIVOLMBERG"); }
  // The entitlement screen hides its "check entitlement" button.
  bool HideCheckEntitlement() const { return id1("TOV"); }
  // Maternity leave of the code's own DAY, not four weeks of the working week.
  bool MaternityFromCode() const { return id1("EMATE56"); }
  // Child-care days by the second child-care table.
  bool SecondChildCareTable() const { return id2("GORMIT"); }
  // A division "P" employee's entitlement record is kept from edits.
  bool GuardsDivisionP() const { return id("KAVRENO"); }
  // Child-care leave of three days whatever the code says.
  bool ThreeDayChildCare() const { return id1("CHILDLVE3DAYS"); }
  // Child-care leave of the entitlement row, on the citizen basis.
  bool ChildCareFromEntitlement() const { return id1("YIB"); }
  // The leave matrix of a client code ("QEL", "YIB") is switched on by its identification.
  bool MatrixClient(const QString& code) const { return CustId1Param == code; }
};

struct SetupYear {
  bool SetupLocated = false;  // the last LocateLeaveSetup found a covering row
  QString MethodCA;
  QString CurrentMethod;
  QString LeaveAdjustment;
  QString PaternityWeeks;
  QString SchemeField = QStringLiteral("JOB_GRADE_CODE");
  QDate SetupStartDate, SetupEndDate;  // START_DATE and END_DATE of the current setup row
  // The leave year the current code works on (the setup's, an anniversary year or the calendar year).
  int YearStartYear = 0, YearStartMonth = 0;
  int YearEndYear = 0, YearEndMonth = 0;
  int YearStartIndex = 0, YearEndIndex = 0;
};

struct EmployeeYear {
  int HireDay = 0, HireYear = 0, HireMonthDays = 0;
  int HireMonth = 0;        // may reach 13 when the start-month counter advances it
  int HireMonthIndex = 0;
  MonthPoint HireMonthPoint;
  MonthPoint SameYearMonthPoint;
  vh::Currency TermServiceMonths;  // whole months from start month to end month, x 10000
  QDate ChangeDateCut;             // the cut-off-adjusted change date of the scheme-change split
  QDate TermDate;
  int TermYear = 0, TermMonth = 0, TermDay = 0, TermMonthDays = 0, TermMonthIndex = 0;
  MonthPoint ChangeMonthPoint;
  bool UseChangeDateCut = false;
  double ProrateMonths = 0;
  double ServiceMonthValue = 0;
  vh::Currency AllocServiceYears;
  QString AllocCode;
  QString IsEntitledFlag;
  QDate AnniversaryEve;         // the day before the last service anniversary on or before END_DATE
  MonthPoint TermMonthPoint;    // the termination's month point; 0 outside the leave year
  // The child rules' eligibility of the code whose ledger is built.
  int ChildEligCode = 0;           // 0 none, 2 non-citizen basis, 3 citizen basis (ACHILD: days first)
  bool ExtendedChildRule = false;  // eligible only through the 7-to-12-year window or pre-taken leave
  bool WorkingWeekReported = false;  // the employee's invalid working week has been reported
};

// Leave taken of each month of the leave year, days x 10000 (cumulated, or each month's own).
using MonthAmounts = std::array<vh::Currency, 12>;

}  // namespace vh::leave
