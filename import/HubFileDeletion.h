// The one gate that every deletion of a hub file from the import folder passes, and the note the
// system log gets for each file that the gate keeps.
#pragma once

#include <QString>

namespace vh {

struct ImportRunState;

// Whether the run may delete `path`; when not, `reason` says why. Where BACKUPDIR is set, a file
// is deleted only when the run's zip backup holds it verified (read back with the same bytes);
// a backup that was not made, or failed, keeps every file. (The run's own record of each file,
// read with " OK " and its processed copy verified, is asked here as well once it exists.)
bool MayDeleteHubFile(const ImportRunState& st, const QString& path, QString* reason);

// "kept: " + the file + " (" + the reason + ")" in the system log of the last database run.
void NoteKeptFile(ImportRunState& st, const QString& path, const QString& reason);

// Whether two files hold the same bytes (both readable).
bool SameFileBytes(const QString& a, const QString& b);

}  // namespace vh
