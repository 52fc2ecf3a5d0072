// The progress window and its three routines. Stepping is also where the program
// handles its pending events during a long loop, the Esc question included.
#include "core/ProgBar.h"

#include "platform/dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vh {

TFormMsg* FormMsg = nullptr;

namespace {

// A step of 1; past the maximum the bar starts over at the minimum instead of sticking. A bar
// being seen would repaint itself at once for every step; it is only marked for the next drawing.
void stepBar(QProgressBar* bar) {
  const int next = std::max(bar->value(), bar->minimum()) + 1;
  const bool drawLater = bar->isVisible() && bar->updatesEnabled();
  if (drawLater) bar->setUpdatesEnabled(false);
  bar->setValue(next > bar->maximum() ? bar->minimum() : next);
  if (drawLater) bar->setUpdatesEnabled(true);  // marks it for the next drawing
}

// The window a loop has up where nobody sees it: it is up in name only.
const TFormMsg* upUnseen = nullptr;

// A window that becomes visible takes its range, keeping its position within it.
void takeRange(TFormMsg& window) {
  QProgressBar* bar = window.ProgressBar1;
  const int pos = bar->value();
  bar->setRange(0, window.ProgressMax);
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

}  // namespace

namespace {
const int kWidth = 436, kHeight = 53, kButtonRow = 32;
}  // namespace

void ShowProgressWithCancel(int Max, const QString& Text) {
  if (!FormMsg) return;
  FormMsg->ButtonCancel->show();
  FormMsg->setFixedSize(kWidth, kHeight + kButtonRow);
  ShowProgress(Max, Text);
}

namespace {

// A screen shown modally blocks input to every window that is not its own, so the progress window
// of work run under it belongs to that screen while it is shown: its Cancel button then takes the
// clicks. It is shown without taking the keyboard from the screen, whose Esc and close button
// keep working as they do without it, and it stands beside the screen, clear of its buttons.
// Minimised, the screen takes its own windows along (the window manager hides them with it and
// brings them back with it): the window stays the screen's until it is closed or the screen is.
class OwnerWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FormMsg && FormMsg->parent() == watched) {
      // A screen being minimised is hidden too, by the window system (a spontaneous hide).
      if (event->type() == QEvent::Hide && !event->spontaneous())
        Disown();
      else if (event->type() == QEvent::WindowStateChange)
        FollowOwner(*static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
  }
  static OwnerWatch& instance() {
    static auto* watch = new OwnerWatch;  // lives with the program, as the screens it watches
    return *watch;
  }
  // Back to a window of its own, which no screen's release takes with it.
  static void Disown() {
    if (!FormMsg || !FormMsg->parentWidget()) return;
    FormMsg->parentWidget()->removeEventFilter(&instance());
    const bool shown = FormMsg->isVisible();
    FormMsg->setParent(nullptr, FormMsg->windowFlags());
    FormMsg->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!shown) return;
    MinimisedAs(nullptr);
    FormMsg->show();
  }
  // Minimised and restored with its screen while it is shown, where the window manager does not
  // do it already (or has not yet: the work may show the window again the moment the screen goes).
  static void FollowOwner(const QWidget& owner) {
    if (FormMsg->isVisible()) MinimisedAs(&owner);
  }
  // Minimised as its screen is. Only for a window shown or about to be: the window system shows a
  // window that stops being minimised.
  static void MinimisedAs(const QWidget* owner) {
    const bool minimised = owner && owner->isMinimized();
    if (minimised != FormMsg->isMinimized()) FormMsg->setWindowState(FormMsg->windowState() ^ Qt::WindowMinimized);
  }
};

// The borders and title bar that the window manager puts around a window (none before it is
// shown, or without a window manager).
QMargins frameMargins(const QWidget& w) {
  const QWindow* window = w.windowHandle();
  return window ? window->frameMargins() : QMargins();
}

