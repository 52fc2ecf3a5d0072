// The text-file reader: each line of a delimited hub file is split into the kind's template rows,
// checked field by field and handed to the kind's importer, in the validation or the import pass.
#pragma once

#include <QString>
#include <QStringList>

#include "import/read/HubFileLines.h"
#include "import/read/RowRouting.h"

namespace vh {

namespace db {
class Connection;
class Table;
}  // namespace db
namespace files {
class OpenFile;
}
struct ImportRunState;
class ImportLogs;
class ImportSessionView;
class TemplateRows;

// What one read works with. The table components are optional (null: not reopened).
struct TextReaderParts {
  db::Connection& Connection;
  ImportRunState& State;
  ImportLogs& Logs;
  RowImporters& Importers;
  db::Table* Career = nullptr;      // AdsTableCareer, moved to EMP_PROS_INTF while staging
  db::Table* Allowances = nullptr;  // AdsTableEmpAllw, moved to EMP_ALW_INTF while staging
  ImportSessionView* View = nullptr;  // the screen that shows the file's messages and progress
  // The file as its set opened it: read through that open file, never by its name again. None:
  // the reader opens the name itself.
  const files::OpenFile* File = nullptr;
  // The file's encoding as its set judged it on the bytes that the read is held to; none: the
  // reader judges the file itself.
  const TextEncoding* Encoding = nullptr;
};

// Reads FileName as a file of Kind in the given pass. Returns the data
// lines read (heading lines and blank lines not counted), 0 when the file does not exist.
int ReadTextFile(TextReaderParts& parts, const QString& Kind, ImportPass Pass, const QString& FileName);

// Stores field F in template row `position` as the reader stores a field: LOG line (when
// writeLogLine), apostrophes, trimming, the per-field check (its error rows name fileName and the
// line), the IS_EPF_OLD, OCCU_DESC and UPPERCASE rules and the row fields. Without check (the rest
// of a line whose quote was left open) only the apostrophes and the trimming apply.
void StoreTemplateField(TextReaderParts& parts, int position, QString F, bool check, bool writeLogLine,
                        const QString& fileName);

// The fields of a line of the e-mail update file: a comma outside double quotes separates them,
// quotes are never kept, and a last field whose quoted part is still open is empty (then *whole,
// when given, is false: the line was not read whole).
QStringList SplitEmailUpdateLine(const QString& line, bool* whole = nullptr);

}  // namespace vh
