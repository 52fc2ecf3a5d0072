// The employee record writer: completes, posts and audits the pending EMPLOYEE record and writes
// what follows from it (calendars, EMPMISC, EMPLOYMT, EMPSERV, bank rows, code list).
#include "core/AuditTrail.h"
#include "core/FormatSettings.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/EmployeeRows.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

#include <vector>

namespace vh {

namespace {

QString fieldText(db::Dataset& ds, const QString& name) { return ds.FieldByName(name).AsString(); }

// Columns that get a default when they are empty, in this order.
const std::pair<const char*, const char*> kDefaults[] = {
    {"LOCATION_CODE", "NONE"},   {"BRANCH_CODE", "NONE"},     {"FCURR_CODE", "SGD"},       {"CLASSIFICATION_CODE", "NONE"},
    {"BANK_ID", "CHEQ"},         {"DIVISION_CODE", "NONE"},   {"JOB_GRADE_CODE", "NONE"},  {"LEAVE_SCHEME", "NONE"},
    {"BENEFIT_SCHEME", "NONE"},  {"COMPANY_CODE", "NONE"},    {"RACE_CODE", "NONE"},       {"NATIONAL_CODE", "NONE"},
    {"OCCUPATION_CODE", "NONE"}, {"DEPARTMENT_CODE", "NONE"}, {"SECTION_CODE", "NONE"},    {"RELIGION_CODE", "NONE"},
    {"CATEGORY_CODE", "NONE"},   {"EDUCATION_C0DE", "NONE"},  {"COST_CENTRE_CODE", "NONE"}};

// The code list rows of the codes the row named: category, code field, description field.
const char* const kCodeUpserts[][3] = {
    {"OCU", "OCCUPATION_CODE", "OCCU_DESC"},   {"NAT", "NATIONAL_CODE", "NATI_DESC"},
    {"RAC", "RACE_CODE", "RACE_DESC"},         {"TEN", "TENURE_SERV", "TENURE_DESC"},
    {"LSC", "LEAVE_SCHEME", "LEAVE_DESC"},     {"CUR", "FCURR_CODE", "FCURR_CODE"},
    {"BEN", "BENEFIT_SCHEME", "BENEFIT_SCHEME"}, {"BRH", "BRANCH_CODE", "BRANCH_DESC"},
    {"LOC", "LOCATION_CODE", "LOCA_DESC"},     {"DIV", "DIVISION_CODE", "DIVI_DESC"},
    {"RE", "EMG_CONTACT_RELATION", "EMG_DESC"}, {"SVS", "SERVICE_GRADE", "SERV_DESC"},
    {"DEP", "DEPARTMENT_CODE", "DEPT_DESC"},   {"CAT", "CATEGORY_CODE", "CATE_DESC"},
    {"CST", "COST_CENTRE_CODE", "COST_DESC"},  {"COM", "COMPANY_CODE", "COMP_DESC"},
    {"REL", "RELIGION_CODE", "RELI_DESC"},     {"EDU", "EDUCATION_C0DE", "EDUC_DESC"},
    {"SEC", "SECTION_CODE", "SECT_DESC"},      {"TER", "REASON_TERMINATE_CODE", "TERM_DESC"}};

class EmployeeWriter {
 public:
  EmployeeWriter(ImportSession& form, EmployeeFileRows& rows, const QString& fileName)
      : f_(form), st_(form.State), row_(rows), e_(form.AdsTableEmp), rec_(form.State.EmpRecord), fileName_(fileName) {}

  void completeAndPost();  // steps of a pending record
  void bankDetails();
  void codeUpserts();

 private:
  ImportSession& f_;
  ImportRunState& st_;
  EmployeeFileRows& row_;  // the importer's row: the field being handled
  db::Table& e_;
  QString auditOperation_;  // "NEW" or "EDIT": the operation of the employee's audit rows
  const ImportRunState::EmployeeRowRecord& rec_;
  const QString fileName_;

