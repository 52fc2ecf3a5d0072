// The entitlement maintenance screen's logic. The ledger grid reads the work table WKEMPTX, a copy
// of the code's EMP_LVTX rows; edits are previewed there and written to EMPENT and EMP_LVTX only
// when saved. No transaction outlives a handler: a write lock held while the user looks at the
// screen would stop every other writer of the payroll database, the import's leave run included.
#include "leave/screens/EntitlementMaintenance.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

#include "core/AuditTrail.h"
#include "core/DateRoutines.h"
#include "core/DbRoutines.h"
#include "core/FormatSettings.h"
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "core/SettingsHolder.h"
#include "leave/year/AnniversarySpread.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceAllocation.h"
#include "leave/year/ServiceMonths.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

// The real ledger table; wwTableLVTX is pointed back at it when the screen closes or this object
// is destroyed, so other users of that dataset find it as they expect.
const QString kLedgerTable = QStringLiteral("EMP_LVTX.ADT");
// The work copy the grid reads; previews and the rebuild of a new row run against it, so that the
// real ledger is not touched until a save.
const QString kWorkTable = QStringLiteral("WKEMPTX.ADT");
// Index order of both ledger tables: rangeOn fixes the first three fields, and ShowLedgerMonth
// looks up all five.
const QString kLedgerIndex = QStringLiteral("FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH");

// The edit patterns of FULL ("[#][#][#][#][.][#][#]") and BF ("[-][#][#][#][.][#][#]").
const QString kFullPattern = QStringLiteral("^\\d{0,4}(\\.\\d{0,2})?$");
// Allows a leading minus and at most three whole digits, so a brought-forward balance may be
// negative, unlike FULL.
const QString kBfPattern = QStringLiteral("^-?\\d{0,3}(\\.\\d{0,2})?$");
// Used for CURRENT through EditForfeit; up to nine whole digits and four decimals, and negative
// values allowed.
const QString kForfeitPattern = QStringLiteral("^-?\\d{0,9}(\\.\\d{0,4})?$");

// Derived from std::runtime_error so that handler's catch of std::exception takes it, rolls back
// and shows its text as an error dialog.
struct HandlerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Aborts the current handler body; the text becomes the error message shown after the rollback.
[[noreturn]] void raise(const QString& text) { throw HandlerError(text.toStdString()); }

// Formats a field as a float with two decimals for the grid and month boxes, e.g. 3.5 gives
// "3.50".
QString amount(db::Dataset& ds, const char* field) {
  return FormatFloat(QStringLiteral("####0.00"), ds.FieldByName(QLatin1String(field)).AsFloat());
}

// Exact, case-sensitive comparison against each listed code.
bool isOneOf(const QString& code, std::initializer_list<const char*> list) {
  for (const char* c : list)
    if (code == QLatin1String(c)) return true;
  return false;
}

// These three codes may be picked even when their code row has no DAY value (see
// LeaveCodeCloseUp).
bool IsBasicLeaveCode(const QString& code) { return isOneOf(code, {"ANNU", "HOSP", "SICK"}); }

// Drops a pending Edit or Append; does nothing on a closed dataset or one already browsing, so it
// is safe to call before any lookup or close.
void cancelEdits(db::Dataset& ds) {
  if (ds.Active() && ds.State() != db::DatasetState::Browse) ds.Cancel();
}

// An invalid (null) date shows as an empty box rather than a placeholder text.
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Length of service

double ServiceLengthMonths(const ServiceLengthInput& in) {
  // Months are counted as year*12+month indexes; h is the hire month and E the end month, so E-h
  // is the number of whole month steps between them.
  const int c = in.CutOff;
  const int h = in.Hire.year() * 12 + in.Hire.month();
  // The end month is the process period unless the employee terminates within the leave year, in
  // which case the termination month is used, adjusted by the cut-off code.
  double E = in.PeriodYear * 12 + in.PeriodMonth;
  if (in.TermInYear) {
    const double t = in.TermYear * 12 + in.TermMonth;
    const int D = in.TermDay, DIM = in.TermMonthDays;
    // Each branch decides whether the termination month counts fully, half or not at all; cut-off
    // 97 counts D/30 of a month, e.g. day 12 gives t-1+0.4.
    if (c == 0 || c == 31) E = t;
    else if (c == 50) E = D >= 15 ? t : t - 1;
    else if (c == 88 || c == 96) E = D == DIM ? t : D >= 15 ? t - 0.5 : t - 1;
    else if (c == 90 || c == 99) E = D >= 15 ? t : t - 0.5;
    else if (c == 97) E = D >= 31 ? t : t - 1 + D / 30.0;
    else if (c == 98) E = D >= 15 ? t - 0.5 : t - 1;
    else E = D >= c ? t : t - 1;
  }
  // End before hire gives a negative count, returned as is; ServiceLengthText and
  // ServiceLengthLabel treat it as zero service.
  if (E - h < 0) return E - h;
  const int day = in.Hire.day();
  // Days left in the hire month, hire day included: hired on 20 June gives 30-20+1 = 11.
  const int R = in.Hire.daysInMonth() - day + 1;
  // The first-year rules below trim the hire month only when the hire falls in the calendar year
  // the leave year starts in.
  const bool firstYear = in.Hire.year() == in.YearStartYear;
  // Counts both end months inclusively: hired 10 Mar 2023, period Feb 2024, cut-off 0 gives E-h =
  // 11 and a result of 12.
  const double base = E - h + 1;
  if (c == 0 || c == 31) return base;
  // Cut-offs 98 and 99 take half a month off in the first year when fewer than 15 days remained
  // after the hire.
  if (c == 98 || c == 99) return base - (firstYear && R < 15 ? 0.5 : 0);
  // Cut-off 96 keeps the whole hire month for a hire on the 1st, half of it up to the 15th, none
  // after.
  if (c == 96) return day == 1 ? base : day <= 15 ? E - h + 0.5 : E - h;
  if (c == 90) return base - (firstYear && day < 15 ? 0.5 : 0);
  if (c == 88) return day <= 15 ? base : E - h + 0.5;
  // Any other cut-off is a day number: in the first year the hire month is dropped when fewer days
  // remained than the cut-off, e.g. c=20 with R=11 gives base-1.
  return base - (firstYear && c > R ? 1 : 0);
}