// Inside the screen at its lower edge, clear of its buttons: left, right or centred along the
// edge, else raised above the buttons in the way.
QRect InsideAtLowerEdge(const QWidget& owner, const QSize& size, int gap) {
  const QRect inside = owner.geometry().adjusted(gap, gap, -gap, -gap);
  QList<QRect> buttons;
  for (const QAbstractButton* b : owner.findChildren<QAbstractButton*>())
    if (b->isVisible() && b->window() == &owner) buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  const int xs[] = {inside.left(), inside.right() + 1 - size.width(), inside.center().x() - size.width() / 2};
  for (int y = inside.bottom() + 1 - size.height(); y >= inside.top();) {
    int raised = y;
    for (const int x : xs) {
      const QRect place(QPoint(x, y), size);
      bool clear = true;
      for (const QRect& b : buttons)
        if (place.intersects(b)) {
          clear = false;
          raised = std::min(raised, b.top() - gap - size.height());
        }
      if (clear) return place;
    }
    if (raised >= y) break;
    y = raised;
  }
  return QRect(QPoint(inside.left(), inside.bottom() + 1 - size.height()), size);
}

// The title bars of the program's windows on the display (the screen's own among them): the
// progress window leaves them in sight, so that no window of the program loses its caption and
// its buttons under it.
QList<QRect> TitleBars() {
  QList<QRect> bars;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == FormMsg || !w->isVisible() || w->isMinimized() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
      continue;
    const QMargins m = frameMargins(*w);
    if (m.top() <= 0) continue;
    const QRect frame = w->geometry().marginsAdded(m);
    bars << QRect(frame.left(), frame.top(), frame.width(), m.top());
  }
  return bars;
}

// Beside the screen: to its right, else to its left, else under it, else over it, on the display
// area of its screen and clear of the title bars of the program's windows: level with the screen's
// top (or its left edge) where that is clear, else moved along the screen's side as little as
// takes it past the title bars in the way. Where none fits, inside the screen at its lower edge.
// Measured on the frames the window manager gives them (the window's own before it has one: as
// the screen's). The place is given for the window itself (not its frame), which a window manager
// keeps as given: the same screen gives the same place each time the window is shown.
void PlaceBeside(QWidget& owner) {
  const int gap = 8;
  const QMargins ownerFrame = frameMargins(owner);
  QMargins frame = frameMargins(*FormMsg);
  if (frame.isNull()) frame = ownerFrame;
  const QRect area = owner.screen() ? owner.screen()->availableGeometry() : QRect();
  const QRect around = owner.geometry().marginsAdded(ownerFrame);
  const QSize size = FormMsg->size().grownBy(frame);
  const QList<QRect> bars = TitleBars();
  const auto fits = [&](const QRect& place) {
    if (!area.isEmpty() && !area.contains(place)) return false;
    for (const QRect& bar : bars)
      if (place.intersects(bar)) return false;
    return true;
  };
  // Along a side: the place level with the screen first, then those just past a title bar, the
  // nearest first; each still beside the screen.
  const auto along = [&](const QRect& level, bool vertical) -> std::optional<QRect> {
    const int start = vertical ? level.top() : level.left();
    const int extent = vertical ? size.height() : size.width();
    QList<int> offsets{start};
    for (const QRect& bar : bars)
      offsets << (vertical ? QList<int>{bar.bottom() + 1 + gap, bar.top() - gap - extent}
                           : QList<int>{bar.right() + 1 + gap, bar.left() - gap - extent});
    std::stable_sort(offsets.begin(), offsets.end(), [&](int a, int b) { return std::abs(a - start) < std::abs(b - start); });
    for (const int o : offsets) {
      const QRect place = vertical ? QRect(QPoint(level.left(), o), size) : QRect(QPoint(o, level.top()), size);
      const bool beside = vertical ? place.bottom() >= around.top() && place.top() <= around.bottom()
                                   : place.right() >= around.left() && place.left() <= around.right();
      if (beside && fits(place)) return place;
    }
    return std::nullopt;
  };
  const struct {
    QRect level;
    bool vertical;  // moved up or down the screen's side, or along its top or foot
  } sides[] = {
      {QRect(QPoint(around.right() + 1 + gap, around.top()), size), true},
      {QRect(QPoint(around.left() - gap - size.width(), around.top()), size), true},
      {QRect(QPoint(around.left(), around.bottom() + 1 + gap), size), false},
      {QRect(QPoint(around.left(), around.top() - gap - size.height()), size), false},
  };
  QRect chosen;
  for (const auto& side : sides)
    if (const std::optional<QRect> place = along(side.level, side.vertical)) {
      chosen = *place;
      break;
    }
  if (chosen.isNull()) chosen = InsideAtLowerEdge(owner, size, gap);
  FormMsg->setGeometry(QRect(chosen.topLeft() + QPoint(frame.left(), frame.top()), FormMsg->size()));
}

