// libFuzzer target: the XLSX reader (zip package and its XML parts) on arbitrary bytes.
#include "platform/workbook/WorkbookReaders.h"
#include "tests/platform/workbook/fuzz/FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vh::workbook::fuzz::ReadInput(data, size, [](const QString& path) {
    return vh::workbook::OpenXlsxWorkbook(path, vh::workbook::WorkbookLimits{});
  });
}