// Turns months into text via years rounded to two decimals: 18 months gives "1.50", whole "1",
// fraction 0.50*12 = 6, so "[ 1 years 6 months ]"; negative months show "[ 0 months ]".
QString ServiceLengthText(double months) {
  const double years = months < 0 ? 0 : months / 12;
  const QString text = FormatFloat(QStringLiteral("0.00"), years);
  // FormatFloat writes the configured decimal separator, so the split is on that separator rather
  // than on a fixed point.
  const qsizetype point = text.indexOf(FormatSettings::global().decimalSeparator());
  const QString whole = point < 0 ? text : text.left(point);
  const QString fraction = point < 0 ? QString() : text.mid(point + 1);
  const QString monthsText = FormatFloat(QStringLiteral("0"), (QStringLiteral("0.") + fraction).toDouble() * 12);
  if (whole.toInt() > 0) return QStringLiteral("[ ") + whole + QStringLiteral(" years ") + monthsText + QStringLiteral(" months ]");
  return QStringLiteral("[ ") + monthsText + QStringLiteral(" months ]");
}

// ---------------------------------------------------------------------------------------------
// Construction and units of work

EntitlementMaintenance::EntitlementMaintenance(TFormEntile& engine) : Engine(engine) {}

// Restores wwTableLVTX to the real ledger and its index if the screen left it on the work table;
// every exception is swallowed because a destructor must not throw.
EntitlementMaintenance::~EntitlementMaintenance() {
  try {
    if (Engine.wwTableLVTX.TableName != kLedgerTable) {
      cancelEdits(Engine.wwTableLVTX);
      Engine.wwTableLVTX.Close();
      Engine.wwTableLVTX.TableName = kLedgerTable;
      Engine.wwTableLVTX.setIndexFieldNames(kLedgerIndex);
    }
  } catch (...) {
  }
}

// Runs one user action in one transaction: messages the engine reports are collected instead of
// shown, a thrown std::exception cancels pending edits and rolls back, then the error and the
// collected warnings are shown and the result tells whether the body completed.
template <typename F>
bool EntitlementMaintenance::handler(F&& body) {
  db::Connection& con = *Engine.wwTableEnt.connection();
  // The engine's report hook is swapped only for the body's duration and put back afterwards, so
  // reports outside a handler go wherever they went before.
  auto previous = Engine.ReportError;
  Engine.ReportError = [this](const QString& text) { reports_ << text.trimmed(); };
  bool ok = true;
  QString error;
  con.beginTransaction();
  try {
    body();
    con.commit();
  } catch (const std::exception& ex) {
    ok = false;
    error = QString::fromUtf8(ex.what());
    // Pending edits are cancelled before the rollback so no half-filled record is posted later
    // against restored data.
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&Engine.wwTableEnt), static_cast<db::Dataset*>(&Engine.wwTableLVTX),
                            static_cast<db::Dataset*>(&Engine.AdsTable1)})
      cancelEdits(*ds);
    con.rollback();
  }
  Engine.ReportError = previous;
  // The error dialog comes first, then the warnings the body collected before it failed.
  if (!error.isEmpty()) dialogs::showMessage(error, dialogs::Icon::Error);
  flushReports();
  return ok;
}

// All collected lines are shown in a single warning dialog; the list is cleared before showing, so
// a report raised while the dialog is up starts a fresh list.
void EntitlementMaintenance::flushReports() {
  if (reports_.isEmpty()) return;
  const QString text = reports_.join(u'\n');
  reports_.clear();
  dialogs::showMessage(text, dialogs::Icon::Warning);
}

// The table is closed and reopened only when it points at another table or is closed; otherwise
// only its edits are cancelled, and in both cases the range is set again to the current key.
void EntitlementMaintenance::pointLedgerAt(const QString& table) {
  db::Table& t = Engine.wwTableLVTX;
  cancelEdits(t);
  if (t.TableName != table || !t.Active()) {
    t.Close();
    t.TableName = table;
    t.setIndexFieldNames(kLedgerIndex);
    t.Open();
  }
  rangeOn(t);
}

// Limits the table to the current financial year, employee and leave code, so every YEAR and MONTH
// row of that code is visible and no other.
void EntitlementMaintenance::rangeOn(db::Table& t) {
  if (!t.Active()) t.Open();
  // Key order follows the first three fields of kLedgerIndex.
  const std::vector<QVariant> key{Engine.Key.ProcessFinYear, Engine.Key.ProcessEmpNo, Engine.Key.ProcessLvCode};
  t.SetRange(key, key);
}

// An employee counts as shown only once loadEmployeeBoxes has filled the number box.
bool EntitlementMaintenance::employeeShown() const { return !View.EmpNo.isEmpty(); }

// ---------------------------------------------------------------------------------------------
// Showing the screen, the employee and the code

bool EntitlementMaintenance::FormShow() {
  // The whole opening runs in one handler, so a failure rolls back and shows a single message.
  return handler([&] {
    if (!Engine.AdsTable1.Active()) Engine.AdsTable1.Open();
    // With no period set yet, the screen works on the configured child period.
    if (Engine.Key.ProcessPeriod.isEmpty()) Engine.Key.ProcessPeriod = Engine.Config.ChildPeriod;
    // The grid always reads the work table; the real ledger is only written through a save or
    // remove.
    pointLedgerAt(kWorkTable);
    State.LeaveCodeShown = false;
    // The return value is not used here; showEntitlement looks the setup up again for the chosen
    // employee.
    Engine.LocateLeaveSetup();
    View = EntitlementView{};
    View.PeriodCaption = QStringLiteral("Current Period : ") + Engine.Key.ProcessPeriod;
    // The remove button is visible only for users holding the "D" right on this screen.
    View.RemoveVisible = HasAccessRight(&Engine, QStringLiteral("Leave Entitlement"), QStringLiteral("LeaveEntitlement1"),
                                        Engine.Settings.SettingsUserId, QStringLiteral("D"));
    // The employee list: every employee, in number order.
    db::Query& list = Engine.wwTableEmployee;
    list.Close();
    list.SQL.clear();
    AddEmployeeSelectSQL(list);
    list.SQL << QStringLiteral("order by employee.emp_no");
    list.Open();
    // The screen opens with no employee and on ANNU; the employee stored by CloseQuery is
    // reselected below if it is still in the list.
    Engine.Key.ProcessEmpNo.clear();
    Engine.Key.ProcessLvCode = QStringLiteral("ANNU");
    View.LeaveCode = Engine.Key.ProcessLvCode;
    const QString start = Engine.Settings.StartEmpNo;
    // Locate both checks the employee exists and moves the list onto it, which showEntitlement
    // reads from.
    if (!start.isEmpty() && list.Locate(QStringLiteral("EMP_NO"), start)) {
      Engine.Key.ProcessEmpNo = start;
      ShowEntitlement();
    }
    // Set after the first display, so the "newly created" notice is not queued while the screen
    // opens.
    State.ScreenShown = true;
    View.Caption = Engine.Settings.windowTitle();
  });
}

