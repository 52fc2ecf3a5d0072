// The date box that reads a typed date whole.
#include "platform/grid/DateEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "platform/dialogs/Dialogs.h"

namespace vh::grid {

namespace {
constexpr int kFirstYear = 1950;  // two-digit years name the hundred years from here
// Four-digit years the payroll keeps: a year past these is a slip of the keys, never a date.
constexpr int kEarliestYear = 1900;
constexpr int kLatestYear = 2099;
constexpr int kPartSize[3] = {2, 2, 4};
const QString kShownFormat = QStringLiteral("dd/MM/yyyy");

int yearOfTwoDigits(int yy) {
  const int century = kFirstYear / 100 * 100;
  return century + yy < kFirstYear ? century + 100 + yy : century + yy;
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isSeparator(QChar c) { return c == u'/' || c == u'.' || c == u'-'; }

bool isModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// A key that may belong to a shortcut or a mnemonic of the screen: one held with Ctrl, Alt or
// Meta, or a function key. Tab, Enter, Esc and the box's own editing keys come to the box.
bool mayBeAShortcut(const QKeyEvent& key) {
  if (isModifier(key.key()) || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return false;
  if (key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35) return true;
  return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}
}  // namespace

QString WithFourDigitYear(const QString& text) {
  static const QRegularExpression shortYear(QStringLiteral("^(\\s*\\d{1,2}\\s*/\\s*\\d{1,2}\\s*/\\s*)(\\d{2})\\s*$"));
  const QRegularExpressionMatch m = shortYear.match(text);
  if (!m.hasMatch()) return text;
  return m.captured(1) + QString::number(yearOfTwoDigits(m.captured(2).toInt()));
}

std::optional<QDate> TypedDate(const QString& day, const QString& month, const QString& year) {
  if (day.size() < 1 || day.size() > 2 || month.size() < 1 || month.size() > 2 || (year.size() != 2 && year.size() != 4))
    return std::nullopt;
  for (const QString* p : {&day, &month, &year})
    if (!std::all_of(p->begin(), p->end(), isDigit)) return std::nullopt;
  const int y = year.size() == 2 ? yearOfTwoDigits(year.toInt()) : year.toInt();
  if (y < kEarliestYear || y > kLatestYear) return std::nullopt;
  const QDate date(y, month.toInt(), day.toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

bool DateTyping::type(QChar key) {
  // After a key with no place, every key goes with it: what follows it is no part of a date.
  if (!rest.isEmpty()) {
    rest += key;
    return false;
  }
  if (isDigit(key)) {
    QString& p = parts[part];
    if (fresh) p.clear();
    if (p.size() >= kPartSize[part]) {  // the year is full
      rest += key;
      return false;
    }
    fresh = false;
    p += key;
    if (p.size() == kPartSize[part] && part < 2) {
      ++part;
      fresh = true;
    }
    return true;
  }
  // A separator ends the part typed; after a part that filled up and moved on, it is the one
  // the clerk types anyway. Before the day or after the year's digits it has no place.
  if (isSeparator(key) && fresh && part > 0) return true;
  if (!isSeparator(key) || fresh || part == 2) {
    rest += key;
    return false;
  }
  ++part;
  fresh = true;
  return true;
}

void DateTyping::backspace() {
  if (!rest.isEmpty()) {
    rest.chop(1);
    return;
  }
  if (fresh && part > 0) --part;
  fresh = false;
  parts[part].chop(1);
}

QString DateTyping::text() const { return parts[0] + u'/' + parts[1] + u'/' + parts[2] + rest; }

int DateTyping::cursor() const {
  if (!rest.isEmpty()) return static_cast<int>(text().size());
  int end = 0;
  for (int i = 0; i <= part; ++i) end += static_cast<int>(parts[i].size()) + (i > 0 ? 1 : 0);
  return end;
}

std::optional<QDate> DateTyping::date() const {
  if (!rest.isEmpty()) return std::nullopt;
  return TypedDate(parts[0], parts[1], parts[2]);
}

std::optional<QDate> PastedDate(const QString& text) {
  DateTyping typing;
  for (const QChar key : text.trimmed())
    if (!typing.type(key)) return std::nullopt;
  return typing.date();
}

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(kShownFormat);
  // Whatever the box cannot read goes back to the date it held, never to one near it.
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  // A text dropped on the box is read as a pasted one; the middle button's paste is seen here.
  setAcceptDrops(true);
  lineEdit()->installEventFilter(this);
}

// Before a shortcut or a mnemonic of the screen acts (Alt+P on "&Preview", a menu's Ctrl+key), the
// box reads what it holds: the screen then acts on the date shown. A refused date keeps the key from
// acting, as it keeps Enter from the default button. Its window hidden or shown, activated or not,
// the box keeps showing what it holds unread.
bool DateEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      if (!unread()) break;
      const bool handled = QDateEdit::event(event);
      if (event->isAccepted()) return handled;  // a key of the box's own (Ctrl+V, Ctrl+C...)
      const auto* key = static_cast<QKeyEvent*>(event);
      if (mayBeAShortcut(*key) && !finishTyping()) {
        event->accept();  // the key comes to the box, which has nothing more to do with it
        return true;
      }
      return handled;
    }
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ActivationChange:
      return holdingUnread([&] { return QDateEdit::event(event); });
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && window()->isVisible())
        return holdingUnread([&] { return QDateEdit::event(event); });
      break;
    default:
      break;
  }
  return QDateEdit::event(event);
}

