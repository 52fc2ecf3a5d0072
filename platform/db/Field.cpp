// Fields: typed reading and writing of the current row's values, and the conversions between
// the values callers give, the values a dataset holds and the values the file stores.
#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"

namespace vh::db {

using namespace detail;

namespace detail {

// Tries three readings in turn and returns the first valid one: ISO "yyyy-MM-dd" on the first ten
// characters, then the whole text in the short date format, then that format loosened. A blank
// text gives an invalid QDate, and so does a text none of the three accept.
QDate parseDateText(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // Only the first ten characters are read, so a stored "yyyy-MM-dd HH:mm:ss" text still yields
  // its date.
  QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (d.isValid()) return d;
  d = QDate::fromString(t, shortDateFormatRef());
  if (d.isValid()) return d;
  // Single-digit days and months, as typed dates often have them.
  QString loose = shortDateFormatRef();
  // QString::replace changes loose in place, so the chain turns a format such as "dd/MM/yyyy" into
  // "d/M/yyyy". A format that already has single letters is left unchanged.
  loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
  return QDate::fromString(t, loose);
}

// Collects all digits into one string and keeps the decimal point as a position in it. The
// exponent shifts that position, zeros pad either side, and the digit string is cut at point +
// decimals and rounded there. Only the reassembled plain text is converted to a double. Example:
// "1.35" with 1 decimal gives digits "135", point 1 and kept "13"; the tail "5" and the odd 3
// round it to "14", so the result is 1.4.
bool roundDecimalText(const QString& text, int decimals, double* out) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool neg = false;
  // The sign is optional; only '-' sets neg, and it is applied after rounding, so ties round on
  // the magnitude ("-1.25" becomes -1.2).
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
  QString digits;
  // intDigits counts the digits before the point and gives the point's starting position in
  // digits.
  qsizetype intDigits = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') digits += t[i++], ++intDigits;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') digits += t[i++];
  }
  // A text with no digit at all, such as "-", "." or "e5", fails; "5." and ".5" pass.
  if (digits.isEmpty()) return false;
  qsizetype point = intDigits;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    bool ok = false;
    int exp = t.mid(i + 1).toInt(&ok);
    // The exponent limit bounds the zeros padded below to a few hundred.
    if (!ok || exp > 400 || exp < -400) return false;
    point += exp;
    // The exponent is parsed from the whole rest of the text, so trailing characters after it make
    // toInt fail and return false above.
    i = t.size();
  }
  if (i != t.size()) return false;
  // With the point left of every digit, zeros are prepended: "5e-3" gives digits "5" and point -2,
  // which become "005" and point 0, that is 0.005.
  if (point < 0) {
    digits.prepend(QString(-point, u'0'));
    point = 0;
  }
  // With the point past the digits, zeros are appended: "12e3" becomes "12000" with point 5.
  if (point > digits.size()) digits += QString(point - digits.size(), u'0');
  const qsizetype keep = point + decimals;
  // Rounding happens only when there are more digits than are kept; otherwise the text already has
  // few enough places.
  if (keep < digits.size()) {
    QString kept = digits.left(keep);
    const QString rest = digits.mid(keep);
    const int first = rest[0].unicode() - '0';
    bool beyond = false;
    // beyond is true when any digit after the first cut digit is non-zero, that is when the tail
    // is strictly more than one half.
    for (qsizetype k = 1; k < rest.size() && !beyond; ++k) beyond = rest[k] != u'0';
    // When nothing is kept, the last digit counts as even. Example: ".5" to 0 decimals keeps "",
    // and the tie rounds down to 0.
    const bool lastOdd = !kept.isEmpty() && ((kept.back().unicode() - '0') % 2 == 1);
    // Half to even: a tail of exactly one half rounds towards the even last digit.
    if (first > 5 || (first == 5 && (beyond || lastOdd))) {
      // The carry runs left through nines. "9.96" to 1 decimal keeps "99", which carries to "00";
      // a '1' is prepended and the point moves to 2, giving "10.0".
      qsizetype k = kept.size() - 1;
      while (k >= 0 && kept[k] == u'9') kept[k--] = u'0';
      if (k >= 0) kept[k] = QChar(kept[k].unicode() + 1);
      else kept.prepend(u'1'), ++point;
    }
    digits = kept;
  }
  QString intPart = digits.left(point);
  QString fracPart = digits.mid(point);
  // An empty integer part is written as "0", and a point appears only when fraction digits remain.
  QString plain = (intPart.isEmpty() ? QStringLiteral("0") : intPart) + (fracPart.isEmpty() ? QString() : QStringLiteral(".") + fracPart);
  bool ok = false;
  double d = plain.toDouble(&ok);
  if (!ok) return false;
  *out = neg ? -d : d;
  return true;
}

