// What both exports read of their set-up: the line templates of EXPORT by section in NO order,
// the code map PSINTERFACE by payroll code, and the host's condition on the employees.
#pragma once

#include <QString>

#include <map>
#include <stdexcept>
#include <vector>

#include "platform/db/Db.h"

namespace vh::menu {

// A failure that ends an export before or while it writes; its message is shown to the user.
class ExportError : public std::runtime_error {
 public:
  explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

struct ExportTemplateRow {
  QString Section;
  int No = 0;
  QString Column;     // worksheet column letters (leave export)
  QString Type;       // "N": a number cell (leave export)
  QString FieldName;  // what the row puts in: a name of the value tables or a query field
  QString Format;     // a date pattern
  QString Value;      // fixed text
  QString Delimiter;  // written after the value (outbound file)
};

// The rows of one section in NO order (the column names matched without regard to letter case).
std::vector<ExportTemplateRow> ReadExportSection(db::Connection& connection, const QString& section);

struct CodeMapRow {
  QString QZCODE, PSCODE, UNIT_VALUES, DATA_FORMAT, WAGE_CODE, WAGE_CODE_2;
  int WORKSHEET = 0;
};

// The code map by payroll code; of two rows for one code the first in index order counts, as a
// key search finds it. Ordered by QZCODE, so begin() is the first row of the map.
using CodeMap = std::map<QString, CodeMapRow>;
CodeMap ReadCodeMap(db::Connection& connection);

// The host's extra condition on the employees (host context word 6), appended to the exports'
// selections as the host gives it: the host runs in this process and is trusted to filter its own
// employees. It must be one condition: a text holding ";" (a second statement) raises ExportError.
QString CheckedHostFilter(const QString& filter);

// The export file must be one the user can replace: its folder must exist, and a link, a FIFO
// or a folder at its name is neither written through nor replaced (ExportError).
void CheckExportTarget(const QString& target);
// What exports killed before their end (the program ended from the window manager, a crash, a
// power cut) left behind, removed once no live process holds it: this account's work files of
// `target` beside it, and this account's work folders of the program under the temporary folder.
// An export's own work files go when it ends, whichever way it ends.
void RemoveDeadExportWork(const QString& target);

// A field of the current row as the exports write it: dates in the short date format, numbers in
// their shortest form, texts as stored.
QString FieldText(db::Field& field);

}  // namespace vh::menu
