// libFuzzer target: the XLSX template writer on arbitrary bytes as its template. It reads the
// package, writes texts, numbers and dates into the first two sheets (over the template's own
// cells and past them) and saves the filled workbook, as the leave export does.
//
// Both files live in memory only (memfd), opened by their /proc names: nothing is left on a disk
// or in a shared folder, however the run ends.
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QString>

#include <cstdint>

#include "platform/workbook/Workbook.h"
#include "platform/workbook/XlsxTemplateWriter.h"

namespace {

struct MemoryFile {
  int fd;
  QString path;
  explicit MemoryFile(const char* name) : fd(memfd_create(name, 0)), path(QStringLiteral("/proc/self/fd/") + QString::number(fd)) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile in("vh-fuzz-template"), out("vh-fuzz-filled");
  if (in.fd < 0 || out.fd < 0) return 0;
  if (ftruncate(in.fd, 0) != 0 || pwrite(in.fd, data, size, 0) != static_cast<ssize_t>(size) || ftruncate(out.fd, 0) != 0) return 0;
  try {
    vh::workbook::XlsxTemplateWriter w(in.path);
    for (int sheet = 0; sheet < w.sheetCount() && sheet < 2; ++sheet)
      for (int row = 1; row <= 6; ++row) {
        w.setText(sheet, row, 0, QStringLiteral("E001 & <co>"));
        w.setNumber(sheet, row, 5, -1.5);
        w.setDate(sheet, row, 2, QDate(2025, 3, 1));
      }
    w.saveAs(out.path);
  } catch (const vh::workbook::WorkbookError&) {
  }
  return 0;
}
