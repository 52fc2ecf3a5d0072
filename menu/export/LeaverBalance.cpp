// The leavers' ledger month, through the leave engine's setup lookup, anniversary year and
// month count (leave/year), on the export's own connection.
#include "menu/export/LeaverBalance.h"

#include "core/DbRoutines.h"
#include "core/GlobalFunctions.h"
#include "leave/engine/EngineSettings.h"
#include "leave/engine/EngineState.h"
#include "leave/engine/LeaveContext.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"

namespace vh::menu {

namespace {

const QString kAnnual = QStringLiteral("ANNU");

// The customer identifications: the last CUSTOM row of each program, as the settings holder reads them.
leave::CustomerIds ReadCustomerIds(db::Connection& c) {
  leave::CustomerIds ids;
  db::Query q(&c, QStringLiteral("SELECT PROGRAM, PARAMETER FROM CUSTOM WHERE PROGRAM IN ('CUSTOMID', 'CUSTOMID1', 'CUSTOMID2')"));
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString program = q.FieldByName(QStringLiteral("PROGRAM")).AsString();
    const QString value = q.FieldByName(QStringLiteral("PARAMETER")).AsString();
    if (program == QLatin1String("CUSTOMID")) ids.CustIdParam = value;
    else if (program == QLatin1String("CUSTOMID1")) ids.CustId1Param = value;
    else ids.CustId2Param = value;
  }
  return ids;
}

}  // namespace

struct LeaverBalances::Impl {
  db::Connection& c;
  leave::EngineState s;
  leave::CustomerIds ids;
  db::Table leaveSet, code, ledger;
  db::Query employee;
  leave::SetupRow setup;
  bool codeRow = false;
  QString varBudget;
  // The leave year of the setup (or the calendar year) when it is not the employee's own.
  LedgerKey common;

  explicit Impl(db::Connection& con) : c(con), leaveSet(&con), code(&con, QStringLiteral("CODE")), ledger(&con, QStringLiteral("EMP_LVTX")) {}
};

LeaverBalances::LeaverBalances(db::Connection& connection, int payYear, int payMonth) : d(std::make_unique<Impl>(connection)) {
  leave::EngineState& s = d->s;
  s.ProcessPeriod = QStringLiteral("%1%2").arg(payYear, 4, 10, QChar(u'0')).arg(payMonth, 2, 10, QChar(u'0'));
  s.ProcessLvCode = kAnnual;
  d->ids = ReadCustomerIds(connection);
  db::Query setting(&connection);
  leave::ReadEngineSettings(
      s, [&](const QString& module, const QString& parameter) { return ReadCustomSetting(setting, module, parameter); }, d->ids);

  d->code.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  d->code.Open();
  if (d->code.FindKey({QStringLiteral("LEA"), kAnnual})) {
    d->codeRow = true;
    d->varBudget = d->code.FieldByName(QStringLiteral("VAR_BUDGET")).AsString();
  }
  leave::SetupTables tables{d->leaveSet, d->code, d->ids.CustId2Param, false, {}, {}, {}};
  if (leave::LocateLeaveSetup(s, tables)) d->setup = leave::SetupRow::From(d->leaveSet);
  if (s.YearStartYear == 0) {
    // No setup covers the month and the code has no calendar year of its own: the calendar year.
    s.ProcessFinYear = QString::number(payYear);
    s.YearStartYear = payYear;
    s.YearStartMonth = 1;
  }
  d->common = {s.ProcessFinYear, PeriodMonthNo(s.ProcessPeriod, s.YearStartYear, s.YearStartMonth)};

  d->ledger.setIndexFieldNames(QStringLiteral("FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH"));
  d->ledger.Open();
  d->employee.setConnection(&connection);
  d->employee.setSql(QStringLiteral("SELECT * FROM EMPLOYEE WHERE EMP_NO = :EMP_NO"));
}

LeaverBalances::~LeaverBalances() = default;

LeaverBalances::LedgerKey LeaverBalances::KeyFor(const QString& empCode) {
  leave::LeaveContext c{.s = d->s,
                        .emp = {},
                        .setup = d->setup,
                        .ids = d->ids,
                        .CodeRowExists = d->codeRow,
                        .VarBudget = d->varBudget,
                        .Now = QDateTime::currentDateTime(),
                        .Message = {}};
  if (!leave::IsAnniversaryYear(c)) return d->common;
  d->employee.Close();
  d->employee.ParamByName(QStringLiteral("EMP_NO"), empCode);
  d->employee.Open();
  if (d->employee.IsEmpty()) return d->common;
  c.emp = leave::EmployeeRow::From(d->employee);
  if (!c.emp.HIRED_DATE.isValid()) return d->common;
  const QDate hire = leave::EffectiveHireDate(c);
  if (!hire.isValid()) return d->common;
  const leave::AnniversaryYear year = leave::AnniversaryYearOf(d->s.ProcessPeriod, hire);
  return {year.FinYear, PeriodMonthNo(d->s.ProcessPeriod, year.Start.year(), year.Start.month())};
}

vh::Currency LeaverBalances::Balance(const QString& empCode) {
  const LedgerKey key = KeyFor(empCode);
  if (!d->ledger.FindKey({key.FinYear, empCode, kAnnual, key.FinYear, key.Month})) return vh::Currency();
  return d->ledger.FieldByName(QStringLiteral("TXBALANCE")).AsCurrency();
}

}  // namespace vh::menu
