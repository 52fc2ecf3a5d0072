// The XLSX template writer. Parts are read through the reader's guards (XlsxPackage: bounded
// inflating, sizes and checksums checked, every loop ending on the first error) without namespace
// processing, and written back token by token with their names and prefixes as they stand, so that
// declarations other parts and markup-compatibility attributes refer to stay intact.
#include "platform/workbook/XlsxTemplateWriter.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReaders.h"
#include "platform/workbook/XlsxPackage.h"

namespace vh::workbook {

namespace {

QString fileError(const QString& file, const QString& what) { return QStringLiteral("Workbook ") + file + QStringLiteral(": ") + what; }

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

QString shortestNumber(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, res.ptr - buf);
}

// Buffers the XML writer's many small writes and hands them to the zip entry in large blocks, in
// one buffer kept from block to block.
class BlockSink : public QIODevice {
 public:
  explicit BlockSink(QIODevice* target) : target_(target) {
    buffer_.reserve(kBlock + kBlock / 8);
    open(QIODevice::WriteOnly);
  }
  bool drain() {
    if (buffer_.isEmpty()) return true;
    const bool ok = target_->write(buffer_) == buffer_.size();
    buffer_.resize(0);  // keeps its room
    handed_ = true;
    return ok && !failed_;
  }
  // Whether a block went to the zip entry since the last call: a piece of the work done.
  bool blockHanded() { return std::exchange(handed_, false); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    buffer_.append(data, len);
    if (buffer_.size() >= kBlock) failed_ = !drain() || failed_;
    return failed_ ? -1 : len;
  }

 private:
  static constexpr qsizetype kBlock = 1 << 20;
  QIODevice* target_;
  QByteArray buffer_;
  bool failed_ = false;
  bool handed_ = false;
};

enum class Kind : quint8 { Text, Number, Date };

// One written cell; a text is an index into the writer's text list.
struct CellRec {
  double number;
  qint32 row;
  qint32 text;
  quint16 column;
  Kind kind;
};

// Sheet order: by row, then by column.
bool before(const CellRec& a, const CellRec& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; }
bool samePlace(const CellRec& a, const CellRec& b) { return a.row == b.row && a.column == b.column; }

// A cell of the template holding a shared formula: the master cell keeps the formula's text,
// the others only name it by its index.
struct SharedFormula {
  qint32 index;
  qint32 row;
  qint32 column;
  bool master;
};

// The cells are held in the order they were written, in blocks that stay where they are as more
// come (a sheet of millions of cells is never copied whole to make room), and written in sheet
// order: a sheet written row after row, as the exports write theirs, is in that order already.
struct SheetInfo {
  QString name;
  QString part;
  std::deque<CellRec> cells;
  std::vector<SharedFormula> shared;
  bool inOrder = true;  // each cell at or after the one written before it
  int minColumn = kMaxColumns, maxColumn = 0;
};

using TokenType = QXmlStreamReader::TokenType;

// Copies the reader's current token to the writer with names as they stand.
void copyToken(QXmlStreamReader& r, QXmlStreamWriter& w) {
  switch (r.tokenType()) {
    case QXmlStreamReader::StartDocument:
      if (r.isStandaloneDocument())
        w.writeStartDocument(r.documentVersion().isEmpty() ? QStringLiteral("1.0") : r.documentVersion().toString(), true);
      else
        w.writeStartDocument(r.documentVersion().isEmpty() ? QStringLiteral("1.0") : r.documentVersion().toString());
      break;
    case QXmlStreamReader::StartElement:
      w.writeStartElement(r.qualifiedName().toString());
      for (const auto& a : r.attributes()) w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
      break;
    case QXmlStreamReader::EndElement: w.writeEndElement(); break;
    case QXmlStreamReader::Characters:
      if (r.isCDATA()) w.writeCDATA(r.text().toString());
      else w.writeCharacters(r.text().toString());
      break;
    case QXmlStreamReader::Comment: w.writeComment(r.text().toString()); break;
    case QXmlStreamReader::ProcessingInstruction:
      w.writeProcessingInstruction(r.processingInstructionTarget().toString(), r.processingInstructionData().toString());
      break;
    case QXmlStreamReader::DTD: w.writeDTD(r.text().toString()); break;
    case QXmlStreamReader::EntityReference: w.writeEntityReference(r.name().toString()); break;
    case QXmlStreamReader::EndDocument: w.writeEndDocument(); break;
    default: break;
  }
}

// Copies the current element and everything in it.
void copySubtree(XlsxPackage::Xml& x, QXmlStreamWriter& w) {
  QXmlStreamReader& r = x.reader();
  for (int depth = 0;;) {
    copyToken(r, w);
    if (r.isStartElement()) ++depth;
    else if (r.isEndElement()) --depth;
    if (depth == 0) return;
    if (x.next() == QXmlStreamReader::EndDocument) x.fail(QStringLiteral("XML cut short"));
  }
}

// A part's XML as the writer reads it: prefixes and declarations as they stand.
struct PartXml : XlsxPackage::Xml {
  PartXml(XlsxPackage& pkg, const QString& part) : XlsxPackage::Xml(pkg, part) { reader().setNamespaceProcessing(false); }
};

bool isXmlPart(const QString& name) {
  return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

// Memory set aside while cells are held: the cells take the address space a few hundred bytes at a
// time, so when it runs out no room is left to make even the message that says so. Given back
// before the message is made, and set aside again by the next call that finds room for it.
constexpr std::size_t kMemoryInReserve = 4u << 20;

// Runs f, turning a failed allocation into a WorkbookError that says what could not be done.
template <typename F>
decltype(auto) withinMemory(const QString& file, std::unique_ptr<char[]>& reserve, const char* doing, F&& f) {
  if (!reserve) reserve.reset(new (std::nothrow) char[kMemoryInReserve]);
  try {
    return f();
  } catch (const std::bad_alloc&) {
    reserve.reset();
    throw WorkbookError(fileError(file, QStringLiteral("not enough memory to ") + QLatin1String(doing)));
  }
}

bool isDateOnlyFormat(int id, const QString& code) {
  if (id == 14 || id == 15 || id == 16 || id == 17) return true;
  if (id < 164 || !IsDateFormat(id, code)) return false;
  bool quoted = false;
  for (const QChar c : code) {
    if (c == u'"') quoted = !quoted;
    else if (!quoted && (c.toLower() == u'h' || c.toLower() == u's' || c == u'[')) return false;
  }
  return true;
}

}  // namespace

struct XlsxTemplateWriter::Impl {
  QString file;
  bool dates1904 = false;
  std::vector<SheetInfo> sheets;
  QString stylesPart;
  // The calculation chain caches the order of the formula cells and may name a cell the writer
  // replaced; it is optional, so a written package leaves it out and the reader rebuilds it.
  QString calcChainPart;
  QString workbookRelsPart;
  std::vector<bool> dateXf;  // by cellXfs index
  int dateStyle = -1;        // the style a date gets where its own shows none; -1: one is added
  bool dateStyleNeeded = false;
  std::vector<QString> texts;
  QHash<QString, qint32> textIndex;
  qint64 written = 0;
  std::unique_ptr<XlsxPackage> pkg;
  std::function<bool()> keepGoing;  // the save's caller, between pieces of its work
  std::unique_ptr<char[]> memoryInReserve;  // withinMemory's

