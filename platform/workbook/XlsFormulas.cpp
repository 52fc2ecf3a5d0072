// The cached results of formula cells in an ".XLS" workbook. FreeXL reads every other cell but
// passes formula cells over, so the compound file's workbook stream is walked here for its
// FORMULA records (and the STRING records after them), with the formats that make one a date.
#include "platform/workbook/XlsFormulas.h"

#include <QFile>

#include <cstring>

#include "platform/workbook/WorkbookReaders.h"

namespace vh::workbook {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

// Little-endian numbers at a byte offset; 0 past the end (a truncated file reads as zeros).
template <typename T>
T le(const QByteArray& b, qsizetype at) {
  // An offset before the start, or one too close to the end for a whole T, reads as 0 instead of
  // failing.
  if (at < 0 || at + qsizetype(sizeof(T)) > b.size()) return 0;
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, b.constData() + at, sizeof(T));
  T v = 0;
  // Bytes are assembled from the last one down, so raw[0] ends up lowest: the bytes 0x34 0x12 give
  // 0x1234.
  for (size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | raw[i]);
  return v;
}
quint16 u16(const QByteArray& b, qsizetype at) { return le<quint16>(b, at); }
quint32 u32(const QByteArray& b, qsizetype at) { return le<quint32>(b, at); }

// The compound file's "Workbook" stream.
QByteArray workbookStream(const QByteArray& file) {
  if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return {};
  // The sector size is a power of two taken from the header. The accepted range 7 to 16 keeps a
  // sector between 128 bytes and 64 KiB; a shift of 9 gives 512-byte sectors.
  const int shift = u16(file, 0x1E);
  if (shift < 7 || shift > 16) return {};
  const qsizetype sector = qsizetype(1) << shift;
  const qsizetype miniSector = qsizetype(1) << u16(file, 0x20);
  // Sector ids count from the end of the header, which fills the first sector-sized slot: with
  // 512-byte sectors, sector 3 starts at byte 2048.
  auto at = [&](quint32 sid) { return (qsizetype(sid) + 1) * sector; };

  std::vector<quint32> difat;
  // The header itself holds the first 109 ids of the sectors that make up the allocation table.
  for (int i = 0; i < 109; ++i) difat.push_back(u32(file, 0x4C + 4 * i));
  // Further id sectors form a chain: each one gives sector/4 - 1 ids, and its last word names the
  // next sector. The walk stops at the count the header claims or when a sector lies past the
  // file.
  for (quint32 s = u32(file, 0x44), n = 0; s < kEndOfChain && n < u32(file, 0x48) && at(s) < file.size(); ++n) {
    for (qsizetype i = 0; i + 1 < sector / 4; ++i) difat.push_back(u32(file, at(s) + 4 * i));
    s = u32(file, at(s) + sector - 4);
  }
  std::vector<quint32> fat;
  for (quint32 s : difat) {
    // Ids at or above kEndOfChain - 3 point at no sector, and a sector cut by the file's end is
    // skipped, so the table only holds whole sectors.
    if (s >= kEndOfChain - 3 || at(s) + sector > file.size()) continue;
    for (qsizetype i = 0; i < sector / 4; ++i) fat.push_back(u32(file, at(s) + 4 * i));
  }
  auto chain = [&](quint32 start, const std::vector<quint32>& table, auto&& read) {
    // A chain that loops would run forever, so the guard allows at most table.size() + 1 steps.
    for (size_t guard = 0; start < kEndOfChain - 3 && start < table.size() && guard <= table.size(); ++guard) {
      read(start);
      start = table[start];
    }
  };
  auto readChain = [&](quint32 start) {
    QByteArray out;
    chain(start, fat, [&](quint32 s) { out += file.mid(at(s), sector); });
    return out;
  };

  // The directory is a chain of 128-byte entries, starting at the sector the header names at 0x30.
  const QByteArray dir = readChain(u32(file, 0x30));
  quint32 rootStart = kEndOfChain, bookStart = kEndOfChain, bookSize = 0;
  for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
    // The stored name length counts bytes including a two-byte terminator and is capped at 64, so
    // nameBytes / 2 - 1 characters are read.
    const int nameBytes = std::min<int>(u16(dir, e + 0x40), 64);
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + e),
                                            std::max(0, nameBytes / 2 - 1));
    const int type = static_cast<unsigned char>(dir[e + 0x42]);
    if (type == 5) rootStart = u32(dir, e + 0x74);
    if (type == 2 && (name == u"Workbook" || name == u"Book")) {
      bookStart = u32(dir, e + 0x74);
      bookSize = u32(dir, e + 0x78);
    }
  }
  if (bookStart >= kEndOfChain - 3) return {};
  // A stream at or above the header's size cutoff lies in ordinary sectors; left() drops the
  // padding of its last sector.
  if (bookSize >= u32(file, 0x38)) return readChain(bookStart).left(bookSize);
  // A small stream lives in the mini stream.
  const QByteArray mini = readChain(rootStart);
  std::vector<quint32> miniFat;
  const QByteArray miniFatBytes = readChain(u32(file, 0x3C));
  for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat.push_back(u32(miniFatBytes, i));
  QByteArray out;
  // A mini sector's id indexes into the root entry's stream in steps of the mini sector size.
  chain(bookStart, miniFat, [&](quint32 s) { out += mini.mid(qsizetype(s) * miniSector, miniSector); });
  return out.left(bookSize);
}

