// Plain values of the employee and setup rows for the leave-year rules.
#include "leave/base/LeaveContext.h"

namespace vh::leave {

QString OptionalText(db::Dataset& ds, const char* field) {
  db::Field* x = ds.FindField(QLatin1String(field));
  return x ? x->AsString() : QString();
}

QDate OptionalDate(db::Dataset& ds, const char* field) {
  db::Field* x = ds.FindField(QLatin1String(field));
  return x ? x->AsDate() : QDate();
}

// Every field is read through the optional helpers, so a dataset lacking a column leaves that
// member empty or an invalid date, and a missing DAY_WORK_PERWEEK keeps the default Currency
// value.
EmployeeRow EmployeeRow::From(db::Dataset& e) {
  EmployeeRow r;
  auto text = [&](const char* f) { return OptionalText(e, f); };
  auto date = [&](const char* f) { return OptionalDate(e, f); };
  r.EMP_NO = text("EMP_NO");
  r.OLD_LVSCHEME = text("OLD_LVSCHEME");
  r.LEAVE_SCHEME = text("LEAVE_SCHEME");
  r.PAY_GROUP = text("PAY_GROUP");
  r.HIRED_DATE = date("HIRED_DATE");
  r.CHANGE_DATE = date("CHANGE_DATE");
  r.TERMINATION_DATE = date("TERMINATION_DATE");
  if (db::Field* x = e.FindField(QStringLiteral("DAY_WORK_PERWEEK"))) r.DAY_WORK_PERWEEK = vh::Currency::fromDouble(x->AsFloat());
  return r;
}

SetupRow SetupRow::From(db::Dataset& set) {
  SetupRow r;
  // An empty setup dataset yields a default row: invalid dates, empty method, cut-off 0 and empty
  // category. Otherwise the first four fields are required by name, and only CATEGORY may be
  // absent.
  if (set.IsEmpty()) return r;
  r.START_DATE = set.FieldByName(QStringLiteral("START_DATE")).AsDate();
  r.END_DATE = set.FieldByName(QStringLiteral("END_DATE")).AsDate();
  r.PRORATE_METHOD = set.FieldByName(QStringLiteral("PRORATE_METHOD")).AsString();
  r.CUT_OFF_DATE = static_cast<int>(set.FieldByName(QStringLiteral("CUT_OFF_DATE")).AsInteger());
  if (db::Field* f = set.FindField(QStringLiteral("CATEGORY"))) r.CATEGORY = f->AsString();
  return r;
}

int CutOffCode(const LeaveContext& c) {
  // Under a multi-scheme profile the setup row's own cut-off is ignored.
  return c.profile.MultiScheme() ? 88 : c.setup.CUT_OFF_DATE;
}

bool IsAnniversaryYear(const LeaveContext& c) {
  const QString& p = c.setup.PRORATE_METHOD;
  // Without a CODE row the budget is empty, whatever VarBudget holds.
  const QString budget = c.CodeRowExists ? c.VarBudget : QString();
  // Methods A, Z and B count as anniversary years unless the budget is "C"; any other method
  // counts only when the budget is "A". With no CODE row, method "A" gives true and method "M"
  // gives false.
  if (p == QLatin1String("A") || p == QLatin1String("Z") || p == QLatin1String("B")) return budget != QLatin1String("C");
  return budget == QLatin1String("A");
}

}  // namespace vh::leave
