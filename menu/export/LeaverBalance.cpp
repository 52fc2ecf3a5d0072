// The leavers' ledger month, through the leave engine's setup lookup, anniversary year and
// month count (leave/year), on the export's own connection.
#include "menu/export/LeaverBalance.h"

#include "core/DbRoutines.h"
#include "core/GlobalFunctions.h"
#include "leave/base/EngineSettings.h"
#include "leave/base/EngineState.h"
#include "leave/base/LeaveContext.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"

namespace vh::menu {

namespace {

// The leave code used both to find the annual-leave row of CODE and as the LEAVE_CODE of every
// ledger lookup; it is also the engine's ProcessLvCode.
const QString kAnnual = QStringLiteral("ANNU");

// The customer identifications: the last CUSTOM row of each program, as the settings holder reads them.
leave::CustomerProfile ReadCustomerIds(db::Connection& c) {
  leave::CustomerProfile ids;
  db::Query q(&c, QStringLiteral("SELECT PROGRAM, PARAMETER FROM CUSTOM WHERE PROGRAM IN ('CUSTOMID', 'CUSTOMID1', 'CUSTOMID2')"));
  q.Open();
  // Rows come in the query's order and each one overwrites its field, so the last row of a program
  // wins; a PROGRAM that is neither CUSTOMID nor CUSTOMID1 can only be CUSTOMID2 under the WHERE
  // clause, and the comparisons are case-exact.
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

// The state the constructor works out once per run and KeyFor and Balance reuse for each employee:
// open tables, the located setup and the common ledger month.
struct LeaverBalances::Impl {
  db::Connection& c;
  leave::WorkKey key;
  leave::EngineSettings config;
  leave::CustomerProfile ids;
  leave::SetupYear year;
  leave::EmployeeYear inYear;
  db::Table leaveSet, code, ledger;
  db::Query employee;
  leave::SetupRow setup;
  bool codeRow = false;
  QString varBudget;
  // The leave year of the setup (or the calendar year) when it is not the employee's own.
  LedgerKey common;

  // CODE and EMP_LVTX are opened by name, while leaveSet is only bound to the connection and is
  // read through LocateLeaveSetup.
  explicit Impl(db::Connection& con) : c(con), leaveSet(&con), code(&con, QStringLiteral("CODE")), ledger(&con, QStringLiteral("EMP_LVTX")) {}
};

LeaverBalances::LeaverBalances(db::Connection& connection, int payYear, int payMonth) : d(std::make_unique<Impl>(connection)) {
  leave::WorkKey& key = d->key;
  leave::SetupYear& year = d->year;
  // ProcessPeriod is YYYYMM zero-padded, e.g. payYear 2024 and payMonth 3 give "202403", the form
  // LedgerMonthOf and AnniversaryLedgerMonthOf read.
  key.ProcessPeriod = QStringLiteral("%1%2").arg(payYear, 4, 10, QChar(u'0')).arg(payMonth, 2, 10, QChar(u'0'));
  key.ProcessLvCode = kAnnual;
  d->ids = ReadCustomerIds(connection);
  db::Query setting(&connection);
  // Every setting is read through the one query the callback reuses.
  d->config = leave::ReadEngineSettings(
      [&](const QString& module, const QString& parameter) { return ReadCustomSetting(setting, module, parameter); });

  // With this index FindKey({"LEA", "ANNU"}) finds the code row; when it is missing codeRow stays
  // false and varBudget empty in every context KeyFor builds.
  d->code.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  d->code.Open();
  if (d->code.FindKey({QStringLiteral("LEA"), kAnnual})) {
    d->codeRow = true;
    d->varBudget = d->code.FieldByName(QStringLiteral("VAR_BUDGET")).AsString();
  }
  leave::SetupTables tables{d->leaveSet, d->code, d->ids.MultiScheme(), false, {}, {}, {}};
  year = leave::LocateLeaveSetup(key, tables);
  // setup stays default-constructed unless a setup row was located.
  if (year.SetupLocated) d->setup = leave::SetupRow::From(d->leaveSet);
  if (year.YearStartYear == 0) {
    // No setup covers the month and the code has no calendar year of its own: the calendar year.
    key.ProcessFinYear = QString::number(payYear);
    year.YearStartYear = payYear;
    year.YearStartMonth = 1;
  }
  // Worked out once: every employee not on an anniversary year shares this key.
  const leave::LedgerMonthKey common = leave::LedgerMonthOf(key.ProcessPeriod, key.ProcessFinYear, year.YearStartYear,
                                                            year.YearStartMonth);
  d->common = {common.FinYear, common.Month};

  // The index order matches the key Balance passes: the financial year twice (FIN_PERIOD and
  // YEAR), then employee, code and month.
  d->ledger.setIndexFieldNames(QStringLiteral("FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH"));
  d->ledger.Open();
  d->employee.setConnection(&connection);
  d->employee.setSql(QStringLiteral("SELECT * FROM EMPLOYEE WHERE EMP_NO = :EMP_NO"));
}

LeaverBalances::~LeaverBalances() = default;

LeaverBalances::LedgerKey LeaverBalances::KeyFor(const QString& empCode) {
  leave::LeaveContext c(d->key, d->config, d->ids, d->year, d->inYear);
  c.setup = d->setup;
  c.CodeRowExists = d->codeRow;
  c.VarBudget = d->varBudget;
  if (!leave::IsAnniversaryYear(c)) return d->common;
  // Closed first so the next Open runs again with the new EMP_NO.
  d->employee.Close();
  d->employee.ParamByName(QStringLiteral("EMP_NO"), empCode);
  d->employee.Open();
  // No employee row, no HIRED_DATE, or no effective hire date each fall back to the common key.
  if (d->employee.IsEmpty()) return d->common;
  c.emp = leave::EmployeeRow::From(d->employee);
  if (!c.emp.HIRED_DATE.isValid()) return d->common;
  const QDate hire = leave::EffectiveHireDate(c);
  if (!hire.isValid()) return d->common;
  const leave::LedgerMonthKey own = leave::AnniversaryLedgerMonthOf(d->key.ProcessPeriod, hire);
  return {own.FinYear, own.Month};
}

vh::Currency LeaverBalances::Balance(const QString& empCode) {
  const LedgerKey key = KeyFor(empCode);
  // The financial year fills both FIN_PERIOD and YEAR; with no row the result is a default
  // Currency.
  if (!d->ledger.FindKey({key.FinYear, empCode, kAnnual, key.FinYear, key.Month})) return vh::Currency();
  return d->ledger.FieldByName(QStringLiteral("TXBALANCE")).AsCurrency();
}

}  // namespace vh::menu
