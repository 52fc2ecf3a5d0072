// The database transfer: the steps of the "&Transfer" button, on the connection holder's
// connections, without a window.
#include "leave/batch/DatabaseTransfer.h"

#include <QFileInfo>
#include <QLineEdit>

#include <vector>

#include "core/Cipher.h"
#include "core/CoreErrors.h"
#include "core/DbRoutines.h"
#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/SettingsHolder.h"
#include "leave/batch/FormCompany.h"
#include "leave/batch/LeaveBatch.h"
#include "leave/engine/FormEntile.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

// Which source rows a table contributes.
enum class Window {
  // No WHERE clause: every source row is read.
  All,
  Children,    // EMP_CLD of employees still employed, from 1 January
  LeaveStart,  // EMPLEAVE from 1 January less 60 days
  FinPeriod,   // EMP_LVTX and EMPENT from the year on
  TrxDate,     // LEAV_TRX from 1 January less 60 days
  LieuDate,    // EMPLIEU from 1 January
};

// The tables of a group, in copy order. Every name that reaches SQL text comes from here.
// Employee: the column whose value makes one unit of work (none: the whole table is one unit).
// Key: the destination row the source row lands on.
struct TransferTable {
  const char* Name;
  // An empty string, tested by its first character, makes the whole table one unit of work.
  const char* Employee;
  // The target's index is built from these names joined by ';', and CopyTransferRow reads that
  // index back to fetch the source values in the same order.
  std::vector<const char*> Key;
  Window Rows;
};

// ALLOCATE belongs to the group but is never copied. LEAVESET lands on PERIOD and SCHEME: a
// period holds one setup row per scheme, and a key on PERIOD alone would fold them into one.
const std::vector<TransferTable> kEmployeeGroup = {
    {"EMPLOYEE", "EMP_NO", {"EMP_NO"}, Window::All},
    {"EMP_OTH", "EMP_NO", {"EMP_NO", "YEAR"}, Window::All},
    {"PGRP_HDR", "", {"PAY_GROUP", "YEAR"}, Window::All},
    {"PGRP_TRX", "", {"PAY_GROUP", "YEAR", "PERIOD"}, Window::All},
    {"LEAVESET", "", {"PERIOD", "SCHEME"}, Window::All},
    {"EMPMISC", "EMP_NO", {"EMP_NO"}, Window::All},
    {"EMPLOYMT", "EMP_NO", {"EMP_NO"}, Window::All},
    {"EMP_CLD", "EMP_NO", {"EMP_NO", "DATE"}, Window::Children},
    {"FAMILY", "EMP_CODE", {"EMP_CODE", "NAME"}, Window::All},
    {"EMP_PROS", "EMP_CODE", {"EMP_CODE", "PAY_EFFECTIVE_DATE"}, Window::All},
};

