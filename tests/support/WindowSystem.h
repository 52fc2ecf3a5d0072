// A virtual X display with a window manager for the tests that need what only a real window
// system gives: frames, placement, minimising, and clicks that come through the server.
// The test program starts it before its application object (tests/support/test_main_windowed.cpp).
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vhtest::x11 {

// Starts Xvfb on a free display of the given size and openbox on it, and points this process (Qt
// and the tools below) at it. False, with the reason in whyNot(), when that cannot be done.
bool startDisplay(const QSize& size = QSize(1024, 768));
// Why the tests of this program cannot run here; empty when the display is up.
QString whyNot();
// Whether Xvfb, openbox and the tools are installed (they are, where install-deps ran).
bool installed();
// Stops the window manager and the display (also done at exit).
void stopDisplay();

// Runs a tool of the display (xdotool, xwininfo, xprop) and gives its standard output.
bool tool(const QString& program, const QStringList& args, QString* out = nullptr);

// The window's frame on the screen as the X server has it: the window and the borders the window
// manager gave it (its _NET_FRAME_EXTENTS). Null when the window is not mapped.
QRect frameOnScreen(const QWidget& window);
// The window itself on the screen as the X server has it; null when it is not mapped.
QRect clientOnScreen(const QWidget& window);
// Waits (handling the program's events with step) until the window's frame stands still where the
// window manager has put it, and gives that frame; null when the window is not on the display.
QRect settledFrame(const QWidget& window, const std::function<void()>& step, int ms = 60000);
// The window is mapped and viewable (not minimised, not hidden).
bool viewable(const QWidget& window);
// The viewable windows whose title is the given one, as the X server lists them now (the ids of
// their X windows). Safe from any thread: a watch of the display can run beside the program.
QStringList viewableWindowsTitled(const QString& title);

// The centre of the close button that the window manager draws on the window's title bar, as
// the X server has the frame's windows: the right-most square button viewable in the title bar.
// Null when the title bar has none (or the window has no frame).
QPoint closeButtonOf(const QWidget& window);
// A property of the window as xprop prints it ("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, ..."), or
// empty when the window has none.
QString propertyOf(const QWidget& window, const QString& name);

// Real clicks through the server (XTEST), as a person's mouse gives them.
void clickAt(const QPoint& global);
void clickOn(const QWidget& widget);  // at its centre, where the server shows it
// Real keys through the server, to the window that has the keyboard: text typed key by key
// ("010120"), and one key or combination as xdotool names it ("Tab", "alt+p", "ctrl+v").
void typeText(const QString& text);
void pressKey(const QString& key);
// Asks the window manager to minimise the window, and to bring it back as a task bar does.
void minimise(const QWidget& window);
void restore(const QWidget& window);

// Closes the window as a person does through the window manager: a click on the close button it
// draws on the title bar, or Alt+F4 once a click on the window has made it the active one. Waits
// (handling the program's events with step) until the window has the window system's close;
// false, saying why, when it did not come.
enum class CloseBy { TitleBarButton, AltF4 };
bool closeThroughTheWindowManager(QWidget& window, CloseBy how, const std::function<void()>& step, QString* why);

// Pings windows as a window manager does (_NET_WM_PING: a window that takes part answers through
// the X server once its program handles its events), through a connection of its own to the X
// server, so that it can wait for the answer from a thread of its own while the program works.
// One thread at a time.
class Pinger {
 public:
  Pinger();
  ~Pinger();
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;
  bool connected() const;
  // Pings the window (its X window id).
  void ping(unsigned long window);
  // Waits at most ms more for the answer to the last ping: the milliseconds since the ping, or -1
  // when none has come by then.
  int answer(int ms);

 private:
  struct Connection;
  Connection* c_;
};

// Presses Esc through the X server on the window, first made the active one by a click on `spot`
// (a widget of it) where it is not, and waits (handling the program's events with step) until
// the key has reached the window; false, saying why, when it did not.
bool pressEscOn(QWidget& window, const QWidget& spot, const std::function<void()>& step, QString* why);

// Calls step (which handles the program's events) until done() holds or ms have passed.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& step, int ms = 15000);
// Makes a request of the window manager (minimise, restore) and waits as waitFor does, asking
// again every second: a request that comes while the manager is still busy with the window
// (framing it) can go unheard.
bool askUntil(const std::function<void()>& request, const std::function<bool()>& done, const std::function<void()>& step,
              int ms = 15000);

// The same for a person played from a timer: ask() at every tick makes the request at once and
// again every second; done() once it is done, before the next request.
class Repeated {
 public:
  void ask(const std::function<void()>& request) {
    if (since_.isValid() && since_.elapsed() < 1000) return;
    request();
    since_.start();
  }
  void done() { since_.invalidate(); }

 private:
  QElapsedTimer since_;
};

}  // namespace vhtest::x11
