// The per-employee entitlement update: which leave codes apply to the employee, the EMPENT row of
// each for the employee's financial year, and the rebuild of its monthly ledger. Codes that no
// longer apply lose their EMPENT row and ledger rows.
#include <QVariant>

#include <stdexcept>

#include "core/DbRoutines.h"
#include "core/SettingsHolder.h"
#include "core/ProgBar.h"
#include "core/Rounding.h"
#include "core/StringRoutines.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/base/EngineSettings.h"
#include "leave/engine/FormEntile.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceAllocation.h"

namespace vh::leave {

namespace {

const QString kLea = QStringLiteral("LEA");

QString codeOf(db::Dataset& codes) { return codes.FieldByName(QStringLiteral("CODE")).AsString(); }

bool isOneOf(const QString& code, std::initializer_list<const char*> list) {
  for (const char* c : list)
    if (code == QLatin1String(c)) return true;
  return false;
}

// One unit of work on the engine's connection: a savepoint inside the batch's employee unit.
// A code whose steps raise is undone and reported; the employee's other codes stand. A write the
// database refused fails the whole transaction: that is never one code's to report.
template <typename F>
bool asUnit(TFormEntile& e, const QString& what, F&& body) {
  db::Connection& con = *e.wwTableEnt.connection();
  con.beginTransaction();
  const LedgerBook::Mark ledger = e.Ledger.mark();
  try {
    body();
  } catch (const std::exception& ex) {
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&e.wwTableEnt), static_cast<db::Dataset*>(&e.wwTableLVTX)})
      if (ds->Active() && ds->State() != db::DatasetState::Browse) ds->Cancel();
    con.rollback();
    e.Ledger.restore(ledger);
    if (con.transactionFailed()) throw;
    e.Report(QStringLiteral("Employee# %1 Leave Code : %2: %3; %4 undone")
                 .arg(e.Key.ProcessEmpNo, e.Key.ProcessLvCode, QString::fromUtf8(ex.what()), what));
    return false;
  }
  con.commit();
  return true;
}

}  // namespace

bool TFormEntile::SchemeAllowsCode() {
  const QString n2 = wwTablelvcode.FieldByName(QStringLiteral("N2CLAIM")).AsString();
  if (n2.isEmpty()) return true;
  const QString scheme = wwTableEmployee.FieldByName(QStringLiteral("LEAVE_SCHEME")).AsString();
  return MatchInCommaList(n2, scheme) == scheme;
}

bool TFormEntile::UpdateEmployeeEntitlement(bool) {
  const QString empNo = Key.ProcessEmpNo;
  // Never another employee's row: an employee the list does not hold gets nothing, the matrix
  // step included.
  if (!PositionEmployee(empNo)) {
    Report(QStringLiteral("Employee# %1 is not in the leave engine's employee list; no leave code updated").arg(empNo));
    return false;
  }
  LocateLeaveSetup();
  SetLeaveYearBounds();
  if (!wwTablelvcode.Active()) wwTablelvcode.Open();
  if (!wwTableEnt.Active()) wwTableEnt.Open();
  if (!wwTableLVTX.Active()) wwTableLVTX.Open();

  for (const char* name : {"ANNU", "SICK", "HOSP", "SICKEXT"}) {
    const QString code = QString::fromLatin1(name);
    Key.ProcessLvCode = code;
    const bool found = wwTablelvcode.Locate(QStringLiteral("CODE"), code);
    if (!found) {
      if (code == QLatin1String("SICKEXT")) break;
      continue;
    }
    // Annual leave and the sick extension are priced by the entitlement calculation from the
    // allocation, so an empty DAY does not leave them out: their row must exist before the
    // leave taken of the year is written into it.
    const bool priced = code == QLatin1String("ANNU") || code == QLatin1String("SICKEXT");
    if (wwTablelvcode.FieldByName(QStringLiteral("DAY")).IsNull() && !priced) continue;
    CodeDays = vh::Currency::fromDouble(wwTablelvcode.FieldByName(QStringLiteral("DAY")).AsFloat());
    // The flag belongs to one code only: the sick family is judged by its own rules.
    InYear.IsEntitledFlag = QStringLiteral("F");
    if (SchemeAllowsCode()) asUnit(*this, QStringLiteral("its entitlement and ledger"), [this] { ProcessOneCode(); });
  }
  ProcessOtherCodes();

  if (LeaveMatrixOn(CustomerProfile{Settings.CustIdParam, Settings.CustId1Param, Settings.CustId2Param},
                    QStringLiteral("ALL"),
                    ReadCustomSetting(AdsQuerySetting, QStringLiteral("LEAVE"), QStringLiteral("LVMTATRX"))) &&
      ChildCare) {
    if (!AdsTableCode.Active()) AdsTableCode.Open();
    Key.ProcessLvCode = QStringLiteral("MATRIX");
    asUnit(*this, QStringLiteral("the leave matrix"), [this] {
      Ledger.Settle();  // the matrix works on the ledger table itself
      ChildCare->ProcessMatrix(Key.ProcessFinYear.toInt(), AdsTableCode, wwTableEnt, wwTableLVTX, wwTableEmployee,
                               AdsQueryLVSHEME, AdsQueryFamily, wwTableLV_TRX);
    });
  }
  return true;
}

