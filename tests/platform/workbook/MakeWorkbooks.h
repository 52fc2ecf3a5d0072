// Workbook files made byte by byte, for tests that need exactly the damage they show: XLSX
// packages from part texts, and XLS compound files from BIFF records.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace vh::workbook::testing {

// ---- XLSX ----------------------------------------------------------------------------------

inline QByteArray SheetXml(const QByteArray& sheetData, const QByteArray& before = {}) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + before +
         "<sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Elements nested `levels` deep, about one in `every` of them named b and the others a, so that
// the nest deflates as well as a crafter wants (0: all named a, the best).
inline QByteArray NestedElements(int levels, int every) {
  std::vector<char> names(size_t(levels), 'a');
  quint32 seed = 12345;
  for (char& n : names) {
    seed = seed * 1103515245u + 12345u;
    if (every > 0 && (seed >> 16) % quint32(every) == 0) n = 'b';
  }
  QByteArray out;
  out.reserve(qsizetype(levels) * 7);
  for (char n : names) out.append('<').append(n).append('>');
  for (auto it = names.rbegin(); it != names.rend(); ++it) out.append("</").append(*it).append('>');
  return out;
}

// The parts of a one-sheet package; a test replaces the ones it is about.
inline std::map<QString, QByteArray> XlsxParts(const QByteArray& sheet, const QByteArray& styles = {},
                                               const QByteArray& strings = {}) {
  std::map<QString, QByteArray> p;
  p["[Content_Types].xml"] =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  p["_rels/.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  p["xl/workbook.xml"] =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>";
  p["xl/_rels/workbook.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"st\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"ss\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>";
  p["xl/styles.xml"] = styles.isEmpty()
                           ? QByteArray("<?xml version=\"1.0\"?><styleSheet "
                                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>")
                           : styles;
  p["xl/sharedStrings.xml"] =
      strings.isEmpty() ? QByteArray("<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                     "uniqueCount=\"2\"><si><t>Name</t></si><si><t>E001</t></si></sst>")
                        : strings;
  p["xl/worksheets/sheet1.xml"] = sheet;
  return p;
}

// Writes the package; stored (not deflated) parts keep their bytes findable in the file.
inline void WriteXlsx(const QString& path, const std::map<QString, QByteArray>& parts, bool stored = false) {
  QuaZip zip(path);
  zip.open(QuaZip::mdCreate);
  for (const auto& [name, data] : parts) {
    QuaZipFile f(&zip);
    f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, stored ? 0 : Z_DEFLATED, stored ? 0 : 6);
    f.write(data);
    f.close();
  }
  zip.close();
}

// The parts of a package as they stand, so that a test can change one of a real file's parts.
inline std::map<QString, QByteArray> ReadXlsxParts(const QString& path) {
  std::map<QString, QByteArray> parts;
  QuaZip zip(path);
  if (!zip.open(QuaZip::mdUnzip)) return parts;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile f(&zip);
    if (f.open(QIODevice::ReadOnly)) parts[zip.getCurrentFileName()] = f.readAll();
  }
  return parts;
}

// Where each part's compressed data lies in a package's bytes (from the central directory:
// writers that stream leave the sizes out of the local headers).
struct ZipEntry {
  QString name;
  qsizetype data = 0;
  qsizetype size = 0;
};
inline std::vector<ZipEntry> ZipEntries(const QByteArray& zip) {
  auto u16 = [&](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
  auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
  std::vector<ZipEntry> out;
  const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0) return out;
  for (qsizetype at = u32(end + 16), n = 0; n < u16(end + 10) && zip.mid(at, 4) == QByteArray("PK\x01\x02", 4); ++n) {
    ZipEntry e;
    const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
    e.name = QString::fromUtf8(zip.mid(at + 46, nameLen));
    e.size = u32(at + 20);
    const qsizetype local = u32(at + 42);
    e.data = local + 30 + u16(local + 26) + u16(local + 28);
    out.push_back(e);
    at += 46 + nameLen + extraLen + commentLen;
  }
  return out;
}

// ---- XLS -----------------------------------------------------------------------------------

inline void Put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
inline void Put32(QByteArray& b, quint32 v) {
  Put16(b, quint16(v));
  Put16(b, quint16(v >> 16));
}
inline void PutDouble(QByteArray& b, double v) {
  quint64 bits;
  std::memcpy(&bits, &v, 8);
  Put32(b, quint32(bits));
  Put32(b, quint32(bits >> 32));
}
inline QByteArray Record(quint16 type, const QByteArray& data) {
  QByteArray r;
  Put16(r, type);
  Put16(r, quint16(data.size()));
  return r + data;
}
// A BIFF8 string: character count (8 or 16 bits), a flag byte, Latin-1 characters.
inline QByteArray Biff8String(const QByteArray& latin1, bool wideCount = true) {
  QByteArray b;
  if (wideCount) Put16(b, quint16(latin1.size()));
  else b.append(char(latin1.size()));
  b.append('\0');
  return b + latin1;
}

namespace biff {
inline QByteArray Bof(quint16 kind) {  // 0x0005 globals, 0x0010 worksheet
  QByteArray d;
  Put16(d, 0x0600);
  Put16(d, kind);
  Put16(d, 0x0DBB);
  Put16(d, 0x07CC);
  Put32(d, 0);
  Put32(d, 0x0206);
  return Record(0x0809, d);
}
inline QByteArray Eof() { return Record(0x000A, {}); }
inline QByteArray Cell3(quint16 type, int row, int col, int xf, const QByteArray& tail) {
  QByteArray d;
  Put16(d, quint16(row - 1));
  Put16(d, quint16(col));
  Put16(d, quint16(xf));
  return Record(type, d + tail);
}
inline QByteArray Number(int row, int col, double v, int xf = 0) {
  QByteArray t;
  PutDouble(t, v);
  return Cell3(0x0203, row, col, xf, t);
}
inline QByteArray LabelSst(int row, int col, quint32 index, int xf = 0) {
  QByteArray t;
  Put32(t, index);
  return Cell3(0x00FD, row, col, xf, t);
}
inline QByteArray Label(int row, int col, const QByteArray& text, int xf = 0) {
  return Cell3(0x0204, row, col, xf, Biff8String(text));
}
inline QByteArray BoolErr(int row, int col, int value, bool error, int xf = 0) {
  QByteArray t;
  t.append(char(value)).append(char(error ? 1 : 0));
  return Cell3(0x0205, row, col, xf, t);
}
inline QByteArray Rk(int row, int col, qint32 whole, int xf = 0) {  // an RK integer
  QByteArray t;
  Put32(t, quint32(whole) << 2 | 2);
  return Cell3(0x027E, row, col, xf, t);
}
// A FORMULA record whose cached result is a number, or (kind 0 string, 1 boolean, 2 error,
// 3 empty string) a special value.
inline QByteArray FormulaNumber(int row, int col, double v, int xf = 0) {
  QByteArray t;
  PutDouble(t, v);
  Put16(t, 0);
  Put32(t, 0);
  Put16(t, 0);  // an empty formula expression
  return Cell3(0x0006, row, col, xf, t);
}
inline QByteArray FormulaSpecial(int row, int col, int kind, int value = 0, int xf = 0) {
  QByteArray t;
  t.append(char(kind)).append('\0').append(char(value)).append(QByteArray(3, '\0'));
  Put16(t, 0xFFFF);
  Put16(t, 0);
  Put32(t, 0);
  Put16(t, 0);
  return Cell3(0x0006, row, col, xf, t);
}
inline QByteArray String(const QByteArray& text) { return Record(0x0207, Biff8String(text)); }
inline QByteArray Sst(const std::vector<QByteArray>& strings) {
  QByteArray d;
  Put32(d, quint32(strings.size()));
  Put32(d, quint32(strings.size()));
  for (const QByteArray& s : strings) d += Biff8String(s);
  return Record(0x00FC, d);
}
// The shared strings as writers put a large table: records of at most 8224 bytes, a string's
// characters running on into the next CONTINUE record after a flag byte.
inline QByteArray SstRecords(const std::vector<QByteArray>& strings) {
  constexpr int kMax = 8224;
  QByteArray out, cur;
  quint16 type = 0x00FC;
  auto flush = [&] {
    out += Record(type, cur);
    cur.clear();
    type = 0x003C;
  };
  Put32(cur, quint32(strings.size()));
  Put32(cur, quint32(strings.size()));
  for (const QByteArray& s : strings) {
    if (cur.size() + 4 > kMax) flush();  // a string's header and first character stay together
    Put16(cur, quint16(s.size()));
    cur.append('\0');
    for (qsizetype done = 0; done < s.size();) {
      if (cur.size() == kMax) {
        flush();
        cur.append('\0');
      }
      const qsizetype n = std::min<qsizetype>(s.size() - done, kMax - cur.size());
      cur += s.mid(done, n);
      done += n;
    }
  }
  flush();
  return out;
}
inline QByteArray Format(int id, const QByteArray& code) {
  QByteArray d;
  Put16(d, quint16(id));
  return Record(0x041E, d + Biff8String(code));
}
inline QByteArray Xf(int formatId) {
  QByteArray d;
  Put16(d, 0);
  Put16(d, quint16(formatId));
  return Record(0x00E0, d + QByteArray(16, '\0'));
}
inline QByteArray DateMode1904() {
  QByteArray d;
  Put16(d, 1);
  return Record(0x0022, d);
}
inline QByteArray BoundSheet(quint32 offset, const QByteArray& name) {
  QByteArray d;
  Put32(d, offset);
  Put16(d, 0);
  return Record(0x0085, d + Biff8String(name, false));
}
}  // namespace biff

// A workbook stream from its globals (without BOF, BOUNDSHEET and EOF) and its sheets' records
// (without BOF and EOF): the sheet offsets are filled in.
inline QByteArray WorkbookStream(const QByteArray& globals, const std::vector<std::pair<QByteArray, QByteArray>>& sheets) {
  qsizetype size = biff::Bof(5).size() + globals.size() + biff::Eof().size();
  for (const auto& s : sheets) size += biff::BoundSheet(0, s.first).size();
  QByteArray head = biff::Bof(5) + globals;
  QByteArray body;
  for (const auto& s : sheets) {
    head += biff::BoundSheet(quint32(size + body.size()), s.first);
    body += biff::Bof(0x10) + s.second + biff::Eof();
  }
  return head + biff::Eof() + body;
}

// A compound file holding one stream named "Workbook", in sectors of 1 << shift bytes (9 or 12).
// A stream under 4096 bytes goes to the mini stream, as writers put it. Sectors: the FAT, the
// directory, then the mini FAT and mini stream, or the stream itself.
struct CompoundLayout {
  int sectorSize = 512;
  int fatSectors = 1;      // sectors 0 .. fatSectors-1
  int dirSector = 0;
  int streamSector = 0;    // the stream's first sector (or mini sector)
  bool mini = false;
};
inline qsizetype SectorOffset(const CompoundLayout& l, int sector) { return qsizetype(sector + 1) * l.sectorSize; }

inline QByteArray CompoundFile(const QByteArray& stream, CompoundLayout* layout = nullptr, int shift = 9) {
  const int S = 1 << shift;
  const bool mini = stream.size() < 4096;
  auto sectorsFor = [](qsizetype n, int size) { return int((n + size - 1) / size); };
  QByteArray data;  // what follows the directory, sector-aligned
  int miniFatAt = -1, rootAt = -1, streamAt = -1;
  quint32 rootSize = 0;
  std::vector<int> chains;  // sector counts of the chains in data, in order
  if (mini) {
    const int miniSectors = sectorsFor(stream.size(), 64);
    QByteArray miniFat;
    for (int i = 0; i < miniSectors; ++i) Put32(miniFat, i + 1 < miniSectors ? quint32(i + 1) : 0xFFFFFFFE);
    miniFat.append(QByteArray((S - miniFat.size() % S) % S, '\xFF'));
    QByteArray ministream = stream;
    ministream.append(QByteArray(miniSectors * 64 - stream.size(), '\0'));
    rootSize = quint32(ministream.size());
    ministream.append(QByteArray((S - ministream.size() % S) % S, '\0'));
    data = miniFat + ministream;
    chains = {int(miniFat.size() / S), int(ministream.size() / S)};
  } else {
    QByteArray padded = stream;
    padded.append(QByteArray((S - padded.size() % S) % S, '\0'));
    data = padded;
    chains = {int(padded.size() / S)};
  }
  const int dataSectors = int(data.size() / S);
  int fatSectors = 1;
  while (fatSectors * (S / 4) < fatSectors + 1 + dataSectors) ++fatSectors;
  if (fatSectors > 109) return {};  // beyond the header's own FAT list
  std::vector<quint32> fat(size_t(fatSectors) * (S / 4), 0xFFFFFFFF);
  for (int i = 0; i < fatSectors; ++i) fat[i] = 0xFFFFFFFD;
  const int dirAt = fatSectors;
  fat[dirAt] = 0xFFFFFFFE;
  int next = dirAt + 1;
  std::vector<int> starts;
  for (int count : chains) {
    starts.push_back(next);
    for (int i = 0; i < count; ++i, ++next) fat[next] = i + 1 < count ? quint32(next + 1) : 0xFFFFFFFE;
  }
  if (mini) {
    miniFatAt = starts[0];
    rootAt = starts[1];
    streamAt = 0;
  } else {
    streamAt = starts[0];
  }
  auto entry = [](const QString& name, int type, int start, quint32 size, int child) {
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size(); ++i) {
      e[2 * i] = char(name[i].unicode() & 0xFF);
      e[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    e[0x40] = char((name.size() + 1) * 2);
    e[0x42] = char(type);
    e[0x43] = 1;
    for (int at : {0x44, 0x48, 0x4C}) std::memset(e.data() + at, 0xFF, 4);
    QByteArray c;
    Put32(c, quint32(child));
    e.replace(0x4C, 4, c);
    QByteArray s;
    Put32(s, quint32(start));
    Put32(s, size);
    e.replace(0x74, 8, s);
    return e;
  };
  QByteArray dir = entry(QStringLiteral("Root Entry"), 5, mini ? rootAt : -2, rootSize, 1) +
                   entry(QStringLiteral("Workbook"), 2, streamAt, quint32(stream.size()), -1);
  dir.append(QByteArray(S - dir.size(), '\0'));
  QByteArray header(S, '\0');
  header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  QByteArray h;
  Put16(h, 0x003E);
  Put16(h, shift == 12 ? 4 : 3);
  Put16(h, 0xFFFE);
  Put16(h, quint16(shift));
  Put16(h, 6);
  header.replace(0x18, h.size(), h);
  QByteArray h2;
  Put32(h2, quint32(fatSectors));
  Put32(h2, quint32(dirAt));
  Put32(h2, 0);
  Put32(h2, 4096);  // mini stream cut-off
  Put32(h2, quint32(miniFatAt < 0 ? 0xFFFFFFFE : miniFatAt));
  Put32(h2, mini ? 1 : 0);
  Put32(h2, 0xFFFFFFFE);  // no DIFAT sectors
  Put32(h2, 0);
  header.replace(0x2C, h2.size(), h2);
  QByteArray difat;
  for (int i = 0; i < 109; ++i) Put32(difat, i < fatSectors ? quint32(i) : 0xFFFFFFFF);
  header.replace(0x4C, 436, difat);
  QByteArray fatBytes;
  for (quint32 v : fat) Put32(fatBytes, v);
  if (layout) *layout = {S, fatSectors, dirAt, streamAt, mini};
  return header + fatBytes + dir + data;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}

}  // namespace vh::workbook::testing