QString unicodeString(const QByteArray& b, qsizetype at, int count) {
  // Bit 0 of the flag byte selects two-byte characters; either way the count is clipped to the
  // bytes that remain.
  const bool wide = static_cast<unsigned char>(b[at]) & 1;
  ++at;
  if (wide) {
    const int n = static_cast<int>(std::min<qsizetype>(count, (b.size() - at) / 2));
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) s[i] = QChar(u16(b, at + 2 * i));
    return s;
  }
  return QString::fromLatin1(b.constData() + at, std::min<qsizetype>(count, b.size() - at));
}

}  // namespace

XlsFormulas ReadXlsFormulas(const QString& fileName) {
  XlsFormulas result;
  QFile f(fileName);
  // A file that cannot be opened gives an empty result with encrypted left false.
  if (!f.open(QIODevice::ReadOnly)) return result;
  const QByteArray s = workbookStream(f.readAll());
  if (s.isEmpty()) return result;

  std::map<int, QString> formats;
  std::vector<int> xfFormats;
  std::vector<quint32> sheetOffsets;
  bool dates1904 = false;
  // The globals: up to the first EOF.
  qsizetype p = 0;
  while (p + 4 <= s.size()) {
    const quint16 type = u16(s, p), len = u16(s, p + 2);
    const qsizetype d = p + 4;
    // p moves past the record before it is handled, so each branch reads only from d.
    p = d + len;
    if (type == 0x000A) break;
    if (type == 0x002F) result.encrypted = true;
    else if (type == 0x0022) dates1904 = u16(s, d) == 1;
    else if (type == 0x0085) sheetOffsets.push_back(u32(s, d));
    else if (type == 0x041E && len >= 5) formats[u16(s, d)] = unicodeString(s, d + 4, u16(s, d + 2));
    else if (type == 0x00E0 && len >= 4) xfFormats.push_back(u16(s, d + 2));
  }
  // An encrypted stream yields no sheets at all.
  if (result.encrypted) return result;

  result.sheets.resize(sheetOffsets.size());
  for (size_t i = 0; i < sheetOffsets.size(); ++i) {
    auto& cells = result.sheets[i];
    qsizetype q = sheetOffsets[i];
    // The row and column of a formula whose text result arrives in the next STRING record; -1 when
    // none is waiting.
    std::pair<int, int> pendingString{-1, -1};
    while (q + 4 <= s.size()) {
      const quint16 type = u16(s, q), len = u16(s, q + 2);
      const qsizetype d = q + 4;
      q = d + len;
      if (type == 0x000A) break;
      if (type == 0x0006 && len >= 20) {
        // The row is stored 1-based to match the XlsFormulas keys.
        const int row = u16(s, d) + 1, col = u16(s, d + 2), xf = u16(s, d + 4);
        Cell c;
        // The value 0xFFFF at bytes 12 and 13 marks a result that is not a number; byte 6 then
        // says which kind it is.
        if (u16(s, d + 12) == 0xFFFF) {
          const int kind = static_cast<unsigned char>(s[d + 6]);
          if (kind == 0) pendingString = {row, col};
          else if (kind == 1) {
            c.type = CellType::Boolean;
            c.number = static_cast<unsigned char>(s[d + 8]) ? 1 : 0;
            c.text = c.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
          } else if (kind == 2) {
            c.type = CellType::Error;
            c.text = QStringLiteral("#ERROR");
          }
        } else {
          const quint64 bits = le<quint64>(s, d + 6);
          double v;
          std::memcpy(&v, &bits, 8);
          // An XF index beyond the XF list falls back to format 0.
          const int fmt = xf < static_cast<int>(xfFormats.size()) ? xfFormats[xf] : 0;
          const auto it = formats.find(fmt);
          const bool date = IsDateFormat(fmt, it == formats.end() ? QString() : it->second);
          c.type = date ? CellType::Date : CellType::Number;
          // A 1904 workbook's serial is shifted onto the 1899-12-30 count, so its serial 0 becomes
          // 1462.
          c.number = date && dates1904 ? v + k1904Offset : v;
          c.text = NumberText(c.number);
        }
        // A text result is stored only when its STRING record comes, so kinds that leave the cell
        // empty are dropped here.
        if (c.type != CellType::Empty) cells[{row, col}] = c;
      } else if (type == 0x0207 && pendingString.first > 0 && len >= 3) {
        Cell c;
        c.type = CellType::Text;
        // The record holds a 16-bit character count, then the flag byte and the characters.
        c.text = unicodeString(s, d + 2, u16(s, d));
        cells[pendingString] = c;
        pendingString = {-1, -1};
      }
    }
  }
  return result;
}

}  // namespace vh::workbook