  // Between two pieces of the save: raises SaveCancelled once the caller asks to stop.
  void carryOn() const {
    if (keepGoing && !keepGoing()) throw SaveCancelled(fileError(file, QStringLiteral("the save was stopped on request")));
  }

  void readPackage();
  void readStyles();
  void checkParts();
  void scanSheet(SheetInfo& s);
  void prepareSheet(SheetInfo& s);
  SheetInfo& sheet(int index);
  void put(int sheet, int row, int column, CellRec rec);
  void saveSheet(XlsxPackage::Xml& x, QuaZip& in, QuaZip& out, SheetInfo& s);
  void save(const QString& target);
  void saveStyles(QuaZip& in, QuaZip& out);
  void writeCell(QXmlStreamWriter& w, const CellRec& c, int style);
};

void XlsxTemplateWriter::Impl::readPackage() {
  QFile probe(file);
  if (!probe.open(QIODevice::ReadOnly)) throw WorkbookError(fileError(file, QStringLiteral("cannot be opened: ") + probe.errorString()));
  if (probe.read(8).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw WorkbookError(fileError(file, QStringLiteral("an Excel 97 workbook (or a password-protected one), not an XLSX workbook")));
  probe.close();
  pkg = std::make_unique<XlsxPackage>(file, WorkbookLimits{});

  QString workbookPart = QStringLiteral("xl/workbook.xml");
  if (pkg->has(QStringLiteral("_rels/.rels"))) {
    PartXml x(*pkg, QStringLiteral("_rels/.rels"));
    QXmlStreamReader& r = x.reader();
    for (auto t = x.next(); t != TokenType::EndDocument; t = x.next())
      if (t == TokenType::StartElement && r.name() == u"Relationship" &&
          r.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
        workbookPart = resolveTarget(QString(), r.attributes().value(QLatin1String("Target")).toString());
  }
  const qsizetype slash = workbookPart.lastIndexOf(u'/');
  const QString base = slash < 0 ? QString() : workbookPart.left(slash);
  const QString relsPart = (base.isEmpty() ? QString() : base + u'/') + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) +
                           QStringLiteral(".rels");
  std::map<QString, QString> byId;
  workbookRelsPart = relsPart;
  {
    PartXml x(*pkg, relsPart);
    QXmlStreamReader& r = x.reader();
    for (auto t = x.next(); t != TokenType::EndDocument; t = x.next()) {
      if (t != TokenType::StartElement || r.name() != u"Relationship") continue;
      const auto a = r.attributes();
      const QString target = resolveTarget(base, a.value(QLatin1String("Target")).toString());
      byId[a.value(QLatin1String("Id")).toString()] = target;
      if (a.value(QLatin1String("Type")).endsWith(u"/styles")) stylesPart = target;
      if (a.value(QLatin1String("Type")).endsWith(u"/calcChain")) calcChainPart = target;
    }
  }
  {
    PartXml x(*pkg, workbookPart);
    QXmlStreamReader& r = x.reader();
    for (auto t = x.next(); t != TokenType::EndDocument; t = x.next()) {
      if (t != TokenType::StartElement) continue;
      const auto a = r.attributes();
      if (r.name() == u"workbookPr") {
        const QStringView v = a.value(QLatin1String("date1904"));
        dates1904 = v == u"1" || v == u"true";
      } else if (r.name() == u"sheet") {
        QString id;
        for (const auto& attr : a)
          if (attr.name() == u"id") id = attr.value().toString();
        const auto it = byId.find(id);
        const QString name = a.value(QLatin1String("name")).toString();
        if (it == byId.end())
          throw WorkbookError(fileError(file, QStringLiteral("sheet ") + name + QStringLiteral(" has no part; the file is damaged")));
        sheets.push_back({name, it->second, {}, {}});
      }
    }
  }
  if (!stylesPart.isEmpty()) readStyles();
  checkParts();
}

void XlsxTemplateWriter::Impl::readStyles() {
  std::map<int, QString> codes;
  std::vector<int> formats;
  PartXml x(*pkg, stylesPart);
  QXmlStreamReader& r = x.reader();
  bool inCellXfs = false;
  for (auto t = x.next(); t != TokenType::EndDocument; t = x.next()) {
    if (t == TokenType::StartElement) {
      const auto a = r.attributes();
      if (r.name() == u"numFmt") codes[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
      else if (r.name() == u"cellXfs") inCellXfs = true;
      else if (inCellXfs && r.name() == u"xf") formats.push_back(a.value(QLatin1String("numFmtId")).toInt());
    } else if (t == TokenType::EndElement && r.name() == u"cellXfs") {
      inCellXfs = false;
    }
  }
  for (size_t i = 0; i < formats.size(); ++i) {
    const auto it = codes.find(formats[i]);
    const QString code = it == codes.end() ? QString() : it->second;
    dateXf.push_back(IsDateFormat(formats[i], code));
    if (dateStyle < 0 && isDateOnlyFormat(formats[i], code)) dateStyle = static_cast<int>(i);
  }
}

// Every part of the template read whole before a cell is written: a part that is damaged, cut
// short, oversized or fails its checksum refuses the template, as does a part named twice (the
// copy would not know which one it saves). XML parts are parsed to their end; the sheets' shared
// formulas are noted on the way.
void XlsxTemplateWriter::Impl::checkParts() {
  QStringList names;
  {
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip)) throw WorkbookError(fileError(file, QStringLiteral("cannot be opened again")));
    std::set<QString> seen;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
      const QString name = zip.getCurrentFileName();
      if (!seen.insert(name.toLower()).second)
        throw WorkbookError(fileError(file, QStringLiteral("holds two parts named ") + name + QStringLiteral("; the file is damaged")));
      names << name;
    }
    if (zip.getZipError() != 0) throw WorkbookError(fileError(file, QStringLiteral("the package's directory is damaged")));
  }
  std::map<QString, SheetInfo*> byPart;
  for (SheetInfo& s : sheets) byPart[s.part.toLower()] = &s;
  for (const QString& name : names) {
    const auto it = byPart.find(name.toLower());
    if (it != byPart.end()) {
      scanSheet(*it->second);
    } else if (isXmlPart(name)) {
      PartXml x(*pkg, name);
      while (x.next() != TokenType::EndDocument) {
      }
    } else {
      pkg->check(name);
    }
  }
}

