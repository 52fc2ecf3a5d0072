// The full entitlement of one leave code for the current employee and leave year: the allocation
// band of the service length, proration by the setup's method, and the final rounding.
#pragma once

#include <QDate>
#include <QString>

#include <vector>

#include "leave/base/AllocationUtil.h"
#include "leave/base/LeaveContext.h"
#include "platform/db/Db.h"

namespace vh::leave {

// What the calculation reads besides the context: the allocation lookups, the engine's
// allocation query, the current employee row and the unpaid-leave query (AdsQuery1).
struct EntitlementTables {
  TALLOCATION_UTIL& Util;
  db::Query& Allocate;   // wwTableAllocate
  db::Dataset& Employee; // the current employee row (wwTableEmployee)
  db::Query& Npl;        // AdsQuery1
  db::Table& Codes;      // CODE by CATEGORY;CODE (AdsTableCode), for the anniversary-scheme spread
};

// The EMPENT row being priced: its FULL and AENTITLE (999 marks an entitlement entered by hand).
struct EntitlementRow {
  vh::Currency FULL;
  vh::Currency AENTITLE;
  bool enteredByHand() const { return AENTITLE == vh::Currency::fromWhole(999); }
};

// One calculation's working values and its nested routines. The caller sets ProcessLvCode,
// ProcessEmpNo, the located setup and the leave year in the state before CalcEntitlement.
class EntitlementCalc {
 public:
  EntitlementCalc(LeaveContext& c, EntitlementTables t) : c_(c), t_(t) {}

  // Days of the entitlement, rounded to two decimals (KOREA: cut to one). The caller writes it
  // into EMPENT's FULL.
  double CalcEntitlement(const EntitlementRow& row);

  // --- The allocation lookup and proration (nested in the calculation; public for its tests).
  double AllocateAndProrate(const QString& mode);
  void PrepareServiceBands();
  double LookupBandEntitlement();
  vh::Currency LookupCodeEntitlement(const QString& schemeCode);
  vh::Currency LookupSchemeEntitlement();
  QDate AnniversaryEveInYear() const;
  int AnniversaryMonthIndex(bool lateDayNextMonth) const;
  double FractionBeforeAnniversary();
  double DayFraction(const QString& mode, const QString& startKind);
  double TermDayProration();
  double TermMonthProration();
  int ChangeOrHireMonth() const;
  // The employee's date in the column, moved to the next month's first day by codes 15 and 50
  // for a day after the 15th.
  QDate CutoffDate(const QDate& date) const;
  int ChangeMonthIndex();

  // Working values shared with the caller's tail.
  EntitlementRow EntRow;
  vh::Currency ServiceYearsValue;  // years of service x 10000 for the next lookup
  vh::Currency BandTo;             // TO x 10000 of the band found
  vh::Currency FullBand, PrevBand; // days x 10000

 private:
  struct Band {
    QString Code;
    double From = 0, To = 0, Days = 0;
  };
  // The rows of the walked code from where the positioning left the query; empty when the search
  // for the code failed (a failed search never prices another code's row).
  std::vector<Band> positionAndRead(const QString& allocCode, const QString& walkCode);
  // Index of the first covering band; rows.size() when none.
  std::size_t walk(const std::vector<Band>& rows);
  QString employeeText(const QString& column) const;
  QDate effectiveHire() const;
  QDate yearFirstDay() const;
  QDate yearLastDay() const;
  double daysShare(qint64 n, qint64 d, const char* what) const;
  double full() const { return FullBand.toDouble(); }
  double prev() const { return PrevBand.toDouble(); }
  bool inYear(int monthIndex) const { return c_.year.YearStartIndex <= monthIndex && monthIndex <= c_.year.YearEndIndex; }

  LeaveContext& c_;
  EntitlementTables t_;
};

}  // namespace vh::leave