// Fills the employee boxes from the list's current row.
void EntitlementMaintenance::loadEmployeeBoxes() {
  db::Query& emp = Engine.wwTableEmployee;
  View.EmpNo = emp.FieldByName(QStringLiteral("EMP_NO")).AsString();
  View.EmpName = emp.FieldByName(QStringLiteral("EMP_NAME")).AsString();
  View.HireDate = dateText(emp.FieldByName(QStringLiteral("HIRED_DATE")).AsDate());
  View.TermDate = dateText(emp.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate());
  View.Department.clear();
  const QString dept = emp.FieldByName(QStringLiteral("DEPARTMENT_CODE")).AsString();
  if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
  // The department description comes from the code table under the "DEP" prefix; an empty or
  // unknown department leaves the box empty.
  if (!dept.isEmpty() && Engine.AdsTableCode.FindKey({QStringLiteral("DEP"), dept}))
    View.Department = Engine.AdsTableCode.FieldByName(QStringLiteral("DESC")).AsString();
  const QString field = Engine.Year.SchemeField;
  // Any scheme field other than these two is labelled as job grade.
  View.SchemeLabel = field == QLatin1String("LEAVE_SCHEME")    ? QStringLiteral("Leave Scheme")
                     : field == QLatin1String("CATEGORY_CODE") ? QStringLiteral("Category")
                                                               : QStringLiteral("Job Grade");
  // The scheme column may be absent from the employee query; the value is then left empty.
  View.SchemeValue = emp.HasField(field) ? emp.FieldByName(field).AsString() : QString();
}

void EntitlementMaintenance::ShowEntitlement() {
  // A display that fails half way shows no row: nothing half priced can be saved from it.
  try {
    showEntitlement();
  } catch (...) {
    clearRow();
    throw;
  }
}

void EntitlementMaintenance::showEntitlement() {
  db::Query& emp = Engine.wwTableEmployee;
  // With no employee in the list nothing is changed, not even the boxes.
  if (!emp.Active() || emp.IsEmpty()) return;
  // 1. The employee, its setup and leave year.
  Engine.Key.ProcessEmpNo = emp.FieldByName(QStringLiteral("EMP_NO")).AsString();
  Engine.InYear.TermDate = emp.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate();
  // With service counted to today, an employee without a termination date is priced as if
  // terminating today.
  if (Engine.Profile.ServiceToToday() && !Engine.InYear.TermDate.isValid()) Engine.InYear.TermDate = QDate::currentDate();
  const bool setupFound = Engine.LocateLeaveSetup();
  loadEmployeeBoxes();
  // The previous employee's or code's values are cleared before pricing, which also resets the
  // pending-edit flag.
  clearRow();
  // Without a setup for the period nothing is priced or shown: its leave year would be another's
  // (the lookup has told the user).
  if (!setupFound) return;
  // Leave-year bounds come from the setup just found and are needed by the service length and
  // allocation below.
  Engine.SetLeaveYearBounds();
  View.LeaveCode = Engine.Key.ProcessLvCode;
  if (Engine.Key.ProcessLvCode.isEmpty() || Engine.Key.ProcessEmpNo.isEmpty()) return;

  // 2.-3. The length of service and the yearly allocation of the code.
  View.ServiceLabel = ServiceLengthLabel();
  // The context is taken once after the setup and bounds are set; the allocation calls below all
  // price against it.
  LeaveContext c = Engine.Context();
  const AllocationTables alloc{*Engine.AllocationUtil, Engine.wwTableAllocate, Engine.wwTableEmployee};
  const QString code = Engine.Key.ProcessLvCode;
  bool allocates = false;
  vh::Currency allocation;
  // Only ANNU, SICKSP, SICKEXT, and SICK or HOSP under their conditions have an allocation; every
  // other code shows "N.A".
  if (code == QLatin1String("ANNU")) {
    allocates = true;
    // The anniversary-scheme customer's allocation is the year's figure of its own spread.
    if (c.profile.AnniversarySpread()) {
      if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
      // AnniversarySpread yields a double taken from the code table's ENTITLEMENT column for the
      // year.
      allocation = vh::Currency::fromDouble(AnniversarySpread(c, alloc, Engine.AdsTableCode, QStringLiteral("ENTITLEMENT")));
    } else {
      allocation = ServiceAllocEntitlement(c, alloc, code, QStringLiteral("E"));
    }
  } else if (code == QLatin1String("SICKSP")) {
    allocates = true;
    // SICKSP always allocates exactly one day.
    allocation = vh::Currency::fromWhole(1);
  } else if (code == QLatin1String("SICKEXT") || (code == QLatin1String("SICK") && SickEntitlementOn(Engine.Context())) ||
             (code == QLatin1String("HOSP") && (Engine.Year.MethodCA == QLatin1String("0") || Engine.Year.MethodCA == QLatin1String("1")))) {
    allocates = true;
    allocation = ServiceAllocEntitlement(c, alloc, code, QStringLiteral("E"));
  }
  // The allocation box is display only; "N.A" marks codes without an allocation.
  View.FullAllocation = allocates ? FormatFloat(QStringLiteral("0.00"), allocation.toDouble()) : QStringLiteral("N.A");
  dirty_ = false;

  if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
  // The code row is looked up under the "LEA" prefix; its absence shows "NONE" and counts as
  // having no days.
  const bool codeRow = Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), code});
  View.Description = codeRow ? Engine.AdsTableCode.FieldByName(QStringLiteral("DESC")).AsString() : QStringLiteral("NONE");
  const bool dayEmpty = !codeRow || Engine.AdsTableCode.FieldByName(QStringLiteral("DAY")).IsNull();

  // 5. The work table holds a copy of the code's ledger for the grid.
  pointLedgerAt(kWorkTable);
  // The work table is refilled from the real ledger for this code every time a code is shown.
  SyncLedgerCopy(u'M');
  // 6.-7. The EMPENT row, or a new one priced and previewed but not stored until saved.
  State.EntNewlyCreated = false;
  // Defaults to "F"; only a code row with an ISENTITLED column overrides it, and
  // ScreenFullEntitlement prices from DAY when it is "Y".
  Engine.InYear.IsEntitledFlag = QStringLiteral("F");
  if (codeRow && Engine.AdsTableCode.HasField(QStringLiteral("ISENTITLED")))
    Engine.InYear.IsEntitledFlag = Engine.AdsTableCode.FieldByName(QStringLiteral("ISENTITLED")).AsString();
  db::Table& ent = Engine.wwTableEnt;
  if (!ent.Active()) ent.Open();
  // A pending edit is dropped before the lookup moves the cursor.
  cancelEdits(ent);
  const bool exists = ent.FindKey({Engine.Key.ProcessEmpNo, Engine.Key.ProcessFinYear, code});
  // The row stays hidden (RowShown false from clearRow), so nothing can be edited or saved for
  // such a code; the grid still lists any work rows.
  if (!exists && !allocates && dayEmpty) {
    // 4. Nothing to show for a code without an allocation or days.
    readLedgerGrid();
    return;
  }
  // A missing row is priced and previewed, but EMPENT is only written when the user saves.
  if (!exists) {
    State.EntNewlyCreated = true;
    View.RowShown = true;
    ScreenFullEntitlement();
    Get_ServiceMth(c, QStringLiteral("SKIP"));
    previewLedger();
  } else {
    // A stored row is shown as stored; the ledger is read from the work copy without repricing.
    readRow();
    Get_ServiceMth(c, QStringLiteral("SKIP"));
    readLedgerGrid();
    ShowLedgerMonth();
  }
  // 8.
  View.SchemeValue = Engine.InYear.AllocCode;
  // Queued only once the screen is open; the enclosing handler shows it as a warning after
  // committing.
  if (State.EntNewlyCreated && State.ScreenShown)
    reports_ << QStringLiteral("The Leave entitlement is newly created. Please click save button to save the record.");
}