// Notes the sheet's shared formulas by the cells that hold them, placing cells as the format
// does (a cell without a reference follows the one before it, a row without one the row before).
void XlsxTemplateWriter::Impl::scanSheet(SheetInfo& s) {
  PartXml x(*pkg, s.part);
  QXmlStreamReader& r = x.reader();
  bool inData = false;
  int row = 0, column = -1;
  for (auto t = x.next(); t != TokenType::EndDocument; t = x.next()) {
    if (t == TokenType::EndElement && r.name() == u"sheetData") inData = false;
    if (t != TokenType::StartElement) continue;
    const QStringView name = r.name();
    if (name == u"sheetData") {
      inData = true;
    } else if (inData && name == u"row") {
      const QStringView rr = r.attributes().value(QLatin1String("r"));
      row = rr.isEmpty() ? row + 1 : rr.toInt();
      column = -1;
    } else if (inData && name == u"c") {
      const QString ref = r.attributes().value(QLatin1String("r")).toString();
      int cr = 0;
      if (ref.isEmpty() || !ParseCellReference(ref, cr, column)) ++column;
    } else if (inData && name == u"f" && r.attributes().value(QLatin1String("t")) == u"shared") {
      const auto a = r.attributes();
      s.shared.push_back({a.value(QLatin1String("si")).toInt(), row, column, a.hasAttribute(QLatin1String("ref"))});
    }
  }
}

