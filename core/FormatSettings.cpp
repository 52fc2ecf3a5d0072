// The process-wide format settings and the conversions that follow them.
#include "core/FormatSettings.h"

#include "platform/db/Db.h"

#include "core/CoreErrors.h"
#include "core/DateText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vh {

// "MM/DD/CCYY" and "dd/MM/yyyy" alike as a Qt date pattern: days, months, years.
static QString qtDatePattern(const QString& pattern) {
  // Four-letter year groups become "yyyy", "YY" becomes "yy", "DD" becomes "dd" and "MM" stays
  // "MM", since Qt reads "mm" as minutes; every other character is copied from the original
  // pattern. For example, "MM/DD/CCYY" gives "MM/dd/yyyy".
  QString out;
  const QString up = pattern.toUpper();
  for (int i = 0; i < up.size();) {
    if (up.mid(i, 4) == u"CCYY" || up.mid(i, 4) == u"YYYY") {
      out += QStringLiteral("yyyy");
      i += 4;
    } else if (up.mid(i, 2) == u"YY") {
      out += QStringLiteral("yy");
      i += 2;
    } else if (up.mid(i, 2) == u"DD") {
      out += QStringLiteral("dd");
      i += 2;
    } else if (up.mid(i, 2) == u"MM") {
      out += QStringLiteral("MM");
      i += 2;
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

void FormatSettings::setShortDateFormat(const QString& pattern) {
  shortDateFormat_ = pattern;
  // Only the global instance passes its pattern on to the dataset layer; setting it on any other
  // instance changes that instance alone.
  if (this == &global()) db::setShortDateFormat(qtDatePattern(pattern));
}

FormatSettings& FormatSettings::global() {
  static FormatSettings settings;
  return settings;
}

QChar FormatSettings::dateSeparator() const {
  // The first non-letter of the pattern is the separator: "DD-MM-YYYY" gives '-', and a pattern
  // made only of letters gives '/'.
  for (QChar c : shortDateFormat_)
    if (!c.isLetter()) return c;
  return u'/';
}

bool TryStrToDate(const QString& text, QDate& date) {
  const FormatSettings& fs = FormatSettings::global();
  // Unlike TryParseDateText, this treats a blank text as a failure, so StrToDate raises
  // ConvertError on it; under a day/month/year pattern "00/00/0000" still succeeds with the empty
  // date.
  if (text.trimmed().isEmpty()) {
    date = QDate();
    return false;
  }
  return TryParseDateText(text, fs.shortDateFormat(), date);
}

QDate StrToDate(const QString& text) {
  QDate d;
  if (!TryStrToDate(text, d)) throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
  return d;
}

QString DateToStr(const QDate& date) { return FormatDateText(date, FormatSettings::global().shortDateFormat()); }

bool TryStrToFloat(const QString& text, double& value) {
  const QChar sep = FormatSettings::global().decimalSeparator();
  const QString t = text.trimmed();
  std::string s;
  s.reserve(t.size());
  qsizetype i = 0;
  auto digits = [&] {
    qsizetype n = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') s += char(t[i++].unicode()), ++n;
    return n;
  };
  // The text is rebuilt in C form (sign, digits, '.', digits, exponent) while its grammar is
  // checked. With ',' as the separator, "-1,5e3" becomes "-1.5e3", that is -1500; "5," and ",5"
  // pass, but a lone sign or separator does not.
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) s += char(t[i++].unicode());
  qsizetype mantissa = digits();
  if (i < t.size() && t[i] == sep) {
    s += '.';
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    s += 'e';
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) s += char(t[i++].unicode());
    if (digits() == 0) return false;
  }
  if (i != t.size()) return false;
  const char* b = s.data();
  // from_chars accepts a leading '-' but not '+', so the plus sign is stepped over.
  if (*b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, s.data() + s.size(), v);
  // An exponent that is too large gives a range error from from_chars and is rejected, so "1e400"
  // fails.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const QString& text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  return v;
}

bool TryStrToInt(const QString& text, int& value) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  qint64 v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i].unicode() - u'0');
    // Stopping at 2147483648 keeps v small and lets "-2147483648" through, while "2147483648"
    // itself fails once the sign is applied.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const QString& text) {
  int v = 0;
  if (!TryStrToInt(text, v)) throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return v;
}

std::string FixedDecimalText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  char buf[400];
  std::string s;
  // A tie at this many decimals is a value with at most decimals + 1 binary
  // fraction digits whose exact decimal text ends in 5: round it away from
  // zero; any other value is rounded correctly by to_chars.
  const double scaled = std::ldexp(value, decimals + 1);
  // Example: 2.5 with 0 decimals scales to 5, a whole number, so the one-more-decimal text "2.5"
  // ends in 5 and is rounded up to "3"; 0.125 with 2 decimals scales to 1 and gives "0.13".
  const bool exactlyShort = std::isfinite(scaled) && std::floor(scaled) == scaled;
  if (exactlyShort) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals + 1);
    s.assign(buf, r.ptr);
    if (s.back() == '5') {
      s.pop_back();
      if (s.back() == '.') s.pop_back();
      int k = static_cast<int>(s.size()) - 1;
      // Adds one to the last kept digit, carrying over nines and past the point: "99" becomes
      // "100", and "-99" becomes "-100" with the 1 inserted after the sign.
      for (; k >= 0; --k) {
        if (s[k] == '.') continue;
        if (s[k] == '-') break;
        if (s[k] == '9') {
          s[k] = '0';
          continue;
        }
        ++s[k];
        break;
      }
      if (k < 0 || s[k] == '-') s.insert(static_cast<std::size_t>(k + 1), 1, '1');
    } else {
      s.clear();
    }
  }
  if (s.empty()) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    s.assign(buf, r.ptr);
  }
  // A value that rounds to zero, such as -0.001 with 2 decimals, loses its minus sign, so "-0.00"
  // becomes "0.00".
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

QString FormatFloat(const QString& pattern, double value) {
  const qsizetype point = pattern.indexOf(u'.');
  const QString whole = point < 0 ? pattern : pattern.left(point);
  // Only the zeros before the point set the minimum whole digits, and each character after the
  // point counts as one decimal. Example: "000.0" with -3.456 gives "-3.5" and then "-003.5";
  // ".00" with 0.5 drops the lone zero and gives ".50", using the global decimal separator.
  const int decimals = point < 0 ? 0 : static_cast<int>(pattern.size() - point - 1);
  const int minWhole = static_cast<int>(whole.count(u'0'));
  QString s = QString::fromStdString(FixedDecimalText(value, decimals));
  const bool negative = s.startsWith(u'-');
  if (negative) s.remove(0, 1);
  qsizetype dot = s.indexOf(u'.');
  QString intPart = dot < 0 ? s : s.left(dot);
  const QString fracPart = dot < 0 ? QString() : s.mid(dot + 1);
  if (intPart == QStringLiteral("0") && minWhole == 0) intPart.clear();
  intPart = intPart.rightJustified(minWhole, u'0');
  QString out = negative ? QStringLiteral("-") : QString();
  out += intPart;
  if (decimals > 0) out += FormatSettings::global().decimalSeparator() + fracPart;
  return out;
}

}  // namespace vh
