// The engine object: its datasets, what it reads when it is created and what it closes when it
// is destroyed. The engine's stages live in their own files and work on its state and these datasets.
#include "leave/engine/FormEntile.h"

#include <QLineEdit>

#include <stdexcept>

#include "core/Cipher.h"
#include "core/DbRoutines.h"
#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/base/EngineSettings.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

TFormEntile* FormEntile = nullptr;

namespace {

void table(db::Connection& c, db::Table& t, const QString& name, const QString& index) {
  t.setConnection(&c);
  t.TableName = name;
  if (!index.isEmpty()) t.setIndexFieldNames(index);
}

void query(db::Connection& c, db::Query& q, const QStringList& sql, bool live = false) {
  q.setConnection(&c);
  q.SQL = sql;
  q.RequestLive = live;
}

const QString kCodeColumns =
    QStringLiteral("SELECT FIL, MAXBF, N1CLAIM, LEAVE_IND, CODE, \"DESC\" AS DESCR, CATEGORY, \"DAY\", N2CLAIM, ISENTITLED, VAR_BUDGET FROM CODE");
const QString kShortCodeColumns = QStringLiteral("SELECT N1CLAIM, LEAVE_IND, CODE, \"DESC\" AS DESCR, CATEGORY, \"DAY\" FROM CODE");

// The unpaid-leave days of an employee over a date range. The codes are values bound one by one;
// a LEAVE/PRORATE that names no code counts no day.
QStringList unpaidLeaveSql(const EngineSettings& config, db::Query& q) {
  QStringList sql{QStringLiteral("SELECT SUM(day) AS DAYS FROM LEAV_TRX where empcode=:EMPCODE "),
                  QStringLiteral(" AND \"DATE\">=:DATE1 AND \"DATE\" <=:DATE2 and approved='Y' ")};
  const QStringList codes = config.ProrateSet ? config.ProrateCodes : QStringList{QStringLiteral("NPL"), QStringLiteral("ABSENT")};
  if (codes.isEmpty()) {
    sql << QStringLiteral(" AND 1=0");
    return sql;
  }
  QStringList marks;
  for (int i = 0; i < codes.size(); ++i) marks << QStringLiteral(":LVCODE%1").arg(i);
  sql << QStringLiteral(" AND LEAVE_CODE IN (") + marks.join(u',') + u')';
  for (int i = 0; i < codes.size(); ++i) q.ParamByName(QStringLiteral("LVCODE%1").arg(i), codes[i]);
  return sql;
}

}  // namespace

TFormEntile::TFormEntile(TFormMain& settings, db::Connection& engineDb, const QString& period, QWidget* parent)
    : QWidget(parent), Settings(settings) {
  setObjectName(QStringLiteral("FormEntile"));
  Config.ChildPeriod = period;
  bindAll(engineDb);
  FormCreate();
}

TFormEntile::~TFormEntile() { FormDestroy(); }

