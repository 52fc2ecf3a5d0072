// The two readers behind Workbook::open, and limits both keep to.
#pragma once

#include <QDate>
#include <QString>

#include <memory>

namespace vh::workbook {

class Workbook;
struct WorkbookLimits;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// Day 0 of the serial numbers both readers give dates in; a 1904 workbook's serials are moved
// by this many days onto that count.
inline const QDate kSerialDayZero{1899, 12, 30};
inline constexpr int k1904Offset = 1462;

std::unique_ptr<Workbook> OpenXlsWorkbook(const QString& fileName, const WorkbookLimits& limits);
std::unique_ptr<Workbook> OpenXlsxWorkbook(const QString& fileName, const WorkbookLimits& limits);

// Whether a number format shows a date or time: by the file's own format code where it has one,
// else by the built-in id.
bool IsDateFormat(int numFmtId, const QString& formatCode);

}  // namespace vh::workbook
