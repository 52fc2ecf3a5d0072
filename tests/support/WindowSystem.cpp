// The virtual display of the windowed tests: Xvfb and openbox as child processes of the test
// program (they end with it), and the X tools that click and measure on it.
#include "tests/support/WindowSystem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vhtest::x11 {

namespace {

// Process ids of Xvfb and openbox, -1 when not running; stop() sets them back to -1, so
// stopDisplay may run again, as it does from atexit, without signalling anything.
pid_t server = -1, manager = -1;
// Reported by whyNot; only a successful startDisplay clears it.
QString reason = QStringLiteral("the test program did not start a display");
// Set as soon as all five programs are found, even if the display then fails to start, so
// installed() tells a missing tool from a failed start.
bool programsFound = false;

// A child that gets SIGTERM when the test program ends, however it ends, so that no display is
// left running; keepFd stays open in it (Xvfb writes its display number there).
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1) {
  // The parent's id is taken before fork so the child can check below that its parent is still the
  // same process.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, no signal would ever come; a changed parent id
  // shows this, and the child then exits instead of running on alone.
  if (getppid() != parent) _exit(1);
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  // Clearing FD_CLOEXEC keeps this one descriptor open across execv; the pipe was made
  // close-on-exec, so it would otherwise close.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails.
  _exit(127);
}

// Waits for the child after SIGTERM so it is reaped.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// openbox names its check window on the root well before it handles the windows' requests: a
// window the tests map in between is never mapped. Once openbox has started whole, it runs its
// startup command, which marks the root.
const char* const kReadyMark = "_VH_MANAGER_READY";

// True only when xprop's first output line contains "= 1", the value the startup command sets on
// the root.
bool managerReady() {
  FILE* p = popen((std::string("xprop -root ") + kReadyMark + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  char line[256] = {};
  const bool found = std::fgets(line, sizeof line, p) && std::string(line).find("= 1") != std::string::npos;
  pclose(p);
  return found;
}

QString windowId(const QWidget& w) { return QString::number(w.winId()); }

// Reads a "name: number" pair from tool output, so "Width: 640" gives 640; it gives 0 where the
// name is absent.
int field(const QString& text, const QString& name) {
  const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

// The steps run in order: check the tools, start Xvfb, read its display number through a pipe, set
// DISPLAY, start openbox, and wait up to 15 s for its ready mark; each failure sets reason, stops
// whatever started, and returns false.
bool startDisplay(const QSize& size) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  QStringList missing;
  if (xvfb.isEmpty()) missing << QStringLiteral("Xvfb (Debian's xvfb)");
  if (openbox.isEmpty()) missing << QStringLiteral("openbox");
  for (const char* tool : {"xdotool", "xwininfo", "xprop"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) missing << QString::fromLatin1(tool);
  if (!missing.isEmpty()) {
    reason = missing.join(QStringLiteral(", ")) + QStringLiteral(" not installed (bash scripts/install-deps installs them)");
    return false;
  }
  programsFound = true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    reason = QStringLiteral("no pipe for the display's number");
    return false;
  }
  // -noreset: the server would start over each time its last client leaves, as the readiness checks
  // below do before openbox is connected, and drop openbox's connection if it comes in meanwhile.
  const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
  server = spawn({xvfb.toStdString(), "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                 fds[1]);
  // The parent closes its write end so that a read ends with end of file if Xvfb exits without
  // writing its number.
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&pfd, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    stop(server);
    reason = QStringLiteral("Xvfb did not start");
    return false;
  }
  // DISPLAY is set in this process, so openbox, the X tools started later and the Pinger's
  // xcb_connect(nullptr) all use the new server.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  manager = spawn({openbox.toStdString(), "--sm-disable", "--startup",
                   std::string("xprop -root -f ") + kReadyMark + " 32c -set " + kReadyMark + " 1"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!managerReady()) {
    // A non-zero waitpid means openbox has already exited, so waiting longer would not help.
    if (std::chrono::steady_clock::now() > until || waitpid(manager, nullptr, WNOHANG) != 0) {
      stopDisplay();
      reason = QStringLiteral("openbox did not start on display :") + QString::fromStdString(number);
      return false;
    }
    usleep(20000);
  }
  // Registered only on success, so the display is stopped at a normal exit of the test program.
  std::atexit(stopDisplay);
  reason.clear();
  return true;
}

QString whyNot() { return reason; }

bool installed() { return programsFound; }

void stopDisplay() {
  stop(manager);
  stop(server);
}

// Runs the program for up to 10 s; true only for a normal exit with code 0; *out is filled even
// when the run failed.
bool tool(const QString& program, const QStringList& args, QString* out) {
  QProcess p;
  p.start(program, args);
  const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
  return ok;
}

// Absolute position and size of the client area, or a null rectangle where xwininfo fails or the
// window is not viewable, such as when it is unmapped.
QRect clientOnScreen(const QWidget& window) {
  QString info;
  if (!tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window)}, &info) ||
      !info.contains(QLatin1String("IsViewable")))
    return {};
  return QRect(field(info, QStringLiteral("Absolute upper-left X")), field(info, QStringLiteral("Absolute upper-left Y")),
               field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
}

