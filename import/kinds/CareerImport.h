// What the career importers, the post-processing and the staging share: the working values of one
// career row, the refusal of bad input and the unit of work that keeps a row or an employee whole.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <stdexcept>

#include "import/kinds/SessionImporter.h"
#include "platform/types/Currency.h"

namespace vh {

namespace db { class Dataset; }

class ImportSession;
namespace db { class Table; }

// The career importer of one file: one career row of the current data row through the template
// (career mode "STD") or through the fixed columns of a text or workbook file. In the import pass a
// row is one unit of work: a row that fails is rolled back whole and reported with employee, field
// and value; the file goes on.
class CareerImporter : public SessionImporter {
 public:
  explicit CareerImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportCareerByTemplate(ImportPass Pass);
  void ImportCareerCsvRow(ImportPass Pass);
  void ImportCareerSheetRow(ImportPass Pass);

  // Employee and progression date of the rows met in the file, by pass, to report a second row of
  // one date.
  struct SeenRows {
    QString File;
    std::map<QString, int> Rows;
  };

 private:
  SeenRows seen_;
};

// The orders of the career dataset the import uses.
inline const QString kCareerDateOrder = QStringLiteral("EMP_CODE;PROGRESSION_DATE;CODE");
inline const QString kCareerPayOrder = QStringLiteral("EMP_CODE;PAY_EFFECTIVE_DATE;ID");

// The working values of one career row of a file.
struct CareerRowWork {
  QString FileName;
  QString EmpNo;                       // trimmed once, used for every lookup and write
  QString Code = QStringLiteral("FJOIN");
  QString CodeDesc;
  QString ProgressionText, PayEffectiveText;      // DD/MM/YYYY texts
  QString ProgressionRaw, PayEffectiveRaw;        // as the file gave them (for error rows)
  QDate Progression, PayEffective;
  std::map<QString, QString> Codes;    // career column -> code (DEPARTMENT, COST_CENTRE, ...)
  std::map<QString, QString> Texts;    // career column -> its description
  QString NewSalary, Remarks, Reasons;
  Currency OldSalary;
  QString Operation;
  std::map<QString, QVariant> Before;  // audited columns before the row was opened
  QString code(const QString& column) const {
    const auto it = Codes.find(column);
    return it == Codes.end() ? QString() : it->second;
  }
  QString text(const QString& column) const {
    const auto it = Texts.find(column);
    return it == Texts.end() ? QString() : it->second;
  }
};

// Bad input that refuses the row or the employee: the message names employee, field and value.
class CareerRefusal : public std::runtime_error {
 public:
  explicit CareerRefusal(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};
// "Employee# E1 <what> FIELD : F Value : V"
QString CareerErrorText(const QString& EmpNo, const QString& What, const QString& Field, const QString& Value);
[[noreturn]] void RefuseCareer(const QString& EmpNo, const QString& What, const QString& Field, const QString& Value);

// Runs Body as one unit of work on the import's connection (a savepoint inside the file set's
// transaction). Body returns the error row to write once it is kept (empty: none). When Body
// throws, the pending records are cancelled, the unit is rolled back and one forced error row
// reports it (a refusal as it stands, any other failure after the employee's number). Error rows
// are written after the rollback so they are never lost with it. Returns whether the unit was kept.
bool RunCareerUnit(ImportSession& Form, const QString& EmpNo, const QString& FileName,
                   const std::function<QString()>& Body);

// Pending edits of the career import's datasets are given up.
void CancelCareerEdits(ImportSession& Form);

// The audited columns of a career row, in the audit's order, with the names the audit writes.
struct AuditedCareerField {
  const char* column;
  const char* auditName;
};
inline constexpr AuditedCareerField kAuditedCareerFields[] = {
    {"PAY_EFFECTIVE_DATE", "pay_effective_date"}, {"NEW_SALARY", "new_salary"}, {"OCCUPATION", "OCCUPATION"},
    {"DEPARTMENT", "DEPARTMENT"}, {"COST_CENTRE", "COST_CENTRE"}, {"CATEGORY", "CATEGORY"}, {"CODE", "CODE"}};

// The pairs of organisation codes: career column, employee column.
struct CodePair {
  const char* career;
  const char* employee;
};
inline constexpr CodePair kCareerCodePairs[] = {
    {"OCCUPATION", "OCCUPATION_CODE"}, {"DEPARTMENT", "DEPARTMENT_CODE"}, {"COMPANY", "COMPANY_CODE"},
    {"CATEGORY", "CATEGORY_CODE"},     {"COST_CENTRE", "COST_CENTRE_CODE"}, {"SECTION", "SECTION_CODE"},
    {"JOBGRADE", "JOB_GRADE_CODE"},    {"DIVISION", "DIVISION_CODE"}};

// The index order of a table, changed only when it differs (a change re-reads the order).
void SetCareerOrder(db::Table& Table, const QString& Fields);

// Posts the employee row whose change marks were just cleared: while it posts, the record rules
// do not set the change mark again (ClearingMarks, reset however the post ends).
void PostClearingMarks(db::Dataset& employee, bool& clearingMarks);

}  // namespace vh
