// The totals of the history headers a run wrote: sums of their lines by kind, contributions and
// wages, the employee's codes, and the YTDEMPL figures; one unit of work for the whole step.
#include <QLocale>

#include "core/ProgBar.h"
#include "menu/history/PayrollHistory.h"

namespace vh {

namespace {

Currency abs(Currency c) { return c < Currency() ? -c : c; }

// A stored value kept as read (empty stays empty) unless the step gives it a new one.
struct Value {
  // The value as read from its row; a null here is written back as null unless set is filled.
  QVariant stored;
  std::optional<Currency> set;
  // A null stored value counts as 0. For example, stored null with no set gives 0 from get() but
  // null from bind().
  Currency get() const { return set ? *set : Currency::fromDouble(stored.isNull() ? 0.0 : stored.toDouble()); }
  QVariant bind() const { return set ? QVariant(set->toDouble()) : stored; }
};

// The shortest general form of an amount in a message: 2.5, -100.
QString amountText(Currency c) { return QString::number(c.toDouble(), 'g', 15); }

struct Employee {
  QString COMPANY_CODE, DEPARTMENT_CODE, COST_CENTRE_CODE, CATEGORY_CODE;
};

}  // namespace

// Both counters are reset first, so an empty set of written headers returns with SrsPresent false
// and nothing totalled, before any table is read.
void TDataModule2::RecalculateHistoryTotals() {
  SrsPresent = false;
  totalled_ = 0;
  if (written_.empty()) return;

  // Allowance kinds by code and year (the first row of a code and year in index order).
  std::map<std::pair<QString, QString>, QString> funds;
  {
    // emplace keeps the first row of each code and year, so with duplicates the lowest rowid
    // decides the kind.
    db::Query q(&conn_, QStringLiteral("SELECT ALLOW_CODE, \"YEAR\", IS_FUND FROM ALLOWNCE ORDER BY ALLOW_CODE, \"YEAR\", rowid"));
    q.Open();
    for (; !q.Eof(); q.Next())
      funds.emplace(std::pair{q.FieldAt(0).AsString(), q.FieldAt(1).AsString()}, q.FieldAt(2).AsString());
  }
  std::map<QString, Employee> employees;
  {
    // Likewise only the first EMPLOYEE row of an EMP_NO is kept.
    db::Query q(&conn_, QStringLiteral("SELECT EMP_NO, COMPANY_CODE, DEPARTMENT_CODE, COST_CENTRE_CODE, CATEGORY_CODE FROM EMPLOYEE ORDER BY EMP_NO, rowid"));
    q.Open();
    for (; !q.Eof(); q.Next())
      employees.emplace(q.FieldAt(0).AsString(), Employee{q.FieldAt(1).AsString(), q.FieldAt(2).AsString(), q.FieldAt(3).AsString(), q.FieldAt(4).AsString()});
  }

  db::Query header(&conn_, QStringLiteral(
      "SELECT rowid AS RID, BASIC, TOTAL_NPL, OTAMT, SHIFTAMT, RESTAMT, CPFEMPEE, CPFEMPER, CPF_WAGE, GROSS_WAGE, NETT_WAGE, "
      "TOTAL_CPF, BANKAMT, CASHAMT, CHEQAMT, TOTAL_ALLOWANCE, TOTAL_DEDUCTION, COMPANY, DEPARTMENT, COSTCENTE, CATEGORY "
      "FROM P_HTRX WHERE PERIOD=:P AND CYCLE=:C AND EMPCODE=:E"));
  db::Query lines(&conn_, QStringLiteral("SELECT ALLW_DED_CODE, AMOUNT FROM P_DTRXAW WHERE EMPCODE=:E AND PERIOD=:P AND CYCLE=:C "
                                         "ORDER BY ALLW_DED_CODE, rowid"));
  db::Query ytd(&conn_, QStringLiteral("SELECT rowid AS RID, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF "
                                       "FROM YTDEMPL WHERE EMPCODE=:E AND PERIOD=:P AND CYCLE=:C ORDER BY rowid LIMIT 1"));
  db::Statement putHeader(&conn_, QStringLiteral(
      "UPDATE P_HTRX SET CPFEMPEE=:CPFEMPEE, CPFEMPER=:CPFEMPER, CPF_WAGE=:CPF_WAGE, GROSS_WAGE=:GROSS_WAGE, NETT_WAGE=:NETT_WAGE, "
      "TOTAL_CPF=:TOTAL_CPF, BANKAMT=:BANKAMT, CASHAMT=:CASHAMT, CHEQAMT=:CHEQAMT, TOTAL_ALLOWANCE=:TOTAL_ALLOWANCE, "
      "TOTAL_DEDUCTION=:TOTAL_DEDUCTION, COMPANY=:COMPANY, DEPARTMENT=:DEPARTMENT, COSTCENTE=:COSTCENTE, CATEGORY=:CATEGORY "
      "WHERE rowid=:RID"));
  db::Statement putYtd(&conn_, QStringLiteral(
      "UPDATE YTDEMPL SET CPFOWWAGE=:CPFOWWAGE, CPFAWWAGE=:CPFAWWAGE, ACTUAL_AW_PAID=:ACTUAL_AW_PAID, "
      "EMPLOYEECPF=:EMPLOYEECPF, EMPLOYERCPF=:EMPLOYERCPF WHERE rowid=:RID"));
  db::Statement addYtd(&conn_, QStringLiteral(
      "INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF) "
      "VALUES (:E, :P, :C, :CPFOWWAGE, :CPFAWWAGE, :ACTUAL_AW_PAID, :EMPLOYEECPF, :EMPLOYERCPF)"));

  const int count = int(written_.size());
  // All headers are totalled in one unit of work, committed once after the loop.
  conn_.beginTransaction();
  try {
    for (const auto& [period, cycle, empcode] : written_) {
      // On cancel the loop stops, but the headers already totalled are still committed below.
      if (!Step()) {
        cancelled_ = true;
        break;
      }
      // The count includes a header whose P_HTRX row turns out to be missing.
      ++totalled_;
      ShowProgress(count, QStringLiteral("Function in progress! Period :") + period);
      // Each query is closed before its parameters are rebound, so the same prepared query serves
      // every header.
      auto open = [&](db::Query& q) {
        q.Close();
        q.ParamByName(QStringLiteral("P"), period);
        q.ParamByName(QStringLiteral("C"), cycle);
        q.ParamByName(QStringLiteral("E"), empcode);
        q.Open();
      };
      open(header);
      // A key with no header row is passed over silently: no YTDEMPL write and no error row.
      if (header.Eof()) continue;
      std::map<QString, Value> hv;
      // Column 0 is the RID and is skipped; the other fields are keyed by upper-case name. H() on
      // an absent name creates an empty Value that reads as 0.
      for (int i = 1; i < header.FieldCount(); ++i) hv[header.FieldAt(i).FieldName().toUpper()].stored = header.FieldAt(i).Value();
      auto H = [&](const char* f) -> Value& { return hv[QLatin1String(f)]; };

      // The lines, by kind; allowances are looked up under the year of the header's own period.
      Currency ordinarySum, additionalSum, allowanceSum, deductionSum, dollarSum, excludedSum, srsee, srser;
      // Allowances are matched on the period's first four characters, e.g. "202403" gives year
      // "2024".
      const QString year = period.left(4);
      open(lines);
      for (; !lines.Eof(); lines.Next()) {
        const QString code = lines.FieldAt(0).AsString();
        const Currency amount = lines.FieldAt(1).AsCurrency();
        auto fund = funds.find({code, year});
        // A code missing from the master is reported, yet its amount still goes into the sums
        // below. Kinds other than A and O add to neither CPF sum.
        if (fund == funds.end())
          queueError(QStringLiteral(" UNABLE TO LOCATE ALLW ") + code + QStringLiteral(" PERIOD ") + period + QStringLiteral(" EMP : ") +
                     empcode + QStringLiteral(" AMOUNT ") + amountText(amount));
        else if (fund->second == u"A") additionalSum += amount;
        else if (fund->second == u"O") ordinarySum += amount;
        // "@$" codes count only toward the excluded sum, never as an allowance or deduction,
        // though their kind was already counted above.
        if (code.startsWith(QStringLiteral("@$"))) {
          excludedSum += amount;
          continue;
        }
        // Zero and negative amounts are deductions; "$" codes among them are also summed apart for
        // the gross.
        if (amount > Currency()) {
          allowanceSum += amount;
        } else {
          if (code.startsWith(QLatin1Char('$'))) dollarSum += amount;
          deductionSum += amount;
        }
        // Lines come sorted by code, so with repeated SRSEE or SRSER lines the last one's amount
        // wins.
        if (code == u"SRSEE") srsee = amount;
        if (code == u"SRSER") srser = amount;
      }
      const Currency pay = H("BASIC").get() + H("TOTAL_NPL").get() + H("OTAMT").get() + H("SHIFTAMT").get() + H("RESTAMT").get();
      Currency ordinary = ordinarySum + pay;

      // The flag belongs to this header alone.
      SrsPresent = false;
      open(ytd);
      const bool hasYtd = !ytd.Eof();
      std::map<QString, Value> yv;
      // With no YTDEMPL row, the field names still come from the query and their values are null,
      // so they are written as null unless set.
      for (int i = 1; i < ytd.FieldCount(); ++i) yv[ytd.FieldAt(i).FieldName().toUpper()].stored = hasYtd ? ytd.FieldAt(i).Value() : QVariant();
      auto Y = [&](const char* f) -> Value& { return yv[QLatin1String(f)]; };
      const qint64 ytdRow = hasYtd ? ytd.FieldAt(0).AsInteger() : 0;
      if (hasYtd) {
        // With a YTDEMPL row, a non-zero SRS amount replaces both contributions in YTDEMPL and
        // zeroes them on the header.
        if (srser != Currency() || srsee != Currency()) {
          SrsPresent = true;
          Y("EMPLOYEECPF").set = srsee;
          Y("EMPLOYERCPF").set = srser;
          H("CPFEMPEE").set = Currency();
          H("CPFEMPER").set = Currency();
        } else {
          Y("EMPLOYEECPF").set = H("CPFEMPEE").get();
          Y("EMPLOYERCPF").set = H("CPFEMPER").get();
        }
        if (Y("EMPLOYERCPF").get() != Currency()) {
          Y("CPFOWWAGE").set = ordinary;
          Y("CPFAWWAGE").set = additionalSum;
          H("CPF_WAGE").set = ordinary + additionalSum;
        } else {
          // Without an employer contribution the wage sums are zeroed, which also zeroes them for
          // the CPF_WAGE and YTDEMPL writes below.
          ordinary = Currency();
          additionalSum = Currency();
          H("CPF_WAGE").set = Currency();
        }
      }
      H("TOTAL_ALLOWANCE").set = allowanceSum;
      H("TOTAL_DEDUCTION").set = deductionSum;

      auto employee = employees.find(empcode);
      const bool hasEmployee = employee != employees.end();
      if (hasEmployee) {
        // The employee's codes go into stored, but bind() writes them all the same.
        H("COMPANY").stored = employee->second.COMPANY_CODE;
        H("DEPARTMENT").stored = employee->second.DEPARTMENT_CODE;
        H("COSTCENTE").stored = employee->second.COST_CENTRE_CODE;
        H("CATEGORY").stored = employee->second.CATEGORY_CODE;
        // CPFEMPEE is held as a negative deduction. For example, -50 and an employer 80 give 130.
        // After an SRS header both contributions are 0, so this is 0.
        const Currency totalCpf = abs(H("CPFEMPEE").get()) + H("CPFEMPER").get();
        H("TOTAL_CPF").set = totalCpf;
        H("CASHAMT").set = Currency();
        H("CHEQAMT").set = Currency();
        if (CalculateGross) H("GROSS_WAGE").set = pay + allowanceSum + dollarSum;
        // The negatives subtract. For example, pay 3000 + CPFEMPEE -600 + allowances 200 +
        // deductions -100 gives 2500.
        if (CalculateNett) H("NETT_WAGE").set = pay + H("CPFEMPEE").get() + excludedSum + allowanceSum + deductionSum;
        if (totalCpf != Currency()) H("CPF_WAGE").set = ordinary + additionalSum;
        // BANKAMT takes the nett wage, newly computed or as stored when CalculateNett is off.
        H("BANKAMT").set = H("NETT_WAGE").get();
        Y("CPFOWWAGE").set = Currency();
        Y("CPFAWWAGE").set = Currency();
        // The YTD wages stay 0 unless there was an SRS header or a contribution. Without SRS, the
        // contributions follow the header; with SRS, the amounts set above are kept.
        if (SrsPresent || totalCpf != Currency()) {
          Y("CPFOWWAGE").set = ordinary;
          Y("CPFAWWAGE").set = additionalSum;
          Y("ACTUAL_AW_PAID").set = additionalSum;
          if (!SrsPresent) {
            Y("EMPLOYEECPF").set = H("CPFEMPEE").get();
            Y("EMPLOYERCPF").set = H("CPFEMPER").get();
          }
        }
      } else {
        // Without an employee, the header keeps its stored codes and totals apart from those set
        // above.
        queueError(QStringLiteral("UNABLE TO LOCATE EMPLOYEE#") + empcode);
      }
      // An existing YTDEMPL row is updated by rowid; otherwise a row is inserted only for a known
      // employee.
      if (hasYtd || hasEmployee) {
        db::Statement& put = hasYtd ? putYtd : addYtd;
        for (const char* f : {"CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID", "EMPLOYEECPF", "EMPLOYERCPF"})
          put.bind(QLatin1String(f), Y(f).bind());
        if (hasYtd) {
          put.bind(QStringLiteral("RID"), ytdRow);
        } else {
          put.bind(QStringLiteral("E"), empcode);
          put.bind(QStringLiteral("P"), period);
          put.bind(QStringLiteral("C"), cycle);
        }
        put.exec();
      }
      // Every listed field is rebound; unset ones rewrite their stored values unchanged.
      for (const char* f : {"CPFEMPEE", "CPFEMPER", "CPF_WAGE", "GROSS_WAGE", "NETT_WAGE", "TOTAL_CPF", "BANKAMT", "CASHAMT", "CHEQAMT",
                            "TOTAL_ALLOWANCE", "TOTAL_DEDUCTION", "COMPANY", "DEPARTMENT", "COSTCENTE", "CATEGORY"})
        putHeader.bind(QLatin1String(f), H(f).bind());
      putHeader.bind(QStringLiteral("RID"), header.FieldAt(0).AsInteger());
      putHeader.exec();
    }
    conn_.commit();
  } catch (...) {
    // Any failure undoes the whole step, drops its queued errors and passes the exception on.
    conn_.rollback();
    pending_.clear();
    throw;
  }
  // The error rows are written after the commit, outside the unit of work.
  flushErrors();
}

}  // namespace vh