  db::Field& col(const char* name) { return e_.FieldByName(QLatin1String(name)); }
  QString text(const char* name) { return col(name).AsString(); }
  void set(const char* name, const QString& value) { col(name).SetAsString(value); }
  void setDateText(const char* name, const QString& value);
  void error(const QString& msg) { f_.WriteErrorLog(msg, fileName_, false, QStringLiteral("ERROR")); }
  QString label() const { return QStringLiteral("Employee# ") + st_.RowEmpNo; }

  void termination();
  void foreignIdentity();
  void bankMaster();
  void singaporeIdentity();
  void workPasses();
  void fundLevy();
  struct AuditField {
    QString section, name;
    QVariant old;
  };
  std::vector<AuditField> auditOldValues();
  void writeAudit(const std::vector<AuditField>& fields);
  void misc();
  void employment();
  void salaryChange();
};

void EmployeeWriter::setDateText(const char* name, const QString& value) {
  row_.EmpRowField = QLatin1String(name);
  row_.EmpRowValue = value;
  db::Field& f = col(name);
  if (TrimBoth(value).isEmpty()) f.Clear();
  else f.SetAsDate(StrToDate(value));
  row_.EmpRowField.clear();
}

void EmployeeWriter::completeAndPost() {
  const bool inserting = e_.State() == db::DatasetState::Insert;
  const QString empNo = text("EMP_NO");
  // The leave hand-over picks up every employee the import wrote.
  e_.FieldByName(st_.FlagField).SetAsString(QStringLiteral("C"));
  if (inserting) f_.WriteBankAccount(empNo, QStringLiteral("CHEQ"), QString(), QString(), QStringLiteral("100"));
  termination();
  foreignIdentity();
  if (text("SEX_TITLE") == u"M") set("SEX_TITLE", QStringLiteral("Mr"));
  else if (text("SEX_TITLE") == u"F") set("SEX_TITLE", QStringLiteral("Miss"));
  for (const auto& [name, value] : kDefaults)
    if (text(name).isEmpty()) set(name, QLatin1String(value));
  const QString n1 = rec_.text(QStringLiteral("NAME1")), n2 = rec_.text(QStringLiteral("NAME2")),
                n3 = rec_.text(QStringLiteral("NAME3"));
  if (!n1.isEmpty() || !n2.isEmpty() || !n3.isEmpty())
    set("EMP_NAME", n2.isEmpty() ? n1 + u' ' + n3 : n1 + u' ' + n2 + u' ' + n3);
  bankMaster();
  singaporeIdentity();
  auditOperation_ = st_.NewEmployee ? QStringLiteral("NEW") : QStringLiteral("EDIT");
  f_.AssignSelfHelpFund(e_, st_.NewEmployee);
  workPasses();

  // The audit records what the post stores, the record rules' values included, so it follows
  // the post; the old values are those the employee had before this row.
  const std::vector<AuditField> audited = auditOldValues();
  e_.Post();
  writeAudit(audited);

  f_.SetupEmployeeCalendars();
  if (st_.CareerMode != u"POPULATED" && st_.Switches.is(QStringLiteral("COMID"), QStringLiteral("TORNVAL")))
    f_.CopyCodesToLatestCareer();
  if (auditOperation_ == u"NEW" && !st_.Switches.isYes(QStringLiteral("UPDATECTR"))) f_.WriteCostCentreRows();
  misc();
  employment();
  salaryChange();
}

void EmployeeWriter::termination() {
  if (col("TERMINATION_DATE").AsDate().isNull()) {
    col("TERMINATION_DATE").Clear();
    col("LAST_PAYMENT_DATE").Clear();
    set("TERMINATION_STATUS", QStringLiteral("F"));
    return;
  }
  if (!st_.IsLastPaymentDate && !st_.HasLastPaymentDate) col("LAST_PAYMENT_DATE").SetValue(col("TERMINATION_DATE").Value());
  set("TERMINATION_STATUS", QStringLiteral("R"));
}

void EmployeeWriter::foreignIdentity() {
  if (st_.VersionId == u"MY") return;
  const QString ic = text("NEW_IC");
  if (ic.startsWith(u'F') || ic.startsWith(u'G')) {
    set("INCOME_TAX_AC_NO", ic);
    set("NEW_IC", QString());
  }
  if (text("INCOME_TAX_AC_NO").contains(u'S') && text("NEW_IC").isEmpty()) set("NEW_IC", text("INCOME_TAX_AC_NO"));
}

void EmployeeWriter::bankMaster() {
  db::Table& bank = f_.AdsTableBank;
  if (!bank.Active()) bank.Open();
  const QString bankId = text("BANK_ID");
  QString bankName = rec_.text(QStringLiteral("BANK_NAME"));
  if (bankName.isEmpty() && bank.FindKey({bankId})) bankName = fieldText(bank, QStringLiteral("BANK_NAME"));
  // Pay by cheque (a new employee's default) names no bank: no master row and nothing to report.
  if (bankId.isEmpty() || IsChequeBank(bankId) || bank.FindKey({bankId, text("BANK_BRANCH_CODE")})) return;
  bank.Append();
  bank.FieldByName(QStringLiteral("BANK_ID")).SetAsString(bankId);
  bank.FieldByName(QStringLiteral("BANK_BRANCH")).SetAsString(text("BANK_BRANCH_CODE"));
  QString name = KnownBankName(bankId);
  if (name.isEmpty()) name = bankName;
  if (name.isEmpty()) error(label() + QStringLiteral(" Undefined Bank Name : ") + bankId + QStringLiteral(" FIELD : BANK_ID"));
  bank.FieldByName(QStringLiteral("BANK_NAME")).SetAsString(name);
  bank.Post();
}

void EmployeeWriter::fundLevy() {
  if (st_.NoUpdateFundLevy) return;
  if (text("FUND_LEVY") == u"NONE" && st_.IsFundLevyNone) return;
  QString levy = QStringLiteral("CLASS1");
  if (!col("PR_APPROVE_DATE").AsDate().isNull()) {
    const QString national = text("NATIONAL_CODE");
    levy = national == u"SIN" || national == u"SING" ? QStringLiteral("CLASS1") : QStringLiteral("PR");
  }
  set("FUND_LEVY", levy);
}

// A well-formed NRIC gets its check letter (and the fund account its check digit). A letter in the
// file that differs from the computed one is reported and the numbers are left as the file gave
// them: the digits may be what was mistyped.
void EmployeeWriter::singaporeIdentity() {
  const QString ic = text("NEW_IC");
  const QString first = ic.left(1).toUpper();
  if (first != u"S" && first != u"T") return;
  QString checkDigit, checkLetter, digits;
  if (!CheckNric(ic, checkDigit, checkLetter, digits)) {
    error(label() + QStringLiteral(" Invalid NRIC : ") + ic + QStringLiteral(" FIELD : NEW_IC"));
    return;
  }
  const QString computed = checkLetter.mid(1, 1);
  const QString given = ic.startsWith(digits) ? ic.mid(digits.size()) : QString();
  if (!given.isEmpty() && given.compare(computed, Qt::CaseInsensitive) != 0) {
    error(label() + QStringLiteral(" Invalid NRIC check letter : ") + ic + QStringLiteral(" (computed ") + digits + computed +
          QStringLiteral(") FIELD : NEW_IC"));
  } else {
    set("NEW_IC", digits + computed);
    set("FUND_AC_NO", digits + checkDigit);
    set("INCOME_TAX_AC_NO", digits + computed);
  }
  fundLevy();
}

void EmployeeWriter::workPasses() {
  auto r = [this](const char* name) { return rec_.text(QLatin1String(name)); };
  if (r("SPASS") == u"True" && col("PR_APPROVE_DATE").AsDate().isNull()) {
    set("FUND_LEVY", QStringLiteral("SPASS"));
  } else if (r("CPFTYPE") == u"N" && text("NEW_IC").startsWith(u'S')) {
    set("FUND_LEVY", QStringLiteral("NONE"));
    set("RFUND_CODE1", QString());
  } else if (r("EP_STATUS") == u"True") {
    set("WP_TYPE", QStringLiteral("EP"));
    set("FUND_LEVY", QStringLiteral("NONE"));
    set("INCOME_TAX_AC_NO", r("EP_NO"));
    setDateText("EMP_PASS_ISSUE_DATE", r("EP_STDATE"));
    setDateText("EMP_PASS_EXPIRY", r("EP_ENDDATE"));
  } else if (r("WP_STATUS") == u"True") {
    set("WP_TYPE", QStringLiteral("WP"));
    set("FUND_LEVY", QStringLiteral("PROCESS-"));
    set("INCOME_TAX_AC_NO", r("WP_NO"));
    setDateText("EMP_PASS_ISSUE_DATE", r("WP_STDATE"));
    setDateText("EMP_PASS_EXPIRY", r("WP_ENDDATE"));
  } else if (r("SPASS_STATUS") == u"True") {
    set("WP_TYPE", QStringLiteral("SP"));
    set("FUND_LEVY", QStringLiteral("SPASS"));
    if (r("INCOME_TAX_AC_NO").isEmpty()) set("INCOME_TAX_AC_NO", r("SPASS_NO"));
    setDateText("EMP_PASS_ISSUE_DATE", r("SPASS_STDATE"));
    setDateText("EMP_PASS_EXPIRY", r("SPASS_ENDDATE"));
  } else if (text("PAY_TYPE").startsWith(u'S') && r("SESN_GIVEN") == u"T") {
    set("PAY_TYPE", r("SESN") == u"Y" ? QStringLiteral("SN") : QStringLiteral("SE"));
  }
}

// Every template field that is an EMPLOYEE column, with the value it had before this row. A value
// that cannot be read is reported and audited as far as it was read.
std::vector<EmployeeWriter::AuditField> EmployeeWriter::auditOldValues() {
  std::vector<AuditField> fields;
  TemplateRows& tmpl = TemplateBuffer(st_);
  const bool inserting = e_.State() == db::DatasetState::Insert;
  for (const TemplateRow& r : tmpl.rows()) {
    if (!e_.HasField(r.FieldName)) continue;
    AuditField a{r.Section, r.FieldName, QVariant()};
    if (!inserting) {
      try {
        a.old = e_.FieldByName(r.FieldName).OldValue();
      } catch (const std::exception& ex) {
        error(FailureText(ex) + QStringLiteral(" Field : ") + r.FieldName + QStringLiteral(" Employee#") + st_.RowEmpNo +
              QStringLiteral(" Field Value : ") + AuditValueText(a.old));
      }
    }
    fields.push_back(std::move(a));
  }
  return fields;
}

// The employee's audit rows, written together.
void EmployeeWriter::writeAudit(const std::vector<AuditField>& fields) {
  db::Table& audit = f_.TableUserAudit;
  if (!audit.Active()) audit.Open();
  AuditRows rows(DataModule1 ? DataModule1->HostUserId() : QString(), audit, &e_);
  for (const AuditField& a : fields) rows.Add(auditOperation_, a.section, a.name, a.old, e_.FieldByName(a.name).Value());
  rows.Write();
}

// EMPMISC and EMPLOYMT are looked up by EMP_NO.
void openByEmpNo(db::Table& t) {
  if (t.IndexFieldNames() != u"EMP_NO") t.setIndexFieldNames(QStringLiteral("EMP_NO"));
  if (!t.Active()) t.Open();
}

void EmployeeWriter::misc() {
  db::Table& m = f_.AdsTableEmpMISC;
  openByEmpNo(m);
  const QString empNo = text("EMP_NO");
  if (m.FindKey({empNo})) {
    m.Edit();
  } else {
    m.Append();
    m.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo);
  }
  for (int i = 1; i <= 10; ++i) {
    const QString name = QStringLiteral("CHAR%1").arg(i);
    const QString v = rec_.text(name);
    if (!v.isEmpty()) m.FieldByName(name).SetAsString(v);
  }
  m.Post();
}

void EmployeeWriter::employment() {
  db::Table& m = f_.AdsTableEmploymt;
  openByEmpNo(m);
  const QString empNo = text("EMP_NO");
  if (!m.FindKey({empNo})) {
    m.Append();
    m.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo);
    m.Post();
  }
  for (const char* name : {"STATE", "TENURE_SERV"}) {
    const QString v = rec_.text(QLatin1String(name));
    if (v.isEmpty()) continue;
    m.Edit();
    m.FieldByName(QLatin1String(name)).SetAsString(v);
    m.Post();
  }
}

