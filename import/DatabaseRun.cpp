// The import of one connected payroll database (the hidden button btnImport's click).
#include "import/FormImport.h"

#include "core/ServerMod.h"

#include <QDebug>

namespace vh {

// The per-database run is built here next: log table and error listing, decryption step, text
// logs, file discovery, file sets through the dispatcher, copies, listing, mail and tidying.
// Until then it takes the database's switches and records that the database was reached.
void TFormImport::btnImportClick() {
  ConfigureInterfaceTab();
  qInfo().noquote() << QStringLiteral("Database visited : ") + DataModule1->AdsConnection1.ConnectPath;
}

}  // namespace vh
