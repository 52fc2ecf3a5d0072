// The ".XLSX" reader: the zip package through QuaZip, its parts through QXmlStreamReader. The
// shared strings and styles are read once; a sheet's XML is streamed row by row and only the
// current row's cells are held, so memory does not grow with the rows read.
#include <QFile>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <vector>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReaders.h"

namespace vh::workbook {

namespace {

QString partError(const QString& fileName, const QString& part, const QString& what) {
  return QStringLiteral("Workbook ") + fileName + QStringLiteral(": ") + what + QStringLiteral(" (") + part + u')';
}

// One part of the package, opened for streaming.
class PartStream {
 public:
  PartStream(QuaZip& zip, const QString& fileName, const QString& part) : file_(&zip), fileName_(fileName), part_(part) {
    if (!zip.setCurrentFile(part, QuaZip::csInsensitive))
      throw WorkbookError(partError(fileName, part, QStringLiteral("part missing; the file is damaged or not a workbook")));
    if (!file_.open(QIODevice::ReadOnly))
      throw WorkbookError(partError(fileName, part, QStringLiteral("part cannot be read; the file is damaged")));
    xml.setDevice(&file_);
  }
  ~PartStream() { file_.close(); }

  // Throws when the XML (or the compressed data under it) is broken.
  void check() {
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
      throw WorkbookError(partError(fileName_, part_, QStringLiteral("damaged XML: ") + xml.errorString()));
    if (xml.hasError() || file_.getZipError() != 0)
      throw WorkbookError(partError(fileName_, part_, QStringLiteral("truncated or damaged data")));
  }

  // The text of the current element's <t> children, phonetic runs left out (strings, inline strings).
  QString stringItem() {
    QString s;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
      const auto t = xml.readNext();
      if (t == QXmlStreamReader::StartElement) {
        ++depth;
        if (xml.name() == u"rPh") phonetic = true;
        else if (xml.name() == u"t" && !phonetic) {
          s += xml.readElementText();
          --depth;
        }
      } else if (t == QXmlStreamReader::EndElement) {
        --depth;
        if (xml.name() == u"rPh") phonetic = false;
      }
    }
    return s;
  }

  QXmlStreamReader xml;

 private:
  QuaZipFile file_;
  QString fileName_;
  QString part_;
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
  int dimensionLast_ = -1;
  int lastRow_ = -1;

  void restart();
  bool readRow(bool keepCells);
  void readCell(int column, bool keepCells);
  [[noreturn]] void fail(const QString& what);
};

class XlsxWorkbook : public Workbook {
 public:
  explicit XlsxWorkbook(const QString& fileName);
  int sheetCount() const override { return static_cast<int>(sheets_.size()); }
  Sheet& sheet(int index) override {
    if (index < 0 || index >= sheetCount())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(" has ") + QString::number(sheetCount()) +
                          QStringLiteral(" sheet(s); sheet number ") + QString::number(index + 1) +
                          QStringLiteral(" does not exist"));
    return *sheets_[index];
  }
  bool dates1904() const override { return dates1904_; }

