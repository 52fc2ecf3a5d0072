// The ".XLSX" reader: the zip package through QuaZip, its parts through QXmlStreamReader. The
// shared strings and styles are read once; a sheet's XML is streamed row by row and only the
// current row's cells are held, so memory does not grow with the rows read.
//
// A package is outside input that may be cut, flipped or crafted. Every part is inflated by us in
// chunks, counted against the file's limits and checked against its stored size and checksum; the
// XML parser reads those chunks, so every loop over a part ends on the first read, inflate or XML
// error, and how deep the XML nests and what its open elements hold are bounded. A sheet is read
// in one pass as its cells are asked for, and every check runs as the rows stream by: only rows,
// cells and their values may stand where they stand, and once the rows end the part is read to its
// end. A damage is refused where the reading meets it, so a caller that must not use a row of a
// damaged sheet reads the sheet to its end before it uses any (the import's validation pass does).
#include <QFile>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReaders.h"
#include "platform/workbook/XlsxPackage.h"

namespace vh::workbook {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// No single XML token (a tag, a text) of a real part comes near this; a parser fed this much
// without giving a token is buffering a crafted one.
constexpr qint64 kMaxTokenBytes = 4 * 1024 * 1024;
// Real parts nest their elements a dozen deep at most; the parser keeps every open element, so a
// crafted nest of millions would cost gigabytes.
constexpr int kMaxDepth = 64;
// What the parser keeps for an open element besides the text of its tag.
constexpr qint64 kElementBytes = 128;
// The longest text a number is given (NumberText: 15 digits, sign, point, exponent).
constexpr qsizetype kNumberChars = 24;

QString partError(const QString& fileName, const QString& part, const QString& what) {
  return QStringLiteral("Workbook ") + fileName + QStringLiteral(": ") + what + QStringLiteral(" (") + part + u')';
}

// No workbook has parts by the ten thousand, nor kilobytes of extra fields on them; the zip
// library scans the directory entry by entry (and extra fields byte by byte) to find a part, so a
// crafted directory is refused before the library sees it.
constexpr int kMaxEntries = 10000;
constexpr qint64 kMaxExtraBytes = 1 << 20;

quint16 le16(const char* p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 le32(const char* p) { return quint32(le16(p)) | quint32(le16(p + 2)) << 16; }
quint64 le64(const char* p) { return quint64(le32(p)) | quint64(le32(p + 4)) << 32; }

// Checks the zip's central directory: an empty text when it is sound or cannot be found (the zip
// library then says the file is no zip), else what is wrong with it.
QString checkCentralDirectory(QIODevice& f) {
  const qint64 size = f.size();
  const qint64 tail = std::min<qint64>(size, 65535 + 22);
  if (!f.seek(size - tail)) return {};
  const QByteArray end = f.read(tail);
  const qsizetype at = end.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (at < 0) return {};
  // The zip library takes the last end record it finds, whole or not: one cut short would hand it
  // a directory none of these checks has seen.
  if (at + 22 > end.size()) return QStringLiteral("its zip directory is cut short");
  qint64 entries = le16(end.constData() + at + 10);
  qint64 cdSize = le32(end.constData() + at + 12);
  qint64 cdStart = le32(end.constData() + at + 16);
  if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || cdStart == 0xFFFFFFFF) {
    // A zip64 directory: its record is named by the locator just before the end record.
    if (at < 20 || end.mid(at - 20, 4) != QByteArray("PK\x06\x07", 4)) return QStringLiteral("its zip directory is damaged");
    const qint64 record = qint64(le64(end.constData() + at - 20 + 8));
    if (record < 0 || record + 56 > size || !f.seek(record)) return QStringLiteral("its zip directory is damaged");
    const QByteArray z = f.read(56);
    if (z.size() < 56 || !z.startsWith(QByteArray("PK\x06\x06", 4))) return QStringLiteral("its zip directory is damaged");
    entries = qint64(std::min<quint64>(le64(z.constData() + 32), quint64(1) << 40));
    cdSize = qint64(std::min<quint64>(le64(z.constData() + 40), quint64(1) << 40));
    cdStart = qint64(std::min<quint64>(le64(z.constData() + 48), quint64(1) << 40));
  }
  if (entries > kMaxEntries) return QStringLiteral("its zip directory lists ") + QString::number(entries) + QStringLiteral(" parts");
  if (cdStart + cdSize > size || cdSize > qint64(kMaxEntries) * (46 + 3 * 65535))
    return QStringLiteral("its zip directory lies outside the file");
  if (!f.seek(cdStart)) return QStringLiteral("its zip directory cannot be read");
  const QByteArray cd = f.read(cdSize);
  if (cd.size() != cdSize) return QStringLiteral("its zip directory cannot be read");
  qint64 extra = 0;
  qsizetype p = 0;
  for (qint64 i = 0; i < entries; ++i) {
    if (p + 46 > cd.size() || le32(cd.constData() + p) != 0x02014b50) return QStringLiteral("its zip directory is damaged");
    const int name = le16(cd.constData() + p + 28), ext = le16(cd.constData() + p + 30), comment = le16(cd.constData() + p + 32);
    extra += ext + comment;
    p += 46 + name + ext + comment;
    if (p > cd.size()) return QStringLiteral("its zip directory is damaged");
  }
  if (extra > kMaxExtraBytes) return QStringLiteral("its zip directory holds more extra data than any workbook");
  return {};
}

// The package and what reading it may cost, read through the open file it keeps. Every part's
// place in the directory is found once, so that opening a part never scans the directory again.
struct Package {
  Package(std::unique_ptr<QIODevice> file, const QString& name, const WorkbookLimits& l)
      : device(std::move(file)), zip(device.get()), fileName(name), limits(l) {
    const qint64 relative = qint64(std::max(1, l.inflateRatio)) * (device->isOpen() ? device->size() : 0);
    partLimit = std::min(l.maxPartBytes, std::max(l.minPartBytes, relative));
  }

