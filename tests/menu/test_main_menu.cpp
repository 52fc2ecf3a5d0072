// The main menu without a person: the switch-selected button's role, the administrative lock,
// what each button and item opens (and says when its screen is not in this version), the
// outbound file name, and screens released when their modal loop ends however it ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/Secrets.h"
#include "menu/MainMenu.h"
#include "menu/MenuRules.h"
#include "menu/ModalScreen.h"
#include "menu/MenuFixture.h"

using vh::ExportRole;
using vhtest::SwitchRows;

namespace {

// Returns a lookup over a copy of the rows that gives the value of the first row whose key is
// exactly equal to the one asked for, or nullopt when no row has it, so a case's switches can be
// handed to the menu rules as the database would answer.
vh::SwitchLookup lookup(const SwitchRows& rows) {
  return [rows](const QString& key) -> std::optional<QString> {
    for (const auto& [k, v] : rows)
      if (k == key) return v;
    return std::nullopt;
  };
}

// One expectation: the switch rows given, the role and caption ChooseExportButton must pick from
// them, and the layout ExportTemplateLayout must give for the same rows.
struct RoleCase {
  SwitchRows switches;
  ExportRole role;
  QString caption;
  QString layout;
};

// Traced from the cases: IMPORT=YES beside EXPORT=QUENBY gives the payroll history import, while
// IMPORT=NO gives the outbound file. An empty or lower-case EXPORT still gives the leave export,
// and with the layout RZ. No EXPORT row at all gives no button.
TEST(MenuRules, TheSwitchesChooseTheExportButtonAndTheTemplateLayout) {
  const RoleCase cases[] = {
      {{{"IMPORT", "YES"}, {"EXPORT", "QUENBY"}}, ExportRole::PayrollHistoryImport, "Import Payroll", "QUENBY"},
      {{{"IMPORT", "yes"}}, ExportRole::None, "", "RZ"},
      {{{"IMPORT", "NO"}, {"EXPORT", "QUENBY"}}, ExportRole::OutboundFile, "MERRIN Export", "QUENBY"},
      {{{"EXPORT", ""}}, ExportRole::LeaveExport, "RZ Export", "RZ"},
      {{{"EXPORT", "quenby"}}, ExportRole::LeaveExport, "RZ Export", "RZ"},
      {{}, ExportRole::None, "", "RZ"},
  };
  // The caption is streamed with each failure so the failing case can be told apart, since two
  // cases share an empty caption.
  for (const RoleCase& c : cases) {
    const vh::ExportButton b = vh::ChooseExportButton(lookup(c.switches));
    EXPECT_EQ(b.Role, c.role) << c.caption.toStdString();
    EXPECT_EQ(b.Caption, c.caption);
    EXPECT_EQ(vh::ExportTemplateLayout(lookup(c.switches)), c.layout) << c.caption.toStdString();
  }
}

// Every upper-case YYYYMMDD becomes the day as yyyyMMdd, so 5 March 2012 gives 20120305 twice. A
// name without it, or with it in lower case, is returned unchanged. The lock compares user names
// exactly, case included.
TEST(MenuRules, OutboundFileNameAndLock) {
  const QDate day(2012, 3, 5);
  EXPECT_EQ(vh::OutboundFileName("OUT_YYYYMMDD_YYYYMMDD.TXT", day), "OUT_20120305_20120305.TXT");
  EXPECT_EQ(vh::OutboundFileName("OUT.TXT", day), "OUT.TXT");
  EXPECT_EQ(vh::OutboundFileName("OUT_yyyymmdd.TXT", day), "OUT_yyyymmdd.TXT");
  EXPECT_TRUE(vh::ShowsParameterSetup("TOPWARDN", "TOPWARDN"));
  EXPECT_FALSE(vh::ShowsParameterSetup("topwardn", "TOPWARDN"));
  EXPECT_FALSE(vh::ShowsParameterSetup("CLERK", "TOPWARDN"));
  // A blank lock setting opens the item to nobody, not to a host that passes no user.
  EXPECT_FALSE(vh::ShowsParameterSetup("", ""));
}

// The menu shown (not modally) on a database with its switches, as a host's DataModule1 has it.
class MainMenuTest : public vhtest::MenuFixture {
 protected:
  // Held by pointer so show() and TearDown can delete one menu before the next database is opened.
  std::unique_ptr<vh::TFormMainSr> menu;
  QString dbPath;
  // Numbers the databases db0, db1, … so each show() in one test opens a module of its own.
  int databases = 0;

