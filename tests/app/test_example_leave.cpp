// The leave figures the example run leaves: the example database's four employees of the current
// leave year (examples/seed-payroll1.sql and seed-leave-year.sql) after the program ran unattended on the example, their
// EMPENT rows and their twelve-month ledgers (EMP_LVTX) worked out by hand beside each case.
//
// The setup of the current year: January to December, proration "Y", cut-off day 15 (a month
// counts when a start is on or before the 16th-from-end, an end on or after the 15th), running
// totals "R" (whole days, halves away from zero), METHOD_C_A "0" (sick leave priced from its own
// allocation rows and spread over the year like annual leave). Allocation: annual leave GEN 14,
// SNR 21; sick leave 16 under both, whatever the service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/Db.h"
#include "tests/app/ProgramRun.h"

namespace {

using vhtest::exeDir;
using vhtest::runTool;

QStringList column(vh::db::Connection& c, const QString& sql, const std::map<QString, QVariant>& params = {}) {
  vh::db::Query q(&c, sql);
  for (const auto& [k, v] : params) q.ParamByName(k, v);
  q.Open();
  QStringList out;
  for (q.First(); !q.Eof(); q.Next()) out << q.FieldAt(0).AsString();
  return out;
}

// Twelve amounts, month "01" first, as "%.2f" texts separated by blanks.
QString months(std::initializer_list<double> v) {
  QStringList out;
  for (double d : v) out << QString::asprintf("%.2f", d);
  return out.join(' ');
}

class ExampleLeave : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  vh::db::Connection db;
  QString year;  // the leave year the run computes: the current calendar year

