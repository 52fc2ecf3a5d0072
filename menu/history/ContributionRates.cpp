// The contributions paid on additional wages: the rate band of an employee and period from
// CPFNEW2, and ACTUAL_AW_PAID of YTDEMPL worked back from the contributions of each history row.
#include <algorithm>

#include "core/Rounding.h"
#include "menu/history/PayrollHistory.h"

namespace vh {

namespace {

// The magnitude, by comparing with a zero Currency.
Currency abs(Currency c) { return c < Currency() ? -c : c; }

// A null field counts as 0; any other value goes through double on its way to Currency.
Currency money(const QVariant& v) { return Currency::fromDouble(v.isNull() ? 0.0 : v.toDouble()); }

// The table's index order, which FindRateBand's lower_bound on YEAR and CPF_CAT depends on.
bool bandBefore(const RateBand& a, const RateBand& b) {
  return std::tie(a.YEAR, a.CPF_CAT, a.CPF_AGE_TYPE, a.AGE_FROM) < std::tie(b.YEAR, b.CPF_CAT, b.CPF_AGE_TYPE, b.AGE_FROM);
}

}  // namespace

std::vector<RateBand> LoadRateBands(db::Connection& connection) {
  std::vector<RateBand> out;
  db::Query q(&connection, QStringLiteral("SELECT \"YEAR\", CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, S5_AW_EE, S5_AW_ER FROM CPFNEW2"));
  q.Open();
  for (; !q.Eof(); q.Next())
    out.push_back({q.FieldAt(0).AsString(), q.FieldAt(1).AsString(), q.FieldAt(2).AsString(), money(q.FieldAt(3).Value()),
                   money(q.FieldAt(4).Value()), q.FieldAt(5).AsCurrency(), q.FieldAt(6).AsCurrency()});
  // Index order; texts compare byte-wise as the table's index sorts them.
  std::stable_sort(out.begin(), out.end(), bandBefore);
  return out;
}

// YYYYMM texts compare as strings: "201412" gives 2013, "201507" gives 2016, "201601" gives 2017.
int RateYear(const QString& period) {
  if (period < u"201501") return 2013;
  if (period <= u"201512") return 2016;
  return 2017;
}

// "201108" gives 4500, "201109" to "201512" give 5000, later periods 6000.
Currency OrdinaryWageCeiling(const QString& period) {
  if (period < u"201109") return Currency::fromWhole(4500);
  if (period <= u"201512") return Currency::fromWhole(5000);
  return Currency::fromWhole(6000);
}

// Whole months between the date's month and the period, over 12, to two decimals; the day is
// ignored. DOB in March 1980 and period "202409": 24297 - 23763 = 534 months, giving 44.50.
Currency YearsToPeriod(const QDate& date, const QString& period) {
  const int months = (period.left(4).toInt() * 12 + period.mid(4, 2).toInt()) - (date.year() * 12 + date.month());
  return Currency::fromDouble(RoundDecimals(months / 12.0, 2));
}

// PR by years since approval: 0.80 gives PR1, exactly 2.00 gives PR2, 2.01 gives PR3; an unknown
// levy gives an empty category, which means no rates.
QString ContributionCategory(const QString& fundLevy, Currency prYears) {
  if (fundLevy == u"CLASS1") return QStringLiteral("S");
  if (fundLevy == u"COW" || fundLevy == u"CSM" || fundLevy == u"NPE" || fundLevy == u"PEN") return fundLevy;
  if (fundLevy == u"PR") {
    if (prYears <= Currency::fromWhole(1)) return QStringLiteral("PR1");
    if (prYears <= Currency::fromWhole(2)) return QStringLiteral("PR2");
    return QStringLiteral("PR3");
  }
  return QString();
}

// lower_bound lands on the first band of the year and category; the scan then returns the first
// band, across age types, whose AGE_FROM to AGE_TO holds the age, an AGE_TO of 0 meaning no upper
// limit, and stops at a later year or another category.
const RateBand* FindRateBand(const std::vector<RateBand>& bands, int rateYear, const QString& category, Currency age) {
  const QString year = QString::number(rateYear);
  auto it = std::lower_bound(bands.begin(), bands.end(), std::pair{year, category}, [](const RateBand& b, const std::pair<QString, QString>& k) {
    return std::tie(b.YEAR, b.CPF_CAT) < std::tie(k.first, k.second);
  });
  for (; it != bands.end(); ++it) {
    if (it->YEAR.toInt() > rateYear || it->CPF_CAT != category) return nullptr;
    if (it->AGE_FROM <= age && (it->AGE_TO >= age || it->AGE_TO == Currency())) return &*it;
  }
  return nullptr;
}

ContributionRates GetContributionRates(const std::vector<RateBand>& bands, const RateEmployee& e, const QString& period) {
  ContributionRates out;
  // Before 2012 the rates are left empty: not found, both rates zero.
  if (period.left(4).toInt() < 2012) return out;
  Currency prYears;
  if (e.FundLevy == u"PR") {
    // A PR employee without an approval date is reported before any category is chosen.
    if (!e.PR_APPROVE_DATE.isValid()) {
      out.MissingDate = QStringLiteral("PR_APPROVE_DATE");
      return out;
    }
    prYears = YearsToPeriod(e.PR_APPROVE_DATE, period);
  }
  const QString category = ContributionCategory(e.FundLevy, prYears);
  if (category.isEmpty()) return out;
  // DOB is checked only after a category is found, so a levy without one never reports a missing
  // DOB.
  if (!e.DOB.isValid()) {
    out.MissingDate = QStringLiteral("DOB");
    return out;
  }
  if (const RateBand* band = FindRateBand(bands, RateYear(period), category, YearsToPeriod(e.DOB, period))) {
    out.Found = true;
    out.Ee = band->S5_AW_EE;
    out.Er = band->S5_AW_ER;
  }
  return out;
}

AwPaidResult ActualAwPaid(const AwPaidInput& in) {
  AwPaidResult out;
  out.ACTUAL_AW_PAID = in.CPFAWWAGE;
  // "The absolute value of A plus B" reads |A| + B here, as the header's TOTAL_CPF does.
  if (abs(in.CPFOWWAGE) + in.CPFAWWAGE < Currency::fromWhole(1500)) return out;
  if (in.Ee == Currency()) return out;
  const Currency contributions = abs(in.EMPLOYEECPF) + in.EMPLOYERCPF;
  // The wage the contributions were paid on: to four decimals, then to a whole number.
  const Currency exact = Currency::fromDouble(contributions.toDouble() * 100.0 / (in.Ee + in.Er).toDouble());
  const Currency implied = Currency::fromDouble(RoundDecimals(exact.toDouble(), 0));
  const Currency ceiling = OrdinaryWageCeiling(in.Period);
  const Currency capped = in.CPFOWWAGE >= ceiling ? ceiling : in.CPFOWWAGE;
  // With OW 7000 and a ceiling of 6000, the capped wage is 6000; an implied 7500 leaves 1500 as
  // additional wages.
  const Currency difference = implied - capped;
  if (out.ACTUAL_AW_PAID == Currency()) return out;
  // A difference within 5 of CPFAWWAGE keeps CPFAWWAGE and writes no rates.
  if (abs(out.ACTUAL_AW_PAID - difference) <= Currency::fromWhole(5)) return out;
  out.ACTUAL_AW_PAID = difference < Currency() ? Currency() : difference;
  out.RatesWritten = true;
  // A negative difference becomes 0, and the result never exceeds CPFAWWAGE: CPFAWWAGE 1200 with a
  // difference of 1500 gives 1200.
  if (in.CPFAWWAGE < out.ACTUAL_AW_PAID) out.ACTUAL_AW_PAID = in.CPFAWWAGE;
  return out;
}

void TDataModule2::RecomputeActualAwPaid() {
  // Only the rows this run wrote are worked over; with none, no table is read.
  if (written_.empty()) return;
  const std::vector<RateBand> bands = LoadRateBands(conn_);
  std::map<QString, RateEmployee> employees;
  {
    // emplace keeps the first row of each EMP_NO, so with this ORDER BY the lowest rowid wins.
    db::Query q(&conn_, QStringLiteral("SELECT EMP_NO, FUND_LEVY, DOB, PR_APPROVE_DATE FROM EMPLOYEE ORDER BY EMP_NO, rowid"));
    q.Open();
    for (; !q.Eof(); q.Next())
      employees.emplace(q.FieldAt(0).AsString(), RateEmployee{q.FieldAt(0).AsString(), q.FieldAt(1).AsString(), q.FieldAt(2).AsDate(), q.FieldAt(3).AsDate()});
  }
  // Employee, period and cycle order, as the employees are walked.
  std::vector<HistoryKey> keys(written_.begin(), written_.end());
  // Key elements are period, cycle and employee code, so this sorts by employee, then period, then
  // cycle.
  std::sort(keys.begin(), keys.end(), [](const HistoryKey& a, const HistoryKey& b) {
    return std::tie(std::get<2>(a), std::get<0>(a), std::get<1>(a)) < std::tie(std::get<2>(b), std::get<0>(b), std::get<1>(b));
  });
  db::Query ytd(&conn_, QStringLiteral("SELECT rowid AS RID, CPFOWWAGE, CPFAWWAGE, EMPLOYEECPF, EMPLOYERCPF FROM YTDEMPL "
                                       "WHERE EMPCODE=:E AND PERIOD=:P AND CYCLE=:C ORDER BY rowid LIMIT 1"));
  db::Statement put(&conn_, QStringLiteral("UPDATE YTDEMPL SET ACTUAL_AW_PAID=:A WHERE rowid=:RID"));
  db::Statement putRates(&conn_, QStringLiteral("UPDATE YTDEMPL SET ACTUAL_AW_PAID=:A, CPFER=:ER, CPFEE=:EE WHERE rowid=:RID"));

  // All updates form one transaction: any exception rolls them back, drops the queued errors and
  // is rethrown, and errors are flushed only after the commit.
  conn_.beginTransaction();
  try {
    for (const auto& [period, cycle, empcode] : keys) {
      auto employee = employees.find(empcode);
      if (employee == employees.end()) continue;
      ytd.Close();
      ytd.ParamByName(QStringLiteral("E"), empcode);
      ytd.ParamByName(QStringLiteral("P"), period);
      ytd.ParamByName(QStringLiteral("C"), cycle);
      ytd.Open();
      if (ytd.Eof()) continue;
      AwPaidInput in;
      in.Period = period;
      in.CPFOWWAGE = money(ytd.FieldAt(1).Value());
      in.CPFAWWAGE = money(ytd.FieldAt(2).Value());
      in.EMPLOYEECPF = money(ytd.FieldAt(3).Value());
      in.EMPLOYERCPF = money(ytd.FieldAt(4).Value());
      const ContributionRates rates = GetContributionRates(bands, employee->second, period);
      // When no band is found Ee is 0, so ActualAwPaid returns before Er is used, even though
      // ErAwRate still holds an earlier row's value.
      EeAwRate = rates.Ee;
      if (rates.Found) ErAwRate = rates.Er;
      in.Ee = rates.Ee;
      in.Er = ErAwRate;
      // An empty date gives no rates rather than an age counted from 1899; it is reported where
      // it kept a row from being worked out.
      if (!rates.MissingDate.isEmpty() && abs(in.CPFOWWAGE) + in.CPFAWWAGE >= Currency::fromWhole(1500) && in.CPFAWWAGE != Currency())
        queueError(QStringLiteral("Employee# %1 period %2 cycle %3: %4 is empty; ACTUAL_AW_PAID was left at CPFAWWAGE")
                       .arg(empcode, period, cycle, rates.MissingDate));
      const AwPaidResult r = ActualAwPaid(in);
      // The rates are written only when ActualAwPaid replaced the value.
      db::Statement& st = r.RatesWritten ? putRates : put;
      st.bind(QStringLiteral("A"), r.ACTUAL_AW_PAID.toDouble());
      if (r.RatesWritten) {
        st.bind(QStringLiteral("ER"), ErAwRate.toDouble());
        st.bind(QStringLiteral("EE"), in.Ee.toDouble());
      }
      st.bind(QStringLiteral("RID"), ytd.FieldAt(0).AsInteger());
      st.exec();
    }
    conn_.commit();
  } catch (...) {
    conn_.rollback();
    pending_.clear();
    throw;
  }
  flushErrors();
}

}  // namespace vh
