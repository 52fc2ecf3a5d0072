// The one gate that every deletion of a hub file from the import folder passes, and the note the
// system log gets for each file that the gate keeps.
#pragma once

#include <QString>

namespace vh {

struct ImportRunState;

// Whether the run may delete `path`; when not, `reason` says why. A file goes only when this run
// read it with the outcome " OK ", its processed copy was verified where PROCESSEDFOLDER is set,
// and, where BACKUPDIR is set, the run's zip backup holds it verified (read back with the same
// bytes); a backup that was not made, or failed, keeps every file.
bool MayDeleteHubFile(const ImportRunState& st, const QString& path, QString* reason);

// "kept: " + the file + " (" + the reason + ")" in the system log of the last database run.
void NoteKeptFile(ImportRunState& st, const QString& path, const QString& reason);

// Whether two files hold the same bytes (both readable).
bool SameFileBytes(const QString& a, const QString& b);

}  // namespace vh