// The record as the career rows stand now; the set's career file may still change them, so the
// employee is written again once the set's career rows are final (RefreshSalaryChangeRecords).
void EmployeeWriter::salaryChange() {
  f_.WriteSalaryChangeRecord(true);
  st_.SalaryChangeDue.insert(text("EMP_NO"));
}

void EmployeeWriter::bankDetails() {
  const QString empNo = st_.RowEmpNo;
  auto r = [this](const char* name) { return rec_.text(QLatin1String(name)); };
  if (!r("PAYMENT_TYPE1").isEmpty()) {
    f_.WriteBankPayment(r("PAYMENT_TYPE1"), QStringLiteral("1"), empNo, r("BANK_ID"), r("BANK_BRANCH_CODE"), r("BANK_AC_NO"),
                        QString(), r("FIXAMOUNT"));
  } else if (!r("BANK_ID").isEmpty()) {
    f_.WriteBankAccount(empNo, r("BANK_ID"), r("BANK_BRANCH_CODE"), r("BANK_AC_NO"), QStringLiteral("100"));
    if (!r("BANK_ID2").isEmpty())
      f_.WriteBankAccount(empNo, r("BANK_ID2"), r("BANK_BRANCH_CODE2"), r("BANK_AC_NO2"), QStringLiteral("0"));
  }
}

