// The compound file around an ".XLS" workbook: its sector chains walked to the workbook stream,
// with every chain checked for loops and for sectors outside the file.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace vh::workbook {

// The "Workbook" stream of an Excel 97 compound file, read from the open file sector by sector
// (so that only the stream is held, not the file beside it). A damaged file (a chain that loops
// or leaves the file, a stream shorter than its size, a sector size no writer uses) raises
// WorkbookError naming the file; the stream never grows past maxBytes nor past the file.
QByteArray ReadCompoundWorkbookStream(QIODevice& file, const QString& fileName, qint64 maxBytes);

}  // namespace vh::workbook
