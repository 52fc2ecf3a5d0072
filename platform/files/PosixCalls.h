// Small helpers shared by the file layer's own sources around the system's calls.
#pragma once

#include <QString>

#include <sys/stat.h>

#include <cstring>

namespace vh::files {

// The system's text for an errno value.
inline QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Whether two looks (stat, fstat, lstat) saw the very same file.
inline bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace vh::files
