// The entitlement of a scheme-change year priced segment by segment: the calendar year of the
// change is cut at the scheme change, at the end of the service-anniversary month and at the
// termination; each segment is priced by its days on the allocation of its scheme and service
// length, and the segments are kept in LV_HIST so that they can be looked at afterwards.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {

struct HistorySegment {
  QString FROMSTATUS, TOSTATUS;  // "STARTPERIOD", "ANNIVERSARY", "EFFDATE", "ENDPERIOD", "TERMINATE"
  QDate FROMDATE, TODATE;        // both counted
  int DAYS = 0;
  int SERVICELENGTH = 0;         // completed years of service (the ALLOCATE band key)
  double ENTITLEMENT = 0;        // full-year days of the segment, a whole number
  QString LV_SCHEME;
};

// The segments of the change's calendar year, unpriced (DAYS, SERVICELENGTH and LV_SCHEME set).
// Events falling on one day make one boundary; nothing after the termination is a segment; a
// termination before the year gives no segment at all.
std::vector<HistorySegment> HistorySegments(const QDate& hire, const QDate& term, const QDate& change,
                                            const QString& oldScheme, const QString& newScheme);

class LeaveHistory {
 public:
  using Report = std::function<void(const QString&)>;
  LeaveHistory(db::Connection* connection, Report message) : conn_(connection), message_(std::move(message)) {}

  // The year's entitlement in days x 10000, a whole number of days. Rewrites the employee's
  // history for this change date in one transaction. A hire date before 1900 (or none) is reported
  // and gives 0 without touching the history; an employee with no change date raises. Database
  // errors propagate: no total is returned from a half-built history.
  vh::Currency BuildLeaveHistory(const QString& EmpNo, const QString& OldScheme, const QString& NewScheme,
                                 const QDate& ChangeDate);

  // The segments last written (for callers and tests).
  const std::vector<HistorySegment>& Segments() const { return segments_; }

 private:
  db::Connection* conn_;
  Report message_;
  std::vector<HistorySegment> segments_;
};

}  // namespace vh::leave
