// The file-set dispatcher's choice of reader: which reader takes a file by its name, and the
// outcome words of a file in the run log.
#pragma once

#include <QString>

namespace vh {

enum class FileReader { None, Text, Workbook };

// A name that contains ".CSV" goes to the text reader, else one that contains workbookTest
// (".XLS", which takes ".XLSX" in too; ".XLSX" for the resignation kind) to the workbook reader;
// any other name, an empty one included, to none. A name that contains both is read once, by
// its extension (a ".CSV" extension: text; a workbook extension: workbook; any other: none).
FileReader ReaderForFile(const QString& fileName, const QString& workbookTest = QStringLiteral(".XLS"));

// What became of a file of a set, as the run log's "Uploaded" lines say it.
inline const QString kFileRead = QStringLiteral(" OK ");           // read without a reader failure
inline const QString kFileSkipped = QStringLiteral(" SKIPPED ");   // no reader took it
inline const QString kFileFailed = QStringLiteral(" FAILED ");     // missing, unreadable, or its reader failed

}  // namespace vh