void TFormEntile::bindAll(db::Connection& c) {
  const QString entIndex = QStringLiteral("EMPCODE;FIN_PERIOD;LEAVE_CODE");
  const QString lvtxIndex = QStringLiteral("FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH");
  table(c, wwTableEnt, QStringLiteral("EMPENT.ADT"), entIndex);
  table(c, wwTableLVTX, QStringLiteral("EMP_LVTX.ADT"), lvtxIndex);
  table(c, AdsTable1, QStringLiteral("EMP_LVTX.ADT"), lvtxIndex);
  table(c, adstbl_OLDLVTX, QStringLiteral("EMP_LVTX.ADT"), lvtxIndex);
  table(c, TableEntOld, QStringLiteral("EMPENT.ADT"), entIndex);
  table(c, wwTableTRX, QStringLiteral("LEAV_TRX.ADT"), QStringLiteral("LEAVE_CODE;EMPCODE;DATE"));
  // One employee's leave days at a time, in LEAVE_CODE;EMPCODE;DATE;ID order.
  query(c, wwTableLV_TRX,
        {QStringLiteral("SELECT * FROM LEAV_TRX WHERE EMPCODE=:EMPCODE"),
         QStringLiteral("ORDER BY LEAVE_CODE, EMPCODE, \"DATE\", ID")},
        true);
  table(c, wwTableLVset, QStringLiteral("LEAVESET.ADT"), QStringLiteral("PERIOD;SCHEME"));
  table(c, wwTableAllocate_1, QStringLiteral("ALLOCATE.ADT"), QStringLiteral("CODE;ID"));
  query(c, wwTableAllocate, {QStringLiteral("SELECT * FROM ALLOCATE ORDER BY \"CODE\", \"ID\"")});
  query(c, wwTableEmployee, {QStringLiteral("select * from \"EMPLOYEE.ADT\" EMPLOYEE order by emp_no")});
  query(c, adsqry1, {QStringLiteral("select * from \"EMPLOYEE.ADT\" EMPLOYEE order by emp_no")});
  query(c, wwTablelvcode, {kCodeColumns, QStringLiteral("WHERE CATEGORY='LEA' ORDER BY CODE, CATEGORY")});
  query(c, AdsQueryCode, {kShortCodeColumns, QStringLiteral("WHERE CATEGORY=:CAT ORDER BY CODE, CATEGORY")});
  AdsQueryCode.ParamByName(QStringLiteral("CAT"), QStringLiteral("LEA"));
  query(c, AdsQueryCheckCode, {kShortCodeColumns, QStringLiteral("WHERE CATEGORY='LEA' AND (N1CLAIM=:CODE1 OR CODE=:CODE2)"),
                            QStringLiteral("ORDER BY CODE, CATEGORY")});
  query(c, AdsQueryN1CLAIM, {QStringLiteral("SELECT CODE FROM CODE WHERE CATEGORY='LEA' AND N1CLAIM=:LEAVE_CODE")});
  table(c, AdsTableCode, QStringLiteral("CODE.ADT"), QStringLiteral("CATEGORY;CODE"));
  table(c, wwTableCode1, QStringLiteral("CODE.ADT"), QStringLiteral("CATEGORY;CODE"));
  // The applications that can hold a leave day of the year walked: those numbered as one of the
  // employee's days of that year (by YEAR, or by date for an anniversary year), and those without
  // a number. Read once per employee and year for all his codes, never his whole history. The
  // days' numbers are whole numbers and the applications' texts: the comparison is numeric, so no
  // application the day's number names is left out. AUTOINC keeps applications of one number in
  // the order they were written.
  query(c, QueryLeave,
        {QStringLiteral("SELECT * FROM EMPLEAVE WHERE EMPCODE=:EMPCODE AND (ID IS NULL OR ID='' OR ID IN"),
         QStringLiteral("(SELECT ID FROM LEAV_TRX WHERE EMPCODE=:EMPCODE AND (\"YEAR\"=:YEAR OR \"DATE\" BETWEEN :DATE1 AND :DATE2)))"),
         QStringLiteral("ORDER BY EMPCODE, ID, AUTOINC")});
  table(c, AdsTableliue, QStringLiteral("EMPLIEU.adt"), QStringLiteral("EMP_NO;LEAVE_CODE;LEAVE_DATE"));
  const QString lieu = QStringLiteral("SELECT * FROM EMPLIEU WHERE EMP_NO=:EMP_NO AND LEAVE_CODE=:LEAVE_CODE");
  // Live: the year total cancels lieu days dated after a termination.
  query(c, AdsQueryLV, {lieu, QStringLiteral("AND APPROVAL IN ('Y','A') AND LEAVE_DATE>=:DATE1")}, true);
  // The month table counts the lieu days the year total counts (approved "Y" and accepted "A"):
  // a ledger's monthly lieu figures never disagree with the EMPENT row's AVAIL.
  query(c, adsqryLV, {lieu, QStringLiteral("AND APPROVAL IN ('Y','A') AND LEAVE_DATE>=:DATE1")});
  query(c, adsqryLIEU, {lieu, QStringLiteral("AND APPLY_ID=:APPLY_ID")}, true);
  query(c, adsqryTblRefLIEU, {QStringLiteral("SELECT * FROM  EMPLIEU")}, true);
  query(c, AdsQuery2,
        {QStringLiteral("SELECT SUM(day) AS DAYS FROM LEAV_TRX where empcode=:EMPCODE "),
         QStringLiteral(" AND \"DATE\">=:DATE1 AND \"DATE\" <=:DATE2 and approved='Y' "),
         QStringLiteral(" AND LEAVE_CODE IN ('NPL','ABSENT')")},
        true);
  query(c, AdsQuery1, AdsQuery2.SQL, true);
  query(c, adsqryLEAVTRX, {QStringLiteral("SELECT SUM(\"DAY\") AS DAYS FROM LEAV_TRX WHERE EMPCODE=:EMPCODE AND LEAVE_CODE=:LEAVE_CODE"),
                        QStringLiteral("AND \"YEAR\"=:YEAR AND \"MONTH\"=:MONTH AND APPROVED='Y'")});
  query(c, AdsQueryEnt, {QStringLiteral("SELECT * FROM EMPENT WHERE EMPCODE=:EMPCODE AND [FIN_PERIOD]=:YEAR"),
                      QStringLiteral("ORDER BY EMPCODE, FIN_PERIOD, LEAVE_CODE")},
        true);
  query(c, AdsQueryFamily, {QStringLiteral("SELECT * FROM FAMILY WHERE EMP_CODE=:EMP_NO AND RELATIONSHIP IN ('SON','DAUGHTER')"),
                         QStringLiteral("ORDER BY birth_date DESC")});
  query(c, AdsQueryLVSHEME, {QStringLiteral("SELECT * FROM LVMATRIX WHERE CATEGORY=:CATEGORY AND NATIONALITY=:NATIONALITY"),
                          QStringLiteral("AND CHILDNO=:CHILDNO AND :AGE1>=FROM_AGE AND :AGE2<TO_AGE")});
  query(c, AdsQuerySetting, {QStringLiteral("select PARAMETER_VALUE from  CUSTOM"),
                          QStringLiteral("where MODULE=:MODULE AND parameter=:PARAMETER")});
  table(c, TablePayGrpPeriod, QStringLiteral("PGRP_TRX.ADT"), QStringLiteral("PAY_GROUP;PERIOD"));
  table(c, wwTableGroup, QStringLiteral("PGRP_HDR.ADT"), QStringLiteral("PAY_GROUP;YEAR"));
  table(c, TableUserAudit, QStringLiteral("USERAUDIT.ADT"), QStringLiteral("EMP_NO;ID"));
  query(c, AdsQueryRPT, {QStringLiteral("SELECT * FROM P_HIST1 WHERE USERID=:USERID")}, true);
  for (db::Query* q : {&AdsQuerySQL, &AdsQuery3, &AdsQueryLeavetrx}) query(c, *q, {});
  attachRecordEvents();
}

