// The one gate that every deletion of a hub file from the import folder passes, and the note the
// system log gets for each file that the gate keeps.
#pragma once

#include <QString>
#include <QStringList>

namespace vh {

namespace files {
struct FileIdentity;
struct JudgedFile;
}
struct ImportRunState;
class ImportSwitches;

// Whether the run may delete `path`; when not, `reason` says why. A file goes only when this run
// read it with the outcome " OK ", it still holds what was read (a file changed since fails),
// its processed copy was verified where PROCESSEDFOLDER is set, and a zip backup that this run made
// holds it verified (read back with the bytes imported) in every backup folder it needs
// (BackupFoldersNeeded); a backup that was not made, or failed, keeps every file. `judged` gets
// the file that was judged and the bytes it was judged by (those the run read): the deletion takes
// that file with those bytes only (DeleteJudgedHubFile).
bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason, files::JudgedFile* judged = nullptr);
// The same, by the given database's settings instead of those of the database connected last.
bool MayDeleteHubFile(ImportRunState& st, const ImportSwitches& sw, const QString& path, QString* reason, files::JudgedFile* judged = nullptr);
// Deletes a hub file a gate judged, only that file with the bytes it was judged by
// (files::RemoveJudgedFile); a file it keeps is noted with the reason, under the name it stays at,
// and so is a delivery put at its name while it was aside, which the deletion never touches. True
// when it was deleted; `putBack` gets the identity of a file kept that went back under its name.
bool DeleteJudgedHubFile(ImportRunState& st, const QString& path, const files::JudgedFile& judged,
                         files::FileIdentity* putBack = nullptr);

// The backup folders (BACKUPDIR values, each once) whose zip backup must hold `path` before a
// deletion by the settings `sw` takes it: that of `sw`, that of every database of the run that read
// it " OK ", and that of every database whose tidying takes the files of its folder.
QStringList BackupFoldersNeeded(const ImportRunState& st, const ImportSwitches& sw, const QString& path);
// One key for the spellings of a folder (backslashes, "..", a trailing separator, a link to it).
QString FolderKey(const QString& folder);
// The masks of the hub files that the tidying of an import folder deletes.
const QStringList& TidiedHubFileMasks();

// A file the run keeps, with the reason: noted now, written when the run ends (WriteKeptFileNotes),
// so that a file kept by one step and deleted by a later one is never said to stay.
void NoteKeptFile(ImportRunState& st, const QString& path, const QString& reason);
// "kept: " + the file + " (" + the reason + ")" for each noted file that is still there, to the
// system log of the last database run (and the program's output).
void WriteKeptFileNotes(ImportRunState& st);

// One line for the system log of the last database run, reopened to append when it is closed
// (the steps after the last database run: backup, deletion, their failures). False when the log
// could not take it (no log, a log that cannot be opened or written).
bool AppendSystemLogLine(ImportRunState& st, const QString& line);

// Whether two files hold the same bytes (both readable, neither through a link); `judged` gets
// the file at `a` that was read, and its bytes' SHA-256.
bool SameFileBytes(const QString& a, const QString& b, files::JudgedFile* judged = nullptr);

}  // namespace vh