// EMPLEAVE lands on its employee too: START_DATE and ID alone could meet another employee's
// application and move it to this one.
const std::vector<TransferTable> kLeaveGroup = {
    {"EMPLEAVE", "EMPCODE", {"EMPCODE", "START_DATE", "ID"}, Window::LeaveStart},
    {"EMP_LVTX", "EMPCODE", {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH"}, Window::FinPeriod},
    {"EMPENT", "EMPCODE", {"EMPCODE", "FIN_PERIOD", "LEAVE_CODE"}, Window::FinPeriod},
    {"LEAV_TRX", "EMPCODE", {"LEAVE_CODE", "EMPCODE", "DATE", "ID"}, Window::TrxDate},
    {"EMPLIEU", "EMP_NO", {"EMP_NO", "LEAVE_CODE", "LEAVE_DATE"}, Window::LieuDate},
};

// Fields the self-service database keeps as it has them.
const QStringList kKeptFields = {
    QStringLiteral("E_PASS"),           QStringLiteral("APPLYSTP"),        QStringLiteral("RELIEFGRP"),
    QStringLiteral("SUPERVISOR_CODE"),  QStringLiteral("SUPERVISOR_CODE2"), QStringLiteral("SUPERVISOR_CODE3"),
    QStringLiteral("STIN"),             QStringLiteral("STIN2"),           QStringLiteral("STIN3"),
    QStringLiteral("CHILD_MAX_DAY"),    QStringLiteral("QUERYRP"),         QStringLiteral("QUERYRP2"),
    QStringLiteral("CHKLVREP"),         QStringLiteral("ADV_ON")};
// These fields are written as "0" on every copied row of any table that has them.
const QStringList kWageFields = {QStringLiteral("BASE_WAGE"), QStringLiteral("TOT_WAGES"), QStringLiteral("INCREMENT")};

// Names are double-quoted so that SQL reads them as identifiers, even reserved words such as DATE.
QString quoted(const char* name) { return u'"' + QString::fromLatin1(name) + u'"'; }

// Only these types are zeroed by the amounts rule in CopyTransferRow.
bool isFloat(db::FieldType t) {
  return t == db::FieldType::Float || t == db::FieldType::Numeric || t == db::FieldType::Money;
}

// One field's value into another, by the destination's type.
void copyValue(db::Field& src, db::Field& dst) {
  // A null source clears a non-text destination. A text or memo destination instead receives the
  // source's string form.
  if (src.IsNull() && dst.DataType() != db::FieldType::Text && dst.DataType() != db::FieldType::Memo) {
    dst.Clear();
    return;
  }
  switch (dst.DataType()) {
    case db::FieldType::Text:
    case db::FieldType::Memo: dst.SetAsString(src.AsString()); break;
    case db::FieldType::Integer: dst.SetAsInteger(src.AsInteger()); break;
    case db::FieldType::Money: dst.SetAsCurrency(src.AsCurrency()); break;
    case db::FieldType::Float:
    case db::FieldType::Numeric: dst.SetAsFloat(src.AsFloat()); break;
    case db::FieldType::Date: dst.SetAsDate(src.AsDate()); break;
    case db::FieldType::DateTime: dst.SetAsDateTime(src.AsDateTime()); break;
    case db::FieldType::Logical: dst.SetAsBoolean(src.AsBoolean()); break;
    // Types not listed get the raw value unchanged.
    default: dst.SetValue(src.Value()); break;
  }
}

// The result is "FIELD1 a FIELD2 b FIELD3 c", with a blank value for any missing field. For a
// two-field row E1, X it gives "FIELD1 E1 FIELD2 X FIELD3 ". It is used only in the message for a
// failed post.
QString firstValues(db::Dataset& ds) {
  QString out;
  for (int i = 0; i < 3; ++i)
    out += (i == 0 ? QStringLiteral("FIELD1 ") : QStringLiteral(" FIELD%1 ").arg(i + 1)) +
           (i < ds.FieldCount() ? ds.FieldAt(i).AsString() : QString());
  return out;
}

// Encrypted tables of a free-table database open with the transfer's table password.
void nameQueryPassword(db::Connection& c, const QString& table, db::Query& q) {
  // Connections bound to a dictionary get no table password.
  if (!c.IsDictionary() && c.isEncrypted(table)) q.setTablePassword(table, Secrets::queryPassword());
}
void nameQueryPassword(db::Connection& c, const QString& table, db::Table& t) {
  if (!c.IsDictionary() && c.isEncrypted(table)) t.Password = Secrets::queryPassword();
}

// A blank path gives an empty string, and so does a file that does not exist, because
// canonicalFilePath returns empty then. In either case the sameness check in Transfer is skipped.
QString canonicalDatabase(const QString& path) {
  return path.trimmed().isEmpty() ? QString() : QFileInfo(db::databaseFileFor(path)).canonicalFilePath();
}

}  // namespace

// The engine objects and the globals the engine finds them by live for one transfer.
struct TDatabaseTransfer::Run {
  TDatabaseTransfer& T;
  // Member initialisers run before the constructor body, so these hold the globals as they were
  // before the transfer replaced FormCompany.
  TFormCompany* savedCompany = FormCompany;
  TFormMain* savedMain = FormMain;
  TFormEntile* savedEngine = FormEntile;
  explicit Run(TDatabaseTransfer& t) : T(t) { FormCompany = &T.Holder; }
  // The destructor runs on every return or exception leaving Transfer. It closes the tables and
  // the engine first, then restores the three globals.
  ~Run() {
    T.Setup.Close();
    T.LeaveSet.Close();
    T.releaseEngine();
    CloseProgress();
    FormCompany = savedCompany;
    FormMain = savedMain;
    FormEntile = savedEngine;
  }
};

TDatabaseTransfer::TDatabaseTransfer(TFormCompany& holder) : Holder(holder) {}
TDatabaseTransfer::~TDatabaseTransfer() { releaseEngine(); }

void TDatabaseTransfer::releaseEngine() {
  // A global is cleared only while it still points at this object, so a value set elsewhere is
  // kept. Clearing happens before the reset, so the global never points at freed memory.
  if (Engine && FormEntile == Engine.get()) FormEntile = nullptr;
  Engine.reset();
  if (Settings && FormMain == Settings.get()) FormMain = nullptr;
  Settings.reset();
}

void TDatabaseTransfer::show(const QString& text) {
  // The text is recorded in the outcome only during a Transfer call. The warning dialog is shown
  // either way.
  if (Out) Out->Messages << text;
  dialogs::showMessage(text, dialogs::Icon::Warning);
}

void TDatabaseTransfer::status(const QString& text) {
  if (Status) Status(text);
}

bool TDatabaseTransfer::pointAt(db::Connection& c, const QString& path, const QString& label) {
  // The old connection is dropped first. On failure the shown text is the error, the label and the
  // path, and false stops the caller.
  c.disconnect();
  c.ConnectPath = path;
  try {
    c.connect();
  } catch (const std::exception& e) {
    show(QString::fromUtf8(e.what()) + label + path);
    return false;
  }
  return true;
}

TransferOutcome TDatabaseTransfer::Transfer(const TransferRequest& request) {
  TransferOutcome out;
  // Out points at this local outcome only for the call. clearOut resets it on any exit, so show
  // and the report lambdas never write to a dead object.
  Out = &out;
  struct ClearOut {
    TransferOutcome*& p;
    ~ClearOut() { p = nullptr; }
  } clearOut{Out};
  Run run(*this);

  const QString selfService = request.SelfServicePath;
  const QString payrollPath = request.PayrollPath;
  const QString period = request.Period;

  // One file on both sides would delete leave days from the very table they are read from.
  const QString a = canonicalDatabase(selfService), b = canonicalDatabase(payrollPath);
  // Both paths must resolve to an existing file for this check to apply.
  if (!a.isEmpty() && a == b) {
    show(QStringLiteral("The payroll and self-service folders name the same database: ") + payrollPath);
    return out;
  }
  // Without both databases nothing that follows means anything: the transfer stops here.
  if (!pointAt(Holder.PAYROLL, payrollPath, QStringLiteral(" PAYROLL.ConnectPath "))) return out;
  if (!pointAt(Holder.AdsConnection1, selfService, QStringLiteral(" AdsConnection1.ConnectPath "))) return out;

  // SETUP and LEAVESET are opened on the self-service side. CopyTransferRow updates SETUP rows,
  // and the year's leave setup is looked up in LEAVESET.
  Setup.setConnection(&Holder.AdsConnection1);
  Setup.TableName = QStringLiteral("SETUP");
  Setup.setIndexFieldNames(QStringLiteral("Empid;Empcom"));
  Setup.Open();
  LeaveSet.setConnection(&Holder.AdsConnection1);
  LeaveSet.TableName = QStringLiteral("LEAVESET");
  LeaveSet.setIndexFieldNames(QStringLiteral("PERIOD;SCHEME"));
  LeaveSet.Open();
  bool ok = false;
  const QString yearText = period.left(4);
  Year = yearText.toInt(&ok);
  // A period beginning "2024" gives Year 2024. Text shorter than four characters, or not numeric,
  // throws out of Transfer, and Run restores the globals.
  if (!ok || yearText.size() < 4) throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(yearText));

  // Only the year text is supplied as the key, on the PERIOD;SCHEME index.
  if (!LeaveSet.FindKey({yearText})) throw db::DbError(QStringLiteral("Leave Setup not found for year ") + QString::number(Year));
  const QString category = LeaveSet.FieldByName(QStringLiteral("CATEGORY")).AsString();
  // CATEGORY "C" picks category_code and "L" picks LEAVE_SCHEME. Any other value, including empty,
  // picks job_grade_code. CopyTransferRow compares this column to decide on recomputing.
  SchemeField = category == QLatin1String("C")   ? QStringLiteral("category_code")
                : category == QLatin1String("L") ? QStringLiteral("LEAVE_SCHEME")
                                                 : QStringLiteral("job_grade_code");

  if (request.UpdateSelfService) {
    try {
      // A failure here is shown and the transfer goes on.
      copyCodes();
    } catch (const std::exception& e) {
      show(QStringLiteral("Error Code 1 ") + QString::fromUtf8(e.what()));
    }
  }

  // Engine and batch errors gather in Reports and are shown together in one message at the end.
  auto report = [&out](const QString& line) { out.Reports << line; };
  try {
    // The settings and engine are installed as the FormMain and FormEntile globals, through which
    // the engine code finds them. releaseEngine clears those globals again.
    Settings = std::make_unique<TFormMain>();
    FormMain = Settings.get();
    Engine = std::make_unique<TFormEntile>(*Settings, Holder.AdsConnection1, period);
    FormEntile = Engine.get();
    Engine->ReportError = report;
    Engine->Key.ProcessPeriod = period;
    db::Query& employees = Engine->wwTableEmployee;
    try {
      employees.Close();
      employees.SQL.clear();
      AddEmployeeSelectSQL(employees);
      employees.SQL << QStringLiteral("order by employee.emp_no");
      employees.Open();
      // The option is trimmed and upper-cased. "CLAIM RECORD" skips the employee tables, "EMPLOYEE
      // RECORD" skips the claims, and any other value runs both.
      const QString option = request.Option.trimmed().toUpper();
      if (option != QLatin1String("CLAIM RECORD")) SyncTableGroup(selfService, QStringLiteral("EMPLOYEE"));
      if (option != QLatin1String("EMPLOYEE RECORD")) TransferClaims(selfService);
      // The employee query is reopened if it was left closed, so the entitlement step below finds
      // it open.
      if (!employees.Active()) employees.Open();
      Engine->Key.ProcessPeriod = period;
    } catch (const std::exception& e) {
      // This inner handler adds the employee query's SQL to the message. The outer one catches
      // failures in building the engine. Both only show the error and continue.
      show(QString::fromUtf8(e.what()) + QStringLiteral(" SQL ") + employees.sqlText());
    }
  } catch (const std::exception& e) {
    show(QString::fromUtf8(e.what()));
  }

  status(QStringLiteral("Perform Leave Entitlement"));
  if (request.UpdateSelfService) {
    try {
      // A null engine means construction failed above; the throw makes that failure show as Error
      // Code 3.
      if (!Engine) throw db::DbError(QStringLiteral("The leave engine could not be created"));
      TFormLVTRF batch(*Engine, Holder.PAYROLL);
      // FormLVTRF points at this stack object only while it lives; clearBatch nulls it on every
      // exit.
      FormLVTRF = &batch;
      struct ClearBatch {
        ~ClearBatch() { FormLVTRF = nullptr; }
      } clearBatch;
      batch.ReportError = report;
      batch.LeaveBatchProcess(period);
    } catch (const std::exception& e) {
      show(QStringLiteral("Error Code 3 ") + QString::fromUtf8(e.what()));
    }
  }

  if (request.UpdatePasswords) {
    try {
      UpdateEmployeePasswords();
    } catch (const std::exception& e) {
      show(QStringLiteral("Error Code 4 ") + QString::fromUtf8(e.what()));
    }
  }

  if (CloseScreen) CloseScreen();
  // This step is outside any handler, so its exceptions leave Transfer.
  if (request.UpdateSupervisor) UpdateSupervisors();

  // The engine and the self-service tables are done with before the connections change sides.
  Setup.Close();
  LeaveSet.Close();
  releaseEngine();

  // The leave records come back: the payroll's leave days from 1 January less 60 days are
  // replaced, employee by employee, by the self-service database's (see SyncTableGroup).
  Holder.AdsConnection1.disconnect();
  Holder.AdsConnection1.ConnectPath = payrollPath;
  Holder.AdsConnection1.connect();
  Holder.PAYROLL.disconnect();
  Holder.PAYROLL.ConnectPath = selfService;
  Holder.PAYROLL.connect();
  SyncTableGroup(payrollPath, QStringLiteral("LEAVE"));

  Holder.PAYROLL.disconnect();
  Holder.AdsConnection1.disconnect();
  if (!out.NoPassword.isEmpty())
    show(QStringLiteral("%1 employee(s) have no self-service password; none was set for them: %2")
             .arg(out.NoPassword.size())
             .arg(out.NoPassword.join(QStringLiteral(", "))));
  if (!out.Reports.isEmpty()) show(out.Reports.join(u'\n'));
  out.CompanyId = CompanyId;
  // The early returns above never reach this line, and an exception from the final steps skips it
  // too.
  out.Completed = true;
  return out;
}

