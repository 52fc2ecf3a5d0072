// The progress window and its three routines. Stepping is also where the program
// handles its pending events during a long loop, the Esc question included.
#include "core/ProgBar.h"

#include "platform/dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vh {

TFormMsg* FormMsg = nullptr;

namespace {

// A bar being seen would repaint itself at once for every step; it is only marked for the next
// drawing.
void moveBar(QProgressBar* bar, int value) {
  const bool drawLater = bar->isVisible() && bar->updatesEnabled();
  if (drawLater) bar->setUpdatesEnabled(false);
  bar->setValue(value);
  if (drawLater) bar->setUpdatesEnabled(true);  // marks it for the next drawing
}

// A step of 1; past the maximum the bar starts over at the minimum instead of sticking.
void stepBar(QProgressBar* bar) {
  const int next = std::max(bar->value(), bar->minimum()) + 1;
  moveBar(bar, next > bar->maximum() ? bar->minimum() : next);
}

// The window a loop has up where nobody sees it: it is up in name only.
const TFormMsg* upUnseen = nullptr;

// Held work (ProgressHold): how many holds stand, and the window closed while held that still
// stands on the display for the work's next phase.
int holds = 0;
const TFormMsg* closedHeld = nullptr;

// How many works that go on to their end (UnstoppableWork) stand.
int unstoppable = 0;

// A window just shown, not yet drawn on the display.
const TFormMsg* toBeDrawn = nullptr;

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

// With or without the Cancel row under the bar.
void offerCancel(bool offered) {
  FormMsg->ButtonCancel->setVisible(offered);
  FormMsg->setFixedSize(kWidth, offered ? kHeight + kButtonRow : kHeight);
}

// Closes the window for good: off the display, and without the Cancel row for the next work.
void LeaveDisplay() {
  if (closedHeld == FormMsg) closedHeld = nullptr;
  if (toBeDrawn == FormMsg) toBeDrawn = nullptr;
  FormMsg->close();
  offerCancel(false);
}

// A window closed in a held work's phase stays on the display for the next phase, whatever events
// the work handles meanwhile: its steps (a next phase may step before it shows the window, or
// step without one), its screen's messages. It leaves once the program waits for the person in
// another window put up over the work (a message box, a preview), or when the hold ends; its own
// Esc question is not such a window.
const int kLookAgainMs = 50;
const TFormMsg* watched = nullptr;  // the window closed while held, looked at while events are handled
bool asking = false;                // the window asks its own question

void LeaveOnceTheWorkWaitsElsewhere() {
  if (!FormMsg || closedHeld != FormMsg) {
    watched = nullptr;
    return;
  }
  const QWidget* modal = QApplication::activeModalWidget();
  if (!asking && modal && modal != FormMsg->parentWidget()) {
    watched = nullptr;
    LeaveDisplay();
    return;
  }
  QTimer::singleShot(kLookAgainMs, FormMsg, [] { LeaveOnceTheWorkWaitsElsewhere(); });
}

void WatchTheClosedWindow() {
  if (watched == FormMsg) return;
  watched = FormMsg;
  QTimer::singleShot(0, FormMsg, [] { LeaveOnceTheWorkWaitsElsewhere(); });
}

// A screen shown modally blocks input to every window that is not its own, so the progress window
// of work run under it belongs to that screen while it is shown: its Cancel button then takes the
// clicks. It is shown without taking the keyboard from the screen, whose Esc and close button
// keep working as they do without it, and it stands beside the screen, clear of its buttons.
// It stays the screen's from one work's window to the next (a window given to another parent is
// a new window to the window manager) until the screen goes. Minimised, the screen takes its own
// windows along (the window manager hides them with it and brings them back with it).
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
    if (closedHeld == FormMsg) LeaveDisplay();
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

qint64 overlap(const QRect& a, const QRect& b) {
  const QRect i = a.intersected(b);
  return i.isEmpty() ? 0 : qint64(i.width()) * i.height();
}

// Where the window's frame goes beside its screen. Measured on the frames the window manager
// gives them (the window's own before it has one: as the screen's), on the display area of the
// screen, in this order:
// - beside the screen, clear of the title bars of the program's windows: to its right, else to
//   its left, else under it, else over it; on each side as near the screen as the title bars
//   allow, level with it where that is clear, else moved along its side as little as takes it past
//   the title bars in the way or against the display's edge;
// - inside the screen at its lower edge, clear of its buttons and the title bars, where it fits
//   there whole;
// - else, of those places kept on the display, the one that covers the least of the other
//   windows' title bars (then of the screen's buttons), never the screen's own title bar.
class Placement {
 public:
  Placement(const QWidget& owner, const QSize& size) : owner_(owner), size_(size) {
    const QMargins ownerFrame = frameMargins(owner);
    area_ = owner.screen() ? owner.screen()->availableGeometry() : QRect();
    around_ = owner.geometry().marginsAdded(ownerFrame);
    ownBar_ = QRect(around_.left(), around_.top(), around_.width(), ownerFrame.top());
    bars_ = TitleBars();
    for (const QAbstractButton* b : owner.findChildren<QAbstractButton*>())
      if (b->isVisible() && b->window() == &owner) buttons_ << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  }

