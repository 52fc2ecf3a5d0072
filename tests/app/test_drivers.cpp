// The unattended drivers of the import screen: one or two databases from the settings file,
// every company of MCOMPANY_INTERFACE, the AUTO skip, the deletion of the imported files, and
// failures that end the run with a logged message (and the program with a failure status).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "import/run/FormImport.h"
#include "import/SwitchFixtures.h"
#include "tests/support/ShowsAndHides.h"
#include "menu/MainMenu.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/ProgramRun.h"

using vhtest::SwitchRows;

namespace {

const QStringList kImportFiles = {"a.CSV", "b.txt", "c.xlsx", "d.XLS", "keep.doc"};

class DriverTest : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  std::unique_ptr<vh::TFormImport> form;
  QStringList visited;
  bool closed = false;
  std::function<QDateTime()> clock;  // the run's clock; the current time when empty
  std::function<void(const QString&)> onRead;  // what reading a file does besides reading it

  void SetUp() override {
    vh::setSettingsFolder(tmp.path());
    vh::dialogs::clearRecorded();
  }
  void TearDown() override {
    form.reset();
    delete vh::DataModule1;
    vh::setSettingsFolder(QString());
    vh::dialogs::clearRecorded();
  }

  QString path(const QString& name) const { return tmp.filePath(name); }

  // Every database run writes its system log into INTERFAC/LOGDIR and fails without one, so a
  // database meant to run gets a log folder of its own here unless the switches name one.
  QString logDir(const QString& database) const { return path("logs-" + QFileInfo(database).completeBaseName()); }
  void makeDatabase(const QString& database, SwitchRows switches = {}) {
    const bool named = std::any_of(switches.begin(), switches.end(), [](const auto& row) { return row.first == "LOGDIR"; });
    if (!named) {
      QDir().mkpath(logDir(database));
      switches.push_back({"LOGDIR", logDir(database)});
    }
    vhtest::makeDatabase(database, switches);
  }
  QStringList systemLogs(const QString& database) const {
    return QDir(logDir(database)).entryList({"SYSTEMLOG_*.TXT"}, QDir::Files);
  }