  // Opens the package; false when it is not a zip.
  bool open() {
    if (!device->isOpen()) return false;
    const QString wrong = checkCentralDirectory(*device);
    if (!wrong.isEmpty())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": not an XLSX workbook (") + wrong + u')');
    if (!device->seek(0) || !zip.open(QuaZip::mdUnzip)) return false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
      unz64_file_pos pos;
      if (unzGetFilePos64(zip.getUnzFile(), &pos) == UNZ_OK) places.emplace(zip.getCurrentFileName().toLower(), pos);
    }
    return true;
  }

  // Makes the named part (without regard to case) the current one.
  bool select(const QString& part) {
    const auto it = places.find(part.toLower());
    if (it == places.end() || !zip.goToFirstFile()) return false;
    unz64_file_pos pos = it->second;
    return unzGoToFilePos64(zip.getUnzFile(), &pos) == UNZ_OK;
  }
  bool has(const QString& part) const { return places.count(part.toLower()) > 0; }

  std::unique_ptr<QIODevice> device;  // before the zip, which reads it until it goes
  QuaZip zip;
  QString fileName;
  WorkbookLimits limits;
  qint64 partLimit = 0;
  std::map<QString, unz64_file_pos> places;
};

// One part of the package, inflated in chunks with its size and checksum checked.
class PartReader {
 public:
  PartReader(Package& pkg, const QString& part) : pkg_(pkg), file_(&pkg.zip), part_(part) {
    if (!pkg.select(part))
      fail(QStringLiteral("part missing; the file is damaged or not a workbook"));
    QuaZipFileInfo64 info;
    if (!pkg.zip.getCurrentFileInfo(&info)) fail(QStringLiteral("part cannot be read; the file is damaged"));
    declaredSize_ = static_cast<qint64>(info.uncompressedSize);
    declaredCrc_ = info.crc;
    if (declaredSize_ < 0 || declaredSize_ > pkg.partLimit)
      fail(QStringLiteral("part inflates to ") + QString::number(info.uncompressedSize) +
           QStringLiteral(" bytes, more than the ") + QString::number(pkg.partLimit) +
           QStringLiteral(" bytes allowed for this file; the file is damaged or crafted"));
    if (!file_.open(QIODevice::ReadOnly)) fail(QStringLiteral("part cannot be read; the file is damaged"));
  }
  ~PartReader() { file_.close(); }

  // The next chunk of inflated data; empty at the end of the part, once its size and checksum
  // are found right. Any inflate error, a short part or a wrong checksum throws.
  QByteArray next() {
    if (ended_) return {};
    QByteArray buf(static_cast<qsizetype>(std::min<qint64>(kChunk, declaredSize_ - read_ + 1)), Qt::Uninitialized);
    const qint64 n = buf.isEmpty() ? 0 : file_.read(buf.data(), buf.size());
    if (n < 0 || file_.getZipError() != UNZ_OK) fail(QStringLiteral("compressed data is damaged"));
    if (n == 0) {
      ended_ = true;
      if (read_ != declaredSize_) fail(QStringLiteral("part is cut short; the file is truncated or damaged"));
      if (crc_ != declaredCrc_) fail(QStringLiteral("part fails its checksum; the file is damaged"));
      return {};
    }
    read_ += n;
    if (read_ > declaredSize_) fail(QStringLiteral("part is longer than its stored size; the file is damaged"));
    buf.truncate(n);
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buf.constData()), static_cast<uInt>(n));
    return buf;
  }

  [[noreturn]] void fail(const QString& what) const { throw WorkbookError(partError(pkg_.fileName, part_, what)); }
  const QString& part() const { return part_; }
  Package& package() const { return pkg_; }
  // How much of the part was inflated, 0 to 100.
  int percentRead() const { return declaredSize_ > 0 ? int(std::min<qint64>(read_, declaredSize_) * 100 / declaredSize_) : 100; }

 private:
  Package& pkg_;
  QuaZipFile file_;
  QString part_;
  qint64 declaredSize_ = 0;
  quint32 declaredCrc_ = 0;
  qint64 read_ = 0;
  quint32 crc_ = 0;
  bool ended_ = false;
};