  QRect Choose() const {
    std::vector<QRect> tried;
    for (const Side& side : Sides())
      for (const QRect& place : Along(side)) {
        if (clear(place)) return place;
        tried.push_back(place);
      }
    const std::vector<QRect> inside = InsideAtLowerEdge();
    for (const QRect& place : inside)
      if (clear(place) && insideOf().contains(place)) return place;
    tried.insert(tried.end(), inside.begin(), inside.end());
    return LeastCovering(tried);
  }

 private:
  static constexpr int kGap = 8;
  const QWidget& owner_;
  QSize size_;
  QRect area_, around_, ownBar_;
  QList<QRect> bars_, buttons_;

  bool onDisplay(const QRect& place) const { return area_.isEmpty() || area_.contains(place); }
  bool clear(const QRect& place) const {
    if (!onDisplay(place)) return false;
    for (const QRect& bar : bars_)
      if (place.intersects(bar)) return false;
    return true;
  }
  QRect insideOf() const { return owner_.geometry().adjusted(kGap, kGap, -kGap, -kGap); }

  struct Side {
    QList<int> across;  // the frame's distance from the screen, nearest first
    int level;          // the place along the side level with the screen
    bool vertical;      // moved up or down the screen's side, or along its top or foot
  };
  // Right, left, under, over; across each side the nearest place first, then those past the
  // title bars that stand next to the screen on that side.
  std::vector<Side> Sides() const {
    const int w = size_.width(), h = size_.height();
    Side right{{around_.right() + 1 + kGap}, around_.top(), true};
    Side left{{around_.left() - kGap - w}, around_.top(), true};
    Side under{{around_.bottom() + 1 + kGap}, around_.left(), false};
    Side over{{around_.top() - kGap - h}, around_.left(), false};
    for (const QRect& bar : bars_) {
      if (bar.right() + 1 + kGap > right.across.front()) right.across << bar.right() + 1 + kGap;
      if (bar.left() - kGap - w < left.across.front()) left.across << bar.left() - kGap - w;
      if (bar.bottom() + 1 + kGap > under.across.front()) under.across << bar.bottom() + 1 + kGap;
      if (bar.top() - kGap - h < over.across.front()) over.across << bar.top() - kGap - h;
    }
    std::sort(right.across.begin(), right.across.end());
    std::sort(left.across.begin(), left.across.end(), std::greater<int>());
    std::sort(under.across.begin(), under.across.end());
    std::sort(over.across.begin(), over.across.end(), std::greater<int>());
    return {right, left, under, over};
  }

  // The places of a side: nearest the screen first and, at each distance, level with the screen
  // first, then those just past a title bar or against the display's edge, the least moved
  // first; each still beside the screen.
  std::vector<QRect> Along(const Side& side) const {
    const int extent = side.vertical ? size_.height() : size_.width();
    QList<int> offsets{side.level};
    for (const QRect& bar : bars_)
      offsets << (side.vertical ? QList<int>{bar.bottom() + 1 + kGap, bar.top() - kGap - extent}
                                : QList<int>{bar.right() + 1 + kGap, bar.left() - kGap - extent});
    if (!area_.isEmpty())
      offsets << (side.vertical ? QList<int>{area_.top(), area_.bottom() + 1 - extent}
                                : QList<int>{area_.left(), area_.right() + 1 - extent});
    std::stable_sort(offsets.begin(), offsets.end(),
                     [&](int a, int b) { return std::abs(a - side.level) < std::abs(b - side.level); });
    std::vector<QRect> places;
    for (const int across : side.across)
      for (const int o : offsets) {
        const QRect place = side.vertical ? QRect(QPoint(across, o), size_) : QRect(QPoint(o, across), size_);
        const bool beside = side.vertical ? place.bottom() >= around_.top() && place.top() <= around_.bottom()
                                          : place.right() >= around_.left() && place.left() <= around_.right();
        if (beside) places.push_back(place);
      }
    return places;
  }

