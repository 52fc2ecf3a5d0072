// The companions of the employee record the import writes: self-help fund, pay-group settings,
// bank accounts, organisation codes on the latest career row, cost-centre rows, self-service account.
#include "import/kinds/EmployeeCompanions.h"

#include <QDate>

#include <algorithm>

#include "core/AuditTrail.h"
#include "core/DateRoutines.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/EmployeeRows.h"
#include "import/session/ImportSession.h"

namespace vh {

namespace {

const QString kNone = QStringLiteral("NONE");
const QString kCheque = QStringLiteral("CHEQ");
const QString kSwitchCategory = QStringLiteral("SwitchCompany");
const QString kBankOrder = QStringLiteral("EMP_CODE;BANK_CODE;CYCLE");
const QString kCareerOrder = QStringLiteral("EMP_CODE;PAY_EFFECTIVE_DATE;ID");

QString text(db::Dataset& ds, const QString& field) { return ds.FieldByName(field).AsString(); }

void openIfClosed(db::Dataset& ds) {
  if (!ds.Active()) ds.Open();
}

void ensureOrder(db::Table& table, const QString& fields) {
  if (table.IndexFieldNames().compare(fields, Qt::CaseInsensitive) != 0) table.setIndexFieldNames(fields);
}

// A number column set from a hub text: an empty text leaves it without a value.
void setNumberText(db::Field& field, const QString& value) {
  if (value.trimmed().isEmpty())
    field.Clear();
  else
    field.SetAsString(value.trimmed());
}

QString runUser() { return DataModule1 ? DataModule1->HostUserId() : QString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules without a database

QString SelfHelpFundFor(const QString& Religion, const QString& Race, const QString& FundLevy, const QString& FundAcNo,
                        const QString& Current, bool IsNew) {
  QString fund = Current;
  if (Religion == u"MUSLIM" && IsNew) fund = QStringLiteral("MOSQ");
  const QString race4 = MidStr(Race, 1, 4);
  if (race4 == u"MALA") {
    if (fund != kNone) fund = QStringLiteral("MOSQ");
    return fund;
  }
  if (race4 == u"INDI") {
    static const QStringList levies = {QStringLiteral("NONE"), QStringLiteral("CLASS1"), QStringLiteral("PR"),
                                       QStringLiteral("PR_ER")};
    if (fund != kNone && levies.contains(FundLevy)) fund = QStringLiteral("SINDA");
    return fund;
  }
  const bool eligible = FundLevy == u"PR_ER" || FundLevy == u"PR" || FundLevy == u"CLASS1" ||
                        FundAcNo.startsWith(u'S') || FundAcNo.startsWith(u'T');
  if (eligible && fund != kNone) {
    if (race4 == u"CHIN") fund = QStringLiteral("CDAC");
    else if (race4 == u"EURA") fund = QStringLiteral("EUCF");
  }
  return fund;
}

std::optional<int> WorkingHoursForFormula(const QString& OtFormula, int HourWorkPerYear) {
  if (OtFormula == u"1") return HourWorkPerYear;
  if (OtFormula == u"2") return 2288;  // 44 hours a week
  if (OtFormula == u"3") return 2496;  // 48
  if (OtFormula == u"4") return 2080;  // 40
  return std::nullopt;
}

int FirstCostCentreMonth(int HostPayMonth, int HostPeriod) {
  if (HostPayMonth > 0) return HostPayMonth;
  // Without a payroll month (a stand-alone run) the rows start at the run's own month, as the
  // refresh of the rows does; a month "00" would be a period no payroll run ever reads.
  const int month = HostPeriod % 100;
  if (HostPeriod < 100000 || month < 1 || month > 12) return 0;
  return month;
}

QStringList CostCentrePeriods(const QString& Year, int FromMonth) {
  QStringList periods;
  for (int m = std::max(FromMonth, 1); m <= 12; ++m) periods << Year + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  return periods;
}

QString SwitchCompanyList() {
  return ReadSetting(QStringLiteral("SETTING"), QString::fromLatin1(kSwitchCompanySetting)).trimmed();
}

QString EmployeeNotExistedText(const QString& EmpNo) {
  return QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" not existed!");
}

QString UnknownBankText(const QString& EmpNo, const QString& BankId, const QString& FieldName) {
  return QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" Undefined Bank Name : ") + BankId + QStringLiteral(" FIELD : ") +
         FieldName;
}

QString SwitchRightNotGrantedText(const QString& EmpNo) {
  return QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" Switch company right not granted: no company list in [SETTING] ") +
         QString::fromLatin1(kSwitchCompanySetting) + QStringLiteral(" FIELD : CROSS_DATABASE");
}