// A part's inflated bytes as a device for the XML parser. Read from a device, the parser takes the
// part to its very end before it reports the end of the document; fed by hand, it would report the
// end wherever its data ran out after the root element, and what followed would never be parsed.
// A failure of the part (inflate, size, checksum), or a token far longer than any real one, is
// kept here and thrown by the stream that reads through the parser.
class PartDevice : public QIODevice {
 public:
  PartDevice(Package& pkg, const QString& part) : in(pkg, part) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }

  PartReader in;
  std::optional<WorkbookError> error;
  bool ended = false;
  qint64 sinceToken = 0;  // bytes given to the parser since it last gave a token

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (error || ended) return ended ? 0 : -1;
    if (sinceToken > kMaxTokenBytes) {
      error = WorkbookError(partError(in.package().fileName, in.part(),
                                      QStringLiteral("an XML item far longer than any workbook holds; the file is damaged")));
      return -1;
    }
    if (at_ == chunk_.size()) {
      try {
        chunk_ = in.next();
      } catch (const WorkbookError& e) {
        error = e;
        return -1;
      }
      at_ = 0;
      if (chunk_.isEmpty()) {
        ended = true;
        return 0;
      }
    }
    const qint64 n = std::min<qint64>(max, chunk_.size() - at_);
    std::memcpy(data, chunk_.constData() + at_, static_cast<size_t>(n));
    at_ += n;
    sinceToken += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray chunk_;
  qsizetype at_ = 0;
};

// One part streamed through the XML parser. Callers loop on next() until EndDocument; every
// damage of the part throws from next(), so no loop can outlive it. The parser keeps every open
// element, so the depth and what the open elements hold are bounded here, whatever the part's
// structure.
//
// No spreadsheet program writes a DOCTYPE into a workbook's parts. The parser expands the entities
// one declares and drops those it cannot fetch, so a value read through it would be changed
// without a word ("Ann&e;Lee" read as "AnnLee"): a part that declares one is refused whole, where
// the reader reads it. (The template writer copies a template's declarations as they stand.)
class PartStream {
 public:
  enum class Doctype { Refused, Kept };
  PartStream(Package& pkg, const QString& part, Doctype doctype = Doctype::Refused)
      : dev_(pkg, part), maxChars_(pkg.limits.maxCellChars), maxHeld_(pkg.limits.maxHeldBytes),
        refuseDoctype_(doctype == Doctype::Refused) {
    xml.setDevice(&dev_);
  }
  ~PartStream() { xml.setDevice(nullptr); }  // the device goes first

  QXmlStreamReader::TokenType next() {
    if (done_) return QXmlStreamReader::EndDocument;
    const auto t = xml.readNext();
    if (dev_.error) throw *dev_.error;
    dev_.sinceToken = 0;
    const qint64 before = lastOffset_;
    lastOffset_ = xml.characterOffset();
    if (t == QXmlStreamReader::Invalid) {
      if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        fail(QStringLiteral("XML cut short; the file is truncated or damaged"));
      fail(QStringLiteral("damaged XML: ") + xml.errorString());
    }
    if (t == QXmlStreamReader::StartElement) {
      if (static_cast<int>(open_.size()) >= kMaxDepth)
        fail(QStringLiteral("XML elements nested more than ") + QString::number(kMaxDepth) +
             QStringLiteral(" deep; the file is damaged or crafted"));
      // What the parser keeps for an open element (its name, its namespace declarations) lies
      // within its tag, whose length is where this token ends less where the one before ended.
      const qint64 cost = kElementBytes + 2 * (lastOffset_ - before);
      open_.push_back(cost);
      openBytes_ += cost;
      checkHeld(0);
    } else if (t == QXmlStreamReader::EndElement && !open_.empty()) {
      openBytes_ -= open_.back();
      open_.pop_back();
    } else if (t == QXmlStreamReader::EndDocument) {
      done_ = true;
    } else if (refuseDoctype_ && t == QXmlStreamReader::DTD) {
      fail(QStringLiteral("the part declares a DOCTYPE, which no workbook holds: the entities it may declare would change "
                          "its values unseen; the file is refused"));
    } else if (refuseDoctype_ && t == QXmlStreamReader::EntityReference) {
      fail(QStringLiteral("the entity reference &") + xml.name().toString() +
           QStringLiteral("; is not one of XML's own; the file is refused"));
    }
    return t;
  }

  int percentRead() const { return dev_.in.percentRead(); }

  // Refuses the part when its open elements and what the caller holds besides pass the limit.
  void checkHeld(qint64 besides) const {
    if (openBytes_ + besides > maxHeld_)
      fail(QStringLiteral("reading it would hold more than ") + QString::number(maxHeld_) +
           QStringLiteral(" bytes at once; the file is damaged or crafted"));
  }

