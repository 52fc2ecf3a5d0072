// Employee-type rows of the hub's files: the row checks of the validation pass and, in the import
// pass, the pending EMPLOYEE record filled from the row (with EMPMISC, EMPLOYMT and family rows).
#include "import/kinds/EmployeeRows.h"

#include <optional>

#include "core/CoreErrors.h"
#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "core/ProgBar.h"
#include "core/ServerMod.h"
#include "core/StringRoutines.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/kinds/FamilyImport.h"
#include "import/rules/RowChecks.h"
#include "import/session/ImportSession.h"
#include "import/session/TemplateRows.h"

#include <QHash>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace vh {

namespace {

// What the row walk does with a template field before its checks and its routing.
enum class Special {
  None,         // checks and routing only
  Skip,         // nothing at all
  Keep,         // kept in the row record under its name; no check, no routing
  KeepRoute,    // kept, then checked and routed
  Route,        // not kept, checked and routed
  TaxNo,        // kept; routed only for the customer "TALVERNE"
  BaseWage,
  Sesn,
  National,
  Reinstate,
  BankId1,
  BankBranch1,
  BankAcNo1,
};

const QHash<QString, Special>& specialFields() {
  static const QHash<QString, Special> map = [] {
    QHash<QString, Special> m;
    auto put = [&m](std::initializer_list<const char*> names, Special s) {
      for (const char* n : names) m.insert(QString::fromLatin1(n), s);
    };
    put({"EMP_NO", "DUMMY", "STUDENT_ID", "JOB_GRADE_DESC", "SPOUSE_DESC", "PAYMENT_TYPE2", "IS_BANK_PERCENT2",
         "FIXAMOUNT2"},
        Special::Skip);
    put({"NAME1", "NAME2", "NAME3", "EMAIL", "NAME", "EP_STATUS", "CPFTYPE", "WP_STATUS", "SPASS_STATUS", "SPASS", "EP_NO",
         "WP_NO", "SPASS_NO", "EP_STDATE", "WP_STDATE", "SPASS_STDATE", "EP_ENDDATE", "WP_ENDDATE", "SPASS_ENDDATE", "PMODE",
         "CHAR1", "CHAR2", "CHAR3", "CHAR4", "CHAR5", "CHAR6", "CHAR7", "CHAR8", "CHAR9", "CHAR10", "STATE", "COST_DESC",
         "COMP_DESC", "DEPT_DESC", "LOCA_DESC", "LEAVE_DESC", "DIVI_DESC", "SERV_DESC", "EMG_DESC", "SECT_DESC",
         "BRANCH_DESC", "CATE_DESC", "TENURE_DESC", "OCCU_DESC", "RACE_DESC", "TERM_DESC", "EDUC_DESC", "RELI_DESC",
         "NATI_DESC", "BANK_NAME", "TENURE_SERV", "DATABASE_CODE", "CROSS_DATABASE", "PAYMENT_TYPE1", "FIXAMOUNT",
         "BANK_ID2", "BANK_BRANCH_CODE2", "BANK_AC_NO2"},
        Special::Keep);
    put({"JOB_GRADE_CODE", "COST_CENTRE_CODE", "COMPANY_CODE", "LOCATION_CODE", "EMG_CONTACT_RELATION", "SERVICE_GRADE",
         "SECTION_CODE", "BRANCH_CODE", "REASON_TERMINATE_CODE", "CATEGORY_CODE", "DIVISION_CODE", "DEPARTMENT_CODE",
         "OCCUPATION_CODE", "RACE_CODE", "LEAVE_SCHEME", "BENEFIT_SCHEME", "FCURR_CODE", "EDUCATION_C0DE", "RELIGION_CODE",
         "BANK_ID", "BANK_BRANCH_CODE", "BANK_AC_NO"},
        Special::KeepRoute);
    put({"SPOUSE_JOB_CODE"}, Special::Route);
    put({"INCOME_TAX_AC_NO"}, Special::TaxNo);
    put({"BASE_WAGE"}, Special::BaseWage);
    put({"SESN"}, Special::Sesn);
    put({"NATIONAL_CODE"}, Special::National);
    put({"REMOVE_INDICATOR"}, Special::Reinstate);
    put({"BANK_ID1"}, Special::BankId1);
    put({"BANK_BRANCH_CODE1"}, Special::BankBranch1);
    put({"BANK_AC_NO1"}, Special::BankAcNo1);
    return m;
  }();
  return map;
}

QString fieldText(db::Dataset& ds, const QString& name) { return ds.FieldByName(name).AsString(); }

// A date from year, month and day; an impossible date fails as the date encoding does.
QDate encodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw ConvertError(QStringLiteral("Invalid argument to date encode"));
  return QDate(year, month, day);
}

// Year, month and day of a fixed-position date text: positions count from 1.
QDate dateFromPositions(const QString& v, int yearAt, int monthAt, int dayAt) {
  return encodeDate(StrToInt(MidStr(v, yearAt, 4)), StrToInt(MidStr(v, monthAt, 2)), StrToInt(MidStr(v, dayAt, 2)));
}

bool engineDateIsMonthFirst() {
  return DataModule1 && DataModule1->EngineDateFormat.toUpper() == u"MM/DD/CCYY";
}

