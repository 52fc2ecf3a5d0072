// A screen the menu shows modally under a window manager: minimising it is not closing it.
#include "menu/ModalScreen.h"

#include "tests/support/WindowSystem.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace x11 = vhtest::x11;

namespace {

// The import screen is such a window (not a dialog): a person who minimises it while it waits to
// start its run, and brings it back, still has the screen, and its run.
TEST(ModalScreenUnderAWindowManager, AMinimisedScreenStaysOpenAndComesBackUntilItIsClosed) {
  if (!x11::whyNot().isEmpty()) GTEST_SKIP() << "needs a display with a window manager: " << x11::whyNot().toStdString();
  QWidget screen;
  screen.setWindowTitle(QStringLiteral("EMPLOYEE INDOUND INTERFACE PROCESS"));
  screen.resize(400, 200);
  enum Stage { Showing, Minimising, Restoring, Closing, Closed } stage = Showing;
  x11::Repeated request;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    const bool framed = x11::frameOnScreen(screen).height() > screen.height();
    switch (stage) {
      case Showing:
        if (framed) stage = Minimising;
        break;
      case Minimising:
        if (!x11::viewable(screen) && screen.isMinimized()) {
          stage = Restoring;
          request.done();
        } else {
          request.ask([&] { x11::minimise(screen); });
        }
        break;
      case Restoring:
        if (framed && !screen.isMinimized()) {
          stage = Closing;
          screen.close();
        } else {
          request.ask([&] { x11::restore(screen); });
        }
        break;
      case Closing:
      case Closed: break;
    }
  });
  person.start(20);
  QTimer::singleShot(30000, &screen, [&] { screen.close(); });  // never waits for ever
  vh::RunModal(screen);
  if (stage == Closing) stage = Closed;
  EXPECT_EQ(stage, Closed) << "the screen's loop ended at stage " << stage;
}

}  // namespace
