// The progress window on an 800x600 display, where a screen and the main menu under or over it
// leave little room: beside a screen at each corner, with the menu next to it, it covers no title
// bar of either; where no place is clear it covers the least of the title bars, never its
// screen's own, and stays on the display. Places are measured on the frames the X server has.
#include "tests/core/windowed/ProgressWindowOnADisplay.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace x11 = vhtest::x11;
using vh::FormMsg;

namespace {

class ProgressWindowOnASmallDisplay : public vhtest::ProgressWindowUnderAWindowManager {
 protected:
  static std::unique_ptr<QDialog> window(const QString& title) {
    auto w = std::make_unique<QDialog>();
    w->setWindowTitle(title);
    return w;
  }
  static qint64 covered(const QRect& place, const QRect& bar) {
    const QRect i = place.intersected(bar);
    return i.isEmpty() ? 0 : qint64(i.width()) * i.height();
  }
};

// The export screen's frame is 520x134 and the main menu's 360x460: on this display the window
// finds room only under or over the screen, moved along it clear of the menu's title bar.
TEST_F(ProgressWindowOnASmallDisplay, BesideAScreenAtEachCornerWithTheMenuNextToItItCoversNoTitleBar) {
  const QRect display = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(display, QRect(0, 0, 800, 600));
  const auto menu = window(QStringLiteral("Halvane Interface Version 1.02 14/04/2012"));
  const struct {
    const char* corner;
    QRect screenFrame, menuFrame;
  } cases[] = {
      {"top left, the menu under it", QRect(0, 0, 520, 134), QRect(0, 134, 360, 460)},
      {"top right, the menu under it", QRect(280, 0, 520, 134), QRect(440, 134, 360, 460)},
      {"bottom left, the menu over it", QRect(0, 466, 520, 134), QRect(0, 6, 360, 460)},
      {"bottom right, the menu over it", QRect(280, 466, 520, 134), QRect(440, 6, 360, 460)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corner);
    ASSERT_NO_FATAL_FAILURE(showFramedAt(*menu, c.menuFrame));
    ASSERT_NO_FATAL_FAILURE(showScreen(c.screenFrame));
    const QRect place = showProgress(true);
    const auto at = [&] { return ::testing::PrintToString(place); };
    EXPECT_TRUE(display.contains(place)) << at();
    EXPECT_FALSE(place.intersects(titleBar())) << "it covers the screen's title bar: " << at();
    EXPECT_FALSE(place.intersects(titleBarOf(*menu))) << "it covers the main menu's title bar: " << at();
    EXPECT_FALSE(place.intersects(x11::frameOnScreen(*screen))) << "not beside the screen: " << at();
    vh::CloseProgress();
    ASSERT_TRUE(waitFor([] { return !x11::viewable(*FormMsg); }));
  }
}

// A screen as wide as the display and too low to hold the window, with windows over and under it
// whose title bars leave no clear place: the window covers less of their title bars than it
// would right over or right under the screen, none of the screen's own, and stays on the display.
TEST_F(ProgressWindowOnASmallDisplay, WhereNoPlaceIsClearItCoversTheLeastAndNeverItsScreensTitleBar) {
  const QRect display = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(display, QRect(0, 0, 800, 600));
  std::vector<std::unique_ptr<QDialog>> others;
  for (const int top : {0, 120, 360, 480}) {
    others.push_back(window(QStringLiteral("Window at %1").arg(top)));
    ASSERT_NO_FATAL_FAILURE(showFramedAt(*others.back(), QRect(0, top, 800, 120)));
  }
  ASSERT_NO_FATAL_FAILURE(showScreen(QRect(0, 240, 800, 120)));
  const QRect place = showProgress(true);
  const auto at = [&] { return ::testing::PrintToString(place); };
  EXPECT_TRUE(display.contains(place)) << at();
  EXPECT_FALSE(place.intersects(titleBar())) << "it covers the screen's title bar: " << at();
  const QRect frame = x11::frameOnScreen(*screen);
  const QRect over(QPoint(0, frame.top() - 8 - place.height()), place.size()), under(QPoint(0, frame.bottom() + 9), place.size());
  qint64 byPlace = 0, byOver = 0, byUnder = 0;
  for (const auto& w : others) {
    const QRect bar = titleBarOf(*w);
    byPlace += covered(place, bar);
    byOver += covered(over, bar);
    byUnder += covered(under, bar);
  }
  EXPECT_GT(byOver, 0) << "a clear place over the screen: the case shows nothing";
  EXPECT_GT(byUnder, 0) << "a clear place under the screen: the case shows nothing";
  EXPECT_LT(byPlace, std::min(byOver, byUnder)) << at();
}

}  // namespace
