// The batch over the marked employees.
#include "leave/batch/LeaveBatch.h"

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/CoreErrors.h"
#include "core/ProgBar.h"
#include "leave/engine/FormEntile.h"
#include "leave/year/LeaveYear.h"

namespace vh::leave {

TFormLVTRF* FormLVTRF = nullptr;

TFormLVTRF::TFormLVTRF(TFormEntile& engine, db::Connection& payroll, QWidget* parent) : QWidget(parent), Engine(engine) {
  setObjectName(QStringLiteral("FormLVTRF"));
  setWindowTitle(QStringLiteral("FormEmptrf"));
  TableEmployee.setConnection(&payroll);
  TableEmployee.SQL = QStringList{QStringLiteral("SELECT EMP_NO,EMP_NAME,hired_date FROM EMPLOYEE"),
                                  QStringLiteral("WHERE  (TERMINATION_DATE IS NULL OR TERMINATION_DATE>=:DATE)")};
  TableEmpLeave.setConnection(&payroll);
  TableEmpLeave.TableName = QStringLiteral("EMPENT");
  TableEmpLeave.setIndexFieldNames(QStringLiteral("EMPCODE"));
  AdsQuery1.setConnection(&payroll);
  AdsQuery1.SQL = QStringList{QStringLiteral("SELECT EMPCODE FROM EMPLEAVE WHERE EMPCODE=:EMPCODE AND LEAVE_CODE='NPL'"),
                              QStringLiteral("AND ((START_DATE>=:DATE1 AND START_DATE<=:DATE2) OR (END_DATE>=:DATE1 AND END_DATE<=:DATE2))")};
}

TFormLVTRF::~TFormLVTRF() = default;

void TFormLVTRF::report(const QString& empNo, const QString& text) {
  if (ReportError) ReportError(QStringLiteral("Employee# ") + empNo + u' ' + text);
}

void TFormLVTRF::RunEmployeeSteps(TFormEntile& engine) {
  engine.UpdateEmployeeEntitlement(false);
  engine.RecalculateTaken(QStringLiteral("0000"), QStringLiteral("ZZZZ"));
}

BatchOutcome TFormLVTRF::LeaveBatchProcess(QString Period) {
  Engine.TableEntOld.Open();
  if (Period.isEmpty()) Period = (Today.isValid() ? Today : QDate::currentDate()).toString(QStringLiteral("yyyyMM"));
  bool ok = false;
  const int year = Period.left(4).toInt(&ok);
  if (!ok || Period.left(4).size() < 4) throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Period.left(4)));

  db::Connection& payroll = *TableEmployee.connection();
  TableEmployee.Close();
  if (!payroll.IsDictionary()) TableEmployee.setTablePassword(QStringLiteral("EMPLOYEE"), TablePassword());
  TableEmployee.ParamByName(QStringLiteral("date"), QDate(year, 1, 1));
  TableEmpLeave.Close();
  TableEmployee.Open();
  TableEmpLeave.Open();
  if (!Engine.wwTableEmployee.Active()) Engine.wwTableEmployee.Open();

  // The leave codes do not change while the batch runs: their look-ups are held for it.
  struct HoldLookups {
    TFormEntile& e;
    explicit HoldLookups(TFormEntile& engine) : e(engine) {
      e.Held = {};
      e.Held.On = true;
    }
    ~HoldLookups() { e.Held = {}; }
  } holdLookups(Engine);

  BatchOutcome out;
  out.Period = Period;
  EmployeeCount = static_cast<std::uint16_t>(TableEmployee.RecordCount());
  db::Connection& engineDb = *Engine.wwTableEmployee.connection();

  TableEmployee.First();
  while (!TableEmployee.Eof() && StepProgress()) {
    const QString empNo = TableEmployee.FieldByName(QStringLiteral("emp_no")).AsString();
    const QDate hired = TableEmployee.FieldByName(QStringLiteral("hired_date")).AsDate();
    Engine.BeginEmployee(empNo);
    ShowProgress(EmployeeCount, QStringLiteral("Update Employee Leave Entitlement record : ") + empNo);

    // Each employee's writes are one unit: an employee whose steps raise leaves nothing half done,
    // keeps his mark, and the batch goes on with the next. A write the database refused inside a
    // transaction the batch did not open (the import's file set) fails that transaction: the
    // failure goes to its owner, who takes it back whole.
    engineDb.beginTransaction();
    bool unitOpen = true;
    auto closeUnit = [&] {
      engineDb.commit();
      unitOpen = false;
    };
    try {
      // The employee first, then the setup: the setup lookup reads the employee's row.
      if (!Engine.PositionEmployee(empNo)) {
        closeUnit();
        report(empNo, QStringLiteral("is not among the marked employees of the leave engine; not processed"));
        out.Skipped << empNo;
        TableEmployee.Next();
        continue;
      }
      Engine.Key.ProcessPeriod = Period;
      bool found = Engine.LocateLeaveSetup();
      // Hired after the period's leave year: the leave year of the hire month.
      const QDate setupEnd =
          Engine.wwTableLVset.IsEmpty() ? QDate() : Engine.wwTableLVset.FieldByName(QStringLiteral("end_date")).AsDate();
      if (hired.isValid() && setupEnd.isValid() && setupEnd < hired) {
        Engine.Key.ProcessPeriod = hired.toString(QStringLiteral("yyyyMM"));
        found = Engine.LocateLeaveSetup();
      }
      if (!found) {
        // Never priced with the values of another period's or another employee's setup.
        closeUnit();
        report(empNo, kNoSetupMessage + Engine.Key.ProcessPeriod);
        out.Skipped << empNo;
        TableEmployee.Next();
        continue;
      }
      ShowProgress(EmployeeCount, QStringLiteral("ReCalculate Employee Leave taken record : ") + empNo);
      // The engine's lines name the employee themselves.
      Engine.ReportError = [this](const QString& text) {
        if (ReportError) ReportError(text.trimmed());
      };
      // The employee's ledger months are held while his steps run and written once at the end.
      Engine.Ledger.Hold();
      (EmployeeSteps ? EmployeeSteps : RunEmployeeSteps)(Engine);
      Engine.Ledger.WriteHeld();
      Engine.ReportError = nullptr;
      closeUnit();
      out.Processed << empNo;
    } catch (const std::exception& e) {
      Engine.ReportError = nullptr;
      Engine.Ledger.DropHeld();
      if (unitOpen) engineDb.rollback();
      if (engineDb.transactionFailed()) throw;
      report(empNo, QString::fromUtf8(e.what()));
      out.Failed << empNo;
    }
    TableEmployee.Next();
  }
  out.Cancelled = !TableEmployee.Eof();
  return out;
}

}  // namespace vh::leave
