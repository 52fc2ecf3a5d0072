// Listing the files of a folder by a mask of patterns, without regard to letter case.
#include "import/session/FileList.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vh {

QString LocalPath(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  return p;
}

void FileListBox::setDirectory(const QString& folder) {
  if (folder.isEmpty()) return;
  directory_ = LocalPath(folder);
  Update();
}

void FileListBox::setMask(const QString& mask) {
  mask_ = mask;
  Update();
}

QString FileListBox::FullName(int index) const {
  if (index < 0 || index >= items_.size()) return {};
  return QDir(directory_.isEmpty() ? QDir::currentPath() : directory_).filePath(items_.at(index));
}

void FileListBox::Update() {
  const QString base = directory_.isEmpty() ? QDir::currentPath() : directory_;
  QStringList names;
  const QStringList patterns = LocalPath(mask_).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
  for (const QString& pattern : patterns) {
    const QFileInfo info(pattern);
    // A pattern with a folder of its own lists that folder (relative to the list's folder).
    const QString folder = pattern.contains(u'/') ? QDir(base).filePath(info.path()) : base;
    const QDir dir(folder);
    const QStringList found = dir.entryList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found)
      if (!names.contains(name)) names << name;
  }
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  items_ = names;
}

}  // namespace vh
