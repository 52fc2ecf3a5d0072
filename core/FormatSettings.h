// The process-wide short date format and decimal separator (never the machine's
// locale), and the text/number/date conversions that follow them.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>

namespace vh {

class FormatSettings {
 public:
  static FormatSettings& global();

  // "dd/MM/yyyy" unless the host entry switches it (e.g. to "MM/DD/CCYY").
  QString shortDateFormat() const { return shortDateFormat_; }
  // Date fields of the dataset layer follow the same format, so a switch reaches them too;
  // only the process-wide object (global()) passes its format on.
  void setShortDateFormat(const QString& pattern);
  // The first character of the short date format that is not a pattern letter.
  QChar dateSeparator() const;

  QChar decimalSeparator() const { return decimalSeparator_; }
  void setDecimalSeparator(QChar c) { decimalSeparator_ = c; }

 private:
  QString shortDateFormat_ = QStringLiteral("dd/MM/yyyy");
  QChar decimalSeparator_ = u'.';
};

// Dates in the short date format. StrToDate raises ConvertError
// "'<text>' is not a valid date" (also for a blank text); "00/00/0000" reads as
// the empty (null) date.
QDate StrToDate(const QString& text);
bool TryStrToDate(const QString& text, QDate& date);
QString DateToStr(const QDate& date);

// Numbers with the decimal separator: blanks around the number, a sign and an
// exponent are accepted, thousands separators are not. Failures raise
// ConvertError "'<text>' is not a valid floating point value" / "... integer value".
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
int StrToInt(const QString& text);  // leading blanks and a sign; decimal digits only
bool TryStrToInt(const QString& text, int& value);

// A number written with a pattern of the kind "0", "00", "##0", "0.00", "0.000":
// as many decimals as the pattern has after its point, at least as many whole
// digits as its zeros before the point, halves rounded away from zero.
QString FormatFloat(const QString& pattern, double value);

// Same rounding, always with "." as the separator (for computations that read
// the text back).
std::string FixedDecimalText(double value, int decimals);

}  // namespace vh
