// A query's result held compactly, the part beyond the memory limit in an unlinked temporary file.
#include "platform/db/ResultStore.h"

#include "platform/db/Db.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vh::db::detail {

namespace {

constexpr size_t kBlockBytes = 256 * 1024;

void putVarint(std::vector<char>& out, quint64 v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

quint64 getVarint(std::string_view b, size_t& at) {
  quint64 v = 0;
  int shift = 0;
  for (;;) {
    const auto c = static_cast<unsigned char>(b[at++]);
    v |= static_cast<quint64>(c & 0x7f) << shift;
    if (!(c & 0x80)) return v;
    shift += 7;
  }
}

}  // namespace

ResultStore::~ResultStore() { clear(); }

void ResultStore::clear() {
  blocks_.clear();
  rows_.clear();
  scratch_.clear();
  memBytes_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  noFile_ = false;
  fileEnd_ = 0;
  spilledBlocks_ = 0;
  for (auto& c : cache_) {
    c.block = UINT32_MAX;
    std::vector<char>().swap(c.data);
  }
  nextCache_ = 0;
}

void ResultStore::append(sqlite3_stmt* st, int count) {
  scratch_.clear();
  for (int i = 0; i < count; ++i) {
    const int type = sqlite3_column_type(st, i);
    switch (type) {
      case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, i);
        scratch_.push_back(static_cast<char>(Integer));
        putVarint(scratch_, (static_cast<quint64>(v) << 1) ^ static_cast<quint64>(v >> 63));
        break;
      }
      case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, i);
        scratch_.push_back(static_cast<char>(Real));
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        scratch_.insert(scratch_.end(), b, b + sizeof v);
        break;
      }
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        // The type asked once: asking again per value costs as much as reading the text.
        const bool text = type == SQLITE_TEXT;
        const char* p = text ? reinterpret_cast<const char*>(sqlite3_column_text(st, i))
                             : static_cast<const char*>(sqlite3_column_blob(st, i));
        const int n = sqlite3_column_bytes(st, i);
        if (text && n == 0) {
          scratch_.push_back(static_cast<char>(EmptyText));
          break;
        }
        scratch_.push_back(static_cast<char>(text ? Text : Blob));
        putVarint(scratch_, static_cast<quint64>(n));
        if (n > 0) {
          const size_t at = scratch_.size();
          scratch_.resize(at + static_cast<size_t>(n));
          std::memcpy(scratch_.data() + at, p, static_cast<size_t>(n));
        }
        break;
      }
      default:
        scratch_.push_back(static_cast<char>(Null));
    }
  }
  if (blocks_.empty() || (blocks_.back().bytes > 0 && blocks_.back().bytes + scratch_.size() > kBlockBytes)) startBlock();
  Block& b = blocks_.back();
  rows_.push_back(RowRef{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(b.bytes)});
  b.data.insert(b.data.end(), scratch_.begin(), scratch_.end());
  b.bytes = b.data.size();
}

void ResultStore::startBlock() {
  if (!blocks_.empty()) {
    // The block just filled is trimmed to what it holds.
    Block& last = blocks_.back();
    last.data.shrink_to_fit();
    memBytes_ += static_cast<qint64>(last.bytes);
    if (memBytes_ > limit_) spillFull();
  }
  blocks_.emplace_back();
}

void ResultStore::spillFull() {
  if (noFile_) return;
  if (fd_ < 0) {
    // A temporary folder that does not exist reads as "" here: never a file at the root instead.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
      noFile_ = true;
      return;
    }
    QByteArray path = QFile::encodeName(folder + QStringLiteral("/vh-query-XXXXXX"));
    // Readable by this user only, never inherited by the tools the run starts, and unlinked at
    // once: nothing is left behind, whatever way the process ends.
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) {
      noFile_ = true;  // no temporary file can be made: the result stays in memory
      return;
    }
    ::unlink(path.constData());
  }
  // Every full block still in memory goes to the file; the one being filled stays.
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.data.empty() || b.fileOffset >= 0) continue;
    size_t done = 0;
    while (done < b.bytes) {
      const ssize_t w = ::pwrite(fd_, b.data.data() + done, b.bytes - done, static_cast<off_t>(fileEnd_ + done));
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    if (done < b.bytes) {
      noFile_ = true;  // the disk is full: what is left stays in memory
      return;
    }
    b.fileOffset = fileEnd_;
    fileEnd_ += static_cast<qint64>(b.bytes);
    memBytes_ -= static_cast<qint64>(b.bytes);
    std::vector<char>().swap(b.data);  // (assigning {} would keep the capacity)
    ++spilledBlocks_;
  }
}

const char* ResultStore::blockData(uint32_t index) {
  Block& b = blocks_[index];
  if (!b.data.empty() || b.bytes == 0) return b.data.data();
  for (auto& c : cache_)
    if (c.block == index) return c.data.data();
  Cached& c = cache_[nextCache_];
  nextCache_ = 1 - nextCache_;
  c.block = UINT32_MAX;
  c.data.resize(b.bytes);
  size_t done = 0;
  while (done < b.bytes) {
    const ssize_t r = ::pread(fd_, c.data.data() + done, b.bytes - done, static_cast<off_t>(b.fileOffset + done));
    if (r <= 0) {
      // The file the rows were written to no longer reads back: the result cannot be shown.
      throw DbError(QStringLiteral("The query's result could not be read back from its temporary file"));
    }
    done += static_cast<size_t>(r);
  }
  c.block = index;
  return c.data.data();
}

std::string_view ResultStore::row(size_t i) {
  const RowRef r = rows_[i];
  const Block& b = blocks_[r.block];
  const size_t end = i + 1 < rows_.size() && rows_[i + 1].block == r.block ? rows_[i + 1].offset : b.bytes;
  const char* data = blockData(r.block);
  return std::string_view(data + r.offset, end - r.offset);
}

void ResultStore::Cursor::skip() {
  switch (tag()) {
    case Integer:
      ++at;
      getVarint(bytes, at);
      break;
    case Real:
      at += 1 + sizeof(double);
      break;
    case Text:
    case Blob: {
      ++at;
      const quint64 n = getVarint(bytes, at);
      at += static_cast<size_t>(n);
      break;
    }
    default:
      ++at;
  }
}

qint64 ResultStore::Cursor::integer() {
  ++at;
  const quint64 z = getVarint(bytes, at);
  return static_cast<qint64>((z >> 1) ^ (~(z & 1) + 1));
}

double ResultStore::Cursor::real() {
  double v;
  std::memcpy(&v, bytes.data() + at + 1, sizeof v);
  at += 1 + sizeof v;
  return v;
}

std::string_view ResultStore::Cursor::text() {
  const Tag t = tag();
  if (t != Text && t != Blob) {
    skip();
    return {};
  }
  ++at;
  const size_t n = static_cast<size_t>(getVarint(bytes, at));
  std::string_view out = bytes.substr(at, n);
  at += n;
  return out;
}

QVariant ResultStore::Cursor::value() {
  switch (tag()) {
    case Integer:
      return QVariant(integer());
    case Real:
      return QVariant(real());
    case Text: {
      std::string_view t = text();
      return QVariant(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
    case Blob: {
      std::string_view t = text();
      return QVariant(QByteArray(t.data(), static_cast<qsizetype>(t.size())));
    }
    case EmptyText:
      ++at;
      return QVariant(QString(QLatin1String("")));
    default:
      ++at;
      return QVariant();
  }
}

}  // namespace vh::db::detail
