// Folders of the program's own under the temporary folder, for work whose files must stand where
// no other account can read them or plant a link, and which work that was killed leaves behind no
// longer than until the next work of its kind.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace vh::files {

// A new folder "velkor-hub-XXXXXX" under the temporary folder, this account's, 0700, held while the
// object lives: a lock on a file of its own inside tells every process (this one included) that the
// folder is in use. Removed whole, with whatever the work put in it, when the object goes. A folder
// of this kind that no process holds any more (its work was killed) is removed by the next
// RemoveDeadWorkFolders.
class WorkFolder {
 public:
  explicit WorkFolder(const QString& tempFolder = QDir::tempPath());
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool isValid() const { return lockFd_ >= 0; }
  QString errorString() const { return error_; }
  QString path() const { return path_; }
  QString filePath(const QString& name) const { return path_ + u'/' + name; }

 private:
  QString path_;
  QString error_;
  int parentFd_ = -1;  // the temporary folder it was made in
  int folderFd_ = -1;
  int lockFd_ = -1;
};

// Removes the work folders of this account (as WorkFolder makes them: the name, the lock file) in
// `tempFolder` that no process holds any more, with everything in them, never following a link and
// never leaving the folder's own file system. A link at such a name, another account's folder, a
// folder without its lock file and one a live process holds all stay. The folders removed.
QStringList RemoveDeadWorkFolders(const QString& tempFolder = QDir::tempPath());

}  // namespace vh::files
