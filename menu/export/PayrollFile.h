// The outbound payroll file: two heading lines and one line per employee and mapped payroll code
// of a period's history, each line assembled from the EXPORT templates, in Windows-1252 with CR LF.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include "menu/export/ExportTemplate.h"
#include "menu/export/LeaveExport.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::menu {

inline const QString kDetailSection = QStringLiteral("QUENBY");

struct PayrollFileRequest {
  QString FileName;   // the text of edtFilename
  int Period = 0;     // host context word 18 (YYYYMM): the history's period and the month of the dates
  QString EmpFilter;  // host context word 6
};

// A run writes the whole file or nothing: the lines go to a file of its own beside the target,
// which replaces the target only once the last line is written. The heading lines of every run
// start from an empty employee, an amount of 0 and the first code map row.
class PayrollFile {
 public:
  explicit PayrollFile(db::Connection& connection, ExportProgress progress = ExportProgress::Window());
  ExportResult ExportPayrollFile(const PayrollFileRequest& request);

  QString FileName;  // the file name without its double quotes, as the edit then shows it
  vh::Currency LineAmount;
  QString LineEmpCode;
  QString DetailSection;
  QDate RowStartDate, RowEndDate;
  int EmployeesVisited = 0;
  int LinesWritten = 0;  // detail lines

 private:
  db::Connection& c_;
  ExportProgress progress_;
};

// "0.00": the amount rounded to cents, halves away from zero, a leading minus when negative.
QString AmountText(vh::Currency amount);

// The text in Windows-1252; false (and the offending position) for a character it cannot hold.
bool EncodeWindows1252(const QString& text, QByteArray& out, qsizetype* badAt = nullptr);

}  // namespace vh::menu
