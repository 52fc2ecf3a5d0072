// The progress window over a modal screen as a window manager gives them (Xvfb with openbox):
// minimised with its screen it hides and comes back with it and its Cancel still takes a click
// through the X server; it stands in the same place at every show; and over a screen as big as
// the import screen it covers neither the screen's title bar nor its buttons. Places are measured
// on the frames the X server has.
#include "tests/core/windowed/ProgressWindowOnADisplay.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;
using vh::FormMsg;
using vhtest::ProgressWindowUnderAWindowManager;

namespace {

TEST_F(ProgressWindowUnderAWindowManager, MinimisedWithItsScreenItHidesAndComesBackWithItAndItsCancelTakesAClick) {
  showScreen(QRect(60, 60, 420, 200));
  showProgress(true);
  ASSERT_EQ(FormMsg->parentWidget(), screen.get());

  EXPECT_TRUE(minimise(*screen, [&] { return !x11::viewable(*screen) && !x11::viewable(*FormMsg); }))
      << "screen viewable " << x11::viewable(*screen) << ", progress window viewable " << x11::viewable(*FormMsg);
  EXPECT_EQ(FormMsg->parentWidget(), screen.get()) << "the minimised screen gave its progress window away";

  // The work closes and shows its window again meanwhile, as the export does after its query.
  vh::CloseProgress();
  vh::ShowProgressWithCancel(100, QStringLiteral("Export data in progress!"));
  x11::waitFor([] { return false; }, step, 500);
  EXPECT_FALSE(x11::viewable(*FormMsg)) << "shown again, it must wait with its minimised screen";

  EXPECT_TRUE(restore(*screen, [&] { return x11::viewable(*screen) && x11::viewable(*FormMsg); }))
      << "screen viewable " << x11::viewable(*screen) << ", progress window viewable " << x11::viewable(*FormMsg);
  ASSERT_EQ(FormMsg->parentWidget(), screen.get());

  settledFrame(*FormMsg);
  x11::clickOn(*FormMsg->ButtonCancel);
  EXPECT_TRUE(waitFor([] { return FormMsg->CancelRequested; })) << "the click on Cancel did not reach it";
  EXPECT_FALSE(vh::StepProgress());
}

// Closed while its screen is minimised, it stays closed when the screen comes back; shown again,
// it comes up in its place and still goes with the screen.
TEST_F(ProgressWindowUnderAWindowManager, ClosedWhileItsScreenIsMinimisedItStaysClosedAndComesBackInItsPlaceWhenShown) {
  showScreen(QRect(60, 60, 420, 200));
  const QRect place = showProgress(true);
  ASSERT_TRUE(minimise(*screen, [&] { return screen->isMinimized() && !x11::viewable(*FormMsg); }));
  vh::CloseProgress();
  ASSERT_TRUE(restore(*screen, [&] { return x11::viewable(*screen) && !screen->isMinimized(); }));
  x11::waitFor([] { return false; }, step, 500);
  EXPECT_FALSE(x11::viewable(*FormMsg)) << "the closed progress window came back with its screen";
  EXPECT_FALSE(FormMsg->isVisible());

  EXPECT_EQ(showProgress(true), place);
  EXPECT_TRUE(minimise(*screen, [&] { return !x11::viewable(*screen) && !x11::viewable(*FormMsg); }));
  EXPECT_TRUE(restore(*screen, [&] { return x11::viewable(*screen) && x11::viewable(*FormMsg); }));
}

// The export shows its window before its query and again for its passes: Cancel must not move
// from under the pointer. The window stays in one place, beside its screen.
TEST_F(ProgressWindowUnderAWindowManager, ShownAgainAndAgainItStaysInOnePlaceBesideItsScreen) {
  showScreen(QRect(60, 60, 420, 200));
  QList<QRect> places;
  for (int i = 0; i < 4; ++i) {
    places << showProgress(true);
    vh::CloseProgress();
    ASSERT_TRUE(waitFor([] { return !x11::viewable(*FormMsg); }));
  }
  for (const QRect& place : places) {
    EXPECT_EQ(place, places.first()) << "shows: " << places.size();
    EXPECT_FALSE(place.intersects(x11::frameOnScreen(*screen)));
  }
}

// On a 1024x768 display a screen the size of the import screen (640x591, frame included) leaves
// room beside it only where it stands near an edge; in the middle the progress window with its
// Cancel row finds room nowhere, the smaller one without it still just fits under it.
TEST_F(ProgressWindowUnderAWindowManager, OverAScreenAsBigAsTheImportScreenItCoversNeitherItsTitleBarNorItsButtons) {
  enum Where { Below, Above, Inside };
  const struct {
    const char* what;
    QRect screenFrame;
    bool buttonsAcrossTheFoot;
    bool withCancel;
    Where where;
  } cases[] = {
      {"at the display's top", QRect(192, 0, 640, 591), false, true, Below},
      {"at the display's foot", QRect(192, 177, 640, 591), false, true, Above},
      {"at the display's foot, without Cancel", QRect(192, 177, 640, 591), false, false, Above},
      {"in the middle", QRect(192, 88, 640, 591), false, true, Inside},
      {"in the middle, without Cancel", QRect(192, 88, 640, 591), false, false, Below},
      {"in the middle, buttons across its foot", QRect(192, 88, 640, 591), true, true, Inside},
  };
  const QRect display = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(display, QRect(0, 0, 1024, 768));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    showScreen(c.screenFrame, c.buttonsAcrossTheFoot);
    const QRect place = showProgress(c.withCancel);
    const QRect frame = x11::frameOnScreen(*screen);
    const QRect client = screen->geometry();
    const auto at = [&] { return ::testing::PrintToString(place); };
    EXPECT_TRUE(display.contains(place)) << at();
    EXPECT_FALSE(place.intersects(titleBar())) << "it covers the screen's title bar: " << at();
    for (const QRect& b : buttons()) EXPECT_FALSE(place.intersects(b)) << "it covers a button at " << b.x() << "," << b.y() << ": " << at();
    switch (c.where) {
      case Below: EXPECT_GT(place.top(), frame.bottom()) << at(); break;
      case Above: EXPECT_LT(place.bottom(), frame.top()) << at(); break;
      case Inside:
        EXPECT_TRUE(client.contains(place)) << at();
        if (!c.buttonsAcrossTheFoot) EXPECT_LE(client.bottom() - place.bottom(), 16) << "not at its lower edge: " << at();
        break;
    }
    vh::CloseProgress();
    ASSERT_TRUE(waitFor([] { return !x11::viewable(*FormMsg); }));
  }
}

