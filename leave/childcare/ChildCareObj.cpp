// The child-care object's life cycle, its view of the employee and the children, child
// eligibility and the small period lookups it keeps on its own copies of the engine's values.
#include "leave/childcare/ChildCareObj.h"
#include "leave/base/LeaveContext.h"

#include "core/DateRoutines.h"
#include "core/DbRoutines.h"
#include "core/Rounding.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

// Starts null; nothing shown here assigns it.
TChildCareObj* ChildCareObj = nullptr;

namespace {
// The first key part of every CODE table lookup in codeRow.
const QString kLea = QStringLiteral("LEA");
QDate orZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }
// For these codes, ChildEligibility may test the second child instead of the first.
bool isChildCareCode(const QString& c) {
  return c == QLatin1String("EXTCHILD") || c == QLatin1String("ECHILD") || c == QLatin1String("CHILDLVE");
}
}  // namespace

// Reads only the fields the dataset has; DAY_WORK_PERWEEK keeps its default when the column is
// absent.
ChildEmployee ChildEmployee::From(db::Dataset& e) {
  ChildEmployee r;
  auto text = [&](const char* f) { return OptionalText(e, f); };
  auto date = [&](const char* f) { return OptionalDate(e, f); };
  r.EMP_NO = text("EMP_NO");
  r.OLD_LVSCHEME = text("OLD_LVSCHEME");
  r.SEX = text("SEX");
  r.MARITAL_STATUS = text("MARITAL_STATUS");
  r.CATEGORY_CODE = text("CATEGORY_CODE");
  r.FUND_LEVY = text("FUND_LEVY");
  r.PAY_GROUP = text("PAY_GROUP");
  r.HIRED_DATE = date("HIRED_DATE");
  r.CHANGE_DATE = date("CHANGE_DATE");
  r.TERMINATION_DATE = date("TERMINATION_DATE");
  if (db::Field* x = e.FindField(QStringLiteral("DAY_WORK_PERWEEK"))) r.DAY_WORK_PERWEEK = x->AsFloat();
  return r;
}

// The default reporter opens a dialog; message() stays silent when Report is cleared.
TChildCareObj::TChildCareObj() { Report = [](const QString& text) { dialogs::showMessage(text); }; }

void TChildCareObj::AttachDatasets(const ChildCareDatasets& d) {
  LeaveSetTable = d.LeaveSetTable;
  CodeTable = d.CodeTable;
  OldLedgerTable = d.OldLedgerTable;
  EntTable = d.EntTable;
  LedgerTable = d.LedgerTable;
  EmployeeQuery = d.EmployeeQuery;
  FamilyQuery = d.FamilyQuery;
  MatrixQueryRef = d.MatrixQueryRef;
  SettingsQuery = d.SettingsQuery;
  // LedgerYear is taken from the first four characters of ChildPeriod, so the context must be set
  // before the datasets are attached.
  LedgerYear = ChildPeriod.left(4).toInt();
}

void TChildCareObj::message(const QString& text) const {
  if (Report) Report(text);
}

// Reads the family rows of this employee each time: never a row another call left current.
std::vector<ChildRow> TChildCareObj::ReadChildren(db::Query& family, const QString& empNo) {
  // The family query is reopened with this employee's parameter, so rows from an earlier employee
  // never leak in.
  family.Close();
  family.ParamByName(QStringLiteral("EMP_NO"), empNo);
  family.Open();
  std::vector<ChildRow> out;
  // Recorded per row so the FYA rule can tell a missing column from a false flag.
  const bool hasFya = family.FindField(QStringLiteral("APPLY_ECHILD_FYA")) != nullptr;
  auto text = [&](const char* f) { db::Field* x = family.FindField(QLatin1String(f)); return x ? x->AsString() : QString(); };
  auto date = [&](const char* f) { db::Field* x = family.FindField(QLatin1String(f)); return x ? x->AsDate() : QDate(); };
  auto flag = [&](const char* f) { db::Field* x = family.FindField(QLatin1String(f)); return x && x->AsBoolean(); };
  for (family.First(); !family.Eof(); family.Next()) {
    ChildRow c;
    c.NAME = text("NAME");
    c.BIRTH_DATE = family.FieldByName(QStringLiteral("BIRTH_DATE")).AsDate();
    c.CITIZENSHIP = family.FieldByName(QStringLiteral("CITIZENSHIP")).AsString();
    c.ADOPTED = family.FieldByName(QStringLiteral("ADOPTED")).AsBoolean();
    c.ADOPTION_DATE = family.FieldByName(QStringLiteral("ADOPTION_DATE")).AsDate();
    c.Shared_PL = family.FieldByName(QStringLiteral("Shared_PL")).AsBoolean();
    c.PRE_CCL_TAKEN = text("PRE_CCL_TAKEN");
    c.HasFya = hasFya;
    c.APPLY_ECHILD_FYA = flag("APPLY_ECHILD_FYA");
    c.Effective_Date_DOB = date("Effective_Date_DOB");
    out.push_back(c);
  }
  // The cursor goes back to the first row so that ChildEligibility can step it onto the chosen
  // child.
  family.First();
  reportMissingBirthDates(empNo, out);
  return out;
}

