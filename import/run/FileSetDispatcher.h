// The file-set dispatcher's choice of reader: which reader takes a file by its name.
#pragma once

#include <QString>

#include "import/session/HubFileLedger.h"

namespace vh {

enum class FileReader { None, Text, Workbook };

// A name that contains ".CSV" goes to the text reader, else one that contains workbookTest
// (".XLS", which takes ".XLSX" in too; ".XLSX" for the resignation kind) to the workbook reader;
// any other name, an empty one included, to none. A name that contains both is read once, by
// its extension (a ".CSV" extension: text; a workbook extension: workbook; any other: none).
FileReader ReaderForFile(const QString& fileName, const QString& workbookTest = QStringLiteral(".XLS"));

}  // namespace vh