void EmployeeWriter::codeUpserts() {
  for (const auto& u : kCodeUpserts)
    f_.UpsertCode(QLatin1String(u[0]), rec_.text(QLatin1String(u[1])), rec_.text(QLatin1String(u[2])));
}

}  // namespace

void EmployeeImporter::WriteEmployeeRecord(const QString& FileName, ImportPass Pass) {
  db::Table& AdsTableBank = Session.AdsTableBank;
  db::Table& AdsTableEmp = Session.AdsTableEmp;
  if (Pass == ImportPass::Validate) {
    // Import-pass steps run for a validation row keep nothing.
    if (file_.EmpRowOpen) AbandonEmployeeRow(Session, file_);
    // The row's own bank, reported when the import pass could not name it either.
    const QString bankId = State.EmpRecord.text(QStringLiteral("BANK_ID"));
    if (bankId.isEmpty() || IsChequeBank(bankId) || !KnownBankName(bankId).isEmpty() ||
        !State.EmpRecord.text(QStringLiteral("BANK_NAME")).isEmpty())
      return;
    if (!AdsTableBank.Active()) AdsTableBank.Open();
    if (!AdsTableBank.FindKey({bankId}))
      WriteErrorLog(QStringLiteral("Employee# ") + State.RowEmpNo + QStringLiteral(" Undefined Bank Name : ") + bankId +
                        QStringLiteral(" FIELD : BANK_ID"),
                    FileName, false, QStringLiteral("ERROR"));
    return;
  }
  if (Pass != ImportPass::Import || file_.EmpRowRefused) return;
  try {
    EmployeeWriter writer(Session, file_, FileName);
    const db::DatasetState s = AdsTableEmp.State();
    if (s == db::DatasetState::Insert || s == db::DatasetState::Edit) writer.completeAndPost();
    file_.EmpRowField.clear();
    writer.bankDetails();
    writer.codeUpserts();
  } catch (const std::exception& e) {
    FailEmployeeRow(Session, file_, FailureText(e), FileName);
    return;
  } catch (...) {
    FailEmployeeRow(Session, file_, QStringLiteral("Unknown failure"), FileName);
    return;
  }
  CommitEmployeeRow(file_);
}