bool DateEdit::holdingUnread(const std::function<bool()>& handle) {
  if (holding_ || !unread()) return handle();
  const QString shown = lineEdit()->text();
  const int at = lineEdit()->cursorPosition();
  holding_ = true;
  const bool handled = handle();
  holding_ = false;
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(shown);
  lineEdit()->setCursorPosition(at);
  return handled;
}

void DateEdit::watchWindow() {
  QWindow* w = window()->windowHandle();
  if (w == watched_) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = w;
  if (w) w->installEventFilter(this);
}

// A click in the box is the box's own; one elsewhere in its window comes after the box has read
// what it holds, and not at all when that is refused.
bool DateEdit::readBeforeClick(QMouseEvent* event) {
  if (!unread() || rect().contains(mapFrom(window(), event->position().toPoint()))) return true;
  return finishTyping();
}

// What the box holds unread is neither mended nor taken by the spin box's own handling of a hidden,
// shown, activated or deactivated window: it is read when the box is left.
void DateEdit::fixup(QString& input) const {
  if (holding_) return;
  input = WithFourDigitYear(input);
  QDateEdit::fixup(input);
}

// While a date is being typed its parts are shown as they are, however incomplete; the box's
// date changes only when the whole of it is read.
QValidator::State DateEdit::validate(QString& input, int& pos) const {
  if (typing_ || holding_) return QValidator::Intermediate;
  return QDateEdit::validate(input, pos);
}

// The first digit starts the date anew from its day, whichever part a click or Tab selected: a
// date is typed whole, and a part left untyped keeps what the box showed.
void DateEdit::startTyping() {
  watchWindow();
  before_ = date();
  const QStringList shown = before_.toString(kShownFormat).split(u'/');
  typed_ = DateTyping();
  for (int i = 0; i < 3; ++i) typed_.parts[i] = shown.value(i);
  typing_ = true;
}

void DateEdit::showTyped() {
  // Unheard by the box's own parsing, which would put back its date's text for a part that
  // parses as one (and cut a day to the month it stands in).
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(typed_.text());
  lineEdit()->setCursorPosition(typed_.cursor());
}

bool DateEdit::unread() const { return typing_ || lineEdit()->text() != textFromDateTime(dateTime()); }

