// The lookups the validation-rule engine checks values against: codes, code mappings, employees
// and allowance transactions, each with its own dataset on the connection it is given. A lookup
// sees rows written earlier in the same run (its tables catch up at each search).
#pragma once

#include <QDate>
#include <QString>

#include <memory>

#include "platform/db/Db.h"

namespace vh {

// Whether a code exists in CODE under a category.
class TCodeUtils {
 public:
  explicit TCodeUtils(db::Connection* Connection);
  bool CodeExists(const QString& Category, const QString& Code);  // the cursor stays on the row found

  db::Connection* Connection;
  db::Table Query;  // CODE by CATEGORY;CODE, open for the object's life
};

// Whether a hub code exists in the code mapping PSMAPCODE under a category.
class TPSMAPCODE_UTIL {
 public:
  explicit TPSMAPCODE_UTIL(db::Connection* Connection);
  bool PsCodeExists(const QString& Category, const QString& PsCode);

  db::Table Query;  // PSMAPCODE by CATEGORY;PSCODE
};

// An access point for allowance transactions: one prepared query, nothing further.
class TALLOWANCETRX_UTIL {
 public:
  explicit TALLOWANCETRX_UTIL(db::Connection* Connection);
  db::Query Query;  // table passwords of EMPLOYEE, EMPSERV and P_DTRXAW named on it
};

// The employee facts the leave rules need, and the identity-number check.
class TEMPLOYEE_UTIL {
 public:
  explicit TEMPLOYEE_UTIL(db::Connection* Connection);
  virtual ~TEMPLOYEE_UTIL() = default;

  // Loads the employee's columns (empty texts and dates when there is no such row); true when
  // the employee was found.
  bool LoadEmployee(const QString& EmpNo);
  // Whether another employee (or a second row of this one) holds the identity number. An empty
  // number is never a duplicate.
  bool IsNricDuplicate(const QString& EmpNo, const QString& Nric);
  QString LeaveAllocCode(const QString& Scheme, const QDate& Date) const;
  // The change date when the employee has no old leave scheme and a change date; else the hire date.
  virtual QDate EffectiveStartDate() const;

  db::Query Query;      // reopened by each lookup
  db::Query Query2;     // prepared with the EMPLOYEE, EMPSERV and P_HTRX passwords; not run here
  QDate TerminationDate, HireDate, ChangeDate;
  QString AllocCode;
  QString CategoryCode, JobGradeCode, OldLvScheme, PayGroup, FundClass, EmpNo, EmpName;
  QString CutOffMode;               // "CUTOFFJULY" splits the allocation code at July
  bool UseOriginalHireDate = false;
};

}  // namespace vh
