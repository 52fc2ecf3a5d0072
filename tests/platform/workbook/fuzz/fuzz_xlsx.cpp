// libFuzzer target: the XLSX reader (zip package and its XML parts) on arbitrary bytes.
#include <QFile>

#include "platform/workbook/WorkbookReaders.h"
#include "tests/platform/workbook/fuzz/FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vh::workbook::fuzz::ReadInput(data, size, [](const QString& path) {
    auto file = std::make_unique<QFile>(path);
    (void)file->open(QIODevice::ReadOnly);
    return vh::workbook::OpenXlsxWorkbook(std::move(file), path, vh::workbook::WorkbookLimits{});
  });
}