  void writeSettings(const QString& text) {
    QFile f(path("KORVO.Ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }

  // The import folder with one file of each kind the drivers delete, and one they leave.
  QString makeImportDir() {
    const QString dir = path("in");
    QDir().mkpath(dir);
    for (const QString& name : kImportFiles) {
      QFile f(dir + "/" + name);
      f.open(QIODevice::WriteOnly);
    }
    return dir;
  }
  // Every file of the import folder forms a set of its own employee file.
  static SwitchRows readAll(const QString& in) {
    return {{"IMPORTDIR", in}, {"IMPORTFILES", in + "/*"}, {"MAIL_LOG", "NO"}};
  }
  QStringList importFilesLeft() const {
    return QDir(path("in")).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  }

  void run() {
    vh::DataModule1 = new vh::TDataModule1();
    form = std::make_unique<vh::TFormImport>();
    form->Timer1.stop();
    form->Session.Clock = clock;
    QObject::connect(form.get(), &vh::TFormImport::databaseRunning, [this](const QString& p) { visited << p; });
    QObject::connect(form.get(), &vh::TFormImport::closed, [this] { closed = true; });
    // Every file a set names is read without a failure: the deletion then depends on the masks,
    // on whether a reader took the file, and on the switches of the database connected last.
    form->Session.ReaderHook = [this](const QString&, const QString&, vh::ImportPass, const QString& file) {
      if (onRead) onRead(file);
      return 1;
    };
    form->Timer1Timer();
  }

  // The run while another program holds the database locked (an exclusive transaction open).
  void runWhileLocked(const QString& database) {
    {
      QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "lock-holder");
      holder.setDatabaseName(vh::db::databaseFileFor(database));
      ASSERT_TRUE(holder.open());
      QSqlQuery lock(holder);
      ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
      run();
      lock.exec("ROLLBACK");
      lock.finish();
      holder.close();
    }
    QSqlDatabase::removeDatabase("lock-holder");
  }

  void expectSucceeded() {
    EXPECT_FALSE(form->RunFailed()) << form->FailureMessage().toStdString();
    EXPECT_TRUE(closed);
  }
};

TEST_F(DriverTest, OneDatabaseRunsAsSystemForThisMonthAndDeletesTheImportFiles) {
  const QString in = makeImportDir();
  SwitchRows a = readAll(in);
  a.push_back({"AUTO", "YES"});
  makeDatabase(path("A"), a);
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");
  run();

  expectSucceeded();
  EXPECT_EQ(visited, QStringList{path("A")});
  EXPECT_EQ(vh::DataModule1->HostUserId(), "SYSTEM");
  const int period = QDate::currentDate().toString("yyyyMM").toInt();
  EXPECT_EQ(vh::DataModule1->HostPeriod(), period);
  EXPECT_EQ(form->windowTitle(), "EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD " + QString::number(period));
  EXPECT_EQ(form->Session.State.FlagField, "PCB_CODE");
  // The text file no reader took stays, and so does a file outside the masks.
  EXPECT_EQ(importFilesLeft(), QStringList({"b.txt", "keep.doc"}));
  EXPECT_TRUE(vh::DataModule1->AdsConnection1.IsConnected());  // stays on the last database
  EXPECT_TRUE(vh::dialogs::recorded().isEmpty());
  EXPECT_EQ(systemLogs(path("A")).size(), 1);  // the database's own run, logged in its LOGDIR
}

// The run's phases each show the progress window and close it again (each file read, each
// employee's leave, as the readers and the leave batch do): the screen holds the window, so one
// window stands through the run where a person sees it, and it goes at the run's end. The leave
// batch's loop steps before it shows the window, and the employee row walk steps with no window
// of its own between phases: neither takes the window off the display.
TEST_F(DriverTest, TheRunKeepsOneProgressWindowUpThroughItsPhases) {
  const QString in = makeImportDir();
  makeDatabase(path("A"), readAll(in));
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");
  vh::TFormMsg window;
  window.Seen = true;  // headless, shown as on a display
  vh::FormMsg = &window;
  vhtest::ShowsAndHides watch;
  window.installEventFilter(&watch);
  int phases = 0;
  onRead = [&](const QString&) {
    for (int employee = 0; employee < 3; ++employee) {
      vh::ShowProgress(2, QStringLiteral("Employee E00") + QString::number(employee));
      vh::StepProgress();
      vh::StepProgress();
      vh::CloseProgress();
      vh::StepProgress();  // the row walk
      vh::StepProgress();  // the leave batch asks whether to go on, then shows the window
      vh::ShowProgress(2, QStringLiteral("Update Employee Leave Entitlement record : E00") + QString::number(employee));
      vh::StepProgress();
      vh::CloseProgress();
      ++phases;
    }
  };
  run();
  expectSucceeded();
  EXPECT_GE(phases, 6);
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(watch.hidden, 1);
  EXPECT_FALSE(window.isVisible());
  vh::FormMsg = nullptr;
}

TEST_F(DriverTest, TwoDatabasesRunInTurnAndTheLastOnesSwitchesPickTheFiles) {
  const QString in = makeImportDir();
  makeDatabase(path("A"), {{"COMID", "X1"}});
  SwitchRows b = readAll(in);
  b.insert(b.end(), {{"FILTERS_EXT", "*.CSV;*.xls"}, {"PAUSE", "1"}});
  makeDatabase(path("B"), b);
  // A path written the Windows way reaches the same folder.
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\nDATAPATH2=" + QDir::toNativeSeparators(path("B")).replace('/', '\\') + "\n");
  run();

  expectSucceeded();
  EXPECT_EQ(visited, QStringList({path("A"), path("B")}));
  EXPECT_EQ(form->Session.State.ComId, "");  // the second database has no customer id of its own
  EXPECT_EQ(importFilesLeft(), QStringList({"b.txt", "c.xlsx", "keep.doc"}));
}

// Two databases logging into one folder in the same second: the later one appends to the text
// logs, and its error listing takes the next free second; nothing of the first is overwritten.
// The unattended import needs no screen: a session alone runs the settings file's databases. Each
// database is read under its own switches: EMPMISC of the first makes only its own employee
// files EMPMISC rows, and its career mode and allowance kind do not reach the second.
TEST_F(DriverTest, ASessionAloneRunsEachDatabaseUnderItsOwnSwitches) {
  const QString in = path("in");
  QDir().mkpath(in);
  QFile(in + "/E_1.CSV").open(QIODevice::WriteOnly);
  SwitchRows a = {{"IMPORTDIR", in}, {"IMPORTFILES", in + "/E_*.CSV"}, {"MAIL_LOG", "NO"}, {"EMPMISC", "YES"}};
  SwitchRows b = {{"IMPORTDIR", in}, {"IMPORTFILES", in + "/E_*.CSV"}, {"MAIL_LOG", "NO"}};
  makeDatabase(path("A"), a);
  makeDatabase(path("B"), b);
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\nDATAPATH2=" + path("B") + "\n");

  vh::DataModule1 = new vh::TDataModule1();
  vh::ImportSession session;
  QStringList kinds;
  session.ReaderHook = [&](const QString&, const QString& kind, vh::ImportPass pass, const QString&) {
    if (pass == vh::ImportPass::Import) kinds << kind;
    return 1;
  };
  ASSERT_TRUE(session.RunUnattendedImport()) << session.FailureMessage().toStdString();
  EXPECT_EQ(kinds, QStringList({"EMPMISC", "EMPLOYEE"}));
  EXPECT_EQ(session.State.EmpKind, "EMPLOYEE");
  EXPECT_EQ(session.State.CareerMode, "STD");
  EXPECT_EQ(session.State.AlwKind, "EMP_ALW");
}

TEST_F(DriverTest, LogsOfTwoDatabasesInTheSameSecondAreKeptBoth) {
  const QString in = makeImportDir();
  QDir().mkpath(path("shared-logs"));
  for (const char* db : {"A", "B"}) {
    SwitchRows rows = readAll(in);
    rows.push_back({"LOGDIR", path("shared-logs")});
    makeDatabase(path(db), rows);
  }
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\nDATAPATH2=" + path("B") + "\n");
  clock = [] { return QDateTime(QDate(2024, 1, 5), QTime(10, 30, 0)); };
  onRead = [this](const QString& file) { form->Session.WriteErrorLog("row error", file, true, "ERROR"); };
  run();
  expectSucceeded();
  const QString logs = path("shared-logs/");
  auto count = [](const QString& file, const QString& text) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).count(text) : -1;
  };
  EXPECT_EQ(count(logs + "SYSTEMLOG_20240105103000.TXT", "Start Auto program Datetime : "), 2);
  EXPECT_EQ(count(logs + "LOG_20240105 103000.TXT", "Start Import routine. Datetime :"), 2);
  EXPECT_TRUE(QFile::exists(logs + "ERRORLOG_20240105 103000.PDF"));
  EXPECT_TRUE(QFile::exists(logs + "ERRORLOG_20240105 103001.PDF"));
}

