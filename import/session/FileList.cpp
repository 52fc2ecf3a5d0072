// Listing the files of a folder by a mask of patterns, without regard to letter case.
#include "import/session/FileList.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "platform/files/SafeFiles.h"

namespace vh {

QString LocalPath(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  return p;
}

QString OwnFileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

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

// Every entry but a folder is listed: a link, a FIFO or a name that is not UTF-8 is seen (and
// refused where the run would read it), so it never hides or shifts the files that form a set.
void FileListBox::Update() {
  const QString base = directory_.isEmpty() ? QDir::currentPath() : directory_;
  QStringList names;
  const QStringList patterns = LocalPath(mask_).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
  for (const QString& pattern : patterns) {
    const QFileInfo info(pattern);
    // A pattern with a folder of its own lists that folder (relative to the list's folder).
    const QString folder = pattern.contains(u'/') ? QDir(base).filePath(info.path()) : base;
    const QRegularExpression match(
        QRegularExpression::wildcardToRegularExpression(info.fileName()),
        QRegularExpression::CaseInsensitiveOption);
    for (const files::Entry& e : files::ListFolder(folder)) {
      if (e.kind == files::Kind::Directory || e.kind == files::Kind::Missing) continue;
      // The raw bytes of a name that is not UTF-8 are matched as replacement characters.
      QString matchable = e.name;
      if (!files::IsPlainName(matchable)) matchable = QString::fromUtf8(files::EncodeName(e.name));
      if (match.match(matchable).hasMatch() && !names.contains(e.name)) names << e.name;
    }
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  items_ = names;
}

}  // namespace vh
