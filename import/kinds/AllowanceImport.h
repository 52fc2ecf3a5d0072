// The fixed and one-time allowance import: one EMP_ALW row (or staging EMP_ALW_INTF row) per data
// row, with the code mapping, the closing of open allowances, the checks of the row and its audit.
#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <optional>

#include "import/kinds/SessionImporter.h"

namespace vh {

// The table name the allowance audit rows carry, whatever table the row went to.
inline constexpr const char* kAllowanceAuditTable = "EMP_ALLW";

// The slots of RowValues (40 texts, 0 to 39); the by-position importer fills one per template row.
inline constexpr int kRowValueSlots = 40;

// A date text built by the import itself ("01/03/2021"): always day/month/year, whatever the
// process's short date format. Empty text gives a null date; anything else unreadable, nothing.
std::optional<QDate> BuiltDate(const QString& text);

// The end date and the number of payments of a row with a frequency (months): an end date one
// day before the effective date plus that many months (999 months and 999 payments for 12 or 13),
// the payments being the frequency rounded to the nearest whole number for the month count.
// Returns false when the frequency is not a number.
struct FrequencyEnd {
  QDate EndDate;
  qint64 Payments = 0;  // fixed point, four decimals
};
bool EndFromFrequency(const QDate& effective, const QString& frequency, FrequencyEnd& out);

// The number of payments as REPAYMENT_TIMES holds it: no decimals, halves away from zero.
qint64 WholePayments(qint64 paymentsFixed4);

// Whether the periods [s1, e1] and [s2, e2] share a day (a null end: open, a null start: from
// the beginning).
bool PeriodsOverlap(const QDate& s1, const QDate& e1, const QDate& s2, const QDate& e2);

// The fixed and one-time allowance importer of one file. Each import-pass row is written whole
// (with its closings and audit rows) or reported and left out; the validation pass writes nothing.
class AllowanceImporter : public SessionImporter {
 public:
  explicit AllowanceImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportAllowanceRow(ImportPass Pass);
  void ImportAllowanceByPosition(const QString& Kind, ImportPass Pass);
  void ImportCustomerAllowanceRow(ImportPass Pass);
  bool FindAllowanceRow(const QString& EmpNo, const QString& AllowCode, const QDate& StartDate);
  void EndOpenAllowances(const QString& EmpNo, const QString& AllowCode, const QDate& EffDate);
  QString GetOneTimePayPeriod(const QString& DateText);

  // What the importer keeps of its file's rows.
  struct FileRows {
    QString ExtraRowsReported;              // the template reported as longer than RowValues
    QString OccurrenceFile;                 // the file whose one-time payments are being counted
    std::map<QString, int> Occurrences;     // lines met so far per employee, code, period and amount
  };

 private:
  FileRows file_;
};

}  // namespace vh
