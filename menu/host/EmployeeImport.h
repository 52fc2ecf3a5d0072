// "Import Employee" of the hosted menu: the stand-alone program's unattended run, started from
// the menu on the import screen, with DataModule1 given back to the host afterwards.
#pragma once

#include <QString>

namespace vh {

// Shows the import screen modally under caption; its timer runs the unattended import over the
// settings file's databases as the host's user and closes it. Afterwards DataModule1 is on the
// host's database again, with the host's words (user, period and the rest).
void RunEmployeeImportFromMenu(const QString& caption);

}  // namespace vh
