// A file opened once, at a name that others write into, and read through that open file alone:
// what was looked at when it was opened is what every reader reads, whatever the name names later.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

#include "platform/files/Digest.h"

namespace vh::files {

// Which file an open file is, and what the kernel says of its changes: any write, truncation, a
// time set back, a new or removed name moves its change time, which no one but the kernel sets (to
// the tick of a coarse clock: the count of names and the bytes themselves tell what one tick hides).
struct FileIdentity {
  quint64 Device = 0;
  quint64 Inode = 0;
  quint64 Links = 0;
  qint64 Size = -1;  // -1: the file could not be looked at
  qint64 ChangedSec = 0;
  qint64 ChangedNsec = 0;
  qint64 ModifiedSec = 0;
  qint64 ModifiedNsec = 0;
  bool valid() const { return Size >= 0; }
  bool operator==(const FileIdentity&) const = default;
};

// The bytes of a file as one read of it found them, piece by piece: a reader that reads the file
// again at any place, as a workbook's reader does, holds each piece it reads to its digest, and so
// to what that read found, without reading the file whole again. Each piece a reader reads is
// hashed again, so the digests are the fastest cryptographic hash the processor has (PieceDigest).
struct PieceDigests {
  static constexpr qint64 kPiece = 64 * 1024;
  static constexpr int kDigest = PieceDigestSize;
  qint64 Size = -1;
  QByteArray Digests;       // of each piece in turn, kDigest bytes apiece
  bool OtherBytes = false;  // a reader met a piece that is not what the digests say
};

// The identity of the file at `path` itself (a link is not followed); not valid when nothing is there.
FileIdentity IdentityAtName(const QString& path);
// The identity of the file open as `fd`, as it is now; not valid when it cannot be looked at.
FileIdentity IdentityOfOpen(int fd);
// The SHA-256 of the bytes of the file open as `fd`, read whole from its start (never through a
// name), and with `pieces` the digest of each piece as they went by; `see`, when given, is shown
// the bytes in turn as they are hashed. Empty, with `error` saying why, when they cannot be read.
QByteArray Sha256OfDescriptor(int fd, QString* error = nullptr, PieceDigests* pieces = nullptr,
                              const std::function<void(QByteArrayView)>& see = {});

class OpenFile : public std::enable_shared_from_this<OpenFile> {
 public:
  // Opens the regular file at `path` for reading by the single-name open (never through a link,
  // never a FIFO, never a file with another name, such as the database's). Null on failure, with
  // `why` set and `refused` telling a name refused for what it is from one that could not be
  // opened (missing, no permission).
  static std::shared_ptr<OpenFile> open(const QString& path, QString* why, bool* refused = nullptr);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const QString& path() const { return path_; }
  int descriptor() const { return fd_; }
  // As it was when it was opened, and as it is now (through the open file, not its name).
  const FileIdentity& identity() const { return opened_; }
  FileIdentity identityNow() const;
  // Why the file is no longer the one that was opened: changed since (any of its identity), or its
  // name now names another file or nothing. Empty while it is the same file at the same name.
  QString whyChanged() const;

  // A device that reads the open file from its start, with a reading position of its own (any
  // number of them may read at once); it keeps the file open and never closes it.
  std::unique_ptr<QIODevice> reader() const;
  // The same, handing out only the bytes `digests` were taken of: each piece is read whole and held
  // to its digest before any of it is handed out. A piece that differs, or is cut short, fails the
  // read (errorString() says so) and sets digests->OtherBytes; the device ends where the bytes
  // that were digested end.
  std::unique_ptr<QIODevice> checkedReader(std::shared_ptr<PieceDigests> digests) const;

  // The SHA-256 of the file's bytes, read whole from its start through the open file (never its
  // name), and with `pieces` the digest of each piece as they went by; `see`, when given, is shown
  // the bytes in turn as they are hashed (a judge of what the bytes are that must judge the very
  // bytes hashed). Empty, with `error` saying why, when the bytes cannot be read.
  QByteArray sha256(QString* error = nullptr, PieceDigests* pieces = nullptr,
                    const std::function<void(QByteArrayView)>& see = {}) const;

 private:
  OpenFile(const QString& path, int fd, const FileIdentity& identity) : path_(path), fd_(fd), opened_(identity) {}
  QString path_;
  int fd_ = -1;
  FileIdentity opened_;
};

}  // namespace vh::files
