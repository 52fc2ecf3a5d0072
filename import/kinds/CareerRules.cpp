// The career import's rules that need no database (see the header).
#include "import/kinds/CareerRules.h"

#include <cmath>

#include "core/DateText.h"

namespace vh {

bool ParseCareerDate(const QString& Text, QDate& Date) {
  Date = QDate();
  const QString t = Text.trimmed();
  if (t.isEmpty()) return true;
  return TryParseDateText(t, QStringLiteral("DD/MM/YYYY"), Date);
}

QString CareerDateText(const QDate& Date) { return FormatDateText(Date, QStringLiteral("DD/MM/YYYY")); }

bool ParseAmount(const QString& Text, Currency& Value) {
  Value = Currency();
  const QString t = Text.trimmed();
  if (t.isEmpty()) return true;
  qsizetype i = 0;
  bool negative = false;
  if (t[i] == u'+' || t[i] == u'-') negative = t[i++] == u'-';
  std::int64_t whole = 0;
  int wholeDigits = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++wholeDigits) {
    if (whole > (INT64_MAX / Currency::Scale) / 10) return false;  // beyond what the type holds
    whole = whole * 10 + (t[i].unicode() - u'0');
  }
  std::int64_t fraction = 0;  // scaled by 10000
  int fractionDigits = 0;
  int roundDigit = -1;
  bool beyond = false;  // digits after the fifth decimal that are not zero
  if (i < t.size() && t[i] == u'.') {
    for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++fractionDigits) {
      const int d = t[i].unicode() - u'0';
      if (fractionDigits < 4) fraction = fraction * 10 + d;
      else if (fractionDigits == 4) roundDigit = d;
      else if (d != 0) beyond = true;
    }
  }
  if (i != t.size() || wholeDigits + fractionDigits == 0) return false;
  for (int k = fractionDigits; k < 4; ++k) fraction *= 10;
  std::int64_t raw = whole * Currency::Scale + fraction;
  // Half to even at the fifth decimal, as the column's four decimals store a computed value.
  if (roundDigit > 5 || (roundDigit == 5 && (beyond || raw % 2 != 0))) ++raw;
  Value = Currency::fromRaw(negative ? -raw : raw);
  return true;
}

std::vector<int> ChainSalaries(std::vector<SalaryStep>& Rows) {
  std::vector<int> notTally;
  if (Rows.empty()) return notTally;
  SalaryStep& first = Rows.front();
  if (first.Old == Currency()) first.Old = first.New;
  Currency prev = first.New;
  for (size_t i = 1; i < Rows.size(); ++i) {
    SalaryStep& r = Rows[i];
    if (r.Old == Currency() && r.New == Currency()) {
      r.Old = prev;
      r.New = prev;
      r.Increment = Currency();
      continue;
    }
    r.Old = prev;
    r.Increment = r.New - prev;
    const Currency check = r.Old + r.Increment;
    if (check != r.New) notTally.push_back(static_cast<int>(i));
    prev = check;
  }
  return notTally;
}

void ChainStagedRows(std::vector<SalaryStep>& Rows) {
  if (Rows.empty()) return;
  Currency prev = Rows.front().New;
  Rows.front().Old = prev;
  Rows.front().Increment = Currency();
  for (size_t i = 1; i < Rows.size(); ++i) {
    Rows[i].Old = prev;
    Rows[i].Increment = Rows[i].New - prev;
    prev = Rows[i].New;
  }
}

void ChainStagedRowsCarrying(std::vector<SalaryStep>& Rows) {
  Currency prev;
  for (const SalaryStep& r : Rows)
    if (r.New != Currency()) {
      prev = r.New;
      break;
    }
  for (SalaryStep& r : Rows) {
    r.Old = prev;
    if (r.New == Currency()) r.New = prev;
    r.Increment = r.New - prev;
    prev = r.New;
  }
}

void RepopulateSalaries(std::vector<SalaryStep>& Rows) {
  if (Rows.empty()) return;
  Currency prev = Rows.front().New;
  for (size_t i = 1; i < Rows.size(); ++i) {
    Rows[i].Old = prev;
    Rows[i].New = Rows[i].Increment + prev;
    prev = Rows[i].New;
  }
}

}  // namespace vh