// The salary-change record copies the employee's own latest career row (by PAY_EFFECTIVE_DATE);
// an employee without career rows gets none, and one without a record gets one only when Create.
// The employee table stands on the employee.
void ImportSession::WriteSalaryChangeRecord(bool Create, qint64 LatestCareerRow) {
  db::Table& c = AdsTableCareer;
  if (c.Active() && db::tableNameFromSql(c.TableName).compare(QStringLiteral("EMP_PROS"), Qt::CaseInsensitive) != 0) c.Close();
  if (!c.Active()) {
    c.TableName = QStringLiteral("EMP_PROS");
    c.Open();
  }
  db::Table& serv = AdsTableEmpserv;
  if (!serv.Active()) serv.Open();
  const QString empNo = fieldText(AdsTableEmp, QStringLiteral("EMP_NO"));
  const QString user = DataModule1 ? DataModule1->HostUserId() : QString();
  if (!Create) {
    if (serv.IndexFieldNames().compare(QStringLiteral("EMP_NO;USERID"), Qt::CaseInsensitive) != 0)
      serv.setIndexFieldNames(QStringLiteral("EMP_NO;USERID"));
    if (!serv.FindKey({empNo, user})) return;
  }
  const QString payOrder = QStringLiteral("EMP_CODE;PAY_EFFECTIVE_DATE;ID");
  if (LatestCareerRow != 0 && c.RowId() == LatestCareerRow && c.IndexFieldNames().compare(payOrder, Qt::CaseInsensitive) == 0 &&
      c.State() == db::DatasetState::Browse && fieldText(c, QStringLiteral("EMP_CODE")) == empNo) {
    UpdateSalaryChangeRecord(user, serv, AdsTableEmp, c);
    return;
  }
  // The career order of the joining row; changing it re-sorts the whole table, so it stays.
  if (c.IndexFieldNames() != payOrder) c.setIndexFieldNames(payOrder);
  c.CancelRange();
  c.SetRange({empNo}, {empNo});
  c.Last();
  if (!c.IsEmpty() && fieldText(c, QStringLiteral("EMP_CODE")) == empNo)
    UpdateSalaryChangeRecord(user, serv, AdsTableEmp, c);
  c.CancelRange();
}