SheetInfo& XlsxTemplateWriter::Impl::sheet(int index) {
  if (index < 0 || index >= static_cast<int>(sheets.size()))
    throw WorkbookError(fileError(file, QStringLiteral("has ") + QString::number(sheets.size()) + QStringLiteral(" sheet(s); sheet number ") +
                                            QString::number(index + 1) + QStringLiteral(" does not exist")));
  return sheets[index];
}

void XlsxTemplateWriter::Impl::put(int sheetIndex, int row, int column, CellRec rec) {
  SheetInfo& s = sheet(sheetIndex);
  if (row < 1 || row > kMaxRows || column < 0 || column >= kMaxColumns)
    throw WorkbookError(fileError(file, QStringLiteral("sheet ") + s.name + QStringLiteral(": row ") + QString::number(row) +
                                            QStringLiteral(", column ") + QString::number(column + 1) +
                                            QStringLiteral(" lies outside a worksheet")));
  rec.row = row;
  rec.column = static_cast<quint16>(column);
  if (!s.cells.empty() && before(rec, s.cells.back())) s.inOrder = false;
  s.cells.push_back(rec);
  s.minColumn = std::min(s.minColumn, column);
  s.maxColumn = std::max(s.maxColumn, column);
  ++written;
}

XlsxTemplateWriter::XlsxTemplateWriter(const QString& templateFile) : d(std::make_unique<Impl>()) {
  d->file = templateFile;
  withinMemory(d->file, d->memoryInReserve, "read the template", [&] { d->readPackage(); });
}

XlsxTemplateWriter::~XlsxTemplateWriter() = default;

int XlsxTemplateWriter::sheetCount() const { return static_cast<int>(d->sheets.size()); }
QString XlsxTemplateWriter::sheetName(int sheet) const { return d->sheet(sheet).name; }
qint64 XlsxTemplateWriter::cellsWritten() const { return d->written; }

void XlsxTemplateWriter::setText(int sheet, int row, int column, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
      throw WorkbookError(fileError(d->file, QStringLiteral("sheet ") + d->sheet(sheet).name + QStringLiteral(", cell ") +
                                                 ColumnLetters(column) + QString::number(row) +
                                                 QStringLiteral(": the text holds a control character a workbook cannot hold")));
  }
  withinMemory(d->file, d->memoryInReserve, "hold the cells written", [&] {
    auto it = d->textIndex.constFind(text);
    qint32 index;
    if (it == d->textIndex.constEnd()) {
      index = static_cast<qint32>(d->texts.size());
      d->texts.push_back(text);
      d->textIndex.insert(text, index);
    } else {
      index = it.value();
    }
    d->put(sheet, row, column, CellRec{0, 0, index, 0, Kind::Text});
  });
}

void XlsxTemplateWriter::setNumber(int sheet, int row, int column, double value) {
  if (!std::isfinite(value))
    throw WorkbookError(fileError(d->file, QStringLiteral("sheet ") + d->sheet(sheet).name + QStringLiteral(", cell ") +
                                               ColumnLetters(column) + QString::number(row) + QStringLiteral(": not a finite number")));
  withinMemory(d->file, d->memoryInReserve, "hold the cells written", [&] { d->put(sheet, row, column, CellRec{value, 0, -1, 0, Kind::Number}); });
}

