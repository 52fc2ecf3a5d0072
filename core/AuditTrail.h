// Payroll procedures the import calls while it writes employee data: the audit trail of changed
// fields (USERAUDIT), the salary-change record (EMPSERV), the confirmation due date and the NRIC check.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include "platform/db/Db.h"

class QWidget;

namespace vh {

// Where a routine reports bad input it passed over; the caller writes the text to its error log.
using ErrorSink = std::function<void(const QString&)>;

// The clock the audit rows are stamped with; tests install a fixed one, an empty one restores
// the system clock.
using AuditClock = std::function<QDateTime()>;
void SetAuditClock(AuditClock clock);

// A value as the audit trail records it: null as "", dates in the short date format (with the
// time when it is not midnight), numbers in their shortest form, booleans "True"/"False".
QString AuditValueText(const QVariant& value);

// Appends a USERAUDIT row unless old and new value, as trimmed texts, are equal and the operation
// is neither "NEW" nor "RENAME". Returns whether a row was written. A text longer than its column
// is stored cut, ending in "...". Employee, when given, supplies EMP_NAME and EMP_NO.
bool WriteAuditTrail(const QString& UserId, const QVariant& Operation, const QVariant& TableName,
                     const QVariant& FieldName, const QVariant& OldValue, const QVariant& NewValue,
                     db::Dataset& AuditTable, db::Dataset* Employee = nullptr);

// The audit rows of one record's changes, gathered field by field and written together in one
// statement: the rows WriteAuditTrail would write one by one, stamped as it stamps them. The
// audit table must be open; rows not written when it is destroyed are dropped (a failure on the
// way skips them, as it skips the rest of the record).
class AuditRows {
 public:
  AuditRows(const QString& UserId, db::Dataset& AuditTable, db::Dataset* Employee = nullptr);
  // As WriteAuditTrail: a row unless the trimmed values are equal and the operation is neither
  // "NEW" nor "RENAME". Returns whether a row was added.
  bool Add(const QVariant& Operation, const QVariant& TableName, const QVariant& FieldName, const QVariant& OldValue,
           const QVariant& NewValue);
  void Write();

 private:
  QString user_;
  db::Dataset& audit_;
  db::Dataset* employee_;
  std::vector<int> fields_;
  std::vector<std::vector<QVariant>> rows_;
};

// Writes the employee's latest salary change by this user into EMPSERV (one row per employee and
// user, overwritten), from the career row Career is positioned on.
void UpdateSalaryChangeRecord(const QString& UserId, db::Table& ServiceTable, db::Dataset& Employee,
                              db::Dataset& Career);

// CONFIRM_DUE_DATE := HIRED_DATE plus PROBATION_PRD in the unit IC_CHECK_NO ("M" or empty months,
// "D" days, "W" weeks), less one day; nothing when Skip. Without a hire date the due date is
// emptied; an unknown unit is reported through Errors and the record is left as it was.
void SetConfirmDueDate(db::Dataset& Employee, bool Skip, const ErrorSink& Errors = {});

// Whether Nric is an "S" or "T" number with seven digits. Digits gets the prefix and the seven
// digits, CheckLetter "." + the computed check letter, CheckDigit "." + its check digit.
bool CheckNric(const QString& Nric, QString& CheckDigit, QString& CheckLetter, QString& Digits);

// The employee picker of the leave entitlement screen: does nothing, EmpNo stays as it was.
void PickEmployee(QWidget* Owner, QString& EmpNo);

}  // namespace vh
