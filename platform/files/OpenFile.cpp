// A file opened once and read through that open file alone (see OpenFile.h).
#include "platform/files/OpenFile.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/SafeFiles.h"

namespace vh::files {

namespace {

FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.Device = quint64(st.st_dev);
  id.Inode = quint64(st.st_ino);
  id.Links = quint64(st.st_nlink);
  id.Size = qint64(st.st_size);
  id.ChangedSec = qint64(st.st_ctim.tv_sec);
  id.ChangedNsec = qint64(st.st_ctim.tv_nsec);
  id.ModifiedSec = qint64(st.st_mtim.tv_sec);
  id.ModifiedNsec = qint64(st.st_mtim.tv_nsec);
  return id;
}

// A device that reads the open file at a position of its own (pread), never writes, and keeps the
// file open while it lives.
class PositionedReader : public QIODevice {
 public:
  explicit PositionedReader(std::shared_ptr<const OpenFile> file) : file_(std::move(file)) {
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  bool seek(qint64 pos) override {
    if (pos < 0 || !QIODevice::seek(pos)) return false;
    at_ = pos;
    return true;
  }

 protected:
  qint64 writeData(const char*, qint64) override { return -1; }
  std::shared_ptr<const OpenFile> file_;
  qint64 at_ = 0;
};

// Reads a piece ahead at a time, so that readers that seek and read a few bytes at a time cost no
// more than through a buffered file.
class OpenFileReader : public PositionedReader {
 public:
  using PositionedReader::PositionedReader;
  qint64 size() const override {
    struct stat st {};
    return ::fstat(file_->descriptor(), &st) == 0 ? qint64(st.st_size) : 0;
  }

 protected:
  qint64 readData(char* data, qint64 max) override {
    qint64 done = 0;
    while (done < max) {
      const qint64 inPiece = at_ - pieceAt_;
      if (inPiece >= 0 && inPiece < piece_.size()) {
        const qint64 n = std::min<qint64>(max - done, piece_.size() - inPiece);
        std::memcpy(data + done, piece_.constData() + inPiece, size_t(n));
        done += n;
        at_ += n;
        continue;
      }
      // A large read goes straight to the caller; a small one reads a piece ahead.
      const bool direct = max - done >= kPiece;
      char* into = direct ? data + done : nullptr;
      if (!direct) {
        piece_.resize(kPiece);
        into = piece_.data();
      }
      const qint64 want = direct ? max - done : kPiece;
      qint64 n;
      do {
        n = ::pread(file_->descriptor(), into, size_t(want), off_t(at_));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        piece_.clear();
        return done > 0 ? done : -1;
      }
      if (direct) {
        done += n;
        at_ += n;
      } else {
        piece_.truncate(n);
        pieceAt_ = at_;
      }
      if (n == 0) break;  // the end of the file
    }
    return done;
  }

