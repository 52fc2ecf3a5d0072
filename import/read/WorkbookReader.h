// The workbook reader: one sheet of an XLS or XLSX hub file, row by row, into the kind's template
// rows by their EXCEL_COL columns; each row is checked by the validation-rule engine in the
// validation pass and handed to the kind's importer in both passes, which write only on import.
#pragma once

#include <QString>

#include <memory>

#include "import/session/ImportPass.h"

namespace vh {

namespace db {
class Connection;
class Table;
}  // namespace db
namespace files {
class OpenFile;
struct PieceDigests;
}
namespace workbook {
struct Cell;
}
struct ImportRunState;
class ImportLogs;
class ImportSessionView;
class RowImporters;
class TemplateRows;
class TRULES_UTIL;

struct WorkbookReaderParts {
  db::Connection& Connection;
  ImportRunState& State;
  ImportLogs& Logs;
  RowImporters& Importers;
  TRULES_UTIL* Rules = nullptr;     // the run's engine; none: rows are not rule-checked
  db::Table* Career = nullptr;      // AdsTableCareer, moved to EMP_PROS_INTF while staging
  db::Table* Allowances = nullptr;  // AdsTableEmpAllw, moved to EMP_ALW_INTF while staging
  ImportSessionView* View = nullptr;  // the screen that shows the file's messages and progress
  // The file as its set opened it: read through that open file, never by its name again. None:
  // the reader opens the name itself.
  const files::OpenFile* File = nullptr;
  // The digests the set took of the file's pieces when it opened it: every piece the reader reads
  // is held to them, so that no row comes from bytes other than those (a piece that differs fails
  // the read and is marked in them).
  std::shared_ptr<files::PieceDigests> Pieces = nullptr;
};

// Reads sheet State.SheetIndex of FileName as a file of Kind in the given pass. Returns the data rows read. A workbook that cannot be opened or read to its end is a
// forced error row naming file, sheet and cell, and its outcome is " FAILED ".
int ReadWorkbook(WorkbookReaderParts& parts, const QString& Kind, ImportPass Pass, const QString& FileName);

// One cell converted by its template TYPE ("D", "I", "S"; any other: trimmed text). Error is set
// (and Value empty) when a "D" or "S" cell holds no date.
struct CellConversion {
  QString Value;
  QString Error;
};
CellConversion ConvertWorkbookCell(const workbook::Cell& cell, const QString& type, bool empNoField);

// The first employee-number field ("EMP_NO", "EMPCODE", "EMP_CODE") with a value; empty when none.
QString RowEmployeeNumber(const TemplateRows& rows);

}  // namespace vh