// Only rows missing from the target are appended, with five fields each. Category LEA is never
// copied, and rows already present by CATEGORY and CODE are left as they are.
void TDatabaseTransfer::copyCodes() {
  status(QStringLiteral("update CODE Table to Target Database "));
  db::Table source(&Holder.PAYROLL, QStringLiteral("CODE"));
  source.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  db::Table target(&Holder.AdsConnection1, QStringLiteral("CODE"));
  target.setIndexFieldNames(QStringLiteral("CATEGORY;CODE"));
  source.Open();
  target.Open();
  for (source.First(); !source.Eof(); source.Next()) {
    const QString cat = source.FieldByName(QStringLiteral("CATEGORY")).AsString();
    const QString code = source.FieldByName(QStringLiteral("CODE")).AsString();
    ShowProgress(100, QStringLiteral("Process data : ") + code);
    if (cat == QLatin1String("LEA") || target.FindKey({cat, code})) continue;
    target.Append();
    for (const char* f : {"CATEGORY", "CODE", "DESC", "METHOD", "DAY"})
      copyValue(source.FieldByName(QLatin1String(f)), target.FieldByName(QLatin1String(f)));
    target.Post();
  }
  CloseProgress();
}

void TDatabaseTransfer::SyncTableGroup(const QString& folder, const QString& group) {
  // Any group name other than "EMPLOYEE" selects the leave tables.
  const bool employeeGroup = group == QLatin1String("EMPLOYEE");
  const std::vector<TransferTable>& tables = employeeGroup ? kEmployeeGroup : kLeaveGroup;
  // The copy always runs from PAYROLL to AdsConnection1; Transfer swaps the connections to reverse
  // the direction.
  db::Connection& from = Holder.PAYROLL;
  db::Connection& to = Holder.AdsConnection1;
  const QDate yearStart(Year, 1, 1);
  // Only CopyTransferRow fills this, and only for the EMPLOYEE table.
  std::set<QString> recalc;  // employees whose leave depends on what changed

  // Employees whose rows were copied stay recomputed even when a later table fails.
  auto recomputeChanged = [&] {
    // The employee query is reopened before recomputing, so the engine reads the copied rows. A
    // failure for one employee is reported and does not stop the others.
    if (!Engine || recalc.empty()) return;
    Engine->wwTableEmployee.Close();
    Engine->wwTableEmployee.Open();
    for (const QString& emp : recalc) {
      try {
        RecalcEmployeeLeave(emp);
      } catch (const std::exception& e) {
        if (Out) Out->Reports << QStringLiteral("Employee# %1 leave entitlement not recomputed: %2").arg(emp, QString::fromUtf8(e.what()));
      }
    }
  };

  try {
    for (const TransferTable& t : tables) {
      const QString name = QString::fromLatin1(t.Name);
      db::Query source(&from);
      QString where;
      std::map<QString, QVariant> params;
      switch (t.Rows) {
        case Window::All: break;
        case Window::Children:
          // This window uses its own join. The one DATE parameter bounds both the child date and
          // the termination date, and both tables' passwords are named below.
          source.setSql(QStringLiteral(
              "SELECT EMP_CLD.* FROM EMPLOYEE,EMP_CLD WHERE EMP_CLD.\"DATE\" >=:DATE AND EMPLOYEE.EMP_NO=EMP_CLD.EMP_NO AND "
              "(TERMINATION_DATE IS NULL OR TERMINATION_DATE>=:DATE) ORDER BY EMP_CLD.EMP_NO"));
          params[QStringLiteral("DATE")] = yearStart;
          break;
        case Window::LeaveStart:
          where = QStringLiteral(" WHERE start_date >=:START_DATE");
          // For Year 2024 this binds 2023-11-02, which is 1 January less 60 days.
          params[QStringLiteral("START_DATE")] = yearStart.addDays(-60);
          break;
        case Window::FinPeriod:
          where = QStringLiteral(" WHERE \"FIN_PERIOD\" >=:FIN_PERIOD");
          // The year is bound as text.
          params[QStringLiteral("FIN_PERIOD")] = QString::number(Year);
          break;
        case Window::TrxDate:
          where = QStringLiteral(" WHERE \"DATE\" >=:START_DATE");
          params[QStringLiteral("START_DATE")] = yearStart.addDays(-60);
          break;
        case Window::LieuDate:
          where = QStringLiteral(" WHERE LEAVE_DATE >=:START_DATE");
          params[QStringLiteral("START_DATE")] = yearStart;
          break;
      }
      const bool perEmployee = *t.Employee != '\0';
      // Ordering by the employee column keeps each employee's rows together, so each employee
      // forms one unit. For example: SELECT * FROM "EMPLEAVE" WHERE start_date >=:START_DATE ORDER
      // BY "EMPCODE".
      if (t.Rows != Window::Children)
        source.setSql(QStringLiteral("SELECT * FROM ") + quoted(t.Name) + where +
                      (perEmployee ? QStringLiteral(" ORDER BY ") + quoted(t.Employee) : QString()));
      for (auto& [k, v] : params) source.ParamByName(k, v);
      nameQueryPassword(from, name, source);
      if (t.Rows == Window::Children) nameQueryPassword(from, QStringLiteral("EMPLOYEE"), source);

      db::Table target(&to, name);
      QStringList key;
      for (const char* k : t.Key) key << QString::fromLatin1(k);
      target.setIndexFieldNames(key.join(u';'));
      nameQueryPassword(to, name, target);
      source.Open();
      target.Open();
      status(folder + u'\\' + name);

      // The payroll's leave days are replaced, not merged: each employee's are deleted in the
      // unit that copies the self-service database's back, so a failed copy leaves them whole.
      const bool replacesDays = t.Rows == Window::TrxDate;
      const QDate daysFrom = yearStart.addDays(-60);
      const QString empField = QString::fromLatin1(t.Employee);
      std::set<QString> copied;
      bool unitOpen = false;
      QString unitEmp;
      // Each unit is one transaction on the destination. For LEAV_TRX, that employee's rows from
      // daysFrom are deleted inside the same transaction, before any copy lands.
      auto openUnit = [&](const QString& emp) {
        to.beginTransaction();
        unitOpen = true;
        unitEmp = emp;
        copied.insert(emp);
        if (replacesDays)
          to.execSql(QStringLiteral("DELETE FROM LEAV_TRX WHERE EMPCODE=:EMP AND \"DATE\">=:DATE"),
                     {{QStringLiteral("EMP"), emp}, {QStringLiteral("DATE"), daysFrom}});
      };
      // This does nothing when no unit is open, so it is safe to call before the first row.
      auto commitUnit = [&] {
        if (!unitOpen) return;
        unitOpen = false;
        to.commit();
      };
      try {
        const int count = source.RecordCount();
        bool cancelled = false;
        for (source.First(); !source.Eof(); source.Next()) {
          // A new unit starts whenever the employee value changes. Tables without an employee
          // column always give an empty value, so the whole table is a single unit.
          const QString emp = perEmployee ? source.FieldByName(empField).AsString() : QString();
          if (!unitOpen || emp != unitEmp) {
            commitUnit();
            openUnit(emp);
          }
          ShowProgress(count, QStringLiteral("Transfer data in progress.. TALBE :") + name + QStringLiteral(" Employee# : ") +
                                  source.FieldAt(0).AsString());
          CopyTransferRow(source, target, name, employeeGroup, recalc);
          // A false return from StepProgress means the user cancelled.
          if (!StepProgress()) {
            cancelled = true;
            break;
          }
        }
        // Only the current employee's unit is rolled back. Earlier employees stay committed, and
        // the LEAV_TRX clean-up below is skipped.
        if (cancelled) {
          // The employee in hand is taken back whole; the next table follows.
          unitOpen = false;
          to.rollback();
          CloseProgress();
          continue;
        }
        commitUnit();
        // Employees the self-service database holds no leave days for in the window lose theirs
        // in the payroll, as a replacement means; only once every copy has landed.
        if (replacesDays) {
          db::Query held(&to, QStringLiteral("SELECT DISTINCT EMPCODE FROM LEAV_TRX WHERE \"DATE\">=:DATE"));
          held.ParamByName(QStringLiteral("DATE"), daysFrom);
          held.Open();
          QStringList gone;
          for (held.First(); !held.Eof(); held.Next()) {
            const QString emp = held.FieldAt(0).AsString();
            if (!copied.count(emp)) gone << emp;
          }
          held.Close();
          for (const QString& emp : gone) {
            openUnit(emp);
            commitUnit();
          }
        }
      } catch (...) {
        // A pending edit or append is cancelled and the open unit rolled back. The rethrow reaches
        // the outer handler, which still recomputes employees already changed.
        if (target.Active() && target.State() != db::DatasetState::Browse) target.Cancel();
        if (unitOpen) to.rollback();
        throw;
      }
    }
  } catch (...) {
    CloseProgress();
    recomputeChanged();
    throw;
  }
  CloseProgress();
  recomputeChanged();
}