// Reads the stored amounts into the view and keeps copies of four of them, so stageEntRow can
// write back only the fields the user changed.
void EntitlementMaintenance::readRow() {
  db::Table& ent = Engine.wwTableEnt;
  View.RowShown = true;
  View.FULL = ent.FieldByName(QStringLiteral("FULL")).AsCurrency();
  View.BF = ent.FieldByName(QStringLiteral("BF")).AsCurrency();
  View.CURRENT = ent.FieldByName(QStringLiteral("CURRENT")).AsCurrency();
  View.AVAIL = ent.FieldByName(QStringLiteral("AVAIL")).AsCurrency();
  View.AENTITLE = ent.FieldByName(QStringLiteral("AENTITLE")).AsCurrency();
  shownFULL_ = View.FULL;
  shownBF_ = View.BF;
  shownCURRENT_ = View.CURRENT;
  shownAENTITLE_ = View.AENTITLE;
}

// Hides the row and resets every amount, month box and grid line to zero or empty, so nothing from
// the previous display can be saved.
void EntitlementMaintenance::clearRow() {
  View.RowShown = false;
  View.FULL = View.BF = View.CURRENT = View.AVAIL = View.AENTITLE = vh::Currency();
  View.Description.clear();
  View.Ytd = View.Total = View.Taken = View.Balance = QStringLiteral("0.00");
  View.Ledger.clear();
  State.EntNewlyCreated = false;
  dirty_ = false;
}

// The shown values into EMPENT (the row appended when new), the cursor left on it for the ledger.
void EntitlementMaintenance::stageEntRow() {
  // The row key order here is employee, financial year, code, unlike the ledger index.
  db::Table& ent = Engine.wwTableEnt;
  cancelEdits(ent);
  const std::vector<QVariant> key{Engine.Key.ProcessEmpNo, Engine.Key.ProcessFinYear, Engine.Key.ProcessLvCode};
  auto set = [&](const char* field, vh::Currency value) { ent.FieldByName(QLatin1String(field)).SetAsCurrency(value); };
  // An existing row is edited field by field; a new one is appended with all five amounts, AVAIL
  // included.
  if (ent.FindKey(key)) {
    // Only what the user changed: a value another writer stored since the row was shown (the
    // leave run's lieu days in AVAIL, a recalculated FULL) is not overwritten with a stale copy.
    ent.Edit();
    if (View.FULL != shownFULL_) set("FULL", View.FULL);
    if (View.BF != shownBF_) set("BF", View.BF);
    if (View.CURRENT != shownCURRENT_) set("CURRENT", View.CURRENT);
    if (View.AENTITLE != shownAENTITLE_) set("AENTITLE", View.AENTITLE);
  } else {
    ent.Append();
    ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(Engine.Key.ProcessLvCode);
    ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(Engine.Key.ProcessEmpNo);
    ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(Engine.Key.ProcessFinYear);
    set("FULL", View.FULL);
    set("BF", View.BF);
    set("CURRENT", View.CURRENT);
    set("AENTITLE", View.AENTITLE);
    set("AVAIL", View.AVAIL);
  }
  // Posted inside the caller's transaction: a preview rolls it back, a save keeps it.
  ent.Post();
  ent.FindKey(key);
}

// The ledger the shown values give, built in the work table and shown; EMPENT and the work table
// are then put back as they were, so that nothing is stored before the user saves.
void EntitlementMaintenance::previewLedger() {
  db::Connection& con = *Engine.wwTableEnt.connection();
  // The row staged and the ledger rebuilt are undone by the rollback below, while the grid and
  // month values already read into View stay on screen.
  con.beginTransaction();
  try {
    stageEntRow();
    pointLedgerAt(kWorkTable);
    Engine.ProcessLeaveCode();
    readLedgerGrid();
    ShowLedgerMonth();
  } catch (...) {
    cancelEdits(Engine.wwTableEnt);
    cancelEdits(Engine.wwTableLVTX);
    con.rollback();
    throw;
  }
  con.rollback();
  // The datasets read again what the rollback restored.
  Engine.wwTableEnt.Close();
  Engine.wwTableEnt.Open();
  Engine.wwTableLVTX.Close();
  pointLedgerAt(kWorkTable);
}

// Lists every row in the current range of wwTableLVTX, seven formatted columns per row, in index
// order of year and month.
void EntitlementMaintenance::readLedgerGrid() {
  View.Ledger.clear();
  db::Table& t = Engine.wwTableLVTX;
  for (t.First(); !t.Eof(); t.Next())
    View.Ledger.push_back({t.FieldByName(QStringLiteral("DESC")).AsString(), amount(t, "TXBF"), amount(t, "ENTITLE_DAY"),
                           amount(t, "TXTOTAL"), amount(t, "TXENTITLE"), amount(t, "TXTAKE"), amount(t, "TXBALANCE")});
}

