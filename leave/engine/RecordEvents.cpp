// The events of the engine's datasets: what a new entitlement row starts with, the field audit and
// the client rule before an entitlement row is stored or deleted, its calculated description, the
// employee list's filter and scroll, and the table passwords given to datasets as they open.
#include <QVariant>

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/GlobalFunctions.h"
#include "core/SettingsHolder.h"
#include "core/StringRoutines.h"
#include "leave/engine/FormEntile.h"

namespace vh::leave {

namespace {


QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

void TFormEntile::attachRecordEvents() {
  wwTableEnt.OnNewRecord = [this](db::Dataset& ds) { wwTableEntNewRecord(ds); };
  wwTableEnt.BeforePost = [this](db::Dataset& ds) { wwTableEntBeforePost(ds); };
  wwTableEnt.BeforeDelete = [this](db::Dataset& ds) { wwTableEntBeforePost(ds); };
  wwTableEnt.OnCalcFields = [this](db::Dataset& ds) { wwTableEntCalcFields(ds); };
  wwTableEnt.OnFilterRecord = [this](db::Dataset& ds) { return wwTableEntFilterRecord(ds); };
  // The employee list is filtered from the start; the filter lets every row through unless the
  // pay group's first period of the settings year began after the employee's last payment.
  wwTableEmployee.OnFilterRecord = [this](db::Dataset& ds) { return wwTableEmployeeFilterRecord(ds); };
  wwTableEmployee.Filtered = true;
  wwTableEmployee.AfterScroll = [this](db::Dataset& ds) { wwTableEmployeeAfterScroll(ds); };
  // Acts only while filtering is switched on, which no step of the batch does.
  wwTablelvcode.OnFilterRecord = [this](db::Dataset& ds) { return wwTablelvcodeFilterRecord(ds); };
  AdsQueryEnt.OnFilterRecord = [this](db::Dataset& ds) { return wwTablelvcodeFilterRecord(ds); };
  TableUserAudit.AfterOpen = [this](db::Dataset& ds) { TableUserAuditAfterOpen(ds); };
  for (db::Query* q : {&adsqry1, &AdsQueryLeavetrx, &adsqryLIEU, &AdsQuerySQL, &AdsQuery3})
    q->BeforeOpen = [this](db::Dataset& ds) { adsqry1BeforeOpen(ds); };
}

// A new entitlement row brings nothing forward, forfeits nothing, is not entered by hand and has
// no adjustment until something sets them.
void TFormEntile::wwTableEntNewRecord(db::Dataset& ds) {
  for (const char* f : {"AENTITLE", "AVAIL", "BF", "CURRENT"}) ds.FieldByName(QString::fromLatin1(f)).SetAsFloat(0);
}

void TFormEntile::wwTableEntBeforePost(db::Dataset& ds) {
  const db::DatasetState state = ds.State();
  const bool inserting = state == db::DatasetState::Insert;
  const bool editing = state == db::DatasetState::Edit;
  const QString op = inserting ? QStringLiteral("NEW") : editing ? QStringLiteral("CHANGE") : QStringLiteral("DELETE");
  const QString code = ds.FieldByName(QStringLiteral("LEAVE_CODE")).AsString();

  // Field audit, in the listed order; a new row has no adjustment item.
  struct Item {
    const char* field;
    QString label;
  };
  const Item items[] = {{"LEAVE_CODE", QStringLiteral("LEAVE_CODE")},
                        {"FULL", code + QStringLiteral(" [FULL]")},
                        {"AVAIL", code + QStringLiteral(" [ADJUST]")},
                        {"BF", code + QStringLiteral(" [BF]")},
                        {"CURRENT", code + QStringLiteral(" [FORFEIT]")}};
  for (const Item& item : items) {
    if (inserting && qstrcmp(item.field, "AVAIL") == 0) continue;
    db::Field& f = ds.FieldByName(QString::fromLatin1(item.field));
    EntAuditItem a{op, item.label, {}, {}};
    if (inserting) {
      a.NewValue = textOf(f.Value());
    } else if (editing) {
      a.OldValue = qstrcmp(item.field, "LEAVE_CODE") == 0 ? QString() : textOf(f.OldValue());
      a.NewValue = textOf(f.Value());
    } else {
      a.OldValue = textOf(f.Value());
    }
    try {
      if (EntAudit)
        EntAudit(a);
      else
        AuditFieldChange(Settings.SettingsUserId, a.Operation, QStringLiteral("EMPENT"), a.Label, a.OldValue, a.NewValue,
                         TableUserAudit, wwTableEmployee);
    } catch (const std::exception& e) {
      // The audit records a change; it never decides whether the change is made.
      Report(QStringLiteral("Employee# %1 Leave Code : %2: the field audit (%3) failed: %4; the row is %5 all the same")
                 .arg(ds.FieldByName(QStringLiteral("EMPCODE")).AsString(), code, a.Label, QString::fromUtf8(e.what()),
                      inserting || editing ? QStringLiteral("stored") : QStringLiteral("deleted")));
    }
  }

  // Client rule: this customer's division "P" holds no entitlement.
  if ((inserting || editing) && Profile.GuardsDivisionP() && divisionOfListedEmployee() == QLatin1String("P"))
    ds.FieldByName(QStringLiteral("FULL")).SetAsFloat(0);
}

// The division of the employee on which the list stands. The list the hand-over gives the engine
// has no DIVISION_CODE column; the employee master is then asked for that one employee.
QString TFormEntile::divisionOfListedEmployee() {
  if (!wwTableEmployee.Active() || wwTableEmployee.IsEmpty()) return QString();
  if (wwTableEmployee.HasField(QStringLiteral("DIVISION_CODE")))
    return wwTableEmployee.FieldByName(QStringLiteral("DIVISION_CODE")).AsString();
  db::Connection* con = wwTableEmployee.connection();
  db::Query q(con, QStringLiteral("SELECT DIVISION_CODE FROM EMPLOYEE WHERE EMP_NO=:EMP_NO"));
  if (!con->IsDictionary()) q.setTablePassword(QStringLiteral("EMPLOYEE"), TablePassword());
  q.ParamByName(QStringLiteral("EMP_NO"), wwTableEmployee.FieldByName(QStringLiteral("EMP_NO")).AsString());
  q.Open();
  return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("DIVISION_CODE")).AsString();
}

void TFormEntile::wwTableEntCalcFields(db::Dataset& ds) {
  const QString code = ds.FieldByName(QStringLiteral("LEAVE_CODE")).AsString();
  if (Held.On) {
    const auto held = Held.CodeDescriptions.find(code);
    if (held != Held.CodeDescriptions.end()) {
      ds.FieldByName(QStringLiteral("DESC")).SetAsString(held->second);
      return;
    }
  }
  QString desc = QStringLiteral("NONE");
  if (!AdsQueryCode.Active()) AdsQueryCode.Open();
  if (AdsQueryCode.Locate({QStringLiteral("CODE"), QStringLiteral("CATEGORY")}, {code, QStringLiteral("LEA")}))
    desc = AdsQueryCode.FieldByName(QStringLiteral("DESCR")).AsString();
  if (Held.On) Held.CodeDescriptions[code] = desc;
  ds.FieldByName(QStringLiteral("DESC")).SetAsString(desc);
}

bool TFormEntile::wwTableEntFilterRecord(db::Dataset& ds) {
  return ds.FieldByName(QStringLiteral("FIN_PERIOD")).AsString() == EntFilterYear;
}

bool TFormEntile::wwTableEmployeeFilterRecord(db::Dataset& ds) {
  if (!TablePayGrpPeriod.Active()) return true;
  const QDate lastPaid = ds.FindField(QStringLiteral("LAST_PAYMENT_DATE"))
                             ? ds.FieldByName(QStringLiteral("LAST_PAYMENT_DATE")).AsDate()
                             : QDate();
  if (!lastPaid.isValid()) return true;
  const QString group = ds.FindField(QStringLiteral("PAY_GROUP")) ? ds.FieldByName(QStringLiteral("PAY_GROUP")).AsString()
                                                                   : QString();
  if (!TablePayGrpPeriod.FindKey({group, Settings.SettingsYear + QStringLiteral("01")})) return true;
  return !(TablePayGrpPeriod.FieldByName(QStringLiteral("START_DATE")).AsDate() > lastPaid);
}

// The termination date of the employee the list stands on. (The maintenance screen also shows
// the department's name here; the engine has no screen to show it on.)
void TFormEntile::wwTableEmployeeAfterScroll(db::Dataset& ds) {
  InYear.TermDate = ds.IsEmpty() || !ds.FindField(QStringLiteral("TERMINATION_DATE"))
                       ? QDate()
                       : ds.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate();
}

bool TFormEntile::wwTablelvcodeFilterRecord(db::Dataset& ds) {
  if (!wwTableEmployee.Active()) return true;
  const QString n2 = ds.FindField(QStringLiteral("N2CLAIM")) ? ds.FieldByName(QStringLiteral("N2CLAIM")).AsString() : QString();
  if (n2.isEmpty()) return true;
  const QString scheme =
      wwTableEmployee.IsEmpty() ? QString() : wwTableEmployee.FieldByName(QStringLiteral("LEAVE_SCHEME")).AsString();
  return MatchInCommaList(n2, scheme) == scheme;
}

void TFormEntile::TableUserAuditAfterOpen(db::Dataset& ds) {
  auto& t = static_cast<db::Table&>(ds);
  if (!t.connection()->IsDictionary()) t.AdsEnableEncryption(PlainTablePassword());
}

// Whichever of the employee queries is opening, the password is named on adsqry1, as it always
// was; none of them is opened by the engine.
void TFormEntile::adsqry1BeforeOpen(db::Dataset&) {
  if (adsqry1.connection()->IsDictionary()) return;
  adsqry1.setTablePassword(QStringLiteral("EMPLOYEE"), PlainTablePassword());
  adsqry1.setTablePassword(QStringLiteral("EMPSERV"), PlainTablePassword());
}

}  // namespace vh::leave