// Compares UTF-16 code units until the first difference and ranks only that pair, so equal
// prefixes cost no remapping.
int compareText(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x == y) continue;
    // UTF-16 puts the surrogates of characters past U+FFFF before U+E000..U+FFFF; UTF-8 bytes, as
    // the engine compares them, put those characters last.
    auto rank = [](char16_t u) -> int { return u >= 0xD800 && u <= 0xDFFF ? u + 0x2000 : (u >= 0xE000 ? u - 0x800 : u); };
    return rank(x) < rank(y) ? -1 : 1;
  }
  // On an equal prefix the shorter text comes first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareFieldNames(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    // At the first non-ASCII unit on either side, the already matching prefixes are dropped and Qt
    // compares the remaining suffixes case-insensitively.
    if (x >= 0x80 || y >= 0x80) return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
    // Case folding makes ASCII letters lower case.
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    // Because letters are folded to lower case, '_' (below 'a') sorts before every letter, so "_x"
    // comes before "a".
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Builds an open-addressed table with linear probing, sized as a power of two that is at least 8
// and at least twice the number of names. At least half the slots therefore stay free, which ends
// every probe. Example: 3 names fit in 8 slots, while 5 names need 16. A slot holds the name's
// hash and its position in index, and a negative at marks it free.
std::vector<FieldSlot> fieldSlots(const std::vector<std::pair<QString, int>>& index) {
  std::vector<quint32> hashes(index.size());
  for (size_t i = 0; i < index.size(); ++i)
    if (!fieldNameHash(index[i].first, &hashes[i])) return {};
  size_t size = 8;
  while (size < 2 * index.size()) size *= 2;
  std::vector<FieldSlot> table(size);
  for (size_t i = 0; i < index.size(); ++i) {
    // size is a power of two, so masking with size - 1 wraps the probe around the table.
    for (size_t k = hashes[i] & (size - 1);; k = (k + 1) & (size - 1)) {
      FieldSlot& s = table[k];
      if (s.at < 0) {
        s = FieldSlot{hashes[i], static_cast<int>(i)};
        break;
      }
      // Of equal names the first in the index is the one found, as the search finds it.
      if (s.hash == hashes[i] && compareFieldNames(index[static_cast<size_t>(s.at)].first, index[i].first) == 0) break;
    }
  }
  return table;
}

// Probes from the hash's slot until it finds a match or a free slot. It returns the field number
// stored in index, not the position in index. The hash must come from fieldNameHash of the same
// name. The table must be non-empty: an empty one leaves the caller to use the search.
int slottedFieldIndex(const std::vector<FieldSlot>& table, const std::vector<std::pair<QString, int>>& index, QStringView name,
                      quint32 hash) {
  const size_t mask = table.size() - 1;
  for (size_t k = hash & mask;; k = (k + 1) & mask) {
    const FieldSlot& s = table[k];
    // A free slot ends the probe, because insertion would have placed the name there or earlier.
    if (s.at < 0) return -1;
    if (s.hash == hash && compareFieldNames(index[static_cast<size_t>(s.at)].first, name) == 0)
      return index[static_cast<size_t>(s.at)].second;
  }
}

// Names are looked up exactly, with letter case counting. A name listed twice gets the same value
// at each of its places.
std::vector<QVariant> bindValues(const std::vector<QString>& names, const std::map<QString, QVariant>& params) {
  std::vector<QVariant> out;
  out.reserve(names.size());
  for (const QString& n : names) {
    auto it = params.find(n);
    out.push_back(it == params.end() ? QVariant() : it->second);
  }
  return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Row values made on first read.
void Row::setPendingText(size_t i, const char* bytes, size_t length, bool emptyIsNull) {
  // The pending slots and the byte buffer are set up at the first text of a row; decodeAll clears
  // them, so the next row sets them up again.
  if (pending_.empty()) {
    pending_.resize(cells_.size());
    // Room for a row's texts at once, most of the time (they are short codes and names).
    bytes_.reserve(std::max<size_t>(length, 16 * cells_.size()));
  }
  Pending& p = pending_[i];
  // Each text is kept as an offset and length into one shared byte buffer rather than as its own
  // string.
  p.start = static_cast<quint32>(bytes_.size());
  p.length = static_cast<quint32>(length);
  p.emptyIsNull = emptyIsNull;
  if (length) bytes_.append(bytes, length);
}

// Turns one pending text into a QString in cells_. It is const, yet it writes cells_ and the
// pending slot.
void Row::decode(size_t i) const {
  Pending& p = pending_[i];
  // An empty text becomes NULL or a non-null empty string, as emptyIsNull says; the two are
  // different QVariants.
  if (p.length == 0) cells_[i] = p.emptyIsNull ? QVariant() : QVariant(QString(QLatin1String("")));
  else cells_[i] = QString::fromUtf8(bytes_.data() + p.start, static_cast<qsizetype>(p.length));
  // kNone marks the slot as decoded, so decodeAll skips it.
  p.length = kNone;
}

// Decodes every text still pending and then frees the buffers. After this the stored offsets are
// no longer valid.
void Row::decodeAll() const {
  if (pending_.empty()) return;
  for (size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].length != kNone) decode(i);
  pending_.clear();
  bytes_.clear();
}