void EntitlementMaintenance::ShowLedgerMonth() {
  const QString ledgerYear = Engine.Key.ProcessFinYear;
  // The month number of the process period counted from the leave year's start month, used as the
  // MONTH key.
  const QString ledgerMonth = PeriodMonthNo(Engine.Key.ProcessPeriod, Engine.Year.YearStartYear, Engine.Year.YearStartMonth);
  View.Ytd = View.Total = View.Taken = View.Balance = QStringLiteral("0.00");
  db::Table& t = Engine.wwTableLVTX;
  // The financial year is used as both the FIN_PERIOD and the YEAR key; with no row for the month
  // all four boxes stay "0.00".
  if (!t.FindKey({Engine.Key.ProcessFinYear, Engine.Key.ProcessEmpNo, Engine.Key.ProcessLvCode, ledgerYear, ledgerMonth}))
    return;
  View.Ytd = amount(t, "TXTOTAL");
  View.Taken = amount(t, "TXTAKE");
  View.Total = amount(t, "TXENTITLE");
  View.Balance = amount(t, "TXBALANCE");
}

// Fills the hire-date box and label, the engine's hire and service fields, and returns the service
// text for the label.
QString EntitlementMaintenance::ServiceLengthLabel() {
  LeaveContext c = Engine.Context();
  const QDate hire = EffectiveHireDate(c);
  // The date box shows the date the service runs from; a change-date cut leaves it as it was.
  switch (EffectiveHireDateField(c)) {
    case ServiceStartField::HiredDate:
      View.HireLabel = QStringLiteral("Hired Date");
      View.HireDate = dateText(c.emp.HIRED_DATE);
      break;
    case ServiceStartField::ChangeDate:
      View.HireLabel = QStringLiteral("Effective Date");
      View.HireDate = dateText(c.emp.CHANGE_DATE);
      break;
    // Under a change-date cut the date box keeps what loadEmployeeBoxes put there, though the
    // service still runs from the effective date.
    case ServiceStartField::ChangeDateCut: break;
  }
  Engine.InYear.HireYear = hire.year();
  Engine.InYear.HireMonth = hire.month();
  Engine.InYear.HireDay = hire.day();
  // An invalid hire date records zero days in its month.
  Engine.InYear.HireMonthDays = hire.isValid() ? hire.daysInMonth() : 0;
  ServiceLengthInput in;
  in.CutOff = CutOffCode(c);
  in.Hire = hire;
  in.TermInYear = TermInYear(c);
  in.TermYear = Engine.InYear.TermYear;
  in.TermMonth = Engine.InYear.TermMonth;
  in.TermDay = Engine.InYear.TermDay;
  in.TermMonthDays = Engine.InYear.TermMonthDays;
  // The period is read as "YYYYMM": "202403" gives year 2024, month 3.
  in.PeriodYear = Engine.Key.ProcessPeriod.left(4).toInt();
  in.PeriodMonth = Engine.Key.ProcessPeriod.mid(4, 2).toInt();
  in.YearStartYear = Engine.Year.YearStartYear;
  // An employee without a valid hire date has no service: zero months and "[ 0 months ]".
  const double months = hire.isValid() ? ServiceLengthMonths(in) : 0;
  // The engine keeps the service in years, clamped at zero, e.g. 18 months is stored as 1.5.
  Engine.InYear.ServiceMonthValue = months < 0 ? 0 : months / 12;
  return ServiceLengthText(months);
}

// Sets FULL for the shown code from the code's DAY value or the engine's entitlement calculation;
// the maternity codes are then overridden by their own rule.
void EntitlementMaintenance::ScreenFullEntitlement() {
  const QString code = Engine.Key.ProcessLvCode;
  if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
  const bool codeRow = Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), code});
  // Without a code row DAY counts as zero.
  const vh::Currency day = codeRow ? Engine.AdsTableCode.FieldByName(QStringLiteral("DAY")).AsCurrency() : vh::Currency();
  // The calculation receives the current FULL and AENTITLE, so a value set just before it, as in
  // the entitled branch, is its input.
  auto calculated = [&] { return vh::Currency::fromDouble(Engine.CalcEntitlement(EntitlementRow{View.FULL, View.AENTITLE})); };
  const QString& ca = Engine.Year.MethodCA;
  if ((code == QLatin1String("CSSICK") && Engine.Profile.IndiaSickRules()) ||
      code == QLatin1String("SICKEXT") || code == QLatin1String("ANNU")) {
    View.FULL = calculated();
  } else if (code == QLatin1String("SICKSP")) {
    View.FULL = vh::Currency::fromWhole(1);
  } else if (Engine.InYear.IsEntitledFlag == QLatin1String("Y")) {
    // The code's days are set first so the calculation starts from them.
    if (codeRow) View.FULL = day;
    View.FULL = calculated();
  } else if (code == QLatin1String("SICK")) {
    // A negative DAY is treated as zero days.
    View.FULL = day.raw() >= 0 ? day : vh::Currency();
    if (SickEntitlementOn(Engine.Context())) View.FULL = calculated();
    const QDate hire = Engine.wwTableEmployee.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
    // Under the one-decimal-days profile, a hire in the leave year's first calendar year is
    // prorated by working days.
    if (Engine.Profile.OneDecimalDays() && hire.isValid() && hire.year() == Engine.Year.YearStartYear)
      View.FULL = ProrateByWorkingDays(View.FULL);
  } else if (code == QLatin1String("HOSP")) {
    View.FULL = day.raw() >= 0 ? day : vh::Currency();
    // HOSP is calculated for methods "H", "0" and "1"; any other method keeps DAY.
    if (ca == QLatin1String("H") || ca == QLatin1String("0") || ca == QLatin1String("1")) View.FULL = calculated();
  } else {
    View.FULL = day;
  }
  // Applied after the chain above, so it overrides whatever that gave these two codes.
  if (code == QLatin1String("EMATE") || code == QLatin1String("EMATE_2")) {
    if (Engine.Profile.MaternityFromCode()) {
      if (codeRow && day.raw() >= 0) View.FULL = day;
    } else {
      const double perWeek = Engine.wwTableEmployee.FieldByName(QStringLiteral("DAY_WORK_PERWEEK")).AsFloat();
      // Five or more working days a week gives four weeks of them, e.g. 5 gives 20 days, doubled
      // to 40 when there is no EMATE_2 code; fewer days a week keep the value from above.
      if (perWeek >= 5) {
        double days = RoundDecimals(perWeek * 4, 2);
        // This lookup moves the code table's cursor off the shown code's row.
        if (!Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), QStringLiteral("EMATE_2")})) days *= 2;
        View.FULL = vh::Currency::fromDouble(days);
      }
    }
  }
}

