// The career staging step (INTERFAC/INTF "YES"): per employee of EMP_PROS_INTF, the staged rows get
// their salary chain, replace his EMP_PROS rows and leave the staging table, and his employee change
// step follows, all in one unit of work.
#include "import/kinds/CareerImport.h"

#include "core/ProgBar.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/kinds/CareerRules.h"
#include "import/session/ImportSession.h"

namespace vh {

namespace {

const QString kNone = QStringLiteral("NONE");
const QString kQuenby = QStringLiteral("QUENBY");
const QString kStagedRowsSql = QStringLiteral("SELECT * FROM EMP_PROS_INTF WHERE EMP_CODE=:EMPCODE ORDER BY PAY_EFFECTIVE_DATE, ID");

QString text(db::Dataset& ds, const char* field) { return ds.FieldByName(QLatin1String(field)).AsString(); }

// The employee's staged rows on the live query, in pay-effective order.
void openStagedRows(db::Query& q, const QString& empCode) {
  q.Close();
  q.RequestLive = true;
  if (q.sqlText() != kStagedRowsSql) q.setSql(kStagedRowsSql);
  q.ParamByName(QStringLiteral("EMPCODE"), empCode);
  q.Open();
}

void setSalaries(db::Dataset& ds, const SalaryStep& s) {
  ds.FieldByName(QStringLiteral("OLD_SALARY")).SetAsCurrency(s.Old);
  ds.FieldByName(QStringLiteral("NEW_SALARY")).SetAsCurrency(s.New);
  ds.FieldByName(QStringLiteral("INCREMENT_AMT")).SetAsCurrency(s.Increment);
}

std::vector<SalaryStep> readSalaries(db::Dataset& ds) {
  std::vector<SalaryStep> chain;
  for (ds.First(); !ds.Eof(); ds.Next())
    chain.push_back({ds.FieldByName(QStringLiteral("OLD_SALARY")).AsCurrency(), ds.FieldByName(QStringLiteral("NEW_SALARY")).AsCurrency(),
                     ds.FieldByName(QStringLiteral("INCREMENT_AMT")).AsCurrency()});
  return chain;
}

void writeSalaries(db::Dataset& ds, const std::vector<SalaryStep>& chain) {
  size_t i = 0;
  for (ds.First(); !ds.Eof() && i < chain.size(); ds.Next(), ++i) {
    ds.Edit();
    setSalaries(ds, chain[i]);
    ds.Post();
  }
}

}  // namespace

void ImportSession::ApplyCareerStaging() {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  const ImportSwitches& sw = State.Switches;
  // This database's customer id and import-year switch: nothing carries over from another one.
  const QString comId = sw.value(QStringLiteral("COMID"));
  State.ImportYearSwitch = sw.value(QStringLiteral("IMPORT_YEAR"));
  for (db::Query* q : {&AdsQueryDel_Career, &AdsQueryDel_EmpALW, &AdsQueryCareer}) careerPassword(*q);

  AdsTableCareer.Close();
  AdsTableCareer.TableName = QStringLiteral("EMP_PROS");
  AdsTableCareer.Open();
  SetCareerOrder(AdsTableCareer, kCareerDateOrder);  // the order the importers leave

  AdsQueryCareer.Close();
  AdsQueryCareer.setSql(QStringLiteral("Select DISTINCT EMP_CODE from EMP_PROS_INTF ORDER BY EMP_CODE"));
  AdsQueryCareer.Open();
  QStringList staged;
  for (AdsQueryCareer.First(); !AdsQueryCareer.Eof(); AdsQueryCareer.Next()) staged << text(AdsQueryCareer, "EMP_CODE");
  AdsQueryCareer.Close();

  if (FormMsg) ShowProgress(static_cast<int>(staged.size()), comId);
  for (const QString& empCode : staged) {
    // A cancel keeps the staged rows of the employees not handled yet.
    if (FormMsg && !StepProgress()) break;
    stageEmployee(empCode, comId);
  }
  AdsQueryDel_EmpALW.Close();
  if (FormMsg) CloseProgress();
  PostProcessStaged();
}

// One staged employee, kept whole or not at all: a failure leaves his EMP_PROS rows and his staged
// rows as they were, for the next run.
bool ImportSession::stageEmployee(const QString& EmpCode, const QString& ComId) {
  return RunCareerUnit(*this, EmpCode, QString(), [&]() -> QString {
    if (EmpCode.trimmed().isEmpty())
      RefuseCareer(EmpCode, QStringLiteral("Staged career row without employee number"), QStringLiteral("EMP_CODE"), EmpCode);
    if (ComId == kQuenby) CompleteStagedRows(EmpCode);
    else ChainStagedSalaries(EmpCode);
    db::Query& rows = AdsQueryDel_EmpALW;
    // Without staged rows his career history would be deleted and nothing put in its place.
    if (rows.IsEmpty()) RefuseCareer(EmpCode, QStringLiteral("Staged employee has no career rows"), QStringLiteral("EMP_CODE"), EmpCode);
    if (State.ImportYearSwitch == u"YES" || State.FunctionId != u"MORRICK") DeleteCareerRows(EmpCode, State.ImportYearSwitch);
    AdsTableCareer.CancelRange();
    for (rows.First(); !rows.Eof(); rows.Next()) CopyRecordByName(rows, AdsTableCareer);
    rows.Close();
    AdsQueryDel_Career.Close();
    AdsQueryDel_Career.setSql(QStringLiteral("DELETE FROM EMP_PROS_INTF WHERE EMP_CODE=:EMPCODE"));
    AdsQueryDel_Career.ParamByName(QStringLiteral("EMPCODE"), EmpCode);
    AdsQueryDel_Career.ExecSQL();
    postEmployeeChange(EmpCode, true);
    return QString();
  });
}

void ImportSession::ChainStagedSalaries(const QString& EmpCode) {
  db::Query& q = AdsQueryDel_EmpALW;
  openStagedRows(q, EmpCode);
  std::vector<SalaryStep> chain = readSalaries(q);
  ChainStagedRows(chain);
  writeSalaries(q, chain);
}

void ImportSession::CompleteStagedRows(const QString& EmpCode) {
  db::Query& q = AdsQueryDel_EmpALW;
  openStagedRows(q, EmpCode);
  auto mapGrade = [&](const QString& grade) { return MapCode(EmpCode, QStringLiteral("JOB"), grade, QString(), QStringLiteral("CODE")); };
  for (q.First(); !q.Eof(); q.Next()) {
    q.Edit();
    q.FieldByName(QStringLiteral("JOBGRADE")).SetAsString(mapGrade(text(q, "JOBGRADE")));
    const QDate progression = q.FieldByName(QStringLiteral("PROGRESSION_DATE")).AsDate();
    const QDate d = progression.isValid() ? progression : q.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).AsDate();
    q.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(d);
    q.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(d);
    q.Post();
  }
  openStagedRows(q, EmpCode);  // in date order now that the dates are complete
  if (q.IsEmpty()) return;
  static const char* const carried[] = {"CODE", "DEPARTMENT", "JOBGRADE", "COST_CENTRE", "OCCUPATION", "CATEGORY", "SECTION", "COMPANY"};
  std::map<QString, QString> carry;
  q.First();
  for (const char* c : carried) {
    const QString v = text(q, c);
    carry[QLatin1String(c)] = QLatin1String(c) == u"CODE" || !v.isEmpty() ? v : kNone;
  }
  const QString grade = mapGrade(text(q, "JOBGRADE"));
  carry[QStringLiteral("JOBGRADE")] = grade.isEmpty() ? kNone : grade;
  if (q.RecordCount() > 1) q.Next();
  for (; !q.Eof(); q.Next()) {
    q.Edit();
    for (const char* c : carried) {
      db::Field& f = q.FieldByName(QLatin1String(c));
      if (f.AsString().isEmpty()) f.SetAsString(carry[QLatin1String(c)]);
    }
    for (const char* c : carried) carry[QLatin1String(c)] = text(q, c);
    carry[QStringLiteral("JOBGRADE")] = mapGrade(text(q, "JOBGRADE"));
    q.FieldByName(QStringLiteral("JOBGRADE")).SetAsString(carry[QStringLiteral("JOBGRADE")]);
    q.Post();
  }
  std::vector<SalaryStep> chain = readSalaries(q);
  ChainStagedRowsCarrying(chain);
  writeSalaries(q, chain);
}