TEST_F(DriverTest, AutoDecidesWhichDatabasesRunAndWhetherFilesAreDeleted) {
  struct Case {
    SwitchRows first, second;
    QStringList visited;
    bool deleted;
  };
  const std::vector<Case> cases = {
      // The second database skipped: no deletion, although the first was run.
      {{{"AUTO", "YES"}}, {{"AUTO", "NO"}}, {"A"}, false},
      // The first skipped ("yes" is not "YES"), the second run: deletion.
      {{{"AUTO", "yes"}}, {}, {"B"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const QString sub = QString::number(n++);
    const QString in = makeImportDir();
    SwitchRows first = c.first, second = c.second;
    for (const auto& row : readAll(in)) {
      first.push_back(row);
      second.push_back(row);
    }
    makeDatabase(path(sub + "A"), first);
    makeDatabase(path(sub + "B"), second);
    writeSettings("[PATH]\nDATAPATH=" + path(sub + "A") + "\nDATAPATH2=" + path(sub + "B") + "\n");
    visited.clear();
    run();
    expectSucceeded();
    QStringList want;
    for (const QString& v : c.visited) want << path(sub + v);
    EXPECT_EQ(visited, want);
    EXPECT_EQ(importFilesLeft().size(), c.deleted ? 2 : kImportFiles.size());  // b.txt, keep.doc stay
    form.reset();
    delete vh::DataModule1;
  }
}

TEST_F(DriverTest, DbConfigIsCaseSensitive) {
  makeDatabase(path("A"));
  writeSettings("[SETTING]\nDBCONFIG=multidb\n[PATH]\nDATAPATH=" + path("A") + "\n");
  run();
  expectSucceeded();
  EXPECT_EQ(visited, QStringList{path("A")});  // the single-database driver
}

TEST_F(DriverTest, CreationArmsTheOneSecondTimerAndTheRunLeavesTheHostsMenuAlone) {
  makeDatabase(path("A"));
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");
  vh::DataModule1 = new vh::TDataModule1();
  {
    vh::TFormImport screen;
    EXPECT_TRUE(screen.Timer1.isActive());
    EXPECT_TRUE(screen.Timer1.isSingleShot());
    EXPECT_EQ(screen.Timer1.interval(), 1000);
  }
  // A menu that a host entry is showing stays its own: the drivers keep their hidden menu apart.
  vh::TFormMainSr hostMenu;
  vh::FormMainSr = &hostMenu;
  run();
  expectSucceeded();
  EXPECT_EQ(vh::FormMainSr, &hostMenu);
  vh::FormMainSr = nullptr;
}

// The root database lists the companies; each company database is ROOT/COMPANY/<code>/<code>.ADD.
class MultiDbTest : public DriverTest {
 protected:
  QString company(const QString& code) const { return path("root/COMPANY/" + code + "/" + code + ".ADD"); }
  // The system logs the run wrote beside the settings file (when no company had a log open).
  QStringList ownLogs() const { return QDir(tmp.path()).entryList({"SYSTEMLOG_*.TXT"}, QDir::Files); }
  static QString text(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void makeRoot(const QStringList& codes) {
    vhtest::makeDatabase(path("root"));
    vh::db::Connection c;
    c.ConnectPath = path("root");
    c.connect();
    for (const QString& code : codes)
      c.execSql("INSERT INTO MCOMPANY_INTERFACE (COMPANY_CODE) VALUES (:C)", {{"C", code}});
    writeSettings("[SETTING]\nDBCONFIG=MULTIDB\n[PATH]\nDATAPATH=" + path("root") + "\n");
  }
};

TEST_F(MultiDbTest, EveryListedCompanyRunsUnlessAutoSaysNoAndTheLastCompanysSwitchesDelete) {
  const QString in = makeImportDir();
  makeRoot({"C1", "C2", "C3"});
  SwitchRows c1 = readAll(in);
  c1.push_back({"AUTO", "YES"});
  makeDatabase(company("C1"), c1);
  // Without AUTO a company runs; its switches are its own, LOGDIR included.
  QDir().mkpath(path("c2-logs"));
  makeDatabase(company("C2"), {{"LOGDIR", path("c2-logs")}});
  makeDatabase(company("C3"), {{"AUTO", "NO"}, {"IMPORTDIR", in}});
  run();

  expectSucceeded();
  EXPECT_EQ(visited, QStringList({company("C1"), company("C2")}));
  EXPECT_EQ(systemLogs(company("C1")).size(), 1);
  EXPECT_EQ(QDir(path("c2-logs")).entryList({"SYSTEMLOG_*.TXT"}, QDir::Files).size(), 1);
  EXPECT_TRUE(systemLogs(company("C3")).isEmpty());  // skipped: no run, no log
  EXPECT_EQ(form->lblDBNAME->text(), "Processing database : " + company("C3"));
  EXPECT_EQ(vh::DataModule1->HostUserId(), "SYSTEM");
  // Skipped or not, the last company's switches decide: CSV, XLS and XLSX go (the TXT file
  // matches too, but no reader took it).
  EXPECT_EQ(importFilesLeft(), QStringList({"b.txt", "keep.doc"}));
  EXPECT_TRUE(vh::DataModule1->AdsConnection2.isEncrypted("MCOMPANY_INTERFACE"));
}

// A stop between companies is written into the system log of the company run last, or, before any
// company was run, into a system log of the run's own beside the settings file, as well as stderr.
TEST_F(MultiDbTest, AMissingCompanyFolderEndsTheRunBeforeTheRestAndTheLogSaysWhy) {
  const QString in = makeImportDir();
  makeRoot({"C1", "GONE", "C3"});
  makeDatabase(company("C1"), {{"IMPORTDIR", in}});
  makeDatabase(company("C3"), {{"IMPORTDIR", in}});
  testing::internal::CaptureStderr();
  run();
  const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(form->FailureMessage().contains(company("GONE"))) << form->FailureMessage().toStdString();
  EXPECT_EQ(visited, QStringList{company("C1")});
  EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());  // no deletion
  EXPECT_TRUE(closed);  // unattended: the program ends instead of waiting
  EXPECT_TRUE(errors.contains(form->FailureMessage())) << errors.toStdString();
  ASSERT_EQ(systemLogs(company("C1")).size(), 1);
  EXPECT_TRUE(text(logDir(company("C1")) + "/" + systemLogs(company("C1")).first()).contains(form->FailureMessage()));
  EXPECT_TRUE(ownLogs().isEmpty());
}

TEST_F(MultiDbTest, AStopBeforeAnyCompanyRanGoesIntoALogOfTheRunsOwn) {
  const QString in = makeImportDir();
  makeRoot({"C0", "GONE", "C3"});
  makeDatabase(company("C0"), {{"IMPORTDIR", in}, {"AUTO", "NO"}});
  makeDatabase(company("C3"), {{"IMPORTDIR", in}});
  run();

  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(visited.isEmpty());
  EXPECT_TRUE(systemLogs(company("C0")).isEmpty());
  const QStringList own = ownLogs();
  ASSERT_EQ(own.size(), 1);
  const QString log = text(path(own.first()));
  EXPECT_TRUE(log.startsWith("Start Auto program Datetime : ")) << log.toStdString();
  EXPECT_TRUE(log.contains(form->FailureMessage())) << log.toStdString();
  EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());
}

// Another program holding the second company's database locked: the run ends there, and the
// first company's system log says that the database is locked.
TEST_F(MultiDbTest, ACompanyDatabaseLockedBetweenCompaniesIsLogged) {
  const QString in = makeImportDir();
  makeRoot({"C1", "C2"});
  makeDatabase(company("C1"), readAll(in));
  makeDatabase(company("C2"), readAll(in));
  runWhileLocked(company("C2"));

  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(form->FailureMessage().contains("database is locked")) << form->FailureMessage().toStdString();
  EXPECT_EQ(visited, QStringList({company("C1"), company("C2")}));
  EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());
  ASSERT_EQ(systemLogs(company("C1")).size(), 1);
  EXPECT_TRUE(text(logDir(company("C1")) + "/" + systemLogs(company("C1")).first()).contains(form->FailureMessage()));
}

