// The host entry in the test's own process: the frame built on the host's database with the
// company's date format and the host's words, refused and failed calls that leave nothing
// behind, "Import Employee" giving DataModule1 back to the host, and the transfer library.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "import/run/FormImport.h"
#include "menu/MainMenu.h"
#include "menu/MenuFixture.h"
#include "menu/PayrollTransfer.h"
#include "menu/host/EmployeeImport.h"
#include "menu/host/HostEntry.h"
#include "menu/host/VelkorHubHost.h"

using vhtest::whenOpen;

namespace {

class HostEntryTest : public vhtest::MenuFixture {
 protected:
  // A database with a PAYPARA1 row for the year (none when format is empty).
  QString makeHostDatabase(const QString& name, const QString& format) {
    // Only a null format skips the PAYPARA1 row for 2012. An empty but non-null format is still
    // inserted.
    vhtest::makeDatabase(path(name));
    if (!format.isNull()) {
      vh::db::Connection c;
      c.ConnectPath = path(name);
      c.connect();
      c.execSql("INSERT INTO PAYPARA1 (\"YEAR\", G_DATEFORMAT, COMPANY) VALUES ('2012', :F, 'One')", {{"F", format}});
    }
    return path(name);
  }
  int call(const QString& database) {
    // The path is passed as local 8-bit bytes, and the buffer lives until the call returns.
    const QByteArray p = QFile::encodeName(database);
    return vh::HostFmPayForm(words, p.constData());
  }
  static void closeMenu() {
    // Closes the menu only when one is open.
    if (vh::FormMainSr) vh::FormMainSr->close();
  }
  static void expectFrameGone() {
    EXPECT_EQ(vh::DataModule1, nullptr);
    EXPECT_EQ(vh::FormMsg, nullptr);
    EXPECT_EQ(vh::FormMainSr, nullptr);
  }
};

TEST_F(HostEntryTest, TheMenuRunsOnTheHostsDatabaseWithItsWordsAndTheCompanysDateFormat) {
  struct Case {
    QString format;  // PAYPARA1's G_DATEFORMAT for the year; null: no row
    QString engine;
  } cases[] = {{QString(), "DD/MM/CCYY"}, {"MM/DD/YYYY", "MM/DD/CCYY"}, {"mm/dd/yyyy", "dd/MM/yyyy"}, {"DD/MM/YYYY", "dd/MM/yyyy"}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own database, db0 to db3.
    const QString database = makeHostDatabase(QStringLiteral("db%1").arg(n++), c.format);
    QString engine, shortFormat, connectedTo, payYear;
    std::array<std::intptr_t, 20> seen{};
    std::intptr_t word2 = 0;
    bool shown = false;
    // Runs while the modal menu is up: it records what the open frame holds, then closes the menu
    // so that the call can return.
    whenOpen([&] {
      shown = vh::FormMainSr && vh::FormMainSr->isVisible() && vh::FormMainSr->isModal();
      engine = vh::DataModule1->EngineDateFormat;
      shortFormat = vh::FormatSettings::global().shortDateFormat();
      connectedTo = vh::DataModule1->AdsConnection1.IsConnected() ? vh::DataModule1->AdsConnection1.ConnectPath : "";
      payYear = vh::DataModule1->PayYearText;
      seen = vh::DataModule1->HostContext;
      word2 = vh::FormMsg->HostWord2;
      closeMenu();
    });
    EXPECT_EQ(call(database), VH_MENU_CLOSED);
    EXPECT_TRUE(shown);
    EXPECT_EQ(engine, c.engine) << c.format.toStdString();
    EXPECT_EQ(shortFormat, c.engine);
    EXPECT_EQ(connectedTo, database);
    EXPECT_EQ(payYear, "2012");
    EXPECT_EQ(seen, words);
    EXPECT_EQ(word2, words[1]);
    expectFrameGone();
    // After every call the global short date format is dd/MM/yyyy again, whatever the case set.
    EXPECT_EQ(vh::FormatSettings::global().shortDateFormat(), "dd/MM/yyyy");
  }
}

TEST_F(HostEntryTest, AStartUpFailureShowsTheMessageReleasesTheFrameAndReturnsAStatus) {
  bool menuShown = false;
  whenOpen([&] {
    menuShown = vh::FormMainSr != nullptr;
    closeMenu();
  });
  // A missing database path ends with exactly one message and VH_START_FAILED.
  EXPECT_EQ(call(path("missing")), VH_START_FAILED);
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_TRUE(boxes().first().contains("Database path does not exist")) << boxes().first().toStdString();
  expectFrameGone();
  // The same process opens the menu next time.
  QCoreApplication::processEvents();
  EXPECT_FALSE(menuShown);
  whenOpen([&] {
    menuShown = vh::FormMainSr != nullptr;
    closeMenu();
  });
  EXPECT_EQ(call(makeHostDatabase("db", "DD/MM/YYYY")), VH_MENU_CLOSED);
  EXPECT_TRUE(menuShown);
  expectFrameGone();
}

TEST_F(HostEntryTest, ASecondCallWhileTheMenuIsOpenIsRefusedAndLeavesTheOpenMenuAlone) {
  const QString database = makeHostDatabase("db", "DD/MM/YYYY");
  int inner = -1;
  bool sameFrame = false;
  whenOpen([&] {
    vh::TFormMainSr* menu = vh::FormMainSr;
    vh::TDataModule1* dm = vh::DataModule1;
    // A nested call while the menu is open returns VH_ALREADY_OPEN, shows one message, and leaves
    // the frame pointers and the connection as they were.
    inner = call(database);
    sameFrame = vh::FormMainSr == menu && vh::DataModule1 == dm && dm->AdsConnection1.IsConnected();
    closeMenu();
  });
  EXPECT_EQ(call(database), VH_MENU_CLOSED);
  EXPECT_EQ(inner, VH_ALREADY_OPEN);
  EXPECT_TRUE(sameFrame);
  EXPECT_EQ(boxes(), QStringList{"The menu is already open."});
  expectFrameGone();
}

// ---------------------------------------------------------------------------------------------
// "Import Employee" from the menu

class MenuImportTest : public vhtest::MenuFixture {
 protected:
  // The host's database, and the run's databases that the settings file names.
  void SetUp() override {
    MenuFixture::SetUp();
    QDir().mkpath(path("logs"));
    // The run's database, which has AUTO set and a logs folder, and which the settings file will
    // name. The module itself stays on the host database for 2012 with AdsTablePara open.
    vhtest::makeDatabase(path("run"), {{"AUTO", "YES"}, {"LOGDIR", path("logs")}});
    openModule("host");
    vh::DataModule1->PayYearText = "2012";
    vh::DataModule1->AdsTablePara.Open();
  }
  void expectHostContext() {
    vh::TDataModule1& dm = *vh::DataModule1;
    EXPECT_EQ(dm.AdsConnection1.ConnectPath, path("host"));
    EXPECT_TRUE(dm.AdsConnection1.IsConnected());
    EXPECT_TRUE(dm.AdsTablePara.Active());
    // After a run, every check here must again match the state held before the run.
    EXPECT_EQ(dm.HostContext, words);  // the user word points at the host's own text again
    EXPECT_EQ(dm.HostUserId(), "CLERK");
    EXPECT_EQ(dm.HostPeriod(), 201204);
    EXPECT_EQ(dm.PayYearText, "2012");
    EXPECT_FALSE(dm.AdsConnection2.IsConnected());
  }
};

TEST_F(MenuImportTest, TheRunGoesThroughTheSettingsDatabasesAsTheHostsUserAndGivesTheModuleBack) {
  writeSettings("[PATH]\nDATAPATH=" + path("run") + "\n");
  QString title, runUser, runPath;
  bool tabHidden = false;
  // Seen while the screen is up, and from the database hand-over of the run itself.
  whenOpen([&] {
    ASSERT_TRUE(vh::FormImport);
    title = vh::FormImport->windowTitle();
    // The second tab is expected to be hidden when the screen is opened from the menu.
    tabHidden = !vh::FormImport->PageControl1->isTabVisible(vh::FormImport->PageControl1->indexOf(vh::FormImport->TabSheet2));
    // Connected while the screen is up, so the run's own database hand-over reports the path it
    // opens and the user it runs as.
    QObject::connect(vh::FormImport, &vh::TFormImport::databaseRunning, [&](const QString& p) {
      runPath = p;
      runUser = vh::DataModule1->HostUserId();
    });
  });
  vh::RunEmployeeImportFromMenu("EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD 201204");
  EXPECT_EQ(title, "EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD 201204");
  EXPECT_TRUE(tabHidden);
  EXPECT_EQ(runPath, path("run"));
  EXPECT_EQ(runUser, "CLERK");
  EXPECT_EQ(vh::FormImport, nullptr);
  expectHostContext();
}

TEST_F(MenuImportTest, AFailedRunStillGivesTheModuleBack) {
  writeSettings("[PATH]\nDATAPATH=" + path("nowhere") + "\n");
  // DATAPATH names a folder that does not exist, so the run fails with at least one message.
  vh::RunEmployeeImportFromMenu("caption");
  EXPECT_FALSE(boxes().isEmpty());
  EXPECT_EQ(vh::FormImport, nullptr);
  expectHostContext();
}

TEST_F(MenuImportTest, AHostWithoutAUserRunsAsSystem) {
  writeSettings("[PATH]\nDATAPATH=" + path("run") + "\n");
  // With this word cleared, the run goes as SYSTEM, and HostWord(11) still reads 0 afterwards.
  words[10] = 0;
  vh::DataModule1->HostContext = words;
  QString runUser;
  whenOpen([&] {
    QObject::connect(vh::FormImport, &vh::TFormImport::databaseRunning, [&] { runUser = vh::DataModule1->HostUserId(); });
  });
  vh::RunEmployeeImportFromMenu("caption");
  EXPECT_EQ(runUser, "SYSTEM");
  EXPECT_EQ(vh::DataModule1->HostWord(11), 0);
}

// A second "Import Employee", after the first took every file, finds the import folder empty: it
// says so while its screen is still up, and the screen then closes.
TEST_F(MenuImportTest, ARunWithNothingToImportSaysSoBeforeTheScreenCloses) {
  QDir().mkpath(path("import"));
  // The import folder exists but is empty.
  vhtest::makeDatabase(path("idle"), {{"AUTO", "YES"}, {"LOGDIR", path("logs")}, {"IMPORTDIR", path("import")}});
  writeSettings("[PATH]\nDATAPATH=" + path("idle") + "\n");
  QStringList said;
  bool screenUp = false;
  // Answers every box, and records its text and whether the import screen was visible at that
  // moment.
  vh::dialogs::setResponder([&](const vh::dialogs::Box& b) {
    said << b.text;
    screenUp = vh::FormImport && vh::FormImport->isVisible();
    return true;
  });
  vh::RunEmployeeImportFromMenu("caption");
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  // Exactly one message is expected, opening with a file count of 0, and it must come while the
  // screen is still shown.
  EXPECT_TRUE(said[0].startsWith("Import File Count: 0\n")) << said[0].toStdString();
  EXPECT_TRUE(screenUp);
  EXPECT_EQ(vh::FormImport, nullptr);
  expectHostContext();
}

// ---------------------------------------------------------------------------------------------
// The payroll-transfer library

class TransferTest : public vhtest::MenuFixture {
 protected:
  QString record;
  void SetUp() override {
    MenuFixture::SetUp();
    openModule("db");
    record = path("record.txt");
    // The library is expected to write its calls to the file this variable names. TearDown removes
    // the variable again.
    qputenv("VH_WAGELINK_RECORD", QFile::encodeName(record));
  }
  void TearDown() override {
    qunsetenv("VH_WAGELINK_RECORD");
    MenuFixture::TearDown();
  }
  // The stand-in library built beside the test hosts, copied into folder as the menu names it.
  void placeLibrary(const QString& folder) {
    QDir().mkpath(folder);
    // Copied from beside the test executable into the given folder under the name WAGELINK.DLL.
    const QString built = QCoreApplication::applicationDirPath() + "/menu/hosts/WAGELINK.DLL";
    ASSERT_TRUE(QFile::copy(built, folder + "/WAGELINK.DLL")) << built.toStdString();
  }
  QString recorded() {
    QFile f(record);
    // Empty when the file was never written, which happens when the library did not run.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

TEST_F(TransferTest, TheLibraryOfTheSystemsFolderGetsTheWordsForTheCallAndTheyArePutBackAfter) {
  placeLibrary(path("system"));
  vh::CallPayrollTransfer(*vh::DataModule1, path("system"));
  // One INIT line and one FORM line carrying the host's words and the database path. Afterwards,
  // HostContext must equal the words again.
  EXPECT_EQ(recorded(), "INIT 1 1\nFORM user=CLERK year=2012 period=201204 w15=TRANSFER w16=HALDORN w17=[] w19=0 w2=5002 path=" +
                            path("db") + "\n");
  EXPECT_EQ(vh::DataModule1->HostContext, words);
}

TEST_F(TransferTest, ALibraryOutsideTheSystemsFolderIsNeverLoaded) {
  // One on the working folder and the library search path, none in the system's folder.
  placeLibrary(path("elsewhere"));
  const QString cwd = QDir::currentPath();
  // The library is reachable through the working folder and through LD_LIBRARY_PATH, but the
  // system folder is empty, so loading must fail.
  QDir::setCurrent(path("elsewhere"));
  const QByteArray searchPath = qgetenv("LD_LIBRARY_PATH");
  qputenv("LD_LIBRARY_PATH", QFile::encodeName(path("elsewhere")));
  QDir().mkpath(path("system"));
  try {
    vh::CallPayrollTransfer(*vh::DataModule1, path("system"));
    ADD_FAILURE() << "loaded";
  } catch (const vh::EDLLLoadError& e) {
    EXPECT_STREQ(e.what(), "Unable to load DLL WAGELINK.DLL");
  }
  // Restores the working folder and the search path for the later tests.
  QDir::setCurrent(cwd);
  qputenv("LD_LIBRARY_PATH", searchPath);
  // Nothing was recorded, so the library never ran.
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(vh::DataModule1->HostContext, words);
}

}  // namespace
