// The work under the progress window as a window manager and a person meet it, all along:
// - a window manager's ping is answered before it would take the program for hung, through the
//   passes and the save of a large leave export (its workbook, its copy and sync beside the
//   target) and while a reindex builds each index over millions of rows, and the menu's other
//   buttons wait meanwhile;
// - a Cancel given during the save is not asked again by a close of the window;
// - an export killed during its save, or while its file is written beside the target, leaves work
//   files that the next export to the same target removes, and that export leaves none.
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "menu/MainMenu.h"
#include "menu/export/FormExportRz.h"
#include "menu/setup/ReindexTables.h"
#include "platform/files/SafeFiles.h"
#include "tests/menu/windowed/ExportScreenUnderAWindowManager.h"
#include "tests/support/PingWatch.h"
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace x11 = vhtest::x11;

namespace {

using vh::menu::ExportResult;
using vhtest::AtEveryStep;
using vhtest::kPingAnsweredWithinMs;
using vhtest::PingWatch;

const QString kSaving = QStringLiteral("saving the workbook"), kBeside = QStringLiteral("writing beside the target");

class WorkUnderTheProgressWindow : public vhtest::ExportScreenUnderAWindowManager {
 protected:
  QTemporaryDir temp;  // the program's temporary folder (TMPDIR)
  QByteArray tmpdirBefore;

  void SetUp() override {
    ExportScreenUnderAWindowManager::SetUp();
    if (IsSkipped()) return;
    tmpdirBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
  }
  void TearDown() override {
    if (!IsSkipped()) {
      vh::files::SetFinishedFileHoldForTesting({});
      if (tmpdirBefore.isNull()) qunsetenv("TMPDIR");
      else qputenv("TMPDIR", tmpdirBefore);
    }
    ExportScreenUnderAWindowManager::TearDown();
  }

  // The leave export of 1,000 employees with `days` approved sick days each, into a workbook of
  // four columns a row (950 days: a workbook of about 14 MB).
  void manyDays(int days) {
    anExportOfMarch();
    templateRow("RZ1", 2, "B", "", "DATE", "dd/mm/yyyy");
    templateRow("RZ1", 3, "C", "N", "DAY");
    templateRow("RZ1", 4, "D", "", "LEAVE_CODE");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, COMPANY_CODE) "
         "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000) "
         "SELECT printf('M%05d', i), 'Many Days ' || i, '2015-01-05', 'EX1' FROM e");
    exec(QStringLiteral("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
                        "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < 1000), "
                        "d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k + 1 < %1) "
                        "SELECT printf('M%05d', i), 'SICK', date('2023-01-01', '+' || k || ' days'), 1, 'Y' FROM e, d")
             .arg(days));
  }
  void showScreenOverTheWholeRange(vh::TFormEXPORT_RZ& form) {
    ASSERT_NO_FATAL_FAILURE(showScreen(form));
    form.wwDBDateTimePicker1->setDate(QDate(2023, 1, 1));
    form.wwDBDateTimePicker2->setDate(QDate(2025, 12, 31));
  }

  // The workbook being saved in a work folder of the temporary folder, as a file shows it.
  static bool savingIn(const QString& temporaryFolder, qint64 atLeast = 0) {
    for (QDirIterator it(temporaryFolder, {QStringLiteral("filled.xlsx")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
      if (QFileInfo(it.next()).size() >= atLeast) return true;
    return false;
  }
  // The export's file beside its target, not yet in place.
  static bool besideTheTarget(const QString& target) {
    const QFileInfo t(target);
    return !QDir(t.path()).entryList({u'.' + t.fileName() + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty();
  }
  // What the export is doing, as its files show (asked from the pings' thread).
  std::function<QString()> whatTheExportDoes() const {
    return [folder = temp.path(), target = target] {
      if (besideTheTarget(target)) return kBeside;
      if (savingIn(folder)) return kSaving;
      return QString();
    };
  }
  // Everything in the temporary folder and beside the target but the target, the database and
  // the files the test put there.
  QStringList workFilesLeft() const {
    QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& f : QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden))
      if (f.endsWith(QLatin1String(".part"))) left << f;
    return left;
  }
};

// A window manager's pings, one after another from the click to "export completed!", are each
// answered in time: through the passes, the save of the workbook, its copy beside the target and
// the sync there.
TEST_F(WorkUnderTheProgressWindow, AWindowManagersPingIsAnsweredInTimeAllThroughTheSaveOfALargeWorkbook) {
  manyDays(950);
  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreenOverTheWholeRange(form));
  std::optional<ExportResult> result;
  {
    PingWatch pings(form.winId(), whatTheExportDoes());
    result = form.ButtonDownloadClick();
    pings.stop();
    EXPECT_GE(pings.count(kSaving), 3) << "too few pings while the workbook was saved";
    EXPECT_LE(pings.longest(), kPingAnsweredWithinMs) << "pings answered late: " << pings.slowerThan(kPingAnsweredWithinMs).toStdString();
  }
  EXPECT_EQ(result, ExportResult::Completed) << boxes.join('\n').toStdString();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("export completed!")});
  EXPECT_GT(QFileInfo(target).size(), 10 << 20);
  EXPECT_EQ(workFilesLeft(), QStringList());
}