// A text written into a column, converted by the column's type as the platform converts text
// (numbers with the decimal separator, dates in the short date format); empty clears it.
void assignText(db::Field& field, const QString& text) {
  CheckNumberInRange(field, text);
  switch (field.DataType()) {
    case db::FieldType::Integer:
    case db::FieldType::AutoInc:
      if (text.trimmed().isEmpty()) field.Clear();
      else field.SetAsInteger(StrToInt(text));
      return;
    case db::FieldType::Float:
    case db::FieldType::Numeric:
      if (text.trimmed().isEmpty()) field.Clear();
      else field.SetAsFloat(StrToFloat(text));
      return;
    case db::FieldType::Money: {
      if (text.trimmed().isEmpty()) {
        field.Clear();
        return;
      }
      // An amount beyond the range the payroll stores is refused, never stored rounded.
      const double v = StrToFloat(text);
      if (!(std::fabs(v) <= static_cast<double>(kMaxAmountRaw) / Currency::Scale))
        throw ConvertError(QStringLiteral("Amount out of range : ") + text);
      field.SetAsFloat(v);
      return;
    }
    case db::FieldType::Date:
      if (text.trimmed().isEmpty()) field.Clear();
      else field.SetAsDate(StrToDate(text));
      return;
    default:
      field.SetAsString(text);
  }
}

// A row that would clear what a stored employee cannot be without.
class RowBlanksRecord : public std::runtime_error {
 public:
  explicit RowBlanksRecord(const QString& m) : std::runtime_error(m.toStdString()) {}
};

// One employee-type row: the walk over the kind's template rows (steps of the row processing).
class EmployeeRowWalk {
 public:
  EmployeeRowWalk(ImportSession& form, EmployeeFileRows& rows, const QString& fileName, ImportPass pass)
      : f_(form),
        st_(form.State),
        row_(rows),
        tmpl_(TemplateBuffer(form.State)),
        fileName_(fileName),
        validation_(pass == ImportPass::Validate),
        import_(pass == ImportPass::Import),
        pass_(pass),
        hasFormat_(tmpl_.hasColumn(QStringLiteral("FORMAT"))) {}

  void prepare();
  void walk();
  void finish();

 private:
  ImportSession& f_;
  ImportRunState& st_;
  EmployeeFileRows& row_;  // the importer's row: the field being handled
  TemplateRows& tmpl_;
  const QString fileName_;
  const bool validation_;
  const bool import_;
  const ImportPass pass_;
  const bool hasFormat_;
  bool familyMark_ = false;
  QString reinstate_;

  db::Table& emp() { return f_.AdsTableEmp; }
  QString empNo() { return fieldText(emp(), QStringLiteral("EMP_NO")); }
  void error(const QString& msg, const QString& fileName) { f_.WriteErrorLog(msg, fileName, false, QStringLiteral("ERROR")); }
  void errorE1(const QString& text, const TemplateRow& r, const QString& fileName) {
    error(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral("  ") + text + QStringLiteral(" FIELD : ") + r.FieldName,
          fileName);
  }
  void payGroupHours(db::Table& pay);

  bool special(TemplateRow& r);
  void check(const TemplateRow& r);
  void checkDate(const TemplateRow& r);
  std::optional<QDate> rowDate(const TemplateRow& r) const;
  void invalidDate(const TemplateRow& r);
  void route(TemplateRow& r);
  void writeMisc(const TemplateRow& r);
  void writeEmployment(const TemplateRow& r);
  bool dateLocked(const TemplateRow& r);
  void textRule(const TemplateRow& r);
  void dateRule(const TemplateRow& r);
  void refuseBlanking(const TemplateRow& r);
  void fundLevyRule(const TemplateRow& r);
  void familySubGroups();
  void joiningCareerRow();
};

// ---------------------------------------------------------------------------------------------
// Preparation of the import pass: the employee record, found and edited or appended.

void EmployeeRowWalk::payGroupHours(db::Table& pay) {
  const auto hours = WorkingHoursForFormula(fieldText(pay, QStringLiteral("OT_FORMULA")),
                                            static_cast<int>(pay.FieldByName(QStringLiteral("HOUR_WORKPERYEAR")).AsInteger()));
  if (hours) emp().FieldByName(QStringLiteral("HRS_WORK_PERYEAR")).SetAsInteger(*hours);
}

void EmployeeRowWalk::prepare() {
  db::Table& e = emp();
  if (!e.Active()) e.Open();
  if (e.IndexFieldNames() != u"EMP_NO") e.setIndexFieldNames(QStringLiteral("EMP_NO"));
  db::Table& pay = f_.wwTableCoPayGrpWeeklySetup;
  if (!pay.Active()) pay.Open();
  const QString year = st_.PeriodText.left(4);
  // A file that has no LAST_PAYMENT_DATE or CONFIRM_DUE_DATE column supplies neither, whatever
  // files were read before it.
  st_.HasLastPaymentDate = tmpl_.has(QStringLiteral("LAST_PAYMENT_DATE"));
  st_.HasConfirmDueDate = tmpl_.has(QStringLiteral("CONFIRM_DUE_DATE"));

  if (e.FindKey({st_.RowEmpNo})) {
    st_.NewEmployee = false;
    e.Edit();
    if (pay.FindKey({fieldText(e, QStringLiteral("PAY_GROUP")), year})) payGroupHours(pay);
    AddRunMessage(f_.View, QStringLiteral("Modify Employee # ") + st_.RowEmpNo);
    return;
  }
  st_.NewEmployee = true;
  AddRunMessage(f_.View, QStringLiteral("Insert Employee # ") + st_.RowEmpNo);
  e.Append();
  e.FieldByName(QStringLiteral("PROBATION_PRD")).SetAsInteger(3);
  e.FieldByName(QStringLiteral("PAY_GROUP")).SetAsString(QStringLiteral("STD"));
  e.FieldByName(QStringLiteral("BANK_ID")).SetAsString(QString());
  e.FieldByName(QStringLiteral("HIDE_WAGE")).SetAsString(QStringLiteral("T"));
  e.FieldByName(QStringLiteral("TERMINATION_STATUS")).SetAsString(QStringLiteral("F"));
  e.FieldByName(QStringLiteral("EMP_NO")).SetAsString(st_.RowEmpNo);
  // Without the pay group's settings for the year the formula and working-time fields stay unset.
  const bool payFound = pay.FindKey({QStringLiteral("STD"), year});
  if (payFound) {
    e.FieldByName(QStringLiteral("DAYRATE_FMLR_CODE")).SetAsString(fieldText(pay, QStringLiteral("DAILR_RATE_FORMULA")));
    e.FieldByName(QStringLiteral("NPLRATE_FMLR_CODE")).SetAsString(fieldText(pay, QStringLiteral("NPL_FORMULA")));
  }
  e.FieldByName(QStringLiteral("PAY_TYPE")).SetAsString(st_.ComId == u"VESTRANE" ? QStringLiteral("SE") : QStringLiteral("SN"));
  e.FieldByName(QStringLiteral("FUND_LEVY")).SetAsString(QStringLiteral("NONE"));
  e.FieldByName(QStringLiteral("IS_SEMI_MTH")).SetAsString(QStringLiteral("F"));
  if (payFound) {
    e.FieldByName(QStringLiteral("DAY_WORK_PERWEEK")).SetValue(pay.FieldByName(QStringLiteral("DAY_WORKPERWEEK")).Value());
    payGroupHours(pay);
  }
}

