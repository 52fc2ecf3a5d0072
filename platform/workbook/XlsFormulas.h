// The cached results of the formula cells of an ".XLS" workbook, which FreeXL does not give.
#pragma once

#include <QString>

#include <map>
#include <utility>
#include <vector>

#include "platform/workbook/Workbook.h"

namespace vh::workbook {

struct XlsFormulas {
  bool encrypted = false;  // the workbook stream is password-protected
  // By sheet index: (1-based row, 0-based column) -> the formula's cached result.
  std::vector<std::map<std::pair<int, int>, Cell>> sheets;
};

// Empty when the file is not a compound file with a workbook stream (FreeXL then says why).
XlsFormulas ReadXlsFormulas(const QString& fileName);

}  // namespace vh::workbook