void TDatabaseTransfer::CopyTransferRow(db::Dataset& source, db::Table& target, const QString& table, bool employeeGroup,
                                        std::set<QString>& recalc) {
  const bool isEmployee = table == QLatin1String("EMPLOYEE");
  std::vector<QVariant> key;
  // The lookup key holds the source's values for the target's index fields, in index order.
  for (const QString& f : target.IndexFieldNames().split(u';')) key.push_back(source.FieldByName(f).Value());
  const bool found = target.FindKey(key);
  const QString empNo = isEmployee ? source.FieldByName(QStringLiteral("EMP_NO")).AsString() : QString();

  if (found && isEmployee) {
    bool changed = false;
    // A difference, compared as text, in any of these dates or the scheme column marks the
    // existing employee for recomputing.
    for (const QString& f : {QStringLiteral("termination_date"), QStringLiteral("hired_date"), QStringLiteral("CHANGE_DATE"), SchemeField})
      if (source.FieldByName(f).AsString() != target.FieldByName(f).AsString()) changed = true;
    if (changed) recalc.insert(empNo);
    // The self-service accounts carry the employee's name and mail address.
    if (Setup.Active() && Setup.FindKey({empNo})) {
      // Every SETUP row with this Empid is updated, walking forward from the first match on the
      // Empid;Empcom index.
      while (!Setup.Eof() && Setup.FieldByName(QStringLiteral("Empid")).AsString() == empNo) {
        Setup.Edit();
        Setup.FieldByName(QStringLiteral("empname")).SetAsString(source.FieldByName(QStringLiteral("emp_name")).AsString());
        Setup.FieldByName(QStringLiteral("repemail")).SetAsString(source.FieldByName(QStringLiteral("EMAIL_AC_NO")).AsString());
        Setup.Post();
        Setup.Next();
      }
    }
  }
  if (found)
    target.Edit();
  else
    target.Append();

  // Fields are matched by name. Missing, calculated and AutoInc destinations are skipped, kept
  // fields keep the destination's value, and wage fields become "0".
  for (int i = 0; i < source.FieldCount(); ++i) {
    db::Field& src = source.FieldAt(i);
    db::Field* dst = target.FindField(src.FieldName());
    if (!dst || dst->IsCalculated() || dst->DataType() == db::FieldType::AutoInc) continue;
    const QString upper = dst->FieldName().toUpper();
    if (kKeptFields.contains(upper)) continue;
    if (kWageFields.contains(upper)) {
      dst->SetAsString(QStringLiteral("0"));
      continue;
    }
    copyValue(src, *dst);
  }
  // Amounts stay out of the self-service database, but for the employee record; the leave
  // records that come back keep theirs (lieu days among them).
  if (employeeGroup && !isEmployee)
    for (int i = 0; i < target.FieldCount(); ++i)
      if (isFloat(target.FieldAt(i).DataType()) && !target.FieldAt(i).IsCalculated()) target.FieldAt(i).SetAsFloat(0);
  if (table == QLatin1String("EMPLEAVE"))
    status(QStringLiteral("Process Table : EMPLEAVE  Start Date : ") + source.FieldByName(QStringLiteral("START_DATE")).AsString());

  try {
    target.Post();
  } catch (const std::exception& e) {
    // The message carries the first three values of both rows, and the edit is cancelled before
    // the rethrow so the table returns to browse state.
    const QString text = QString::fromUtf8(e.what()) + QStringLiteral("TblTarget ") + firstValues(target) + QStringLiteral("\n\r") +
                         QStringLiteral(" tblSource ") + firstValues(source);
    target.Cancel();
    throw db::DbError(text);
  }
  // A newly added employee is always recomputed.
  if (!found && isEmployee) recalc.insert(empNo);
}

