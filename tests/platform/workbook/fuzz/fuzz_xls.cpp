// libFuzzer target: the XLS reader (compound file and BIFF records) on arbitrary bytes.
#include <QFile>

#include "platform/workbook/WorkbookReaders.h"
#include "tests/platform/workbook/fuzz/FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vh::workbook::fuzz::ReadInput(data, size, [](const QString& path) {
    QFile file(path);
    (void)file.open(QIODevice::ReadOnly);
    return vh::workbook::OpenXlsWorkbook(file, path, vh::workbook::WorkbookLimits{});
  });
}
