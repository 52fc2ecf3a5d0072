// The file-set dispatcher's choice of reader (which reader takes a file by its name), and its
// hand-over of one file of the set being read to that reader.
#pragma once

#include <QString>

#include "import/session/HubFileLedger.h"
#include "import/session/ImportPass.h"

namespace vh {

class ImportSession;

enum class FileReader { None, Text, Workbook };

// A file whose own name (never the folders above it) contains ".CSV" goes to the text reader, else
// one whose name contains workbookTest (".XLS", which takes ".XLSX" in too; ".XLSX" for the
// resignation kind) to the workbook reader; any other, an empty name included, to none. A name
// that contains both is read once, by its extension (a ".CSV" extension: text; a workbook
// extension: workbook; any other: none).
FileReader ReaderForFile(const QString& fileName, const QString& workbookTest = QStringLiteral(".XLS"));

// Reads one file of the set being read ("TEXT", "WORKBOOK" or "CUSTOMER" reader) through the open
// file its set holds (opened here the first time the set names it), never by its name; records
// what became of it and returns its rows. A file that cannot be opened, or is refused for what is
// at its name, is an error row and reads nothing; one that is no longer the file the set opened
// fails the set (RunFailure).
int ReadSetFile(ImportSession& f, const QString& reader, const QString& kind, ImportPass pass, const QString& fileName);

}  // namespace vh