void TDatabaseTransfer::RecalcEmployeeLeave(const QString& empNo) {
  if (!Engine) return;
  // The employee key must be set and the setup located before the entitlement update, which works
  // from both.
  Engine->Key.ProcessEmpNo = empNo;
  Engine->LocateLeaveSetup();
  Engine->UpdateEmployeeEntitlement(false);
}

void TDatabaseTransfer::TransferClaims(const QString& folder) {
  db::Table payroll(&Holder.PAYROLL, QStringLiteral("MEDICAL"));
  // Only approved claims not yet transferred are read, through a live query so each can be marked.
  db::Query claims(&Holder.AdsConnection1,
                   QStringLiteral("select * from medical where CLAIM_APPROVED=TRUE  and TRANSFER_TO_PAYROLL IS NULL "));
  claims.RequestLive = true;
  payroll.Open();
  claims.Open();
  status(folder + QStringLiteral("\\MEDICAL"));
  const int count = claims.RecordCount();
  ShowProgress(count, QStringLiteral("Transfer Claim data in progress.."));
  for (claims.First(); !claims.Eof(); claims.Next()) {
    if (!StepProgress()) break;
    // Marking follows a successful copy, so a claim whose copy throws stays unmarked and is picked
    // up by a later run. A cancel stops before the current claim is copied.
    CopyClaimRow(claims, payroll);
    claims.Edit();
    claims.FieldByName(QStringLiteral("TRANSFER_TO_PAYROLL")).SetAsBoolean(true);
    claims.Post();
  }
  CloseProgress();
}

