// The date box that reads two-digit years.
#include "platform/grid/DateEdit.h"

#include <QRegularExpression>

namespace vh::grid {

namespace {
constexpr int kFirstYear = 1950;  // two-digit years name the hundred years from here
}

QString WithFourDigitYear(const QString& text) {
  static const QRegularExpression shortYear(QStringLiteral("^(\\s*\\d{1,2}\\s*/\\s*\\d{1,2}\\s*/\\s*)(\\d{2})\\s*$"));
  const QRegularExpressionMatch m = shortYear.match(text);
  if (!m.hasMatch()) return text;
  const int yy = m.captured(2).toInt();
  const int century = kFirstYear / 100 * 100;
  const int year = century + yy < kFirstYear ? century + 100 + yy : century + yy;
  return m.captured(1) + QString::number(year);
}

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  // A text that is not yet a whole date goes through fixup when the box is left, rather than
  // straight back to the date it held.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void DateEdit::fixup(QString& input) const {
  input = WithFourDigitYear(input);
  QDateEdit::fixup(input);
}

}  // namespace vh::grid
