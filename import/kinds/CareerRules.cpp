// The career import's rules that need no database (see the header).
#include "import/kinds/CareerRules.h"

#include <cmath>

#include "core/DateText.h"

namespace vh {

bool ParseCareerDate(const QString& Text, QDate& Date) {
  Date = QDate();
  const QString t = Text.trimmed();
  // A blank text counts as success with Date left invalid, so callers can tell "no date" from a
  // text that failed to parse.
  if (t.isEmpty()) return true;
  return TryParseDateText(t, QStringLiteral("DD/MM/YYYY"), Date);
}

QString CareerDateText(const QDate& Date) { return FormatDateText(Date, QStringLiteral("DD/MM/YYYY")); }

std::vector<int> ChainSalaries(std::vector<SalaryStep>& Rows) {
  std::vector<int> notTally;
  if (Rows.empty()) return notTally;
  SalaryStep& first = Rows.front();
  // With salaries 100, 0/0 and 120 in turn, row 1 becomes 100/100/0 and row 2 becomes Old 100 with
  // increment 20.
  if (first.Old == Currency()) first.Old = first.New;
  Currency prev = first.New;
  for (size_t i = 1; i < Rows.size(); ++i) {
    SalaryStep& r = Rows[i];
    // Only a row with both salaries zero carries the previous salary. A zero New with a nonzero
    // Old gets the increment -prev.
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
  // The first nonzero New seeds the chain. With News 0, 50, 0, 70 the result is 50, 50, 50, 70
  // with increments 0, 0, 0, 20.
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
    // The first row is never changed, and each later New is rebuilt from its stored Increment.
    Rows[i].New = Rows[i].Increment + prev;
    prev = Rows[i].New;
  }
}

}  // namespace vh
