// The compound-file walk (see CompoundFile.h). A hub file may be cut or crafted, so every number
// read from it is checked before it is used: sector sizes are the two that writers use, every
// sector id lies inside the file, every chain visits a sector at most once (so it ends, and its
// length is capped by the file's size), and a stream must be as long as its size says.
#include "platform/workbook/CompoundFile.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

namespace {

constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kLastRegular = 0xFFFFFFFA;  // ids above are markers, not sectors

quint16 u16(const char* p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 u32(const char* p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }

class Walk {
 public:
  Walk(QIODevice& file, const QString& fileName, qint64 maxBytes)
      : file_(file), fileName_(fileName), size_(file.size()), maxBytes_(maxBytes) {}

  QByteArray workbookStream() {
    readHeader();
    readFat();
    const QByteArray dir = chain(u32(at(0x30)), fat_, QStringLiteral("directory"), -1);
    quint32 rootStart = kEndOfChain, bookStart = kEndOfChain;
    qint64 rootSize = 0, bookSize = -1;
    bool encrypted = false, older = false;
    for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
      const char* d = dir.constData() + e;
      const int type = uchar(d[0x42]);
      const int nameBytes = std::min<int>(u16(d + 0x40), 64);
      QString name;
      for (int i = 0; i + 1 < nameBytes - 1; i += 2) name += QChar(u16(d + i));
      const qint64 size = major_ == 3 ? qint64(u32(d + 0x78)) : qint64(u32(d + 0x78)) | qint64(u32(d + 0x7C)) << 32;
      if (type == 5 && e == 0) {
        rootStart = u32(d + 0x74);
        rootSize = size;
      } else if (type == 2 && name.compare(u"Workbook", Qt::CaseInsensitive) == 0) {
        bookStart = u32(d + 0x74);
        bookSize = size;
      } else if (type == 2 && name.compare(u"Book", Qt::CaseInsensitive) == 0) {
        older = true;
      } else if (type == 2 && name.compare(u"EncryptedPackage", Qt::CaseInsensitive) == 0) {
        encrypted = true;
      }
    }
    if (bookSize < 0) {
      if (encrypted) fail(QStringLiteral("password-protected; it cannot be read"));
      if (older) fail(QStringLiteral("an Excel 5.0/95 workbook or older; only Excel 97 and later workbooks are read"));
      fail(QStringLiteral("the file holds no workbook"));
    }
    if (bookSize > maxBytes_ || bookSize > size_)
      fail(QStringLiteral("the workbook stream claims ") + QString::number(bookSize) +
           QStringLiteral(" bytes, more than the file holds; the file is damaged"));
    if (bookSize >= cutoff_) return chain(bookStart, fat_, QStringLiteral("workbook stream"), bookSize);

    // A small stream lives in mini sectors inside the root entry's stream.
    if (rootSize > size_) fail(QStringLiteral("the mini stream claims more bytes than the file holds"));
    const QByteArray mini = chain(rootStart, fat_, QStringLiteral("mini stream"), rootSize);
    const QByteArray miniFatBytes = chain(u32(at(0x3C)), fat_, QStringLiteral("mini sector table"), -1);
    std::vector<quint32> miniFat(miniFatBytes.size() / 4);
    for (size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = u32(miniFatBytes.constData() + 4 * i);
    QByteArray out;
    follow(bookStart, miniFat, QStringLiteral("workbook stream"), [&](quint32 s) {
      const qint64 from = qint64(s) << 6;
      if (from + 64 > mini.size()) fail(QStringLiteral("the workbook stream points outside the mini stream; the file is damaged"));
      out.append(mini.constData() + from, 64);
      return out.size() < bookSize;
    });
    if (out.size() < bookSize) fail(QStringLiteral("the workbook stream is cut short; the file is truncated or damaged"));
    out.truncate(bookSize);
    return out;
  }

 private:
  QIODevice& file_;
  const QString fileName_;
  const qint64 size_;
  qint64 maxBytes_;
  QByteArray header_;
  int major_ = 3;
  int shift_ = 9;
  qint64 sector_ = 512;
  quint32 sectors_ = 0;   // whole or partial sectors after the header
  qint64 cutoff_ = 4096;
  std::vector<quint32> fat_;

  [[noreturn]] void fail(const QString& what) const {
    throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(": ") + what);
  }

  const char* at(qsizetype offset) const { return header_.constData() + offset; }

  void readHeader() {
    if (!file_.seek(0)) fail(QStringLiteral("the file cannot be read"));
    header_ = file_.read(512);
    if (header_.size() < 512 || !header_.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
      fail(QStringLiteral("not an Excel 97 (XLS) workbook"));
    major_ = u16(at(0x1A));
    shift_ = u16(at(0x1E));
    // Version 3 files use 512-byte sectors and version 4 files 4096-byte ones; mini sectors are
    // always 64 bytes. Any other shift is a damaged header, never a size to compute with.
    if (!((major_ == 3 && shift_ == 9) || (major_ == 4 && shift_ == 12)) || u16(at(0x20)) != 6)
      fail(QStringLiteral("the compound file's header is damaged (sector sizes)"));
    sector_ = qint64(1) << shift_;
    if (size_ < sector_) fail(QStringLiteral("the file is truncated"));
    // The header fills the first sector; a last sector cut by the end of the file still counts.
    sectors_ = quint32(std::min<qint64>((size_ - 1) / sector_, kLastRegular));
    cutoff_ = u32(at(0x38));
    if (cutoff_ != 4096) fail(QStringLiteral("the compound file's header is damaged (mini stream cut-off)"));
  }

  // The sector's bytes, fewer for a last sector cut by the end of the file; a sector outside the
  // file is a damage.
  QByteArray sectorBytes(quint32 s, const QString& what) const {
    if (s > kLastRegular || s >= sectors_) fail(what + QStringLiteral(" points outside the file; the file is truncated or damaged"));
    const qint64 from = (qint64(s) + 1) * sector_;
    const qint64 n = std::min<qint64>(sector_, size_ - from);
    if (!file_.seek(from)) fail(QStringLiteral("the file cannot be read"));
    QByteArray b = file_.read(n);
    if (b.size() != n) fail(QStringLiteral("the file cannot be read"));
    return b;
  }
  // A sector of a table, which must be whole.
  QByteArray sectorData(quint32 s, const QString& what) const {
    QByteArray b = sectorBytes(s, what);
    if (b.size() < sector_) fail(what + QStringLiteral(" is cut short; the file is truncated"));
    return b;
  }

  // The FAT's sectors from the header and the DIFAT chain, then the FAT itself.
  void readFat() {
    const quint32 fatCount = u32(at(0x2C));
    if (fatCount > sectors_) fail(QStringLiteral("the sector table claims more sectors than the file holds"));
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
      const quint32 s = u32(at(0x4C + 4 * i));
      if (s == kFreeSector) break;
      fatSectors.push_back(s);
    }
    std::vector<bool> seen(sectors_, false);
    quint32 difat = u32(at(0x44));
    const quint32 difatCount = u32(at(0x48));
    for (quint32 n = 0; fatSectors.size() < fatCount && difat != kEndOfChain && difat != kFreeSector; ++n) {
      if (n >= difatCount) break;
      const QByteArray bytes = sectorData(difat, QStringLiteral("the sector table's index"));
      const char* d = bytes.constData();
      if (seen[difat]) fail(QStringLiteral("the sector table's index loops; the file is damaged"));
      seen[difat] = true;
      for (qint64 i = 0; i + 1 < sector_ / 4 && fatSectors.size() < fatCount; ++i)
        if (u32(d + 4 * i) != kFreeSector) fatSectors.push_back(u32(d + 4 * i));
      difat = u32(d + sector_ - 4);
    }
    if (fatSectors.size() < fatCount) fail(QStringLiteral("the sector table is incomplete; the file is truncated or damaged"));
    fat_.reserve(fatSectors.size() * (sector_ / 4));
    std::fill(seen.begin(), seen.end(), false);
    for (quint32 s : fatSectors) {
      const QByteArray bytes = sectorData(s, QStringLiteral("the sector table"));
      const char* d = bytes.constData();
      if (seen[s]) fail(QStringLiteral("the sector table lists a sector twice; the file is damaged"));
      seen[s] = true;
      for (qint64 i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(d + 4 * i));
    }
  }

  // Calls take(sector) along a chain until it ends or take says enough; a chain that loops,
  // leaves its table or holds a marker where a sector should be is a damage.
  template <typename Take>
  void follow(quint32 start, const std::vector<quint32>& table, const QString& what, Take take) {
    std::vector<bool> seen(table.size(), false);
    for (quint32 s = start; s != kEndOfChain;) {
      if (s >= table.size()) fail(what + QStringLiteral(" points outside the file; the file is truncated or damaged"));
      if (seen[s]) fail(what + QStringLiteral(" loops; the file is damaged"));
      seen[s] = true;
      if (!take(s)) return;
      s = table[s];
    }
  }

  // A chain of whole sectors; with a size, the chain must hold that many bytes and no more is read.
  QByteArray chain(quint32 start, const std::vector<quint32>& table, const QString& what, qint64 size) {
    QByteArray out;
    if (size == 0) return out;
    if (size > 0) out.reserve(size);  // a size checked against the file's: the stream is held once
    follow(start, table, what, [&](quint32 s) {
      const QByteArray b = sectorBytes(s, what);
      out.append(b);
      if (out.size() > maxBytes_) fail(what + QStringLiteral(" is larger than the workbook may be"));
      const bool more = size < 0 || out.size() < size;
      if (more && b.size() < sector_) fail(what + QStringLiteral(" is cut short; the file is truncated"));
      return more;
    });
    if (size >= 0) {
      if (out.size() < size) fail(what + QStringLiteral(" is cut short; the file is truncated or damaged"));
      out.truncate(size);
    }
    return out;
  }
};

}  // namespace

QByteArray ReadCompoundWorkbookStream(QIODevice& file, const QString& fileName, qint64 maxBytes) {
  return Walk(file, fileName, maxBytes).workbookStream();
}

}  // namespace vh::workbook