  // Inside the screen at its lower edge, clear of its buttons: left, right or centred along the
  // edge, else raised above the buttons in the way.
  std::vector<QRect> InsideAtLowerEdge() const {
    const QRect inside = insideOf();
    const int xs[] = {inside.left(), inside.right() + 1 - size_.width(), inside.center().x() - size_.width() / 2};
    std::vector<QRect> places;
    for (int y = inside.bottom() + 1 - size_.height(); y >= inside.top();) {
      int raised = y;
      for (const int x : xs) {
        const QRect place(QPoint(x, y), size_);
        bool onButton = false;
        for (const QRect& b : buttons_)
          if (place.intersects(b)) {
            onButton = true;
            raised = std::min(raised, b.top() - kGap - size_.height());
          }
        if (!onButton) places.push_back(place);
      }
      if (raised >= y) break;
      y = raised;
    }
    places.push_back(QRect(QPoint(inside.left(), inside.bottom() + 1 - size_.height()), size_));
    return places;
  }

  // Moved onto the display, and down past the screen's own title bar where it would cover it.
  QRect keptOnDisplay(QRect place) const {
    if (area_.isEmpty()) return place;
    if (place.intersects(ownBar_)) place.moveTop(ownBar_.bottom() + 1);
    place.moveLeft(std::clamp(place.left(), area_.left(), std::max(area_.left(), area_.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), area_.top(), std::max(area_.top(), area_.bottom() + 1 - place.height())));
    return place;
  }

  QRect LeastCovering(const std::vector<QRect>& tried) const {
    std::optional<QRect> best;
    std::pair<qint64, qint64> bestCost;
    for (const QRect& t : tried) {
      const QRect place = keptOnDisplay(t);
      if (place.intersects(ownBar_)) continue;
      std::pair<qint64, qint64> cost{0, 0};
      for (const QRect& bar : bars_) cost.first += overlap(place, bar);
      for (const QRect& b : buttons_) cost.second += overlap(place, b);
      if (!best || cost < bestCost) {
        best = place;
        bestCost = cost;
      }
    }
    // A display too small to hold the window under the screen's title bar: at its foot.
    return best ? *best : keptOnDisplay(QRect(QPoint(around_.left(), area_.bottom() + 1 - size_.height()), size_));
  }
};

// Beside the screen, as Placement says. The place is given for the window itself (not its
// frame), which a window manager keeps as given: the same screen gives the same place each time
// the window is shown.
void PlaceBeside(QWidget& owner) {
  QMargins frame = frameMargins(*FormMsg);
  if (frame.isNull()) frame = frameMargins(owner);
  const QRect chosen = Placement(owner, FormMsg->size().grownBy(frame)).Choose();
  FormMsg->setGeometry(QRect(chosen.topLeft() + QPoint(frame.left(), frame.top()), FormMsg->size()));
}

// Called just before the window is shown. Shown while its screen is minimised, it waits
// minimised too and comes back with the screen.
void TakeOwner() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == FormMsg) return;
  if (modal && FormMsg->parentWidget() == modal) {
    if (FormMsg->isVisible()) return;
    PlaceBeside(*modal);  // where the screen stands now
    OwnerWatch::MinimisedAs(modal);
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

void Show(int Max, const QString& Text, bool withCancel) {
  if (!FormMsg) return;
  // A window closed in a held work's last phase is shown again for its next: it is still on the
  // display, and becomes visible again in name, taking its range as a window that is shown does.
  const bool reopened = closedHeld == FormMsg;
  closedHeld = nullptr;
  // Work inside work that goes on to its end offers no Cancel.
  withCancel = withCancel && unstoppable == 0;
  if (withCancel || reopened) offerCancel(withCancel);
  FormMsg->setWindowTitle(QStringLiteral("Progress Bar"));
  FormMsg->ProgressMax = Max;
  FormMsg->Label1->setText(Text);
  if (!FormMsg->Seen) {
    // Up in name only; it takes its range as a window that becomes visible does.
    if (upUnseen != FormMsg) takeRange(*FormMsg);
    upUnseen = FormMsg;
    return;
  }
  if (reopened) takeRange(*FormMsg);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) TakeOwner();
  if (!FormMsg->isVisible()) toBeDrawn = FormMsg;
  FormMsg->show();  // modeless: the caller goes on
}

}  // namespace

void ShowProgress(int Max, const QString& Text) { Show(Max, Text, false); }

void ShowProgressWithCancel(int Max, const QString& Text) { Show(Max, Text, true); }