RowTransaction::RowTransaction(db::Connection& connection) : connection_(connection) { connection_.beginTransaction(); }

RowTransaction::~RowTransaction() {
  if (!open_) return;
  try {
    connection_.rollback();
  } catch (...) {
    // The failure that ended the unit is the one to report; a failed rollback must not mask it.
  }
}

void RowTransaction::commit() {
  if (!open_) return;
  connection_.commit();  // a failed commit leaves the unit open for the rollback
  open_ = false;
}

// ---------------------------------------------------------------------------------------------
// The screen's companions

void ImportSession::InitCompanionsDatasets() {
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwTableCoPayGrpWeeklySetup, &adstb1lLCareer, &AdsTableSETUP,
                                                             &adstblESETUP, &AdsTableFamily, &AdsQueryPayBank,
                                                             &AdsQueryEmpLookup})
    bindDataset(*ds);
  wwTableCoPayGrpWeeklySetup.TableName = QStringLiteral("PGRP_HDR.ADT");
  wwTableCoPayGrpWeeklySetup.setIndexFieldNames(QStringLiteral("PAY_GROUP;YEAR"));
  adstb1lLCareer.TableName = QStringLiteral("EMP_PROS.ADT");
  adstb1lLCareer.setIndexFieldNames(kCareerOrder);
  AdsTableSETUP.TableName = QStringLiteral("SETUP.ADT");
  AdsTableSETUP.setIndexFieldNames(QStringLiteral("EMPID;EMPCOM"));
  adstblESETUP.TableName = QStringLiteral("E_SETUP0.ADT");
  adstblESETUP.setIndexFieldNames(QStringLiteral("CATEGORY;PARAM"));
  AdsTableFamily.TableName = QStringLiteral("FAMILY.ADT");
  AdsTableFamily.setIndexFieldNames(QStringLiteral("EMP_CODE;IC_PASSPORT_NUM"));
  AdsQueryPayBank.setSql(QStringLiteral("SELECT BANK_ID FROM PAY_BANK WHERE BANK_ID = :BANK_ID"));
  AdsQueryEmpLookup.setSql(QStringLiteral("SELECT EMP_NO, EMP_NAME FROM EMPLOYEE WHERE EMP_NO = :EMP_NO"));
}

bool ImportSession::EmployeeExists(const QString& EmpNo) {
  AdsQueryEmpLookup.Close();
  if (db::Connection* c = AdsQueryEmpLookup.connection(); c && c->IsConnected() && !c->IsDictionary())
    AdsQueryEmpLookup.setTablePassword(QStringLiteral("EMPLOYEE"), Secrets::queryPassword());
  AdsQueryEmpLookup.ParamByName(QStringLiteral("EMP_NO"), EmpNo);
  AdsQueryEmpLookup.Open();
  return !AdsQueryEmpLookup.IsEmpty();
}

QString ImportSession::UnableToLocateEmployeeText(const QString& EmpNo) const {
  return QStringLiteral("Unable to locate Employee# ") + EmpNo + State.ReadingPlace;
}

bool ImportSession::EmployeeOnFileOrInSet(const QString& EmpNo) {
  if (State.SetEmployeesKey == FileSetKey() && State.SetEmployees.contains(TrimBoth(EmpNo))) return true;
  return EmployeeExists(EmpNo);
}

QString ImportSession::FileSetKey() const {
  const QString database = DataModule1 ? DataModule1->AdsConnection1.ConnectPath : QString();
  return database + u'|' + QString::number(State.FileLoopId) + u'|' + State.Files.Employee;
}

// RFUND_CODE1 from religion, race, fund levy and fund account; the caller posts the record.
void ImportSession::AssignSelfHelpFund(db::Dataset& Employee, bool IsNew) {
  if (State.Switches.is(QStringLiteral("AUTOFUND"), QStringLiteral("NO"))) return;
  const QString current = text(Employee, QStringLiteral("RFUND_CODE1"));
  const QString fund = SelfHelpFundFor(text(Employee, QStringLiteral("RELIGION_CODE")), text(Employee, QStringLiteral("RACE_CODE")),
                                       text(Employee, QStringLiteral("FUND_LEVY")), text(Employee, QStringLiteral("FUND_AC_NO")),
                                       current, IsNew);
  if (fund != current) Employee.FieldByName(QStringLiteral("RFUND_CODE1")).SetAsString(fund);
}