// ---------------------------------------------------------------------------------------------
// The walk

void EmployeeRowWalk::walk() {
  StepProgress();
  const int saved = tmpl_.Current;
  for (int i = 0; i < tmpl_.count(); ++i) {
    TemplateRow& r = tmpl_.at(i);
    tmpl_.Current = i;  // the code mapping reads MAPFIELD2 of the current row
    row_.EmpRowField = r.FieldName;
    row_.EmpRowValue = r.Value;
    if (st_.RemoveChar && (r.FieldName == u"EMP_NAME" || r.FieldName == u"EMP_ALIAS")) r.Value = KeepAllowedChars(r.Value);
    if (!st_.NewEmployee && r.FieldName == u"EMP_NAME" && st_.SwitchTableTag == 1) continue;
    if (!special(r)) continue;
    if (validation_) check(r);
    if (import_) route(r);
  }
  tmpl_.Current = saved;
  row_.EmpRowField.clear();
  row_.EmpRowValue.clear();
}

// The fields the row record keeps. False when the row's handling ends here.
bool EmployeeRowWalk::special(TemplateRow& r) {
  const Special s = specialFields().value(r.FieldName, Special::None);
  auto& rec = st_.EmpRecord;
  switch (s) {
    case Special::None:
    case Special::Route:
      return true;
    case Special::Skip:
      return false;
    case Special::Keep:
      rec.setText(r.FieldName, r.Value);
      return false;
    case Special::KeepRoute:
      rec.setText(r.FieldName, r.Value);
      // A row that names no bank keeps a stored employee's bank and payment method (see BankId1).
      if (r.Value.isEmpty() && !st_.NewEmployee &&
          (r.FieldName == u"BANK_ID" || r.FieldName == u"BANK_BRANCH_CODE" || r.FieldName == u"BANK_AC_NO"))
        return false;
      return true;
    case Special::TaxNo:
      rec.setText(r.FieldName, r.Value);
      return st_.CustomerField == u"TALVERNE";
    case Special::BaseWage:
      rec.BaseWage = 0;
      if (!r.Value.isEmpty()) {
        // A wage that is not a number, beyond the range the payroll stores or negative is reported
        // (in each pass) and goes no further; the row goes on and the stored wage stays.
        try {
          StrToFloat(r.Value);
        } catch (const ConvertError& e) {
          errorE1(e.message(), r, fileName_);
          return false;
        }
        Currency wage;
        if (!ParseAmount(r.Value.trimmed(), wage)) {
          errorE1(QStringLiteral("Wage out of range Value : ") + r.Value, r, fileName_);
          return false;
        }
        if (wage < Currency()) {
          errorE1(QStringLiteral("Negative wage Value : ") + r.Value, r, fileName_);
          return false;
        }
        rec.BaseWage = wage.raw();
      }
      return true;
    case Special::Sesn:
      rec.setText(QStringLiteral("SESN"), r.Value);
      rec.setText(QStringLiteral("SESN_GIVEN"), QStringLiteral("T"));
      return false;
    case Special::National:
      rec.setText(r.FieldName, r.Value == u"SG" ? QStringLiteral("SING") : r.Value);
      return true;
    case Special::Reinstate:
      reinstate_ = r.Value;
      return false;
    // A row that names no bank keeps a stored employee's bank and payment method as they are:
    // clearing BANK_ID would make him a cheque payee while his bank account stays at 100 percent.
    case Special::BankId1:
      rec.setText(QStringLiteral("BANK_ID"), r.Value);
      if (import_ && (st_.NewEmployee || !r.Value.isEmpty())) emp().FieldByName(QStringLiteral("BANK_ID")).SetAsString(r.Value);
      return false;
    case Special::BankBranch1:
      rec.setText(QStringLiteral("BANK_BRANCH_CODE"), r.Value);
      if (import_ && (st_.NewEmployee || !r.Value.isEmpty()))
        emp().FieldByName(QStringLiteral("BANK_BRANCH_CODE")).SetAsString(r.Value);
      return false;
    case Special::BankAcNo1:
      rec.setText(QStringLiteral("BANK_AC_NO"), r.Value);
      if (import_) {
        if (!r.Value.isEmpty()) emp().FieldByName(QStringLiteral("BANK_AC_NO")).SetAsString(r.Value);
        else rec.setText(QStringLiteral("BANK_AC_NO"), fieldText(emp(), QStringLiteral("BANK_AC_NO")));
      }
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Validation pass

void EmployeeRowWalk::check(const TemplateRow& r) {
  if (r.Type == u"N" || r.Type == u"I") {
    if (r.Value.isEmpty()) return;
    try {
      if (r.Type == u"N") StrToFloat(r.Value);
      else StrToInt(r.Value);
    } catch (const ConvertError& e) {
      errorE1(e.message(), r, fileName_);
    }
    return;
  }
  if (r.MapField == u"BYCODE") f_.MapCode(st_.RowEmpNo, r.Category, r.Value, QString(), QStringLiteral("CODE"));
  else if (!r.Category.isEmpty()) f_.MapCode(st_.RowEmpNo, r.Category, r.Value, QString(), fileName_);
  if (r.Type == u"D" && !r.Value.isEmpty() && TrimBoth(r.Value) != u"00/00/0000") checkDate(r);
}

// Both passes judge a date field by rowDate, so a date this pass reports is one the import pass
// never stores. A FORMAT column's dates are reported by the reader's per-field check.
void EmployeeRowWalk::checkDate(const TemplateRow& r) {
  if (hasFormat_ && !r.Format.isEmpty()) return;
  try {
    if (!rowDate(r)) invalidDate(r);
  } catch (const ConvertError& e) {
    errorE1(e.message(), r, fileName_);
  }
}

// The date of a non-empty date field, or nothing when its text is not a valid date: by its
// FORMAT, by the fixed positions its MAPFIELD or the engine's month-first format names, else in
// the short date format with a four-digit year (IsImportDateText). Every form needs a year from
// 1000 on. Raises ConvertError where the fixed positions hold no number.
std::optional<QDate> EmployeeRowWalk::rowDate(const TemplateRow& r) const {
  const QString& v = r.Value;
  QDate d;
  if (hasFormat_ && !r.Format.isEmpty()) {
    if (!IsDateTextValid(r.Format, v)) return std::nullopt;
    d = TextToDateByFormat(r.Format, v);
  } else if (r.MapField == u"YYYY-MM-DD") {
    d = dateFromPositions(v, 1, 6, 9);
  } else if (engineDateIsMonthFirst() || r.MapField == u"MM/DD/YYYY") {
    d = dateFromPositions(v, 7, 1, 4);
  } else if (!IsImportDateText(v, &d)) {
    return std::nullopt;
  }
  if (!d.isValid() || d.year() < 1000) return std::nullopt;
  return d;
}

void EmployeeRowWalk::invalidDate(const TemplateRow& r) {
  error(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral(" Invalid Date format!") + QStringLiteral(" Value : ") + r.Value +
            QStringLiteral(" FIELD : ") + r.FieldName,
        fileName_);
}

// ---------------------------------------------------------------------------------------------
// Import pass

void EmployeeRowWalk::route(TemplateRow& r) {
  const QString& db = r.Database;
  if (db == u"FAMILY") {
    familyMark_ = true;
    return;
  }
  if ((db == u"EMPLOYEE" || db == u"EMPLOYMT" || db == u"EMPMISC") && !st_.WriteEmptyValues && r.Value.isEmpty()) return;
  if (r.MapField2 == u"EMPMISC" || db == u"EMPMISC") {
    writeMisc(r);
    return;
  }
  if (db == u"CODE" || db == u"EMPENT" || db == u"EMPLEAVE" || db == u"ALLOWNCE") return;
  if (db == u"EMPLOYMT") {
    writeEmployment(r);
    return;
  }
  if (r.FieldName == u"BASE_WAGE") refuseBlanking(r);
  if (r.Type == u"N" || r.Type == u"I") {
    try {
      assignText(emp().FieldByName(r.FieldName), r.Value);
    } catch (const std::exception& e) {
      errorE1(FailureText(e), r, fileName_);
    }
  } else if (r.Type == u"A") {
    textRule(r);
  } else if (r.Type == u"D") {
    dateRule(r);
  }
}

void EmployeeRowWalk::writeMisc(const TemplateRow& r) {
  db::Table& misc = f_.AdsTableEmpMISC;
  if (misc.FindKey({empNo()})) {
    misc.Edit();
  } else {
    misc.Append();
    misc.FieldByName(QStringLiteral("EMP_NO")).SetAsString(st_.RowEmpNo);
  }
  db::Field& column = misc.FieldByName(r.FieldName);
  CheckNumberInRange(column, r.Value);
  column.SetAsString(r.Value);
  misc.Post();
}

void EmployeeRowWalk::writeEmployment(const TemplateRow& r) {
  db::Table& mt = f_.AdsTableEmploymt;
  if (mt.FindKey({empNo()})) {
    mt.Edit();
  } else {
    mt.Append();
    mt.FieldByName(QStringLiteral("EMP_NO")).SetAsString(empNo());
  }
  if (r.Type == u"D") {
    const QString t = TrimBoth(r.Value);
    if (t != u"00/00/0000" && !t.isEmpty()) {
      try {
        const bool monthFirst = r.MapField == u"MM/DD/YYYY" || engineDateIsMonthFirst();
        mt.FieldByName(r.FieldName).SetAsDate(monthFirst ? dateFromPositions(r.Value, 7, 1, 4) : dateFromPositions(r.Value, 7, 4, 1));
      } catch (const std::exception& e) {
        errorE1(FailureText(e), r, st_.RowFileName);
      }
    }
  } else if (!r.Category.isEmpty()) {
    mt.FieldByName(r.FieldName).SetAsString(f_.MapCode(st_.RowEmpNo, r.Category, r.Value, QString(), st_.RowFileName));
  } else {
    db::Field& column = mt.FieldByName(r.FieldName);
    CheckNumberInRange(column, r.Value);
    column.SetAsString(r.Value);
  }
  mt.Post();
}

bool EmployeeRowWalk::dateLocked(const TemplateRow& r) {
  if (r.Bool != u"O") return false;
  db::Table& misc = f_.AdsTableEmpMISC;
  if (!misc.FindKey({empNo()})) return false;
  return fieldText(misc, r.MapField) == r.MapField2;
}

void EmployeeRowWalk::textRule(const TemplateRow& r) {
  const QString& name = r.FieldName;
  const QString& v = r.Value;
  db::Table& e = emp();
  if (name == u"EMAIL_AC_NO" && r.Category == u"NEW") {
    if (fieldText(e, name).isEmpty()) e.FieldByName(name).SetAsString(v);
    return;
  }
  if (name == u"BANKID_BRANCHID") {
    e.FieldByName(QStringLiteral("BANK_ID")).SetAsString(MidStr(v, 1, 4));
    e.FieldByName(QStringLiteral("BANK_BRANCH_CODE")).SetAsString(MidStr(v, 6, 3));
    return;
  }
  if (name == u"CITY") {
    db::Field& addr2 = e.FieldByName(QStringLiteral("ADDR2"));
    db::Field& addr3 = e.FieldByName(QStringLiteral("ADDR3"));
    if (addr2.AsString().isEmpty() && addr3.AsString().isEmpty()) addr2.SetAsString(v);
    else if (addr3.AsString().isEmpty()) addr3.SetAsString(v);
    else addr3.SetAsString(addr3.AsString() + u' ' + v);
    return;
  }
  if (name == u"CDAC" || name == u"MOSQ" || name == u"SINDA" || name == u"EUCF") {
    if (LenientNumber(v) != 0) {
      db::Field& fund1 = e.FieldByName(QStringLiteral("RFUND_CODE1"));
      if (fund1.AsString().isEmpty()) fund1.SetAsString(name);
      else e.FieldByName(QStringLiteral("RFUND_CODE2")).SetAsString(name);
    }
    return;
  }
  if (!TrimBoth(r.Category).isEmpty()) {
    const QString mapped = f_.MapCode(st_.RowEmpNo, r.Category, v, QString(), fileName_);
    const QString target = r.MapField2 == u"DESC" && !r.MapField.isEmpty() ? r.MapField : name;
    assignText(e.FieldByName(target), mapped);
    if (name == u"FUND_LEVY" && TrimBoth(fieldText(e, QStringLiteral("FUND_LEVY"))).isEmpty()) fundLevyRule(r);
    return;
  }
  const QString target = name == u"SHIFT_WORKER" ? QStringLiteral("NK_NO") : name;
  if (st_.WriteEmptyValues || !v.isEmpty()) assignText(e.FieldByName(target), TrimBoth(v));
}

void EmployeeRowWalk::fundLevyRule(const TemplateRow& r) {
  db::Table& e = emp();
  const QString ic = fieldText(e, QStringLiteral("NEW_IC"));
  if (ic.startsWith(u'S') || ic.startsWith(u'T')) {
    QString levy = QStringLiteral("CLASS1");
    if (!e.FieldByName(QStringLiteral("PR_APPROVE_DATE")).AsDate().isNull()) {
      const QString national = fieldText(e, QStringLiteral("NATIONAL_CODE"));
      levy = national == u"SIN" || national == u"SING" ? QStringLiteral("CLASS1") : QStringLiteral("PR");
    }
    e.FieldByName(QStringLiteral("FUND_LEVY")).SetAsString(levy);
    return;
  }
  error(QStringLiteral("Employee# ") + st_.RowEmpNo + QStringLiteral(" Invalid blank value. FIELD : ") + r.FieldName, fileName_);
}

// A stored employee is never left without his hire date or wage: a row that would clear one (an
// empty cell, a short workbook row) is refused whole and the stored record stays. Other empty
// cells clear their columns.
void EmployeeRowWalk::refuseBlanking(const TemplateRow& r) {
  if (st_.NewEmployee) return;
  const QString t = TrimBoth(r.Value);
  if (!t.isEmpty() && t != u"00/00/0000") return;
  const db::Field& stored = emp().FieldByName(r.FieldName);
  if (stored.IsNull() || stored.AsString().trimmed().isEmpty()) return;
  row_.EmpRowField = r.FieldName;
  row_.EmpRowValue = r.Value;
  throw RowBlanksRecord(r.FieldName == u"BASE_WAGE"
                            ? QStringLiteral("Empty wage; the stored wage ") + stored.AsString() +
                                  QStringLiteral(" and the employee are kept, the row is not imported")
                            : QStringLiteral("Empty hire date; the stored hire date ") + DateToStr(stored.AsDate()) +
                                  QStringLiteral(" and the employee are kept, the row is not imported"));
}

void EmployeeRowWalk::dateRule(const TemplateRow& r) {
  if (dateLocked(r)) return;
  const QString& v = r.Value;
  const QString t = TrimBoth(v);
  if (r.FieldName == u"HIRED_DATE") refuseBlanking(r);
  if (t.isEmpty() || t == u"00/00/0000") {
    emp().FieldByName(r.FieldName).Clear();
    return;
  }
  try {
    db::Field& col = emp().FieldByName(r.FieldName);
    // A date the validation pass reported is never stored: the column keeps what it holds.
    const std::optional<QDate> d = rowDate(r);
    if (!d) {
      invalidDate(r);
      return;
    }
    col.SetAsDate(*d);
  } catch (const std::exception& e) {
    error(QStringLiteral("1Employee# ") + st_.RowEmpNo + QStringLiteral("  ") + FailureText(e) + QStringLiteral(" FIELD : ") +
              r.FieldName + QStringLiteral(" Value : ") + v,
          fileName_);
  }
}

// ---------------------------------------------------------------------------------------------
// End of the row

void EmployeeRowWalk::finish() {
  if (familyMark_) {
    familySubGroups();
    joiningCareerRow();
  }
  if (reinstate_.toUpper() == u"TRUE") {
    db::Table& e = emp();
    e.FieldByName(QStringLiteral("TERMINATION_DATE")).Clear();
    e.FieldByName(QStringLiteral("LAST_PAYMENT_DATE")).Clear();
    row_.EmpRowField.clear();
    e.Post();
  }
}

// Each member group of the row (FAMILY01 to FAMILY10) with this row's employee number: the groups
// are taken from the row's own template, never from another kind's.
void EmployeeRowWalk::familySubGroups() {
  for (int n = 1; n <= 10; ++n) {
    const QString group = QStringLiteral("FAMILY%1").arg(n, 2, 10, QLatin1Char('0'));
    std::vector<TemplateRow> rows;
    for (const TemplateRow& r : tmpl_.rows())
      if (r.Database == u"FAMILY" && r.SubGroup == group) rows.push_back(r);
    if (rows.empty()) continue;
    TemplateRow empRow;
    empRow.Section = tmpl_.kind();
    empRow.FieldName = QStringLiteral("EMP_NO");
    empRow.Type = QStringLiteral("A");
    empRow.Value = st_.RowEmpNo;
    rows.insert(rows.begin(), empRow);
    TemplateRows sub;
    sub.setRows(QStringLiteral("FAMILY"), std::move(rows), tmpl_.valueWidth());
    FamilyImporter(f_).ImportFamilyRow(pass_, sub, st_.RowEmpNo, fileName_);
  }
}

// The employee's joining (or adjustment) career row dated on INC_DATE or HIRED_DATE, and the
// salary chain of his career rows.
void EmployeeRowWalk::joiningCareerRow() {
  db::Table& e = emp();
  db::Table& c = f_.AdsTableCareer;
  if (!c.Active()) c.Open();
  if (c.IndexFieldNames() != u"EMP_CODE;PAY_EFFECTIVE_DATE;ID") c.setIndexFieldNames(QStringLiteral("EMP_CODE;PAY_EFFECTIVE_DATE;ID"));
  const QString no = fieldText(e, QStringLiteral("EMP_NO"));
  const QDate hired = e.FieldByName(QStringLiteral("HIRED_DATE")).AsDate();
  const QDate inc = e.FieldByName(QStringLiteral("INC_DATE")).AsDate();
  const QDate d = inc.isValid() ? inc : hired;
  // A range left by an earlier employee would hide this one's rows and add a second joining row.
  c.CancelRange();
  if (c.FindKey({no, d.isValid() ? QVariant(d) : QVariant()})) {
    c.Edit();
  } else {
    c.Append();
    c.FieldByName(QStringLiteral("CODE")).SetAsString(hired == d ? QStringLiteral("FJOIN") : QStringLiteral("ADJU"));
    c.FieldByName(QStringLiteral("EMP_CODE")).SetAsString(no);
    c.FieldByName(QStringLiteral("PROGRESSION_DATE")).SetAsDate(d);
    c.FieldByName(QStringLiteral("PAY_EFFECTIVE_DATE")).SetAsDate(d);
    c.FieldByName(QStringLiteral("SALTYPE")).SetAsString(QStringLiteral("M"));
    c.FieldByName(QStringLiteral("PERCENT")).SetAsFloat(100);
    for (const char* name : {"OLD_SALARY", "NEW_SALARY", "INCREMENT_AMT"})
      c.FieldByName(QLatin1String(name)).SetAsCurrency(Currency());
  }
  static const std::pair<const char*, const char*> codes[] = {
      {"OCCUPATION", "OCCUPATION_CODE"}, {"DEPARTMENT", "DEPARTMENT_CODE"}, {"COMPANY", "COMPANY_CODE"},
      {"CATEGORY", "CATEGORY_CODE"},     {"COST_CENTRE", "COST_CENTRE_CODE"}, {"SECTION", "SECTION_CODE"},
      {"JOBGRADE", "JOB_GRADE_CODE"},    {"DIVISION", "DIVISION_CODE"}};
  for (const auto& [career, employee] : codes)
    c.FieldByName(QLatin1String(career)).SetAsString(fieldText(e, QLatin1String(employee)));
  c.Post();

  c.SetRange({no}, {no});
  // The salary chain is worked out on the salaries alone, read once in the table's order; only
  // the rows whose salaries change are edited, so years of settled career rows cost one read.
  db::Query chain(c.connection(), QStringLiteral("SELECT rowid, NEW_SALARY, OLD_SALARY, INCREMENT_AMT FROM %1 WHERE EMP_CODE = "
                                                 ":NO ORDER BY PAY_EFFECTIVE_DATE, ID, rowid")
                                      .arg(db::quoteIdent(c.baseTable())));
  chain.ParamByName(QStringLiteral("NO"), no);
  chain.Open();
  if (chain.IsEmpty()) return;
  struct Change {
    qint64 rowid;
    Currency old, now;
  };
  std::vector<Change> changes;
  // A post writes a money value that differs from the stored one, or that replaces an empty one.
  auto holds = [](db::Field& f, Currency v) { return !f.IsNull() && f.AsFloat() == v.toDouble(); };
  Currency p = chain.FieldAt(1).AsCurrency();
  for (chain.Next(); !chain.Eof(); chain.Next()) {
    const Currency old = p;
    p = p + chain.FieldAt(3).AsCurrency();
    if (!holds(chain.FieldAt(2), old) || !holds(chain.FieldAt(1), p)) changes.push_back({chain.FieldAt(0).AsInteger(), old, p});
  }
  chain.Close();
  for (const Change& ch : changes) {
    if (!c.GotoRowId(ch.rowid)) continue;
    c.Edit();
    c.FieldByName(QStringLiteral("OLD_SALARY")).SetAsCurrency(ch.old);
    c.FieldByName(QStringLiteral("NEW_SALARY")).SetAsCurrency(ch.now);
    c.Post();
  }
}

void ensureIndex(db::Table& t, const char* fields) {
  if (t.IndexFieldNames() != QLatin1String(fields)) t.setIndexFieldNames(QString::fromLatin1(fields));
}

// Error rows and the failure row must name the employee; an empty one is shown as it is.
QString employeeLabel(const QString& empNo) { return QStringLiteral("Employee# ") + empNo; }

db::Connection& rowConnection() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return DataModule1->AdsConnection1;
}

// The error rows a row wrote, kept across its rollback.
struct SavedRows {
  QString table;
  QStringList columns;
  std::vector<std::vector<QVariant>> rows;
};


SavedRows rowsSince(db::Connection& c, const QString& table, qint64 mark) {
  SavedRows saved{table, {}, {}};
  db::Query q(&c, QStringLiteral("SELECT * FROM %1 WHERE rowid > :MARK ORDER BY rowid").arg(db::quoteIdent(table)));
  q.ParamByName(QStringLiteral("MARK"), mark);
  q.Open();
  saved.columns = q.FieldNames();
  for (q.First(); !q.Eof(); q.Next()) {
    std::vector<QVariant> values;
    for (int i = 0; i < q.FieldCount(); ++i) values.push_back(q.FieldAt(i).Value());
    saved.rows.push_back(std::move(values));
  }
  return saved;
}

void writeBack(db::Connection& c, const SavedRows& saved) {
  if (saved.rows.empty()) return;
  QStringList names, params;
  for (int i = 0; i < saved.columns.size(); ++i) {
    names << db::quoteIdent(saved.columns[i]);
    params << QStringLiteral(":P%1").arg(i);
  }
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(db::quoteIdent(saved.table), names.join(u','), params.join(u','));
  for (const auto& row : saved.rows) {
    std::map<QString, QVariant> values;
    for (int i = 0; i < static_cast<int>(row.size()); ++i) values[QStringLiteral("P%1").arg(i)] = row[i];
    c.execSql(sql, values);
  }
}

const QString kErrorLog = QStringLiteral("ERRORLOG");
constexpr int kEmployeesPerCommit = 500;
const QString kErrorDetail = QStringLiteral("ERRORLOGDETAIL");

// Records half-written by the failed row are given up before the rollback takes their rows.
void cancelPending(ImportSession& f) {
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{
           &f.AdsTableEmp, &f.AdsTableEmpMISC, &f.AdsTableEmploymt, &f.AdsTableCareer, &f.AdsTableEmpserv,
           &f.TableUserAudit, &f.AdsTableBank, &f.AdsTableEmpBank, &f.AdsTableCode, &f.wwTablecost,
           &f.wwTableEmpWeeklySetup, &f.wwTableEmpCalender, &f.AdsTableFamily, &f.AdsTableSETUP, &f.adstblESETUP})
    if (ds->State() == db::DatasetState::Edit || ds->State() == db::DatasetState::Insert) ds->Cancel();
}