  // The text of the current element, up to its end; a child element is refused, and a text
  // longer than a cell may hold refuses the file.
  QString text() {
    QString s;
    for (;;) {
      const auto t = next();
      if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference) {
        s += xml.text();
        if (s.size() > maxChars_) tooLong();
      } else if (t == QXmlStreamReader::EndElement) {
        return s;
      } else if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndDocument) {
        fail(QStringLiteral("damaged XML: an element inside <") + xml.name().toString() + u'>');
      }
    }
  }

  // Passes over the current element and all it holds.
  void skip() {
    for (int depth = 1; depth > 0;) {
      const auto t = next();
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement) --depth;
      else if (t == QXmlStreamReader::EndDocument) fail(QStringLiteral("XML cut short"));
    }
  }

  // The text of the current element's <t> children, phonetic runs left out (strings, inline strings).
  QString stringItem() {
    QString s;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0) {
      const auto t = next();
      if (t == QXmlStreamReader::StartElement) {
        if (xml.name() == u"rPh") {
          phonetic = true;
          ++depth;
        } else if (xml.name() == u"t" && !phonetic) {
          s += text();
          if (s.size() > maxChars_) tooLong();
        } else {
          ++depth;
        }
      } else if (t == QXmlStreamReader::EndElement) {
        --depth;
        if (xml.name() == u"rPh") phonetic = false;
      } else if (t == QXmlStreamReader::EndDocument) {
        fail(QStringLiteral("XML cut short"));
      }
    }
    return s;
  }

  [[noreturn]] void fail(const QString& what) const { dev_.in.fail(what); }

  QXmlStreamReader xml;

 private:
  PartDevice dev_;
  int maxChars_;
  qint64 maxHeld_;
  bool refuseDoctype_;
  std::vector<qint64> open_;  // what each open element costs the parser
  qint64 openBytes_ = 0;
  qint64 lastOffset_ = 0;  // where the last token ended, in characters
  bool done_ = false;

  [[noreturn]] void tooLong() const {
    fail(QStringLiteral("a cell's text is longer than ") + QString::number(maxChars_) +
             QStringLiteral(" characters; the file is damaged"));
  }
};

QString resolveTarget(const QString& base, QString target) {
  target.replace(u'\\', u'/');
  if (target.startsWith(u'/')) return target.mid(1);
  QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
  for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
    if (p == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (p != u".") {
      parts << p;
    }
  }
  return parts.join(u'/');
}

// A cell reference of the sheet XML ("AB12") without building a string for it.
bool parseReference(QStringView ref, int& row, int& column) {
  qsizetype i = 0;
  int col = 0;
  for (; i < ref.size() && i < 4; ++i) {
    const char16_t u = ref[i].unicode();
    if (u < u'A' || u > u'Z') break;
    col = col * 26 + (u - u'A' + 1);
  }
  if (i == 0 || i == ref.size() || col > kMaxColumns) return false;
  int r = 0;
  for (; i < ref.size(); ++i) {
    const char16_t u = ref[i].unicode();
    if (u < u'0' || u > u'9' || r > kMaxRows) return false;
    r = r * 10 + (u - u'0');
  }
  if (r < 1 || r > kMaxRows) return false;
  row = r;
  column = col - 1;
  return true;
}

class XlsxWorkbook;

class XlsxSheet : public Sheet {
 public:
  XlsxSheet(XlsxWorkbook& book, QString name, QString part);
  QString name() const override { return name_; }
  int lastRow() override;
  Cell cell(int row, int column) override;
  int nextRow(int row) override;
  int percentRead() const override { return stream_ ? stream_->percentRead() : lastRow_ >= 0 ? 100 : 0; }
  // The package streams one part at a time: another sheet's stream is dropped first.
  void drop() {
    stream_.reset();
    curRow_ = prevRow_ = 0;
    cells_.clear();
  }

 private:
  XlsxWorkbook& book_;
  QString name_;
  QString part_;
  std::unique_ptr<PartStream> stream_;
  int curRow_ = 0;      // row of cells_ (INT_MAX past the end)
  int prevRow_ = 0;     // the row read before it: rows between the two are empty
  std::vector<Cell> cells_;
  bool rowHasValue_ = false;  // a cell of the row read last holds a value (<v>, <is> or <f>)
  qint64 rowBytes_ = 0;       // what the texts of that row's cells hold
  int valueRow_ = 0;          // the last row with a value this reading has passed
  int lastRow_ = -1;          // -1 until a reading went through the whole part
  std::optional<WorkbookError> refused_;  // once refused, for good

  template <typename F>
  auto guarded(F&& read) -> decltype(read());
  void restart();
  void openStream();
  bool readRow(bool keepCells);
  void readCell(int column, bool keepCells);
  void finishPart();
  [[noreturn]] void fail(const QString& what);
  [[noreturn]] void outOfPlace(const QString& where);
};