void TFormEntile::FormCreate() {
  db::Connection& connection = *wwTableEmployee.connection();
  AllocationUtil = std::make_unique<TALLOCATION_UTIL>(&connection);

  // The first settings come through the settings holder's query, the rest through the engine's
  // own: both run the same SQL.
  int reads = 0;
  const SettingReader read = [&](const QString& module, const QString& parameter) {
    return ReadCustomSetting(reads++ < 5 ? Settings.adsqrySetting : AdsQuerySetting, module, parameter);
  };
  Profile = CustomerProfile{Settings.CustIdParam, Settings.CustId1Param, Settings.CustId2Param};
  const QString period = Config.ChildPeriod;
  Config = ReadEngineSettings(read);
  Config.ChildPeriod = period;
  AllocationUtil->LvAllocation = Config.LvAllocation;
  AllocationUtil->SickLvEntRule = Config.SickLvEnt;

  // The ledger's optional columns are stored when the table has them; calculated otherwise.
  Config.LedgerHasEntitle1 = FieldExists(connection, QStringLiteral("EMP_LVTX"), QStringLiteral("TXENTITLE_1"), false);
  Config.LedgerHasDates = FieldExists(connection, QStringLiteral("EMP_LVTX"), QStringLiteral("START_DATE"), false);
  if (!Config.LedgerHasEntitle1) {
    wwTableLVTX.addCalculatedField(QStringLiteral("TXADJU"), db::FieldType::Money);
    wwTableLVTX.addCalculatedField(QStringLiteral("TXENTITLE_1"), db::FieldType::Money);
  }
  if (!Config.LedgerHasDates) {
    wwTableLVTX.addCalculatedField(QStringLiteral("START_DATE"), db::FieldType::Date);
    wwTableLVTX.addCalculatedField(QStringLiteral("END_DATE"), db::FieldType::Date);
  }
  wwTableEnt.addCalculatedField(QStringLiteral("DESC"), db::FieldType::Text, 30);
  wwTableEnt.addCalculatedField(QStringLiteral("EARNED_LV"), db::FieldType::Money);

  wwTableCode1.Close();
  wwTableCode1.Open();

  AdsQuery1.Close();
  AdsQuery1.clearParams();
  AdsQuery1.SQL = unpaidLeaveSql(Config, AdsQuery1);

  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&AdsTableCode, &AdsQueryCode, &wwTablelvcode, &wwTableTRX,
                                                              &wwTableEnt, &wwTableLVset, &wwTableLVTX, &wwTableAllocate,
                                                              &TablePayGrpPeriod})
    if (!ds->Active()) ds->Open();
  if (!TableUserAudit.Active()) TableUserAudit.Open();  // its after-open event gives the table password

  ChildCare = std::make_unique<TChildCareObj>();
  ChildCareObj = ChildCare.get();
  if (Config.IgnoreNationality) ChildCare->Nationality = QStringLiteral("ALL");
  ChildCare->ChildPeriod = Config.ChildPeriod;
  ChildCare->AttachDatasets(ChildCareDatasets{&wwTableLVset, &AdsTableCode, &adstbl_OLDLVTX, &wwTableEnt, &wwTableLVTX,
                                               &wwTableEmployee, &AdsQueryFamily, &AdsQueryLVSHEME, &AdsQuerySetting});

  Config.HospUnderSick = AdsQueryCode.Locate(QStringLiteral("CODE"), QStringLiteral("SICK")) &&
                        AdsQueryCode.FieldByName(QStringLiteral("N1CLAIM")).AsString() == QLatin1String("HOSP");
}

