// The date box that reads a typed date whole.
#include "platform/grid/DateEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

#include "platform/dialogs/Dialogs.h"

namespace vh::grid {

namespace {
constexpr int kFirstYear = 1950;  // two-digit years name the hundred years from here
constexpr int kPartSize[3] = {2, 2, 4};

int yearOfTwoDigits(int yy) {
  const int century = kFirstYear / 100 * 100;
  return century + yy < kFirstYear ? century + 100 + yy : century + yy;
}
}  // namespace

QString WithFourDigitYear(const QString& text) {
  static const QRegularExpression shortYear(QStringLiteral("^(\\s*\\d{1,2}\\s*/\\s*\\d{1,2}\\s*/\\s*)(\\d{2})\\s*$"));
  const QRegularExpressionMatch m = shortYear.match(text);
  if (!m.hasMatch()) return text;
  return m.captured(1) + QString::number(yearOfTwoDigits(m.captured(2).toInt()));
}

std::optional<QDate> TypedDate(const QString& day, const QString& month, const QString& year) {
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  if (day.size() < 1 || day.size() > 2 || month.size() < 1 || month.size() > 2 || (year.size() != 2 && year.size() != 4))
    return std::nullopt;
  for (const QString* p : {&day, &month, &year})
    if (!digits.match(*p).hasMatch()) return std::nullopt;
  const int y = year.size() == 2 ? yearOfTwoDigits(year.toInt()) : year.toInt();
  const QDate date(y, month.toInt(), day.toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // Whatever the box cannot read goes back to the date it held, never to one near it.
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void DateEdit::fixup(QString& input) const {
  input = WithFourDigitYear(input);
  QDateEdit::fixup(input);
}

// While a date is being typed its parts are shown as they are, however incomplete; the box's
// date changes only when the whole of it is read.
QValidator::State DateEdit::validate(QString& input, int& pos) const {
  if (typing_) return QValidator::Intermediate;
  return QDateEdit::validate(input, pos);
}

void DateEdit::startTyping() {
  before_ = date();
  const QStringList shown = text().split(u'/');
  for (int i = 0; i < 3; ++i) parts_[i] = i < shown.size() ? shown[i] : QString();
  switch (currentSection()) {
    case QDateTimeEdit::MonthSection: part_ = 1; break;
    case QDateTimeEdit::YearSection: part_ = 2; break;
    default: part_ = 0; break;
  }
  // The whole text selected: the date is typed anew from its day.
  if (lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) part_ = 0;
  fresh_ = true;
  typing_ = true;
}

void DateEdit::showTyped() {
  // Unheard by the box's own parsing, which would put back its date's text for a part that
  // parses as one (and cut a day to the month it stands in).
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(parts_[0] + u'/' + parts_[1] + u'/' + parts_[2]);
  int end = 0;
  for (int i = 0; i <= part_; ++i) end += static_cast<int>(parts_[i].size()) + (i > 0 ? 1 : 0);
  lineEdit()->setCursorPosition(end);
}

void DateEdit::nextPart() {
  if (part_ < 2) {
    ++part_;
    fresh_ = true;
  }
}

bool DateEdit::finishTyping() {
  if (!typing_) return true;
  typing_ = false;
  const std::optional<QDate> typed = TypedDate(parts_[0], parts_[1], parts_[2]);
  const QString shown = parts_[0] + u'/' + parts_[1] + u'/' + parts_[2];
  if (typed && *typed >= minimumDate() && *typed <= maximumDate()) {
    setDate(*typed);
    lineEdit()->setText(textFromDateTime(dateTime()));
    return true;
  }
  // Put back the earlier date before the message, so the box never shows what was refused as taken.
  setDate(before_);
  lineEdit()->setText(textFromDateTime(dateTime()));
  dialogs::showMessage(QStringLiteral("\"%1\" is not a date: type the day, the month and the year (of two or four digits), as "
                                      "dd/mm/yyyy. The date stays %2.")
                           .arg(shown, before_.toString(QStringLiteral("dd/MM/yyyy"))),
                       dialogs::Icon::Warning);
  return false;
}

void DateEdit::cancelTyping() {
  if (!typing_) return;
  typing_ = false;
  setDate(before_);
  lineEdit()->setText(textFromDateTime(dateTime()));
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const QString t = event->text();
  const bool digit = plain && t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128;
  const bool separator = plain && t.size() == 1 && (t[0] == u'/' || t[0] == u'.' || t[0] == u'-');
  if (digit || (separator && typing_)) {
    if (!typing_) startTyping();
    if (separator) {
      if (!fresh_) nextPart();
    } else {
      QString& p = parts_[part_];
      if (fresh_) p.clear();
      fresh_ = false;
      if (p.size() < kPartSize[part_]) p += t;
      if (p.size() == kPartSize[part_]) nextPart();
    }
    showTyped();
    event->accept();
    return;
  }
  if (typing_) {
    switch (event->key()) {
      case Qt::Key_Backspace:
        if (fresh_ && part_ > 0) {
          --part_;
          fresh_ = false;
        }
        fresh_ = false;
        parts_[part_].chop(1);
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
        // Leaving the box reads the date; then Tab moves on from the last part, out of the box.
        if (!finishTyping()) {
          event->accept();
          return;
        }
        setCurrentSection(event->key() == Qt::Key_Tab ? QDateTimeEdit::YearSection : QDateTimeEdit::DaySection);
        break;
      default:
        if (!finishTyping()) {
          event->accept();
          return;
        }
        break;
    }
  }
  QDateEdit::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  // A window closing takes nothing half typed with it, and says nothing about it.
  if (!window()->isVisible()) cancelTyping();
  else finishTyping();
  QDateEdit::focusOutEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
  if (typing_ && !finishTyping()) {
    event->accept();
    return;
  }
  QDateEdit::mousePressEvent(event);
}

}  // namespace vh::grid