  QuaZip zip;
  XlsxSheet* streaming = nullptr;
  std::vector<QString> strings;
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

XlsxWorkbook::XlsxWorkbook(const QString& fileName) : zip(fileName) {
  fileName_ = fileName;
  QFile probe(fileName);
  QByteArray head;
  if (probe.open(QIODevice::ReadOnly)) head = probe.read(8);
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw WorkbookError(QStringLiteral("Workbook ") + fileName +
                        QStringLiteral(": password-protected, or an Excel 97 workbook named as XLSX; it cannot be read"));
  if (!zip.open(QuaZip::mdUnzip))
    throw WorkbookError(QStringLiteral("Workbook ") + fileName +
                        QStringLiteral(": not an XLSX workbook (not a zip package, or a damaged one)"));

  // The workbook part is named by the package's own relations.
  QString workbookPart = QStringLiteral("xl/workbook.xml");
  if (zip.setCurrentFile(QStringLiteral("_rels/.rels"), QuaZip::csInsensitive)) {
    PartStream rels(zip, fileName_, QStringLiteral("_rels/.rels"));
    while (!rels.xml.atEnd()) {
      if (rels.xml.readNext() == QXmlStreamReader::StartElement && rels.xml.name() == u"Relationship" &&
          rels.xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
        workbookPart = resolveTarget(QString(), rels.xml.attributes().value(QLatin1String("Target")).toString());
    }
    rels.check();
  }
  readWorkbookPart(workbookPart);
}

std::map<QString, QString> XlsxWorkbook::readRelations(const QString& relsPart, const QString& base, QString* strings,
                                                       QString* styles) {
  std::map<QString, QString> byId;
  PartStream rels(zip, fileName_, relsPart);
  while (!rels.xml.atEnd()) {
    if (rels.xml.readNext() != QXmlStreamReader::StartElement || rels.xml.name() != u"Relationship") continue;
    const auto a = rels.xml.attributes();
    const QString target = resolveTarget(base, a.value(QLatin1String("Target")).toString());
    const QStringView type = a.value(QLatin1String("Type"));
    byId[a.value(QLatin1String("Id")).toString()] = target;
    if (type.endsWith(u"/sharedStrings")) *strings = target;
    else if (type.endsWith(u"/styles")) *styles = target;
  }
  rels.check();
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
    PartStream wb(zip, fileName_, part);
    while (!wb.xml.atEnd()) {
      if (wb.xml.readNext() != QXmlStreamReader::StartElement) continue;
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
    wb.check();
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
  PartStream s(zip, fileName_, part);
  while (!s.xml.atEnd()) {
    if (s.xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (s.xml.name() == u"sst") {
      const int count = s.xml.attributes().value(QLatin1String("uniqueCount")).toInt();
      if (count > 0 && count < 10'000'000) strings.reserve(count);
    } else if (s.xml.name() == u"si") {
      strings.push_back(s.stringItem());
    }
  }
  s.check();
}

void XlsxWorkbook::readStyles(const QString& part) {
  std::map<int, QString> codes;
  std::vector<int> xfFormats;
  PartStream s(zip, fileName_, part);
  bool inCellXfs = false;
  while (!s.xml.atEnd()) {
    const auto t = s.xml.readNext();
    if (t == QXmlStreamReader::StartElement) {
      const auto a = s.xml.attributes();
      if (s.xml.name() == u"numFmt") codes[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
      else if (s.xml.name() == u"cellXfs") inCellXfs = true;
      else if (inCellXfs && s.xml.name() == u"xf") xfFormats.push_back(a.value(QLatin1String("numFmtId")).toInt());
    } else if (t == QXmlStreamReader::EndElement && s.xml.name() == u"cellXfs") {
      inCellXfs = false;
    }
  }
  s.check();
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

void XlsxSheet::restart() {
  if (book_.streaming && book_.streaming != this) book_.streaming->drop();
  book_.streaming = this;
  stream_.reset();
  stream_ = std::make_unique<PartStream>(book_.zip, fileName_, part_);
  curRow_ = 0;
  prevRow_ = 0;
  cells_.clear();
  QXmlStreamReader& x = stream_->xml;
  while (!x.atEnd()) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (x.name() == u"dimension") {
      const QString ref = x.attributes().value(QLatin1String("ref")).toString();
      const QString last = ref.mid(ref.indexOf(u':') + 1);
      int row = 0, col = 0;
      if (ParseCellReference(last, row, col)) dimensionLast_ = row;
    } else if (x.name() == u"sheetData") {
      return;
    }
  }
  stream_->check();
  curRow_ = INT_MAX;  // a sheet without data
}

// Reads the next <row>; false at the end of the sheet's data.
bool XlsxSheet::readRow(bool keepCells) {
  QXmlStreamReader& x = stream_->xml;
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::EndElement && x.name() == u"sheetData") break;
    if (t != QXmlStreamReader::StartElement || x.name() != u"row") continue;
    const QStringView r = x.attributes().value(QLatin1String("r"));
    int row = r.isEmpty() ? curRow_ + 1 : r.toInt();
    if (row <= curRow_ || row > kMaxRows) fail(QStringLiteral("row number ") + r.toString() + QStringLiteral(" out of order"));
    prevRow_ = curRow_;
    curRow_ = row;
    cells_.clear();
    int column = -1;
    while (!x.atEnd()) {
      const auto u = x.readNext();
      if (u == QXmlStreamReader::EndElement && x.name() == u"row") return true;
      if (u != QXmlStreamReader::StartElement || x.name() != u"c") continue;
      const QStringView ref = x.attributes().value(QLatin1String("r"));
      if (ref.isEmpty()) {
        ++column;
      } else {
        int rr = 0;
        if (!parseReference(ref, rr, column) || rr != row)
          fail(QStringLiteral("cell reference ") + ref.toString() + QStringLiteral(" out of place in row ") +
               QString::number(row));
      }
      if (column >= kMaxColumns) fail(QStringLiteral("column beyond the last one in row ") + QString::number(row));
      readCell(column, keepCells);
    }
    stream_->check();
    fail(QStringLiteral("row ") + QString::number(row) + QStringLiteral(" is cut short; the file is truncated"));
  }
  stream_->check();
  prevRow_ = curRow_;
  curRow_ = INT_MAX;
  cells_.clear();
  return false;
}

void XlsxSheet::readCell(int column, bool keepCells) {
  QXmlStreamReader& x = stream_->xml;
  const auto a = x.attributes();
  const QString type = a.value(QLatin1String("t")).toString();
  const int style = a.value(QLatin1String("s")).toInt();
  QString value;
  QString inlineText;
  bool hasInline = false;
  while (!x.atEnd()) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::EndElement && x.name() == u"c") break;
    if (t != QXmlStreamReader::StartElement) continue;
    if (x.name() == u"v") value = x.readElementText();
    else if (x.name() == u"is") {
      inlineText = stream_->stringItem();
      hasInline = true;
    } else {
      x.skipCurrentElement();  // the formula itself: its cached result is the <v>
    }
  }
  if (!keepCells) return;
  Cell c;
  if (type == u"inlineStr" || hasInline) {
    c.type = CellType::Text;
    c.text = inlineText;
  } else if (type == u"s") {
    bool ok = false;
    const int i = value.toInt(&ok);
    if (!ok || i < 0 || i >= static_cast<int>(book_.strings.size()))
      fail(QStringLiteral("cell ") + ColumnLetters(column) + QString::number(curRow_) +
           QStringLiteral(" names a missing shared string ") + value);
    c.type = CellType::Text;
    c.text = book_.strings[i];
  } else if (type == u"str") {
    c.type = CellType::Text;
    c.text = value;
  } else if (type == u"e") {
    c.type = CellType::Error;
    c.text = value;
  } else if (value.isEmpty()) {
    return;  // a formatted cell without a value is empty
  } else if (type == u"b") {
    c.type = CellType::Boolean;
    c.number = value.trimmed() == u"1" ? 1 : 0;
    c.text = c.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  } else if (type == u"d") {
    const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
    if (!dt.isValid()) fail(QStringLiteral("cell ") + ColumnLetters(column) + QString::number(curRow_) +
                            QStringLiteral(" holds an unreadable date ") + value);
    c.type = CellType::Date;
    c.number = kSerialDayZero.daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    c.text = NumberText(c.number);
  } else {
    bool ok = false;
    c.number = value.toDouble(&ok);
    if (!ok) fail(QStringLiteral("cell ") + ColumnLetters(column) + QString::number(curRow_) +
                  QStringLiteral(" holds an unreadable number ") + value);
    const bool date = style >= 0 && style < static_cast<int>(book_.dateStyles.size()) && book_.dateStyles[style];
    c.type = date ? CellType::Date : CellType::Number;
    if (date && book_.dates1904()) c.number += k1904Offset;
    c.text = NumberText(c.number);
  }
  if (static_cast<int>(cells_.size()) <= column) cells_.resize(column + 1);
  cells_[column] = std::move(c);
}

Cell XlsxSheet::cell(int row, int column) {
  if (row < 1 || column < 0) return Cell();
  if (!stream_ || row <= prevRow_ || (curRow_ == 0 && row < 1)) restart();
  while (curRow_ < row && readRow(true)) {
  }
  if (curRow_ != row || column >= static_cast<int>(cells_.size())) return Cell();
  return cells_[column];
}

int XlsxSheet::lastRow() {
  if (lastRow_ >= 0) return lastRow_;
  if (!stream_) restart();
  if (dimensionLast_ >= 0) return lastRow_ = dimensionLast_;
  // No dimension: one pass over the rows, their cells not kept.
  restart();
  int last = 0;
  while (readRow(false)) last = curRow_;
  restart();
  return lastRow_ = last;
}

}  // namespace

std::unique_ptr<Workbook> OpenXlsxWorkbook(const QString& fileName) { return std::make_unique<XlsxWorkbook>(fileName); }

bool IsDateFormat(int id, const QString& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) return true;
  if (id < 164 && code.isEmpty()) return false;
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
