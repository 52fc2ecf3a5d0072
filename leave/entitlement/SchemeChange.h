// The entitlement of an annual-leave year in which the employee's leave scheme changes: the year
// cut at the change date and the service anniversary, each segment priced on the scheme in force.
#pragma once

#include <QDate>
#include <QString>

#include "leave/entitlement/EntitlementCalc.h"

namespace vh::leave {

class SchemeChange {
 public:
  SchemeChange(LeaveContext& c, EntitlementTables t) : c_(c), t_(t) {}

  // Days x 10000 of the year, segments measured by dates (method "C") or, for a change before the
  // leave year with service counted from the change, by months (any other letter).
  vh::Currency SchemeChangeEntitlement(const QString& method);

  // The month segments of a change inside the leave year (annual leave prorated by months), in
  // days x 10000.
  vh::Currency MonthSegments(EntitlementCalc& calc);

  // The year is touched by a change that the employee stayed for.
  bool SchemeChangeApplies(EntitlementCalc& calc);
  // 1, 2 or 3: how many scheme segments the change and the anniversary cut the year into.
  int AnniversarySegments();

  // Segment amounts in days, for the tests of the split.
  double Seg1 = 0, Seg2 = 0, Seg3 = 0;

 private:
  // Price(column, length) x fraction: days of the segment. A fraction below zero (a segment that
  // ends before it starts) prices nothing.
  double price(const QString& column, double lengthYears, double fraction);
  double sy(const QDate& from, const QDate& to) const;
  QString newColumn() const;
  QDate newFrom(const QDate& alternative) const;
  void termBefore(const QDate& H, const QDate& S, const QDate& E, const QDate& T, const QDate& AE);
  void termAfter(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE);
  void beforeAnniv(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE);
  void afterAnniv(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE);
  void beforeYear(const QString& method, const QDate& C, const QDate& T);

  LeaveContext& c_;
  EntitlementTables t_;
};

}  // namespace vh::leave
