// The unattended import started from the hosted menu.
#include "menu/host/EmployeeImport.h"

#include "core/ServerMod.h"
#include "import/run/FormImport.h"
#include "menu/ModalScreen.h"
#include "menu/host/HostContextKeeper.h"
#include "platform/db/Db.h"

namespace vh {

void RunEmployeeImportFromMenu(const QString& caption) {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  // The run's rows name the user at the host's screen; a host that gives none runs as "SYSTEM".
  const QString user = DataModule1->HostUserId().isEmpty() ? QStringLiteral("SYSTEM") : DataModule1->HostUserId();
  // The run points the connection at each database of the settings file and sets its own user
  // and period; the menu goes on with the host's.
  HostContextKeeper keeper(*DataModule1);
  ShowModalScreen(FormImport, [&](TFormImport& screen) {
    screen.ShowAsImportProcess(caption);
    screen.Session.RunUser = user;
  });
}

}  // namespace vh