// While a window is up, all pending events (its drawing, keys and clicks from the window system)
// are handled at most every 50 ms over the whole run: a loop that steps once per row, or shows
// and closes the window once per employee, would otherwise draw it thousands of times a second.
// A window shown after a pause is drawn at its first step, before the work goes on. Key events
// already posted to the program are delivered at every step, so Esc is heard at once.
namespace {
const int kEventsEveryMs = 50;
QElapsedTimer sinceEvents;  // since all pending events were last handled while a window was up

// A window manager maps a window shown a moment after the program asks, and the program can draw
// it only once the display has it: until then the display shows it black. At its first step the
// window waits for that (a short while at most), so that it is drawn before the work goes on,
// however long the work then runs without handling events.
const int kMappedWithinMs = 500;
void WaitUntilOnTheDisplay() {
  toBeDrawn = nullptr;
  QWindow* window = FormMsg->windowHandle();
  if (!window || FormMsg->isMinimized()) return;
  QElapsedTimer waited;
  waited.start();
  QTimer::singleShot(kMappedWithinMs, FormMsg, [] {});  // ends the wait below at the latest
  while (FormMsg && !window->isExposed() && waited.elapsed() < kMappedWithinMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
}  // namespace

namespace {
// The events a step handles: all of them at most every 50 ms while a window is up, the keys in
// between.
void HandleStepEvents() {
  const bool up = FormMsg && (FormMsg->Seen ? FormMsg->isVisible() : upUnseen == FormMsg);
  if (!up) {
    QCoreApplication::processEvents();
  } else if (!sinceEvents.isValid() || sinceEvents.elapsed() >= kEventsEveryMs) {
    if (toBeDrawn == FormMsg) WaitUntilOnTheDisplay();
    QCoreApplication::processEvents();
    sinceEvents.restart();
  } else {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::KeyPress);
  }
}
}  // namespace

bool StepProgress() {
  HandleStepEvents();
  if (!FormMsg) return true;
  stepBar(FormMsg->ProgressBar1);
  return !FormMsg->CancelRequested;
}

bool StepProgressTo(int Position) {
  if (FormMsg) moveBar(FormMsg->ProgressBar1, std::clamp(Position, FormMsg->ProgressBar1->minimum(), FormMsg->ProgressBar1->maximum()));
  HandleStepEvents();
  return !FormMsg || !FormMsg->CancelRequested;
}

bool StepWithoutProgress() {
  HandleStepEvents();
  return !FormMsg || !FormMsg->CancelRequested;
}

bool LastProgressStep() {
  if (FormMsg && FormMsg->Seen && FormMsg->isVisible() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // A round trip to the window system first: a key or a click it took before this moment is then
    // among the program's events, and handled here.
    QGuiApplication::sync();
    sinceEvents.restart();
  }
  return StepProgress();
}

void CloseProgress() {
  if (!FormMsg) return;
  FormMsg->CancelRequested = false;
  if (holds > 0 && FormMsg->Seen && FormMsg->isVisible()) {
    // Held: the phase ends here; the window stays on the display for the next.
    closedHeld = FormMsg;
    WatchTheClosedWindow();
    return;
  }
  LeaveDisplay();
}

ProgressHold::ProgressHold() { ++holds; }

ProgressHold::~ProgressHold() {
  if (--holds == 0 && FormMsg && closedHeld == FormMsg) LeaveDisplay();
}

UnstoppableWork::UnstoppableWork() { ++unstoppable; }

UnstoppableWork::~UnstoppableWork() { --unstoppable; }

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
  if (closedHeld == this) closedHeld = nullptr;
  if (toBeDrawn == this) toBeDrawn = nullptr;
  if (watched == this) watched = nullptr;
}

void TFormMsg::showEvent(QShowEvent* event) {
  // The range is taken only when the window becomes visible (not when it is restored
  // from a minimised state); the position carries on from where it stood.
  if (!event->spontaneous()) takeRange(*this);
  QDialog::showEvent(event);
}

bool TFormMsg::HeedsCancel() const { return unstoppable == 0; }

bool TFormMsg::OffersCancel() const { return HeedsCancel() && !ButtonCancel->isHidden(); }

void TFormMsg::AskToTerminate() {
  // Work that goes on to its end whatever the answer is asked nothing; once a Cancel is asked for,
  // the work stops at its next step, and asking again could only take it back.
  if (!HeedsCancel() || CancelRequested) return;
  const bool wasAsking = std::exchange(asking, true);
  const bool yes = dialogs::askYesNo(QStringLiteral("Terminate processing ?"), false);
  asking = wasAsking;
  if (yes) CancelRequested = true;
}

void TFormMsg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc asks instead of closing the window as a dialog would by default, and only where the
    // work heeds a cancel not yet asked for.
    AskToTerminate();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormMsg::closeEvent(QCloseEvent* event) {
  // The window system's close comes as a spontaneous event; the program's own never does.
  if (event->spontaneous() && isVisible()) {
    event->ignore();
    // Asked as Esc asks where the work offers a Cancel; refused without a word elsewhere.
    if (OffersCancel()) AskToTerminate();
    return;
  }
  CancelRequested = false;
  if (upUnseen == this) upUnseen = nullptr;
  if (closedHeld == this) closedHeld = nullptr;
  QDialog::closeEvent(event);
}

}  // namespace vh