void TDatabaseTransfer::CopyClaimRow(db::Dataset& claim, db::Table& payroll) {
  payroll.Append();
  for (int i = 0; i < claim.FieldCount(); ++i) {
    db::Field& src = claim.FieldAt(i);
    db::Field* dst = payroll.FindField(src.FieldName());
    // Fields are copied by name; missing and AutoInc destinations are skipped.
    if (!dst || dst->DataType() == db::FieldType::AutoInc) continue;
    copyValue(src, *dst);
  }
  try {
    payroll.Post();
  } catch (...) {
    payroll.Cancel();
    throw;
  }
}

void TDatabaseTransfer::UpdateSupervisors() {
  CompanyId.clear();
  db::Connection& companies = Holder.AdsConnection2;
  // Company codes come from MCOMPANY on the third connection, which is connected here if needed.
  if (!companies.IsConnected()) companies.connect();
  QStringList codes;
  {
    db::Table mcompany(&companies, QStringLiteral("MCOMPANY"));
    mcompany.setIndexFieldNames(QStringLiteral("COMPANY_CODE"));
    mcompany.Open();
    for (mcompany.First(); !mcompany.Eof(); mcompany.Next()) codes << mcompany.FieldByName(QStringLiteral("COMPANY_CODE")).AsString();
  }
  CompanyId = CompanyIdForPath(codes, Holder.AdsConnection1.ConnectPath);
  // With no company found, the loop still runs, but AddSelfServiceAccount creates no accounts.
  if (CompanyId.isEmpty()) show(QStringLiteral("Unable to locate Company ID!"));

  db::Connection& ss = Holder.AdsConnection1;
  db::Table setup(&ss, QStringLiteral("setup.ADT"));
  setup.setIndexFieldNames(QStringLiteral("EMPID"));
  db::Table employee(&ss, QStringLiteral("EMPLOYEE"));
  db::Table employmt(&ss, QStringLiteral("EMPLOYMT"));
  employmt.setIndexFieldNames(QStringLiteral("EMP_NO"));
  if (!ss.IsDictionary()) {
    // On a free-table connection, EMPLOYEE opens with the table password and EMPLOYMT with the
    // transfer's query password.
    employee.Password = TablePassword();
    employmt.Password = Secrets::queryPassword();
  }
  setup.Open();
  employee.Open();
  employmt.Open();
  ShowProgress(employee.RecordCount(), QStringLiteral("Updating Employee Supervisor table!"));
  for (employee.First(); !employee.Eof(); employee.Next()) {
    if (!StepProgress()) break;
    const QString emp = employee.FieldByName(QStringLiteral("EMP_NO")).AsString();
    // SHIFT_WORKER from the employment row is copied into is_svs_dispy_yr, only where an
    // employment row exists.
    if (employmt.FindKey({emp})) {
      employee.Edit();
      employee.FieldByName(QStringLiteral("is_svs_dispy_yr")).SetAsString(employmt.FieldByName(QStringLiteral("SHIFT_WORKER")).AsString());
      employee.Post();
    }
    AddSelfServiceAccount(employee, setup);
  }
  CloseProgress();
}

