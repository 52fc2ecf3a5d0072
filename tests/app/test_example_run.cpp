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
#include "platform/zip/ZipArchive.h"

namespace {

QString exeDir() { return QCoreApplication::applicationDirPath() + "/../app/"; }

int runTool(const QString& exe, const QStringList& args, const QProcessEnvironment& env, QString* output) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(exe, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    return -1;
  }
  *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int count(vh::db::Connection& c, const QString& sql) {
  vh::db::Query q(&c, sql);
  q.Open();
  return static_cast<int>(q.FieldAt(0).AsInteger());
}

TEST(ExampleRun, ImportsTheHubFilesAndLeavesLogsListingAndCopies) {
  const QString program = exeDir() + "velkor-hub";
  const QString makedb = exeDir() + "velkor-hub-makedb";
  if (!QFile::exists(program) || !QFile::exists(makedb)) GTEST_SKIP() << "program not built";
  const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";

  QTemporaryDir tmp;
  const QString run = tmp.path();
  for (const char* sub : {"import", "logs", "processed", "backup", "data"}) QDir().mkpath(run + "/" + sub);
  QFile ini(examples + "/KORVO.Ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  QFile out(run + "/KORVO.Ini");
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QString::fromUtf8(ini.readAll()).replace("@RUN_DIR@", run).toUtf8());
  out.close();
  for (const QString& name : QDir(examples + "/hub").entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(examples + "/hub/" + name, run + "/import/" + name));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VH_SETTINGS_DIR", run);
  QString output;
  for (const char* db : {"payroll1", "payroll2"}) {
    const QString target = run + "/data/" + QString(db).toUpper();
    ASSERT_EQ(runTool(makedb, {"--param", "RUN_DIR=" + run, target, examples + "/seed-" + db + ".sql"}, env, &output), 0)
        << output.toStdString();
  }
  const QStringList hubFiles = QDir(run + "/import").entryList(QDir::Files);
  ASSERT_EQ(runTool(program, {}, env, &output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("Database skipped (INTERFAC/AUTO is not YES) : " + run + "/data/PAYROLL2"))
      << output.toStdString();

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
  // Allowances: the second set's new start date ended the open transport allowance; bad rows
  // (unknown employee, end before start, negative amount) are error rows and store nothing.
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'TRNSPT' AND ENDDATE = '2024-02-29'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'TRNSPT' AND ENDDATE IS NULL"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E001' AND ALLOW_CODE = 'BONUS'"), 1);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM EMP_ALW WHERE EMP_NO = 'E009' OR ALLOW_CODE = 'MEAL' AND EMP_NO = 'E002'"), 0);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM USERAUDIT WHERE TABLE_NAME = 'EMP_ALLW' AND EMP_NO = 'E001'"), 36);
  EXPECT_EQ(count(c1, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%Allowance BONUS Negative amount%'"), 1);
  EXPECT_EQ(count(c2, "SELECT COUNT(*) FROM EMPLOYEE"), 0);
  EXPECT_EQ(count(c2, "SELECT COUNT(*) FROM LOG"), 0);
}

}  // namespace