void TFormEntile::ProcessOtherCodes() {
  const int max = wwTablelvcode.RecordCount();
  const QString empNo = wwTableEmployee.FieldByName(QStringLiteral("EMP_NO")).AsString();
  const QString sex = wwTableEmployee.FieldByName(QStringLiteral("SEX")).AsString();
  const QString marital = wwTableEmployee.FieldByName(QStringLiteral("MARITAL_STATUS")).AsString();
  const bool hasIsEntitled = wwTablelvcode.HasField(QStringLiteral("ISENTITLED"));
  wwTablelvcode.First();
  while (!wwTablelvcode.Eof() && StepProgress()) {
    const QString code = codeOf(wwTablelvcode);
    ShowProgress(max, QStringLiteral(" Employee# ") + empNo + QStringLiteral(" [Leave Code] ") + code);
    CodeDays = vh::Currency();
    db::Field& day = wwTablelvcode.FieldByName(QStringLiteral("DAY"));
    const bool skip = day.IsNull() || isOneOf(code, {"ANNU", "SICK", "NSP", "SICKEXT", "HOSP"});
    if (!skip) {
      Key.ProcessLvCode = code;
      asUnit(*this, QStringLiteral("its entitlement and ledger"), [&] {
        const QString fil = wwTablelvcode.FieldByName(QStringLiteral("FIL")).AsString();
        const QString n2 = wwTablelvcode.FieldByName(QStringLiteral("N2CLAIM")).AsString();
        if (!n2.isEmpty() && !SchemeAllowsCode()) return ClearLeaveCode();
        bool genderTest = true;
        if (code == QLatin1String("PATE") && sex == QLatin1String("M")) {
          if (marital != QLatin1String("M")) return ClearLeaveCode();
          genderTest = false;  // a married man goes straight to the child rules
        }
        if (genderTest && ((fil == QLatin1String("F") && sex == QLatin1String("M")) ||
                           (fil == QLatin1String("M") && sex == QLatin1String("F"))))
          return ClearLeaveCode();
        if (ChildCare) {
          if (isOneOf(code, {"PATE", "ACHILD", "SPATE"})) {
            if (ChildCare->ChildEligibility(code, wwTableEmployee, AdsQueryFamily, empNo, 2, Config.ChildAgeBasis,
                                            QDate(Key.ProcessPeriod.left(4).toInt(), 1, 1)) == 0)
              return ClearLeaveCode();
          } else if (code == QLatin1String("FAMILY") &&
                     LeaveMatrixOn(CustomerProfile{Settings.CustIdParam, Settings.CustId1Param, Settings.CustId2Param},
                                   QStringLiteral("QEL"),
                                   ReadCustomSetting(AdsQuerySetting, QStringLiteral("LEAVE"), QStringLiteral("LVMTATRX")))) {
            if (ChildCare->ChildEligibility(code, wwTableEmployee, AdsQueryFamily, Key.ProcessEmpNo, 12,
                                            Config.ChildAgeBasis, QDate(Key.ProcessPeriod.left(4).toInt(), 1, 1)) == 0)
              return ClearLeaveCode();
          }
        }
        const double days = day.AsFloat();
        if (days <= 0) return;  // neither written nor removed
        CodeDays = vh::Currency::fromDouble(days);
        if (isOneOf(code, {"EMATE", "EMATE_2"}) && !Profile.MaternityFromCode()) {
          const double perWeek = wwTableEmployee.FieldByName(QStringLiteral("DAY_WORK_PERWEEK")).AsFloat();
          if (perWeek >= 5) CodeDays = vh::Currency::fromDouble(RoundDecimals(perWeek * 4, 2));
        }
        LocateLeaveSetup();
        SetLeaveYearBounds();
        // Set afresh for every code: never the previous code's or employee's flag.
        InYear.IsEntitledFlag = QStringLiteral("F");
        if (hasIsEntitled) InYear.IsEntitledFlag = wwTablelvcode.FieldByName(QStringLiteral("ISENTITLED")).AsString().left(255);
        ProcessOneCode();
      });
    }
    wwTablelvcode.Next();
  }
  // The progress window stays with the batch: closing it here would also clear a cancel
  // request, and the user's cancel must end the whole batch, not only this employee's codes.
}