void TChildCareObj::reportMissingBirthDates(const QString& empNo, const std::vector<ChildRow>& children) {
  for (const ChildRow& c : children) {
    if (c.BIRTH_DATE.isValid()) continue;
    // The key joins employee and child name with a separator, so each pair is reported once for
    // the object's lifetime.
    const QString key = empNo + u'\x1f' + c.NAME;
    if (reportedNoBirthDate_.contains(key)) continue;
    reportedNoBirthDate_.insert(key);
    message(QStringLiteral("Employee# ") + empNo + QStringLiteral(" Child ") + c.NAME +
            QStringLiteral(" has no birth date: not counted as a young child"));
  }
}

ChildEmployee TChildCareObj::EmployeeOn(db::Dataset& employee, const QString& empNo) {
  auto here = [&] {
    return employee.Active() && !employee.IsEmpty() && !employee.Eof() &&
           employee.FieldByName(QStringLiteral("EMP_NO")).AsString() == empNo;
  };
  // Uses the current row when it already holds the employee; otherwise Locate moves the shared
  // cursor. An employee not found throws.
  if (!here() && !(employee.Active() && employee.Locate(QStringLiteral("EMP_NO"), empNo)))
    throw db::DbError(QStringLiteral("Employee# ") + empNo + QStringLiteral(" is not in the employee list of the leave run"));
  return ChildEmployee::From(employee);
}

bool TChildCareObj::IsCitizenChild(const ChildRow& child, const QString& nationality) const {
  // "ALL" accepts every child; otherwise citizenship must be SING or begin with SG.
  if (nationality == QLatin1String("ALL")) return true;
  return child.CITIZENSHIP == QLatin1String("SING") || child.CITIZENSHIP.left(2) == QLatin1String("SG");
}

QString TChildCareObj::ReadModuleSetting(db::Query& query, const QString& module, const QString& parameter) {
  return ReadCustomSetting(query, module, parameter);
}

