// The career post-processing after each file set: the marked employees' career rows (a joining row
// from a changed employee, the salary chain, codes carried forward), their latest career codes on
// the employee, a normalised identity number with its fund levy, and the marks cleared.
#include "import/kinds/CareerImport.h"

#include "core/AuditTrail.h"
#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/kinds/CareerRules.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/session/ImportSession.h"

#include <optional>

namespace vh {

namespace {

const QString kNone = QStringLiteral("NONE");

QString text(db::Dataset& ds, const char* field) { return ds.FieldByName(QLatin1String(field)).AsString(); }

void openIfClosed(db::Dataset& ds) {
  if (!ds.Active()) ds.Open();
}

// The career dataset limited to one employee's rows, in the order asked (empty: as it is).
void rangeOn(db::Table& career, const QString& empNo, const QString& order = QString()) {
  openIfClosed(career);
  if (!order.isEmpty()) SetCareerOrder(career, order);
  else if (career.IndexFieldNames().isEmpty()) SetCareerOrder(career, kCareerDateOrder);
  career.CancelRange();
  career.SetRange({empNo}, {empNo});
}

// Whether a walk is still on the employee's rows.
bool belongsTo(db::Table& career, const QString& empNo) { return !career.Eof() && text(career, "EMP_CODE") == empNo; }
// Whether Last found a row of the employee (Last sets EOF as it lands, so EOF tells nothing there).
bool lastIsHis(db::Table& career, const QString& empNo) { return !career.IsEmpty() && text(career, "EMP_CODE") == empNo; }

// The remembered columns of the repopulation.
constexpr const char* kRememberedColumns[] = {"DIVISION", "CATEGORY", "DEPARTMENT", "OCCUPATION", "SECTION", "COMPANY",
                                              "COST_CENTRE", "JOBGRADE", "GRADE", "CODE", "SALARY_SCALE"};

// The record's values as they stand, field by field.
std::vector<QVariant> recordValues(db::Dataset& ds) {
  std::vector<QVariant> out;
  out.reserve(ds.FieldCount());
  for (int i = 0; i < ds.FieldCount(); ++i) out.push_back(ds.FieldAt(i).Value());
  return out;
}

// Writes a salary into a money column only when it changes, so an unchanged row is not posted.
bool setSalary(db::Dataset& ds, const char* column, Currency value) {
  db::Field& f = ds.FieldByName(QLatin1String(column));
  if (!f.IsNull() && f.AsCurrency() == value) return false;
  f.SetAsCurrency(value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The two change steps

// The employees that carry a mark, in number order: the post-processing visits no one else, so
// the employee rules never rewrite an employee no file touched. They are read a page at a time,
// each page after the last number of the one before, so that the step holds a page of numbers
// however many employees a file set brings; the marks the visits clear change no page to come.
class MarkedEmployees {
 public:
  explicit MarkedEmployees(ImportSession& f) : emp_(f.AdsTableEmp) {
    openIfClosed(emp_);
    marked_ = QStringLiteral("IS_CHG_SOCSO <> ''");
    if (emp_.HasField(f.State.FlagField)) marked_ += QStringLiteral(" OR ") + db::quoteIdent(f.State.FlagField) + QStringLiteral(" <> ''");
  }
  int count() {
    db::Query q(emp_.connection(), QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT EMP_NO FROM EMPLOYEE WHERE ") + marked_ +
                                       QStringLiteral(")"));
    withPassword(q);
    q.Open();
    return static_cast<int>(q.FieldAt(0).AsInteger());
  }
  bool next(QString* empNo) {
    if (at_ == page_.size()) {
      if (done_) return false;
      readPage();
      if (page_.empty()) return false;
    }
    *empNo = page_[at_++];
    return true;
  }

 private:
  static constexpr int kPage = 500;
  void withPassword(db::Query& q) {
    if (!emp_.connection()->IsDictionary()) q.setTablePassword(QStringLiteral("EMPLOYEE"), Secrets::queryPassword());
  }
  void readPage() {
    QString sql = QStringLiteral("SELECT DISTINCT EMP_NO FROM EMPLOYEE WHERE (") + marked_ + QStringLiteral(")");
    if (!page_.empty()) sql += QStringLiteral(" AND EMP_NO > :LAST");
    sql += QStringLiteral(" ORDER BY EMP_NO LIMIT %1").arg(kPage);
    db::Query q(emp_.connection(), sql);
    withPassword(q);
    if (!page_.empty()) q.ParamByName(QStringLiteral("LAST"), page_.back());
    q.Open();
    page_.clear();
    at_ = 0;
    for (q.First(); !q.Eof(); q.Next()) page_.push_back(q.FieldAt(0).AsString());
    done_ = static_cast<int>(page_.size()) < kPage;
  }

  db::Table& emp_;
  QString marked_;
  std::vector<QString> page_;
  size_t at_ = 0;
  bool done_ = false;
};

void ImportSession::PostProcessEmployees() {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  openIfClosed(AdsTableCareer);
  SetCareerOrder(AdsTableCareer, kCareerPayOrder);
  MarkedEmployees employees(*this);
  if (FormMsg) ShowProgress(employees.count(), QStringLiteral("Career post-processing"));
  for (QString empNo; employees.next(&empNo);) {
    if (FormMsg && !StepProgress()) break;  // the rest stay marked for the next run
    RunCareerUnit(*this, empNo, QString(), [&] {
      postEmployeeChange(empNo, false);
      return QString();
    });
  }
  RefreshSalaryChangeRecords();
  AdsTableCareer.CancelRange();
  SetCareerOrder(AdsTableCareer, kCareerDateOrder);
  if (FormMsg) CloseProgress();
}

void ImportSession::PostProcessStaged() {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  if (db::tableNameFromSql(AdsTableCareer.TableName).compare(QStringLiteral("EMP_PROS"), Qt::CaseInsensitive) != 0 ||
      !AdsTableCareer.Active()) {
    AdsTableCareer.Close();
    AdsTableCareer.TableName = QStringLiteral("EMP_PROS");
    AdsTableCareer.Open();
  }
  MarkedEmployees employees(*this);
  if (FormMsg) ShowProgress(employees.count(), QStringLiteral("Career post-processing"));
  for (QString empNo; employees.next(&empNo);) {
    if (FormMsg && !StepProgress()) break;
    RunCareerUnit(*this, empNo, QString(), [&] {
      postEmployeeChange(empNo, true);
      return QString();
    });
  }
  RefreshSalaryChangeRecords();
  AdsTableCareer.CancelRange();
  SetCareerOrder(AdsTableCareer, kCareerDateOrder);
  if (FormMsg) CloseProgress();
}

// The salary-change records of the employees the set's employee files wrote that the change
// steps did not visit (their marks already cleared, or the run cancelled).
void ImportSession::RefreshSalaryChangeRecords() {
  EmployeeNumbers due;
  std::swap(due, State.SalaryChangeDue);
  if (due.empty() || !DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  db::Table& emp = AdsTableEmp;
  openIfClosed(emp);
  due.forEach([&](const QString& empNo) {
    RunCareerUnit(*this, empNo, QString(), [&] {
      if (emp.FindKey({empNo})) WriteSalaryChangeRecord(true);
      return QString();
    });
  });
}

// One employee's change step. The callers run it as one unit of work: a failure rolls him back,
// leaves his marks for the next run and is reported, and the next employee follows.
void ImportSession::postEmployeeChange(const QString& EmpNo, bool Staged) {
  db::Table& emp = AdsTableEmp;
  openIfClosed(emp);
  {
    if (!emp.FindKey({EmpNo})) return;
    State.RowEmpNo = EmpNo;
    const std::vector<QVariant> stored = recordValues(emp);
    emp.Edit();
    const QString mark = text(emp, "IS_CHG_SOCSO");
    const ImportSwitches& sw = State.Switches;
    // The career row the codes were taken from is his latest: his salary-change record is made
    // from it below, without reading his rows once more.
    qint64 latestCareerRow = 0;
    auto copyCodes = [&] {
      if (CopyCareerCodesToEmployee() && AdsTableCareer.IndexFieldNames().compare(kCareerPayOrder, Qt::CaseInsensitive) == 0)
        latestCareerRow = AdsTableCareer.RowId();
    };
    if (Staged) {
      if (mark == u"C") {
        if (State.RefSal) RecalcSalaryChain();
        copyCodes();
      }
    } else if (sw.value(QStringLiteral("CAREEROPT")) == u"REPOPULATE") {
      if (mark == u"C") {
        RepopulateCareer(EmpNo);
        copyCodes();
      }
    } else if (State.CareerMode != u"POPULATED") {
      if (mark == u"L") {
        CareerFromEmployeeChange();
      } else if (mark == u"C") {
        RecalcSalaryChain();
        copyCodes();
      }
    }
    db::Field* flag = emp.FindField(State.FlagField);
    if (flag && flag->AsString() == u"C") NormaliseNricAndFund();
    if (!Staged && sw.isYes(QStringLiteral("UPDATECTR"))) RefreshCostCentreRows();
    emp.FieldByName(QStringLiteral("IS_CHG_SOCSO")).SetAsString(QString());
    if (flag) flag->SetAsString(QString());
    PostClearingMarks(emp, State.ClearingMarks);
    auditRecordChanges(stored);
    // His salary-change record follows his career rows as they now stand: made when the set's
    // employee file wrote him, brought up to date when his career rows came in this set.
    const bool due = State.SalaryChangeDue.contains(EmpNo);
    if (due || mark == u"C") {
      const bool create = due;
      if (due) State.SalaryChangeDue.erase(EmpNo);
      const QString order = AdsTableCareer.IndexFieldNames();
      WriteSalaryChangeRecord(create, latestCareerRow);
      // The next employee's steps read his career rows in the order they expect.
      if (!order.isEmpty()) SetCareerOrder(AdsTableCareer, order);
    }
  }
}

// The employee record's changes made by the change step (the career codes handed over, the
// identity numbers, the record rules of its post) go into the audit trail like the employee
// file's own, so that the trail's last row for a field holds what the field holds. The marks the
// step clears are bookkeeping, not the employee's data.
void ImportSession::auditRecordChanges(const std::vector<QVariant>& Stored) {
  db::Table& emp = AdsTableEmp;
  db::Table& audit = TableUserAudit;
  const QString user = DataModule1 ? DataModule1->HostUserId() : QString();
  std::optional<AuditRows> rows;  // made at the first change: the audit table is opened for it
  for (int i = 0; i < emp.FieldCount() && i < static_cast<int>(Stored.size()); ++i) {
    db::Field& f = emp.FieldAt(i);
    if (f.IsCalculated() || Stored[i] == f.Value()) continue;
    const QString& name = f.FieldName();
    if (name.compare(QStringLiteral("IS_CHG_SOCSO"), Qt::CaseInsensitive) == 0 ||
        name.compare(State.FlagField, Qt::CaseInsensitive) == 0)
      continue;
    if (!rows) {
      if (!audit.Active()) audit.Open();
      rows.emplace(user, audit, &emp);
    }
    rows->Add(QStringLiteral("EDIT"), QStringLiteral("EMPLOYEE"), name, Stored[i], f.Value());
  }
  if (rows) rows->Write();
}

// ---------------------------------------------------------------------------------------------
// Per-employee steps (on the employee record being edited)

void ImportSession::CareerFromEmployeeChange() {
  db::Table& emp = AdsTableEmp;
  db::Table& career = AdsTableCareer;
  const QString empNo = text(emp, "EMP_NO");
  const ImportSwitches& sw = State.Switches;
  const bool canUpdate = !sw.is(QStringLiteral("CAN_UPDATE_C"), QStringLiteral("NO"));
  const QDate hired = emp.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  rangeOn(career, empNo, kCareerPayOrder);
  career.Last();
  if (lastIsHis(career, empNo)) {
    if (!canUpdate) return;
    career.Edit();
    for (const CodePair& p : kCareerCodePairs)
      career.FieldByName(QLatin1String(p.career)).SetAsString(text(emp, p.employee));
    // A joining row follows the hire date; an employee without one keeps the row's dates.
    if (text(career, "CODE") == u"FJOIN" && hired.isValid()) {
      career.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(hired);
      career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(hired);
    }
    career.Post();
    return;
  }
  const Currency wage = emp.FieldByName(QStringLiteral("BASE_WAGE")).AsCurrency();
  career.Append();
  career.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("FJOIN"));
  career.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(empNo);
  career.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(hired);
  career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(hired);
  for (const CodePair& p : kCareerCodePairs) career.FieldByName(QLatin1String(p.career)).SetAsString(text(emp, p.employee));
  career.FieldByName(QStringLiteral("SALTYPE")).SetAsString(QStringLiteral("M"));
  career.FieldByName(QStringLiteral("PERCENT")).SetAsInteger(100);
  career.FieldByName(QStringLiteral("INCREMENT_AMT")).SetAsCurrency(Currency());
  career.FieldByName(QStringLiteral("OLD_SALARY")).SetAsCurrency(wage);
  career.FieldByName(QStringLiteral("NEW_SALARY")).SetAsCurrency(wage);
  career.Post();
}

void ImportSession::RecalcSalaryChain() {
  db::Table& emp = AdsTableEmp;
  db::Table& career = AdsTableCareer;
  const QString empNo = text(emp, "EMP_NO");
  rangeOn(career, empNo, kCareerPayOrder);
  // The rows in date order, read once (their salaries only): the joining row's dates may move it
  // within the order.
  std::vector<qint64> ids;
  std::vector<SalaryStep> chain;
  std::vector<bool> settled;  // every salary present
  {
    db::Query q(career.connection(), QStringLiteral("SELECT rowid, OLD_SALARY, NEW_SALARY, INCREMENT_AMT FROM %1 WHERE EMP_CODE = :NO "
                                                    "ORDER BY PAY_EFFECTIVE_DATE, ID, rowid")
                                         .arg(db::quoteIdent(career.baseTable())));
    q.ParamByName(QStringLiteral("NO"), empNo);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      ids.push_back(q.FieldAt(0).AsInteger());
      chain.push_back({q.FieldAt(1).AsCurrency(), q.FieldAt(2).AsCurrency(), q.FieldAt(3).AsCurrency()});
      settled.push_back(!q.FieldAt(1).IsNull() && !q.FieldAt(2).IsNull() && !q.FieldAt(3).IsNull());
    }
  }
  if (ids.empty()) return;
  const std::vector<SalaryStep> before = chain;
  const std::vector<int> notTally = ChainSalaries(chain);
  for (size_t i = 0; i < ids.size(); ++i) {
    // A later row whose salaries already hold would only be read and left as it is.
    if (i > 0 && settled[i] && before[i].Old == chain[i].Old && before[i].New == chain[i].New &&
        before[i].Increment == chain[i].Increment)
      continue;
    if (!career.GotoRowId(ids[i])) continue;
    career.Edit();
    bool changed = setSalary(career, "OLD_SALARY", chain[i].Old);
    changed |= setSalary(career, "NEW_SALARY", chain[i].New);
    changed |= setSalary(career, "INCREMENT_AMT", chain[i].Increment);
    if (i == 0) {
      FillJoiningCodes();
      changed = true;
    }
    if (changed) career.Post();
    else career.Cancel();
  }
  for ([[maybe_unused]] int i : notTally)
    WriteErrorLog(QStringLiteral("Employee#") + empNo + QStringLiteral(" New Salary not tally!"), QString(), false,
                  QStringLiteral("ERROR"));
  rangeOn(career, empNo);
}

// The first career row takes the employee's codes where it has none. Only a joining row moves to
// the hire date: a first row of another movement keeps the date it was given.
void ImportSession::FillJoiningCodes() {
  db::Table& emp = AdsTableEmp;
  db::Table& career = AdsTableCareer;
  for (const CodePair& p : kCareerCodePairs) {
    db::Field& f = career.FieldByName(QLatin1String(p.career));
    if (f.AsString().isEmpty()) f.SetAsString(text(emp, p.employee));
  }
  const QDate hired = emp.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  if (text(career, "CODE") != u"FJOIN" || !hired.isValid()) return;
  career.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(hired);
  career.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(hired);
}

bool ImportSession::CopyCareerCodesToEmployee() {
  db::Table& emp = AdsTableEmp;
  db::Table& career = AdsTableCareer;
  const QString empNo = text(emp, "EMP_NO");
  rangeOn(career, empNo);
  career.Last();
  const bool his = lastIsHis(career, empNo);
  if (his) {
    for (const CodePair& p : kCareerCodePairs)
      emp.FieldByName(QLatin1String(p.employee)).SetAsString(text(career, p.career));
    if (career.FindField(QStringLiteral("JOBLEVEL"))) {
      if (text(career, "JOBLEVEL").isEmpty()) {
        career.Edit();
        career.FieldByName(QStringLiteral("JOBLEVEL")).SetAsString(kNone);
        career.Post();
      }
      db::Table& employment = AdsTableEmploymt;
      openIfClosed(employment);
      SetCareerOrder(employment, QStringLiteral("EMP_NO"));
      if (employment.FindKey({empNo})) {
        const QString level = text(career, "JOBLEVEL");
        if (text(employment, "JOBLEVEL") != level) {
          employment.Edit();
          employment.FieldByName(QStringLiteral("JOBLEVEL")).SetAsString(level);
          employment.Post();
        }
      }
    }
  }
  career.CancelRange();
  return his;
}

void ImportSession::RepopulateCareer(const QString& EmpNo) {
  db::Table& career = AdsTableCareer;
  rangeOn(career, EmpNo, kCareerPayOrder);
  career.First();
  if (!belongsTo(career, EmpNo)) return;
  Currency prev = career.FieldByName(QStringLiteral("NEW_SALARY")).AsCurrency();
  RememberCareerCodes();
  for (career.Next(); belongsTo(career, EmpNo); career.Next()) {
    career.Edit();
    const Currency increment = career.FieldByName(QStringLiteral("INCREMENT_AMT")).AsCurrency();
    career.FieldByName(QStringLiteral("INCREMENT_AMT")).SetAsCurrency(increment);
    career.FieldByName(QStringLiteral("OLD_SALARY")).SetAsCurrency(prev);
    prev = increment + prev;
    career.FieldByName(QStringLiteral("NEW_SALARY")).SetAsCurrency(prev);
    FillNoneCareerCodes();
    career.Post();
    RememberCareerCodes();
  }
}

void ImportSession::RememberCareerCodes() {
  for (const char* c : kRememberedColumns)
    State.RememberedCareerCodes[QLatin1String(c)] = text(AdsTableCareer, c);
}

void ImportSession::FillNoneCareerCodes() {
  for (const char* c : kRememberedColumns) {
    db::Field& f = AdsTableCareer.FieldByName(QLatin1String(c));
    if (f.AsString() == kNone) f.SetAsString(State.RememberedCareerCodes[QLatin1String(c)]);
  }
}

void ImportSession::NormaliseNricAndFund() {
  db::Table& emp = AdsTableEmp;
  const QString nric = text(emp, "NEW_IC");
  const bool pr = !emp.FieldByName(QStringLiteral("PR_APPROVE_DATE")).AsDate().isNull();
  const QString national = text(emp, "NATIONAL_CODE");
  QString checkDigit, checkLetter, digits;
  if ((nric.startsWith(u'T') || nric.startsWith(u'S') || pr || national == u"SING") &&
      CheckNric(nric, checkDigit, checkLetter, digits)) {
    if (!State.NoUpdateFundLevy && !(text(emp, "FUND_LEVY") == kNone && State.IsFundLevyNone)) {
      const QString levy = !pr || national == u"SIN" || national == u"SING" ? QStringLiteral("CLASS1") : QStringLiteral("PR");
      emp.FieldByName(QStringLiteral("FUND_LEVY")).SetAsString(levy);
    }
    const QString letter = checkLetter.mid(1, 1);
    const QString given = nric.mid(digits.size(), 1);
    if (!given.isEmpty() && given != letter)
      WriteErrorLog(QStringLiteral("Employee# ") + text(emp, "EMP_NO") + QStringLiteral(" NRIC check letter corrected to ") + letter +
                        QStringLiteral(" FIELD : NEW_IC Value : ") + nric,
                    QString(), false, QStringLiteral("WARNING"));
    emp.FieldByName(QStringLiteral("NEW_IC")).SetAsString(digits + letter);
    emp.FieldByName(QStringLiteral("FUND_AC_NO")).SetAsString(digits + checkDigit);
    emp.FieldByName(QStringLiteral("INCOME_TAX_AC_NO")).SetAsString(digits + letter);
  }
  AssignSelfHelpFund(emp, State.NewEmployee);
}

void PostClearingMarks(db::Dataset& employee, bool& clearingMarks) {
  clearingMarks = true;
  try {
    employee.Post();
  } catch (...) {
    clearingMarks = false;
    throw;
  }
  clearingMarks = false;
}

}  // namespace vh