// ---------------------------------------------------------------------------------------------
// Field

bool Field::IsNull() const {
  const QVariant& v = ds_->value(index_);
  // For text types an empty string counts as NULL as well.
  if (isTextType(info_->type)) return v.isNull() || v.toString().isEmpty();
  return v.isNull();
}

QVariant Field::Value() const {
  const QVariant& v = ds_->value(index_);
  // Text types give an empty QString in place of a NULL QVariant, so callers always get a string.
  if (isTextType(info_->type) && v.isNull()) return QString();
  return v;
}

// Calculated fields have no old buffer. In Edit the value from before the edit is returned; in
// Insert there was none, so it is NULL.
QVariant Field::OldValue() const {
  if (calculated_) return Value();
  if (ds_->state_ == DatasetState::Edit) return ds_->oldBuffer_.at(static_cast<size_t>(index_));
  if (ds_->state_ == DatasetState::Insert) return QVariant();
  return Value();
}

QString Field::AsString() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return QString();
  switch (info_->type) {
    case FieldType::Date: {
      // Dates are held as "yyyy-MM-dd" text and shown in the short date format; text that does not
      // parse gives an empty string.
      QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
      return d.isValid() ? d.toString(shortDateFormatRef()) : QString();
    }
    case FieldType::DateTime: {
      QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!dt.isValid()) return v.toString();
      // A midnight time is left out, so a date-only value shows as just its date.
      return dt.toString(shortDateFormatRef() + (dt.time() == QTime(0, 0) ? QString() : QStringLiteral(" HH:mm:ss")));
    }
    case FieldType::Logical:
      return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money:
      // 15 significant digits, the same as normalise uses when a double goes into a text column.
      return QString::number(v.toDouble(), 'g', 15);
    default:
      return v.toString();
  }
}

qint64 Field::AsInteger() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return 0;
  if (info_->type == FieldType::Float || info_->type == FieldType::Numeric || info_->type == FieldType::Money)
    return static_cast<qint64>(std::llround(v.toDouble()));
  if (isTextType(info_->type) || info_->type == FieldType::Date) {
    // Blank text gives 0; text that is not a whole number throws DbError naming the table and
    // field.
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    qint64 n = t.toLongLong(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid integer value (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return n;
  }
  return v.toLongLong();
}

double Field::AsFloat() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return 0.0;
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid floating point value (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return d;
  }
  if (info_->type == FieldType::Date || info_->type == FieldType::DateTime) {
    // Dates as day numbers counted from 30 December 1899, as date arithmetic in the payroll expects.
    QDate d = AsDate();
    return d.isValid() ? static_cast<double>(QDate(1899, 12, 30).daysTo(d)) : 0.0;
  }
  return v.toDouble();
}

// Goes through AsFloat, so text and date fields convert and throw just as there.
vh::Currency Field::AsCurrency() const { return vh::Currency::fromDouble(AsFloat()); }

