// Converts workbooks between the Excel 97 (".XLS") and the XLSX format with the office suite's
// headless converter, so that an ".XLS" template can be filled by the XLSX template writer.
#pragma once

#include <QString>

namespace vh::workbook {

// The converter program ("soffice"), looked up on PATH; empty when it is not installed.
QString ConverterProgram();

// Converts source into the folder outDir as a workbook of the other format: toXlsx true gives
// an XLSX workbook, false an Excel 97 one. Returns the converted file's path. The converter runs
// with an argument list (never a command line), a profile of its own inside outDir and a time
// limit; a missing converter, a failure or a timeout raises WorkbookError with the reason.
QString ConvertWorkbook(const QString& source, bool toXlsx, const QString& outDir, int timeoutMs = 180000);

}  // namespace vh::workbook