// Scales the days by working days from hire to setup end over those of the whole setup period,
// rounded to two decimals: 14 days with 130 of 260 working days gives 7.00.
vh::Currency EntitlementMaintenance::ProrateByWorkingDays(vh::Currency days) {
  const QDate hire = Engine.wwTableEmployee.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  const vh::Currency seven = vh::Currency::fromWhole(7);
  const double d1 = CountWorkingDays(Engine.Key.ProcessEmpNo, hire, Engine.Year.SetupEndDate, seven).toDouble();
  const double d2 = CountWorkingDays(Engine.Key.ProcessEmpNo, Engine.Year.SetupStartDate, Engine.Year.SetupEndDate, seven).toDouble();
  // A setup period without days leaves the days as they are rather than dividing by nothing.
  if (d2 == 0) return days;
  return vh::Currency::fromDouble(RoundDecimals(days.toDouble() * d1 / d2, 2));
}

// Raises when the code is not in the code table; otherwise only the FIL gender rule can refuse it,
// and an unknown sex or other FIL value allows the code.
bool EntitlementMaintenance::IsCodeAllowedForEmployee(const QString& leaveCode) {
  if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
  // The failed lookup aborts the enclosing handler with this message.
  if (!Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), leaveCode})) raise(leaveCode + QStringLiteral(" invalid leave code!"));
  const QString fil = Engine.AdsTableCode.FieldByName(QStringLiteral("FIL")).AsString();
  const QString sex = Engine.wwTableEmployee.Active() && !Engine.wwTableEmployee.IsEmpty()
                          ? Engine.wwTableEmployee.FieldByName(QStringLiteral("SEX")).AsString()
                          : QString();
  // The code table stays on this code's row, which LeaveCodeCloseUp reads for its error text.
  return !((fil == QLatin1String("F") && sex == QLatin1String("M")) || (fil == QLatin1String("M") && sex == QLatin1String("F")));
}

// ---------------------------------------------------------------------------------------------
// The ledger's work copy

void EntitlementMaintenance::SyncLedgerCopy(QChar direction) {
  // 'M' copies the real ledger into the work table; any other character copies work rows back into
  // the real ledger.
  if (direction == u'M') CopyLedgerToWork();
  else CopyWorkToLedger();
}

