// A file list as the import screen keeps it: the files of a folder that match a mask of one or
// more patterns, names without folder in ascending order without regard to letter case.
#pragma once

#include <QString>
#include <QStringList>

namespace vh {

// A folder or file path from the settings or a table: a backslash is a folder separator.
QString LocalPath(const QString& path);

// A file's own name, without the folders above it: what chooses the reader of a hub file, whatever
// the folders' names hold (an import folder "a.CSV").
QString OwnFileName(const QString& path);

class FileListBox {
 public:
  QString Directory() const { return directory_; }
  // Setting an empty folder changes nothing.
  void setDirectory(const QString& folder);
  QString Mask() const { return mask_; }
  // Patterns separated by blanks or semicolons, matched without regard to letter case; a pattern
  // may name a folder of its own. The list is read afresh.
  void setMask(const QString& mask);

  const QStringList& Items() const { return items_; }
  void setItems(const QStringList& names) { items_ = names; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The list's folder, a separator and the listed name.
  QString FullName(int index) const;

  void Update();  // reads the folder again

 private:
  QString directory_;
  QString mask_ = QStringLiteral("*.*");
  QStringList items_;
};

}  // namespace vh