void TFormEntile::FormDestroy() {
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{
           &AdsQueryCode, &wwTableTRX, &wwTableEnt, &wwTableLVset, &wwTablelvcode, &wwTableLVTX, &wwTableAllocate,
           &TablePayGrpPeriod, &wwTableEmployee, &QueryLeave})
    ds->Close();
  AllocationUtil.reset();
  if (ChildCareObj == ChildCare.get()) ChildCareObj = nullptr;
  ChildCare.reset();
}

bool TFormEntile::PositionEmployee(const QString& empNo) {
  if (!wwTableEmployee.Active()) return false;
  auto here = [&] {
    return !wwTableEmployee.IsEmpty() && wwTableEmployee.FieldByName(QStringLiteral("EMP_NO")).AsString() == empNo;
  };
  // The batch walks the same employees in the same order: the current or the next row is
  // usually the one, so the list is searched from the start only when it is not.
  bool found = here();
  for (int step = 0; step < 2 && !found && !wwTableEmployee.Eof(); ++step) {
    wwTableEmployee.Next();
    found = !wwTableEmployee.Eof() && here();
  }
  if (!found) found = wwTableEmployee.Locate(QStringLiteral("EMP_NO"), empNo);
  if (!found) return false;
  if (Key.ProcessEmpNo != empNo) BeginEmployee(empNo);
  return true;
}

void TFormEntile::BeginEmployee(const QString& empNo) {
  Key.ProcessEmpNo = empNo;
  // The setup of a new employee is located for his annual leave, never with the last one's code:
  // the anniversary working copy then follows his own leave year whatever other codes exist.
  Key.ProcessLvCode = QStringLiteral("ANNU");
  Key.ProcessFinYear.clear();
  InYear = EmployeeYear();
  ApplicationsRead.clear();
  LeaveDays.Forget();
  Held.Employee.reset();
  // The year starts from the employee's own termination date, as moving the list onto him gives it.
  if (wwTableEmployee.Active() && !wwTableEmployee.IsEmpty() &&
      wwTableEmployee.FieldByName(QStringLiteral("EMP_NO")).AsString() == empNo)
    wwTableEmployeeAfterScroll(wwTableEmployee);
}

