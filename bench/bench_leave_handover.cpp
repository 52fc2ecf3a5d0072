// The leave hand-over over 1,000 and 4,000 marked employees (the per-employee steps as they
// stand): prints the time per employee for each size and their ratio, which should stay near 1.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "leave/batch/LeaveHandOver.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

using namespace vh;

namespace {

// Builds a fresh payroll database in a temporary directory (removed on return), seeds one 2024
// leave setup and the given number of employees, all flagged 'C' in PCB_CODE, then times one
// hand-over over them and returns milliseconds per employee.
double perEmployeeMs(int employees) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("db"));
  QDir().mkpath(path);
  db::createPayrollDatabase(path);
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  c.beginTransaction();
  c.execSql(QStringLiteral("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CUT_OFF_DATE, PRORATE_METHOD) "
                           "VALUES ('2024', 'A', :S, :E, 15, 'M')"),
            {{QStringLiteral("S"), QDate(2024, 1, 1)}, {QStringLiteral("E"), QDate(2024, 12, 31)}});
  db::Statement ins(&c, QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, PCB_CODE) VALUES (:E, :N, :H, 'C')"));
  for (int i = 0; i < employees; ++i) {
    // Zero-padded to six digits, so i = 42 gives "E000042" and text order matches numeric order.
    ins.bind(QStringLiteral("E"), QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')));
    ins.bind(QStringLiteral("N"), QStringLiteral("Employee %1").arg(i));
    // Hire dates cycle over years, months and days; i = 15 gives 2011-04-16, and the day never
    // exceeds 28, so every date is valid.
    ins.bind(QStringLiteral("H"), QDate(2010 + i % 14, 1 + i % 12, 1 + i % 28));
    ins.exec();
  }
  c.commit();
  c.disconnect();

  leave::HandOverRequest r;
  r.ConnectPath = path;
  r.FlagField = QStringLiteral("PCB_CODE");
  r.Today = QDate(2024, 3, 15);
  QElapsedTimer t;
  t.start();
  // Only the hand-over is timed; seeding lies outside the clock.
  const auto result = leave::RunLeaveHandOver(r);
  const double ms = t.nsecsElapsed() / 1e6;
  std::printf("%5d employees: %8.1f ms, %.3f ms per employee (%lld processed)\n", employees, ms, ms / employees,
              static_cast<long long>(result.Batch.Processed.size()));
  return ms / employees;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dialogs::setMode(dialogs::Mode::Unattended);
  const double small = perEmployeeMs(1000);
  const double large = perEmployeeMs(4000);
  // A result of 1.10 means each employee costs ten percent more in the larger run.
  std::printf("per-employee cost, 4,000 / 1,000: %.2f\n", large / small);
  return 0;
}
