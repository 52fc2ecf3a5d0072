// The two readers behind Workbook::open, and limits both keep to.
#pragma once

#include <QDate>
#include <QString>

#include <memory>

namespace vh::workbook {

class Workbook;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// Day 0 of the serial numbers both readers give dates in; a 1904 workbook's serials are moved
// by this many days onto that count.
inline const QDate kSerialDayZero{1899, 12, 30};
inline constexpr int k1904Offset = 1462;

std::unique_ptr<Workbook> OpenXlsWorkbook(const QString& fileName);
std::unique_ptr<Workbook> OpenXlsxWorkbook(const QString& fileName);

// Whether a number format shows a date or time (a built-in id or a format code).
bool IsDateFormat(int numFmtId, const QString& formatCode);

}  // namespace vh::workbook