// The deletes run on the career query that names the table password, as the other career queries do.
void ImportSession::DeleteCareerRows(const QString& EmpCode, const QString& Switch) {
  db::Query& q = AdsQueryDel_Career;
  q.Close();
  careerPassword(q);
  q.setSql(Switch == u"YES" ? QStringLiteral("DELETE FROM EMP_PROS WHERE EMP_CODE=:EMPCODE AND IMPORT_YEAR='9999' ;")
                            : QStringLiteral("DELETE FROM EMP_PROS WHERE EMP_CODE=:EMPCODE  ;"));
  q.ParamByName(QStringLiteral("EMPCODE"), EmpCode);
  q.ExecSQL();
}

void ImportSession::CopyRecordByName(db::Dataset& Source, db::Dataset& Target) {
  Target.Append();
  for (int i = 0; i < Source.FieldCount(); ++i) {
    db::Field& from = Source.FieldAt(i);
    if (from.DataType() == db::FieldType::AutoInc || from.IsCalculated()) continue;
    db::Field* to = Target.FindField(from.FieldName());
    if (!to) continue;
    switch (to->DataType()) {
      case db::FieldType::Date:
        to->SetAsDate(from.AsDate());
        break;
      case db::FieldType::Money:
        if (from.IsNull()) to->Clear();
        else to->SetAsCurrency(from.AsCurrency());
        break;
      default:
        to->SetValue(from.Value());
    }
  }
  if (State.ImportYearSwitch == u"YES")
    if (db::Field* year = Target.FindField(QStringLiteral("IMPORT_YEAR"))) year->SetAsString(QStringLiteral("9999"));
  Target.Post();
}