// Returns 0 for not eligible, 2 for a qualifying non-citizen child and 3 for a citizen child, with
// per-code overrides below. ACHILD returns 28 or 84 instead. The chosen child is also stored for
// the shortcut tests.
int TChildCareObj::ChildEligibility(const QString& leaveCode, db::Dataset& employee, db::Query& family,
                                    const QString& empNo, int ageLimit, const QString& basis, const QDate& date) {
  const std::vector<ChildRow> children = ReadChildren(family, empNo);
  std::size_t pick = 0;
  if (isChildCareCode(leaveCode) && !children.empty() && !IsCitizenChild(children[0], Nationality)) {
    // The second child is tested when the youngest is not a citizen and the second is.
    if (children.size() > 1 && IsCitizenChild(children[1], Nationality)) pick = 1;
  }
  const ChildRow child = children.empty() ? ChildRow{} : children[pick];
  // Leaves the family cursor on the chosen child.
  for (std::size_t i = 0; i < pick; ++i) family.Next();
  HasEligibleChild = !children.empty();
  EligibleChild = child;
  EligibleChildEmpNo = empNo;

  int r = 0;
  const QDate dob = orZero(child.BIRTH_DATE);
  if (!children.empty() && child.BIRTH_DATE.isValid()) {
    bool qualifies = false;
    // The lower age is 6 with the FYA flag and 7 otherwise. Limit 88 asks for ages from the lower
    // age to 12, any other limit for under the lower age. For example, a birth in Mar 2017 checked
    // on 1 Jan 2024 is still under 7.
    if (basis == QLatin1String("CALENDAR_DAY") || basis == QLatin1String("CALENDAR_MONTH")) {
      const int lower = child.HasFya && child.APPLY_ECHILD_FYA ? 6 : 7;
      if (ageLimit == 88)
        qualifies = IncYears(lower, dob) <= date && date <= IncYears(12, dob);
      else
        qualifies = date < IncYears(lower, dob);
    } else if (basis == QLatin1String("CALENDAR_YEAR")) {
      // INFANT counts days over 365; the other codes count calendar years inclusively (2024 - 2017
      // + 1 = 8). Limit 88 accepts 8 to 14.
      const int age = leaveCode == QLatin1String("INFANT") ? static_cast<int>((dob.daysTo(date) + 1) / 365)
                                                          : date.year() - dob.year() + 1;
      qualifies = ageLimit == 88 ? (8 <= age && age <= 14) : age <= ageLimit;
    }
    if (qualifies) r = IsCitizenChild(child, Nationality) ? 3 : 2;
  }

  // The employee row is needed, and looked up, only for the four parental codes.
  const ChildEmployee emp = (leaveCode == QLatin1String("PATE") || leaveCode == QLatin1String("ACHILD") ||
                             leaveCode == QLatin1String("SPATE") || leaveCode == QLatin1String("EMATE"))
                                ? EmployeeOn(employee, empNo)
                                : ChildEmployee{};
  const int birthYear = dob.year();
  // FAMILY replaces the age result: 3 when there is no birth date or the age in years exceeds the
  // limit, otherwise 0.
  if (leaveCode == QLatin1String("FAMILY")) {
    if (!child.BIRTH_DATE.isValid()) {
      r = 3;
    } else {
      const double age = RoundDecimals(static_cast<double>(dob.daysTo(date)) / 365.0, 2);
      r = age > ageLimit ? 3 : 0;
    }
  } else if (leaveCode == QLatin1String("PATE")) {
    const QDate s = orZero(ServiceStartDate(emp));
    // q is three months after service start. A birth before q gives 0, and a birth after it needs
    // more than four months from service start to the period.
    const QDate q = IncMonths(3, s);
    if (q > dob) {
      r = 0;
    } else if (q < dob) {
      const QDate period(ChildPeriod.left(4).toInt(), ChildPeriod.mid(4, 2).toInt(), 1);
      if (!(MonthsInclusive(s, period) > 4)) r = 0;
    } else if (birthYear < 2013) {
      r = 0;
    } else if (child.ADOPTED) {
      // An adopted child counts only when the MORRICK PATE setting reads "2".
      r = SettingsQuery && ReadModuleSetting(*SettingsQuery, QStringLiteral("MORRICK"), QStringLiteral("PATE")) ==
                               QLatin1String("2")
              ? 3
              : 0;
    } else if (emp.SEX == QLatin1String("F") || emp.MARITAL_STATUS == QLatin1String("S")) {
      r = 0;
    }
  } else if (leaveCode == QLatin1String("ACHILD")) {
    if (birthYear < 2013 || emp.SEX == QLatin1String("M") || !child.ADOPTED || emp.MARITAL_STATUS != QLatin1String("M"))
      r = 0;
    else
      r = orZero(child.ADOPTION_DATE) < QDate(2017, 7, 1) ? 28 : 84;
  } else if (leaveCode == QLatin1String("SPATE")) {
    // SPATE keeps the age result unless any one of these tests fails.
    if (child.ADOPTED || birthYear < 2013 || !child.Shared_PL || emp.SEX != QLatin1String("M") ||
        emp.MARITAL_STATUS != QLatin1String("M"))
      r = 0;
  } else if (leaveCode == QLatin1String("EMATE")) {
    // The citizenship test here never follows the IGNORE_NATIONALITY setting.
    const bool citizen = IsCitizenChild(child, QString());
    if (!citizen || IncMonths(3, orZero(ServiceStartDate(emp))) > dob || birthYear < 2013 || child.ADOPTED)
      r = 0;
    else
      r = child.Shared_PL ? 2 : 3;
    // Nothing beyond the child's second calendar year.
    if (r > 0 && date.year() - birthYear + 1 > 2) r = 0;
  }
  return r;
}

namespace {
// Eligibility is measured at the first of January of LedgerYear.
QDate januaryFirst(int year) { return QDate(year, 1, 1); }
}  // namespace

// The shortcuts answer for the employee being processed and for the child the test chose.
bool TChildCareObj::ForeignChildCareEligible() {
  const int r = ChildEligibility(QStringLiteral("CHILDLVE"), *EmployeeQuery, *FamilyQuery, ChildEmpNo, 8, AgeBasis,
                                 januaryFirst(LedgerYear));
  // Requires a qualifying non-citizen child, and rechecks the child the test actually chose.
  return r == 2 && HasEligibleChild && !IsCitizenChild(EligibleChild, Nationality);
}

bool TChildCareObj::EChildEligible() {
  return ChildEligibility(QStringLiteral("ECHILD"), *EmployeeQuery, *FamilyQuery, ChildEmpNo, 8, AgeBasis,
                          januaryFirst(LedgerYear)) == 3;
}

bool TChildCareObj::ExtChildEligible() {
  return ChildEligibility(QStringLiteral("EXTCHILD"), *EmployeeQuery, *FamilyQuery, ChildEmpNo, 88, AgeBasis,
                          januaryFirst(LedgerYear)) == 3;
}

// Without a code table, the answer is false; a closed table is opened, and the lookup key is LEA
// plus the code.
bool TChildCareObj::codeRow(const QString& leaveCode) {
  if (!CodeTable) return false;
  if (!CodeTable->Active()) CodeTable->Open();
  return CodeTable->FindKey({kLea, leaveCode});
}

