// Helpers shared by the dataset layer's sources (not part of its contract).
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/db/Db.h"

namespace vh::db::detail {

QString& shortDateFormatRef();

inline QString rstrip(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return n == s.size() ? s : s.left(n);
}

inline bool isTextType(FieldType t) { return t == FieldType::Text || t == FieldType::Memo || t == FieldType::Time; }
inline bool isNumberType(FieldType t) {
  return t == FieldType::Integer || t == FieldType::AutoInc || t == FieldType::Float || t == FieldType::Numeric ||
         t == FieldType::Money || t == FieldType::Logical;
}

QDate parseDateText(const QString& text);

// Texts in the engine's order: byte-wise on their UTF-8, that is by code point.
int compareText(QStringView a, QStringView b);

// Field names without regard to letter case, as QStringView::compare(Qt::CaseInsensitive) orders
// them, with a quick path for ASCII names.
int compareFieldNames(QStringView a, QStringView b);

// The trimmed names of n fields with their numbers, sorted by compareFieldNames (the first of
// equal names first): a dataset's field index.
template <typename NameOf>
std::vector<std::pair<QString, int>> sortedFieldNames(size_t n, NameOf nameOf) {
  std::vector<std::pair<QString, int>> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) order.emplace_back(nameOf(i).trimmed(), static_cast<int>(i));
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return compareFieldNames(a.first, b.first) < 0; });
  return order;
}

// Hash slots over a field index, so that a field found by name costs one comparison rather than
// a search: the import looks up fields by name millions of times. Only for names of ASCII
// characters (letter case is folded by hand); with any other name in the index there are none and
// the search is used.
// The hash of an ASCII name without regard to letter case; false when it holds another character.
inline bool fieldNameHash(QStringView name, quint32* hash) {
  quint32 h = 2166136261u;
  for (QChar c : name) {
    char16_t u = c.unicode();
    if (u >= 0x80) return false;
    if (u >= u'A' && u <= u'Z') u += 32;
    h = (h ^ u) * 16777619u;
  }
  *hash = h;
  return true;
}
std::vector<FieldSlot> fieldSlots(const std::vector<std::pair<QString, int>>& index);
// The field number of a name (trimmed, ASCII) through the slots; -1 when absent.
int slottedFieldIndex(const std::vector<FieldSlot>& table, const std::vector<std::pair<QString, int>>& index, QStringView name,
                      quint32 hash);

inline QString valueText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A decimal text rounded to 'decimals' places on its decimal digits, ties to even; false when the
// text is not a plain decimal number (sign, digits, point, optional exponent).
bool roundDecimalText(const QString& text, int decimals, double* out);

// Parameter values in the order of their names; names not given bind as NULL.
std::vector<QVariant> bindValues(const std::vector<QString>& names, const std::map<QString, QVariant>& params);

}  // namespace vh::db::detail
