// Not dumpable: no core file, no ptrace attach by another process of the same user, and the
// process's /proc entries readable by root only.
#include "core/ProcessGuard.h"

#include "core/ServerMod.h"

#include <sys/prctl.h>

namespace vh {

bool ProtectProcessMemory() {
  if (ReadSetting(QStringLiteral("SETTING"), QStringLiteral("DEBUGDUMP")).trimmed() != u"YES") ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
}

}  // namespace vh