namespace {

// A stored date "YYYY-MM-DD" read by hand: the general parser of a date format costs a thousand
// times more, and the import reads dates field by field.
QDate storedDate(const QVariant& v) {
  // The fast path takes only a QString of at least ten characters with dashes at 4 and 7, digits
  // elsewhere and a year above 0. Anything else goes to the general parser.
  if (v.typeId() == QMetaType::QString) {
    // The string is read in place inside the variant rather than through toString.
    const QString& t = *static_cast<const QString*>(v.constData());
    auto digits = [&](qsizetype from, qsizetype count, int* out) {
      int n = 0;
      for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + (c - u'0');
      }
      *out = n;
      return true;
    };
    int y = 0, m = 0, d = 0;
    // An out-of-range month or day, such as 13, makes the QDate constructor return an invalid
    // date.
    if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-' && digits(0, 4, &y) && digits(5, 2, &m) && digits(8, 2, &d) && y > 0)
      return QDate(y, m, d);
  }
  return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

QDate Field::AsDate() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return {};
  // Stored dates and date-times are read through storedDate; text fields go through parseDateText
  // and throw when nothing parses; other types give an invalid date.
  if (info_->type == FieldType::Date || info_->type == FieldType::DateTime) return storedDate(v);
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return {};
    QDate d = parseDateText(t);
    if (!d.isValid()) throw DbError(QStringLiteral("'%1' is not a valid date (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return d;
  }
  return {};
}

QDateTime Field::AsDateTime() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return {};
  // A DateTime is first read with its stored seconds; failing that, and for any other type, the
  // date is taken at midnight.
  if (info_->type == FieldType::DateTime) {
    QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) return dt;
  }
  QDate d = AsDate();
  return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

bool Field::AsBoolean() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return false;
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed().toUpper();
    // Text that is not one of these words is false without an error, unlike normalise, which
    // rejects it.
    return t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1";
  }
  return v.toDouble() != 0.0;
}

// The setters hand the value to the dataset as given, except that an invalid date or date-time
// becomes NULL and a currency becomes a double.
void Field::SetAsString(const QString& v) { ds_->setValue(index_, v); }
void Field::SetAsInteger(qint64 v) { ds_->setValue(index_, v); }
void Field::SetAsFloat(double v) { ds_->setValue(index_, v); }
void Field::SetAsCurrency(vh::Currency v) { ds_->setValue(index_, QVariant::fromValue(v.toDouble())); }
void Field::SetAsDate(const QDate& v) { ds_->setValue(index_, v.isValid() ? QVariant(v) : QVariant()); }
void Field::SetAsDateTime(const QDateTime& v) { ds_->setValue(index_, v.isValid() ? QVariant(v) : QVariant()); }
void Field::SetAsBoolean(bool v) { ds_->setValue(index_, v); }
void Field::SetValue(const QVariant& v) { ds_->setValue(index_, v); }
void Field::Clear() { ds_->setValue(index_, QVariant()); }