namespace {
SetupTables setupTables(TFormEntile& e) {
  return SetupTables{.LeaveSet = e.wwTableLVset,
                     .Code = e.AdsTableCode,
                     .MultiScheme = e.Profile.MultiScheme(),
                     .EmployeeOpen = e.wwTableEmployee.Active(),
                     .EffectiveHire = [&e] { return EffectiveHireDate(e.Context()); },
                     .SettingsUserId = e.Settings.SettingsUserId,
                     .EmpNo = e.Key.ProcessEmpNo,
                     .HeldCodes = e.Held.On ? &e.Held.CodeRows : nullptr};
}
}  // namespace

bool TFormEntile::LocateLeaveSetup() {
  Year = leave::LocateLeaveSetup(Key, setupTables(*this));
  Held.Setup.reset();
  return Year.SetupLocated;
}

bool TFormEntile::SetLeaveYearBounds() {
  const bool found = leave::SetLeaveYearBounds(Key, Year, setupTables(*this));
  Held.Setup.reset();
  return found;
}

LeaveContext TFormEntile::Context() {
  LeaveContext c(Key, Config, Profile, Year, InYear);
  if (wwTableEmployee.Active() && !wwTableEmployee.IsEmpty()) {
    if (!Held.On) {
      c.emp = EmployeeRow::From(wwTableEmployee);
    } else {
      if (!Held.Employee || Held.Employee->EMP_NO != wwTableEmployee.FieldByName(QStringLiteral("EMP_NO")).AsString())
        Held.Employee = EmployeeRow::From(wwTableEmployee);
      c.emp = *Held.Employee;
    }
  }
  if (wwTableLVset.Active()) {
    if (!Held.On) {
      c.setup = SetupRow::From(wwTableLVset);
    } else {
      const qint64 at = wwTableLVset.RowId();
      const QString table = wwTableLVset.baseTable();
      if (!Held.Setup || Held.SetupRowId != at || Held.SetupTable != table) {
        Held.Setup = SetupRow::From(wwTableLVset);
        Held.SetupRowId = at;
        Held.SetupTable = table;
      }
      c.setup = *Held.Setup;
    }
  }
  const auto held = Held.On ? Held.CodeRows.find(Key.ProcessLvCode) : Held.CodeRows.end();
  if (held != Held.CodeRows.end()) {
    c.CodeRowExists = held->second.first;
    c.VarBudget = held->second.second;
  } else {
    if (!AdsTableCode.Active()) AdsTableCode.Open();
    c.CodeRowExists = !Key.ProcessLvCode.isEmpty() && AdsTableCode.FindKey({QStringLiteral("LEA"), Key.ProcessLvCode});
    if (c.CodeRowExists) c.VarBudget = AdsTableCode.FieldByName(QStringLiteral("VAR_BUDGET")).AsString();
    if (Held.On) Held.CodeRows[Key.ProcessLvCode] = {c.CodeRowExists, c.VarBudget};
  }
  // Inside the batch a message is the employee's error row; a box would wait for nobody.
  c.Message = [this](const QString& text) {
    if (ReportError) Report(text);
    else dialogs::showMessage(text);
  };
  return c;
}

double TFormEntile::CalcEntitlement(const EntitlementRow& row) {
  LeaveContext c = Context();
  if (!wwTableEmployee.Active() || wwTableEmployee.IsEmpty())
    throw std::runtime_error(("Employee# " + Key.ProcessEmpNo + " is not the engine's current employee").toStdString());
  EntitlementTables tables{*AllocationUtil, wwTableAllocate, wwTableEmployee, AdsQuery1, AdsTableCode};
  return EntitlementCalc(c, tables).CalcEntitlement(row);
}

TakenSources TFormEntile::TakenSourcesFor(std::function<void(const QString&)> report) {
  TakenSources t;
  t.Connection = wwTableEmployee.connection();
  // The pay group's hours are kept per payroll year: the settings holder's year when one is
  // set, otherwise the year of the period being processed (an empty year matches no row).
  t.SettingsYear = Settings.SettingsYear.isEmpty() ? Key.ProcessPeriod.left(4) : Settings.SettingsYear;
  t.LieuYear = &AdsQueryLV;
  t.LieuMonths = &adsqryLV;
  t.ReportRow = std::move(report);
  if (Held.On) t.CodeMethods = &Held.CodeMethods;
  if (LeaveDays.Held()) t.Days = &LeaveDays;
  return t;
}


}  // namespace vh::leave
