// A payroll database for the leave engine's tests, with the connection holder pointed at it and
// helpers that write employees, setups, codes and settings.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include <memory>

#include "core/SettingsHolder.h"
#include "leave/batch/FormCompany.h"
#include "leave/batch/LeaveHandOver.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

namespace vhtest {

// Each test gets a fresh payroll database in a subfolder of a temporary directory owned by the
// fixture; SetUp must run before any helper, since every helper works through seed or dbPath.
class LeaveFixture : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString dbPath;
  vh::db::Connection seed;  // the test's own connection for writing and reading rows
  // The text of every dialog box shown during the test, in the order shown.
  QStringList boxes;

  void SetUp() override {
    // The counter is shared by every fixture in the process, so the folders are named db0, db1 and
    // so on in the order the tests run.
    static int n = 0;
    dbPath = tmp.filePath(QStringLiteral("db%1").arg(n++));
    QDir().mkpath(dbPath);
    vh::db::createPayrollDatabase(dbPath);
    seed.ConnectPath = dbPath;
    seed.connect();
    // Old recordings are cleared first so a test sees only its own boxes; the responder records
    // each box and answers true, so any question is taken as confirmed.
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return true;
    });
  }
  void TearDown() override {
    // The responder captures this, so it is removed here before the fixture is destroyed.
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
  }

  void exec(const QString& sql, const std::map<QString, QVariant>& params = {}) { seed.execSql(sql, params); }

  void employee(const QString& empNo, const QDate& hired, const QString& mark = QStringLiteral("C"),
                const QDate& terminated = QDate()) {
    // An invalid termination date is stored as null, which leaves the employee in service; mark
    // goes into PCB_CODE, the field the hand-over uses as its flag.
    exec(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, TERMINATION_DATE, PCB_CODE) "
                        "VALUES (:E, :N, :H, :T, :M)"),
         {{"E", empNo}, {"N", "Name " + empNo}, {"H", hired}, {"T", terminated.isValid() ? QVariant(terminated) : QVariant()},
          {"M", mark}});
  }
  void setup(const QString& period, const QString& scheme, const QDate& start, const QDate& end,
             const QString& prorate = QString()) {
    // Category 'L', cut-off day 15 and current method 'R' are fixed; an empty prorate method is
    // written as given.
    exec(QStringLiteral("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, METHOD_C_A, CUT_OFF_DATE, "
                        "PRORATE_METHOD, CURRENT_METHOD) VALUES (:P, :S, :A, :B, 'L', '0', 15, :R, 'R')"),
         {{"P", period}, {"S", scheme}, {"A", start}, {"B", end}, {"R", prorate}});
  }
  void custom(const QString& module, const QString& parameter, const QString& value) {
    exec(QStringLiteral("INSERT INTO CUSTOM (MODULE, PARAMETER, PARAMETER_VALUE) VALUES (:M, :P, :V)"),
         {{"M", module}, {"P", parameter}, {"V", value}});
  }
  void customerId(const QString& program, const QString& parameter, const QString& value = QString()) {
    // Unlike custom, this fills PROGRAM rather than MODULE.
    exec(QStringLiteral("INSERT INTO CUSTOM (PROGRAM, PARAMETER, PARAMETER_VALUE) VALUES (:G, :P, :V)"),
         {{"G", program}, {"P", parameter}, {"V", value}});
  }
  void leaveCode(const QString& code, const QString& n1claim = QString(), const QString& varBudget = QString()) {
    // The code is written as its own description too.
    exec(QStringLiteral("INSERT INTO CODE (CATEGORY, CODE, \"DESC\", N1CLAIM, VAR_BUDGET) VALUES ('LEA', :C, :C, :N, :V)"),
         {{"C", code}, {"N", n1claim}, {"V", varBudget}});
  }
  // The hand-over the batch tests run: the employees marked in PCB_CODE, on 15 March 2024, its
  // error lines into 'errors'.
  vh::leave::HandOverRequest handOver(QStringList& errors) const {
    vh::leave::HandOverRequest r;
    r.ConnectPath = dbPath;
    r.FlagField = QStringLiteral("PCB_CODE");
    r.Today = QDate(2024, 3, 15);
    // The list is captured by reference, so it must outlive every use of the request.
    r.ReportError = [&errors](const QString& l) { errors << l; };
    return r;
  }
  // Returns the first column of the first row as an integer, so it suits COUNT queries.
  int count(const QString& sql) {
    vh::db::Query q(&seed, sql);
    q.Open();
    return static_cast<int>(q.FieldAt(0).AsInteger());
  }
  QStringList column(const QString& sql) {
    vh::db::Query q(&seed, sql);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldAt(0).AsString();
    return out;
  }

  // The connection holder on the test database, as the hand-over leaves it.
  std::unique_ptr<vh::leave::TFormCompany> company() {
    auto c = std::make_unique<vh::leave::TFormCompany>();
    // The holder is pointed at the test database, then both of its connections are opened.
    c->PointAt(dbPath);
    c->AdsConnection1.connect();
    c->PAYROLL.connect();
    return c;
  }
};

}  // namespace vhtest
