// After-run services of the import screen that the drivers call.
#include "import/FormImport.h"

namespace vh {

// Zip backup of the import folder into INTERFAC/BACKUPDIR: not built yet, so nothing is backed up.
void TFormImport::BackupImportFiles(const QString& password) {}

}  // namespace vh
