// The ".XLS" (Excel 97, BIFF8) reader through FreeXL. FreeXL gives date cells as texts; they are
// turned back into day serial numbers so that both readers give dates alike.
#include <QDateTime>
#include <QFile>

#include <freexl.h>

#include <vector>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/XlsFormulas.h"
#include "platform/workbook/WorkbookReaders.h"

namespace vh::workbook {

namespace {

QString freexlReason(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("the file cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("not enough memory to read it");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return QStringLiteral("not an Excel 97 (XLS) workbook");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("the file holds no workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("text in a character set that cannot be read");
    case FREEXL_CRAFTED_FILE: return QStringLiteral("the file is badly damaged");
    default: return QStringLiteral("the file is damaged or truncated (FreeXL error ") + QString::number(code) + u')';
  }
}

double serialOf(unsigned char type, const char* text) {
  const QString s = QString::fromUtf8(text);
  if (type == FREEXL_CELL_TIME) return QTime::fromString(s, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 86400000.0;
  if (type == FREEXL_CELL_DATETIME) {
    const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return kSerialDayZero.daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
  }
  return kSerialDayZero.daysTo(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
}

class XlsWorkbook;

class XlsSheet : public Sheet {
 public:
  XlsSheet(XlsWorkbook& book, int index, QString name);
  QString name() const override { return name_; }
  int lastRow() override;
  Cell cell(int row, int column) override;

 private:
  XlsWorkbook& book_;
  int index_;
  QString name_;
  unsigned int rows_ = 0;
  unsigned short columns_ = 0;
  bool sized_ = false;
  void select();
};

class XlsWorkbook : public Workbook {
 public:
  explicit XlsWorkbook(const QString& fileName) {
    fileName_ = fileName;
    formulas = ReadXlsFormulas(fileName);
    if (formulas.encrypted)
      throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": password-protected; it cannot be read"));
    const QByteArray path = QFile::encodeName(fileName);
    const int rc = freexl_open(path.constData(), &handle);
    if (rc != FREEXL_OK) {
      handle = nullptr;
      throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": ") + freexlReason(rc));
    }
    unsigned int value = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
      throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": password-protected; it cannot be read"));
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int i = 0; i < count; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
      auto s = std::make_unique<XlsSheet>(*this, static_cast<int>(i), QString::fromUtf8(name ? name : ""));
      sheets_.push_back(std::move(s));
    }
    if (freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &value) == FREEXL_OK) dates1904_ = value == FREEXL_BIFF_DATEMODE_1904;
  }
  ~XlsWorkbook() override {
    if (handle) freexl_close(handle);
  }
  int sheetCount() const override { return static_cast<int>(sheets_.size()); }
  Sheet& sheet(int index) override {
    if (index < 0 || index >= sheetCount())
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(" has ") + QString::number(sheetCount()) +
                          QStringLiteral(" sheet(s); sheet number ") + QString::number(index + 1) +
                          QStringLiteral(" does not exist"));
    return *sheets_[index];
  }
  bool dates1904() const override { return dates1904_; }

  const void* handle = nullptr;
  int selected = -1;
  XlsFormulas formulas;

 private:
  std::vector<std::unique_ptr<XlsSheet>> sheets_;
  bool dates1904_ = false;
};

XlsSheet::XlsSheet(XlsWorkbook& book, int index, QString name) : book_(book), index_(index), name_(std::move(name)) {
  fileName_ = book.fileName();
}

void XlsSheet::select() {
  if (book_.selected != index_) {
    const int rc = freexl_select_active_worksheet(book_.handle, static_cast<unsigned short>(index_));
    if (rc != FREEXL_OK)
      throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(", sheet ") + name_ + QStringLiteral(": ") +
                          freexlReason(rc));
    book_.selected = index_;
  }
  if (!sized_) {
    freexl_worksheet_dimensions(book_.handle, &rows_, &columns_);
    sized_ = true;
  }
}

int XlsSheet::lastRow() {
  select();
  // FreeXL gives the number of rows, the last one included; a sheet without cells has none.
  return static_cast<int>(rows_);
}

Cell XlsSheet::cell(int row, int column) {
  select();
  Cell c;
  if (row < 1 || column < 0 || static_cast<unsigned>(row) > rows_ || column >= columns_) return c;
  FreeXL_CellValue v;
  const int rc = freexl_get_cell_value(book_.handle, static_cast<unsigned>(row - 1), static_cast<unsigned short>(column), &v);
  if (rc != FREEXL_OK)
    throw WorkbookError(QStringLiteral("Workbook ") + fileName_ + QStringLiteral(", sheet ") + name_ +
                        QStringLiteral(": cell ") + ColumnLetters(column) + QString::number(row) +
                        QStringLiteral(" cannot be read: ") + freexlReason(rc));
  switch (v.type) {
    case FREEXL_CELL_INT:
      c.type = CellType::Number;
      c.number = v.value.int_value;
      break;
    case FREEXL_CELL_DOUBLE:
      c.type = CellType::Number;
      c.number = v.value.double_value;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      c.type = CellType::Text;
      c.text = QString::fromUtf8(v.value.text_value);
      return c;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      c.type = CellType::Date;
      c.number = serialOf(v.type, v.value.text_value);
      break;
    default: {
      // FreeXL passes formula cells over: their cached results come from our own walk.
      if (index_ < static_cast<int>(book_.formulas.sheets.size())) {
        const auto& f = book_.formulas.sheets[index_];
        const auto it = f.find({row, column});
        if (it != f.end()) return it->second;
      }
      return c;
    }
  }
  c.text = NumberText(c.number);
  return c;
}

}  // namespace

std::unique_ptr<Workbook> OpenXlsWorkbook(const QString& fileName, const WorkbookLimits&) { return std::make_unique<XlsWorkbook>(fileName); }

}  // namespace vh::workbook