bool DateEdit::finishTyping() {
  if (!typing_) return !unread() || readWhole(lineEdit()->text());
  typing_ = false;
  const std::optional<QDate> typed = typed_.date();
  if (typed && *typed >= minimumDate() && *typed <= maximumDate()) {
    setDate(*typed);
    lineEdit()->setText(textFromDateTime(dateTime()));
    return true;
  }
  setDate(before_);
  refuse(typed_.text());
  return false;
}

bool DateEdit::read() { return finishTyping(); }

bool ReadDateBoxes(const QWidget& screen) {
  for (DateEdit* box : screen.findChildren<DateEdit*>())
    if (!box->read()) return false;
  return true;
}

void DateEdit::cancelTyping() {
  if (!typing_) {
    if (unread()) lineEdit()->setText(textFromDateTime(dateTime()));  // an edited date goes too
    return;
  }
  typing_ = false;
  setDate(before_);
  lineEdit()->setText(textFromDateTime(dateTime()));
}

void DateEdit::readPasted(const QString& text) {
  if (text.isEmpty()) return;  // nothing to paste (an empty clipboard), as in any text box
  // What was being typed gives way to the pasted date, which is read whole on its own.
  cancelTyping();
  pastedTaken_ = readWhole(text);
}

bool DateEdit::readWhole(const QString& text) {
  const std::optional<QDate> read = PastedDate(text);
  if (read && *read >= minimumDate() && *read <= maximumDate()) {
    setDate(*read);
    lineEdit()->setText(textFromDateTime(dateTime()));
    return true;
  }
  constexpr int kLongest = 40;  // a long text is named by its start
  const QString shown = text.trimmed();
  refuse(shown.size() > kLongest ? shown.left(kLongest) + QStringLiteral("...") : shown);
  return false;
}

void DateEdit::refuse(const QString& shown) {
  // The kept date is back in the box before the message, so the box never shows what was refused
  // as taken.
  lineEdit()->setText(textFromDateTime(dateTime()));
  dialogs::showMessage(QStringLiteral("\"%1\" is not a date: type the day, the month and the year (of two or four digits), as "
                                      "dd/mm/yyyy. The date stays %2.")
                           .arg(shown, date().toString(kShownFormat)),
                       dialogs::Icon::Warning);
}

// Tab and Shift+Tab after a typed or edited date take it and leave the box at once (without them the box
// would step to its next part first); a refused date keeps the box, with its earlier date. After a
// date taken from a paste or a drop they leave at once too.
bool DateEdit::focusNextPrevChild(bool next) {
  if (std::exchange(pastedTaken_, false)) return QAbstractSpinBox::focusNextPrevChild(next);
  if (!unread()) return QDateEdit::focusNextPrevChild(next);
  if (!finishTyping()) return true;
  return QAbstractSpinBox::focusNextPrevChild(next);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    readPasted(QGuiApplication::clipboard()->text());
    event->accept();
    return;
  }
  if (!isModifier(event->key())) pastedTaken_ = false;
  const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const QString t = event->text();
  const bool digit = plain && t.size() == 1 && isDigit(t[0]);
  const bool separator = plain && t.size() == 1 && isSeparator(t[0]);
  if (digit || (separator && typing_)) {
    if (!typing_) startTyping();
    typed_.type(t[0]);  // a key with no place (a fifth digit of the year) is shown, and refused when read
    showTyped();
    event->accept();
    return;
  }
  if (!typing_) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // An edited date is read before the box takes it or steps it; a refused one does not go
        // on to the screen's default button.
        if (!finishTyping()) {
          event->accept();
          return;
        }
        break;
      case Qt::Key_Escape:
        // The edit is dropped, as what was typed is, and Esc goes on (a dialog closes).
        lineEdit()->setText(textFromDateTime(dateTime()));
        break;
      default:
        break;
    }
  } else {
    switch (event->key()) {
      case Qt::Key_Backspace:
        typed_.backspace();
        showTyped();
        event->accept();
        return;
      case Qt::Key_Escape:
        cancelTyping();
        break;  // and on, as Esc always goes (a dialog closes)
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!finishTyping()) {
          // A refused date does not go on to the screen's default button.
          event->accept();
          return;
        }
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Reached only with Ctrl or Alt held (the widget moves the focus on a plain Tab first).
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
      default:
        // A modifier held for the next key (Shift for Shift+Tab) reads nothing yet.
        if (!isModifier(event->key()) && !finishTyping()) {
          event->accept();
          return;
        }
        break;
    }
  }
  QDateEdit::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  // A window closing takes nothing half typed with it, and says nothing about it. Its window
  // going inactive (minimised, covered, another window clicked) does not leave the box.
  if (!window()->isVisible()) cancelTyping();
  else if (!holding_) finishTyping();
  if (!holding_ && event->reason() != Qt::PopupFocusReason) pastedTaken_ = false;
  QDateEdit::focusOutEvent(event);
}