// Formulas and working hours of the employee record being posted, from its pay group's settings
// of the run's year.
void ImportSession::CopyPayGroupSettings() {
  db::Table& groups = wwTableCoPayGrpWeeklySetup;
  openIfClosed(groups);
  ensureOrder(groups, QStringLiteral("PAY_GROUP;YEAR"));
  if (!groups.FindKey({text(AdsTableEmp, QStringLiteral("PAY_GROUP")), State.PeriodText.left(4)})) return;
  AdsTableEmp.FieldByName(QStringLiteral("DAYRATE_FMLR_CODE")).SetAsString(text(groups, QStringLiteral("DAILR_RATE_FORMULA")));
  AdsTableEmp.FieldByName(QStringLiteral("NPLRATE_FMLR_CODE")).SetAsString(text(groups, QStringLiteral("NPL_FORMULA")));
  AdsTableEmp.FieldByName(QStringLiteral("DAY_WORK_PERWEEK")).SetValue(groups.FieldByName(QStringLiteral("DAY_WORKPERWEEK")).Value());
  const auto hours = WorkingHoursForFormula(text(groups, QStringLiteral("OT_FORMULA")),
                                            static_cast<int>(groups.FieldByName(QStringLiteral("HOUR_WORKPERYEAR")).AsInteger()));
  if (hours) AdsTableEmp.FieldByName(QStringLiteral("HRS_WORK_PERYEAR")).SetAsInteger(*hours);
}

// ---------------------------------------------------------------------------------------------
// Bank accounts (EMP_BNK)

bool ImportSession::IsBankKnown(const QString& BankId) {
  if (BankId.isEmpty() || IsChequeBank(BankId)) return true;
  AdsQueryPayBank.Close();
  AdsQueryPayBank.ParamByName(QStringLiteral("BANK_ID"), BankId);
  AdsQueryPayBank.Open();
  return !AdsQueryPayBank.IsEmpty();
}

// An account of an unknown bank could never be paid: it is reported and not written.
bool ImportSession::CheckBankCode(const QString& EmpNo, const QString& BankId, const QString& FieldName) {
  if (IsBankKnown(BankId)) return true;
  WriteErrorLog(UnknownBankText(EmpNo, BankId, FieldName), QString(), false, QStringLiteral("ERROR"));
  return false;
}

// Puts the employee's bank record of the code (his number for the main record, empty for the
// second) into edit, appending it when absent; true when it is new.
static bool EditBankRecord(db::Table& bank, const QString& empNo, const QString& code) {
  openIfClosed(bank);
  ensureOrder(bank, kBankOrder);
  if (bank.FindKey({empNo, code})) {
    bank.Edit();
    return false;
  }
  bank.Append();
  bank.FieldByName(QStringLiteral("BANK_CODE")).SetAsString(code);
  bank.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(empNo);
  return true;
}

// Percent "100" makes the account the employee's main record (BANK_CODE = his number); any other
// percent is his second account (empty BANK_CODE).
void ImportSession::WriteBankAccount(const QString& EmpNo, const QString& BankId, const QString& BankBranch,
                                   const QString& BankAcNo, const QString& Percent) {
  if (!CheckBankCode(EmpNo, BankId, Percent == u"100" ? QStringLiteral("BANK_ID") : QStringLiteral("BANK_ID2"))) return;
  db::Table& bank = AdsTableEmpBank;
  EditBankRecord(bank, EmpNo, Percent == u"100" ? EmpNo : QString());
  if (!BankId.isEmpty()) bank.FieldByName(QStringLiteral("BANK_ID")).SetAsString(BankId);
  if (!BankBranch.isEmpty()) bank.FieldByName(QStringLiteral("BANK_BRANCH")).SetAsString(BankBranch);
  if (!BankAcNo.isEmpty()) bank.FieldByName(QStringLiteral("BANK_AC_NO")).SetAsString(BankAcNo);
  setNumberText(bank.FieldByName(QStringLiteral("PERCENT")), Percent);
  bank.Post();
}