void XlsxTemplateWriter::setDate(int sheet, int row, int column, const QDate& date) {
  if (!date.isValid())
    throw WorkbookError(fileError(d->file, QStringLiteral("sheet ") + d->sheet(sheet).name + QStringLiteral(", cell ") +
                                               ColumnLetters(column) + QString::number(row) + QStringLiteral(": not a valid date")));
  const double serial = static_cast<double>(kSerialDayZero.daysTo(date) - (d->dates1904 ? k1904Offset : 0));
  withinMemory(d->file, d->memoryInReserve, "hold the cells written", [&] { d->put(sheet, row, column, CellRec{serial, 0, -1, 0, Kind::Date}); });
  if (d->dateStyle < 0) d->dateStyleNeeded = true;
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// A part copied as it is stored, without inflating and deflating it again.
void copyRaw(QuaZip& in, QuaZip& out, const QString& file) {
  QuaZipFile src(&in);
  int method = 0, level = 0;
  if (!src.open(QIODevice::ReadOnly, &method, &level, true))
    throw WorkbookError(fileError(file, QStringLiteral("part ") + in.getCurrentFileName() + QStringLiteral(" cannot be read")));
  QuaZipFileInfo64 info;
  src.getFileInfo(&info);
  QuaZipNewInfo newInfo(info);
  newInfo.uncompressedSize = static_cast<ulong>(info.uncompressedSize);
  QuaZipFile dst(&out);
  if (!dst.open(QIODevice::WriteOnly, newInfo, nullptr, info.crc, method, level, true))
    throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + info.name));
  const QByteArray data = src.readAll();
  src.close();
  if (src.getZipError() != 0) throw WorkbookError(fileError(file, QStringLiteral("part ") + info.name + QStringLiteral(" is damaged")));
  if (dst.write(data) != data.size()) throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + info.name));
  dst.close();
  if (dst.getZipError() != 0) throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + info.name));
}

QuaZipNewInfo infoOfCurrent(QuaZip& in);

// A part rewritten token by token: edit() writes what it takes over and returns true; every
// other token is copied as it stands. The part is read through the guards and written in blocks.
void rewritePart(XlsxPackage& pkg, QuaZip& in, QuaZip& out, const QString& file,
                 const std::function<bool(XlsxPackage::Xml&, QXmlStreamWriter&)>& edit) {
  const QString part = in.getCurrentFileName();
  PartXml x(pkg, part);
  QuaZipFile dst(&out);
  if (!dst.open(QIODevice::WriteOnly, infoOfCurrent(in))) throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + part));
  BlockSink sink(&dst);
  QXmlStreamWriter w(&sink);
  for (TokenType t = TokenType::NoToken; t != TokenType::EndDocument;) {
    t = x.next();
    if (!edit(x, w)) copyToken(x.reader(), w);
  }
  if (w.hasError() || !sink.drain()) throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + part));
  dst.close();
  if (dst.getZipError() != 0) throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + part));
}

// A part copied with the elements that drop() picks left out.
void copyFiltered(XlsxPackage& pkg, QuaZip& in, QuaZip& out, const QString& file, const std::function<bool(QXmlStreamReader&)>& drop) {
  rewritePart(pkg, in, out, file, [&drop](XlsxPackage::Xml& x, QXmlStreamWriter&) {
    if (!x.reader().isStartElement() || !drop(x.reader())) return false;
    x.skip();
    return true;
  });
}

QuaZipNewInfo infoOfCurrent(QuaZip& in) {
  QuaZipFileInfo64 info;
  in.getCurrentFileInfo(&info);
  QuaZipNewInfo n(info.name);
  n.dateTime = info.dateTime;
  n.externalAttr = info.externalAttr;
  return n;
}

struct ColStyle {
  int min, max, style;
};

}  // namespace

void XlsxTemplateWriter::Impl::writeCell(QXmlStreamWriter& w, const CellRec& c, int style) {
  w.writeStartElement(QStringLiteral("c"));
  w.writeAttribute(QStringLiteral("r"), ColumnLetters(c.column) + QString::number(c.row));
  if (c.kind == Kind::Date && (style < 0 || style >= static_cast<int>(dateXf.size()) || !dateXf[style]))
    style = dateStyle >= 0 ? dateStyle : static_cast<int>(dateXf.size());
  if (style > 0) w.writeAttribute(QStringLiteral("s"), QString::number(style));
  if (c.kind == Kind::Text) {
    const QString& text = texts[c.text];
    w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    w.writeStartElement(QStringLiteral("is"));
    w.writeStartElement(QStringLiteral("t"));
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
      w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    w.writeCharacters(text);
    w.writeEndElement();
    w.writeEndElement();
  } else {
    w.writeTextElement(QStringLiteral("v"), shortestNumber(c.number));
  }
  w.writeEndElement();
}

namespace {

// A stable sort of the cells into sheet order, done in pieces the caller is asked to go on between:
// runs of cells sorted one by one, then merged two by two where they overlap. Several writes to
// one cell keep the order they were written in.
void sortInPieces(std::deque<CellRec>& cells, const std::function<void()>& between) {
  constexpr std::ptrdiff_t kRun = 1 << 16;
  const auto n = static_cast<std::ptrdiff_t>(cells.size());
  const auto at = [&](std::ptrdiff_t i) { return cells.begin() + std::min(i, n); };
  for (std::ptrdiff_t i = 0; i < n; i += kRun) {
    std::stable_sort(at(i), at(i + kRun), before);
    between();
  }
  for (std::ptrdiff_t width = kRun; width < n; width *= 2)
    for (std::ptrdiff_t i = 0; i + width < n; i += 2 * width)
      if (before(*at(i + width), *std::prev(at(i + width)))) {
        std::inplace_merge(at(i), at(i + width), at(i + 2 * width), before);
        between();
      }
}

}  // namespace