void DateEdit::focusInEvent(QFocusEvent* event) {
  watchWindow();
  const Qt::FocusReason why = event->reason();
  if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) pastedTaken_ = false;
  QDateEdit::focusInEvent(event);
}

// The wheel steps the date the box holds: what was typed or edited is read first.
void DateEdit::wheelEvent(QWheelEvent* event) {
  pastedTaken_ = false;
  if (!finishTyping()) {
    event->accept();
    return;
  }
  QDateEdit::wheelEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
  pastedTaken_ = false;
  if (!finishTyping()) {
    event->accept();
    return;
  }
  QDateEdit::mousePressEvent(event);
}

// The line edit's own menu, its Paste reading the clipboard as a pasted date, and the box's steps.
void DateEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!finishTyping()) return;
  const std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
  // Its Paste is the action wired to the line edit's paste (by name in some Qt versions, by
  // member in others): wired here to the date box's own reading instead.
  for (QAction* action : menu->actions()) {
    const bool paste = disconnect(action, &QAction::triggered, lineEdit(), &QLineEdit::paste) |
                       disconnect(action, SIGNAL(triggered(bool)), lineEdit(), SLOT(paste()));
    if (paste) connect(action, &QAction::triggered, this, [this] { readPasted(QGuiApplication::clipboard()->text()); });
  }
  menu->addSeparator();
  QAction* up = menu->addAction(tr("&Step up"));
  up->setEnabled(stepEnabled() & StepUpEnabled);
  QAction* down = menu->addAction(tr("Step &down"));
  down->setEnabled(stepEnabled() & StepDownEnabled);
  const QPointer<DateEdit> alive(this);
  const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center());
  const QAction* chosen = menu->exec(at);
  if (!alive) return;
  if (chosen == up) stepBy(1);
  else if (chosen == down) stepBy(-1);
}

// A dropped text is copied, never moved: the field it was dragged from keeps it.
namespace {
bool takesDrop(QDropEvent* event) {
  if (!event->mimeData()->hasText() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}
}  // namespace

void DateEdit::dragEnterEvent(QDragEnterEvent* event) { takesDrop(event); }

void DateEdit::dragMoveEvent(QDragMoveEvent* event) { takesDrop(event); }

void DateEdit::dropEvent(QDropEvent* event) {
  if (takesDrop(event)) readPasted(event->mimeData()->text());
}

// A click anywhere in the box's window comes after what the box holds is read. The middle button
// pastes the selection where the window system keeps one: read as a paste.
bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      !readBeforeClick(static_cast<QMouseEvent*>(event))) {
    event->accept();
    return true;
  }
  if (watched == lineEdit() && QGuiApplication::clipboard()->supportsSelection()) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
      if (type == QEvent::MouseButtonRelease) readPasted(QGuiApplication::clipboard()->text(QClipboard::Selection));
      return true;
    }
  }
  return QDateEdit::eventFilter(watched, event);
}

}  // namespace vh::grid