void rollBackRow(ImportSession& f, EmployeeFileRows& st) {
  db::Connection& c = rowConnection();
  std::vector<SavedRows> saved;
  // A failed transaction keeps no error row: it is taken back whole, and its failure ends the set.
  if (st.EmpRowOpen && !c.transactionFailed()) {
    for (const auto& [table, mark] : {std::pair{kErrorLog, st.EmpRowErrorMark}, std::pair{kErrorDetail, st.EmpRowDetailMark}})
      if (c.hasTable(table)) saved.push_back(rowsSince(c, table, mark));
  }
  cancelPending(f);
  if (st.EmpRowOpen) {
    st.EmpRowOpen = false;
    while (c.inTransaction() && c.transactionDepth() > st.EmpRowTxDepth) c.rollback();
    for (const SavedRows& s : saved) writeBack(c, s);
  }
  f.State.NewEmployee = false;
  st.EmpRowRefused = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

double LenientNumber(const QString& Text) {
  int i = 0;
  while (i < Text.size() && Text[i] == u' ') ++i;
  const QString t = Text.mid(i);
  int j = 0;
  if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) ++j;
  if (j == t.size()) return 0;
  for (int k = j; k < t.size(); ++k)
    if (!t[k].isDigit() || t[k].unicode() > 127) return 0;
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? v : 0;
}