class XlsxWorkbook : public Workbook {
 public:
  XlsxWorkbook(std::unique_ptr<QIODevice> file, const QString& fileName, const WorkbookLimits& limits);
  int sheetCount() const override { return static_cast<int>(sheets_.size()); }
  Sheet& sheet(int index) override {
    if (index < 0 || index >= sheetCount())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(" has ") + QString::number(sheetCount()) +
                          QStringLiteral(" sheet(s); sheet number ") + QString::number(index + 1) +
                          QStringLiteral(" does not exist"));
    return *sheets_[index];
  }
  bool dates1904() const override { return dates1904_; }

  Package pkg;
  XlsxSheet* streaming = nullptr;
  TextTable strings;
  std::vector<bool> dateStyles;  // by cell style index (cellXfs)

 private:
  bool dates1904_ = false;
  std::vector<std::unique_ptr<XlsxSheet>> sheets_;
  void readWorkbookPart(const QString& part);
  void readStrings(const QString& part);
  void readStyles(const QString& part);
  std::map<QString, QString> readRelations(const QString& relsPart, const QString& base, QString* strings,
                                           QString* styles);
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<QIODevice> file, const QString& fileName, const WorkbookLimits& limits)
    : pkg(std::move(file), fileName, limits) {
  fileName_ = fileName;
  QByteArray head;
  if (pkg.device->isOpen() && pkg.device->seek(0)) head = pkg.device->read(8);
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw WorkbookError(QStringLiteral("Workbook ") + fileName +
                        QStringLiteral(": password-protected, or an Excel 97 workbook named as XLSX; it cannot be read"));
  if (!pkg.open())
    throw WorkbookError(QStringLiteral("Workbook ") + fileName +
                        QStringLiteral(": not an XLSX workbook (not a zip package, or a damaged one)"));

  // The workbook part is named by the package's own relations.
  QString workbookPart = QStringLiteral("xl/workbook.xml");
  if (pkg.has(QStringLiteral("_rels/.rels"))) {
    PartStream rels(pkg, QStringLiteral("_rels/.rels"));
    for (auto t = rels.next(); t != QXmlStreamReader::EndDocument; t = rels.next()) {
      if (t == QXmlStreamReader::StartElement && rels.xml.name() == u"Relationship" &&
          rels.xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
        workbookPart = resolveTarget(QString(), rels.xml.attributes().value(QLatin1String("Target")).toString());
    }
  }
  readWorkbookPart(workbookPart);
}

std::map<QString, QString> XlsxWorkbook::readRelations(const QString& relsPart, const QString& base, QString* strings,
                                                       QString* styles) {
  std::map<QString, QString> byId;
  PartStream rels(pkg, relsPart);
  for (auto t = rels.next(); t != QXmlStreamReader::EndDocument; t = rels.next()) {
    if (t != QXmlStreamReader::StartElement || rels.xml.name() != u"Relationship") continue;
    const auto a = rels.xml.attributes();
    const QString target = resolveTarget(base, a.value(QLatin1String("Target")).toString());
    const QStringView type = a.value(QLatin1String("Type"));
    byId[a.value(QLatin1String("Id")).toString()] = target;
    if (type.endsWith(u"/sharedStrings")) *strings = target;
    else if (type.endsWith(u"/styles")) *styles = target;
  }
  return byId;
}

void XlsxWorkbook::readWorkbookPart(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  const QString base = slash < 0 ? QString() : part.left(slash);
  const QString relsPart = (base.isEmpty() ? QString() : base + u'/') + QStringLiteral("_rels/") + part.mid(slash + 1) +
                           QStringLiteral(".rels");
  QString stringsPart, stylesPart;
  const auto relations = readRelations(relsPart, base, &stringsPart, &stylesPart);

  std::vector<std::pair<QString, QString>> sheetList;  // name, relation id
  {
    PartStream wb(pkg, part);
    for (auto t = wb.next(); t != QXmlStreamReader::EndDocument; t = wb.next()) {
      if (t != QXmlStreamReader::StartElement) continue;
      const auto a = wb.xml.attributes();
      if (wb.xml.name() == u"workbookPr") {
        const QStringView v = a.value(QLatin1String("date1904"));
        dates1904_ = v == u"1" || v == u"true";
      } else if (wb.xml.name() == u"sheet") {
        QString id;
        for (const auto& attr : a)
          if (attr.name() == u"id") id = attr.value().toString();
        sheetList.emplace_back(a.value(QLatin1String("name")).toString(), id);
      }
    }
  }
  if (!stringsPart.isEmpty()) readStrings(stringsPart);
  if (!stylesPart.isEmpty()) readStyles(stylesPart);
  for (const auto& [name, id] : sheetList) {
    const auto it = relations.find(id);
    if (it == relations.end())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(": sheet ") + name +
                          QStringLiteral(" has no part; the file is damaged"));
    auto s = std::make_unique<XlsxSheet>(*this, name, it->second);
    sheets_.push_back(std::move(s));
  }
}

void XlsxWorkbook::readStrings(const QString& part) {
  PartStream s(pkg, part);
  for (auto t = s.next(); t != QXmlStreamReader::EndDocument; t = s.next()) {
    if (t != QXmlStreamReader::StartElement) continue;
    if (s.xml.name() == u"sst") {
      // The count is the file's claim: room is made for it only as far as the part could hold.
      const qsizetype count = s.xml.attributes().value(QLatin1String("uniqueCount")).toInt();
      if (count > 0) strings.reserve(std::min<qsizetype>(count, 1 << 16));
    } else if (s.xml.name() == u"si") {
      try {
        strings.add(s.stringItem());
      } catch (const std::length_error&) {
        s.fail(QStringLiteral("more shared text than a workbook can hold; the file is damaged"));
      }
    }
  }
}

void XlsxWorkbook::readStyles(const QString& part) {
  std::map<int, QString> codes;
  std::vector<int> xfFormats;
  PartStream s(pkg, part);
  bool inCellXfs = false;
  for (auto t = s.next(); t != QXmlStreamReader::EndDocument; t = s.next()) {
    if (t == QXmlStreamReader::StartElement) {
      const auto a = s.xml.attributes();
      if (s.xml.name() == u"numFmt") codes[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
      else if (s.xml.name() == u"cellXfs") inCellXfs = true;
      else if (inCellXfs && s.xml.name() == u"xf") xfFormats.push_back(a.value(QLatin1String("numFmtId")).toInt());
    } else if (t == QXmlStreamReader::EndElement && s.xml.name() == u"cellXfs") {
      inCellXfs = false;
    }
  }
  dateStyles.reserve(xfFormats.size());
  for (int id : xfFormats) {
    const auto it = codes.find(id);
    dateStyles.push_back(IsDateFormat(id, it == codes.end() ? QString() : it->second));
  }
}

// ---------------------------------------------------------------------------------------------

XlsxSheet::XlsxSheet(XlsxWorkbook& book, QString name, QString part)
    : book_(book), name_(std::move(name)), part_(std::move(part)) {
  fileName_ = book.fileName();
}

void XlsxSheet::fail(const QString& what) {
  throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(", sheet ") + name_ + QStringLiteral(": ") +
                      what);
}