// The cells in sheet order: only a sheet written out of it is sorted, a piece at a time. Of two
// writes to one cell the later one stays, which the save takes as it goes. A cell written over
// the master cell of a shared formula would take the formula's text from the other cells that
// use it, which would then show nothing: such a template is refused, naming both cells.
void XlsxTemplateWriter::Impl::prepareSheet(SheetInfo& s) {
  if (!s.inOrder) sortInPieces(s.cells, [this] { carryOn(); });
  s.inOrder = true;
  if (s.shared.empty()) return;
  const auto writes = [&](int row, int column) {
    const CellRec key{0, row, 0, static_cast<quint16>(column), Kind::Number};
    return std::binary_search(s.cells.begin(), s.cells.end(), key, before);
  };
  std::stable_sort(s.shared.begin(), s.shared.end(), [](const SharedFormula& a, const SharedFormula& b) { return a.index < b.index; });
  for (auto group = s.shared.begin(); group != s.shared.end();) {
    const auto end = std::find_if(group, s.shared.end(), [&](const SharedFormula& f) { return f.index != group->index; });
    const auto master = std::find_if(group, end, [&](const SharedFormula& f) { return f.master && writes(f.row, f.column); });
    if (master != end)
      for (auto f = group; f != end; ++f)
        if (!f->master && !writes(f->row, f->column))
          throw WorkbookError(fileError(file, QStringLiteral("sheet ") + s.name + QStringLiteral(", cell ") + ColumnLetters(master->column) +
                                                  QString::number(master->row) + QStringLiteral(": it holds a formula that cell ") +
                                                  ColumnLetters(f->column) + QString::number(f->row) +
                                                  QStringLiteral(" shares; writing it would leave that cell without its formula. Give the "
                                                                 "cells their own formulas in the template, or keep them out of the rows "
                                                                 "the export writes")));
    group = end;
  }
}

