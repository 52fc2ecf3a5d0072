// The rows of a query's result in a compact encoded form, in result order: one value after
// another in SQLite's storage classes (null, integer, real, text, blob), texts as UTF-8. A large
// result keeps only its first part in memory; the rest goes to an unlinked temporary file and is
// read back a block at a time as the rows are visited. Not part of the layer's contract.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace vh::db::detail {

class ResultStore {
 public:
  ResultStore() = default;
  ~ResultStore();
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // Memory kept before the rest goes to the temporary file (bytes of encoded rows).
  void setMemoryLimit(qint64 bytes) { limit_ = bytes; }
  void clear();

  // Appends the statement's current row, columns 0..count-1.
  void append(sqlite3_stmt* st, int count);
  size_t size() const { return rows_.size(); }
  bool onDisk() const { return fd_ >= 0 && spilledBlocks_ > 0; }
  qint64 memoryBytes() const { return memBytes_; }

  // The encoded values of row i; valid until the next call on the store.
  std::string_view row(size_t i);

  // Reading encoded values one after another.
  enum Tag : unsigned char { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4, EmptyText = 5 };
  struct Cursor {
    std::string_view bytes;
    size_t at = 0;
    Tag tag() const { return static_cast<Tag>(static_cast<unsigned char>(bytes[at])); }
    void skip();                              // past the current value
    QVariant value();                         // the current value, then past it
    std::string_view text();                  // the current text or blob's bytes (empty for others), then past it
    qint64 integer();                         // the current integer, then past it
    double real();                            // the current real, then past it
  };

 private:
  struct Block {
    std::vector<char> data;   // the encoded rows; empty while on disk
    qint64 fileOffset = -1;   // where it lies in the temporary file, once written
    size_t bytes = 0;
  };
  struct RowRef {
    uint32_t block;
    uint32_t offset;
  };
  void startBlock();
  void spillFull();
  const char* blockData(uint32_t b);

  std::vector<Block> blocks_;
  std::vector<RowRef> rows_;
  std::vector<char> scratch_;      // the encoding of the row being appended
  qint64 limit_ = 16 * 1024 * 1024;
  qint64 memBytes_ = 0;
  int fd_ = -1;
  bool noFile_ = false;            // the temporary file could not be made: keep everything in memory
  qint64 fileEnd_ = 0;
  size_t spilledBlocks_ = 0;
  // Blocks read back from the file: the last two (a walk crosses one edge at a time).
  struct Cached {
    uint32_t block = UINT32_MAX;
    std::vector<char> data;
  } cache_[2];
  int nextCache_ = 0;
};

}  // namespace vh::db::detail