// Converts a caller's value to the form the dataset holds for the column. Text is right-trimmed
// and checked for width, integers become qint64 and numbers doubles rounded to the column's
// places. Dates become "yyyy-MM-dd" text, date-times "yyyy-MM-dd HH:mm:ss" text and logicals 0 or
// 1. Values it cannot convert throw DbError built by bad.
QVariant Dataset::normalise(const ColumnInfo& c, const QVariant& v) const {
  auto bad = [&](const char* what) {
    return DbError(QStringLiteral("Invalid %1 value for %2.%3: '%4'").arg(QLatin1String(what), tableLabel(), c.name, valueText(v)));
  };
  // Only variants holding a QString take the text parsing paths; other types use their own
  // conversions.
  bool isText = v.typeId() == QMetaType::QString;
  QString text = isText ? v.toString() : QString();
  switch (c.type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Time: {
      QString s;
      if (v.isNull()) s = QString();
      else if (v.typeId() == QMetaType::QDate) s = v.toDate().toString(shortDateFormatRef());
      else if (v.typeId() == QMetaType::Double) s = QString::number(v.toDouble(), 'g', 15);
      else if (v.typeId() == QMetaType::Bool) s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
      else s = v.toString();
      // Trailing blanks are never kept: "AB  " becomes "AB".
      s = rstrip(s);
      // Width counts UTF-16 units; a width of 0 or below means no limit.
      if (c.width > 0 && s.size() > c.width) {
        if (!truncateText_)
          throw DbError(QStringLiteral("Value too long for %1.%2 (width %3): '%4'").arg(tableLabel(), c.name).arg(c.width).arg(s));
        s = rstrip(s.left(c.width));  // the cut may end in blanks: stored without them
      }
      // Text columns never hold NULL: a null string becomes a non-null empty one.
      return s.isNull() ? QString(QLatin1String("")) : s;
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
      if (v.isNull()) return {};
      if (isText) {
        QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        qint64 n = t.toLongLong(&ok);
        if (!ok) throw bad("integer");
        return n;
      }
      // A double is rounded half away from zero, so 2.5 becomes 3.
      if (v.typeId() == QMetaType::Double) return static_cast<qint64>(std::llround(v.toDouble()));
      bool ok = false;
      qint64 n = v.toLongLong(&ok);
      if (!ok) throw bad("integer");
      return n;
    }
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money: {
      if (v.isNull()) return {};
      double d;
      // Money keeps 4 places, and Numeric with a width keeps its decimals. Float, and Numeric
      // without a width, are not rounded (-1). Example: Money "1.23456" becomes 1.2346.
      int dec = c.type == FieldType::Money ? 4 : (c.type == FieldType::Numeric && c.width > 0 ? c.decimals : -1);
      if (isText) {
        QString t = text.trimmed();
        if (t.isEmpty()) return {};
        // A decimal text is rounded on its own digits, never through a binary double first
        // ("0.00015" is 0.0002, "0.00025" is 0.0002).
        if (dec >= 0 && roundDecimalText(t, dec, &d)) return d;
        bool ok = false;
        d = t.toDouble(&ok);
        if (!ok) throw bad("number");
      } else if (v.typeId() == QMetaType::fromType<vh::Currency>().id()) {
        d = v.value<vh::Currency>().toDouble();
      } else {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok) throw bad("number");
      }
      // Infinite and NaN results are rejected, whichever way they were read.
      if (!std::isfinite(d)) throw bad("number");
      if (dec >= 0) {
        static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double p = dec < 10 ? kPowers[dec] : std::pow(10.0, dec);
        // Scales, rounds to an integer in the current rounding mode and scales back; powers up to
        // 10^9 come from the table, and higher ones from pow.
        d = std::nearbyint(d * p) / p;
      }
      return d;
    }
    case FieldType::Date: {
      if (v.isNull()) return {};
      QDate d;
      if (v.typeId() == QMetaType::QDate) d = v.toDate();
      else if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
      else {
        QString t = v.toString().trimmed();
        // The all-zero date text is taken as no date.
        if (t.isEmpty() || t == QStringLiteral("00/00/0000")) return {};
        d = parseDateText(t);
        if (!d.isValid()) throw bad("date");
      }
      // A QDate or QDateTime variant that holds an invalid date becomes NULL rather than throwing.
      if (!d.isValid()) return {};
      // Held as ISO text, so compareText's byte order matches date order.
      return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case FieldType::DateTime: {
      if (v.isNull()) return {};
      QDateTime dt;
      if (v.typeId() == QMetaType::QDateTime) dt = v.toDateTime();
      else if (v.typeId() == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
      else {
        QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The date-time is read in three ways: the fixed stored format, then ISO, then
        // parseDateText on the first word with an optional "HH:mm:ss" after a space.
        if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
          QDate d = parseDateText(t.section(' ', 0, 0));
          QTime tm = t.contains(' ') ? QTime::fromString(t.section(' ', 1), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
          if (d.isValid() && tm.isValid()) dt = QDateTime(d, tm);
        }
        if (!dt.isValid()) throw bad("date-time");
      }
      return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Logical: {
      if (v.isNull()) return {};
      if (isText) {
        QString t = text.trimmed().toUpper();
        // Blank text counts as false (0) here, not NULL.
        if (t.isEmpty() || t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") return qint64(0);
        if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") return qint64(1);
        throw bad("logical");
      }
      return qint64(v.toBool() ? 1 : 0);
    }
    case FieldType::Blob:
      return v;
  }
  return v;
}

QVariant Dataset::fromFile(const ColumnInfo& c, const QVariant& v) const {
  // Values read from the file are brought to the held form. Text NULL becomes an empty string and
  // trailing blanks are dropped. Integer text that does not parse becomes NULL, and an empty date
  // text becomes NULL.
  if (isTextType(c.type)) return v.isNull() ? QString(QLatin1String("")) : QVariant(rstrip(v.toString()));
  if (v.isNull()) return {};
  switch (c.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Logical:
      if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        qint64 n = v.toString().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
      }
      return v.toLongLong();
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money:
      return v.toDouble();
    case FieldType::Date:
    case FieldType::DateTime: {
      QString s = v.toString();
      return s.isEmpty() ? QVariant() : QVariant(s);
    }
    default:
      return v;
  }
}

int Dataset::compareValue(const ColumnInfo& c, const QVariant& a, const QVariant& b) const {
  if (isNumberType(c.type)) {
    // NULL sorts before any number and equals another NULL; for example, NULL against 0 gives -1.
    if (a.isNull() || b.isNull()) return a.isNull() ? (b.isNull() ? 0 : -1) : 1;
    double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Text, dates and times compare as their stored text, byte-wise; NULL is the empty text.
  QString x = a.isNull() ? QString() : a.toString();
  QString y = b.isNull() ? QString() : b.toString();
  return compareText(x, y);
}

}  // namespace vh::db
