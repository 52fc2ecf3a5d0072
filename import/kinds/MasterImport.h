// The allowance master and code master import: one ALLOWNCE row of the payroll year, or one CODE
// row of its category, per workbook row, each written whole or reported and left out.
#pragma once

#include <QString>

#include "import/kinds/SessionImporter.h"

namespace vh {

class MasterImporter : public SessionImporter {
 public:
  explicit MasterImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportAllowanceMasterRow(ImportPass Pass);
  void ImportCodeMasterRow(ImportPass Pass);
  // The payroll year the allowance master is filed under.
  QString AllowanceMasterYear();
};

}  // namespace vh
