#include "leave/history/LeaveHistory.h"

#include <map>
#include <stdexcept>

#include "core/Rounding.h"

namespace vh::leave {

namespace {

const QString kStart = QStringLiteral("STARTPERIOD");
const QString kAnniversary = QStringLiteral("ANNIVERSARY");
const QString kEffDate = QStringLiteral("EFFDATE");
const QString kEnd = QStringLiteral("ENDPERIOD");
const QString kTerminate = QStringLiteral("TERMINATE");

QDate FirstDayOfNextMonth(const QDate& d) { return QDate(d.year(), d.month(), 1).addMonths(1); }

}  // namespace

std::vector<HistorySegment> HistorySegments(const QDate& hire, const QDate& term, const QDate& change,
                                            const QString& oldScheme, const QString& newScheme) {
  std::vector<HistorySegment> out;
  const int Y = change.year();
  const QDate jan1(Y, 1, 1), dec31(Y, 12, 31);
  if (term.isValid() && term < jan1) return out;  // left before the year: nothing to price

  // The year ends at the termination when it falls in the year; the days after it are not priced.
  QDate last = dec31;
  QString lastWord = kEnd;
  if (term.isValid() && term <= dec31) last = term, lastWord = kTerminate;

  // The service length rises after the anniversary month (the segment closed by the anniversary
  // ends on the last day of its month); the new scheme applies from the change date. Two events on
  // one day make one boundary.
  const QDate anniversary = hire.addYears(Y - hire.year());  // 29 February: 28 February
  const QDate afterAnniversary = FirstDayOfNextMonth(anniversary);
  std::map<QDate, QString> starts;
  if (change > jan1 && change <= last) starts[change] = kEffDate;
  if (afterAnniversary > jan1 && afterAnniversary <= last) starts.emplace(afterAnniversary, kAnniversary);

  std::vector<std::pair<QDate, QString>> bounds{{jan1, kStart}};
  for (const auto& [d, w] : starts) bounds.emplace_back(d, w);
  const QString oldS = oldScheme.trimmed(), newS = newScheme.trimmed();
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    HistorySegment s;
    s.FROMSTATUS = bounds[i].second;
    s.FROMDATE = bounds[i].first;
    if (i + 1 < bounds.size()) {
      s.TOSTATUS = bounds[i + 1].second;
      s.TODATE = bounds[i + 1].first.addDays(-1);
    } else {
      s.TOSTATUS = lastWord;
      s.TODATE = last;
    }
    s.DAYS = static_cast<int>(s.FROMDATE.daysTo(s.TODATE)) + 1;
    s.SERVICELENGTH = Y - hire.year() - (s.FROMDATE >= afterAnniversary ? 0 : 1);
    s.LV_SCHEME = s.FROMDATE >= change ? newS : oldS;
    out.push_back(s);
  }
  return out;
}

vh::Currency LeaveHistory::BuildLeaveHistory(const QString& EmpNo, const QString& OldScheme, const QString& NewScheme,
                                             const QDate& ChangeDate) {
  segments_.clear();
  const QString emp = EmpNo.trimmed();
  db::Query employee(conn_, QStringLiteral("SELECT HIRED_DATE, TERMINATION_DATE FROM EMPLOYEE WHERE EMP_NO=:EMP_NO"));
  employee.ParamByName(QStringLiteral("EMP_NO"), EmpNo);
  employee.Open();
  QDate hire, term;
  if (!employee.Eof()) {
    hire = employee.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
    term = employee.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate();
  }
  employee.Close();
  if (!hire.isValid() || hire < QDate(1900, 1, 1)) {
    if (message_) message_(QStringLiteral("Invalid hire date "));
    return vh::Currency();
  }
  if (!ChangeDate.isValid())
    throw std::runtime_error(("Employee# " + emp + " has no scheme change date: the leave history cannot be built")
                                 .toStdString());

  std::vector<HistorySegment> segs = HistorySegments(hire, term, ChangeDate, OldScheme, NewScheme);

  // Price each segment on its scheme's allocation row of exactly its service length.
  db::Query alloc(conn_, QStringLiteral("SELECT ENTILEMENT FROM ALLOCATE WHERE CODE=:CODE AND \"FROM\"=:YEARS"));
  for (HistorySegment& s : segs) {
    if (s.SERVICELENGTH < 0) {  // before the first anniversary of a hire in this year: no band
      s.SERVICELENGTH = 0;
      continue;
    }
    alloc.Close();
    alloc.ParamByName(QStringLiteral("CODE"), s.LV_SCHEME);
    alloc.ParamByName(QStringLiteral("YEARS"), s.SERVICELENGTH);
    alloc.Open();
    if (!alloc.Eof()) {
      s.ENTITLEMENT = RoundWhole(alloc.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat());
    } else if (message_) {
      message_(QStringLiteral("Cannot find leave scheme ") + s.LV_SCHEME + QStringLiteral(" for year from ") +
               QString::number(s.SERVICELENGTH) + QStringLiteral(".\nTransaction for employee : ") + emp.toUpper() +
               QStringLiteral("."));
    }
    alloc.Close();
  }

  // Replace this employee's history of this change date as a whole; a failure leaves the old one.
  const bool own = !conn_->inTransaction();
  if (own) conn_->beginTransaction();
  try {
    conn_->execSql(QStringLiteral("DELETE FROM LV_HIST WHERE EMPCODE=:EMP AND EFFDATE=:EFF"),
                   {{QStringLiteral("EMP"), emp}, {QStringLiteral("EFF"), ChangeDate}});
    db::Statement ins(conn_, QStringLiteral(
                                 "INSERT INTO LV_HIST (FROMSTATUS, TOSTATUS, FROMDATE, TODATE, EMPCODE, EFFDATE, DAYS, "
                                 "SERVICELENGTH, ENTITLEMENT, LV_SCHEME) VALUES (:F, :T, :FD, :TD, :EMP, :EFF, :D, :S, "
                                 ":ENT, :SCH)"));
    for (const HistorySegment& s : segs) {
      ins.bind(QStringLiteral("F"), s.FROMSTATUS);
      ins.bind(QStringLiteral("T"), s.TOSTATUS);
      ins.bind(QStringLiteral("FD"), s.FROMDATE);
      ins.bind(QStringLiteral("TD"), s.TODATE);
      ins.bind(QStringLiteral("EMP"), emp);
      ins.bind(QStringLiteral("EFF"), ChangeDate);
      ins.bind(QStringLiteral("D"), s.DAYS);
      ins.bind(QStringLiteral("S"), s.SERVICELENGTH);
      ins.bind(QStringLiteral("ENT"), s.ENTITLEMENT);
      ins.bind(QStringLiteral("SCH"), s.LV_SCHEME);
      ins.exec();
    }
    if (own) conn_->commit();
  } catch (...) {
    if (own) conn_->rollback();
    throw;
  }

  // The total of days x entitlement / days of the year, kept to four decimals at each step.
  const int daysOfYear = QDate::isLeapYear(ChangeDate.year()) ? 366 : 365;
  double total = 0;
  for (const HistorySegment& s : segs) total = RoundDecimals(total + s.DAYS * s.ENTITLEMENT / daysOfYear, 4);
  segments_ = std::move(segs);
  return vh::Currency::fromWhole(static_cast<std::int64_t>(RoundWhole(total)));
}

}  // namespace vh::leave