void TDatabaseTransfer::AddSelfServiceAccount(db::Table& employee, db::Table& setup) {
  const QString emp = employee.FieldByName(QStringLiteral("emp_no")).AsString();
  // Accounts are made only for employees whose IS_EPF_OLD is "T" and who have no SETUP row yet.
  if (employee.FieldByName(QStringLiteral("IS_EPF_OLD")).AsString() != QLatin1String("T") || setup.FindKey({emp})) return;
  // An account without its company would be an account of no company: none is made.
  if (CompanyId.isEmpty()) {
    if (Out) Out->Reports << QStringLiteral("Employee# %1 has no self-service account: the company is not known").arg(emp);
    return;
  }
  setup.Append();
  auto set = [&](const char* field, const QString& value) { setup.FieldByName(QLatin1String(field)).SetAsString(value); };
  set("EMPID", emp);
  set("EMPNAME", employee.FieldByName(QStringLiteral("emp_nAME")).AsString());
  set("Empcom", CompanyId);
  set("CAT", QStringLiteral("none"));
  set("SUBCODE", emp);
  set("repemail", employee.FieldByName(QStringLiteral("EMAIL_AC_NO")).AsString());
  set("mode", QStringLiteral("direct"));
  set("appflag", QStringLiteral("Y"));
  set("SUBCOM", CompanyId);
  set("ALIAS", employee.FieldByName(QStringLiteral("EMP_ALIAS")).AsString());
  set("CLAIM_HOD", QStringLiteral("T"));
  try {
    // A failed post is cancelled so the table is not left in append state, then rethrown.
    setup.Post();
  } catch (...) {
    setup.Cancel();
    throw;
  }
}

