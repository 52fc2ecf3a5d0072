// The leave batch `FormLVTRF`: walks the employees the import marked and, for each, locates the
// employee, then the leave setup, then runs the per-employee update and the recalculation.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "platform/db/Db.h"

namespace vh::leave {

class TFormEntile;

// What became of the batch's employees, for the caller that clears the marks.
struct BatchOutcome {
  QStringList Processed;  // the per-employee steps ran to their end
  QStringList Skipped;    // no leave setup, or not in the engine's employee list: reported, untouched
  QStringList Failed;     // a step raised: reported with its message, the employee's writes undone
  bool Cancelled = false; // the user stopped the batch before its last employee
  QString Period;         // the period the batch ran for
};

class TFormLVTRF : public QWidget {
  Q_OBJECT
 public:
  // The batch's datasets work on payroll (the connection holder's PAYROLL).
  TFormLVTRF(TFormEntile& engine, db::Connection& payroll, QWidget* parent = nullptr);
  ~TFormLVTRF() override;

  db::Query TableEmployee;  // the employees of the batch, on PAYROLL (parameter DATE)
  db::Table TableEmpLeave;  // EMPENT by EMPCODE, closed and reopened by the batch
  db::Query AdsQuery1;      // NPL applications of an employee; not used by the batch
  std::uint16_t EmployeeCount = 0;

  // Where the batch reports an employee it could not process (one line each); the run's error
  // log in an import. The line names the employee.
  std::function<void(const QString& line)> ReportError;
  // The per-employee steps, run with the employee and the setup located: the entitlement update
  // and the recalculation of leave taken over every leave code. Replaceable for tests.
  std::function<void(TFormEntile&)> EmployeeSteps;
  static void RunEmployeeSteps(TFormEntile& engine);
  // The day "today" is, for an empty period; the current date unless a test sets it.
  QDate Today;

  // Runs the batch for the period "YYYYMM" (empty: the current month). A period that is not
  // a number raises ConvertError before the first employee.
  BatchOutcome LeaveBatchProcess(QString Period);

 private:
  TFormEntile& Engine;
  void report(const QString& empNo, const QString& text);
};

// The one batch; nullptr outside a leave hand-over.
extern TFormLVTRF* FormLVTRF;

}  // namespace vh::leave