// A company that stops before its own system log is open (no LOGDIR) is named in the line that
// the log of the company run before it gets: that company's settings are not the ones at fault.
TEST_F(MultiDbTest, AStopInALaterCompanyNamesThatCompanyInTheLogItGoesTo) {
  const QString in = makeImportDir();
  makeRoot({"C1", "C2"});
  makeDatabase(company("C1"), readAll(in));
  vhtest::makeDatabase(company("C2"), readAll(in));  // no LOGDIR
  run();

  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(form->FailureMessage().startsWith("Undefined LOGDIR parameter!")) << form->FailureMessage().toStdString();
  ASSERT_EQ(systemLogs(company("C1")).size(), 1);
  const QStringList lines = text(logDir(company("C1")) + "/" + systemLogs(company("C1")).first()).split("\r\n");
  const auto stop = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(form->FailureMessage()); });
  ASSERT_NE(stop, lines.end());
  EXPECT_TRUE(stop->contains(company("C2"))) << stop->toStdString();
}

// The program on a database or company whose LOGDIR folder does not exist, first or after one that
// ran, in each driver: the run ends with status 1, and why it stopped, naming that database, goes
// to stderr and into a system log of the run's own beside the settings file, the log it could not
// create being of no use.
TEST_F(MultiDbTest, AStopThatTheDatabasesOwnLogCannotTakeGoesIntoALogOfTheRunsOwn) {
  const QString exe = vhtest::exeDir() + "velkor-hub";
  if (!QFile::exists(exe)) GTEST_SKIP() << "velkor-hub not built";
  struct Case {
    const char* what;
    bool multi;
    QStringList databases;  // the last one's LOGDIR does not exist
  };
  const Case cases[] = {{"multi-database run, the second company", true, {"C1", "C2"}},
                        {"multi-database run, the first company", true, {"C1"}},
                        {"two-database run, the second database", false, {"A", "B"}},
                        {"one-database run", false, {"A"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& entry : QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      QFileInfo(path(entry)).isDir() ? QDir(path(entry)).removeRecursively() : QFile::remove(path(entry));
    const QString in = makeImportDir();
    QStringList databases;
    for (const QString& name : c.databases) databases << (c.multi ? company(name) : path(name));
    if (c.multi) makeRoot(c.databases);
    else writeSettings("[PATH]\nDATAPATH=" + databases.first() + (databases.size() > 1 ? "\nDATAPATH2=" + databases.last() : QString()) + "\n");
    for (const QString& database : databases) {
      SwitchRows switches = readAll(in);
      if (database == databases.last()) switches.push_back({"LOGDIR", path("no-such-folder")});
      makeDatabase(database, switches);
    }

    QProcess p;
    p.setProcessEnvironment(vhtest::programEnvironment(tmp.path()));
    p.start(exe, {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << errors.toStdString();
    const QString why = "Cannot create file \"" + path("no-such-folder/SYSTEMLOG_");
    EXPECT_TRUE(errors.contains(why)) << errors.toStdString();
    const QStringList own = ownLogs();
    ASSERT_EQ(own.size(), 1) << errors.toStdString();
    const QString log = text(path(own.first()));
    EXPECT_TRUE(log.startsWith("Start Auto program Datetime : ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Run stopped at " + databases.last() + " : " + why)) << log.toStdString();
    if (databases.size() > 1) EXPECT_EQ(systemLogs(databases.first()).size(), 1);  // the database run before it kept its own
    for (const QString& name : kImportFiles) EXPECT_TRUE(QFile::exists(in + "/" + name)) << name.toStdString();
  }
}

// A code refused before any database is named for it leaves the company run before it unnamed.
TEST_F(MultiDbTest, ARefusedCompanyCodeIsNotPutOnTheCompanyRunBeforeIt) {
  const QString in = makeImportDir();
  makeRoot({"C1", "../C1"});
  makeDatabase(company("C1"), readAll(in));
  run();

  EXPECT_TRUE(form->FailureMessage().contains("Invalid company code")) << form->FailureMessage().toStdString();
  ASSERT_EQ(systemLogs(company("C1")).size(), 1);
  const QString log = text(logDir(company("C1")) + "/" + systemLogs(company("C1")).first());
  const QStringList lines = log.split("\r\n");
  const auto stop = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains("Invalid company code"); });
  ASSERT_NE(stop, lines.end()) << log.toStdString();
  EXPECT_FALSE(stop->contains(company("C1"))) << stop->toStdString();
}

// ID2 names one career file, blanks and all: a company whose career box holds it lists that very
// file (kept while the company has not read it), and no file whose name is a piece of it.
TEST_F(MultiDbTest, TheCareerFileOfId2IsListedByItsWholeName) {
  const QString in = makeImportDir();
  for (const char* name : {"pay career.CSV", "career.CSV"}) QFile(in + "/" + name).open(QIODevice::WriteOnly);
  makeRoot({"C1", "C2"});
  // C1 has no employee file this time; its sets would read the career file of ID2.
  makeDatabase(company("C1"), {{"IMPORTDIR", in}, {"IMPORTFILES", in + "/E_*.CSV"}, {"EMP_FILE", "YES"},
                               {"ID2", in + "/pay career.CSV"}, {"MAIL_LOG", "NO"}});
  makeDatabase(company("C2"), readAll(in));
  run();

  expectSucceeded();
  EXPECT_EQ(importFilesLeft().join(", ").toStdString(), "b.txt, keep.doc, pay career.CSV");
}

// An empty company list imports nothing and says so: a message, a log of the run's own, and the
// program's exit status 2.
TEST_F(MultiDbTest, AnEmptyCompanyListIsAFailureWithAMessage) {
  const QString in = makeImportDir();
  makeRoot({});
  run();

  const QString message = "No company is listed in MCOMPANY_INTERFACE of " + path("root") + ": no company database was imported.";
  EXPECT_FALSE(form->RunFailed());
  EXPECT_TRUE(form->NoCompanyListed());
  EXPECT_EQ(vh::dialogs::recorded(), QStringList{message});
  EXPECT_TRUE(closed);
  const QStringList own = ownLogs();
  ASSERT_EQ(own.size(), 1);
  EXPECT_TRUE(text(path(own.first())).contains(message));
  EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());

  const QString exe = QCoreApplication::applicationDirPath() + "/../app/velkor-hub";
  if (!QFile::exists(exe)) GTEST_SKIP() << "velkor-hub not built";
  QString output;
  EXPECT_EQ(vhtest::runTool(exe, {}, vhtest::programEnvironment(tmp.path()), &output), 2) << output.toStdString();
  EXPECT_TRUE(output.contains(message)) << output.toStdString();
}

TEST_F(MultiDbTest, ACompanyCodeCannotLeadOutOfTheCompanyFolder) {
  makeRoot({"../root"});
  run();
  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(form->FailureMessage().contains("Invalid company code"));
  EXPECT_TRUE(visited.isEmpty());
}

// Bad input: each failure reaches the driver, is recorded and written to stderr (and to the run's
// system log while a database's run has it open), and the run ends there with a failure status.
TEST_F(DriverTest, FailuresEndTheRunWithTheirMessageLogged) {
  const QDateTime at(QDate(2024, 1, 5), QTime(10, 30, 0));
  struct Case {
    const char* name;
    std::function<void(DriverTest&)> prepare;
    QString boxStart;     // the first recorded box starts with this
    QString openRunLog;   // the database whose system log is open when the failure comes, if any
  };
  const std::vector<Case> cases = {
      {"no settings file", [](DriverTest&) {}, "No database path given PATH ", {}},
      {"missing folder",
       [](DriverTest& t) { t.writeSettings("[PATH]\nDATAPATH=" + t.path("nowhere") + "\n"); },
       "Database path does not exist: ", {}},
      {"not a payroll database",
       [](DriverTest& t) {
         QDir().mkpath(t.path("empty"));
         t.writeSettings("[PATH]\nDATAPATH=" + t.path("empty") + "\n");
       },
       "Not a payroll database: ", {}},
      {"log folder missing",
       [](DriverTest& t) {
         t.makeDatabase(t.path("N"), {{"IMPORTDIR", t.makeImportDir()}, {"LOGDIR", t.path("no-such-folder")}});
         t.writeSettings("[PATH]\nDATAPATH=" + t.path("N") + "\n");
       },
       "Cannot create file \"" + path("no-such-folder/SYSTEMLOG_"), {}},
      {"run log cannot be created",
       [at](DriverTest& t) {
         t.makeDatabase(t.path("L"), {{"IMPORTDIR", t.makeImportDir()}, {"IMPORTFILES", "*.CSV"}});
         // A folder where the run log goes makes its creation fail after the system log is open.
         QDir().mkpath(t.logDir(t.path("L")) + "/LOG_20240105 103000.TXT");
         t.clock = [at] { return at; };
         t.writeSettings("[PATH]\nDATAPATH=" + t.path("L") + "\n");
       },
       "Cannot create file \"" + logDir(path("L")) + "/LOG_20240105 103000.TXT\"", path("L")},
      // After the last database, its system log closed: the failure is written into it, naming
      // the setting, and no file is deleted.
      {"PAUSE not a number",
       [at](DriverTest& t) {
         t.makeDatabase(t.path("P"), {{"IMPORTDIR", t.makeImportDir()}, {"PAUSE", "half"}});
         t.clock = [at] { return at; };
         t.writeSettings("[PATH]\nDATAPATH=" + t.path("P") + "\n");
       },
       "Setting INTERFAC/PAUSE 'half' is not a whole number of milliseconds", path("P")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock = nullptr;
    c.prepare(*this);
    closed = false;
    vh::dialogs::clearRecorded();
    testing::internal::CaptureStderr();
    run();
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

    // A failed run is what makes the program end with a failure status.
    EXPECT_TRUE(form->RunFailed());
    ASSERT_FALSE(form->FailureMessage().isEmpty());
    const QStringList boxes = vh::dialogs::recorded();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.first().startsWith(c.boxStart)) << boxes.first().toStdString();
    EXPECT_EQ(boxes.last(), form->FailureMessage());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(errors.contains(form->FailureMessage())) << errors.toStdString();
    if (!c.openRunLog.isEmpty()) {
      EXPECT_FALSE(form->Session.State.SystemLogFile.isOpen());
      QFile systemLog(logDir(c.openRunLog) + "/SYSTEMLOG_20240105103000.TXT");
      ASSERT_TRUE(systemLog.open(QIODevice::ReadOnly));
      EXPECT_TRUE(QString::fromUtf8(systemLog.readAll()).contains(form->FailureMessage()));
    }
    if (QDir(path("empty")).exists()) {
      EXPECT_TRUE(QDir(path("empty")).isEmpty());  // nothing written there
    }
    if (QDir(path("in")).exists()) {
      EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());
    }
    form.reset();
    delete vh::DataModule1;
    QFile::remove(path("KORVO.Ini"));
  }
  clock = nullptr;
}