QRect frameOnScreen(const QWidget& window) {
  QString extents;
  const QRect client = clientOnScreen(window);
  if (client.isNull()) return {};
  tool(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId(window), QStringLiteral("_NET_FRAME_EXTENTS")}, &extents);
  const auto m = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
  // Without extents the frame is the client itself; with extents 1, 1, 25, 1, a client at
  // (100,130) of 640x480 becomes a frame at (99,105) of 642x506.
  if (!m.hasMatch()) return client;
  // left, right, top, bottom
  return client.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

bool viewable(const QWidget& window) {
  QString info;
  return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window)}, &info) &&
         info.contains(QLatin1String("IsViewable"));
}

// The title is escaped and anchored, so only exact titles match; xdotool prints one decimal window
// id per line, and no match gives an empty list.
QStringList viewableWindowsTitled(const QString& title) {
  QString ids;
  tool(QStringLiteral("xdotool"),
       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
        u'^' + QRegularExpression::escape(title) + u'$'},
       &ids);
  return ids.split(u'\n', Qt::SkipEmptyParts);
}

QRect settledFrame(const QWidget& window, const std::function<void()>& step, int ms) {
  QRect last, now;
  const bool settled = waitFor(
      [&] {
        // The frame counts as settled when two reads in a row are equal and non-null, with step()
        // run between reads.
        last = std::exchange(now, frameOnScreen(window));
        return !now.isNull() && now == last;
      },
      step, ms);
  return settled ? now : QRect();
}

// The client's parent is taken as the frame; from the frame's tree, square windows at least 8 px
// wide that lie inside the frame and above the client's top are kept, and the centre of the
// viewable one with the right edge furthest right is returned; otherwise a null point.
QPoint closeButtonOf(const QWidget& window) {
  QString tree;
  tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window), QStringLiteral("-tree")}, &tree);
  const auto parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree);
  const QRect client = clientOnScreen(window), frame = frameOnScreen(window);
  // A frame equal to the client means the window manager drew no decorations, so there is nothing
  // to search.
  if (!parent.hasMatch() || client.isNull() || frame == client) return {};
  // The frame's windows, each as "0x... (name): (class)  WxH+x+y  +X+Y" (the last pair on the screen).
  tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), parent.captured(1), QStringLiteral("-tree")}, &tree);
  // Each tree line gives the window id, its size WxH, its offset in the parent, and its absolute
  // +X+Y, which is used for the place.
  const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+).*\\s(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"),
                                QRegularExpression::MultilineOption);
  struct Button {
    QString id;
    QRect place;
  };
  std::vector<Button> buttons;
  for (auto m = line.globalMatch(tree); m.hasNext();) {
    const auto b = m.next();
    const QRect place(b.captured(4).toInt(), b.captured(5).toInt(), b.captured(2).toInt(), b.captured(3).toInt());
    if (place.width() == place.height() && place.width() >= 8 && place.top() >= frame.top() && place.bottom() < client.top() &&
        frame.contains(place))
      buttons.push_back({b.captured(1), place});
  }
  // Sorted by right edge, rightmost first.
  std::sort(buttons.begin(), buttons.end(), [](const Button& a, const Button& b) { return a.place.right() > b.place.right(); });
  for (const Button& b : buttons) {
    QString info;
    if (tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), b.id}, &info) && info.contains(QLatin1String("IsViewable")))
      return b.place.center();
  }
  return {};
}