 private:
  static constexpr qint64 kPiece = 64 * 1024;
  QByteArray piece_;
  qint64 pieceAt_ = 0;
};

qint64 preadAll(int fd, char* into, qint64 want, qint64 at) {
  qint64 got = 0;
  while (got < want) {
    const qint64 n = ::pread(fd, into + got, size_t(want - got), off_t(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // the end of the file
    got += n;
  }
  return got;
}

const QString kOtherBytes = QStringLiteral("its bytes are not those it held when it was first read");

// Reads the open file a whole piece at a time, each piece held to its digest before any byte of it
// is handed out. A few pieces are kept, so that a reader that goes back and forth between places (a
// zip's directory and its parts, a compound file's sector tables and streams) does not read and
// hash them again each time. Once a piece differs, every read fails.
class CheckedFileReader : public PositionedReader {
 public:
  CheckedFileReader(std::shared_ptr<const OpenFile> file, std::shared_ptr<PieceDigests> digests)
      : PositionedReader(std::move(file)), digests_(std::move(digests)) {}
  qint64 size() const override { return std::max<qint64>(digests_->Size, 0); }

 protected:
  qint64 readData(char* data, qint64 max) override {
    qint64 done = 0;
    while (done < max && at_ < digests_->Size) {
      const Piece* p = failed_ ? nullptr : piece(at_ / PieceDigests::kPiece);
      if (!p) return done > 0 ? done : -1;
      const qint64 in = at_ - p->at;
      const qint64 n = std::min<qint64>(max - done, p->bytes.size() - in);
      std::memcpy(data + done, p->bytes.constData() + in, size_t(n));
      done += n;
      at_ += n;
    }
    return done;
  }

 private:
  struct Piece {
    qint64 at = -1;
    QByteArray bytes;
  };
  static constexpr int kKept = 4;

  const Piece* piece(qint64 index) {
    const qint64 at = index * PieceDigests::kPiece;
    for (const Piece& p : kept_)
      if (p.at == at) return &p;
    Piece& p = kept_[next_];
    next_ = (next_ + 1) % kKept;
    p.at = -1;
    const qint64 want = std::min<qint64>(PieceDigests::kPiece, digests_->Size - at);
    p.bytes.resize(want);
    const qint64 got = preadAll(file_->descriptor(), p.bytes.data(), want, at);
    if (got < 0) {
      setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
      return nullptr;
    }
    const qsizetype digestAt = qsizetype(index) * PieceDigests::kDigest;
    if (got != want || digestAt + PieceDigests::kDigest > digests_->Digests.size() ||
        PieceDigest(p.bytes) !=
            QByteArrayView(digests_->Digests.constData() + digestAt, PieceDigests::kDigest)) {
      digests_->OtherBytes = true;
      failed_ = true;
      setErrorString(kOtherBytes);
      return nullptr;
    }
    p.at = at;
    return &p;
  }

  std::shared_ptr<PieceDigests> digests_;
  Piece kept_[kKept];
  int next_ = 0;
  bool failed_ = false;
};

}  // namespace

FileIdentity IdentityOfOpen(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? identityOf(st) : FileIdentity{};
}

FileIdentity IdentityAtName(const QString& path) {
  struct stat st {};
  return ::lstat(EncodeName(path).constData(), &st) == 0 ? identityOf(st) : FileIdentity{};
}

std::shared_ptr<OpenFile> OpenFile::open(const QString& path, QString* why, bool* refused) {
  QString reason;
  bool refusedName = false;
  const int fd = OpenSingleNamedFile(path, O_RDONLY | O_NONBLOCK, 0, false, &reason, &refusedName);
  if (refused) *refused = refusedName;
  if (fd < 0) {
    if (why) *why = reason;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::shared_ptr<OpenFile>(new OpenFile(path, fd, identityOf(st)));
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

FileIdentity OpenFile::identityNow() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? identityOf(st) : FileIdentity{};
}

QString OpenFile::whyChanged() const {
  struct stat named {};
  if (::lstat(EncodeName(path_).constData(), &named) != 0) return QStringLiteral("its name names nothing any more");
  if (quint64(named.st_dev) != opened_.Device || quint64(named.st_ino) != opened_.Inode)
    return QStringLiteral("its name now names another file");
  const FileIdentity now = identityNow();
  if (!now.valid()) return QStringLiteral("it cannot be looked at any more");
  if (now.Size != opened_.Size) return QStringLiteral("its size changed");
  if (now != opened_) return QStringLiteral("it was written to or changed");
  return {};
}

std::unique_ptr<QIODevice> OpenFile::reader() const { return std::make_unique<OpenFileReader>(shared_from_this()); }

std::unique_ptr<QIODevice> OpenFile::checkedReader(std::shared_ptr<PieceDigests> digests) const {
  return std::make_unique<CheckedFileReader>(shared_from_this(), std::move(digests));
}

QByteArray OpenFile::sha256(QString* error, PieceDigests* pieces, const std::function<void(QByteArrayView)>& see) const {
  return Sha256OfDescriptor(fd_, error, pieces, see);
}

QByteArray Sha256OfDescriptor(int fd, QString* error, PieceDigests* pieces, const std::function<void(QByteArrayView)>& see) {
  Sha256 whole;
  QByteArray piece(PieceDigests::kPiece, Qt::Uninitialized);
  if (pieces) *pieces = PieceDigests{};
  QByteArray digests;
  qint64 at = 0;
  for (;;) {
    const qint64 got = preadAll(fd, piece.data(), piece.size(), at);
    if (got < 0) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return {};
    }
    if (got == 0) break;
    const QByteArrayView bytes(piece.constData(), got);
    whole.add(bytes);
    if (pieces) digests += PieceDigest(bytes);
    if (see) see(bytes);
    at += got;
    if (got < piece.size()) break;
  }
  if (pieces) {
    pieces->Size = at;
    pieces->Digests = digests;
  }
  return whole.result();
}

}  // namespace vh::files