QString KnownBankName(const QString& BankId) {
  if (BankId == u"7171") return QStringLiteral("THE DEVELOPMENT BANK OF SINGAPORE LTD");
  if (BankId == u"7375") return QStringLiteral("UNITED OVERSEAS BANK LIMITED ");
  if (BankId == u"7339") return QStringLiteral("OVERSEA-CHINESE BANKING CORPORATION LTD ");
  if (BankId == u"9812") return QStringLiteral("POSB BANK ");
  return QString();
}

bool IsChequeBank(const QString& BankId) { return BankId == u"CHEQ"; }

void BeginEmployeeRow(EmployeeFileRows& st) {
  db::Connection& c = rowConnection();
  // The last error rows before the row: what comes after them is the row's own report.
  const bool detail = c.hasTable(kErrorDetail);
  const std::vector<QVariant> marks =
      c.firstRow(detail ? QStringLiteral("SELECT (SELECT MAX(rowid) FROM ERRORLOG), (SELECT MAX(rowid) FROM ERRORLOGDETAIL)")
                        : QStringLiteral("SELECT (SELECT MAX(rowid) FROM ERRORLOG), 0"));
  if (marks.size() < 2) throw db::DbError(QStringLiteral("ERRORLOG: no row count"));
  st.EmpRowErrorMark = marks[0].toLongLong();
  st.EmpRowDetailMark = marks[1].toLongLong();
  // Employees are written in batches: one transaction holds a few hundred of them, each in a
  // savepoint of its own. Without an outer transaction (the run's file set opens one) the batch
  // opens its own, which FinishEmployeeBatch commits when the file ends.
  if (c.transactionDepth() == 0) {
    c.beginTransaction();
    st.EmpBatchOwned = true;
  }
  st.EmpRowTxDepth = c.transactionDepth();
  c.beginTransaction();
  st.EmpRowOpen = true;
  st.EmpRowRefused = false;
}

