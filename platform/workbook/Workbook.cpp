// What both workbook readers share: versions, references, number texts and cell access.
#include "platform/workbook/Workbook.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>

#include "platform/workbook/WorkbookReaders.h"

namespace vh::workbook {

Version VersionForFile(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toUpper();
  return suffix == u"XLS" && fileName.toUpper().endsWith(QStringLiteral(".XLS")) ? Version::Excel97 : Version::Excel2007;
}

QString NumberText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<qint64>(value));
  // The common case, a plain fraction, through the shortest round-trip form: when it has at most
  // 15 significant digits it is the 15-digit form too, and much cheaper to make.
  const double a = std::fabs(value);
  if (std::isfinite(value) && a >= 1e-4 && a < 1e15) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      int digits = 0;
      bool leading = true;
      for (const char* c = buf; c < r.ptr; ++c) {
        if (*c < '0' || *c > '9') continue;
        if (leading && *c == '0') continue;
        leading = false;
        ++digits;
      }
      if (digits <= 15) return QString::fromLatin1(buf, r.ptr - buf);
    }
  }
  return QString::number(value, 'g', 15);
}

int ColumnIndex(const QString& letters) {
  if (letters.isEmpty() || letters.size() > 3) return -1;
  int col = 0;
  for (QChar c : letters) {
    const char16_t u = c.toUpper().unicode();
    if (u < u'A' || u > u'Z') return -1;
    col = col * 26 + (u - u'A' + 1);
  }
  return col <= kMaxColumns ? col - 1 : -1;
}

QString ColumnLetters(int column) {
  QString s;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
  return s;
}

bool ParseCellReference(const QString& reference, int& row, int& column) {
  qsizetype i = 0;
  while (i < reference.size() && reference[i].isLetter()) ++i;
  column = ColumnIndex(reference.left(i));
  if (column < 0 || i == reference.size()) return false;
  bool ok = false;
  const QStringView digits = QStringView(reference).mid(i);
  for (QChar c : digits)
    if (!c.isDigit()) return false;
  row = digits.toInt(&ok);
  return ok && row >= 1 && row <= kMaxRows;
}

Cell Sheet::cellAt(const QString& reference) {
  int row = 0, column = 0;
  if (!ParseCellReference(reference, row, column))
    throw WorkbookError(QStringLiteral("Invalid cell reference '") + reference + QStringLiteral("' in sheet ") + name() +
                        QStringLiteral(" of ") + fileName_);
  return cell(row, column);
}

double Sheet::cellNumber(const QString& reference) {
  const Cell c = cellAt(reference);
  switch (c.type) {
    case CellType::Number:
    case CellType::Date:
    case CellType::Boolean:
      return c.number;
    case CellType::Text: {
      bool ok = false;
      const double v = c.text.trimmed().toDouble(&ok);
      if (ok && std::isfinite(v)) return v;  // "nan" and "inf" are texts, not numbers
      break;
    }
    default:
      break;
  }
  throw WorkbookError(QStringLiteral("Cell ") + reference + QStringLiteral(" of sheet ") + name() + QStringLiteral(" in ") +
                      fileName_ + (c.isEmpty() ? QStringLiteral(" is empty, not a number")
                                               : QStringLiteral(" is not a number: '") + c.text + u'\''));
}

std::unique_ptr<Workbook> Workbook::open(const QString& fileName, Version version, const WorkbookLimits& limits) {
  if (!QFileInfo(fileName).isFile()) throw WorkbookError(QStringLiteral("Workbook not found: ") + fileName);
  auto file = std::make_unique<QFile>(fileName);
  // A file that cannot be opened reads as one without bytes: each reader names what it lacks.
  (void)file->open(QIODevice::ReadOnly);
  return open(std::move(file), fileName, version, limits);
}

std::unique_ptr<Workbook> Workbook::open(std::unique_ptr<QIODevice> file, const QString& fileName, Version version,
                                         const WorkbookLimits& limits) {
  if (version == Version::Excel2007) return OpenXlsxWorkbook(std::move(file), fileName, limits);
  // The name says Excel 97; the content decides between the two forms (hubs save XLSX content
  // under ".xls" names), and anything else is refused here with a clear reason.
  QByteArray head;
  if (file->isOpen() && file->seek(0)) head = file->read(8);
  if (head.startsWith("PK\x03\x04")) return OpenXlsxWorkbook(std::move(file), fileName, limits);
  if (!head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw WorkbookError(QStringLiteral("Workbook ") + fileName + QStringLiteral(": not an Excel 97 (XLS) workbook"));
  return OpenXlsWorkbook(*file, fileName, limits);
}

}  // namespace vh::workbook
