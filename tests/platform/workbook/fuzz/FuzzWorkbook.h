// What both fuzz targets do with one input: write it where the layer can open it by name, then
// read it as the import would, every sheet and the cells of its first rows and columns.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <memory>

#include "platform/workbook/Workbook.h"

namespace vh::workbook::fuzz {

template <typename Open>
int ReadInput(const uint8_t* data, size_t size, const char* suffix, Open open) {
  static const QString path =
      QStringLiteral("/dev/shm/vh-fuzz-") + QString::number(getpid()) + QString::fromLatin1(suffix);
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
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