// The payment-type form of the employee file. Form "1" is the employee's main record.
void ImportSession::WriteBankPayment(const QString& PaymentType, const QString& Form, const QString& EmpNo,
                                   const QString& BankId, const QString& BankBranch, const QString& BankAcNo,
                                   const QString& Percent, const QString& Amount) {
  QString bankId = BankId.toUpper();
  const QString type = PaymentType.toUpper();
  if (type != u"CHECK" && !CheckBankCode(EmpNo, bankId, QStringLiteral("BANK_ID"))) return;
  const bool main = Form == u"1";
  db::Table& bank = AdsTableEmpBank;
  if (EditBankRecord(bank, EmpNo, main ? EmpNo : QString()) && bankId.isEmpty()) bankId = kCheque;
  if (!bankId.isEmpty()) bank.FieldByName(QStringLiteral("BANK_ID")).SetAsString(bankId);
  if (type == u"CHECK") {
    bank.FieldByName(QStringLiteral("BANK_ID")).SetAsString(kCheque);
    SetEmployeeBankToCheque(EmpNo);
  } else if (type == u"DIRECT DEPOSIT") {
    bank.FieldByName(QStringLiteral("BANK_BRANCH")).SetAsString(BankBranch);
    bank.FieldByName(QStringLiteral("BANK_AC_NO")).SetAsString(BankAcNo);
    // The employee file gives no share: the main account keeps taking the whole pay.
    setNumberText(bank.FieldByName(QStringLiteral("PERCENT")), Percent.trimmed().isEmpty() && main ? QStringLiteral("100") : Percent);
    setNumberText(bank.FieldByName(QStringLiteral("AMOUNT")), Amount);
  }
  bank.Post();
  if (BankBranch.size() > 3)
    WriteErrorLog(QStringLiteral("Employee# ") + EmpNo + QStringLiteral(" Bank Branch ") + BankBranch + QStringLiteral(" Exceeds Max 3 Chars"),
                  QString(), false, QStringLiteral("ERROR"));
}

// The employee record of EmpNo gets BANK_ID "CHEQ"; a pending record of that employee is posted
// with it, any other record is found by number first.
void ImportSession::SetEmployeeBankToCheque(const QString& EmpNo) {
  db::Table& emp = AdsTableEmp;
  openIfClosed(emp);
  const bool pending = emp.State() == db::DatasetState::Edit || emp.State() == db::DatasetState::Insert;
  if (!pending || text(emp, QStringLiteral("EMP_NO")) != EmpNo) {
    if (pending) return;  // another employee is being written: his record is not touched
    if (text(emp, QStringLiteral("EMP_NO")) != EmpNo && !emp.FindKey({EmpNo})) return;
    emp.Edit();
  }
  emp.FieldByName(QStringLiteral("BANK_ID")).SetAsString(kCheque);
  emp.Post();
}

// ---------------------------------------------------------------------------------------------
// Organisation codes on the latest career row (one customer)

void ImportSession::CopyCodesToLatestCareer() {
  db::Table& emp = AdsTableEmp;
  db::Table& career = AdsTableCareer;
  const QString empNo = text(emp, QStringLiteral("EMP_NO"));
  openIfClosed(career);
  if (!career.IndexFieldNames().startsWith(QStringLiteral("EMP_CODE"), Qt::CaseInsensitive)) ensureOrder(career, kCareerOrder);
  career.SetRange({empNo}, {empNo});
  career.Last();
  if (!career.IsEmpty() && text(career, QStringLiteral("EMP_CODE")) == empNo) {
    career.Edit();
    static const std::pair<const char*, const char*> codes[] = {
        {"DIVISION", "DIVISION_CODE"}, {"COMPANY", "COMPANY_CODE"},   {"DEPARTMENT", "DEPARTMENT_CODE"},
        {"COST_CENTRE", "COST_CENTRE_CODE"}, {"SECTION", "SECTION_CODE"}, {"OCCUPATION", "OCCUPATION_CODE"},
        {"CATEGORY", "CATEGORY_CODE"}};
    for (const auto& [careerField, empField] : codes)
      career.FieldByName(QString::fromLatin1(careerField)).SetAsString(text(emp, QString::fromLatin1(empField)));
    career.Post();
  }
  if (State.NewEmployee) {
    emp.Edit();
    const QString surname = text(emp, QStringLiteral("SURNAME"));
    emp.FieldByName(QStringLiteral("EMP_NAME"))
        .SetAsString(surname + QStringLiteral(" ") + ReplaceAllStr(text(emp, QStringLiteral("EMP_NAME")), surname, QString()));
    emp.Post();
  }
}

