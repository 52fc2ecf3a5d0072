// The leave carried-forward import: one EMPENT balance per employee, financial year and leave code.
#pragma once

#include "import/kinds/SessionImporter.h"

#include <utility>

namespace vh {

class CarriedForwardImporter : public SessionImporter {
 public:
  explicit CarriedForwardImporter(ImportSession& session) : SessionImporter(session) {}
  void ImportCarriedForwardRow(ImportPass Pass);

 private:
  std::pair<QString, QString> EmptiedBalance(const QString& EmpCode, const QString& FinPeriod, const QString& LeaveCode);
};

}  // namespace vh
