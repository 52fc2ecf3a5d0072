// The ".XLS" (Excel 97, BIFF8) reader. The compound file's workbook stream is read whole (it is
// never larger than the file), then walked record by record: the globals once (shared strings,
// formats, sheets, the date system), a sheet's records when the sheet is first used.
//
// A hub file may be cut or crafted, so the reader is bounded by construction: every record is
// read only within its own length and the stream's end, every count the file claims is checked
// against the bytes that hold it, and what is kept (strings, one sheet's cells) never outgrows the
// stream. A file that ends inside a record, or a sheet without its end, is an error naming the
// file, never a partial read reported as complete.
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "platform/workbook/CompoundFile.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReaders.h"

namespace vh::workbook {

namespace {

enum Rec : quint16 {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kDateMode = 0x0022,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

quint16 u16(const char* p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 u32(const char* p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }
double f64(const char* p) {
  const quint64 bits = quint64(u32(p)) | quint64(u32(p + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

double rkValue(quint32 rk) {
  double v;
  if (rk & 2) {
    v = static_cast<qint32>(rk) >> 2;
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 1) ? v / 100 : v;
}

QString errorText(int code) {
  switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR");
  }
}

// One record: its type, and its data inside the stream.
struct Record {
  quint16 type = 0;
  const char* data = nullptr;
  int size = 0;
};

class XlsWorkbook;

// One cell as kept, in 16 bytes: a number, boolean or error code in value, a text by its index.
struct Slot {
  quint32 row;  // 1-based
  quint16 column;
  quint8 type;    // CellType
  quint8 shared;  // text from the shared strings, else from the sheet's own texts
  union {
    double value;
    quint32 text;
  };
};
Slot makeSlot(int row, int column, CellType type, double value, quint32 text, bool shared) {
  Slot s;
  s.row = quint32(row);
  s.column = quint16(column);
  s.type = quint8(type);
  s.shared = shared;
  if (type == CellType::Text) s.text = text;
  else s.value = value;
  return s;
}

class XlsSheet : public Sheet {
 public:
  XlsSheet(XlsWorkbook& book, quint32 offset, QString name);
  QString name() const override { return name_; }
  int lastRow() override;
  Cell cell(int row, int column) override;
  int nextRow(int row) override;
  int percentRead() const override { return lastRow_ > 0 ? int(qint64(std::min(asked_, lastRow_)) * 100 / lastRow_) : loaded_ ? 100 : 0; }
  void drop() {
    slots_.clear();
    slots_.shrink_to_fit();
    texts_.clear();
    loaded_ = false;
  }

 private:
  XlsWorkbook& book_;
  quint32 offset_;
  QString name_;
  bool loaded_ = false;
  std::vector<Slot> slots_;  // by row and column
  TextTable texts_;
  int lastRow_ = 0;
  size_t hint_ = 0;  // where the last lookup ended: reads go row by row
  int asked_ = 0;    // the row asked for last

  void load();
  size_t countCells(qsizetype pos) const;
  [[noreturn]] void fail(const QString& what) const;
};

class XlsWorkbook : public Workbook {
 public:
  XlsWorkbook(QIODevice& file, const QString& fileName, const WorkbookLimits& limits);
  int sheetCount() const override { return static_cast<int>(sheets_.size()); }
  Sheet& sheet(int index) override {
    if (index < 0 || index >= sheetCount())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(" has ") + QString::number(sheetCount()) +
                          QStringLiteral(" sheet(s); sheet number ") + QString::number(index + 1) +
                          QStringLiteral(" does not exist"));
    return *sheets_[index];
  }
  bool dates1904() const override { return dates1904_; }

  // The record at pos, moving pos past it; false at the stream's exact end. A record that the
  // stream's end cuts is a damage.
  bool next(qsizetype& pos, Record& r) const {
    if (pos == stream.size()) return false;
    if (pos < 0 || pos + 4 > stream.size()) fail(QStringLiteral("the file ends inside a record; it is truncated or damaged"));
    r.type = u16(stream.constData() + pos);
    r.size = u16(stream.constData() + pos + 2);
    if (pos + 4 + r.size > stream.size())
      fail(QStringLiteral("the file ends inside a record; it is truncated or damaged"));
    r.data = stream.constData() + pos + 4;
    pos += 4 + r.size;
    return true;
  }
  // The record after pos when it is of the given type (a CONTINUE), without moving past others.
  bool peek(qsizetype pos, quint16 type) const { return pos + 4 <= stream.size() && u16(stream.constData() + pos) == type; }

  [[noreturn]] void fail(const QString& what) const {
    throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(": ") + what);
  }

  bool isDateXf(int xf) const { return xf >= 0 && xf < static_cast<int>(dateXfs_.size()) && dateXfs_[xf]; }

  QByteArray stream;
  TextTable sst;
  XlsSheet* loaded = nullptr;

 private:
  std::vector<std::unique_ptr<XlsSheet>> sheets_;
  std::vector<bool> dateXfs_;
  bool dates1904_ = false;

  void readGlobals();
  void readSst(qsizetype& pos, const Record& first);
};

// Reads a string that may run on into CONTINUE records, as the shared strings and a formula's
// text result do: where the characters cross into the next record, that record starts with a
// new flag byte saying how wide the rest are. Nothing is read past the last record of the run.
class ContinuedReader {
 public:
  ContinuedReader(const XlsWorkbook& book, const Record& first, qsizetype after) : book_(book), pos_(after) {
    cur_ = first.data;
    end_ = first.data + first.size;
  }

  bool atEnd() {
    return cur_ == end_ && !book_.peek(pos_, kContinue);
  }
  quint8 byte() {
    ensure();
    return quint8(*cur_++);
  }
  quint16 word() { return quint16(byte() | byte() << 8); }
  quint32 dword() { return quint32(word()) | quint32(word()) << 16; }
  void skip(qint64 n) {
    while (n > 0) {
      ensure();
      const qint64 step = std::min<qint64>(n, end_ - cur_);
      cur_ += step;
      n -= step;
    }
  }
  // An XLUnicodeRichExtendedString (with counts), or the characters after an already-read count.
  QString string(int count, bool withRuns) {
    const quint8 flags = byte();
    const int runs = withRuns && (flags & 0x08) ? word() : 0;
    const qint64 ext = withRuns && (flags & 0x04) ? qint64(dword()) : 0;
    QString s = chars(count, flags & 1);
    skip(qint64(runs) * 4 + ext);
    return s;
  }
  qsizetype position() const { return pos_; }

 private:
  const XlsWorkbook& book_;
  const char* cur_;
  const char* end_;
  qsizetype pos_;  // the stream position after the current record

  void ensure() {
    while (cur_ == end_) {
      Record r;
      if (!book_.peek(pos_, kContinue) || !book_.next(pos_, r))
        book_.fail(QStringLiteral("a string runs past the end of its record; the file is damaged"));
      cur_ = r.data;
      end_ = r.data + r.size;
    }
  }

  QString chars(int count, bool wide) {
    QString s;
    s.reserve(std::min(count, 4096));
    while (count > 0) {
      if (cur_ == end_) {
        ensure();
        wide = byte() & 1;  // a continued run says its own width
      }
      const qint64 avail = wide ? (end_ - cur_) / 2 : end_ - cur_;
      if (avail == 0) book_.fail(QStringLiteral("a string is cut inside a character; the file is damaged"));
      const int n = static_cast<int>(std::min<qint64>(count, avail));
      if (wide) {
        for (int i = 0; i < n; ++i) s += QChar(u16(cur_ + 2 * i));
        cur_ += 2 * n;
      } else {
        s += QString::fromLatin1(cur_, n);
        cur_ += n;
      }
      count -= n;
    }
    return s;
  }
};

// A string inside one record, from a byte offset: a count of 8 or 16 bits, a flag byte and the
// characters. Past the record's end is a damage.
QString recordString(const XlsWorkbook& book, const Record& r, int at, bool wideCount) {
  const int countBytes = wideCount ? 2 : 1;
  if (at + countBytes + 1 > r.size) book.fail(QStringLiteral("a text is cut short in its record; the file is damaged"));
  const int count = wideCount ? u16(r.data + at) : uchar(r.data[at]);
  const bool wide = uchar(r.data[at + countBytes]) & 1;
  const char* p = r.data + at + countBytes + 1;
  const qint64 bytes = qint64(count) * (wide ? 2 : 1);
  if (p + bytes > r.data + r.size) book.fail(QStringLiteral("a text runs past the end of its record; the file is damaged"));
  if (!wide) return QString::fromLatin1(p, count);
  QString s(count, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) s[i] = QChar(u16(p + 2 * i));
  return s;
}

XlsWorkbook::XlsWorkbook(QIODevice& file, const QString& fileName, const WorkbookLimits& limits) {
  fileName_ = fileName;
  if (!file.isOpen()) fail(QStringLiteral("the file cannot be opened"));
  if (file.size() > limits.maxPartBytes)
    fail(QStringLiteral("larger than the ") + QString::number(limits.maxPartBytes) + QStringLiteral(" bytes a workbook may be"));
  stream = ReadCompoundWorkbookStream(file, fileName, limits.maxPartBytes);
  readGlobals();
}

void XlsWorkbook::readGlobals() {
  qsizetype pos = 0;
  Record r;
  if (!next(pos, r) || r.type != kBof || r.size < 4) fail(QStringLiteral("not an Excel 97 (XLS) workbook"));
  if (u16(r.data) != 0x0600)
    fail(QStringLiteral("an Excel 5.0/95 workbook or older; only Excel 97 and later workbooks are read"));
  std::map<int, QString> codes;
  std::vector<int> xfFormats;
  bool ended = false;
  while (next(pos, r)) {
    if (r.type == kEof) {
      ended = true;
      break;
    }
    switch (r.type) {
      case kFilePass: fail(QStringLiteral("password-protected; it cannot be read"));
      case kDateMode:
        if (r.size >= 2) dates1904_ = u16(r.data) == 1;
        break;
      case kFormat:
        if (r.size >= 2) codes[u16(r.data)] = recordString(*this, r, 2, true);
        break;
      case kXf:
        if (r.size >= 4) xfFormats.push_back(u16(r.data + 2));
        break;
      case kSst: readSst(pos, r); break;
      case kBoundSheet: {
        if (r.size < 6) fail(QStringLiteral("a sheet's entry is cut short; the file is damaged"));
        auto s = std::make_unique<XlsSheet>(*this, u32(r.data), recordString(*this, r, 6, false));
        sheets_.push_back(std::move(s));
        break;
      }
      default: break;
    }
  }
  if (!ended) fail(QStringLiteral("the workbook's globals end without their end record; the file is truncated"));
  dateXfs_.reserve(xfFormats.size());
  for (int id : xfFormats) {
    const auto it = codes.find(id);
    dateXfs_.push_back(IsDateFormat(id, it == codes.end() ? QString() : it->second));
  }
}

void XlsWorkbook::readSst(qsizetype& pos, const Record& first) {
  if (first.size < 8) fail(QStringLiteral("the shared strings are cut short; the file is damaged"));
  ContinuedReader in(*this, first, pos);
  in.skip(4);
  const quint32 unique = in.dword();
  // The count is the file's claim: strings are read while the records hold them.
  for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
    const int count = in.word();
    try {
      sst.add(in.string(count, true));
    } catch (const std::length_error&) {
      fail(QStringLiteral("more shared text than a workbook can hold; the file is damaged"));
    }
  }
  pos = in.position();
}

// ---------------------------------------------------------------------------------------------

XlsSheet::XlsSheet(XlsWorkbook& book, quint32 offset, QString name) : book_(book), offset_(offset), name_(std::move(name)) {
  fileName_ = book.fileName();
}

void XlsSheet::fail(const QString& what) const {
  throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(", sheet ") + name_ + QStringLiteral(": ") +
                      what);
}

// The sheet's records, from its BOF to its EOF; charts and other objects nested in it (each
// between its own BOF and EOF) are passed over.
void XlsSheet::load() {
  if (book_.loaded && book_.loaded != this) book_.loaded->drop();
  book_.loaded = this;
  drop();
  qsizetype pos = offset_;
  Record r;
  if (pos >= book_.stream.size() || !book_.next(pos, r) || r.type != kBof)
    fail(QStringLiteral("the sheet's data cannot be found; the file is damaged"));
  slots_.reserve(countCells(pos));
  int depth = 1;
  Slot pendingString{};
  bool awaitingString = false;
  auto add = [&](int row, int column, CellType type, double value, quint32 text = 0, bool shared = false) {
    if (column >= kMaxColumns) fail(QStringLiteral("a cell lies beyond the last column; the file is damaged"));
    slots_.push_back(makeSlot(row + 1, column, type, value, text, shared));
  };
  auto number = [&](int row, int column, int xf, double v) {
    if (!std::isfinite(v))
      fail(QStringLiteral("cell ") + ColumnLetters(column) + QString::number(row + 1) +
           QStringLiteral(" holds an unreadable number"));
    const bool date = book_.isDateXf(xf);
    add(row, column, date ? CellType::Date : CellType::Number, date && book_.dates1904() ? v + k1904Offset : v);
  };
  auto ownText = [&](const QString& s) {
    try {
      return texts_.add(s);
    } catch (const std::length_error&) {
      fail(QStringLiteral("more text than a sheet can hold; the file is damaged"));
    }
  };
  auto need = [&](int bytes) {
    if (r.size < bytes) fail(QStringLiteral("a cell's record is cut short; the file is damaged"));
  };
  while (depth > 0) {
    if (!book_.next(pos, r)) fail(QStringLiteral("the sheet ends without its end record; the file is truncated"));
    if (r.type == kBof) {
      ++depth;
      continue;
    }
    if (r.type == kEof) {
      --depth;
      continue;
    }
    if (depth > 1) continue;
    const int row = r.size >= 4 ? u16(r.data) : 0, column = r.size >= 4 ? u16(r.data + 2) : 0;
    switch (r.type) {
      case kNumber:
        need(14);
        number(row, column, u16(r.data + 4), f64(r.data + 6));
        break;
      case kRk:
        need(10);
        number(row, column, u16(r.data + 4), rkValue(u32(r.data + 6)));
        break;
      case kMulRk: {
        need(6);
        const int count = (r.size - 6) / 6;
        for (int i = 0; i < count; ++i) {
          const char* p = r.data + 4 + 6 * i;
          number(row, column + i, u16(p), rkValue(u32(p + 2)));
        }
        break;
      }
      case kLabelSst: {
        need(10);
        const quint32 index = u32(r.data + 6);
        if (index >= book_.sst.size())
          fail(QStringLiteral("cell ") + ColumnLetters(column) + QString::number(row + 1) +
               QStringLiteral(" names a missing shared string ") + QString::number(index));
        add(row, column, CellType::Text, 0, index, true);
        break;
      }
      case kLabel:
      case kRString:
        need(6);
        add(row, column, CellType::Text, 0, ownText(recordString(book_, r, 6, true)));
        break;
      case kBoolErr:
        need(8);
        if (r.data[7]) add(row, column, CellType::Error, uchar(r.data[6]));
        else add(row, column, CellType::Boolean, r.data[6] ? 1 : 0);
        break;
      case kFormula: {
        need(20);
        awaitingString = false;
        if (u16(r.data + 12) != 0xFFFF) {
          number(row, column, u16(r.data + 4), f64(r.data + 6));
          break;
        }
        switch (uchar(r.data[6])) {
          case 0:  // the text follows in a STRING record
            pendingString = makeSlot(row, column, CellType::Empty, 0, 0, false);
            awaitingString = true;
            break;
          case 1: add(row, column, CellType::Boolean, r.data[8] ? 1 : 0); break;
          case 2: add(row, column, CellType::Error, uchar(r.data[8])); break;
          case 3: add(row, column, CellType::Text, 0, ownText(QString())); break;
          default: break;
        }
        break;
      }
      case kString: {
        if (!awaitingString) break;
        awaitingString = false;
        if (r.size < 3) fail(QStringLiteral("a formula's text is cut short; the file is damaged"));
        ContinuedReader in(book_, r, pos);
        const int count = in.word();
        const QString s = in.string(count, false);
        pos = in.position();
        add(int(pendingString.row), pendingString.column, CellType::Text, 0, ownText(s));
        break;
      }
      default: break;
    }
  }
  // Cells in row and column order; where a file gives one cell twice, the later record holds.
  std::stable_sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  size_t kept = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (i + 1 < slots_.size() && slots_[i + 1].row == slots_[i].row && slots_[i + 1].column == slots_[i].column) continue;
    slots_[kept++] = slots_[i];
  }
  slots_.resize(kept);
  lastRow_ = slots_.empty() ? 0 : int(slots_.back().row);
  hint_ = 0;
  loaded_ = true;
}

// How many cells the sheet's records hold, so that they are kept in one allocation of their size.
size_t XlsSheet::countCells(qsizetype pos) const {
  size_t count = 0;
  Record r;
  for (int depth = 1; depth > 0 && book_.next(pos, r);) {
    if (r.type == kBof) ++depth;
    else if (r.type == kEof) --depth;
    else if (depth > 1) continue;
    else if (r.type == kMulRk && r.size >= 6) count += size_t(r.size - 6) / 6;
    else if (r.type == kNumber || r.type == kRk || r.type == kLabelSst || r.type == kLabel || r.type == kRString ||
             r.type == kBoolErr || r.type == kFormula)
      ++count;
  }
  return count;
}

int XlsSheet::lastRow() {
  if (!loaded_) load();
  asked_ = lastRow_;
  return lastRow_;
}

int XlsSheet::nextRow(int row) {
  if (!loaded_) load();
  const auto it = std::upper_bound(slots_.begin(), slots_.end(), row, [](int r, const Slot& s) { return r < int(s.row); });
  asked_ = it == slots_.end() ? lastRow_ : int(it->row);
  return it == slots_.end() ? 0 : int(it->row);
}

Cell XlsSheet::cell(int row, int column) {
  if (!loaded_) load();
  asked_ = row;
  Cell c;
  if (row < 1 || column < 0 || row > lastRow_) return c;
  const auto before = [](const Slot& s, std::pair<int, int> key) {
    return int(s.row) != key.first ? int(s.row) < key.first : int(s.column) < key.second;
  };
  const std::pair<int, int> key{row, column};
  // Reads go along a row and down the rows: look from the last place first.
  auto first = slots_.begin();
  if (hint_ < slots_.size() && before(slots_[hint_], key)) first += hint_;
  const auto it = std::lower_bound(first, slots_.end(), key, before);
  hint_ = size_t(it - slots_.begin());
  if (it == slots_.end() || int(it->row) != row || int(it->column) != column) return c;
  c.type = static_cast<CellType>(it->type);
  switch (c.type) {
    case CellType::Text: c.text = it->shared ? book_.sst.at(it->text) : texts_.at(it->text); break;
    case CellType::Error: c.text = errorText(int(it->value)); break;
    case CellType::Boolean:
      c.number = it->value;
      c.text = it->value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
      break;
    default:
      c.number = it->value;
      c.text = NumberText(c.number);
  }
  return c;
}

}  // namespace

std::unique_ptr<Workbook> OpenXlsWorkbook(QIODevice& file, const QString& fileName, const WorkbookLimits& limits) {
  return std::make_unique<XlsWorkbook>(file, fileName, limits);
}

}  // namespace vh::workbook