QString propertyOf(const QWidget& window, const QString& name) {
  QString out;
  if (!tool(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId(window), name}, &out) || out.contains(QLatin1String("not found")))
    return {};
  return out.trimmed();
}

void clickAt(const QPoint& global) {
  // A move waited for (--sync) to where the pointer already stands would wait for ever.
  QString where;
  tool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &where);
  // The replace in the first call also changes `where` for the second call, so both read
  // "X:100"-style pairs from xdotool's "X=100" output.
  const bool there = field(where.replace(u'=', u':'), QStringLiteral("X")) == global.x() && field(where, QStringLiteral("Y")) == global.y();
  if (there) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    return;
  }
  // --sync makes xdotool wait until the pointer has arrived before it clicks.
  tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                                   QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Where the X server shows the widget's window, not where the program last heard it was.
void clickOn(const QWidget& widget) {
  const QWidget& window = *widget.window();
  QString info;
  tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window)}, &info);
  // Places the click from the server's absolute origin of the top-level window plus the widget's
  // centre mapped into that window.
  const QPoint origin(field(info, QStringLiteral("Absolute upper-left X")), field(info, QStringLiteral("Absolute upper-left Y")));
  clickAt(origin + widget.mapTo(&window, widget.rect().center()));
}

void typeText(const QString& text) {
  // Keys are typed 20 ms apart.
  tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void pressKey(const QString& key) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}); }

void minimise(const QWidget& window) {
  tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), windowId(window)});
}

void restore(const QWidget& window) {
  tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), windowId(window)});
}

namespace {

// Counts the closes that come from the window system (spontaneous ones), never the program's own.
class ClosesFromTheWindowSystem : public QObject {
 public:
  explicit ClosesFromTheWindowSystem(QWidget& window) : window_(window) { window_.installEventFilter(this); }
  ~ClosesFromTheWindowSystem() override { window_.removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Close && event->spontaneous()) ++count;
    return false;
  }
  int count = 0;

 private:
  QWidget& window_;
};

// Notes an Esc the window takes, whoever handles it then.
class EscOnTheWindow : public QObject {
 public:
  explicit EscOnTheWindow(QWidget& window) : window_(window) { window_.installEventFilter(this); }
  ~EscOnTheWindow() override { window_.removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) seen = true;
    return false;
  }
  bool seen = false;

 private:
  QWidget& window_;
};

}  // namespace

bool pressEscOn(QWidget& window, const QWidget& spot, const std::function<void()>& step, QString* why) {
  const auto fail = [&](const char* reason) {
    if (why) *why = QString::fromLatin1(reason);
    return false;
  };
  // The Esc filter is installed before any click or key, so an Esc that arrives during activation
  // is not missed.
  EscOnTheWindow esc(window);
  // The key goes wherever the window system's focus is, so an inactive window is first made active
  // by clicking `spot` once its frame has settled.
  if (!window.isActiveWindow()) {
    if (settledFrame(window, step).isNull()) return fail("the window is not on the display");
    clickOn(spot);
    if (!waitFor([&] { return window.isActiveWindow(); }, step)) return fail("a click on the window did not make it the active one");
  }
  pressKey(QStringLiteral("Escape"));
  if (!waitFor([&] { return esc.seen; }, step)) return fail("the Esc did not reach the window");
  return true;
}