// A database without INTERFAC/LOGDIR has nowhere to log its run: the run ends there, before any
// later database, log or deletion.
TEST_F(DriverTest, ADatabaseWithoutLogDirEndsTheRun) {
  const QString in = makeImportDir();
  vhtest::makeDatabase(path("A"), {{"IMPORTDIR", in}});
  makeDatabase(path("B"), {{"IMPORTDIR", in}});
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\nDATAPATH2=" + path("B") + "\n");
  run();

  const QString message = "Undefined LOGDIR parameter! Line 0";
  EXPECT_TRUE(form->RunFailed());
  EXPECT_EQ(form->FailureMessage(), message);
  EXPECT_EQ(vh::dialogs::recorded(), QStringList{message});
  EXPECT_TRUE(closed);
  EXPECT_EQ(visited, QStringList{path("A")});
  EXPECT_TRUE(systemLogs(path("B")).isEmpty());
  EXPECT_EQ(importFilesLeft().size(), kImportFiles.size());
}

// The program itself: the run's outcome is its exit status, and a failure's text reaches stderr.
TEST_F(DriverTest, ProgramExitStatusFollowsTheRun) {
  const QString exe = QCoreApplication::applicationDirPath() + "/../app/velkor-hub";
  if (!QFile::exists(exe)) GTEST_SKIP() << "velkor-hub not built";
  auto runProgram = [&](QString* errors) {
    QProcess p;
    p.setProcessEnvironment(vhtest::programEnvironment(tmp.path()));
    p.start(exe, {});
    EXPECT_TRUE(p.waitForFinished(60000));
    *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
  };
  QString errors;
  makeDatabase(path("A"));
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");
  EXPECT_EQ(runProgram(&errors), 0) << errors.toStdString();

  writeSettings("[PATH]\nDATAPATH=" + path("nowhere") + "\n");
  EXPECT_NE(runProgram(&errors), 0);
  EXPECT_TRUE(errors.contains(" PATH " + path("nowhere"))) << errors.toStdString();
}

}  // namespace

namespace {

// Another program holding the payroll database locked.
TEST_F(DriverTest, ALockedDatabaseIsReportedAsLocked) {
  makeDatabase(path("A"), readAll(makeImportDir()));
  writeSettings("[PATH]\nDATAPATH=" + path("A") + "\n");
  runWhileLocked(path("A"));
  EXPECT_TRUE(form->RunFailed());
  EXPECT_TRUE(form->FailureMessage().contains("database is locked")) << form->FailureMessage().toStdString();
}

}  // namespace