// ---------------------------------------------------------------------------------------------
// The import-year clean-up (INTERFAC/A100) and the staging replace of the file set's post-steps

namespace {

QStringList distinctKeys(db::Query& q, const QString& sql) {
  q.Close();
  q.setSql(sql);
  q.Open();
  QStringList keys;
  for (q.First(); !q.Eof(); q.Next()) keys << q.FieldAt(0).AsString();
  q.Close();
  return keys;
}

}  // namespace

// Employees with rows of this import (IMPORT_YEAR "9999") keep only those, unmarked. Each employee
// is one unit of work; a cancel keeps the employees not reached as they were.
void ImportSession::CleanCareerImportYear() {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  for (db::Query* q : {&AdsQueryDel_Career, &AdsQueryDel_EmpALW, &AdsQueryCareer}) careerPassword(*q);
  const QStringList employees =
      distinctKeys(AdsQueryCareer, QStringLiteral("Select DISTINCT EMP_CODE from EMP_PROS WHERE IMPORT_YEAR='9999' "));
  if (FormMsg) ShowProgress(static_cast<int>(employees.size()), QStringLiteral("Updating Table : EMP_PROS"));
  for (const QString& empCode : employees) {
    if (FormMsg && !StepProgress()) break;
    RunCareerUnit(*this, empCode, QString(), [&] {
      db::Query& q = AdsQueryDel_EmpALW;
      q.Close();
      q.RequestLive = false;
      q.setSql(QStringLiteral("DELETE FROM EMP_PROS WHERE EMP_CODE=:EMPCODE AND (IMPORT_YEAR<>'9999' OR  IMPORT_YEAR IS NULL)  ;"));
      q.ParamByName(QStringLiteral("EMPCODE"), empCode);
      q.ExecSQL();
      // An empty text is how the database stores no value in a text column.
      q.setSql(QStringLiteral("update EMP_PROS set IMPORT_YEAR='' WHERE  EMP_CODE=:EMPCODE  "));
      q.ExecSQL();
      return QString();
    });
  }
  if (FormMsg) CloseProgress();
}

