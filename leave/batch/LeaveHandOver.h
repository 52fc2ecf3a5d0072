// The hand-over from the import to the leave engine: creates the connection holder, the settings
// holder, the engine object and the batch, runs the batch for the current month over the marked
// employees, clears their marks and releases the four objects before it returns.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

#include "leave/batch/LeaveBatch.h"

namespace vh::leave {

struct HandOverRequest {
  QString ConnectPath;  // the import's database (DataModule1.AdsConnection1)
  QString FlagField;    // the EMPLOYEE column that marks changed employees: PCB_CODE or INTERFACE_FIELD
  QDate Today;          // the period is this day's month (the current date when invalid)
  std::function<void(const QString&)> ReportError;  // one error row per employee not processed
  std::function<void(const QString&)> LogLine;      // progress lines of the run
  std::function<void(TFormEntile&)> EmployeeSteps;  // empty: the engine's own per-employee steps
};

struct HandOverResult {
  BatchOutcome Batch;
  int MarksCleared = 0;
};

// Exceptions of the database or of the engine's creation reach the caller; the objects created
// so far are released first and the marks stay for the next hand-over.
HandOverResult RunLeaveHandOver(const HandOverRequest& request);

// Every table that a hand-over reads or writes, for the import's check of the database before
// its run: the engine's datasets and statements, its settings and the marked employees.
QStringList TablesOfHandOver();

}  // namespace vh::leave