// Replaces the work table's rows for the current key with the real ledger's rows for it and
// records the last row's balance.
void EntitlementMaintenance::CopyLedgerToWork() {
  db::Table& real = Engine.AdsTable1;
  db::Table& work = Engine.wwTableLVTX;
  // Puts the work table on the current key's range first, so the deletions below touch only that
  // code's rows.
  pointLedgerAt(kWorkTable);
  rangeOn(real);
  // The work rows mirror the ledger: rows a user left there earlier (another session, a removed
  // code) never reach the grid or, through a save, the ledger.
  for (work.First(); !work.IsEmpty();) {
    // The cursor is moved to the first row again after each delete because deleting moves it.
    work.First();
    work.Delete();
  }
  // Left at zero when the ledger has no rows for the code; otherwise ends at the balance of the
  // last row in index order.
  State.LastTxBalance = vh::Currency();
  for (real.First(); !real.Eof(); real.Next()) {
    work.Append();
    // Key fields are copied here because CopyLedgerFields skips them.
    for (const char* f : {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH"})
      work.FieldByName(QLatin1String(f)).SetValue(real.FieldByName(QLatin1String(f)).Value());
    CopyLedgerFields(real, work);
    State.LastTxBalance = real.FieldByName(QStringLiteral("TXBALANCE")).AsCurrency();
  }
}

// Updates or appends a real ledger row for each work row of the current key; ledger rows that have
// no work row are left in place.
void EntitlementMaintenance::CopyWorkToLedger() {
  db::Table& real = Engine.AdsTable1;
  db::Table& work = Engine.wwTableLVTX;
  rangeOn(real);
  rangeOn(work);
  for (work.First(); !work.Eof(); work.Next()) {
    std::vector<QVariant> key;
    for (const char* f : {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH"})
      key.push_back(work.FieldByName(QLatin1String(f)).Value());
    // A key found is edited in place; a missing key is appended with the work row's key fields.
    if (real.FindKey(key)) {
      real.Edit();
    } else {
      real.Append();
      for (const char* f : {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH"})
        real.FieldByName(QLatin1String(f)).SetValue(work.FieldByName(QLatin1String(f)).Value());
    }
    CopyLedgerFields(work, real);
    State.LastTxBalance = work.FieldByName(QStringLiteral("TXBALANCE")).AsCurrency();
  }
}

// Copies every stored field except calculated, auto-increment, key fields and TXADJU, which keeps
// the target's own value, and posts the target the caller put in Edit or Append.
void EntitlementMaintenance::CopyLedgerFields(db::Dataset& source, db::Dataset& target) {
  static const QStringList kept{QStringLiteral("EMPCODE"), QStringLiteral("FIN_PERIOD"), QStringLiteral("LEAVE_CODE"),
                                QStringLiteral("TXADJU"), QStringLiteral("YEAR"), QStringLiteral("MONTH")};
  for (int i = 0; i < source.FieldCount(); ++i) {
    db::Field& f = source.FieldAt(i);
    if (f.IsCalculated() || f.DataType() == db::FieldType::AutoInc || kept.contains(f.FieldName().toUpper())) continue;
    db::Field* to = target.FindField(f.FieldName());
    // Fields the target lacks or computes itself are skipped rather than failing the copy.
    if (!to || to->IsCalculated() || to->DataType() == db::FieldType::AutoInc) continue;
    // The stored value itself: a text round trip would turn an empty amount into an error.
    to->SetValue(f.Value());
  }
  target.Post();
}

// ---------------------------------------------------------------------------------------------
// Employee selection

std::vector<EmployeeChoice> EntitlementMaintenance::Employees() {
  // Reads all EMPLOYEE rows by number through its own query, apart from the screen's list and its
  // sort order.
  std::vector<EmployeeChoice> out;
  db::Query q(Engine.wwTableEmployee.connection(),
              QStringLiteral("SELECT EMP_NO, EMP_NAME, HIRED_DATE, TERMINATION_DATE FROM EMPLOYEE ORDER BY EMP_NO"));
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    out.push_back({q.FieldByName(QStringLiteral("EMP_NO")).AsString(), q.FieldByName(QStringLiteral("EMP_NAME")).AsString(),
                   q.FieldByName(QStringLiteral("HIRED_DATE")).AsDate(),
                   q.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate()});
  return out;
}

QStringList EntitlementMaintenance::LeaveCodes() {
  QStringList out;
  // Moves the shared code query's cursor to its end; callers that depend on its position must find
  // the row again.
  db::Query& q = Engine.wwTablelvcode;
  if (!q.Active()) q.Open();
  for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QStringLiteral("CODE")).AsString();
  return out;
}

std::vector<QStringList> EntitlementMaintenance::LeaveCodeRows() {
  std::vector<QStringList> out;
  db::Query& q = Engine.wwTablelvcode;
  if (!q.Active()) q.Open();
  for (q.First(); !q.Eof(); q.Next())
    out.push_back({q.FieldByName(QStringLiteral("CODE")).AsString(), q.FieldByName(QStringLiteral("DESCR")).AsString()});
  return out;
}

// Re-sorts the list by name or by number and keeps the employee shown as the current row when it
// is still there.
void EntitlementMaintenance::EmployeeEnter(bool byName) {
  handler([&] {
    db::Query& list = Engine.wwTableEmployee;
    const QString shown = View.EmpNo;
    list.Close();
    list.SQL.clear();
    AddEmployeeSelectSQL(list);
    list.SQL << (byName ? QStringLiteral("order by employee.emp_name") : QStringLiteral("order by employee.emp_no"));
    list.Open();
    if (!shown.isEmpty()) list.Locate(QStringLiteral("EMP_NO"), shown);
  });
}

bool EntitlementMaintenance::EmployeeCloseUp(const QString& empNo) {
  return handler([&] {
    // A number not in the list aborts before any key is changed.
    if (!Engine.wwTableEmployee.Locate(QStringLiteral("EMP_NO"), empNo))
      raise(QStringLiteral("Employee # : ") + empNo + QStringLiteral(" not found !"));
    Engine.Key.ProcessEmpNo = empNo;
    ShowEntitlement();
    // Marked as picked only after the entitlement was shown without error.
    State.EmployeePicked = true;
  });
}

// The key is not set here: showEntitlement takes the employee number from the list row just
// located.
bool EntitlementMaintenance::EmployeeExit(const QString& empNo) {
  return handler([&] {
    if (!Engine.wwTableEmployee.Locate(QStringLiteral("EMP_NO"), empNo))
      raise(QStringLiteral("Unable to locate Employee : ") + empNo);
    ShowEntitlement();
  });
}

bool EntitlementMaintenance::EmployeeNameExit(const QString& name) {
  return handler([&] {
    if (!Engine.wwTableEmployee.Locate(QStringLiteral("EMP_NAME"), name))
      raise(QStringLiteral("Employee Name# : ") + name + QStringLiteral(" not found !"));
    ShowEntitlement();
  });
}

void EntitlementMaintenance::EmployeeNotInList(const QString& text, bool byName) {
  dialogs::showMessage((byName ? QStringLiteral("Employee Name# : ") : QStringLiteral("Employee # : ")) + text +
                       QStringLiteral(" not found !"));
}

// Each navigation moves the list and shows the employee it lands on in the current code.
bool EntitlementMaintenance::FirstEmployee() {
  return handler([&] {
    Engine.wwTableEmployee.First();
    ShowEntitlement();
  });
}
bool EntitlementMaintenance::PriorEmployee() {
  return handler([&] {
    Engine.wwTableEmployee.Prior();
    ShowEntitlement();
  });
}
bool EntitlementMaintenance::NextEmployee() {
  return handler([&] {
    Engine.wwTableEmployee.Next();
    ShowEntitlement();
  });
}
bool EntitlementMaintenance::LastEmployee() {
  return handler([&] {
    Engine.wwTableEmployee.Last();
    ShowEntitlement();
  });
}

void EntitlementMaintenance::PickEmployeeClick(QWidget* owner) {
  QString empNo;
  // An empty number (the picker cancelled) or one not in the list leaves the screen as it was.
  PickEmployee(owner, empNo);
  if (!empNo.isEmpty() && Engine.wwTableEmployee.Active() &&
      Engine.wwTableEmployee.Locate(QStringLiteral("EMP_NO"), empNo))
    handler([&] { ShowEntitlement(); });
}

// ---------------------------------------------------------------------------------------------
// Leave-code selection

void EntitlementMaintenance::LeaveCodeEnter() {
  // Entering the code box hides the row, so nothing is edited or saved while the code is being
  // changed.
  clearRow();
  View.FullAllocation = QStringLiteral("N.A");
}

bool EntitlementMaintenance::LeaveCodeCloseUp(const QString& code) {
  return handler([&] {
    if (!Engine.AdsTableCode.Active()) Engine.AdsTableCode.Open();
    // A code counts as having days only when its row exists and DAY is not null.
    const bool hasDay = Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), code}) &&
                        !Engine.AdsTableCode.FieldByName(QStringLiteral("DAY")).IsNull();
    if (!IsBasicLeaveCode(code) && !hasDay) raise(QStringLiteral("Please do not select leave code without entitlement!"));
    if (!IsCodeAllowedForEmployee(code))
      raise(QStringLiteral("ERR 1002 Invalid leave code selected - Gender Condition! [FIL] ") +
            Engine.AdsTableCode.FieldByName(QStringLiteral("FIL")).AsString() + QStringLiteral(" [Gender] ") +
            Engine.wwTableEmployee.FieldByName(QStringLiteral("SEX")).AsString());
    Engine.Key.ProcessLvCode = code;
    // Marks the code as shown, so the LeaveCodeExit that follows does not price it a second time.
    State.LeaveCodeShown = true;
    ShowEntitlement();
  });
}

bool EntitlementMaintenance::LeaveCodeExit(const QString& code) {
  const bool ok = handler([&] {
    // A code refused by the gender rule is silently not shown; an unknown code raises through
    // IsCodeAllowedForEmployee.
    if (IsCodeAllowedForEmployee(code) && !State.LeaveCodeShown) {
      Engine.Key.ProcessLvCode = code;
      ShowEntitlement();
    }
  });
  // Reset even when the handler failed, so the next exit from the box always shows its code.
  State.LeaveCodeShown = false;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Editing and the buttons

bool EntitlementMaintenance::editValue(const QString& text, const QString& pattern, vh::Currency& into) {
  // Values can be edited only on a shown row.
  if (!View.RowShown) return false;
  const QString t = text.trimmed();
  // The patterns also match a lone "-" or ".", which are refused here; an empty box is accepted
  // and stored as zero.
  if (!QRegularExpression(pattern).match(t).hasMatch() || t == QLatin1String("-") || t == QLatin1String(".")) {
    dialogs::showMessage(QStringLiteral("'%1' is not a valid number of days").arg(text), dialogs::Icon::Error);
    return false;
  }
  const vh::Currency before = into;
  // "12.5" becomes 12.50 days; the value is set before the preview, so it stays on screen even if
  // the preview fails.
  into = vh::Currency::fromDouble(t.isEmpty() ? 0 : t.toDouble());
  if (into != before) dirty_ = true;
  // The ledger is repriced with the new value but, through previewLedger, not stored.
  return handler([&] {
    if (!Engine.Key.ProcessLvCode.isEmpty()) previewLedger();
  });
}

bool EntitlementMaintenance::EditFull(const QString& text) { return editValue(text, kFullPattern, View.FULL); }
bool EntitlementMaintenance::EditBF(const QString& text) { return editValue(text, kBfPattern, View.BF); }
bool EntitlementMaintenance::EditForfeit(const QString& text) { return editValue(text, kForfeitPattern, View.CURRENT); }

// AENTITLE 999 marks the override as on and zero as off; the grid is repriced as a preview.
bool EntitlementMaintenance::SetOverwrite(bool on) {
  if (!View.RowShown) return false;
  const vh::Currency value = on ? vh::Currency::fromWhole(999) : vh::Currency();
  if (value != View.AENTITLE) dirty_ = true;
  View.AENTITLE = value;
  return handler([&] { previewLedger(); });
}

bool EntitlementMaintenance::Save() {
  return handler([&] {
    const QString code = Engine.Key.ProcessLvCode;
    // Only an unknown code aborts here; the gender result is not checked.
    IsCodeAllowedForEmployee(code);
    // The employee named by the access setting cannot be modified from this screen.
    if (View.EmpNo == Engine.Settings.AccessEmpNo) raise(QStringLiteral("Modify Record is denied by access control!"));
    // Returning without raising commits an empty transaction, and the handler reports success.
    if (!View.RowShown) return;
    if (!isOneOf(code, {"SICKEXT", "ANNU"}) &&
        (!Engine.AdsTableCode.FindKey({QStringLiteral("LEA"), code}) ||
         Engine.AdsTableCode.FieldByName(QStringLiteral("DAY")).IsNull())) {
      // Never a silent no: the user is told the record was not stored.
      raise(QStringLiteral("Leave code %1 has no entitlement days: the record is not saved").arg(code));
    }
    View.RemoveEnabled = true;
    // Writes the changed fields, or the whole new row, to EMPENT inside this save's transaction.
    stageEntRow();
    if (!State.EntNewlyCreated) {
      // The ledger rebuilt on EMP_LVTX itself, then copied back for the grid.
      pointLedgerAt(kLedgerTable);
      Engine.ProcessLeaveCode();
      pointLedgerAt(kWorkTable);
      SyncLedgerCopy(u'M');
    } else {
      // A new row's ledger is built in the work table from a fresh copy of the real one, then
      // written back to the real ledger.
      pointLedgerAt(kWorkTable);
      SyncLedgerCopy(u'M');
      Engine.ProcessLeaveCode();
      SyncLedgerCopy(u'W');
    }
    // Rereading the saved row refreshes the shown snapshots, so later edits are compared with what
    // is now stored.
    Engine.wwTableEnt.FindKey({Engine.Key.ProcessEmpNo, Engine.Key.ProcessFinYear, code});
    readRow();
    readLedgerGrid();
    ShowLedgerMonth();
    State.EntNewlyCreated = false;
    dirty_ = false;
  });
}

bool EntitlementMaintenance::Remove(const QString& codeShownInList) {
  // Stays false when the access check raised, so the confirmation is never asked in that case.
  bool asked = false;
  const bool ok = handler([&] {
    if (View.EmpNo == Engine.Settings.AccessEmpNo) raise(QStringLiteral("Delete Record is denied by access control!"));
    asked = true;
  });
  if (!ok || !asked) return false;
  // The question is asked outside any transaction, so no lock is held while the dialog is open.
  if (!dialogs::askYesNo(QStringLiteral("Are you sure to delete leave code ?"), false)) return false;
  if (codeShownInList != Engine.Key.ProcessLvCode) {
    // The list moved to another code than the one shown: nothing of either is deleted.
    dialogs::showMessage(QStringLiteral("Leave code %1 is not the code shown (%2): nothing is deleted")
                             .arg(codeShownInList, Engine.Key.ProcessLvCode));
    return false;
  }
  return handler([&] {
    db::Table& ent = Engine.wwTableEnt;
    cancelEdits(ent);
    // Deletes the EMPENT row when present, then every row of the code's range from both the work
    // table and the real ledger.
    if (ent.FindKey({Engine.Key.ProcessEmpNo, Engine.Key.ProcessFinYear, Engine.Key.ProcessLvCode})) ent.Delete();
    pointLedgerAt(kWorkTable);
    for (db::Table* t : {&Engine.wwTableLVTX, &Engine.AdsTable1}) {
      rangeOn(*t);
      while (!t->IsEmpty()) {
        t->First();
        t->Delete();
      }
    }
    clearRow();
  });
}

bool EntitlementMaintenance::Recalculate() {
  // Only a row already stored can be recalculated; a new row must be saved first.
  if (!View.RowShown || State.EntNewlyCreated) return false;
  const bool ok = handler([&] {
    if (!Engine.wwTableEnt.FindKey({Engine.Key.ProcessEmpNo, Engine.Key.ProcessFinYear, Engine.Key.ProcessLvCode})) return;
    LeaveContext c = Engine.Context();
    Get_ServiceMth(c, QStringLiteral("SKIP"));
    // FULL is repriced from the service months just computed and then stored by Save in its own
    // transaction.
    ScreenFullEntitlement();
    dirty_ = true;
  });
  return ok && Save();
}

void EntitlementMaintenance::CancelEdits() {
  // Shows the employee and code again from stored data, dropping every unsaved edit.
  if (!employeeShown()) return;
  handler([&] { ShowEntitlement(); });
}

bool EntitlementMaintenance::CloseQuery() {
  if (EditsPending() && View.RowShown) {
    if (dialogs::askYesNo(QStringLiteral("Save record ?"), false)) {
      // A save that fails keeps the screen open with the edits, rather than losing them.
      if (!Save()) return false;
    } else {
      // Answering no discards the edits, so the screen can close.
      dirty_ = false;
      State.EntNewlyCreated = false;
    }
  }
  // The employee shown now is the one FormShow selects next time.
  Engine.Settings.StartEmpNo = View.EmpNo;
  // The work table is dropped and wwTableLVTX is reopened on the real ledger before the screen
  // closes.
  cancelEdits(Engine.wwTableLVTX);
  Engine.wwTableLVTX.Close();
  Engine.wwTableLVTX.TableName = kLedgerTable;
  Engine.wwTableLVTX.setIndexFieldNames(kLedgerIndex);
  Engine.wwTableLVTX.Open();
  State.ScreenShown = false;
  return true;
}

}  // namespace vh::leave
