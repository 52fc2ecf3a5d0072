// Helpers shared by the dataset layer's sources (not part of its contract).
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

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

inline QString valueText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A decimal text rounded to 'decimals' places on its decimal digits, ties to even; false when the
// text is not a plain decimal number (sign, digits, point, optional exponent).
bool roundDecimalText(const QString& text, int decimals, double* out);

// Parameter values in the order of their names; names not given bind as NULL.
std::vector<QVariant> bindValues(const std::vector<QString>& names, const std::map<QString, QVariant>& params);

}  // namespace vh::db::detail
