// Database transfer between a payroll and a self-service database: N employees out (EMPLOYEE,
// EMP_PROS), 10 leave days each back (LEAV_TRX, replacing the payroll's), at N and 4 x N in the
// same run. Prints the time per employee of each and their ratio (about 1 when the transfer's
// cost follows the rows, not their square).
//   bench_database_transfer [EMPLOYEES]
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "leave/batch/DatabaseTransfer.h"
#include "leave/batch/FormCompany.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

namespace {

// Builds the employee number as "E" plus six zero-padded digits, for example 42 gives "E000042".
// Both databases use the same numbering, so the self-service leave rows belong to payroll
// employees.
QString empNo(int i) { return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')); }

// Builds three fresh databases under root, fills them, and times one transfer. The filling happens
// before the clock starts, so the result is the seconds of the Transfer call alone divided by the
// employee count.
double secondsPerEmployee(const QString& root, int employees) {
  const QString pay = root + "/payroll", self = root + "/SELF", companies = root + "/companies";
  // All three folders, the companies one included, receive the payroll schema.
  for (const QString& p : {pay, self, companies}) {
    QDir().mkpath(p);
    vh::db::createPayrollDatabase(p);
  }
  {
    vh::db::Connection p, s;
    p.ConnectPath = pay;
    s.ConnectPath = self;
    p.connect();
    s.connect();
    // Both sides get the same 2024 leave-set row.
    for (auto* c : {&p, &s})
      c->execSql("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE) "
                 "VALUES ('2024', 'A', '2024-01-01', '2024-12-31', 'L', 15)");
    // Each side's bulk inserts run inside its own transaction, which is committed after the loop.
    p.beginTransaction();
    s.beginTransaction();
    vh::db::Statement emp(&p, "INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE) VALUES (:E, :N, '2015-01-01')");
    vh::db::Statement pros(&p, "INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES (:E, '2024-01-01', 1000)");
    vh::db::Statement payDay(&p, "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"DAY\") VALUES (:E, 'ANNU', :D, 1, 1)");
    vh::db::Statement selfDay(&s, "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", ID, \"DAY\") VALUES (:E, 'ANNU', :D, 1, 1)");
    // For each employee this writes one EMPLOYEE row and one EMP_PROS row on the payroll side, and
    // ten LEAV_TRX rows on each side. The payroll rows fall on 1 to 10 February and the
    // self-service rows on 1 to 10 March, so the two sets never share a date. At 500 employees
    // each side holds 5,000 leave rows.
    for (int i = 0; i < employees; ++i) {
      emp.bind("E", empNo(i));
      emp.bind("N", "Name " + empNo(i));
      emp.exec();
      pros.bind("E", empNo(i));
      pros.exec();
      for (int d = 0; d < 10; ++d) {
        payDay.bind("E", empNo(i));
        payDay.bind("D", QDate(2024, 2, 1 + d));
        payDay.exec();
        selfDay.bind("E", empNo(i));
        selfDay.bind("D", QDate(2024, 3, 1 + d));
        selfDay.exec();
      }
    }
    p.commit();
    s.commit();
  }
  // The transfer is built over a form whose second connection points at the companies folder.
  vh::leave::TFormCompany holder;
  holder.AdsConnection2.ConnectPath = companies;
  vh::leave::TDatabaseTransfer t(holder);
  vh::leave::TransferRequest r;
  r.SelfServicePath = self;
  r.PayrollPath = pay;
  r.Period = "202403";
  r.Option = "EMPLOYEE RECORD";
  QElapsedTimer clock;
  clock.start();
  const vh::leave::TransferOutcome out = t.Transfer(r);
  const double s = clock.nsecsElapsed() / 1e9;
  // When the transfer does not complete, its messages go to stderr, but the time is still returned
  // and printed.
  if (!out.Completed) std::fprintf(stderr, "transfer not completed: %s\n", qPrintable(out.Messages.join("; ")));
  return s / employees;
}

}  // namespace

int main(int argc, char** argv) {
  // Selecting the offscreen platform before QApplication exists lets the run work without a
  // display, and the unattended dialog mode keeps any dialog from waiting for input.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vh::dialogs::setMode(vh::dialogs::Mode::Unattended);
  const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
  QTemporaryDir small, large;
  // Each size runs in its own temporary folder on fresh files. With n = 500 the runs use 500 and
  // 2,000 employees.
  const double a = secondsPerEmployee(small.path(), n);
  const double b = secondsPerEmployee(large.path(), 4 * n);
  std::printf("%d employees: %.3f ms per employee\n%d employees: %.3f ms per employee\nratio (large/small): %.2f\n", n, a * 1e3,
              4 * n, b * 1e3, b / a);
  return 0;
}
