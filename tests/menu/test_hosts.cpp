// The shared library in real host programs: a plain C program that loads it with dlopen, and a
// Qt program with an application object of its own. The example laid out as scripts/run-example
// does; the menu driven by the hosts' scripted person.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/Db.h"
#include "tests/app/ProgramRun.h"

namespace {

QString buildDir() { return QCoreApplication::applicationDirPath() + "/.."; }
QString library() { return buildDir() + "/app/libvelkorhub.so"; }
QString hostsDir() { return QCoreApplication::applicationDirPath() + "/menu/hosts"; }

class HostProgramTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString run;

  void SetUp() override {
    if (!QFile::exists(library()) || !QFile::exists(hostsDir() + "/vh-c-host")) GTEST_SKIP() << "hosts not built";
    run = tmp.path();
    const QString examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
    ASSERT_TRUE(vhtest::layOutExample(examples, run));
    QString output;
    const QProcessEnvironment env = vhtest::programEnvironment(run);
    const QString makedb = vhtest::exeDir() + "velkor-hub-makedb";
    ASSERT_EQ(vhtest::runTool(makedb,
                              {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL1", examples + "/seed-payroll1.sql",
                               examples + "/seed-leave-year.sql"},
                              env, &output),
              0)
        << output.toStdString();
    ASSERT_EQ(vhtest::runTool(makedb,
                              {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL2", examples + "/seed-payroll2.sql",
                               examples + "/seed-outbound-file.sql"},
                              env, &output),
              0)
        << output.toStdString();
  }

  // Runs a host with the menu script; its exit code and merged output.
  int host(const QString& program, const QStringList& args, const QString& script, QString* output) {
    QProcessEnvironment env = vhtest::programEnvironment(run);
    env.insert("VH_MENU_SCRIPT", script);
    env.insert("VH_MENU_TIMEOUT", "100");
    return vhtest::runTool(hostsDir() + "/" + program, args, env, output);
  }

  int count(const QString& sql) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    vh::db::Query q(&c, sql);
    q.Open();
    return static_cast<int>(q.FieldAt(0).AsInteger());
  }
};

