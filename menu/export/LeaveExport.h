// The leave export workbook: the approved leave days of a date range and the leavers' annual-leave
// balances, written row by row into the customer's template workbook through the EXPORT templates.
#pragma once

#include <QDate>
#include <QString>

#include <functional>

#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::menu {

// The progress window's routines; tests and the benchmark put their own in.
struct ExportProgress {
  std::function<void(int max, const QString& text)> Show;
  std::function<bool()> Step;  // false once the user asked to stop
  std::function<void()> Close;
  // The last step, once the file is written out and on the disk and just before it is put in place
  // (Step where there is none).
  std::function<bool()> LastStep = {};
  static ExportProgress Window();  // ShowProgressWithCancel, StepProgress, CloseProgress, LastProgressStep
  bool AskLast() const { return LastStep ? LastStep() : !Step || Step(); }
};

enum class ExportResult { Completed, Cancelled, Failed, NothingToExport };

inline const QString kExportInProgress = QStringLiteral("Export data in progress!");

struct LeaveExportRequest {
  QDate StartDate, EndDate;
  QString FileName;       // the file to write (edtFilename)
  int PayYear = 0;        // host context word 12
  int PayMonth = 0;       // host context word 13
  QString EmpFilter;      // host context word 6: the host's condition on the employees
};

// The template workbook the setting INTERFAC/EXCELFILE names (empty when it names none).
QString LeaveExportTemplate(db::Connection& connection);

// One run writes the whole file or nothing: the template is copied and filled under names of its
// own beside the target, and the target is replaced only by the finished workbook. Every outcome
// is told through the dialogs service ("export completed!", "Invalid Date range!", a cancel, the
// reason of a failure).
class LeaveExport {
 public:
  explicit LeaveExport(db::Connection& connection, ExportProgress progress = ExportProgress::Window());
  ExportResult ExportLeaveWorkbook(const LeaveExportRequest& request);

  // What the last run used and wrote.
  QString TemplateFile;
  QString YearText, MonthText;
  int StartPos = 4;              // INTERFAC/STARTPOS of GLPARA: read, while both sheets start at row 4
  int RowsWritten[2] = {0, 0};   // data rows of the first and the second worksheet

 private:
  db::Connection& c_;
  ExportProgress progress_;
};

}  // namespace vh::menu