// ---------------------------------------------------------------------------------------------
// Cost-centre rows (COSTCTR)

// FieldName of the employee's career row that holds at the end of this month: his earliest row
// dated on or after that day, else his latest row.
QString ImportSession::GetCareerValue(const QString& EmpNo, const QString& FieldName) {
  db::Table& career = adstb1lLCareer;
  openIfClosed(career);
  ensureOrder(career, kCareerOrder);
  if (AdsTableCareer.Active() && AdsTableCareer.HasRange()) AdsTableCareer.CancelRange();
  const QDate limit = LastDayOfMonth(QDate::currentDate());
  career.SetRange({EmpNo}, {EmpNo});
  // Rows in date order: the first dated on or after the limit, else the last one. Both are key
  // searches, so an employee with years of career history costs no more than a new one.
  career.FindNearest({EmpNo, limit});
  if (!career.Eof()) return text(career, FieldName);
  if (career.IsEmpty()) return QString();
  career.Last();
  return text(career, FieldName);
}

void ImportSession::WriteCostCentreRow(const QString& EmpNo, const QString& Period, const QString& CostCentre,
                                     const QString& Department) {
  db::Table& cost = wwTablecost;
  if (cost.FindKey({EmpNo, Period, CostCentre})) {
    cost.Edit();
  } else {
    cost.Append();
    cost.FieldByName(QStringLiteral("EMPCODE")).SetAsString(EmpNo);
    cost.FieldByName(QStringLiteral("PERIOD")).SetAsString(Period);
    cost.FieldByName(QStringLiteral("COST_CENTRE")).SetAsString(CostCentre);
    cost.FieldByName(QStringLiteral("DEPARTMENT")).SetAsString(Department);
  }
  cost.FieldByName(QStringLiteral("percent")).SetAsInteger(100);
  cost.Post();
}

// Deletes the employee's rows whose period the predicate selects.
void ImportSession::DeleteCostCentreRows(const QString& EmpNo, const std::function<bool(const QString&)>& Selected) {
  db::Table& cost = wwTablecost;
  cost.SetRange({EmpNo}, {EmpNo});
  std::vector<qint64> doomed;
  for (cost.First(); !cost.Eof(); cost.Next())
    if (Selected(text(cost, QStringLiteral("PERIOD")))) doomed.push_back(cost.RowId());
  for (qint64 id : doomed)
    if (cost.GotoRowId(id)) cost.Delete();
  cost.CancelRange();
}

// A new employee's rows: every row of the year goes, then one row a month from the first month on.
void ImportSession::WriteCostCentreRows() {
  const QString empNo = text(AdsTableEmp, QStringLiteral("EMP_NO"));
  const QString costCentre = GetCareerValue(empNo, QStringLiteral("COST_CENTRE"));
  const QString department = GetCareerValue(empNo, QStringLiteral("DEPARTMENT"));
  const int period = DataModule1 ? DataModule1->HostPeriod() : 0;
  const int firstMonth = FirstCostCentreMonth(DataModule1 ? DataModule1->HostPayMonth() : 0, period);
  if (firstMonth == 0) return;  // no period to write for
  const QString year = QString::number(period).left(4);
  openIfClosed(wwTablecost);
  ensureOrder(wwTablecost, QStringLiteral("EMPCODE;PERIOD;COST_CENTRE"));
  DeleteCostCentreRows(empNo, [&](const QString& p) { return p.startsWith(year); });
  for (const QString& p : CostCentrePeriods(year, firstMonth)) WriteCostCentreRow(empNo, p, costCentre, department);
}

// The rows from the run's month to December, rewritten; earlier months stay as they were.
void ImportSession::RefreshCostCentreRows() {
  const QString empNo = text(AdsTableEmp, QStringLiteral("EMP_NO"));
  const QString costCentre = GetCareerValue(empNo, QStringLiteral("COST_CENTRE"));
  const QString department = GetCareerValue(empNo, QStringLiteral("DEPARTMENT"));
  const int period = DataModule1 ? DataModule1->HostPeriod() : 0;
  if (FirstCostCentreMonth(0, period) == 0) return;
  const QString period0 = QString::number(period);
  openIfClosed(wwTablecost);
  ensureOrder(wwTablecost, QStringLiteral("EMPCODE;PERIOD;COST_CENTRE"));
  DeleteCostCentreRows(empNo, [&](const QString& p) { return p >= period0; });
  for (const QString& p : CostCentrePeriods(period0.left(4), period0.mid(4, 2).toInt()))
    WriteCostCentreRow(empNo, p, costCentre, department);
}