// The four-file runner's import-year roll: the rows of this import (IMPORT_YEAR "9999") take the
// year of the newest of them and replace the employee's rows of that year; each employee's marks
// then go through the change steps and are cleared. Each employee is one unit of work: a failure
// is reported and the next employee follows.
void ImportSession::RollImportYear() {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  db::Connection& c = DataModule1->AdsConnection1;
  for (db::Query* q : {&AdsQueryDel_Career, &AdsQueryDel_EmpALW, &AdsQueryCareer}) careerPassword(*q);
  if (!c.IsDictionary())
    for (db::Query* q : {&AdsQueryDel_Career, &AdsQueryDel_EmpALW}) q->setTablePassword(QStringLiteral("EMP_ALW"), Secrets::queryPassword());
  const QDate newest =
      c.scalar(QStringLiteral("Select MAX(PAY_EFFECTIVE_DATE) AS PAY_EFFECTIVE_DATE from EMP_PROS WHERE IMPORT_YEAR='9999' "))
          .toDate();
  // Without rows of this import there is no year to roll to: the statements would otherwise
  // delete every row stored without an import year.
  const QString year = newest.isValid() ? newest.toString(QStringLiteral("yyyy")) : QString();
  auto roll = [&](db::Query& q, const char* table, const char* key, const QString& empNo) {
    if (year.isEmpty()) return;
    q.Close();
    q.RequestLive = false;
    q.setSql(QStringLiteral("DELETE FROM %1 WHERE %2=:EMPCODE AND IMPORT_YEAR=:YEAR AND IMPORT_YEAR<>'9999' ;")
                 .arg(QLatin1String(table), QLatin1String(key)));
    q.ParamByName(QStringLiteral("EMPCODE"), empNo);
    q.ParamByName(QStringLiteral("YEAR"), year);
    q.ExecSQL();
    q.setSql(QStringLiteral("update %1 set IMPORT_YEAR=:YEAR WHERE %2=:EMPCODE AND IMPORT_YEAR='9999'   ")
                 .arg(QLatin1String(table), QLatin1String(key)));
    q.ParamByName(QStringLiteral("EMPCODE"), empNo);
    q.ParamByName(QStringLiteral("YEAR"), year);
    q.ExecSQL();
  };

  db::Table& emp = AdsTableEmp;
  if (!emp.Active()) emp.Open();
  QStringList employees;
  {
    db::Query all(&c, QStringLiteral("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO"));
    if (!c.IsDictionary()) all.setTablePassword(QStringLiteral("EMPLOYEE"), Secrets::queryPassword());
    all.Open();
    for (all.First(); !all.Eof(); all.Next()) employees << all.FieldAt(0).AsString();
  }
  if (!AdsTableCareer.Active()) AdsTableCareer.Open();
  SetCareerOrder(AdsTableCareer, kCareerPayOrder);
  if (FormMsg) ShowProgress(static_cast<int>(employees.size()), QStringLiteral("Updating Table : EMP_PROS"));
  for (const QString& empNo : employees) {
    if (FormMsg && !StepProgress()) break;  // the rest keep their marks for the next run
    RunCareerUnit(*this, empNo, QString(), [&] {
      if (!emp.FindKey({empNo})) return QString();
      State.RowEmpNo = empNo;
      emp.Edit();
      if (emp.text(QStringLiteral("IS_BANK_PERCENT")) == u"C") roll(AdsQueryDel_EmpALW, "EMP_ALW", "EMP_NO", empNo);
      if (emp.text(QStringLiteral("IS_CHG_SOCSO")) == u"C") {
        roll(AdsQueryDel_Career, "EMP_PROS", "EMP_CODE", empNo);
        RecalcSalaryChain();
        CopyCareerCodesToEmployee();
      }
      db::Field* flag = emp.FindField(State.FlagField);
      if (flag && flag->AsString() == u"C") NormaliseNricAndFund();
      if (State.VersionId != u"MY") {
        const QString pass = emp.text(QStringLiteral("EMP_PASS_AC_NO"));
        if (emp.text(QStringLiteral("INCOME_TAX_AC_NO")).isEmpty() && emp.text(QStringLiteral("NEW_IC")).isEmpty())
          emp.FieldByName(QStringLiteral("INCOME_TAX_AC_NO")).SetAsString(pass);
        if (emp.text(QStringLiteral("NEW_IC")).isEmpty()) {
          const QString tax = emp.text(QStringLiteral("INCOME_TAX_AC_NO"));
          emp.FieldByName(QStringLiteral("NEW_IC")).SetAsString(tax.isEmpty() ? pass : tax);
        }
      }
      emp.FieldByName(QStringLiteral("IS_BANK_PERCENT")).SetAsString(QString());
      emp.FieldByName(QStringLiteral("IS_CHG_SOCSO")).SetAsString(QString());
      if (flag) flag->SetAsString(QString());
      PostClearingMarks(emp, State.ClearingMarks);
      return QString();
    });
  }
  AdsTableCareer.CancelRange();
  SetCareerOrder(AdsTableCareer, kCareerDateOrder);
  if (FormMsg) CloseProgress();
}

