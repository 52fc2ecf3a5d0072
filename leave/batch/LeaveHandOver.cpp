// The leave hand-over of the import.
#include "leave/batch/LeaveHandOver.h"

#include <QLineEdit>

#include <memory>
#include <set>

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/DbRoutines.h"
#include "core/SettingsHolder.h"
#include "leave/batch/FormCompany.h"
#include "leave/engine/FormEntile.h"

namespace vh::leave {

namespace {

// The four objects live for one hand-over and are gone, in this order, before it returns, also
// when a step fails: nothing of the engine outlives the call or waits in an event queue.
struct HandOverObjects {
  std::unique_ptr<TFormCompany> company;
  std::unique_ptr<TFormMain> settings;
  std::unique_ptr<TFormEntile> engine;
  std::unique_ptr<TFormLVTRF> batch;
  ~HandOverObjects() {
    batch.reset();
    FormLVTRF = nullptr;
    engine.reset();
    FormEntile = nullptr;
    company.reset();
    FormCompany = nullptr;
    settings.reset();
    FormMain = nullptr;
  }
};

// The flag column becomes part of SQL text: only the two columns the import marks with are
// accepted, and only when EMPLOYEE has it.
QString checkedFlagColumn(db::Connection& connection, const QString& flag) {
  const QString name = flag.trimmed().toUpper();
  if ((name != QLatin1String("PCB_CODE") && name != QLatin1String("INTERFACE_FIELD")) ||
      !FieldExists(connection, QStringLiteral("EMPLOYEE"), name, !connection.IsDictionary()))
    throw db::DbError(QStringLiteral("The leave hand-over cannot use the flag column '%1' of EMPLOYEE").arg(flag));
  return name;
}

// Clears the marks (the empty text, which the layer treats as NULL): all of them after a complete batch, as the import expects; only those of
// the employees actually processed after a cancel; never those of an employee the batch
// reported (no setup, a failed step), so that the next hand-over takes them up again.
int clearMarks(db::Query& q, const QString& flag, const BatchOutcome& outcome) {
  const QStringList keep = outcome.Skipped + outcome.Failed;
  q.Close();
  q.clearParams();
  if (!outcome.Cancelled && keep.isEmpty()) {
    q.SQL = QStringList{QStringLiteral("UPDATE EMPLOYEE SET ") + flag + QStringLiteral("='' WHERE ") + flag +
                        QStringLiteral(" <> ''")};
    return q.ExecSQL();
  }
  QStringList clear = outcome.Processed;
  if (!outcome.Cancelled) {
    const std::set<QString> kept(keep.begin(), keep.end());
    clear.clear();
    db::Query marked(q.connection(), QStringLiteral("SELECT EMP_NO FROM EMPLOYEE WHERE ") + flag + QStringLiteral(" <> ''"));
    if (!q.connection()->IsDictionary()) marked.setTablePassword(QStringLiteral("EMPLOYEE"), TablePassword());
    marked.Open();
    for (marked.First(); !marked.Eof(); marked.Next()) {
      const QString emp = marked.FieldByName(QStringLiteral("EMP_NO")).AsString();
      if (!kept.count(emp)) clear << emp;
    }
  }
  q.SQL = QStringList{QStringLiteral("UPDATE EMPLOYEE SET ") + flag + QStringLiteral("='' WHERE EMP_NO=:EMP_NO")};
  int cleared = 0;
  for (const QString& emp : clear) {
    q.ParamByName(QStringLiteral("EMP_NO"), emp);
    cleared += q.ExecSQL();
  }
  return cleared;
}

}  // namespace

HandOverResult RunLeaveHandOver(const HandOverRequest& request) {
  const QDate today = request.Today.isValid() ? request.Today : QDate::currentDate();
  const QString period = today.toString(QStringLiteral("yyyyMM"));
  auto log = [&](const QString& line) {
    if (request.LogLine) request.LogLine(line);
  };
  HandOverObjects o;

  o.company = std::make_unique<TFormCompany>();
  FormCompany = o.company.get();
  o.company->PointAt(request.ConnectPath);
  o.company->AdsConnection1.connect();
  o.company->PAYROLL.connect();
  const QString flag = checkedFlagColumn(o.company->AdsConnection1, request.FlagField);

  o.settings = std::make_unique<TFormMain>();
  FormMain = o.settings.get();

  o.engine = std::make_unique<TFormEntile>(*o.settings, o.company->AdsConnection1, period);
  FormEntile = o.engine.get();
  o.engine->Key.ProcessPeriod = period;
  o.engine->LocateLeaveSetup();

  db::Query& employees = o.engine->wwTableEmployee;
  employees.Close();
  employees.SQL.clear();
  AddEmployeeSelectSQL(employees, true);
  employees.SQL << QStringLiteral("where ") + flag + QStringLiteral(" <> '' ") << QStringLiteral("order by employee.emp_no");
  employees.Open();

  o.batch = std::make_unique<TFormLVTRF>(*o.engine, o.company->PAYROLL);
  FormLVTRF = o.batch.get();
  o.batch->ReportError = request.ReportError;
  o.batch->EmployeeSteps = request.EmployeeSteps;
  o.batch->Today = today;
  db::Query& list = o.batch->TableEmployee;
  list.Close();
  list.SQL = QStringList{
      QStringLiteral("SELECT EMP_NO,EMP_NAME,hired_date FROM EMPLOYEE WHERE  (TERMINATION_DATE IS NULL OR TERMINATION_DATE>=:DATE)"),
      QStringLiteral("AND  ") + flag + QStringLiteral(" <> '' "), QStringLiteral("order by employee.emp_no")};

  HandOverResult result;
  result.Batch = o.batch->LeaveBatchProcess(period);
  const BatchOutcome& b = result.Batch;
  log(QStringLiteral("Leave entitlement period %1: %2 processed, %3 skipped, %4 failed%5")
          .arg(b.Period)
          .arg(b.Processed.size())
          .arg(b.Skipped.size())
          .arg(b.Failed.size())
          .arg(b.Cancelled ? QStringLiteral(", cancelled") : QString()));
  result.MarksCleared = clearMarks(list, flag, b);
  return result;
}

QStringList TablesOfHandOver() {
  return {QStringLiteral("EMPLOYEE"), QStringLiteral("EMPENT"),   QStringLiteral("EMP_LVTX"), QStringLiteral("LEAV_TRX"),
          QStringLiteral("EMPLEAVE"), QStringLiteral("EMPLIEU"),  QStringLiteral("LEAVESET"), QStringLiteral("ALLOCATE"),
          QStringLiteral("CODE"),     QStringLiteral("LVMATRIX"), QStringLiteral("LV_HIST"),  QStringLiteral("FAMILY"),
          QStringLiteral("PGRP_HDR"), QStringLiteral("PGRP_TRX"), QStringLiteral("USERAUDIT"), QStringLiteral("P_HIST1"),
          QStringLiteral("FCL_SCHEME"), QStringLiteral("CUSTOM")};
}

}  // namespace vh::leave
