// The scripted person at the hosted menu.
#include "MenuDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

QWidget* visibleWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == name) return w;
  return nullptr;
}

template <class T>
T* visibleChild(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (T* child : top->findChildren<T*>(name))
      if (child->isVisible()) return child;
  }
  return nullptr;
}

QMenu* openPopup() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
  return nullptr;
}

// The window with the frame the window manager gave it, as the window system has it now.
QRect framed(QWidget* w) {
  QWindow* window = w->windowHandle();
  return window ? w->geometry().marginsAdded(window->frameMargins()) : w->frameGeometry();
}

// A window the window manager has not framed yet. Pop-up menus and frameless windows never are.
QWidget* unframedWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
        w->windowFlags().testFlag(Qt::FramelessWindowHint))
      continue;
    if (framed(w) == w->geometry()) return w;
  }
  return nullptr;
}

bool underX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Runs a tool of the display (xwininfo, xdotool); its standard output, empty when it fails.
QString displayTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Where the display shows the widget now: its window's place as the X server has it (xwininfo),
// and the widget's place inside its window. Qt's own idea of a window's place (mapToGlobal)
// follows the window manager's moves only once the program has heard of them, and a window the
// display shows elsewhere would pass a check made with it. Without X, where Qt has it.
QPoint onServer(const QWidget* w) {
  const QWidget* window = w->window();
  if (!underX()) return w->mapToGlobal(QPoint(0, 0));
  const QString info = displayTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
  const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)")).match(info);
  const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s*(-?\\d+)")).match(info);
  if (!x.hasMatch() || !y.hasMatch()) return w->mapToGlobal(QPoint(0, 0));
  return QPoint(x.captured(1).toInt(), y.captured(1).toInt()) + w->mapTo(window, QPoint(0, 0));
}

// The window stands where the window manager has put it, and the program knows it: framed, and
// at the place Qt has for it. A pop-up opened from a button of a window not yet placed would be
// put beside where the button was, not where it is. Only under X: elsewhere nothing places it.
bool placed(QWidget* w) {
  if (!underX()) return true;
  return framed(w) != w->geometry() && onServer(w) == w->geometry().topLeft();
}

QMessageBox* openBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

}  // namespace

void driverPrint(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

MenuDriver::MenuDriver(const QString& script, QObject* parent) : QObject(parent) {
  for (const QString& s : script.split(u';', Qt::SkipEmptyParts))
    if (!s.trimmed().isEmpty()) steps_ << s.trimmed();
  const int seconds = qEnvironmentVariableIntValue("VH_MENU_TIMEOUT");
  if (seconds > 0) timeoutMs_ = seconds * 1000;
  clock_.start();
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, &MenuDriver::tick);
  timer_.start();
}

// Re-entered from nested modal loops: the step index moves on before a step can block.
void MenuDriver::tick() {
  if (running_) return;
  if (next_ >= steps_.size()) return timer_.stop();
  if (clock_.elapsed() > timeoutMs_) {
    driverPrint(QStringLiteral("TIMEOUT at: ") + steps_.at(next_));
    next_ = steps_.size();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    return;
  }
  const QString s = steps_.at(next_);
  const qsizetype space = s.indexOf(u' ');
  const QString verb = space < 0 ? s : s.left(space);
  const QString arg = space < 0 ? QString() : s.mid(space + 1).trimmed();
  if (!stepClock_.isValid()) stepClock_.start();
  running_ = true;
  const bool done = step(verb, arg);
  running_ = false;
  if (done) stepClock_.invalidate();
  if (done && ++next_ == steps_.size()) driverPrint(QStringLiteral("SCRIPT DONE"));
  // What was seen may be gone by the next tick (a run's message): the step after it runs now.
  if (done && verb == u"seen" && next_ < steps_.size()) tick();
}

