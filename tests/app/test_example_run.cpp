// The main job end to end: the example databases, settings and hub files laid out as
// scripts/run-example does, the program run unattended, and the rows, logs and copies it leaves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/db/Db.h"
#include "support/DbRows.h"
#include "tests/app/ProgramRun.h"
#include "platform/zip/ZipArchive.h"

namespace {

using vhtest::exeDir;
using vhtest::runTool;

int count(vh::db::Connection& c, const QString& sql) {
  vh::db::Query q(&c, sql);
  q.Open();
  return static_cast<int>(q.FieldAt(0).AsInteger());
}

// The example laid out in run with its two databases made from their seeds, as the example command
// does; false with the maker's output in *output when a step fails.
bool layOutWithDatabases(const QString& examples, const QString& run, QString* output) {
  if (!vhtest::layOutExample(examples, run)) return false;
  for (const char* db : {"payroll1", "payroll2"})
    if (vhtest::makeDatabase(examples, run, "data/" + QString(db).toUpper(), {QString("seed-") + db + ".sql"}, output) != 0)
      return false;
  return true;
}

TEST(ExampleRun, ImportsTheHubFilesAndLeavesLogsListingAndCopies) {
  const QString program = exeDir() + "velkor-hub";
  const QString makedb = exeDir() + "velkor-hub-makedb";
  if (!QFile::exists(program) || !QFile::exists(makedb)) GTEST_SKIP() << "program not built";
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";

  QTemporaryDir tmp;
  const QString run = tmp.path();
  QString output;
  ASSERT_TRUE(layOutWithDatabases(examples, run, &output)) << output.toStdString();
  const QProcessEnvironment env = vhtest::programEnvironment(run);
  const QStringList hubFiles = QDir(run + "/import").entryList(QDir::Files);
  ASSERT_EQ(runTool(program, {}, env, &output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("Database skipped (INTERFAC/AUTO is not YES) : " + run + "/data/PAYROLL2"))
      << output.toStdString();
  // The output is the run's own: the headless display's notes about window sizes stay out of it.
  EXPECT_FALSE(output.contains("propagateSizeHints")) << output.toStdString();

  // Logs and the error listing of the run.
  const QStringList logs = QDir(run + "/logs").entryList(QDir::Files);
  EXPECT_EQ(logs.filter(QRegularExpression("^SYSTEMLOG_\\d{14}\\.TXT$")).size(), 1) << logs.join(' ').toStdString();
  EXPECT_EQ(logs.filter(QRegularExpression("^LOG_\\d{8} \\d{6}\\.TXT$")).size(), 1) << logs.join(' ').toStdString();
  EXPECT_EQ(logs.filter(QRegularExpression("^ERRORLOG_\\d{8} \\d{6}\\.PDF$")).size(), 1) << logs.join(' ').toStdString();
  // Every hub file is copied to the processed folder.
  const QStringList processed = QDir(run + "/processed").entryList(QDir::Files);
  for (const QString& f : hubFiles) EXPECT_TRUE(processed.contains(f)) << f.toStdString();
  // The zip backup holds every hub file with its bytes; only files it holds were deleted.
  const QStringList backups = QDir(run + "/backup").entryList({"BACKUP_*.ZIP"}, QDir::Files);
  ASSERT_EQ(backups.size(), 1);
  for (const QString& f : hubFiles) {
    QByteArray zipped;
    ASSERT_TRUE(vh::zip::ReadEntry(run + "/backup/" + backups.first(), f, &zipped)) << f.toStdString();
    QFile original(examples + "/hub/" + f);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(zipped, original.readAll()) << f.toStdString();
  }
  // The example has no mail profile of its own: the run says so and goes on.
  EXPECT_TRUE(output.contains("EMAIL PROFILE NOT SETUP. [AUTO] USERID!")) << output.toStdString();

  // The rows the import wrote into PAYROLL1; PAYROLL2 was skipped and stays empty.
  vh::db::Connection c1, c2;
  c1.ConnectPath = run + "/data/PAYROLL1";
  c1.connect();
  c2.ConnectPath = run + "/data/PAYROLL2";
  c2.connect();
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM EMPLOYEE"), 3);
  // E003's hire date is impossible: reported, and never stored.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E003' AND HIRED_DATE IS NOT NULL"), 0);
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM FAMILY"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E009'"), 0);  // no such employee
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM EMP_BNK"), 0);
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM USERAUDIT WHERE USERID = 'SYSTEM'"), 0);
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM EMP_CLD"), 0);
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%E003%'"), 0);
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%E009%'"), 0);
  // The workbooks: employees from the XLSX (date and number cells), members from the XLS.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E007' AND HIRED_DATE = '2024-03-01'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E008' AND HIRED_DATE = '2024-03-18'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E007' AND NAME = 'Wong Ka Ho'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E005' AND NAME = 'Goh Jia Hui'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E006' AND NAME = 'Anika Menon'"), 1);
  // The leave hand-over (ENTLV "YES") took the marked employees and cleared their marks.
  EXPECT_GT(count(c1, "SELECT COUNT(*) FROM LOG WHERE MSG LIKE 'Leave entitlement period %'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM LOG WHERE MSG LIKE '%not recomputed%'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM LOG WHERE MSG LIKE '%: 0 processed%'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLOYEE WHERE PCB_CODE <> ''"), 0);
  // The career file: E001's salary chain in date order, his latest career codes on him, and the
  // refused rows (month 13, dated before hire, unknown E009) reported without a row written.
  vh::db::Query chain(&c1, "SELECT CODE, OLD_SALARY, NEW_SALARY, INCREMENT_AMT FROM EMP_PROS WHERE EMP_CODE = 'E001' "
                           "ORDER BY PAY_EFFECTIVE_DATE");
  chain.Open();
  QStringList steps;
  for (chain.First(); !chain.Eof(); chain.Next())
    steps << QStringList{chain.FieldAt(0).AsString(), chain.FieldAt(1).AsString(), chain.FieldAt(2).AsString(),
                         chain.FieldAt(3).AsString()}.join('/');
  EXPECT_EQ(steps.join(' ').toStdString(), "FJOIN/4500/4500/0 INCR/4500/4800/300 PROM/4800/5200/400");
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E001' AND DEPARTMENT_CODE = 'OPERATNS' AND IS_CHG_SOCSO = ''"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_PROS WHERE (EMP_CODE IN ('E002', 'E009') AND NEW_SALARY IN (3900, 3000)) "
                      "OR PROGRESSION_DATE < '2019-03-01'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E009 not existed!%CPro%.CSV'"), 1);
  // The career workbooks of the second set (XLSX) and the third (XLS) land as the text file does;
  // E004's row dated before his hire and E009's row are refused with error rows.
  for (const char* row : {"E004|INCR|2024-07-01|3400", "E002|PROM|2024-06-01|4200", "E005|INCR|2024-08-01|4100",
                          "E006|PROM|2024-09-01|5600.5"}) {
    const QStringList v = QString(row).split('|');
    EXPECT_EQ(count(c1, QString("SELECT COUNT(*) FROM EMP_PROS WHERE EMP_CODE = '%1' AND CODE = '%2' AND "
                                "PAY_EFFECTIVE_DATE = '%3' AND NEW_SALARY = %4").arg(v[0], v[1], v[2], v[3])), 1) << row;
  }
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_PROS WHERE EMP_CODE = 'E004' AND PAY_EFFECTIVE_DATE < '2024-01-02'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E004 Career row dated before the hire date%.XLSX'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E009 not existed!%CPro%.XLS'"), 1);
  // Allowances: the second set's new start date ended the open transport allowance; bad rows
  // (unknown employee, end before start, negative amount) are error rows and store nothing.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'TRNSPT' AND ENDDATE = '2024-02-29'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'TRNSPT' AND ENDDATE IS NULL"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'BONUS'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E009' OR ALLOW_CODE = 'MEAL' AND EMP_NO = 'E002' "
                      "AND STARTDATE = '2024-03-01'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM USERAUDIT WHERE TABLE_NAME = 'EMP_ALLW' AND EMP_NO = 'E001'"), 36);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%Allowance BONUS Negative amount%'"), 1);
  // The third set's fixed allowances come from a workbook (date and number cells).
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E004' AND ALLOW_CODE = 'TRNSPT' AND STARTDATE = '2024-04-01' "
                      "AND ENDDATE = '2024-09-30' AND AMT = 120.5"), 1);
  // Leave records: E001's three days cancelled in part (two remain, approved), day rows under leave
  // year 2024 (June is its month 3); the rejected day of E002 carries its status; bad rows reported.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPLEAVE WHERE EMPCODE = 'E001' AND LEAVE_CODE = 'ANNU' AND \"DAY\" = 2 AND STATUS = 'A'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM LEAV_TRX WHERE EMPCODE = 'E001' AND \"YEAR\" = '2024' AND \"MONTH\" = 3 AND APPROVED = 'Y'"), 2);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM LEAV_TRX WHERE EMPCODE = 'E002' AND STATUS = 'R' AND APPROVED = 'N'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'Employee# E00_ Leave %' AND MSG NOT LIKE '%Leave Code : %'"), 3);
  // (The leave engine's own rows, "Employee# ... Leave Code : ...", are counted apart.)
  // Masters and balances from the workbooks.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMPENT WHERE LEAVE_CODE = 'ANNU' AND FIN_PERIOD = '2024'"), 2);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ALLOWNCE WHERE \"YEAR\" <> '0' AND TRNNO >= 1500"), 2);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM RTABLE WHERE DATABASE1 = 'ALLW'"), 2);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM CODE WHERE CATEGORY = 'DEP' AND CODE = 'HR'"), 1);
  // Rows without a code of some category (no column for it, a blank cell) file no blank code.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM CODE WHERE TRIM(COALESCE(CODE, '')) = ''"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM PSMAPCODE WHERE TRIM(COALESCE(PSCODE, '')) = '' OR TRIM(COALESCE(QZCODE, '')) = ''"), 0);
  EXPECT_EQ(count(c2, "SELECT COUNT(*) FROM EMPLOYEE"), 0);
  EXPECT_EQ(count(c2, "SELECT COUNT(*) FROM LOG"), 0);
}

