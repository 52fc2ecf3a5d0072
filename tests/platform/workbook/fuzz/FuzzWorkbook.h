// What both fuzz targets do with one input: put it where the layer can open it by name, then read
// it as the import would, every sheet and the cells of its first rows and columns.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "platform/workbook/Workbook.h"

namespace vh::workbook::fuzz {

// The input lives in a memory file that has no name in any folder: it is gone with the process,
// however the run ends (a finding, a timeout, an interrupt), and the layer opens it by its
// /proc/self/fd path.
template <typename Open>
int ReadInput(const uint8_t* data, size_t size, Open open) {
  static const int fd = memfd_create("vh-fuzz-input", MFD_CLOEXEC);
  static const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  try {
    std::unique_ptr<Workbook> book = open(path);
    for (int i = 0; i < book->sheetCount() && i < 8; ++i) {
      Sheet& s = book->sheet(i);
      const int last = s.lastRow();
      for (int r = 1; r <= last + 1 && r <= 300; ++r)
        for (int c = 0; c < 40; ++c) {
          const Cell cell = s.cell(r, c);
          if (cell.type == CellType::Number) (void)NumberText(cell.number);
        }
      (void)s.cell(1, 0);  // back to the start, as a second pass does
    }
  } catch (const WorkbookError&) {
  }
  return 0;
}

}  // namespace vh::workbook::fuzz