  // Tears down in the reverse of show()'s order: the menu, then the loaded secrets, then the
  // fixture.
  void TearDown() override {
    menu.reset();
    vh::Secrets::reset();
    MenuFixture::TearDown();
  }
  // Drops any earlier menu, opens a fresh module with these switches, loads the settings file and
  // shows the menu non-modally so the test keeps control. Default screens leave every button with
  // its "not part of this version" message.
  void show(const SwitchRows& switches, vh::MenuScreens screens = {}) {
    menu.reset();
    const QString name = QStringLiteral("db%1").arg(databases++);
    openModule(name, switches);
    dbPath = path(name);
    vh::Secrets::load(vh::settingsFilePath());
    menu = std::make_unique<vh::TFormMainSr>(nullptr, std::move(screens));
    menu->show();
  }
  // A real press and release through QTest, so the button's click handling runs as for a person.
  void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// The frame's centre may lie at most 2 pixels (x plus y) from the centre of the screen's available
// area. An offset of (1,1) passes; (2,1) fails.
TEST_F(MainMenuTest, ShownWithTheSwitchSelectedButtonAndTheFourFixedOnes) {
  show({{"EXPORT", "QUENBY"}});
  EXPECT_EQ(menu->windowTitle(), "Halvane Interface Version 1.02 14/04/2012");
  EXPECT_EQ(menu->ExportButtonRole(), ExportRole::OutboundFile);
  EXPECT_TRUE(menu->fcshpbtnEXPORT->isVisible());
  EXPECT_EQ(menu->fcshpbtnEXPORT->text(), "MERRIN Export");
  for (QToolButton* b : {menu->Profiles, menu->Utitlity, menu->Reportitem, menu->fcShapeBtn_REINDEX})
    EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
  EXPECT_FALSE(menu->fcShapeBtn2->isVisible());  // the transfer button is never shown
  EXPECT_EQ(menu->size(), QSize(356, 430));
  const QPoint offCentre = menu->frameGeometry().center() - menu->screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
  EXPECT_FALSE(menu->Image1->pixmap().isNull());
}

// A lower-case IMPORT with no EXPORT row leaves the role None and the button hidden.
TEST_F(MainMenuTest, WithoutASwitchTheExportButtonStaysHidden) {
  show({{"IMPORT", "yes"}});
  EXPECT_EQ(menu->ExportButtonRole(), ExportRole::None);
  EXPECT_FALSE(menu->fcshpbtnEXPORT->isVisible());
}

TEST_F(MainMenuTest, ParameterSetupIsShownToTheLockUserOfTheSettingsAlone) {
  struct Case {
    QByteArray user;
    QString settings;
    bool shown;
  } cases[] = {
      {"TOPWARDN", "", true},
      {"topwardn", "", false},
      {"CLERK", "", false},
      {"CHIEF", "[SECURITY]\nMENULOCKUSER=CHIEF\n", true},
      {"TOPWARDN", "[SECURITY]\nMENULOCKUSER=CHIEF\n", false},
  };
  // Each case rewrites the settings and points host word 10 at the user's bytes before a new menu
  // is built. user is a fixture member, so the pointer stays valid while the menu reads it. With
  // empty settings only TOPWARDN, exactly so, sees the item; MENULOCKUSER=CHIEF gives it to CHIEF
  // alone.
  for (const Case& c : cases) {
    writeSettings(c.settings);
    user = c.user;
    words[10] = reinterpret_cast<std::intptr_t>(user.constData());
    show({});
    EXPECT_EQ(menu->FieldMappingSetup1->isVisible(), c.shown) << c.user.constData() << " " << c.settings.toStdString();
    EXPECT_TRUE(menu->MenuItem2->isVisible());
  }
}

// With no screens given, each press must record exactly one box, its own message; clearRecorded
// before each press keeps earlier boxes out.
TEST_F(MainMenuTest, EveryScreenNotInThisVersionSaysSoAndDoesNothingElse) {
  show({{"IMPORT", "YES"}});
  struct Case {
    std::function<void()> press;
    QString message;
  } cases[] = {
      {[&] { click(menu->Utitlity); }, "Import Employee is not part of this version."},
      {[&] { click(menu->Reportitem); }, "Audit Trial Report is not part of this version."},
      {[&] { click(menu->fcshpbtnEXPORT); }, "Import Payroll is not part of this version."},
      {[&] { click(menu->fcShapeBtn_REINDEX); }, "Reindex Tables is not part of this version."},
      {[&] { menu->FieldMappingSetup1->trigger(); }, "Parameter Setup is not part of this version."},
      {[&] { menu->MenuItem2->trigger(); }, "Code Mapping Setup is not part of this version."},
      {[&] { menu->FieldTemplateSetup2->trigger(); }, "Field Template Setup is not part of this version."},
      {[&] { menu->FieldTemplateSetup1->trigger(); }, "Field Template Setup - Export is not part of this version."},
  };
  for (const Case& c : cases) {
    vh::dialogs::clearRecorded();
    c.press();
    EXPECT_EQ(boxes(), QStringList{c.message});
  }
  EXPECT_TRUE(menu->isVisible());
}

// Each screen records what the menu hands it. The import gets the period caption. The import
// template gets an empty layout and the export template gets QUENBY from the switches. The reindex
// gets the database path, after which the menu shows its completion box as the only box.
TEST_F(MainMenuTest, EachButtonAndItemHandsItsScreenWhatTheMenuSets) {
  QStringList calls;
  std::optional<vh::ExportScreenSetup> exportSetup;
  vh::MenuScreens screens;
  screens.EmployeeImport = [&](const QString& caption) { calls << "import " + caption; };
  screens.AuditReport = [&] { calls << "audit"; };
  screens.ParameterSetup = [&] { calls << "parameter"; };
  screens.CodeMappingSetup = [&] { calls << "mapping"; };
  screens.FieldTemplateSetup = [&](const QString& kind, const QString& layout) { calls << "template " + kind + " " + layout; };
  screens.ReindexTables = [&](const QString& connectPath) { calls << "reindex " + connectPath; };
  screens.ExportScreen = [&](const vh::ExportScreenSetup& s) { exportSetup = s; };
  show({{"EXPORT", "QUENBY"}, {"OUTBOUNDFILE", "OUT_YYYYMMDD.TXT"}}, screens);

  click(menu->Utitlity);
  click(menu->Reportitem);
  menu->MenuItem2->trigger();
  menu->FieldTemplateSetup2->trigger();
  menu->FieldTemplateSetup1->trigger();
  click(menu->fcShapeBtn_REINDEX);
  EXPECT_EQ(calls, (QStringList{"import EMPLOYEE INDOUND INTERFACE PROCESS FOR THE PERIOD 201204", "audit", "mapping",
                                "template IMPORT ", "template EXPORT QUENBY", "reindex " + dbPath}));
  EXPECT_EQ(boxes(), QStringList{"- reindex completed -"});

  // The outbound role passes tag 99, hides the date pickers and builds the file name from
  // OUTBOUNDFILE with today's date, so OUT_YYYYMMDD.TXT becomes OUT_ plus the current yyyyMMdd.
  click(menu->fcshpbtnEXPORT);
  ASSERT_TRUE(exportSetup);
  EXPECT_EQ(exportSetup->Tag, 99);
  EXPECT_EQ(exportSetup->Caption, "MERRIN OUTBOUND INTERFAC FOR THE PERIOD 201204");
  EXPECT_TRUE(exportSetup->HideDatePickers);
  EXPECT_EQ(exportSetup->FileName, "OUT_" + QDate::currentDate().toString("yyyyMMdd") + ".TXT");
}

// The RZ switch gives the leave export: tag 100, date pickers shown and no file name at all.
TEST_F(MainMenuTest, TheLeaveExportGetsItsTagAndCaptionAndNoFileName) {
  std::optional<vh::ExportScreenSetup> exportSetup;
  vh::MenuScreens screens;
  screens.ExportScreen = [&](const vh::ExportScreenSetup& s) { exportSetup = s; };
  show({{"EXPORT", "RZ"}}, screens);
  click(menu->fcshpbtnEXPORT);
  ASSERT_TRUE(exportSetup);
  EXPECT_EQ(exportSetup->Tag, 100);
  EXPECT_EQ(exportSetup->Caption, "RZ LEAVE INTERFAC FOR THE PERIOD 201204");
  EXPECT_FALSE(exportSetup->HideDatePickers);
  EXPECT_FALSE(exportSetup->FileName);
}

// The exception's text is shown for each click and no completion box follows. The second click
// still runs the screen, so a failure does not disable the button.
TEST_F(MainMenuTest, AFailingScreenIsReportedAndTheMenuGoesOn) {
  int reindexed = 0;
  vh::MenuScreens screens;
  screens.ReindexTables = [&](const QString&) {
    ++reindexed;
    throw std::runtime_error("Table PSCODE is in use");
  };
  show({}, screens);
  click(menu->fcShapeBtn_REINDEX);
  click(menu->fcShapeBtn_REINDEX);
  EXPECT_EQ(reindexed, 2);
  // No "- reindex completed -" after a failure.
  EXPECT_EQ(boxes(), (QStringList{"Table PSCODE is in use", "Table PSCODE is in use"}));
  EXPECT_TRUE(menu->isVisible());
}

// While the reindex runs (its window handles the window system's events, and the database takes
// no other statement meanwhile), the menu's buttons wait: a click on one opens nothing, another
// reindex does not start, and a close of the menu takes effect once the reindex has ended.
TEST_F(MainMenuTest, WhileTheReindexRunsTheMenuWaitsAndClosesOnlyOnceItHasEnded) {
  // Inside the running reindex the callback presses the other buttons and the reindex button
  // again, then rejects the menu. Only "reindex" is recorded, the menu is still visible at that
  // moment, and it closes after the completion box, with its buttons enabled again.
  QStringList calls;
  vh::MenuScreens screens;
  screens.AuditReport = [&] { calls << "audit"; };
  screens.EmployeeImport = [&](const QString&) { calls << "import"; };
  // Starts true so the check below passes only if the callback ran and saw the menu still shown.
  bool closedMeanwhile = true;
  screens.ReindexTables = [&](const QString&) {
    calls << "reindex";
    for (QToolButton* b : {menu->Reportitem, menu->Utitlity, menu->fcShapeBtn_REINDEX}) click(b);
    menu->reject();
    closedMeanwhile = !menu->isVisible();
  };
  show({}, screens);
  click(menu->fcShapeBtn_REINDEX);
  EXPECT_EQ(calls, QStringList{"reindex"});
  EXPECT_FALSE(closedMeanwhile);
  EXPECT_EQ(boxes(), QStringList{"- reindex completed -"});
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(menu->Reportitem->isEnabled());
}

// The popup's top-left corner sits at the button's left edge, two pixels above its bottom: a
// 30-pixel-high button puts it at y = 28 in button coordinates, mapped to the screen.
TEST_F(MainMenuTest, CodeSetupPopsUpTheSetupMenuAtItsButton) {
  show({});
  click(menu->Profiles);
  ASSERT_TRUE(menu->PopupMenuSetup->isVisible());
  const QPoint corner = menu->Profiles->mapToGlobal(QPoint(0, menu->Profiles->height() - 2));
  EXPECT_EQ(menu->PopupMenuSetup->pos(), corner);
  menu->PopupMenuSetup->close();
}

// ---------------------------------------------------------------------------------------------
// Modal screens

class CountedScreen : public QDialog {
 public:
  // Counts live instances across the test; zero after each call shows the screen was deleted.
  static inline int alive = 0;
  CountedScreen() { ++alive; }
  ~CountedScreen() override { --alive; }
};
// ShowModalScreen sets this while the screen exists and clears it again afterwards.
CountedScreen* FormCounted = nullptr;

class PlainScreen : public QWidget {
 public:
  static inline int alive = 0;
  PlainScreen() { ++alive; }
  ~PlainScreen() override { --alive; }
};
PlainScreen* FormPlain = nullptr;

// Three paths are checked: a dialog ended by accept from inside its loop, a set-up that throws
// (the exception reaches the caller and the screen is still deleted), and a plain widget that runs
// application-modal until closed.
TEST(ModalScreen, ReleasedWhenItsLoopEndsAndWhenItsSetUpFails) {
  bool seen = false;
  vh::ShowModalScreen(FormCounted, [&](CountedScreen& s) {
    // The zero-delay timer fires only once the modal loop handles events, so the check sees the
    // screen while it is running. Using the screen as the context drops the timer if the screen is
    // deleted first.
    QTimer::singleShot(0, &s, [&] {
      seen = FormCounted == &s && s.isModal();
      s.accept();
    });
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(FormCounted, nullptr);
  EXPECT_EQ(CountedScreen::alive, 0);

  EXPECT_THROW(vh::ShowModalScreen(FormCounted, [](CountedScreen&) { throw std::runtime_error("set-up failed"); }),
               std::runtime_error);
  EXPECT_EQ(FormCounted, nullptr);
  EXPECT_EQ(CountedScreen::alive, 0);

  // A window that is not a dialog runs application-modal until it is closed.
  vh::ShowModalScreen(FormPlain, [&](PlainScreen& s) {
    QTimer::singleShot(0, &s, [&] {
      seen = s.isVisible() && s.windowModality() == Qt::ApplicationModal;
      s.close();
    });
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(FormPlain, nullptr);
  EXPECT_EQ(PlainScreen::alive, 0);
}

}  // namespace