void TFormEntile::ProcessOneCode() {
  SetLeaveYearBounds();
  const QString code = Key.ProcessLvCode;
  LeaveContext c = Context();
  if (code == QLatin1String("ANNU") &&
      ServiceAllocEntitlement(c, AllocationTables{*AllocationUtil, wwTableAllocate, wwTableEmployee}, QStringLiteral("ANNU"),
                              QStringLiteral("E"))
          == vh::Currency())
    return;

  const bool found = wwTableEnt.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code});
  if (found)
    wwTableEnt.Edit();
  else
    wwTableEnt.Append();  // the new-record event starts BF, CURRENT, AENTITLE and AVAIL at 0
  wwTableEnt.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
  wwTableEnt.FieldByName(QStringLiteral("EMPCODE")).SetAsString(Key.ProcessEmpNo);
  wwTableEnt.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(Key.ProcessFinYear);
  db::Field& full = wwTableEnt.FieldByName(QStringLiteral("FULL"));
  auto calculated = [this] {
    EntitlementRow row{wwTableEnt.FieldByName(QStringLiteral("FULL")).AsCurrency(),
                       wwTableEnt.FieldByName(QStringLiteral("AENTITLE")).AsCurrency()};
    return CalcEntitlement(row);
  };
  const double codeDays = CodeDays.toDouble();
  const QString methodCA = Year.MethodCA;
  const bool caMethod = methodCA == QLatin1String("H") || methodCA == QLatin1String("0") || methodCA == QLatin1String("1");
  if (code == QLatin1String("SICKSP")) {
    full.SetAsFloat(1);
  } else if ((code == QLatin1String("CSSICK") && Profile.IndiaSickRules()) ||
             code == QLatin1String("SICKEXT")) {
    full.SetAsFloat(calculated());
  } else if (code == QLatin1String("ANNU")) {
    full.SetAsFloat(calculated());
    const vh::Currency lieu = LieuDaysTotal(c, TakenSourcesFor([this](const QString& t) { Report(t); }),
                                            QStringLiteral("Y"), code,
                                            wwTableEmployee.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate());
    wwTableEnt.FieldByName(QStringLiteral("AVAIL")).SetAsFloat(lieu.toDouble());
  } else if (code == QLatin1String("SICK")) {
    full.SetAsFloat(codeDays > 0 ? codeDays : 0);
    if (caMethod || Config.SickLvEnt) full.SetAsFloat(calculated());
  } else if (code == QLatin1String("HOSP")) {
    full.SetAsFloat(codeDays < 0 ? 0 : codeDays);
    if (caMethod) full.SetAsFloat(calculated());
  } else if (CodeDays != vh::Currency::fromWhole(99999)) {
    full.SetAsFloat(codeDays);
    if (InYear.IsEntitledFlag == QLatin1String("Y")) full.SetAsFloat(calculated());
  }
  wwTableEnt.Post();
  // The ledger reads the row just written.
  wwTableEnt.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code});
  Ledger.Focus(Key.ProcessFinYear, Key.ProcessEmpNo, code);
  ProcessLeaveCode();
}

void TFormEntile::ClearLeaveCode() {
  Ledger.Settle();  // the code's rows are read and removed on the ledger table itself
  LocateLeaveSetup();
  const QString code = codeOf(wwTablelvcode);
  if (!wwTableEnt.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code})) {
    // Ledger rows without their EMPENT row are left for the user to judge, and named.
    wwTableLVTX.SetRange({Key.ProcessFinYear, Key.ProcessEmpNo, code}, {Key.ProcessFinYear, Key.ProcessEmpNo, code});
    if (!wwTableLVTX.IsEmpty())
      Report(QStringLiteral("Employee# %1 Leave Code : %2 Fin Period : %3: %4 ledger row(s) without an entitlement row; "
                            "left as they are")
                 .arg(Key.ProcessEmpNo, code, Key.ProcessFinYear)
                 .arg(wwTableLVTX.RecordCount()));
    return;
  }
  wwTableLVTX.SetRange({Key.ProcessFinYear, Key.ProcessEmpNo, code}, {Key.ProcessFinYear, Key.ProcessEmpNo, code});
  wwTableLVTX.First();
  while (!wwTableLVTX.IsEmpty()) {
    wwTableLVTX.First();
    wwTableLVTX.Delete();
  }
  wwTableEnt.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code});
  wwTableEnt.Delete();
}

}  // namespace vh::leave