// A Cancel clicked while the workbook is saved, then the window manager's close of the progress
// window: the close asks nothing (the Cancel is asked for already), and the export stops with
// its cancel message, the earlier file as it was and no work file left.
TEST_F(WorkUnderTheProgressWindow, ACancelGivenDuringTheSaveIsNotAskedAgainByAClose) {
  manyDays(500);
  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreenOverTheWholeRange(form));
  const auto handleEvents = [] { QCoreApplication::processEvents(); };
  bool cancelled = false, closed = false;
  QString why;
  QElapsedTimer sinceLooked;
  AtEveryStep person([&] {
    // A look at the files costs more than a step: a few looks a second, not one per row.
    if (sinceLooked.isValid() && sinceLooked.elapsed() < 20) return false;
    sinceLooked.start();
    if (!savingIn(temp.path()) || besideTheTarget(target)) return false;
    vh::TFormMsg* msg = vh::FormMsg;
    x11::settledFrame(*msg, handleEvents);
    x11::clickOn(*msg->ButtonCancel);
    cancelled = x11::waitFor([&] { return msg->CancelRequested; }, handleEvents);
    closed = x11::closeThroughTheWindowManager(*msg, x11::CloseBy::TitleBarButton, handleEvents, &why);
    return true;
  });
  boxes.clear();
  const auto result = form.ButtonDownloadClick();
  ASSERT_TRUE(cancelled) << "no Cancel was clicked while the workbook was saved";
  ASSERT_TRUE(closed) << why.toStdString();
  EXPECT_EQ(result, ExportResult::Cancelled) << boxes.join('\n').toStdString();
  EXPECT_FALSE(boxes.contains(QStringLiteral("Terminate processing ?"))) << boxes.join('\n').toStdString();
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), earlierFile());
  EXPECT_EQ(workFilesLeft(), QStringList());
}

