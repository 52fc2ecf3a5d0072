// The screenshots' check that the set-up menu's pop-up stands under its button, as the menu driver
// makes it in a real host under the window manager: both places are read from the display, so a
// pop-up the window system has moved away from where the program put it fails the check.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "tests/app/ProgramRun.h"
#include "tests/support/WindowSystem.h"

namespace x11 = vhtest::x11;

namespace {

TEST(PopUpUnderItsButton, TheCheckReadsTheDisplaySoAPopUpMovedAwayThereIsMisplaced) {
  if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
  const QString hosts = QCoreApplication::applicationDirPath() + "/menu/hosts";
  const QString library = vhtest::exeDir() + "libvelkorhub.so";
  ASSERT_TRUE(QFile::exists(library) && QFile::exists(hosts + "/vh-c-host")) << "hosts not built";
  QTemporaryDir tmp;
  const QString run = tmp.path(), examples = QStringLiteral(VH_SOURCE_DIR) + "/examples";
  ASSERT_TRUE(vhtest::layOutExample(examples, run));
  QString output;
  ASSERT_EQ(vhtest::makeDatabase(examples, run, "data/PAYROLL1", {"seed-payroll1.sql"}, &output), 0) << output.toStdString();
  const struct {
    const char* what;
    const char* move;  // VH_MENU_MOVE_POPUP; empty: left where the program put it
    bool misplaced;
  } cases[] = {
      {"where the program put it", "", false},
      {"moved down by the window system", "0,300", true},
      {"moved aside by the window system", "40,0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = vhtest::programEnvironment(run);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VH_MENU_SCRIPT", "click Profiles; wait PopupMenuSetup; under PopupMenuSetup Profiles; escape; close FormMainSr");
    env.insert("VH_MENU_TIMEOUT", "100");
    if (*c.move) env.insert("VH_MENU_MOVE_POPUP", QString::fromLatin1(c.move));
    QString out;
    const int code = vhtest::runTool(hosts + "/vh-c-host",
                                     {library, run + "/data/PAYROLL1", "--driver", hosts + "/libvh-menu-driver.so"}, env, &out);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("SCRIPT DONE\n")) << out.toStdString();
    EXPECT_EQ(out.contains("MISPLACED: PopupMenuSetup"), c.misplaced) << out.toStdString();
  }
}

}  // namespace