// Success only when a spontaneous Close event reaches the window; closes the program makes itself
// are not counted; each wait is bounded and the reason for failure goes to *why.
bool closeThroughTheWindowManager(QWidget& window, CloseBy how, const std::function<void()>& step, QString* why) {
  const auto fail = [&](const char* reason) {
    if (why) *why = QString::fromLatin1(reason);
    return false;
  };
  if (settledFrame(window, step).isNull()) return fail("the window is not on the display");
  // The counter is installed after the frame has settled and before any click, so the close it
  // waits for cannot arrive unseen.
  ClosesFromTheWindowSystem closes(window);
  if (how == CloseBy::TitleBarButton) {
    const QPoint button = closeButtonOf(window);
    if (button.isNull()) return fail("the window manager drew no close button on its title bar");
    clickAt(button);
  } else {
    // The click lands 8 px inside the client's top-left corner, to make the window active before
    // alt+F4 is sent.
    clickAt(clientOnScreen(window).topLeft() + QPoint(8, 8));
    if (!waitFor([&] { return window.isActiveWindow(); }, step)) return fail("a click on the window did not make it the active one");
    pressKey(QStringLiteral("alt+F4"));
  }
  if (!waitFor([&] { return closes.count > 0; }, step)) return fail("the window manager's close did not reach the window");
  return true;
}

// The Pinger's own X connection: the root window it listens on, the two atoms of a ping, the
// number of the last ping sent and when it was sent.
struct Pinger::Connection {
  xcb_connection_t* x = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t protocols = 0, ping = 0;
  uint32_t sent = 0;
  std::chrono::steady_clock::time_point sentAt;

  xcb_atom_t atom(const char* name) const {
    // Interning with only_if_exists 0 creates the atom if needed; a failed reply gives 0, and the
    // reply is freed either way.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
};

Pinger::Pinger() : c_(new Connection) {
  int screen = 0;
  c_->x = xcb_connect(nullptr, &screen);
  // On a connection error the atoms stay 0, so connected() is false and ping and answer do
  // nothing.
  if (xcb_connection_has_error(c_->x)) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_->x));
  // Steps to the screen number that xcb_connect chose from DISPLAY.
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  c_->root = it.data->root;
  c_->protocols = c_->atom("WM_PROTOCOLS");
  c_->ping = c_->atom("_NET_WM_PING");
  // The answer goes to the root window, to whoever listens there for its own news or its windows'
  // (programs differ in which they name; the window manager takes the answers as their redirector).
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_->x, c_->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c_->x);
}

Pinger::~Pinger() {
  xcb_disconnect(c_->x);
  delete c_;
}

bool Pinger::connected() const { return !xcb_connection_has_error(c_->x) && c_->ping != 0; }

void Pinger::ping(unsigned long window) {
  if (!connected()) return;
  // The stamp tells this ping's answer from a late answer to an earlier one.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = c_->protocols;
  message.data.data32[0] = c_->ping;
  // Each ping carries the next counter value; answer() accepts only a reply carrying this same
  // value.
  message.data.data32[1] = ++c_->sent;
  message.data.data32[2] = static_cast<uint32_t>(window);
  c_->sentAt = std::chrono::steady_clock::now();
  // With no event mask the message goes to the client that made the window, and the window's
  // answer goes to the root, where this connection listens.
  xcb_send_event(c_->x, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c_->x);
}

// Returns the milliseconds since the last ping for its matching answer, or -1 once `ms` has passed
// or the connection fails; every other event read here is dropped, including late answers to
// earlier pings.
int Pinger::answer(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_->x)) {
      const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(e);
      // The 0x7f mask clears the bit the X server sets on events sent by another client, which is
      // how an answer arrives.
      const bool ours = (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && answer->type == c_->protocols &&
                        answer->data.data32[0] == c_->ping && answer->data.data32[1] == c_->sent;
      std::free(e);
      if (ours)
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c_->sentAt).count());
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until || !connected()) return -1;
    pollfd pfd{xcb_get_file_descriptor(c_->x), POLLIN, 0};
    // The extra millisecond keeps poll from being called with 0 and spinning while less than 1 ms
    // is left.
    poll(&pfd, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
  }
}

// `done` is checked before each step, so a condition already true returns at once even with ms 0;
// between checks step() runs and 10 ms pass.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& step, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    step();
    QThread::msleep(10);
  }
  return true;
}

bool askUntil(const std::function<void()>& request, const std::function<bool()>& done, const std::function<void()>& step,
              int ms) {
  // The request is repeated each second until done; ms 2500 gives three requests with waits of
  // 1000, 1000 and 500 ms.
  for (int waited = 0; waited < ms; waited += 1000) {
    request();
    if (waitFor(done, step, std::min(1000, ms - waited))) return true;
  }
  return false;
}

}  // namespace vhtest::x11
