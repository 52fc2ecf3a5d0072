// The bank file import: an employee's bank instructions into EMP_BNK, one unit of work per row,
// the main account copied onto the employee.
#pragma once

#include "import/kinds/SessionImporter.h"

namespace vh {

class BankFileImporter : public SessionImporter {
 public:
  explicit BankFileImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportBankFileRow(ImportPass Pass);
};

}  // namespace vh