// What two deliveries of the example leave, checked after each: every salary-change record holds its
// employee's latest career row (the career file of the same set included), and the audit trail's
// last row for an organisation code holds what the record holds (the career codes' hand-over
// writes its own rows). The second, identical delivery changes no salary-change record.
TEST(ExampleRun, SalaryRecordsAndTheAuditTrailAgreeWithTheRecordsAfterEachDelivery) {
  const QString program = exeDir() + "velkor-hub";
  const QString makedb = exeDir() + "velkor-hub-makedb";
  if (!QFile::exists(program) || !QFile::exists(makedb)) GTEST_SKIP() << "program not built";
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
  QTemporaryDir tmp;
  const QString run = tmp.path();
  QString output;
  ASSERT_TRUE(layOutWithDatabases(examples, run, &output)) << output.toStdString();
  const QProcessEnvironment env = vhtest::programEnvironment(run);
  const QString money = QStringLiteral("printf('%.4f', COALESCE(%1, 0))");
  const QString records =
      QStringLiteral("SELECT EMP_NO, %1, %2, %3, '' || PAYMENT_DATE, '' || EFFECTIVE_DATE, DEPARTMENT FROM EMPSERV ORDER BY EMP_NO")
          .arg(money.arg("OLD_SALARY"), money.arg("INCREMENT_SALARY"), money.arg("NEW_SALARY"));
  const QString latestCareer =
      QStringLiteral("SELECT s.EMP_NO, %1, %2, %3, '' || p.PAY_EFFECTIVE_DATE, '' || p.PROGRESSION_DATE, p.DEPARTMENT FROM EMPSERV s "
                     "JOIN EMP_PROS p ON p.rowid = (SELECT q.rowid FROM EMP_PROS q WHERE q.EMP_CODE = s.EMP_NO "
                     "ORDER BY q.PAY_EFFECTIVE_DATE DESC, q.ID DESC, q.rowid DESC LIMIT 1) ORDER BY s.EMP_NO")
          .arg(money.arg("p.OLD_SALARY"), money.arg("p.INCREMENT_AMT"), money.arg("p.NEW_SALARY"));
  const char* const codes[] = {"OCCUPATION_CODE", "DEPARTMENT_CODE", "COMPANY_CODE", "CATEGORY_CODE",
                               "COST_CENTRE_CODE", "SECTION_CODE", "JOB_GRADE_CODE", "DIVISION_CODE"};
  QStringList afterFirst;
  for (int delivery = 1; delivery <= 2; ++delivery) {
    SCOPED_TRACE(delivery);
    if (delivery == 2)
      for (const QString& name : QDir(examples + "/hub").entryList(QDir::Files)) {
        QFile::remove(run + "/import/" + name);  // (a file no reader of the run takes stays)
        ASSERT_TRUE(QFile::copy(examples + "/hub/" + name, run + "/import/" + name)) << name.toStdString();
      }
    ASSERT_EQ(runTool(program, {}, env, &output), 0) << output.toStdString();
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    const QStringList held = vhtest::queryRows(c, records);
    EXPECT_GT(held.size(), 5);
    EXPECT_EQ(held.join('\n').toStdString(), vhtest::queryRows(c, latestCareer).join('\n').toStdString());
    // E005, new in a set whose career workbook raises him to 4100, has that salary at once.
    EXPECT_TRUE(held.filter(QRegularExpression("^E005\\|")).join(' ').contains("|4100.0000|")) << held.join('\n').toStdString();
    if (delivery == 1) afterFirst = held;
    else EXPECT_EQ(held.join('\n').toStdString(), afterFirst.join('\n').toStdString());
    // The trail's last row of each organisation code holds the record's value.
    int compared = 0;
    for (const QString& row : vhtest::queryRows(c, "SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO")) {
      for (const char* code : codes) {
        const QStringList last = vhtest::queryRows(
            c, QStringLiteral("SELECT NEW_VALUE FROM USERAUDIT WHERE EMP_NO = '%1' AND FIELD_NAME = '%2' AND TABLE_NAME = 'EMPLOYEE' "
                              "ORDER BY ID DESC LIMIT 1").arg(row, QLatin1String(code)));
        if (last.isEmpty()) continue;
        const QStringList stored =
            vhtest::queryRows(c, QStringLiteral("SELECT %1 FROM EMPLOYEE WHERE EMP_NO = '%2'").arg(QLatin1String(code), row));
        EXPECT_EQ(last, stored) << row.toStdString() << " " << code;
        ++compared;
      }
    }
    EXPECT_GE(compared, 8);
    // The example's department case: E001's file says FINANCE, his latest career row OPERATNS.
    EXPECT_EQ(vhtest::queryRows(c, "SELECT DEPARTMENT_CODE FROM EMPLOYEE WHERE EMP_NO = 'E001'"), QStringList{"OPERATNS"});
  }
}

}  // namespace