// ---------------------------------------------------------------------------------------------
// Self-service account (SETUP) and company-switch right (E_SETUP0)

void ImportSession::WriteSelfServiceAccount(const QString& EmpNo, const QString& Company, const QString& SwitchRight,
                                          const QString& CreateFlag) {
  // An account or a right for a number that is no employee of this database would be a door
  // into the payroll for nobody in particular.
  if (!EmployeeExists(EmpNo)) {
    WriteErrorLog(EmployeeNotExistedText(EmpNo), QString(), false, QStringLiteral("ERROR"));
    return;
  }
  openIfClosed(AdsTableSETUP);
  openIfClosed(adstblESETUP);
  openIfClosed(TableUserAudit);
  bool listMissing = false;
  {
    // The account, the right and its audit row are kept together or not at all.
    RowTransaction tx(*AdsTableSETUP.connection());
    try {
      if (CreateFlag == u"T") WriteSelfServiceSetup(EmpNo, Company);
      listMissing = !WriteSwitchRight(EmpNo, SwitchRight);
    } catch (...) {
      for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&AdsTableSETUP, &adstblESETUP, &TableUserAudit})
        if (ds->State() != db::DatasetState::Browse) ds->Cancel();
      throw;
    }
    tx.commit();
  }
  if (listMissing) WriteErrorLog(SwitchRightNotGrantedText(EmpNo), QString(), false, QStringLiteral("ERROR"));
}

void ImportSession::WriteSelfServiceSetup(const QString& EmpNo, const QString& Company) {
  db::Table& setup = AdsTableSETUP;
  if (setup.FindKey({EmpNo, Company})) {
    setup.Edit();
  } else {
    setup.Append();
    setup.FieldByName(QStringLiteral("Empid")).SetAsString(EmpNo);
    setup.FieldByName(QStringLiteral("Empcom")).SetAsString(Company);
  }
  setup.FieldByName(QStringLiteral("EMPNAME")).SetAsString(State.EmpRecord.text(QStringLiteral("NAME")));
  setup.FieldByName(QStringLiteral("CAT")).SetAsString(QStringLiteral("none"));
  setup.FieldByName(QStringLiteral("subcom")).SetAsString(Company);
  setup.FieldByName(QStringLiteral("subcode")).SetAsString(EmpNo);
  setup.FieldByName(QStringLiteral("repemail")).SetAsString(State.EmpRecord.text(QStringLiteral("EMAIL")));
  setup.Post();
}

// "Y" grants the right once, over the companies the settings list; "N" takes it away. Every change
// is audited. False when a grant was asked for and the settings list no companies.
bool ImportSession::WriteSwitchRight(const QString& EmpNo, const QString& SwitchRight) {
  db::Table& rights = adstblESETUP;
  if (SwitchRight == u"Y" && !rights.FindKey({kSwitchCategory, EmpNo})) {
    const QString companies = SwitchCompanyList();
    if (companies.isEmpty()) return false;
    rights.Append();
    rights.FieldByName(QStringLiteral("PARAM")).SetAsString(EmpNo);
    rights.FieldByName(QStringLiteral("VALUE")).SetAsString(companies);
    rights.FieldByName(QStringLiteral("CATEGORY")).SetAsString(kSwitchCategory);
    rights.Post();
    WriteAuditTrail(runUser(), QStringLiteral("NEW"), QStringLiteral("E_SETUP0"), kSwitchCategory, QString(), companies,
                    TableUserAudit, &AdsQueryEmpLookup);
  } else if (SwitchRight == u"N" && rights.FindKey({kSwitchCategory, EmpNo})) {
    const QString companies = text(rights, QStringLiteral("VALUE"));
    rights.Delete();
    WriteAuditTrail(runUser(), QStringLiteral("DELETE"), QStringLiteral("E_SETUP0"), kSwitchCategory, companies, QString(),
                    TableUserAudit, &AdsQueryEmpLookup);
  }
  return true;
}

}  // namespace vh