// Called just before the window is shown. Shown while its screen is minimised, it waits
// minimised too and comes back with the screen.
void TakeOwner() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == FormMsg) return;
  if (modal && FormMsg->parentWidget() == modal) {
    if (!FormMsg->isVisible()) OwnerWatch::MinimisedAs(modal);
    return;
  }
  OwnerWatch::Disown();
  if (!modal) {
    if (!FormMsg->isVisible()) OwnerWatch::MinimisedAs(nullptr);
    return;
  }
  const bool shown = FormMsg->isVisible();
  FormMsg->setParent(modal, FormMsg->windowFlags());  // still a window of its own, now the screen's
  FormMsg->setAttribute(Qt::WA_ShowWithoutActivating, true);
  modal->installEventFilter(&OwnerWatch::instance());
  PlaceBeside(*modal);
  OwnerWatch::MinimisedAs(modal);
  if (shown) FormMsg->show();
}

}  // namespace

void ShowProgress(int Max, const QString& Text) {
  if (!FormMsg) return;
  FormMsg->setWindowTitle(QStringLiteral("Progress Bar"));
  FormMsg->ProgressMax = Max;
  FormMsg->Label1->setText(Text);
  if (!FormMsg->Seen) {
    // Up in name only; it takes its range as a window that becomes visible does.
    if (upUnseen != FormMsg) takeRange(*FormMsg);
    upUnseen = FormMsg;
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) TakeOwner();
  FormMsg->show();  // modeless: the caller goes on
}

// While a window is up, all pending events (its drawing, keys and clicks from the window system)
// are handled at most every 50 ms over the whole run: a loop that steps once per row, or shows
// and closes the window once per employee, would otherwise draw it thousands of times a second.
// A window shown after a pause is drawn at its first step, before the work goes on. Key events
// already posted to the program are delivered at every step, so Esc is heard at once.
namespace {
const int kEventsEveryMs = 50;
QElapsedTimer sinceEvents;  // since all pending events were last handled while a window was up
}  // namespace

bool StepProgress() {
  const bool up = FormMsg && (FormMsg->Seen ? FormMsg->isVisible() : upUnseen == FormMsg);
  if (!up) {
    QCoreApplication::processEvents();
  } else if (!sinceEvents.isValid() || sinceEvents.elapsed() >= kEventsEveryMs) {
    QCoreApplication::processEvents();
    sinceEvents.restart();
  } else {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::KeyPress);
  }
  if (!FormMsg) return true;
  stepBar(FormMsg->ProgressBar1);
  return !FormMsg->CancelRequested;
}

void CloseProgress() {
  if (!FormMsg) return;
  FormMsg->CancelRequested = false;
  FormMsg->close();
  OwnerWatch::Disown();
  FormMsg->ButtonCancel->hide();
  FormMsg->setFixedSize(kWidth, kHeight);
}

TFormMsg::TFormMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ProgressBar1(new QProgressBar(this)),
      Label1(new QLabel(this)),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      Seen(dialogs::hasDisplay()) {
  setObjectName(QStringLiteral("FormMsg"));
  setWindowTitle(QStringLiteral("Progress Bar"));
  setFixedSize(kWidth, kHeight);
  Label1->setGeometry(0, 0, kWidth, 33);
  Label1->setTextFormat(Qt::PlainText);
  ProgressBar1->setGeometry(0, 33, kWidth, 20);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setGeometry(kWidth - 90, kHeight + 4, 84, 24);
  ButtonCancel->setAutoDefault(false);
  ButtonCancel->hide();
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { CancelRequested = true; });
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
}

TFormMsg::~TFormMsg() {
  // Whoever releases the window must not leave the global pointing at it.
  if (FormMsg == this) FormMsg = nullptr;
  if (upUnseen == this) upUnseen = nullptr;
}

void TFormMsg::showEvent(QShowEvent* event) {
  // The range is taken only when the window becomes visible (not when it is restored
  // from a minimised state); the position carries on from where it stood.
  if (!event->spontaneous()) takeRange(*this);
  QDialog::showEvent(event);
}

void TFormMsg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc asks instead of closing the window as a dialog would by default.
    if (dialogs::askYesNo(QStringLiteral("Terminate processing ?"), false)) CancelRequested = true;
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormMsg::closeEvent(QCloseEvent* event) {
  CancelRequested = false;
  if (upUnseen == this) upUnseen = nullptr;
  QDialog::closeEvent(event);
}

}  // namespace vh