bool MenuDriver::step(const QString& verb, const QString& arg) {
  if (verb == u"click") {
    auto* button = visibleChild<QAbstractButton>(arg);
    if (!button || !button->isEnabled() || !windowPlaced(button->window())) return false;
    // Queued, so that the modal loop the click opens runs from the event loop, not from here.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    return true;
  }
  if (verb == u"press") {
    // Through the window system, as a person's mouse: the X server delivers the click to
    // whatever window stands there, and Qt drops it when a modal window blocks that one.
    auto* button = visibleChild<QAbstractButton>(arg);
    if (!button || !button->isEnabled() || !windowPlaced(button->window())) return false;
    const QPoint at = onServer(button) + button->rect().center();
    const int rc = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                                 QStringLiteral("click"), QStringLiteral("1")});
    driverPrint(QStringLiteral("PRESS ") + arg + (rc == 0 ? QString() : QStringLiteral(" FAILED (xdotool %1)").arg(rc)));
    return true;
  }
  if (verb == u"item") {
    QMenu* popup = openPopup();
    if (!popup) return false;
    for (QAction* action : popup->actions()) {
      if (action->objectName() != arg || !action->isVisible()) continue;
      const QPoint at = popup->actionGeometry(action).center();
      QTimer::singleShot(0, popup, [popup, at] { QTest::mouseClick(popup, Qt::LeftButton, {}, at); });
      return true;
    }
    driverPrint(QStringLiteral("NO ITEM: ") + arg);
    return true;
  }
  if (verb == u"pick") {
    const qsizetype space = arg.indexOf(u' ');
    auto* list = visibleChild<QComboBox>(arg.left(space));
    if (!list) return false;
    const int at = list->findText(arg.mid(space + 1));
    if (at < 0) {
      driverPrint(QStringLiteral("NO ENTRY: ") + arg);
      return true;
    }
    QTimer::singleShot(0, list, [list, at] {
      list->setCurrentIndex(at);
      emit list->activated(at);
    });
    return true;
  }
  if (verb == u"seen") {
    const qsizetype space = arg.indexOf(u' ');
    const QString name = space < 0 ? arg : arg.left(space);
    const QString text = space < 0 ? QString() : arg.mid(space + 1).trimmed();
    if (auto* edit = visibleChild<QPlainTextEdit>(name)) return edit->toPlainText().contains(text);
    if (auto* label = visibleChild<QLabel>(name)) return label->text().contains(text);
    return false;
  }
  if (verb == u"date") {  // date NAME dd/MM/yyyy: a date box set as a person types it
    const qsizetype space = arg.indexOf(u' ');
    auto* box = visibleChild<QDateEdit>(space < 0 ? arg : arg.left(space));
    const QDate date = QDate::fromString(arg.mid(space + 1).trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!box) return false;
    if (space < 0 || !date.isValid()) {
      driverPrint(QStringLiteral("BAD DATE: ") + arg);
      return true;
    }
    box->setDate(date);
    return true;
  }
  if (verb == u"wait") return visibleWindow(arg) != nullptr;
  if (verb == u"under") {
    // under POPUP BUTTON: the pop-up stands under its button as the X server shows them: its left
    // edge at the button's, its top 2 pixels above the button's foot.
    const qsizetype space = arg.indexOf(u' ');
    QWidget* popup = visibleWindow(arg.left(space));
    auto* button = visibleChild<QAbstractButton>(arg.mid(space + 1).trimmed());
    if (!popup || !button) return false;
    // VH_MENU_MOVE_POPUP=DX,DY, to try this check: the window system moves the pop-up that far
    // from where the program put it, once, and the check looks at once, before the program has
    // heard of the move (as when a window manager has just placed a window).
    const QStringList move = qEnvironmentVariable("VH_MENU_MOVE_POPUP").split(u',');
    if (move.size() == 2 && underX() && !popupMoved_) {
      popupMoved_ = true;
      const QPoint to = onServer(popup) + QPoint(move[0].toInt(), move[1].toInt());
      displayTool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowmove"), QString::number(popup->winId()), QString::number(to.x()), QString::number(to.y())});
      driverPrint(QStringLiteral("MOVED: %1 to %2,%3").arg(arg.left(space)).arg(to.x()).arg(to.y()));
    }
    const QPoint at = onServer(popup), foot = onServer(button) + QPoint(0, button->height() - 2);
    if (at == foot) return true;
    if (stepClock_.elapsed() < 3000) return false;
    driverPrint(QStringLiteral("MISPLACED: %1 at %2,%3, its button's foot at %4,%5")
                    .arg(arg.left(space)).arg(at.x()).arg(at.y()).arg(foot.x()).arg(foot.y()));
    return true;
  }
  if (verb == u"gone") return visibleWindow(arg) == nullptr;
  if (verb == u"title") {
    QWidget* w = visibleWindow(arg);
    if (!w) return false;
    driverPrint(QStringLiteral("TITLE ") + arg + QStringLiteral(": ") + w->windowTitle());
    return true;
  }
  if (verb == u"state") {
    QWidget* menu = visibleWindow(QStringLiteral("FormMainSr"));
    if (!menu) return false;
    QStringList buttons, items;
    for (QAbstractButton* b : menu->findChildren<QAbstractButton*>())
      if (b->isVisible()) buttons << b->text();
    for (QMenu* popup : menu->findChildren<QMenu*>())
      for (QAction* a : popup->actions())
        if (a->isVisible()) items << a->text();
    driverPrint(QStringLiteral("BUTTONS: ") + buttons.join(u'|'));
    driverPrint(QStringLiteral("ITEMS: ") + items.join(u'|'));
    return true;
  }
  if (verb == u"ok") {
    QMessageBox* box = openBox();
    if (!box) return false;
    driverPrint(QStringLiteral("BOX: ") + box->text());
    QAbstractButton* button = box->defaultButton();
    if (!button) button = box->buttons().value(0);
    QTimer::singleShot(0, box, [button] { if (button) QTest::mouseClick(button, Qt::LeftButton); });
    return true;
  }
  if (verb == u"box") return openBox() != nullptr;
  if (verb == u"drain") {
    if (!visibleWindow(arg)) return true;
    if (QMessageBox* box = openBox()) {
      driverPrint(QStringLiteral("BOX: ") + box->text());
      QTimer::singleShot(0, box, [box] { box->accept(); });
    }
    return false;
  }
  if (verb == u"escape") {
    QMenu* popup = openPopup();
    if (!popup) return false;
    QTimer::singleShot(0, popup, [popup] { QTest::keyClick(popup, Qt::Key_Escape); });
    return true;
  }
  if (verb == u"shot") {
    // Under a window manager a window just shown gets its frame, its place in the stack and its
    // first paint a moment later: the shot waits for the frames (a few seconds at most) and then a
    // little more, so that it shows the screens as a person sees them.
    if (qEnvironmentVariable("VH_SHOT_DIR").isEmpty()) return true;
    QWidget* unframed = unframedWindow();
    // A pop-up is not framed: it is shot once the X server shows it where the program put it.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!unframed && w->isVisible() && w->windowType() == Qt::Popup && onServer(w) != w->geometry().topLeft()) unframed = w;
    if (unframed && stepClock_.elapsed() < 3000) return false;
    if (!unframed && !settled_.isValid()) settled_.start();
    if (settled_.isValid() && settled_.elapsed() < 300) return false;
    settled_.invalidate();
    if (unframed) driverPrint(QStringLiteral("SHOT UNFRAMED: ") + arg + QStringLiteral(" (window ") + unframed->objectName() + u')');
    shot(arg);
    return true;
  }
  if (verb == u"host") {
    if (HostStep) QTimer::singleShot(0, this, [this] { HostStep(); });
    return true;
  }
  if (verb == u"close") {
    QWidget* w = visibleWindow(arg);
    if (!w) return false;
    QTimer::singleShot(0, w, [w] { w->close(); });
    return true;
  }
  if (verb == u"text") {
    const qsizetype space = arg.indexOf(u' ');
    auto* edit = visibleChild<QLineEdit>(space < 0 ? arg : arg.left(space));
    if (!edit) return false;
    edit->setText(space < 0 ? QString() : arg.mid(space + 1).trimmed());
    return true;
  }
  driverPrint(QStringLiteral("UNKNOWN STEP: ") + verb);
  return true;
}

// A window waited for until the window manager has placed it and it has stood still there a
// moment; after 3 seconds (no window manager) the step goes on.
bool MenuDriver::windowPlaced(QWidget* w) {
  if (!placed(w)) {
    placedSince_.invalidate();
    return stepClock_.elapsed() >= 3000;
  }
  if (!placedSince_.isValid()) placedSince_.start();
  if (placedSince_.elapsed() < 200 && stepClock_.elapsed() < 3000) return false;
  placedSince_.invalidate();
  return true;
}

// The screen around the visible windows (pop-up menus and message boxes included).
void MenuDriver::shot(const QString& name) {
  const QString dir = qEnvironmentVariable("VH_SHOT_DIR");
  if (dir.isEmpty()) return;
  QRect area;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) {
      area |= framed(w);
      w->repaint();  // a busy screen (a running import) may not have painted what it shows
    }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || area.isEmpty()) return;
  area = area.adjusted(-12, -12, 12, 12).intersected(screen->geometry());
  const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  QDir().mkpath(dir);
  const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
  driverPrint((picture.save(file) ? QStringLiteral("SHOT: ") : QStringLiteral("SHOT FAILED: ")) + file);
}
