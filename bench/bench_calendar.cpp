// Employee work calendars: builds one year's calendar (weekly setup copy, 365 days, public holidays)
// for 250, 500 and 1,000 employees, each in a fresh database, and prints the time per employee;
// then rebuilds the 1,000 unchanged, and builds 1,000 taken in shuffled employee order.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/WorkCalendar.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

// The one year that the pay group, its periods, its holidays and every calendar built are for.
const QString kYear = QStringLiteral("2024");

// Zero-padded to six digits: employee 0 is E000000.
QString empNo(int i) { return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')); }

// Seeds one MONTHLY pay group with its weekly setup, twelve monthly periods, eleven public
// holidays and the employees, all in one transaction.
void seed(db::Connection& conn, int employees) {
  conn.beginTransaction();
  db::Table hdr(&conn, QStringLiteral("PGRP_HDR"));
  hdr.Open();
  hdr.Append();
  hdr.FieldByName(QStringLiteral("PAY_GROUP")).SetAsString(QStringLiteral("MONTHLY"));
  hdr.FieldByName(QStringLiteral("YEAR")).SetAsString(kYear);
  const char* days[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
  // Four weeks of seven days, fields MON_1 to SUN_4. Monday to Friday are FULL. Saturday (d = 5)
  // is HALF in weeks 1 and 3 and OFF in weeks 2 and 4. Sunday is REST.
  for (int w = 1; w <= 4; ++w)
    for (int d = 0; d < 7; ++d)
      hdr.FieldByName(QStringLiteral("%1_%2").arg(QLatin1String(days[d])).arg(w))
          .SetAsString(d < 5 ? QStringLiteral("FULL") : d == 5 ? (w % 2 ? QStringLiteral("HALF") : QStringLiteral("OFF")) : QStringLiteral("REST"));
  hdr.Post();
  db::Table trx(&conn, QStringLiteral("PGRP_TRX"));
  trx.Open();
  for (int m = 1; m <= 12; ++m) {
    const QDate first(kYear.toInt(), m, 1);
    trx.Append();
    trx.FieldByName(QStringLiteral("PAY_GROUP")).SetAsString(QStringLiteral("MONTHLY"));
    trx.FieldByName(QStringLiteral("YEAR")).SetAsString(kYear);
    // PERIOD is the year followed by the two-digit month: 202401 to 202412.
    trx.FieldByName(QStringLiteral("PERIOD")).SetAsString(kYear + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    trx.FieldByName(QStringLiteral("START_DATE")).SetAsDate(first);
    trx.FieldByName(QStringLiteral("END_DATE")).SetAsDate(first.addMonths(1).addDays(-1));
    trx.Post();
  }
  db::Table pub(&conn, QStringLiteral("PUBLIC"));
  pub.Open();
  // Holidays fall on the 10th of January to November.
  for (int m = 1; m <= 11; ++m) {
    pub.Append();
    pub.FieldByName(QStringLiteral("FINPERIOD")).SetAsString(kYear);
    pub.FieldByName(QStringLiteral("DATE")).SetAsDate(QDate(kYear.toInt(), m, 10));
    pub.Post();
  }
  db::Table emp(&conn, QStringLiteral("EMPLOYEE"));
  emp.Open();
  // Employees are numbered from 0, E000000 to E(n-1), the same numbers that buildAll looks up.
  for (int i = 0; i < employees; ++i) {
    emp.Append();
    emp.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo(i));
    emp.FieldByName(QStringLiteral("PAY_GROUP")).SetAsString(QStringLiteral("MONTHLY"));
    emp.Post();
  }
  conn.commit();
}

// The six tables are opened once and shared by every build on one connection, so no build pays for
// opening them.
struct Tables {
  explicit Tables(db::Connection* c)
      : employee(c, QStringLiteral("EMPLOYEE")), payGroupSetup(c, QStringLiteral("PGRP_HDR")), employeeSetup(c, QStringLiteral("EMP_OTH")),
        periods(c, QStringLiteral("PGRP_TRX")), calendar(c, QStringLiteral("EMP_CLD")), holidays(c, QStringLiteral("PUBLIC")) {
    // The EMP_NO index must be set before buildAll positions each employee with FindKey.
    employee.setIndexFieldNames(QStringLiteral("EMP_NO"));
    for (db::Table* t : {&employee, &payGroupSetup, &employeeSetup, &periods, &calendar, &holidays}) t->Open();
  }
  db::Table employee, payGroupSetup, employeeSetup, periods, calendar, holidays;
};

// Builds the calendars of the employees in the given order; returns seconds.
double buildAll(Tables& t, const std::vector<int>& order, int& errors) {
  QElapsedTimer timer;
  timer.start();
  // For each employee in turn: position on it, copy the pay group's weekly setup into EMP_OTH,
  // then build its calendar in EMP_CLD. Errors count both a non-empty copy error and every message
  // from the calendar callback.
  for (int i : order) {
    t.employee.FindKey({empNo(i)});
    QString copyError;
    // The first period is the year followed by 01, here 202401.
    CopyPayGroupWeeklySetup(t.employee, t.payGroupSetup, t.employeeSetup, kYear + QStringLiteral("01"), kYear, copyError);
    if (!copyError.isEmpty()) ++errors;
    SetupEmployeeCalendar(kYear, t.employee, false, t.employeeSetup, t.calendar, t.periods, false, kYear + QStringLiteral("01"),
                          QStringLiteral("T"), t.holidays, t.payGroupSetup, [&](const QString&) { ++errors; });
  }
  return timer.nsecsElapsed() / 1e9;
}

// Counts every EMP_CLD row in the database, over all employees.
int calendarRows(db::Connection& conn) {
  db::Query q(&conn, QStringLiteral("SELECT COUNT(*) AS N FROM EMP_CLD"));
  q.Open();
  return static_cast<int>(q.FieldByName(QStringLiteral("N")).AsInteger());
}

// Time per employee is seconds times 1000 divided by n: 2.5 s for 500 employees prints 5.000 ms.
void report(const char* what, int n, double seconds, int rows, int errors) {
  std::printf("%-28s %5d employees  %8.3f s  %7.3f ms/employee  %7d rows%s\n", what, n, seconds, seconds * 1000.0 / n, rows,
              errors ? "  ERRORS" : "");
}

// Each size gets a fresh temporary database. The extra runs are made only when extras is set,
// which main sets for 1,000 employees.
void run(int n, bool extras) {
  QTemporaryDir dir;
  db::createPayrollDatabase(dir.path());
  db::Connection conn;
  conn.ConnectPath = dir.path();
  conn.connect();
  seed(conn, n);
  Tables t(&conn);
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  // errors is not reset between the builds below, so a later report's flag also counts an earlier
  // build's errors.
  int errors = 0;
  double s = buildAll(t, order, errors);
  report("build, employee order", n, s, calendarRows(conn), errors);
  if (!extras) return;
  // A second build on the same tables, over the calendars just made.
  s = buildAll(t, order, errors);
  report("rebuild, unchanged", n, s, calendarRows(conn), errors);

  // A second fresh database, so that the shuffled build starts with no calendars, like the first
  // build.
  QTemporaryDir dir2;
  db::createPayrollDatabase(dir2.path());
  db::Connection conn2;
  conn2.ConnectPath = dir2.path();
  conn2.connect();
  seed(conn2, n);
  Tables t2(&conn2);
  // A fixed seed gives the same shuffled order on every run.
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  s = buildAll(t2, order, errors);
  report("build, shuffled order", n, s, calendarRows(conn2), errors);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int n : {250, 500, 1000}) run(n, n == 1000);
  return 0;
}
