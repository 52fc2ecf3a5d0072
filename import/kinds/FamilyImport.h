// The family import: family members of employees (FAMILY, one record per employee and member)
// from a family file's rows and from the member groups FAMILY01 to FAMILY10 of an employee row.
#pragma once

#include <QString>

namespace vh {

// The key columns of FAMILY, as the template copy names them.
inline constexpr const char* kFamilyKeyList = "EMP_CODE;IC_PASSPORT_NUM";

// Whether the copy passes a template field over: a field named exactly like one of KeyList's
// ";"-separated columns.
bool IsFamilyKeyField(const QString& FieldName, const QString& KeyList);

}  // namespace vh
