// The family import: family members of employees (FAMILY, one record per employee and member)
// from a family file's rows and from the member groups FAMILY01 to FAMILY10 of an employee row.
#pragma once

#include <QString>

#include "import/kinds/SessionImporter.h"

namespace vh {

// The key columns of FAMILY, as the template copy names them.
inline constexpr const char* kFamilyKeyList = "EMP_CODE;IC_PASSPORT_NUM";

// Whether the copy passes a template field over: a field named exactly like one of KeyList's
// ";"-separated columns.
bool IsFamilyKeyField(const QString& FieldName, const QString& KeyList);

// A family file's row (the reader's "FAMILY" kind) names its employee; a member group of an
// employee row (FAMILY01..FAMILY10, with the row's EMP_NO template row) is given the row's
// employee number and file name by the employee row processing.
class FamilyImporter : public SessionImporter {
 public:
  explicit FamilyImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportFamilyRow(ImportPass Pass, const TemplateRows& Template);
  void ImportFamilyRow(ImportPass Pass, const TemplateRows& Template, const QString& EmpNo, const QString& FileName);

 private:
  void CopyFamilyTemplateValues(const TemplateRows& Template, db::Dataset& Target, const QString& EmpNo,
                                const QString& KeyList, const QString& FileName);
  void ImportFamilyMember(ImportPass Pass, const TemplateRows& Template, const QString& OwnerEmpNo,
                          const QString& FileName, bool CheckEmployee);
  QString MapFamilyCode(const TemplateRow& Row, const QString& EmpNo, const QString& FileName);
};

}  // namespace vh