TEST_F(HostProgramTest, TheCHostImportsFromTheMenuAndTheMenuGoesOnWithTheHostsContext) {
  QString out;
  const int code = host("vh-c-host",
                        {library(), run + "/data/PAYROLL1", "--user", "TOPWARDN", "--period", "201204", "--driver",
                         hostsDir() + "/libvh-menu-driver.so"},
                        "state; click Utitlity; wait FormImport; title FormImport; gone FormImport;"
                        "click Utitlity; wait FormImport; title FormImport; gone FormImport; close FormMainSr",
                        &out);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("BUTTONS: Code Setup|Import Employee|Audit Trial Report|Reindex Tables\n")) << out.toStdString();
  // The lock user sees the administrative item.
  EXPECT_TRUE(out.contains("ITEMS: Parameter Setup|Code Mapping Setup|Field Template Setup|Field Template Setup - Export\n"));
  // The run sets the current month for itself; the second press still shows the host's period.
  EXPECT_EQ(out.count("TITLE FormImport: EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD 201204\n"), 2) << out.toStdString();
  EXPECT_TRUE(out.contains("SCRIPT DONE\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("STATUS 0\nHOST TEXTS UNCHANGED\nUNLOADED 0\n")) << out.toStdString();
  EXPECT_FALSE(out.contains("TIMEOUT"));

  // The run's rows are in the database, and its audit rows name the user at the menu.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO LIKE 'E00_'"), 8);
  EXPECT_GT(count("SELECT COUNT(*) FROM USERAUDIT WHERE USERID = 'TOPWARDN'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM USERAUDIT WHERE USERID <> 'TOPWARDN'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE USERID <> 'TOPWARDN'"), 0);
}

TEST_F(HostProgramTest, TheCHostGetsAStatusForADatabaseThatCannotBeOpenedAndTheNextCallWorks) {
  QString out;
  const int code = host("vh-c-host",
                        {library(), run + "/data/MISSING", "--calls", "2", "--second-database", run + "/data/PAYROLL2",
                         "--driver", hostsDir() + "/libvh-menu-driver.so"},
                        "state; click fcshpbtnEXPORT; wait FormEXPORT_RZ; title FormEXPORT_RZ; close FormEXPORT_RZ;"
                        "gone FormEXPORT_RZ; click Reportitem; wait FormAudit; close FormAudit; gone FormAudit; close FormMainSr",
                        &out);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("MESSAGE: Database path does not exist: " + run + "/data/MISSING")) << out.toStdString();
  EXPECT_TRUE(out.contains("STATUS 1\n")) << out.toStdString();
  // The second call builds a fresh frame: the menu shows, and the clerk does not see the item.
  EXPECT_TRUE(out.contains("BUTTONS: Code Setup|Import Employee|Audit Trial Report|MERRIN Export|Reindex Tables\n"))
      << out.toStdString();
  EXPECT_TRUE(out.contains("ITEMS: Code Mapping Setup|Field Template Setup|Field Template Setup - Export\n")) << out.toStdString();
  // The switch-selected button and the report open their screens, which close back to the menu.
  EXPECT_TRUE(out.contains("TITLE FormEXPORT_RZ: MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201204\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("SCRIPT DONE\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("STATUS 0\nHOST TEXTS UNCHANGED\nUNLOADED 0\n")) << out.toStdString();
}

TEST_F(HostProgramTest, WithoutADisplayTheCHostGetsAStatusInsteadOfAMenuNobodyCouldClose) {
  QProcessEnvironment env = vhtest::programEnvironment(run);
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  QString out;
  const int code = vhtest::runTool(hostsDir() + "/vh-c-host", {library(), run + "/data/PAYROLL1"}, env, &out);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("No display: the menu cannot be shown.\nSTATUS 4\nHOST TEXTS UNCHANGED\nUNLOADED 0\n"))
      << out.toStdString();
}

// A host without an application object that calls from a thread of its own gets 4 and nothing
// of the call is left behind: its next call, from the main thread, shows the menu cleanly.
TEST_F(HostProgramTest, ACallFromAnotherThreadOfTheCHostGetsAStatusAndLeavesTheNextCallUndisturbed) {
  QString out;
  const int code = host("vh-c-host",
                        {library(), run + "/data/PAYROLL1", "--calls", "2", "--other-thread", "1", "--driver",
                         hostsDir() + "/libvh-menu-driver.so"},
                        "state; close FormMainSr", &out);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("The menu must be opened on the host's window thread.\nSTATUS 4\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("BUTTONS: Code Setup|Import Employee|Audit Trial Report|Reindex Tables\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("STATUS 0\nHOST TEXTS UNCHANGED\nUNLOADED 0\n")) << out.toStdString();
  EXPECT_EQ(out.count("STATUS "), 2) << out.toStdString();
  // Qt's complaints about objects or timers of another thread.
  for (const char* warning : {"QObject::", "Timers", "QApplication was not created", "another thread"})
    EXPECT_FALSE(out.contains(QString::fromLatin1(warning))) << warning << "\n" << out.toStdString();
}

TEST_F(HostProgramTest, TheQtHostKeepsItsApplicationAndASecondCallIsRefused) {
  QString out;
  const int code = host("vh-qt-host", {library(), run + "/data/PAYROLL1"},
                        "state; click Reportitem; title FormAudit; host; close FormAudit; close FormMainSr", &out);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("TITLE FormAudit: Audit Trial\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("MESSAGE: The menu is already open.\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("REENTRY STATUS 3\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("STATUS 0\nHOST APPLICATION UNTOUCHED\nUNLOADED 0\n")) << out.toStdString();
}

}  // namespace