void CommitEmployeeRow(EmployeeFileRows& st) {
  if (!st.EmpRowOpen) return;
  st.EmpRowOpen = false;
  db::Connection& c = rowConnection();
  c.commit();
  // Every kEmployeesPerCommit employees the batch's own transaction is committed and opened again:
  // a read killed then keeps every employee committed before, and never half an employee. A
  // transaction the batch did not open (the run's file set) is its owner's to commit: committing
  // it here would keep half a file set that fails or is killed later.
  if (st.EmpBatchOwned && ++st.EmpBatchRows >= kEmployeesPerCommit && c.transactionDepth() == 1) {
    st.EmpBatchRows = 0;
    c.commit();
    c.beginTransaction();
  }
}

void FinishEmployeeBatch(ImportSession& form, EmployeeFileRows& st) {
  if (st.EmpRowOpen) AbandonEmployeeRow(form, st);
  st.EmpBatchRows = 0;
  if (!st.EmpBatchOwned) return;
  st.EmpBatchOwned = false;
  db::Connection& c = rowConnection();
  if (!c.inTransaction() || c.transactionDepth() != 1) return;
  // A batch whose transaction failed keeps nothing since its last commit; the failure that ended
  // it is the reader's to report.
  if (c.transactionFailed())
    c.rollback();
  else
    c.commit();
}

