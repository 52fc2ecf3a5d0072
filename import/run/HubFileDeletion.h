// The one gate that every deletion of a hub file from the import folder passes, and the note the
// system log gets for each file that the gate keeps.
#pragma once

#include <QString>

namespace vh {

namespace files {
struct JudgedFile;
}
struct ImportRunState;
class ImportSwitches;

// Whether the run may delete `path`; when not, `reason` says why. A file goes only when this run
// read it with the outcome " OK ", it still holds what was read (a file changed since fails),
// its processed copy was verified where PROCESSEDFOLDER is set, and, where BACKUPDIR is set, the
// run's zip backup holds it verified (read back with the bytes imported); a backup that was not
// made, or failed, keeps every file. `judged` gets the file that was judged and the bytes it was
// judged by (those the run read): the deletion takes that file with those bytes only
// (DeleteJudgedHubFile).
bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason, files::JudgedFile* judged = nullptr);
// The same, by the given database's settings instead of those of the database connected last.
bool MayDeleteHubFile(ImportRunState& st, const ImportSwitches& sw, const QString& path, QString* reason, files::JudgedFile* judged = nullptr);
// Deletes a hub file a gate judged, only that file with the bytes it was judged by
// (files::RemoveJudgedFile); a file it keeps is noted with the reason, under the name it stays at.
// True when it was deleted.
bool DeleteJudgedHubFile(ImportRunState& st, const QString& path, const files::JudgedFile& judged);

// A file the run keeps, with the reason: noted now, written when the run ends (WriteKeptFileNotes),
// so that a file kept by one step and deleted by a later one is never said to stay.
void NoteKeptFile(ImportRunState& st, const QString& path, const QString& reason);
// "kept: " + the file + " (" + the reason + ")" for each noted file that is still there, to the
// system log of the last database run (and the program's output).
void WriteKeptFileNotes(ImportRunState& st);

// One line for the system log of the last database run, reopened to append when it is closed
// (the steps after the last database run: backup, deletion, their failures).
void AppendSystemLogLine(ImportRunState& st, const QString& line);

// Whether two files hold the same bytes (both readable, neither through a link); `judged` gets
// the file at `a` that was read, and its bytes' SHA-256.
bool SameFileBytes(const QString& a, const QString& b, files::JudgedFile* judged = nullptr);

}  // namespace vh