// Every key present in Source gets in Target exactly Source's rows; other keys keep theirs. The
// names are the program's own and are checked against the schema before they go into SQL.
void ImportSession::ReplaceFromStaging(const QString& KeyField, const QString& Source, const QString& Target) {
  if (!DataModule1 || !DataModule1->AdsConnection1.IsConnected()) return;
  State.ImportYearSwitch = State.Switches.value(QStringLiteral("IMPORT_YEAR"));  // this database's own
  const db::TableInfo* source = DataModule1->AdsConnection1.findTable(Source);
  const db::TableInfo* target = DataModule1->AdsConnection1.findTable(Target);
  if (!source || !target || source->columnIndex(KeyField) < 0 || target->columnIndex(KeyField) < 0)
    throw db::DbError(QStringLiteral("Staging replace: no table %1 or %2 with the column %3").arg(Source, Target, KeyField));
  db::Connection* c = &DataModule1->AdsConnection1;
  db::Query keys(c), from(c), to(c);
  for (db::Query* q : {&keys, &from, &to}) careerPassword(*q);
  if (!c->IsDictionary())
    for (db::Query* q : {&keys, &from, &to})
      for (const QString& t : {Source, Target}) q->setTablePassword(t, Secrets::queryPassword());
  const QString key = db::quoteIdent(KeyField);
  const QStringList values =
      distinctKeys(keys, QStringLiteral("Select DISTINCT %1 from  %2").arg(key, db::quoteIdent(source->name)));
  from.RequestLive = true;
  from.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2=:EMPCODE ").arg(db::quoteIdent(source->name), key));
  to.RequestLive = true;
  to.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2=:EMPCODE ").arg(db::quoteIdent(target->name), key));
  if (FormMsg) ShowProgress(static_cast<int>(values.size()), QStringLiteral("Updating Table : ") + Source);
  for (const QString& value : values) {
    if (FormMsg && !StepProgress()) break;
    // An employee with a refused allowance row in this file set keeps his stored rows: replacing
    // them by the rows that were accepted would drop the refused allowance without a trace.
    if (const auto r = State.AlwStagingRefused.find(value);
        Source == u"EMP_ALW_INTF" && r != State.AlwStagingRefused.end() && r->second == State.FileLoopId) {
      WriteErrorLog(QStringLiteral("Employee# ") + value + u' ' + Target + QStringLiteral(" rows not replaced from ") + Source +
                        QStringLiteral(": a row of the file was refused."),
                    QString(), true, QStringLiteral("ERROR"));
      continue;
    }
    RunCareerUnit(*this, value, QString(), [&] {
      from.Close();
      from.ParamByName(QStringLiteral("EMPCODE"), value);
      from.Open();
      to.Close();
      to.ParamByName(QStringLiteral("EMPCODE"), value);
      to.Open();
      while (!to.IsEmpty()) {
        to.First();
        to.Delete();
      }
      for (from.First(); !from.Eof(); from.Next()) CopyRecordByName(from, to);
      return QString();
    });
  }
  if (FormMsg) CloseProgress();
  if (Source == u"EMP_ALW_INTF") State.AlwStagingRefused.clear();
}

}  // namespace vh