void FailEmployeeRow(ImportSession& form, EmployeeFileRows& st, const QString& failure, const QString& fileName) {
  const QString field = st.EmpRowField;
  const QString value = st.EmpRowValue;
  rollBackRow(form, st);
  // A write the database refused (other than the employee's own post, which its post-error event
  // reports) failed the set's transaction: no error row, the failure being handled ends the set.
  if (rowConnection().transactionFailed()) throw;
  QString msg = employeeLabel(form.State.RowEmpNo) + QStringLiteral("  ") + failure;
  if (!field.isEmpty()) msg += QStringLiteral(" FIELD : ") + field + QStringLiteral(" Value : ") + value;
  form.WriteErrorLog(msg, fileName, true, QStringLiteral("ERROR"));
}

void AbandonEmployeeRow(ImportSession& form, EmployeeFileRows& rows) { rollBackRow(form, rows); }

// ---------------------------------------------------------------------------------------------

void EmployeeImporter::ProcessEmployeeRow(const QString& FileName, ImportPass Pass) {
  db::Table& AdsTableEmpMISC = Session.AdsTableEmpMISC;
  db::Table& AdsTableEmploymt = Session.AdsTableEmploymt;
  // A row of the import-pass steps that no writer of the import pass followed keeps nothing.
  if (file_.EmpRowOpen) AbandonEmployeeRow(Session, file_);
  file_.EmpRowRefused = false;

  // A second row of one employee in an employee file is reported in the validation pass.
  const QString seenKey = FileName + u'|' + ImportPassText(Pass);
  if (Pass == ImportPass::Validate && TemplateBuffer(State).kind() == u"EMPLOYEE") {
    if (file_.EmpSeenFile != seenKey) file_.EmpSeenRows.clear();
    if (file_.EmpSeenRows.meet(State.RowEmpNo) == 2)
      WriteErrorLog(employeeLabel(State.RowEmpNo) + QStringLiteral(" Duplicate row of the employee in the file. FIELD : EMP_NO"),
                    FileName, false, QStringLiteral("ERROR"));
  }
  file_.EmpSeenFile = seenKey;

  if (Pass == ImportPass::Validate && (TemplateBuffer(State).kind() == u"EMPLOYEE" || TemplateBuffer(State).kind() == u"EMPMISC")) {
    if (State.SetEmployeesKey != Session.FileSetKey()) State.SetEmployees.clear();
    State.SetEmployeesKey = Session.FileSetKey();
    State.SetEmployees.insert(TrimBoth(State.RowEmpNo));
  }
  if (Pass != ImportPass::Import) {
    EmployeeRowWalk(Session, file_, FileName, Pass).walk();
    // A leave file's row is about an employee on file; the import pass refuses any other.
    if (Pass == ImportPass::Validate && TemplateBuffer(State).kind() == u"EMPLEAVE") {
      const TemplateRows& rows = TemplateBuffer(State);
      const QString code = rows.has(QStringLiteral("EMPCODE")) ? rows.value(QStringLiteral("EMPCODE")) : State.RowEmpNo;
      if (!code.trimmed().isEmpty() && !EmployeeOnFileOrInSet(code))
        WriteErrorLog(UnableToLocateEmployeeText(code), FileName, false, QStringLiteral("ERROR"));
    }
    return;
  }

  // An employee is never created without a number.
  const QString empNo = TrimBoth(State.RowEmpNo);
  if (empNo.isEmpty() || empNo == u"0") {
    file_.EmpRowRefused = true;
    WriteErrorLog(employeeLabel(State.RowEmpNo) + QStringLiteral(" Invalid employee number. FIELD : EMP_NO Value : ") + State.RowEmpNo,
                  FileName, false, QStringLiteral("ERROR"));
    return;
  }
  ensureIndex(AdsTableEmpMISC, "EMP_NO");
  ensureIndex(AdsTableEmploymt, "EMP_NO");
  for (db::Table* t : {&AdsTableEmpMISC, &AdsTableEmploymt})
    if (!t->Active()) t->Open();
  BeginEmployeeRow(file_);
  try {
    EmployeeRowWalk walk(Session, file_, FileName, Pass);
    file_.EmpRowField.clear();
    walk.prepare();
    walk.walk();
    walk.finish();
  } catch (const std::exception& e) {
    FailEmployeeRow(Session, file_, FailureText(e), FileName);
  } catch (...) {
    FailEmployeeRow(Session, file_, QStringLiteral("Unknown failure"), FileName);
  }
}

}  // namespace vh
