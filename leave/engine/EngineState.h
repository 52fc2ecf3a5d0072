// The leave engine's working state: the processing fields, the settings read when the engine is
// created and the current setup and leave year, in one object that every stage of the engine shares.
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

struct EngineState {
  // --- Processing fields: set by the caller and the batch before each operation.
  QString ProcessPeriod;   // "YYYYMM" being processed
  QString ProcessEmpNo;    // employee being processed
  QString ProcessFinYear;  // "YYYY": FIN_PERIOD of the rows written
  QString ProcessLvCode;   // leave code being processed
  QString RecalcCodeFrom;  // range of leave codes the recalculation of leave taken walks
  QString RecalcCodeTo;

  // --- Settings read when the engine is created (CUSTOM, by module and parameter).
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
  QString ChildPeriod;            // the settings holder's period, handed to the child-care rules
  bool RecalcAnnuFull = false;    // set at creation: the entitlement refresh recomputes FULL of ANNU
  bool LedgerHasEntitle1 = false; // EMP_LVTX has TXENTITLE_1: TXENTITLE_1 and TXADJU are stored
  bool LedgerHasDates = false;    // EMP_LVTX has START_DATE: START_DATE and END_DATE are stored
  bool StoreNplForfeit = false;   // CUSTOMID1 "KOREA": EMPENT's NPL and FORFEIT are stored
  bool HideCheckEntitlement = false;  // CUSTOMID1 "TOV"
  int Tag = 0;                    // 99999 for the customer QUENTARIVOLMBERG

  // Full entitlements of SICK and HOSP remembered by the entitlement-row refresh; they carry
  // over from one employee to the next.
  vh::Currency SickFullDays;
  vh::Currency HospFullDays;

  // Switches nothing in this system sets: off for the engine's whole life.
  bool SkipFinYearCalc = false;
  bool LedgerMonthShift = false;
  bool UseTermDateOverride = false;
  QDate TermDateOverride;
  bool RecalcAllFull = false;
  bool AddToCurrent = false;
  bool RecalcOtherCodes = false;
  vh::Currency CurrentAddDays;
  vh::Currency FullDaysOverride;

  // --- The current setup row and the leave year (set by LocateLeaveSetup and SetLeaveYearBounds).
  QString MethodCA;
  QString CurrentMethod;
  QString LeaveAdjustment;
  QString PaternityWeeks;
  QString SchemeField = QStringLiteral("JOB_GRADE_CODE");
  int YearStartYear = 0, YearStartMonth = 0;
  int YearEndYear = 0, YearEndMonth = 0;
  int YearStartIndex = 0, YearEndIndex = 0;
  QDate SetupStartDate, SetupEndDate;  // START_DATE and END_DATE of the current setup row
  bool SetupLocated = false;           // the last LocateLeaveSetup found a covering row
  int HireDay = 0, HireYear = 0, HireMonthDays = 0;
  int HireMonth = 0;        // may reach 13 when the start-month counter advances it
  int HireMonthIndex = 0;
  MonthPoint HireMonthPoint;
  MonthPoint SameYearMonthPoint;
  vh::Currency TermServiceMonths;  // whole months from start month to end month, x 10000
  QDate ChangeDateCut;             // the cut-off-adjusted change date of the scheme-change split
  QDate TermDate;
  int TermYear = 0, TermMonth = 0, TermDay = 0, TermMonthDays = 0, TermMonthIndex = 0;
  int SpareMonthIndex = 0;
  MonthPoint ChangeMonthPoint;
  bool UseChangeDateCut = false;
  double ProrateMonths = 0;
  double ServiceMonthValue = 0;
  vh::Currency AllocServiceYears;
  QString AllocCode;
  QString IsEntitledFlag;
  QString LedgerMonthText;
  QString LedgerMonthKey, LedgerYearKey;
  std::array<vh::Currency, 12> TakenByMonth{};
  std::array<std::array<double, 12>, 2> LieuMonthTable{};  // month indexes and cumulative lieu days
  QDate NextLedgerStart;
  // --- Owned by the entitlement calculation.
  QDate AnniversaryEve;         // the day before the last service anniversary on or before END_DATE
  MonthPoint TermMonthPoint;    // the termination's month point; 0 outside the leave year
  MonthPoint AnnivMonthPoint;   // the hire or change month point moved to the anniversary in the year

  // --- The monthly ledger's child fields, handed to the child-care object.
  int LedgerYear = 0;              // calendar year of ProcessPeriod
  int ChildEligCode = 0;           // 0 none, 2 non-citizen basis, 3 citizen basis (ACHILD: days first)
  bool ExtendedChildRule = false;  // eligible only through the 7-to-12-year window or pre-taken leave

  // --- Anniversary-scheme spread: the amount of each month of the leave year (month 1 first).
  std::array<vh::Currency, 12> MonthSpread{};
};

}  // namespace vh::leave