// Post-step of the four-file customer runner: job-grade settings and division from the career
// rows staged for the year "9999".
void ImportSession::ApplyCareerCodesToEmployees() {
  db::Table map;
  map.setConnection(&DataModule1->AdsConnection1);
  map.TableName = QStringLiteral("PSMAPCODE");
  map.setIndexFieldNames(QStringLiteral("CATEGORY;QZCODE;SEQNO"));
  map.Open();
  db::Connection* c = map.connection();
  AdsQueryCareer.Close();
  if (!c->IsDictionary()) AdsQueryCareer.setTablePassword(QStringLiteral("EMP_PROS"), Secrets::queryPassword());
  AdsQueryCareer.setSql(QStringLiteral("Select  EMP_PROS.EMP_CODE,JOBGRADE,DIVISION,MAX(PAY_EFFECTIVE_DATE) from EMP_PROS WHERE "
                                       "IMPORT_YEAR='9999' GROUP BY EMP_CODE,JOBGRADE,DIVISION"));
  AdsQueryCareer.Open();
  if (!AdsTableEmp.Active()) AdsTableEmp.Open();
  for (AdsQueryCareer.First(); !AdsQueryCareer.Eof(); AdsQueryCareer.Next()) {
    if (!AdsTableEmp.FindKey({fieldText(AdsQueryCareer, QStringLiteral("EMP_CODE"))})) continue;
    AdsTableEmp.Edit();
    const QString grade = fieldText(AdsQueryCareer, QStringLiteral("JOBGRADE"));
    if (!grade.isEmpty() && map.FindKey({QStringLiteral("JOB"), grade})) {
      const QString payType = fieldText(map, QStringLiteral("MAPCODE1"));
      const QString benefit = fieldText(map, QStringLiteral("MAPCODE2"));
      if (!payType.isEmpty()) AdsTableEmp.FieldByName(QStringLiteral("PAY_TYPE")).SetAsString(payType);
      if (!benefit.isEmpty()) AdsTableEmp.FieldByName(QStringLiteral("BENEFIT_SCHEME")).SetAsString(benefit);
    }
    AdsTableEmp.FieldByName(QStringLiteral("DIVISION_CODE")).SetAsString(fieldText(AdsQueryCareer, QStringLiteral("DIVISION")));
    AdsTableEmp.Post();
  }
  map.Close();
}

}  // namespace vh
