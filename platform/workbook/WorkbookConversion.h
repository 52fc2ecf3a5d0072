// Converts workbooks between the Excel 97 (".XLS") and the XLSX format with the office suite's
// headless converter, so that an ".XLS" template can be filled by the XLSX template writer.
#pragma once

#include <QString>

#include <functional>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

// The converter program ("soffice"), looked up on PATH; empty when it is not installed.
QString ConverterProgram();

// How long one conversion may take before the converter is stopped: a small workbook takes a few
// seconds on a quiet machine and over two minutes on an overloaded one; a converter still running
// after five minutes is taken as hung (the screen stays responsive and can cancel it before).
inline constexpr int kConverterDeadlineMs = 300000;

// A conversion stopped because the caller asked to stop.
class ConversionCancelled : public WorkbookError {
 public:
  using WorkbookError::WorkbookError;
};

// Converts source into the folder outDir as a workbook of the other format: toXlsx true gives
// an XLSX workbook, false an Excel 97 one. Returns the converted file's path. The converter runs
// with an argument list (never a command line), a profile of its own inside outDir, and in a
// process group of its own, which is killed whole when the conversion ends, so that no process it
// started outlives it. While it runs, keepGoing (when given) is called about ten times a second:
// false stops the converter and raises ConversionCancelled. A missing converter, a failure or the
// deadline raises WorkbookError naming the converter.
QString ConvertWorkbook(const QString& source, bool toXlsx, const QString& outDir, int deadlineMs = kConverterDeadlineMs,
                        const std::function<bool()>& keepGoing = {});

}  // namespace vh::workbook