bool TChildCareObj::HasExtChildCode() { return codeRow(QStringLiteral("EXTCHILD")); }

QDate TChildCareObj::ServiceStartDate(const ChildEmployee& e) {
  // A change date counts only when no old scheme is recorded; otherwise the hire date is used.
  return e.CHANGE_DATE.isValid() && e.OLD_LVSCHEME.isEmpty() ? e.CHANGE_DATE : e.HIRED_DATE;
}

QDate TChildCareObj::ServiceStartDate() { return ServiceStartDate(EmployeeOn(*EmployeeQuery, ChildEmpNo)); }

QDate TChildCareObj::TerminationInSetupYear() {
  const QDate t = EmployeeOn(*EmployeeQuery, ChildEmpNo).TERMINATION_DATE;
  // Depends on SetupStart and SetupEnd, so a setup must already be located.
  return t.isValid() && SetupStart <= t && t <= SetupEnd ? t : QDate();
}

// Takes the first LEAVESET row, in PERIOD;SCHEME order, whose dates contain the first day of
// ChildPeriod. It leaves the cursor there, or at the end when none matches.
bool TChildCareObj::LocateSetupForPeriod() {
  LeaveSetTable->Close();
  LeaveSetTable->TableName = QStringLiteral("LEAVESET");
  LeaveSetTable->setIndexFieldNames(QStringLiteral("PERIOD;SCHEME"));
  LeaveSetTable->Open();
  const QDate p(ChildPeriod.left(4).toInt(), ChildPeriod.mid(4, 2).toInt(), 1);
  bool found = false;
  for (LeaveSetTable->First(); !LeaveSetTable->Eof(); LeaveSetTable->Next()) {
    const QDate s = LeaveSetTable->FieldByName(QStringLiteral("START_DATE")).AsDate();
    const QDate e = LeaveSetTable->FieldByName(QStringLiteral("END_DATE")).AsDate();
    if (s.isValid() && e.isValid() && s <= p && e >= p) {
      SetupStart = s;
      SetupEnd = e;
      YearStartYear = s.year();
      YearStartMonth = s.month();
      ChildFinYear = LeaveSetTable->FieldByName(QStringLiteral("PERIOD")).AsString();
      found = true;
      break;
    }
  }
  // A code budgeted by calendar year switches to a January start whether or not a setup was found.
  if (codeRow(ChildLeaveCode) && CodeTable->FieldByName(QStringLiteral("VAR_BUDGET")).AsString() == QLatin1String("C")) {
    YearStartYear = ChildPeriod.left(4).toInt();
    YearStartMonth = 1;
    ChildFinYear = ChildPeriod.left(4);
  }
  return found;
}

int TChildCareObj::CutOffCode() {
  // A multi-scheme profile always answers 88, and no setup row answers 0.
  if (Profile.MultiScheme()) return 88;
  if (!LeaveSetTable || !LeaveSetTable->Active() || LeaveSetTable->IsEmpty()) return 0;
  return static_cast<int>(LeaveSetTable->FieldByName(QStringLiteral("CUT_OFF_DATE")).AsInteger());
}

bool TChildCareObj::IsAnniversaryYear() {
  QString p;
  if (LeaveSetTable && LeaveSetTable->Active() && !LeaveSetTable->IsEmpty())
    p = LeaveSetTable->FieldByName(QStringLiteral("PRORATE_METHOD")).AsString();
  const QString budget = codeRow(ChildLeaveCode) ? CodeTable->FieldByName(QStringLiteral("VAR_BUDGET")).AsString() : QString();
  // Prorate methods A, Z and B mean an anniversary year unless the code is budgeted C; otherwise
  // only budget A does.
  if (p == QLatin1String("A") || p == QLatin1String("Z") || p == QLatin1String("B")) return budget != QLatin1String("C");
  return budget == QLatin1String("A");
}

QDate TChildCareObj::TermDateInYear() {
  QDate t = EmployeeOn(*EmployeeQuery, ChildEmpNo).TERMINATION_DATE;
  QDate end;
  if (LeaveSetTable && LeaveSetTable->Active() && !LeaveSetTable->IsEmpty())
    end = LeaveSetTable->FieldByName(QStringLiteral("END_DATE")).AsDate();
  // A termination after the setup end is ignored unless the year is an anniversary year; with the
  // spread profile, a termination before the 15th counts in the previous month.
  if (!IsAnniversaryYear() && t.isValid() && end.isValid() && end < t) t = QDate();
  if (t.isValid() && Profile.AnniversarySpread() && t.day() < 15) t = LastDayOfPrevMonth(t);
  return t;
}

}  // namespace vh::leave