// Passwords go from the self-service database to the payroll as the self-service program keeps
// them; they are never shown, logged or made up. An employee without one keeps none.
void TDatabaseTransfer::UpdateEmployeePasswords() {
  db::Table ss(&Holder.AdsConnection1, QStringLiteral("EMPLOYEE"));
  db::Table pay(&Holder.PAYROLL, QStringLiteral("EMPLOYEE"));
  for (db::Table* t : {&ss, &pay}) {
    t->setIndexFieldNames(QStringLiteral("EMP_NO"));
    nameQueryPassword(*t->connection(), QStringLiteral("EMPLOYEE"), *t);
    t->Open();
  }
  const int count = ss.RecordCount();
  ShowProgress(count, QStringLiteral("Update Employee Password ..."));
  for (ss.First(); !ss.Eof(); ss.Next()) {
    if (!StepProgress()) break;
    // The check runs on the first row and stops the whole loop, so an empty table never triggers
    // it.
    if (!ss.HasField(QStringLiteral("E_PASS"))) {
      show(QStringLiteral("The self-service database has no password field E_PASS in EMPLOYEE: no password was updated"));
      break;
    }
    const QString emp = ss.FieldByName(QStringLiteral("EMP_NO")).AsString();
    // Employees found only in the self-service database are skipped.
    if (!pay.FindKey({emp})) continue;
    ShowProgress(count, QStringLiteral("Update Employee Password ") + emp);
    const QString pass = ss.FieldByName(QStringLiteral("E_PASS")).AsString();
    if (pass.isEmpty()) {
      if (Out) Out->NoPassword << emp;
      continue;
    }
    // An unchanged password is not rewritten.
    if (pay.FieldByName(QStringLiteral("E_PASS")).AsString() == pass) continue;
    pay.Edit();
    try {
      pay.FieldByName(QStringLiteral("E_PASS")).SetAsString(pass);
      pay.Post();
    } catch (...) {
      pay.Cancel();
      // The database's message may quote the value it refused.
      throw db::DbError(QStringLiteral("The password of employee# %1 could not be written to the payroll").arg(emp));
    }
  }
  CloseProgress();
}

QString CompanyIdForPath(const QStringList& companyCodes, const QString& connectPath) {
  // After the separators are unified, the path splits into segments, and a last segment ending
  // ".ADD" is also added without its extension. Codes are tried in list order and the trimmed code
  // is returned. For example, path D:\data\c01\LEAVE.ADD gives the parts D:, data, c01, LEAVE.ADD
  // and LEAVE, so " C01 " returns "C01".
  QStringList parts = QString(connectPath).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.last().endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive)) parts << parts.last().chopped(4);
  for (const QString& raw : companyCodes) {
    const QString code = raw.trimmed();
    if (code.isEmpty()) continue;
    for (const QString& p : parts)
      if (p.compare(code, Qt::CaseInsensitive) == 0) return code;
  }
  return {};
}

void SaveTransferFolders(db::Table& tableTrf, const QString& selfServicePath, const QString& payrollPath) {
  // An inactive table is left alone. In browse state an empty table gets a new row, and otherwise
  // the current row is edited. A table already in edit or insert state keeps that row.
  if (!tableTrf.Active()) return;
  if (tableTrf.State() == db::DatasetState::Browse) {
    if (tableTrf.IsEmpty())
      tableTrf.Append();
    else
      tableTrf.Edit();
  }
  // file1 holds the self-service path and file2 the payroll path.
  tableTrf.FieldByName(QStringLiteral("file1")).SetAsString(selfServicePath);
  tableTrf.FieldByName(QStringLiteral("file2")).SetAsString(payrollPath);
  tableTrf.Post();
}

}  // namespace vh::leave