void XlsxTemplateWriter::Impl::saveSheet(XlsxPackage::Xml& x, QuaZip& in, QuaZip& out, SheetInfo& s) {
  std::deque<CellRec> cells;
  cells.swap(s.cells);
  const int minRow = cells.front().row, maxRow = cells.back().row, minCol = s.minColumn, maxCol = s.maxColumn;
  s.minColumn = kMaxColumns;
  s.maxColumn = 0;

  QuaZipFile dst(&out);
  if (!dst.open(QIODevice::WriteOnly, infoOfCurrent(in)))
    throw WorkbookError(fileError(file, QStringLiteral("cannot write part ") + s.part));
  BlockSink sink(&dst);
  QXmlStreamReader& r = x.reader();
  QXmlStreamWriter w(&sink);

  std::vector<ColStyle> colStyles;
  auto next = cells.cbegin();  // the first cell not yet written
  const auto end = cells.cend();
  // The cell to write next: of several writes to its place, the last.
  auto take = [&]() -> const CellRec& {
    auto last = next;
    while (std::next(last) != end && samePlace(*std::next(last), *last)) ++last;
    next = std::next(last);
    return *last;
  };
  // The written cells of a row left of a column (all of them by default), each with the style
  // styleOf gives its column.
  auto writeCellsOf = [&](int row, const auto& styleOf, int leftOf = kMaxColumns) {
    while (next != end && next->row == row && next->column < leftOf) {
      const CellRec& c = take();
      writeCell(w, c, styleOf(c.column));
    }
  };
  auto colStyle = [&](int column) {
    for (const ColStyle& c : colStyles)
      if (column + 1 >= c.min && column + 1 <= c.max) return c.style;
    return -1;
  };
  // Whole new rows before the given row.
  auto writeRowsBefore = [&](int row) {
    while (next != end && next->row < row) {
      const int current = next->row;
      w.writeStartElement(QStringLiteral("row"));
      w.writeAttribute(QStringLiteral("r"), QString::number(current));
      writeCellsOf(current, colStyle);
      w.writeEndElement();
      if (sink.blockHanded()) carryOn();
    }
  };
  auto fail = [&](const QString& what) {
    throw WorkbookError(fileError(file, QStringLiteral("sheet ") + s.name + QStringLiteral(": ") + what));
  };

  int lastRow = 0;
  for (TokenType t = TokenType::NoToken; t != TokenType::EndDocument;) {
    t = x.next();
    if (r.isStartElement() && r.name() == u"dimension") {
      int r1 = minRow, c1 = minCol, r2 = maxRow, c2 = maxCol;
      const QString ref = r.attributes().value(QLatin1String("ref")).toString();
      const QStringList ends = ref.split(u':');
      int row = 0, col = 0;
      if (ParseCellReference(ends.front(), row, col)) {
        r1 = std::min(r1, row);
        c1 = std::min(c1, col);
      }
      if (ParseCellReference(ends.back(), row, col)) {
        r2 = std::max(r2, row);
        c2 = std::max(c2, col);
      }
      w.writeStartElement(r.qualifiedName().toString());
      for (const auto& a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(),
                         a.name() == u"ref" ? ColumnLetters(c1) + QString::number(r1) + u':' + ColumnLetters(c2) + QString::number(r2)
                                            : a.value().toString());
      continue;
    }
    if (r.isStartElement() && r.name() == u"col") {
      const auto a = r.attributes();
      if (a.hasAttribute(QLatin1String("style")))
        colStyles.push_back({a.value(QLatin1String("min")).toInt(), a.value(QLatin1String("max")).toInt(),
                             a.value(QLatin1String("style")).toInt()});
      copyToken(r, w);
      continue;
    }
    if (!(r.isStartElement() && r.name() == u"sheetData")) {
      copyToken(r, w);
      continue;
    }
    copyToken(r, w);
    // The rows: the template's own, with the written cells merged in, and the new ones between.
    for (;;) {
      if (x.next() == TokenType::EndDocument) fail(QStringLiteral("the sheet's XML is cut short"));
      if (r.isEndElement() && r.name() == u"sheetData") break;
      if (!(r.isStartElement() && r.name() == u"row")) {
        copyToken(r, w);
        continue;
      }
      const QStringView rr = r.attributes().value(QLatin1String("r"));
      const int row = rr.isEmpty() ? lastRow + 1 : rr.toInt();
      if (row <= lastRow || row > kMaxRows) fail(QStringLiteral("row number ") + rr.toString() + QStringLiteral(" out of order"));
      lastRow = row;
      writeRowsBefore(row);
      if (next == end || next->row != row) {
        copySubtree(x, w);
        continue;
      }
      const auto rowAttrs = r.attributes();
      const bool rowStyled = rowAttrs.value(QLatin1String("customFormat")) == u"1" || rowAttrs.value(QLatin1String("customFormat")) == u"true";
      const int rowStyle = rowStyled ? rowAttrs.value(QLatin1String("s")).toInt() : -1;
      w.writeStartElement(r.qualifiedName().toString());
      for (const auto& a : rowAttrs)
        if (a.name() != u"spans") w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
      auto styleOf = [&](int column) { return rowStyle >= 0 ? rowStyle : colStyle(column); };
      int column = -1;
      for (;;) {
        if (x.next() == TokenType::EndDocument) fail(QStringLiteral("the sheet's XML is cut short"));
        if (r.isEndElement() && r.name() == u"row") break;
        if (!(r.isStartElement() && r.name() == u"c")) {
          copyToken(r, w);
          continue;
        }
        const QString ref = r.attributes().value(QLatin1String("r")).toString();
        int cr = 0;
        if (ref.isEmpty()) ++column;
        else if (!ParseCellReference(ref, cr, column) || cr != row)
          fail(QStringLiteral("cell reference ") + ref + QStringLiteral(" out of place in row ") + QString::number(row));
        writeCellsOf(row, styleOf, column);
        if (next != end && next->row == row && next->column == column) {
          // The template's cell gives way to the written one and lends it its style.
          const QStringView st = r.attributes().value(QLatin1String("s"));
          writeCell(w, take(), st.isEmpty() ? 0 : st.toInt());
          x.skip();
        } else {
          copySubtree(x, w);
        }
      }
      writeCellsOf(row, styleOf);
      w.writeEndElement();
      if (sink.blockHanded()) carryOn();
    }
    writeRowsBefore(kMaxRows + 1);
    w.writeEndElement();  // sheetData
  }
  if (next != end) fail(QStringLiteral("the sheet has no cell data part"));
  if (w.hasError() || !sink.drain()) fail(QStringLiteral("cannot write the sheet"));
  dst.close();
  if (dst.getZipError() != 0) fail(QStringLiteral("cannot write the sheet"));
}

// The styles with one more cell style: a plain date, for dates where the template has none.
void XlsxTemplateWriter::Impl::saveStyles(QuaZip& in, QuaZip& out) {
  const QString count = QString::number(dateXf.size() + 1);
  rewritePart(*pkg, in, out, file, [&count](XlsxPackage::Xml& x, QXmlStreamWriter& w) {
    QXmlStreamReader& r = x.reader();
    if (r.isStartElement() && r.name() == u"cellXfs") {
      w.writeStartElement(r.qualifiedName().toString());
      for (const auto& a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(), a.name() == u"count" ? count : a.value().toString());
      return true;
    }
    if (r.isEndElement() && r.name() == u"cellXfs") {
      const QString prefix = r.prefix().isEmpty() ? QString() : r.prefix().toString() + u':';
      w.writeStartElement(prefix + QStringLiteral("xf"));
      w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("14"));
      w.writeAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
      w.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
      w.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
      w.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
      w.writeAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
      w.writeEndElement();
    }
    return false;
  });
}