// The multi-database example: both companies import the hub files, each under its own switches,
// and end with the same rows; the last company's switches back the files up and delete them.
TEST(ExampleRun, MultiDatabaseImportsTheHubFilesIntoEachCompany) {
  const QString program = exeDir() + "velkor-hub";
  if (!QFile::exists(program) || !QFile::exists(exeDir() + "velkor-hub-makedb")) GTEST_SKIP() << "program not built";
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
  QTemporaryDir tmp;
  const QString run = tmp.path();
  ASSERT_TRUE(vhtest::layOutMultiDbExample(examples, run));
  const QStringList hubFiles = QDir(run + "/import").entryList(QDir::Files);
  QString output;
  ASSERT_EQ(runTool(program, {}, vhtest::programEnvironment(run), &output), 0) << output.toStdString();

  // Each company's run writes its own part of the system log; two runs within one second share
  // the log's name, so the parts are counted, not the files.
  const QStringList logs = QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files);
  int companiesLogged = 0;
  for (const QString& log : logs) {
    QFile f(run + "/logs/" + log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("Start Auto program"), text.count("Import File Count: 4")) << log.toStdString();
    companiesLogged += int(text.count("Import File Count: 4"));
  }
  EXPECT_EQ(companiesLogged, 2) << logs.join(' ').toStdString();
  for (const char* company : {"ALPHA", "BETA"}) {
    SCOPED_TRACE(company);
    vh::db::Connection c;
    c.ConnectPath = run + "/multi/COMPANY/" + company + "/" + company + ".ADD";
    c.connect();
    EXPECT_EQ(count(c, QString("SELECT COUNT(*) FROM PAYPARA1 WHERE COMPANY = '%1 Company'")
                           .arg(QString(company).left(1) + QString(company).mid(1).toLower())), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO IN ('E001', 'E002', 'E007', 'E008')"), 4);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E007' AND NAME = 'Wong Ka Ho'"), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'TRNSPT' AND ENDDATE IS NULL"), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM EMPLEAVE"), 11);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM EMPLEAVE WHERE EMPCODE = 'E001' AND LEAVE_CODE = 'ANNU' AND \"DAY\" = 2 AND STATUS = 'A'"), 1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM EMPENT WHERE LEAVE_CODE = 'ANNU' AND FIN_PERIOD = '2024'"), 2);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%duplicate of an earlier row%'"), 0);
  }
  // One backup with the last company's switches; every file it read is gone, the workbooks too.
  EXPECT_EQ(QDir(run + "/backup").entryList({"BACKUP_*.ZIP"}, QDir::Files).size(), 1);
  EXPECT_EQ(QDir(run + "/import").entryList({"*.CSV", "*.TXT", "*.XLS", "*.XLSX"}, QDir::Files).join(" ").toStdString(),
            "AB12_Leave_20240105093000.TXT");
  const QStringList processed = QDir(run + "/processed").entryList(QDir::Files);
  for (const QString& f : hubFiles)
    if (!f.endsWith(".TXT")) {
      EXPECT_TRUE(processed.contains(f)) << f.toStdString();
    }
}