// The main menu stays in sight under the screen it opened: beside a screen at the display's right
// edge, level with the menu's title bar, the progress window stands on the screen's left, moved
// down the screen's side past the menu's title bar; beside the screen still, and clear of its own.
TEST_F(ProgressWindowUnderAWindowManager, BesideAScreenAtTheDisplaysRightEdgeItLeavesTheMenusTitleBarInSight) {
  QDialog menu;
  menu.setObjectName(QStringLiteral("FormMainSr"));
  menu.setWindowTitle(QStringLiteral("Halvane Interface Version 1.02 14/04/2012"));
  // The menu's frame centred on the display, as the menu centres itself.
  ASSERT_NO_FATAL_FAILURE(showFramedAt(menu, QRect(332, 144, 360, 460)));
  const QRect menuTitleBar = titleBarOf(menu);
  ASSERT_GT(menuTitleBar.height(), 0);
  for (const int top : {menuTitleBar.top(), menuTitleBar.top() - 40, menuTitleBar.top() + 8}) {
    SCOPED_TRACE(top);
    ASSERT_NO_FATAL_FAILURE(showScreen(QRect(1024 - 520, top, 520, 180)));
    const QRect place = showProgress(true);
    const QRect frame = x11::frameOnScreen(*screen);
    const auto at = [&] { return ::testing::PrintToString(place); };
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(place)) << at();
    EXPECT_FALSE(place.intersects(menuTitleBar)) << "it covers the main menu's title bar: " << at();
    EXPECT_LT(place.right(), frame.left()) << "not on the screen's left: " << at();
    EXPECT_TRUE(place.bottom() >= frame.top() && place.top() <= frame.bottom()) << "not beside the screen: " << at();
    vh::CloseProgress();
    ASSERT_TRUE(waitFor([] { return !x11::viewable(*FormMsg); }));
  }
}

// Shown and stepped once before a phase that handles no events for a while (a query's sort, the
// saving of a workbook), the window is drawn on the display at that step: the display shows what
// the window draws, not a black window the program has not painted yet.
TEST_F(ProgressWindowUnderAWindowManager, ShownAndSteppedOnceBeforeALongPhaseItIsOnTheDisplayAsItDrawsItself) {
  showScreen(QRect(60, 60, 420, 200));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    vh::ShowProgressWithCancel(100, QStringLiteral("Export data in progress! (%1)").arg(round));
    vh::StepProgress();
    QThread::msleep(300);  // the phase, handling no events
    const QRect client = FormMsg->geometry();
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, client.x(), client.y(), client.width(), client.height()).toImage();
    const QImage drawn = FormMsg->grab().toImage().convertToFormat(shown.format());
    ASSERT_EQ(shown.size(), drawn.size());
    int black = 0, differ = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) black += (shown.pixel(x, y) & 0xffffff) == 0;
    // Its text, which each round changes, as the window draws it (the bar has moved on by a step,
    // and the pointer a test left over Cancel shades it on the display).
    const QRect text = FormMsg->Label1->geometry();
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x) differ += shown.pixel(x, y) != drawn.pixel(x, y);
    const int all = shown.width() * shown.height();
    EXPECT_LT(black, all / 20) << black << " of " << all << " pixels black on the display";
    EXPECT_EQ(differ, 0) << differ << " pixels of its text differ from the window's own image";
    vh::CloseProgress();
    ASSERT_TRUE(waitFor([] { return !x11::viewable(*FormMsg); }));
  }
}

}  // namespace