  void SetUp() override {
    const QString program = exeDir() + "velkor-hub";
    const QString makedb = exeDir() + "velkor-hub-makedb";
    if (!QFile::exists(program) || !QFile::exists(makedb)) GTEST_SKIP() << "program not built";
    const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
    const QString run = tmp.path();
    ASSERT_TRUE(vhtest::layOutExample(examples, run));
    const QProcessEnvironment env = vhtest::programEnvironment(run);
    QString output;
    // As scripts/run-example builds them: PAYROLL1 with the example's leave year.
    ASSERT_EQ(runTool(makedb,
                      {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL1", examples + "/seed-payroll1.sql",
                       examples + "/seed-leave-year.sql"},
                      env, &output),
              0)
        << output.toStdString();
    ASSERT_EQ(runTool(makedb, {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL2", examples + "/seed-payroll2.sql"}, env,
                      &output),
              0)
        << output.toStdString();
    year = QString::number(QDate::currentDate().year());
    ASSERT_EQ(runTool(program, {}, env, &output), 0) << output.toStdString();
    // A run across midnight of 31 December would compute another year than the seed's.
    if (QString::number(QDate::currentDate().year()) != year) GTEST_SKIP() << "the year changed during the run";
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
  }

  QStringList ent(const QString& emp) {
    return column(db,
                  "SELECT LEAVE_CODE || ' ' || printf('%.2f/%.2f/%.2f/%.2f/%.2f', FULL, BF, \"CURRENT\", AENTITLE, AVAIL) "
                  "FROM EMPENT WHERE EMPCODE = :E AND FIN_PERIOD = :Y ORDER BY LEAVE_CODE",
                  {{"E", emp}, {"Y", year}});
  }
  QString ledger(const QString& emp, const QString& code, const char* column) {
    return ::column(db,
                    QStringLiteral("SELECT printf('%.2f', %1) FROM EMP_LVTX WHERE EMPCODE = :E AND LEAVE_CODE = :C AND "
                                   "FIN_PERIOD = :Y AND \"YEAR\" = :Y ORDER BY \"MONTH\"")
                        .arg(QLatin1String(column)),
                    {{"E", emp}, {"C", code}, {"Y", year}})
        .join(' ');
  }
};

TEST_F(ExampleLeave, EntitlementsAndMonthlyLedgersOfTheYear) {
  // --- EMPENT: FULL/BF/CURRENT/AENTITLE/AVAIL of each code.
  // L001, hired five years ago, a full year: ANNU 14 (the band, nothing prorated), BF 3.5 kept
  // from the balance brought forward. SICK 16 (its own band).
  EXPECT_EQ(ent("L001"), QStringList({"ANNU 14.00/3.50/0.00/0.00/0.00", "SICK 16.00/0.00/0.00/0.00/0.00"}));
  // L002, hired 1 May: the hire month counts (1 May is within the cut-off), May..Dec = 8 months,
  // ANNU 14 x 8 / 12 = 9.333 -> 9.33. SICK is not prorated under METHOD_C_A "0": 16.
  EXPECT_EQ(ent("L002"), QStringList({"ANNU 9.33/0.00/0.00/0.00/0.00", "SICK 16.00/0.00/0.00/0.00/0.00"}));
  // L003, hired before the year, leaving 31 July (on or after the 15th: July counts): anniversary
  // in March, (March - January) + (July - March + 1) = 2 + 5 = 7 months on the one band,
  // 14 x 7 / 12 = 8.1667 -> 8.17. SICK 16.
  EXPECT_EQ(ent("L003"), QStringList({"ANNU 8.17/0.00/0.00/0.00/0.00", "SICK 16.00/0.00/0.00/0.00/0.00"}));
  // L004, hired 1 January four years ago, scheme GEN until 1 July, SNR from then: the change
  // falls after the anniversary month (January) and he stays, so the year is January..June on
  // GEN and July..December on SNR: 14 x 6 / 12 + 21 x 6 / 12 = 7 + 10.5 = 17.5. SICK 16.
  EXPECT_EQ(ent("L004"), QStringList({"ANNU 17.50/0.00/0.00/0.00/0.00", "SICK 16.00/0.00/0.00/0.00/0.00"}));

  struct Ledger {
    const char* emp;
    const char* code;
    QString entitleDay, total, taken;
  };
  const Ledger ledgers[] = {
      // 14 over 12 months: 14 / 12 = 1.167 cut to 1.16; 14 - 12 x 1.16 = 0.08 left, given 0.01 a month
      // from month 12 - 8 + 1 = 5. Running 1.16 2.32 3.48 4.64 5.81 6.98 8.15 9.32 10.49 11.66 12.83
      // 14.00, shown in whole days. Taken: 2 days in February, 1 in May, 0.5 in September, cumulated.
      {"L001", "ANNU", months({1.16, 1.16, 1.16, 1.16, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17}),
       months({1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14}), months({0, 2, 2, 2, 3, 3, 3, 3, 3.5, 3.5, 3.5, 3.5})},
      // 16 / 12 = 1.333 cut to 1.33; 0.04 left, from month 9. Running 1.33 2.66 3.99 5.32 6.65 7.98
      // 9.31 10.64 11.98 13.32 14.66 16.00. One sick day in March.
      {"L001", "SICK", months({1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.34, 1.34, 1.34, 1.34}),
       months({1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16}), months({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
      // 8 months of service: months 1..4 earn nothing; 9.33 / 8 = 1.166 cut to 1.16; 0.05 left, from
      // month 12 - 5 + 1 = 8. Running (May on) 1.16 2.32 3.48 4.65 5.82 6.99 8.16 9.33. A day in June.
      {"L002", "ANNU", months({0, 0, 0, 0, 1.16, 1.16, 1.16, 1.17, 1.17, 1.17, 1.17, 1.17}),
       months({0, 0, 0, 0, 1, 2, 3, 5, 6, 7, 8, 9}), months({0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1})},
      // 16 / 8 = 2 a month from May, nothing left over.
      {"L002", "SICK", months({0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2}), months({0, 0, 0, 0, 2, 4, 6, 8, 10, 12, 14, 16}),
       months({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // 7 months served: 8.17 / 7 = 1.167 cut to 1.16; 0.05 left, from month 7 - 5 + 1 = 3; months
      // 8..12 after the termination earn nothing and keep the running total. Running 1.16 2.32 3.49
      // 4.66 5.83 7.00 8.17. Three days in July.
      {"L003", "ANNU", months({1.16, 1.16, 1.17, 1.17, 1.17, 1.17, 1.17, 0, 0, 0, 0, 0}),
       months({1, 2, 3, 5, 6, 7, 8, 8, 8, 8, 8, 8}), months({0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3})},
      // 16 / 7 = 2.286 cut to 2.28; 0.04 left, from month 7 - 4 + 1 = 4. Running 2.28 4.56 6.84 9.13
      // 11.42 13.71 16.00.
      {"L003", "SICK", months({2.28, 2.28, 2.28, 2.29, 2.29, 2.29, 2.29, 0, 0, 0, 0, 0}),
       months({2, 5, 7, 9, 11, 14, 16, 16, 16, 16, 16, 16}), months({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // 17.5 / 12 = 1.458 cut to 1.45; 0.10 left, from month 3. Running 1.45 2.90 4.36 5.82 7.28 8.74
      // 10.20 11.66 13.12 14.58 16.04 17.50 (17.5 shows as 18). A day in March and one in October.
      {"L004", "ANNU", months({1.45, 1.45, 1.46, 1.46, 1.46, 1.46, 1.46, 1.46, 1.46, 1.46, 1.46, 1.46}),
       months({1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18}), months({0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2})},
      // As L001's sick leave, nothing taken.
      {"L004", "SICK", months({1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.33, 1.34, 1.34, 1.34, 1.34}),
       months({1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16}), months({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  // Every month: TXBF = CURRENT + BF + AVAIL and TXENTITLE = TXTOTAL + TXBF.
  auto rowsWhere = [&](const char* emp, const char* code, const QString& condition) {
    return column(db,
                  "SELECT COUNT(*) FROM EMP_LVTX WHERE EMPCODE = :E AND LEAVE_CODE = :C AND FIN_PERIOD = :Y AND " +
                      condition,
                  {{"E", emp}, {"C", code}, {"Y", year}})
        .join(' ');
  };
  for (const Ledger& l : ledgers) {
    SCOPED_TRACE(std::string(l.emp) + " " + l.code);
    EXPECT_EQ(ledger(l.emp, l.code, "ENTITLE_DAY"), l.entitleDay);
    EXPECT_EQ(ledger(l.emp, l.code, "TXTOTAL"), l.total);
    const double bf = QString(l.emp) == "L001" && QString(l.code) == "ANNU" ? 3.5 : 0;
    EXPECT_EQ(rowsWhere(l.emp, l.code,
                        QStringLiteral("ABS(TXBF - %1) < 0.00001 AND ABS(TXENTITLE - TXTOTAL - TXBF) < 0.00001").arg(bf)),
              "12");
  }

  // The taken and the balances are the recalculation's; until it is in the engine, the run's log says so.
  if (!column(db, "SELECT MSG FROM LOG WHERE MSG LIKE '%taken and balances not recomputed%'").isEmpty())
    GTEST_SKIP() << "the taken and balance columns wait for the recalculation of leave taken";
  for (const Ledger& l : ledgers) {
    SCOPED_TRACE(std::string(l.emp) + " " + l.code);
    EXPECT_EQ(ledger(l.emp, l.code, "TXTAKE"), l.taken);
    EXPECT_EQ(rowsWhere(l.emp, l.code, "ABS(TXBALANCE - TXENTITLE + TXTAKE) < 0.00001"), "12");
  }
}

}  // namespace
