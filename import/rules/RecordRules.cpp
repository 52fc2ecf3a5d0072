// The record rules of the import's tables and the screen's events that run them: every writer of
// EMPLOYEE, EMP_PROS, EMP_ALW and EMPLOYMT gets them through the table components' events.
#include "import/rules/RecordRules.h"

#include <QDate>

#include <initializer_list>

#include "core/AuditTrail.h"
#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "platform/db/Db.h"

namespace vh {

namespace {

// One PS_DEFAULT row applied to the record being posted. A rule that cannot apply (a field the
// record lacks, a value its field cannot take) is reported and skipped; the post goes on.
class RuleApplier {
 public:
  RuleApplier(db::Dataset& record, const QString& table, const QString& name, const QString& value,
              const DefaultRuleContext& context)
      : rec_(record), table_(table), name_(name), value_(value), ctx_(context) {}

  void apply() {
    if (name_ == u"PROBATION_PRD") return probation();
    if (name_ == u"PAY_GROUP") {
      // The pay-group copy edits the employee record, so only the employee's own rules run it.
      if (table_ == u"EMPLOYEE" && ctx_.CopyPayGroupSettings) ctx_.CopyPayGroupSettings();
      return;
    }
    if (name_ == u"HRS_WORK_PERYEAR" && ctx_.FunctionId == u"MORRICK") return weeklyHours();
    if (name_ == u"ALLOW_CODE") return allowCode();
    if (name_ == u"TERMINATION_DATE") return terminationDate();
    if (name_ == u"SEX") return sexTitle();
    if (name_ == u"REASON_TERMINATE_CODE") return terminationReason();
    if (has({name_})) assign(name_, value_);
  }

 private:
  db::Dataset& rec_;
  const QString& table_;
  const QString& name_;
  const QString& value_;
  const DefaultRuleContext& ctx_;

  void skipped(const QString& reason) const {
    if (ctx_.Skipped) ctx_.Skipped(table_, name_, value_, reason);
  }

  bool has(std::initializer_list<QString> fields) const {
    for (const QString& f : fields) {
      if (!rec_.FindField(f)) {
        skipped(QStringLiteral("field %1 not found in %2").arg(f, rec_.baseTable()));
        return false;
      }
    }
    return true;
  }

  // The rule's value as text into a field; a text longer than the column is stored cut, as the
  // column would hold it.
  bool assign(const QString& field, const QString& text) {
    db::Field& f = rec_.FieldByName(field);
    const bool isText = f.DataType() == db::FieldType::Text;
    try {
      f.SetAsString(isText && f.Size() > 0 ? text.left(f.Size()) : text);
    } catch (const db::DbError&) {
      skipped(QStringLiteral("value not valid for field %1").arg(f.FieldName()));
      return false;
    }
    return true;
  }

  db::Field& field(const char* name) { return rec_.FieldByName(QString::fromLatin1(name)); }

  // The confirm-on date follows the due date as the record holds it now; without a due date it
  // stays empty rather than becoming the first day of the date scale.
  void probation() {
    if (!has({QStringLiteral("PROBATION_PRD"), QStringLiteral("CONFIRM_DUE_DATE"), QStringLiteral("CONFIRM_ON_DATE")})) return;
    if (!assign(QStringLiteral("PROBATION_PRD"), value_)) return;
    const QDate due = field("CONFIRM_DUE_DATE").AsDate();
    field("CONFIRM_ON_DATE").SetAsDate(due.isValid() ? due.addDays(1) : QDate());
  }

  // Weekly hours become yearly hours.
  void weeklyHours() {
    if (!has({QStringLiteral("HRS_WORK_PERYEAR")})) return;
    db::Field& hours = field("HRS_WORK_PERYEAR");
    const double h = hours.AsFloat();
    if (h < 100) hours.SetAsFloat(h * 52);
  }

  void allowCode() {
    if (!has({QStringLiteral("ALLOW_CODE"), QStringLiteral("IS_PAY_MONTHLY")})) return;
    if (field("ALLOW_CODE").AsString() == value_) field("IS_PAY_MONTHLY").SetAsString(QStringLiteral("S"));
  }

  void terminationDate() {
    if (!has({QStringLiteral("INC_DATE"), QStringLiteral("TERMINATION_DATE"), QStringLiteral("LAST_PAYMENT_DATE")})) return;
    const QDate inc = field("INC_DATE").AsDate();
    if (!inc.isValid()) return;
    field("TERMINATION_DATE").SetAsDate(inc);
    field("LAST_PAYMENT_DATE").SetAsDate(inc);
  }