void XlsxTemplateWriter::saveAs(const QString& target, const std::function<bool()>& keepGoing) {
  d->keepGoing = keepGoing;
  struct Forget {
    Impl& d;
    ~Forget() { d.keepGoing = {}; }
  } forget{*d};
  withinMemory(d->file, d->memoryInReserve, "write the workbook", [&] { d->save(target); });
}

void XlsxTemplateWriter::Impl::save(const QString& target) {
  if (dateStyleNeeded && stylesPart.isEmpty())
    throw WorkbookError(fileError(file, QStringLiteral("has no styles part to give its dates a date style")));
  for (SheetInfo& s : sheets) {
    carryOn();
    prepareSheet(s);
  }
  carryOn();
  QuaZip in(file);
  if (!in.open(QuaZip::mdUnzip)) throw WorkbookError(fileError(file, QStringLiteral("cannot be opened again")));
  QuaZip out(target);
  if (!out.open(QuaZip::mdCreate)) throw WorkbookError(fileError(target, QStringLiteral("cannot be created")));
  std::map<QString, SheetInfo*> byPart;
  for (SheetInfo& s : sheets)
    if (!s.cells.empty()) byPart[s.part.toLower()] = &s;
  try {
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
      carryOn();
      const QString name = in.getCurrentFileName();
      const auto it = byPart.find(name.toLower());
      const bool dropChain = !calcChainPart.isEmpty() && written > 0;
      if (it != byPart.end()) {
        PartXml x(*pkg, name);
        saveSheet(x, in, out, *it->second);
        byPart.erase(it);
      } else if (dropChain && name.compare(calcChainPart, Qt::CaseInsensitive) == 0) {
        continue;
      } else if (dropChain && name.compare(workbookRelsPart, Qt::CaseInsensitive) == 0) {
        copyFiltered(*pkg, in, out, file, [](QXmlStreamReader& r) {
          return r.name() == u"Relationship" && r.attributes().value(QLatin1String("Type")).endsWith(u"/calcChain");
        });
      } else if (dropChain && name.compare(QStringLiteral("[Content_Types].xml"), Qt::CaseInsensitive) == 0) {
        const QString chain = u'/' + calcChainPart;
        copyFiltered(*pkg, in, out, file, [&chain](QXmlStreamReader& r) {
          return r.name() == u"Override" && r.attributes().value(QLatin1String("PartName")).compare(chain, Qt::CaseInsensitive) == 0;
        });
      } else if (dateStyleNeeded && name.compare(stylesPart, Qt::CaseInsensitive) == 0) {
        saveStyles(in, out);
      } else {
        pkg->check(name);  // a part copied as it is stored is read whole first
        copyRaw(in, out, file);
      }
    }
    if (in.getZipError() != 0) throw WorkbookError(fileError(file, QStringLiteral("the package's directory is damaged")));
    if (!byPart.empty()) throw WorkbookError(fileError(file, QStringLiteral("part ") + byPart.begin()->second->part + QStringLiteral(" missing")));
  } catch (...) {
    out.close();
    QFile::remove(target);
    throw;
  }
  out.close();
  if (out.getZipError() != 0) {
    QFile::remove(target);
    throw WorkbookError(fileError(target, QStringLiteral("cannot be written")));
  }
}

// ---------------------------------------------------------------------------------------------

void WriteBlankXlsx(const QString& fileName, const QStringList& sheetNames) {
  QuaZip zip(fileName);
  if (!zip.open(QuaZip::mdCreate)) throw WorkbookError(fileError(fileName, QStringLiteral("cannot be created")));
  auto put = [&](const QString& name, const QByteArray& data) {
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || f.write(data) != data.size())
      throw WorkbookError(fileError(fileName, QStringLiteral("cannot be written")));
    f.close();
  };
  const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  QByteArray types = head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                            "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  QByteArray sheets, rels = head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
  for (int i = 0; i < sheetNames.size(); ++i) {
    const QByteArray n = QByteArray::number(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
    QString name = sheetNames[i];
    name.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'"', QStringLiteral("&quot;"));
    sheets += "<sheet name=\"" + name.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  put(QStringLiteral("[Content_Types].xml"), types + "</Types>");
  put(QStringLiteral("_rels/.rels"),
      head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>");
  put(QStringLiteral("xl/workbook.xml"),
      head + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
          sheets + "</sheets></workbook>");
  put(QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>");
  put(QStringLiteral("xl/styles.xml"),
      head + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>");
  for (int i = 0; i < sheetNames.size(); ++i)
    put(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
        head + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>");
  zip.close();
  if (zip.getZipError() != 0) throw WorkbookError(fileError(fileName, QStringLiteral("cannot be written")));
}

}  // namespace vh::workbook