// Every reading of the sheet goes through here. A sheet refused stays refused: asked again, it
// says so again, and never takes up a half-read stream as a sheet that ended there.
template <typename F>
auto XlsxSheet::guarded(F&& read) -> decltype(read()) {
  if (refused_) throw *refused_;
  try {
    return read();
  } catch (const WorkbookError& e) {
    refused_ = e;
    drop();
    throw;
  }
}

Cell XlsxSheet::cell(int row, int column) {
  if (row < 1 || column < 0) return Cell();
  return guarded([&] {
    if (lastRow_ >= 0 && row > lastRow_) return Cell();
    if (!stream_ || row <= prevRow_) restart();
    while (curRow_ < row && readRow(true)) {
    }
    if (curRow_ != row || column >= static_cast<int>(cells_.size())) return Cell();
    return cells_[column];
  });
}

int XlsxSheet::nextRow(int row) {
  return guarded([&] {
    if (lastRow_ >= 0 && row >= lastRow_) return 0;
    if (!stream_ || row < prevRow_) restart();
    if (curRow_ > row && curRow_ != INT_MAX && rowHasValue_) return curRow_;
    while (readRow(true))
      if (curRow_ > row && rowHasValue_) return curRow_;
    return 0;
  });
}

// Reads on to the end of the part from where the reading stands (a new reading when none does):
// the last row with a value is known only once every row was passed.
int XlsxSheet::lastRow() {
  return guarded([&] {
    if (lastRow_ >= 0) return lastRow_;
    if (!stream_) restart();
    while (readRow(false)) {
    }
    return lastRow_;
  });
}

void XlsxSheet::restart() {
  if (book_.streaming && book_.streaming != this) book_.streaming->drop();
  book_.streaming = this;
  openStream();
}

// What a sheet's relationship may point at besides a worksheet, as the message names it.
QString whatThePartIs(QStringView root) {
  if (root == u"chartsheet") return QStringLiteral("a chart sheet");
  if (root == u"dialogsheet") return QStringLiteral("a dialog sheet");
  if (root == u"macrosheet") return QStringLiteral("a macro sheet");
  if (root == u"workbook") return QStringLiteral("the workbook part");
  if (root == u"styleSheet") return QStringLiteral("the styles part");
  if (root == u"sst") return QStringLiteral("the shared strings part");
  return QStringLiteral("a part whose root is <") + root.toString() + u'>';
}

// A new stream of the part, standing on its <sheetData>. The part must be a worksheet: anything
// else behind the sheet's relationship would read as a sheet without rows, and its file as read.
void XlsxSheet::openStream() {
  stream_.reset();
  curRow_ = 0;
  prevRow_ = 0;
  valueRow_ = 0;
  rowHasValue_ = false;
  cells_.clear();
  stream_ = std::make_unique<PartStream>(book_.pkg, part_);
  PartStream& s = *stream_;
  auto t = s.next();
  while (t != QXmlStreamReader::StartElement && t != QXmlStreamReader::EndDocument) t = s.next();
  if (t != QXmlStreamReader::StartElement) fail(QStringLiteral("its part ") + part_ + QStringLiteral(" holds no XML element"));
  if (s.xml.name() != u"worksheet")
    fail(QStringLiteral("its part ") + part_ + QStringLiteral(" is ") + whatThePartIs(s.xml.name()) +
         QStringLiteral(", not a worksheet with cells to read"));
  for (t = s.next(); t != QXmlStreamReader::EndElement && t != QXmlStreamReader::EndDocument; t = s.next()) {
    if (t != QXmlStreamReader::StartElement) continue;
    if (s.xml.name() == u"sheetData") return;
    s.skip();  // what comes before the rows: the sheet's properties, views, columns
  }
  fail(QStringLiteral("the worksheet has no <sheetData>; the file is damaged"));
}

// An element or a text where the format has only rows, cells or their values: what it holds
// would otherwise be passed over unseen.
void XlsxSheet::outOfPlace(const QString& where) {
  const QXmlStreamReader& x = stream_->xml;
  fail((x.isStartElement() ? QStringLiteral("an element <") + x.qualifiedName().toString() + u'>'
                           : QStringLiteral("the text \"") + x.text().left(40).trimmed().toString() + u'"') +
       QStringLiteral(" stands ") + where + QStringLiteral("; the file is damaged or not a workbook this reader knows"));
}