  void sexTitle() {
    if (!has({QStringLiteral("SEX"), QStringLiteral("SEX_TITLE")})) return;
    const QString sex = field("SEX").AsString();
    if (sex == u"M") field("SEX_TITLE").SetAsString(QStringLiteral("Mr"));
    else if (sex == u"F") field("SEX_TITLE").SetAsString(QStringLiteral("Miss"));
  }

  void terminationReason() {
    if (!has({QStringLiteral("TERMINATION_DATE"), QStringLiteral("REASON_TERMINATE_CODE"), QStringLiteral("LAST_PAYMENT_DATE")}))
      return;
    const QDate terminated = field("TERMINATION_DATE").AsDate();
    if (!terminated.isValid()) return;
    if (!assign(QStringLiteral("REASON_TERMINATE_CODE"), value_)) return;
    field("LAST_PAYMENT_DATE").SetAsDate(terminated);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The rules, without the screen

void ApplyDefaultRules(db::Table& rules, const QString& TableName, db::Dataset& Record, const DefaultRuleContext& Context) {
  if (!rules.Active()) return;
  rules.SetRange({TableName}, {TableName});
  rules.First();
  db::Field& name = rules.FieldByName(QStringLiteral("field_name"));
  db::Field& value = rules.FieldByName(QStringLiteral("value"));
  db::Field* action = rules.FindField(QStringLiteral("ACTION"));
  const bool editing = Record.State() == db::DatasetState::Edit;
  for (; !rules.Eof(); rules.Next()) {
    const QString fieldName = name.AsString();
    if (fieldName.isEmpty()) continue;
    if (action && editing && action->AsString() == u"NEW") continue;  // new records only
    const QString ruleValue = value.AsString();
    RuleApplier(Record, TableName, fieldName, ruleValue, Context).apply();
  }
}

void ApplyEmployeePostMarks(db::Dataset& Employee, bool UpdateC, const QString& VersionId) {
  auto field = [&](const char* name) -> db::Field& { return Employee.FieldByName(QString::fromLatin1(name)); };
  if (UpdateC) {
    // "C" (career rows imported) carries more than "L" (employee changed) for the post-processing.
    db::Field& mark = field("IS_CHG_SOCSO");
    if (mark.AsString() != u"C") mark.SetAsString(QStringLiteral("L"));
  }
  if (VersionId != u"MY" && field("NEW_IC").AsString().isEmpty())
    field("NEW_IC").SetAsString(field("INCOME_TAX_AC_NO").AsString());
  db::Field& pass = field("E_PASS");
  if (pass.AsString().isEmpty()) {
    for (const char* source : {"NEW_IC", "INCOME_TAX_AC_NO", "EMP_PASS_AC_NO", "PASSPORT_NO"}) {
      const QString id = field(source).AsString();
      if (!id.isEmpty()) {
        pass.SetAsString(pass.Size() > 0 ? id.left(pass.Size()) : id);
        break;
      }
    }
  }
}

void setNone(db::Dataset& DataSet) {
  for (int i = 0; i < DataSet.FieldCount(); ++i) {
    db::Field& f = DataSet.FieldAt(i);
    if (f.IsCalculated() || f.DataType() != db::FieldType::Text) continue;
    if ((f.Size() == 8 || f.Size() == 12) && f.AsString().isEmpty()) f.SetAsString(QStringLiteral("NONE"));
  }
}

void EnableImportTableEncryption(db::Dataset& DataSet) {
  auto* table = dynamic_cast<db::Table*>(&DataSet);
  db::Connection* connection = DataSet.connection();
  if (!table || !connection || connection->IsDictionary()) return;
  table->AdsEnableEncryption(Secrets::queryPassword());
}

// ---------------------------------------------------------------------------------------------
// The screen's events

void ImportSession::InstallRecordRules() {
  InstallCodeMapping();
  auto on = [this](void (ImportSession::*handler)(db::Dataset&)) {
    return [this, handler](db::Dataset& ds) { (this->*handler)(ds); };
  };
  AdsTableEmp.AfterOpen = on(&ImportSession::AdsTableEmpAfterOpen);
  AdsTableEmp.BeforePost = on(&ImportSession::AdsTableEmpBeforePost);
  AdsTableCareer.AfterOpen = on(&ImportSession::AdsTableCareerAfterOpen);
  AdsTableCareer.BeforePost = on(&ImportSession::AdsTableCareerBeforePost);
  AdsTableCareer.OnNewRecord = on(&ImportSession::AdsTableCareerNewRecord);
  AdsTableEmploymt.AfterOpen = on(&ImportSession::AdsTableEmpAfterOpen);
  AdsTableEmploymt.OnNewRecord = on(&ImportSession::AdsTableEmploymtNewRecord);
  AdsTableEmpAllw.AfterOpen = on(&ImportSession::AdsTableEmpAfterOpen);
  AdsTableEmpAllw.BeforePost = on(&ImportSession::AdsTableEmpAllwBeforePost);
  for (db::Table* t : {&AdsTableEmpMISC, &AdsTableEmpBank, &TableUserAudit}) t->AfterOpen = on(&ImportSession::AdsTableEmpAfterOpen);
  AdsTableEmpserv.AfterOpen = on(&ImportSession::AdsTableEmpservAfterOpen);
}

void ImportSession::ApplyDefaultRules(const QString& TableName, db::Dataset& DataSet) {
  DefaultRuleContext context;
  context.FunctionId = State.FunctionId;
  context.CopyPayGroupSettings = [this] { CopyPayGroupSettings(); };
  context.Skipped = [this](const QString& table, const QString& field, const QString& value, const QString& reason) {
    // Once per run, database and rule: the same rule fails the same way on every post.
    const db::Connection* c = AdsTableDefault.connection();
    const QString key = (c ? c->ConnectPath : QString()) + u'\n' + table + u'\n' + field + u'\n' + value;
    if (State.ReportedDefaultRules.contains(key)) return;
    State.ReportedDefaultRules << key;
    ReportRuleError(QStringLiteral("PS_DEFAULT rule skipped. Table : %1 Field : %2 Value : %3 (%4)").arg(table, field, value, reason),
                    QString(), true, QStringLiteral("ERROR"));
  };
  vh::ApplyDefaultRules(AdsTableDefault, TableName, DataSet, context);
}

void ImportSession::setNone(db::Dataset& DataSet) { vh::setNone(DataSet); }

void ImportSession::AdsTableEmpBeforePost(db::Dataset& DataSet) {
  // The post-processing's post that clears an employee's marks does not mark him again.
  ApplyEmployeePostMarks(DataSet, State.Switches.exists(QStringLiteral("UPDATEC")) && !State.ClearingMarks, State.VersionId);
  ApplyDefaultRules(QStringLiteral("EMPLOYEE"), DataSet);
  SetConfirmDueDate(DataSet, State.HasConfirmDueDate,
                    [this](const QString& msg) { ReportRuleError(msg, QString(), false, QStringLiteral("ERROR")); });
}

// Posts of existing career and allowance rows get no rules, also on the staging tables.
void ImportSession::AdsTableCareerBeforePost(db::Dataset& DataSet) {
  if (AdsTableCareer.State() == db::DatasetState::Insert) ApplyDefaultRules(QStringLiteral("EMP_PROS"), DataSet);
}

void ImportSession::AdsTableEmpAllwBeforePost(db::Dataset& DataSet) {
  if (AdsTableEmpAllw.State() == db::DatasetState::Insert) ApplyDefaultRules(QStringLiteral("EMP_ALW"), DataSet);
}

// The writer sets the key and the file's values after this, over the "NONE" defaults.
void ImportSession::AdsTableCareerNewRecord(db::Dataset&) {
  AdsTableCareer.FieldByName(QStringLiteral("PERCENT")).SetAsString(QStringLiteral("100"));
  AdsTableCareer.FieldByName(QStringLiteral("SALTYPE")).SetAsString(QStringLiteral("M"));
  setNone(AdsTableCareer);
}

void ImportSession::AdsTableEmploymtNewRecord(db::Dataset&) {
  setNone(AdsTableEmploymt);
  AdsTableEmploymt.FieldByName(QStringLiteral("STATE")).Clear();
}

void ImportSession::AdsTableEmpAfterOpen(db::Dataset& DataSet) { EnableImportTableEncryption(DataSet); }
void ImportSession::AdsTableCareerAfterOpen(db::Dataset&) { EnableImportTableEncryption(AdsTableCareer); }
void ImportSession::AdsTableEmpservAfterOpen(db::Dataset&) { EnableImportTableEncryption(AdsTableEmpserv); }

QString ImportSession::ppLabel1GetText() const {
  if (!DataModule1 || !DataModule1->AdsTablePara.Active()) return QString();
  return DataModule1->AdsTablePara.FieldByName(QStringLiteral("COMPANY")).AsString();
}

}  // namespace vh