// An export killed (as a window manager's "End Process" ends the host) while it saves its workbook,
// and one killed while its file stands whole beside the target before it takes the target's
// place: each leaves its work behind, the earlier file as it was; the next export to the same
// target removes what they left and leaves nothing of its own. Each export killed runs in a
// process of its own, this test program run again.
TEST_F(WorkUnderTheProgressWindow, WhatAnExportKilledLeftIsRemovedByTheNextExport) {
  const QByteArray child = qgetenv("VH_KILLED_EXPORT");
  if (!child.isEmpty()) {
    // The export to be killed, on the database, into the target and with the temporary folder
    // the test gives it.
    anExportOfMarch();
    qputenv("TMPDIR", qgetenv("VH_KILLED_EXPORT_TEMP"));
    target = qEnvironmentVariable("VH_KILLED_EXPORT_TARGET");
    dm.AdsConnection1.disconnect();
    dm.AdsConnection1.ConnectPath = qEnvironmentVariable("VH_KILLED_EXPORT_DATABASE");
    dm.AdsConnection1.connect();
    if (child == "beside")
      vh::files::SetFinishedFileHoldForTesting([](const QString&) {
        std::printf("HELD\n");
        std::fflush(stdout);
        for (;;) pause();
      });
    vh::TFormEXPORT_RZ form;
    ASSERT_NO_FATAL_FAILURE(showScreenOverTheWholeRange(form));
    form.ButtonDownloadClick();
    return;
  }
  manyDays(200);
  // The killed process's own files (its display's, its test folders) stay in a folder of this test.
  const QString childTemp = tmp.filePath(QStringLiteral("child"));
  QDir().mkpath(childTemp);
  for (const bool duringTheSave : {true, false}) {
    SCOPED_TRACE(duringTheSave ? "killed during the save" : "killed while its file stands beside the target");
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VH_KILLED_EXPORT"), duringTheSave ? QStringLiteral("save") : QStringLiteral("beside"));
    env.insert(QStringLiteral("VH_KILLED_EXPORT_TEMP"), temp.path());
    env.insert(QStringLiteral("VH_KILLED_EXPORT_TARGET"), target);
    env.insert(QStringLiteral("VH_KILLED_EXPORT_DATABASE"), dbPath);
    env.insert(QStringLiteral("TMPDIR"), childTemp);
    killed.setProcessEnvironment(env);
    killed.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=WorkUnderTheProgressWindow.WhatAnExportKilledLeftIsRemovedByTheNextExport")});
    ASSERT_TRUE(killed.waitForStarted());
    QByteArray out;
    x11::waitFor(
        [&] {
          out += killed.readAllStandardOutput();
          if (killed.state() == QProcess::NotRunning) return true;
          return duringTheSave ? savingIn(temp.path(), 64 << 10) && !besideTheTarget(target) : out.contains("HELD");
        },
        [&] { killed.waitForReadyRead(10); }, 300000);
    ASSERT_EQ(killed.state(), QProcess::Running) << "the export ended before the moment: " << out.toStdString();
    killed.kill();
    killed.waitForFinished();
    EXPECT_EQ(fileBytes(target), earlierFile());
    EXPECT_FALSE(workFilesLeft().isEmpty()) << "the killed export left nothing to remove";
  }
  vh::TFormEXPORT_RZ form;
  ASSERT_NO_FATAL_FAILURE(showScreenOverTheWholeRange(form));
  boxes.clear();
  EXPECT_EQ(form.ButtonDownloadClick(), ExportResult::Completed) << boxes.join('\n').toStdString();
  EXPECT_TRUE(fileBytes(target).startsWith("PK"));
  EXPECT_EQ(workFilesLeft(), QStringList());
}

// Reindex Tables over 9 million allowance rows: a window manager's pings of the menu are each
// answered in time while every index is dropped and built again, and a click on another of the
// menu's buttons meanwhile does nothing (the database takes no other statement while the reindex
// handles events).
TEST_F(WorkUnderTheProgressWindow, AWindowManagersPingIsAnsweredInTimeWhileAReindexBuildsEachIndex) {
  // The rows go in first and their index after, as fast as the engine makes them.
  exec(QStringLiteral("DROP INDEX \"PSALLW#EMP_NO\""));
  exec(QStringLiteral("INSERT INTO PSALLW (EMP_NO) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 9000000) "
                      "SELECT printf('A%07d', (i * 7919) % 100000) FROM n"));
  exec(QStringLiteral("CREATE INDEX \"PSALLW#EMP_NO\" ON PSALLW (EMP_NO)"));
  vh::MenuScreens screens;
  screens.ReindexTables = [](const QString& connectPath) { vh::setup::ReindexTables(connectPath); };
  vh::TFormMainSr menu(nullptr, screens);
  menu.setWindowModality(Qt::ApplicationModal);
  menu.show();
  const auto handleEvents = [] { QCoreApplication::processEvents(); };
  ASSERT_FALSE(x11::settledFrame(menu, handleEvents).isNull());
  const QPoint report = x11::clientOnScreen(menu).topLeft() + menu.Reportitem->geometry().center();
  std::atomic<bool> reindexing{false};
  {
    PingWatch pings(menu.winId(), [&] { return reindexing ? QStringLiteral("reindexing") : QString(); });
    // A person's click on "Audit Trial Report" once the reindex is well on.
    std::atomic<bool> ended{false};
    std::thread hand([&] {
      while (!ended && pings.count(QStringLiteral("reindexing")) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) x11::clickAt(report);
    });
    boxes.clear();
    reindexing = true;
    menu.fcShapeBtn_REINDEXClick();
    reindexing = false;
    ended = true;
    hand.join();
    pings.stop();
    EXPECT_GE(pings.count(QStringLiteral("reindexing")), 5);
    EXPECT_LE(pings.longest(), kPingAnsweredWithinMs) << "pings answered late: " << pings.slowerThan(kPingAnsweredWithinMs).toStdString();
  }
  EXPECT_EQ(boxes, QStringList{QStringLiteral("- reindex completed -")});
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'PSALLW#EMP_NO'")).toInt(), 1);
  EXPECT_TRUE(menu.Reportitem->isEnabled());
  EXPECT_TRUE(menu.isVisible());
}

}  // namespace
