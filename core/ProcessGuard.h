// The program holds the database and mail passwords in its memory: it keeps them out of core
// dumps and away from debuggers of the same user, unless the settings ask for a debuggable process.
#pragma once

namespace vh {

// Makes the process not dumpable, unless [SETTING] DEBUGDUMP is "YES". Returns whether the
// process is dumpable afterwards.
bool ProtectProcessMemory();

}  // namespace vh