// Reads the next <row>; false at the end of the sheet's data, once the rest of the part was read
// too. A row without a number follows the row before it, a cell without a reference the cell
// before it (the first in its row: column A). Every check runs as the rows stream by.
bool XlsxSheet::readRow(bool keepCells) {
  if (curRow_ == INT_MAX) return false;
  PartStream& s = *stream_;
  QXmlStreamReader& x = s.xml;
  const auto afterRow = [&] {
    return curRow_ == 0 ? QStringLiteral("before the first row") : QStringLiteral("after row ") + QString::number(curRow_);
  };
  for (auto t = s.next(); t != QXmlStreamReader::EndDocument; t = s.next()) {
    if (t == QXmlStreamReader::EndElement) break;  // </sheetData>
    if (t == QXmlStreamReader::Characters && !x.isWhitespace()) outOfPlace(QStringLiteral("among the rows ") + afterRow());
    if (t != QXmlStreamReader::StartElement) continue;
    if (x.name() != u"row") outOfPlace(QStringLiteral("among the rows ") + afterRow());
    const QStringView r = x.attributes().value(QLatin1String("r"));
    int row = r.isEmpty() ? curRow_ + 1 : r.toInt();
    if (row <= curRow_ || row > kMaxRows) fail(QStringLiteral("row number ") + r.toString() + QStringLiteral(" out of order"));
    prevRow_ = curRow_;
    curRow_ = row;
    cells_.clear();
    rowHasValue_ = false;
    rowBytes_ = 0;
    int column = -1;
    for (auto u = s.next();; u = s.next()) {
      if (u == QXmlStreamReader::EndElement) {  // </row>: cells and their children end themselves
        if (rowHasValue_) valueRow_ = row;
        return true;
      }
      if (u == QXmlStreamReader::EndDocument)
        fail(QStringLiteral("row ") + QString::number(row) + QStringLiteral(" is cut short; the file is truncated"));
      const QString inRow = QStringLiteral("among the cells of row ") + QString::number(row);
      if (u == QXmlStreamReader::Characters && !x.isWhitespace()) outOfPlace(inRow);
      if (u != QXmlStreamReader::StartElement) continue;
      if (x.name() == u"extLst") {  // the row's extensions hold no cells
        s.skip();
        continue;
      }
      if (x.name() != u"c") outOfPlace(inRow);
      const QStringView ref = x.attributes().value(QLatin1String("r"));
      if (ref.isEmpty()) {
        ++column;
      } else {
        int rr = 0;
        const int before = column;
        // A cell names its own row, and a column after the cell before it: one named twice or
        // out of order would overwrite another.
        if (!parseReference(ref, rr, column) || rr != row || column <= before)
          fail(QStringLiteral("cell reference ") + ref.toString() + QStringLiteral(" out of place in row ") +
               QString::number(row));
      }
      if (column >= kMaxColumns) fail(QStringLiteral("column beyond the last one in row ") + QString::number(row));
      readCell(column, keepCells);
    }
  }
  prevRow_ = curRow_;
  curRow_ = INT_MAX;
  cells_.clear();
  finishPart();
  return false;
}

// What follows the rows, to the end of the part: it holds no second <sheetData>, and its XML is
// well formed to the end. Only then is the last row with a value known.
void XlsxSheet::finishPart() {
  PartStream& s = *stream_;
  for (auto t = s.next(); t != QXmlStreamReader::EndDocument; t = s.next())
    if (t == QXmlStreamReader::StartElement && s.xml.name() == u"sheetData")
      fail(QStringLiteral("a second <sheetData> after row ") + QString::number(valueRow_) + QStringLiteral("; the file is damaged"));
  lastRow_ = std::clamp(valueRow_, 0, kMaxRows);
}

