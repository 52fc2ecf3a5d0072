// The employee's leave days of a leave year, read once for all his codes.
#include "leave/entitlement/LeaveDays.h"

namespace vh::leave {

std::vector<LeaveDay*> LeaveDayBook::OfYear(db::Connection& c, const QString& empNo, const QString& finYear,
                                            const QString& code) {
  // YEAR and MONTH as the import books a day; the days of each code by MONTH, a month's days in
  // the order they were written, as the code's walk on YEAR and MONTH gives them.
  Read& r = read(c, QStringLiteral("Y|") + empNo + u'|' + finYear, QStringLiteral("\"YEAR\"=:YEAR"),
                 QStringLiteral("\"MONTH\""), {{QStringLiteral("EMPCODE"), empNo}, {QStringLiteral("YEAR"), finYear}});
  return ofCode(r, code);
}

std::vector<LeaveDay*> LeaveDayBook::OfDates(db::Connection& c, const QString& empNo, const QDate& from, const QDate& to,
                                             const QString& code) {
  Read& r = read(c, QStringLiteral("D|") + empNo + u'|' + from.toString(Qt::ISODate) + u'|' + to.toString(Qt::ISODate),
                 QStringLiteral("\"DATE\" BETWEEN :DATE1 AND :DATE2"), QStringLiteral("\"DATE\""),
                 {{QStringLiteral("EMPCODE"), empNo}, {QStringLiteral("DATE1"), from}, {QStringLiteral("DATE2"), to}});
  return ofCode(r, code);
}

LeaveDayBook::Read& LeaveDayBook::read(db::Connection& c, const QString& key, const QString& where, const QString& order,
                                       const std::map<QString, QVariant>& params) {
  const auto held = reads_.find(key);
  if (held != reads_.end()) return held->second;
  // The row id breaks ties as it does in the table's own index order: the order they were written.
  db::Query q(&c);
  q.SQL = QStringList{
      QStringLiteral("SELECT ROWID AS LEAVE_DAY_ROW, LEAVE_CODE, \"DATE\", ID, \"MONTH\", \"DAY\", \"HOUR\", APPROVED,"),
      QStringLiteral("CASE WHEN \"MONTH\" BETWEEN 1 AND 12 THEN 1 ELSE 0 END AS LEAVE_DAY_BOOKED"),
      QStringLiteral("FROM LEAV_TRX WHERE EMPCODE=:EMPCODE AND ") + where,
      QStringLiteral("ORDER BY LEAVE_CODE, ") + order + QStringLiteral(", ROWID")};
  for (const auto& [name, value] : params) q.ParamByName(name, value);
  q.Open();
  Read r;
  db::Field& row = q.FieldByName(QStringLiteral("LEAVE_DAY_ROW"));
  db::Field& leaveCode = q.FieldByName(QStringLiteral("LEAVE_CODE"));
  db::Field& date = q.FieldByName(QStringLiteral("DATE"));
  db::Field& id = q.FieldByName(QStringLiteral("ID"));
  db::Field& month = q.FieldByName(QStringLiteral("MONTH"));
  db::Field& day = q.FieldByName(QStringLiteral("DAY"));
  db::Field& hour = q.FieldByName(QStringLiteral("HOUR"));
  db::Field& approved = q.FieldByName(QStringLiteral("APPROVED"));
  db::Field& booked = q.FieldByName(QStringLiteral("LEAVE_DAY_BOOKED"));
  for (q.First(); !q.Eof(); q.Next()) {
    LeaveDay d;
    d.RowId = row.AsInteger();
    d.LeaveCode = leaveCode.AsString();
    d.Date = date.AsDate();
    d.Id = id.AsString();
    d.Month = month.AsInteger();
    d.Day = vh::Currency::fromDouble(day.AsFloat());
    d.Hour = hour.AsFloat();
    d.Approved = approved.AsString();
    d.InMonths = booked.AsInteger() == 1;
    r.byCode[d.LeaveCode].push_back(r.days.size());
    r.days.push_back(std::move(d));
  }
  q.Close();
  return reads_.emplace(key, std::move(r)).first->second;
}

std::vector<LeaveDay*> LeaveDayBook::ofCode(Read& r, const QString& code) {
  std::vector<LeaveDay*> out;
  const auto it = r.byCode.find(code);
  if (it == r.byCode.end()) return out;
  out.reserve(it->second.size());
  for (size_t i : it->second) out.push_back(&r.days[i]);
  return out;
}

}  // namespace vh::leave
