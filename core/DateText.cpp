// Date texts by pattern, written and read by our own code.
#include "core/DateText.h"

#include <vector>

namespace vh {

namespace {

enum class Kind { Literal, Day, Month, MonthShort, MonthLong, Year2, Year4 };

struct Token {
  Kind kind;
  QChar literal;
  int width;  // digits written, and the most digits read
};

// Groups each run of one letter, case ignored, into one field: "dd/mm/yy" gives Day of width 2,
// literal '/', Month of width 2, literal '/' and Year2. "YYY" already reads four digits, while a
// single Y reads two.
std::vector<Token> tokenize(const QString& pattern) {
  std::vector<Token> out;
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QChar c = pattern[i].toUpper();
    qsizetype j = i;
    while (j < pattern.size() && pattern[j].toUpper() == c) ++j;
    const qsizetype run = j - i;
    if (c == u'D') {
      out.push_back({Kind::Day, {}, run >= 2 ? 2 : 1});
    } else if (c == u'M') {
      // "mmm" and "mmmm" are the month's short and long English names, as date patterns have them.
      out.push_back({run >= 4 ? Kind::MonthLong : run == 3 ? Kind::MonthShort : Kind::Month, {}, run >= 2 ? 2 : 1});
    } else if (c == u'Y') {
      out.push_back(run >= 3 ? Token{Kind::Year4, {}, 4} : Token{Kind::Year2, {}, 2});
    } else if (c == u'C' && j < pattern.size() && pattern[j].toUpper() == u'Y') {
      // "CCYY": century and year, a four-digit year
      qsizetype k = j;
      while (k < pattern.size() && pattern[k].toUpper() == u'Y') ++k;
      out.push_back({Kind::Year4, {}, 4});
      j = k;
    } else {
      // Characters that are not pattern letters, including a "C" not followed by "Y", become one
      // literal token each and are compared without regard to case when reading.
      for (qsizetype k = i; k < j; ++k) out.push_back({Kind::Literal, pattern[k], 0});
    }
    i = j;
  }
  return out;
}

QString number(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

QString monthName(int month) {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  return QString::fromLatin1(names[month - 1]);
}

}  // namespace

int ExpandTwoDigitYear(int year) {
  // Example: in 2024 base is 1974, so 73 becomes 1973 and then 2073, while 74 becomes 1974;
  // two-digit years land in 1974..2073.
  const int base = QDate::currentDate().year() - 50;
  int y = year + base / 100 * 100;
  if (y < base) y += 100;
  return y;
}

QString FormatDateText(const QDate& date, const QString& pattern) {
  if (!date.isValid()) return QString();
  QString out;
  for (const Token& t : tokenize(pattern)) {
    switch (t.kind) {
      case Kind::Literal: out += t.literal; break;
      case Kind::Day: out += number(date.day(), t.width); break;
      case Kind::Month: out += number(date.month(), t.width); break;
      case Kind::MonthShort: out += monthName(date.month()).left(3); break;
      case Kind::MonthLong: out += monthName(date.month()); break;
      // Only the last two digits are written, so 2005 gives "05".
      case Kind::Year2: out += number(date.year() % 100, 2); break;
      case Kind::Year4: out += number(date.year(), 4); break;
    }
  }
  return out;
}

bool TryParseDateText(const QString& text, const QString& pattern, QDate& date) {
  date = QDate();
  const QString t = text.trimmed();
  if (t.isEmpty()) return true;
  const std::vector<Token> tokens = tokenize(pattern);
  int day = -1, month = -1, year = -1, yearDigits = 0;
  qsizetype pos = 0;
  for (std::size_t n = 0; n < tokens.size(); ++n) {
    const Token& tok = tokens[n];
    if (tok.kind == Kind::Literal) {
      // A literal must match exactly one character, so separators can be neither skipped nor
      // repeated.
      if (pos >= t.size() || t[pos].toUpper() != tok.literal.toUpper()) return false;
      ++pos;
      continue;
    }
    if (tok.kind == Kind::MonthShort || tok.kind == Kind::MonthLong) {
      int found = 0;
      // Names are tried from January to December and the first match at pos wins; the long form
      // needs the full name.
      for (int m = 1; m <= 12 && !found; ++m) {
        const QString name = tok.kind == Kind::MonthShort ? monthName(m).left(3) : monthName(m);
        if (t.mid(pos, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
          found = m;
          pos += name.size();
        }
      }
      if (!found) return false;
      month = found;
      continue;
    }
    // A number next to another field, whether a month name or another number, has no separator to
    // end it and so must fill its width: "DDMMYY" reads "040321" as day 4, month 3, year 21, but
    // rejects "4321".
    const bool packed = (n + 1 < tokens.size() && tokens[n + 1].kind != Kind::Literal) ||
                        (n > 0 && tokens[n - 1].kind != Kind::Literal);
    const int most = tok.kind == Kind::Year2 ? 2 : tok.width;
    int digits = 0, value = 0;
    // Only ASCII digits count, up to the width, and Year2 never reads more than two.
    while (digits < most && pos < t.size() && t[pos].isDigit() && t[pos].unicode() < 128) {
      value = value * 10 + (t[pos].unicode() - u'0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || (packed && digits != most)) return false;
    switch (tok.kind) {
      case Kind::Day: day = value; break;
      case Kind::Month: month = value; break;
      default: year = value; yearDigits = digits; break;
    }
  }
  // The whole text must be used up, and the pattern must supply a day, a month and a year;
  // otherwise the result is false.
  if (pos != t.size() || day < 0 || month < 0 || year < 0) return false;
  if (day == 0 && month == 0 && year == 0) return true;  // "00/00/0000": the empty date
  // A four-digit field that holds only "21" also has two digits and is widened by the window, so
  // "4/3/21" reads under "D/M/YYYY".
  if (yearDigits <= 2) year = ExpandTwoDigitYear(year);
  if (!QDate::isValid(year, month, day) || year < 1) return false;
  date = QDate(year, month, day);
  return true;
}

}  // namespace vh