// Reads the <c> the stream stands on. Its value is checked whether or not the cell is kept, so
// that a reading that passes over cells refuses a damaged value all the same.
void XlsxSheet::readCell(int column, bool keepCells) {
  PartStream& s = *stream_;
  QXmlStreamReader& x = s.xml;
  const auto a = x.attributes();
  const QString type = a.value(QLatin1String("t")).toString();
  const int style = a.value(QLatin1String("s")).toInt();
  const auto where = [&] { return QStringLiteral("cell ") + ColumnLetters(column) + QString::number(curRow_); };
  QString value;
  QString inlineText;
  bool hasInline = false;
  bool hasValue = false, hasFormula = false;
  for (auto t = s.next(); t != QXmlStreamReader::EndElement; t = s.next()) {
    if (t == QXmlStreamReader::EndDocument) fail(QStringLiteral("a cell is cut short; the file is truncated"));
    if (t == QXmlStreamReader::Characters && !x.isWhitespace()) outOfPlace(QStringLiteral("in ") + where());
    if (t != QXmlStreamReader::StartElement) continue;
    if (x.name() == u"v") {
      value = s.text();
      hasValue = rowHasValue_ = true;
    } else if (x.name() == u"is") {
      inlineText = s.stringItem();
      hasInline = rowHasValue_ = true;
    } else if (x.name() == u"f") {
      // A formula without a stored result still makes its row one with a value: an unknown one.
      hasFormula = rowHasValue_ = true;
      s.skip();  // the formula itself: its cached result is the <v>
    } else if (x.name() == u"extLst") {
      s.skip();
    } else {
      outOfPlace(QStringLiteral("in ") + where());
    }
  }
  // The cell is built only when it is kept; its value is checked, and what it would hold counted,
  // either way.
  Cell c;
  qsizetype chars = 0;  // the length of its text
  if (hasFormula && !hasValue && !hasInline) {
    c.formulaWithoutValue = true;
  } else if (type == u"inlineStr" || hasInline) {
    c.type = CellType::Text;
    c.text = inlineText;
    chars = inlineText.size();
  } else if (type == u"s") {
    bool ok = false;
    const int i = value.toInt(&ok);
    if (!ok || i < 0 || i >= book_.strings.size()) fail(where() + QStringLiteral(" names a missing shared string ") + value);
    c.type = CellType::Text;
    if (keepCells) c.text = book_.strings.at(i);
    chars = book_.strings.length(i);
  } else if (type == u"str") {
    c.type = CellType::Text;
    c.text = value;
    chars = value.size();
  } else if (type == u"e") {
    c.type = CellType::Error;
    c.text = value;
    chars = value.size();
  } else if (value.isEmpty()) {
    return;  // a formatted cell without a value is empty
  } else if (type == u"b") {
    c.type = CellType::Boolean;
    c.number = value.trimmed() == u"1" ? 1 : 0;
    c.text = c.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    chars = c.text.size();
  } else if (type == u"d") {
    const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
    if (!dt.isValid()) fail(where() + QStringLiteral(" holds an unreadable date ") + value);
    c.type = CellType::Date;
    c.number = kSerialDayZero.daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    if (keepCells) c.text = NumberText(c.number);
    chars = kNumberChars;
  } else {
    bool ok = false;
    c.number = value.toDouble(&ok);
    // "nan" and "inf" parse as doubles but no spreadsheet stores them: the cell is damaged.
    if (!ok || !std::isfinite(c.number)) fail(where() + QStringLiteral(" holds an unreadable number ") + value);
    const bool date = style >= 0 && style < static_cast<int>(book_.dateStyles.size()) && book_.dateStyles[style];
    c.type = date ? CellType::Date : CellType::Number;
    if (date && book_.dates1904()) c.number += k1904Offset;
    if (keepCells) c.text = NumberText(c.number);
    chars = kNumberChars;
  }
  // The row's cells are held until the next row is read: a row of many long texts is bounded too.
  rowBytes_ += 2 * chars;
  s.checkHeld(rowBytes_ + qint64(column + 1) * qint64(sizeof(Cell)));
  if (!keepCells) return;
  if (static_cast<int>(cells_.size()) <= column) cells_.resize(column + 1);
  cells_[column] = std::move(c);
}

}  // namespace

std::unique_ptr<Workbook> OpenXlsxWorkbook(std::unique_ptr<QIODevice> file, const QString& fileName, const WorkbookLimits& limits) {
  return std::make_unique<XlsxWorkbook>(std::move(file), fileName, limits);
}

bool IsDateFormat(int id, const QString& code) {
  // A file's own code decides; the built-in table only speaks for ids the file leaves uncoded
  // (a money format stored under a built-in date id is money).
  if (code.isEmpty())
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (quoted) {
      if (c == u'"') quoted = false;
      continue;
    }
    switch (c.unicode()) {
      case u'"': quoted = true; break;
      case u'\\': case u'_': case u'*': ++i; break;
      case u'[': {
        const qsizetype end = code.indexOf(u']', i);
        const QString inner = code.mid(i + 1, end - i - 1).toLower();
        if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's') &&
            inner.count(inner[0]) == inner.size())
          return true;  // elapsed time [h], [mm], [ss]
        if (end < 0) return false;
        i = end;
        break;
      }
      case u';': return false;  // the first section decides
      default: {
        const char16_t l = c.toLower().unicode();
        if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's') {
          // "General" holds none of these; only date and time letters count.
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace vh::workbook

// ---------------------------------------------------------------------------------------------
// The package through the reader's guards, for the template writer (XlsxPackage.h).

namespace vh::workbook {

namespace {
std::unique_ptr<QIODevice> openedByName(const QString& fileName) {
  auto file = std::make_unique<QFile>(fileName);
  (void)file->open(QIODevice::ReadOnly);  // one that cannot be opened is no zip package
  return file;
}
}  // namespace

struct XlsxPackage::Impl {
  Impl(const QString& file, const WorkbookLimits& limits) : pkg(openedByName(file), file, limits) {}
  Package pkg;
};

XlsxPackage::XlsxPackage(const QString& fileName, const WorkbookLimits& limits) : d(std::make_unique<Impl>(fileName, limits)) {
  if (!d->pkg.open())
    throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": not an XLSX workbook (not a zip package, or a damaged one)"));
}

XlsxPackage::~XlsxPackage() = default;

bool XlsxPackage::has(const QString& part) const { return d->pkg.has(part); }

void XlsxPackage::check(const QString& part) {
  PartReader in(d->pkg, part);
  while (!in.next().isEmpty()) {
  }
}

struct XlsxPackage::Xml::Impl {
  Impl(Package& pkg, const QString& part) : stream(pkg, part, PartStream::Doctype::Kept) {}
  PartStream stream;
};

XlsxPackage::Xml::Xml(XlsxPackage& package, const QString& part) : d(std::make_unique<Impl>(package.d->pkg, part)) {}
XlsxPackage::Xml::~Xml() = default;
QXmlStreamReader::TokenType XlsxPackage::Xml::next() { return d->stream.next(); }
QXmlStreamReader& XlsxPackage::Xml::reader() { return d->stream.xml; }
void XlsxPackage::Xml::skip() { d->stream.skip(); }
void XlsxPackage::Xml::fail(const QString& what) const { d->stream.fail(what); }

}  // namespace vh::workbook
