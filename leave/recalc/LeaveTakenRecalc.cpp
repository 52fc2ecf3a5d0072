// The recalculation of leave taken and balances: for every leave code of the employee, the leave
// days of the financial year are matched with the leave applications, the leave taken of each
// month is rebuilt into the monthly ledger with its balance, and the code's EMPENT row is
// refreshed. Each code is one unit of work inside the batch's employee transaction.
#include <QCoreApplication>

#include <stdexcept>

#include "core/DbRoutines.h"
#include "core/ProgBar.h"
#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/engine/FormEntile.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/recalc/RecalcRange.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

const QString kWalkIndex = QStringLiteral("EMPCODE;LEAVE_CODE;YEAR;MONTH");
const QString kTrxIndex = QStringLiteral("LEAVE_CODE;EMPCODE;DATE");

bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

void keepResponsive() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The leave days are walked by employee, code, year and month while the recalculation runs;
// their usual order comes back however the walk ends.
struct WalkIndex {
  db::Table& trx;
  explicit WalkIndex(db::Table& t) : trx(t) {
    if (!trx.Active()) trx.Open();
    trx.setIndexFieldNames(kWalkIndex);
  }
  ~WalkIndex() {
    try {
      if (trx.State() != db::DatasetState::Browse) trx.Cancel();
      trx.CancelRange();
      trx.setIndexFieldNames(kTrxIndex);
    } catch (...) {
      // The table is reopened by the next user; nothing of the employee's work depends on it.
    }
  }
};

// One code's recalculation: its leave days, taken ledger and refreshed EMPENT row stand or fall
// together. A code that raises is undone and reported; the employee's other codes stand.
template <typename F>
bool asCodeUnit(TFormEntile& e, F&& body) {
  db::Connection& con = *e.wwTableEnt.connection();
  con.beginTransaction();
  try {
    body();
  } catch (const std::exception& ex) {
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&e.wwTableEnt), static_cast<db::Dataset*>(&e.wwTableLVTX),
                            static_cast<db::Dataset*>(&e.wwTableTRX)})
      if (ds->Active() && ds->State() != db::DatasetState::Browse) ds->Cancel();
    con.rollback();
    e.Report(QStringLiteral("Employee# %1 Leave Code : %2: %3; its leave taken, balances and entitlement refresh undone")
                 .arg(e.Key.ProcessEmpNo, e.Key.ProcessLvCode, QString::fromUtf8(ex.what())));
    return false;
  }
  con.commit();
  return true;
}

QString field(db::Dataset& ds, const char* name) { return ds.FieldByName(QString::fromLatin1(name)).AsString(); }

}  // namespace

bool InRecalcRange(const QString& code, const QString& from, const QString& to) {
  QByteArray key = code.toUtf8();
  for (char& ch : key)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return !(key < from.toUtf8()) && !(to.toUtf8() < key);
}

bool TFormEntile::RecalculateTaken(const QString& codeFrom, const QString& codeTo) {
  const QString empNo = Key.ProcessEmpNo;
  if (!PositionEmployee(empNo)) {
    Report(QStringLiteral("Employee# %1 is not in the leave engine's employee list; leave taken not recalculated").arg(empNo));
    return false;
  }
  for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwTablelvcode, &wwTableEnt, &wwTableLVTX, &wwTableCode1})
    if (!ds->Active()) ds->Open();
  WalkIndex walk(wwTableTRX);
  ApplicationsRead.clear();  // read afresh for each recalculation, then once for all its codes
  const QString sex = field(wwTableEmployee, "SEX");
  const QString marital = field(wwTableEmployee, "MARITAL_STATUS");
  const bool hasIsEntitled = wwTablelvcode.HasField(QStringLiteral("ISENTITLED"));
  const CustomerProfile ids{Settings.CustIdParam, Settings.CustId1Param, Settings.CustId2Param};
  const QDate childDate(Key.ProcessPeriod.left(4).toInt(), 1, 1);

  // Whether the code still applies to the employee by gender, marital status and the child rules.
  auto codeApplies = [&](const QString& code) {
    bool genderTest = true;
    if (is(code, "PATE") && sex == QLatin1String("M")) {
      if (marital != QLatin1String("M")) return false;
      genderTest = false;  // a married man goes straight to the child rule
    }
    const QString fil = field(wwTablelvcode, "FIL");
    if (genderTest && ((fil == QLatin1String("F") && sex == QLatin1String("M")) ||
                       (fil == QLatin1String("M") && sex == QLatin1String("F"))))
      return false;
    if (!ChildCare) return true;
    if (is(code, "PATE") || is(code, "ACHILD") || is(code, "SPATE"))
      return ChildCare->ChildEligibility(code, wwTableEmployee, AdsQueryFamily, field(wwTableEmployee, "EMP_NO"), 2,
                                         Config.ChildAgeBasis, childDate) != 0;
    if (is(code, "FAMILY") &&
        LeaveMatrixOn(ids, QStringLiteral("QEL"),
                      ReadCustomSetting(AdsQuerySetting, QStringLiteral("LEAVE"), QStringLiteral("LVMTATRX"))))
      return ChildCare->ChildEligibility(code, wwTableEmployee, AdsQueryFamily, empNo, 12, Config.ChildAgeBasis, childDate) != 0;
    return true;
  };
  auto progress = [&](const QString& step) {
    ShowProgress(100, QStringLiteral("Process Entitlement") + step + QStringLiteral(" : Leave Code :") + Key.ProcessLvCode +
                          QStringLiteral(" Employee # ") + empNo);
  };

  bool walkedAll = true;
  for (wwTablelvcode.First(); !wwTablelvcode.Eof(); wwTablelvcode.Next()) {
    if (!StepProgress()) {
      walkedAll = false;
      break;
    }
    const QString code = field(wwTablelvcode, "CODE");
    if (!InRecalcRange(code, codeFrom, codeTo)) {
      if (wwTableEnt.FindKey({empNo, Key.ProcessFinYear, code}))
        Report(QStringLiteral("Employee# %1 Leave Code : %2 Fin Period : %3: the code lies outside the leave codes "
                              "recalculated (%4 to %5); its taken and balances are not recomputed")
                   .arg(empNo, code, Key.ProcessFinYear, codeFrom, codeTo));
      continue;
    }
    Key.ProcessLvCode = code;
    // Set afresh for every code: never the previous code's or employee's flag.
    InYear.IsEntitledFlag = QStringLiteral("F");
    if (hasIsEntitled) InYear.IsEntitledFlag = field(wwTablelvcode, "ISENTITLED").left(255);
    progress(QString());
    if (wwTablelvcode.FieldByName(QStringLiteral("DAY")).IsNull() && !is(code, "ANNU") && !is(code, "SICKEXT")) continue;

    asCodeUnit(*this, [&] {
      if (!codeApplies(code)) return ClearLeaveCode();
      SetLeaveYearBounds();
      bool numeric = false;
      Key.ProcessFinYear.toInt(&numeric);
      if (!numeric) throw std::runtime_error(("Fin Period '" + Key.ProcessFinYear + "' is not a year").toStdString());
      ReconcileLeaveTaken();
      if (Config.RecalcLieuDays) RefreshLieuAvail(wwTableEmployee);

      if (wwTableEnt.FindKey({empNo, Key.ProcessFinYear, code})) {
        wwTableEnt.Edit();
        progress(QStringLiteral(" - ProcessLV 1"));
        RefreshEntitlementRow();
        progress(QStringLiteral(" = ProcessLV 2"));
      } else if (is(code, "SICKEXT") || is(code, "SICK") || is(code, "HOSP") || is(code, "ANNU")) {
        wwTableEnt.Append();
        for (const char* f : {"BF", "CURRENT", "AENTITLE", "AVAIL"}) wwTableEnt.FieldByName(QString::fromLatin1(f)).SetAsFloat(0);
        wwTableEnt.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
        wwTableEnt.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empNo);
        wwTableEnt.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(Key.ProcessFinYear);
        progress(QStringLiteral(" - ProcessLV 3"));
        RefreshEntitlementRow();
        progress(QStringLiteral(" - ProcessLV 4"));
      }
      // Each code's rows reach the file with the employee's transaction: there is no file
      // buffer of the code's own to flush here.
    });
  }
  if (!walkedAll)
    Report(QStringLiteral("Employee# %1: the recalculation of leave taken was cancelled before leave code %2; the taken "
                          "and balances of that code and the codes after it are not recomputed")
               .arg(empNo, field(wwTablelvcode, "CODE")));
  return walkedAll;
}

void TFormEntile::ReconcileLeaveTaken() {
  const QString empNo = Key.ProcessEmpNo;
  const QString code = Key.ProcessLvCode;
  const QString fin = Key.ProcessFinYear;
  const LeaveContext c = Context();
  const QDate effectiveHire = EffectiveHireDate(c);

  // YEAR is the financial year and MONTH 1 to 12 the month within it, as the import writes them:
  // one range over the year, in month order, holds the twelve months of the walk. An
  // anniversary-year employee's days are his own leave year's by date: the import books them by
  // the calendar setup, not by his year.
  const bool byDate = IsAnniversaryYear(c);
  const AnniversaryYear year = byDate ? AnniversaryYearOf(Key.ProcessPeriod, effectiveHire) : AnniversaryYear{};
  OpenApplications(fin, year.Start, year.End);
  if (byDate) {
    wwTableTRX.setIndexFieldNames(kTrxIndex);
    wwTableTRX.SetRange({code, empNo, year.Start}, {code, empNo, year.End});
  } else {
    wwTableTRX.SetRange({empNo, code, fin}, {empNo, code, fin});
  }
  for (wwTableTRX.First(); !wwTableTRX.Eof(); wwTableTRX.Next()) {
    keepResponsive();
    const qint64 month = wwTableTRX.FieldByName(QStringLiteral("MONTH")).AsInteger();
    if (!byDate && (month < 1 || month > 12)) continue;
    if (wwTableTRX.FieldByName(QStringLiteral("DATE")).AsDate() < effectiveHire) continue;
    const QString approved = field(wwTableTRX, "APPROVED");
    if (approved == QLatin1String("Z") && Config.ProcessCancel) continue;
    if (approved == QLatin1String("Y") || approved == QLatin1String("c")) {
      MatchApplication(code, true);
      continue;
    }
    if (MatchApplication(code, false)) {
      wwTableTRX.Edit();
      wwTableTRX.FieldByName(QStringLiteral("APPROVED")).SetAsString(QStringLiteral("Y"));
      wwTableTRX.Post();
    }
  }
  wwTableTRX.CancelRange();
  if (byDate) wwTableTRX.setIndexFieldNames(kWalkIndex);
  RebuildTakenLedger(fin);
}

void TFormEntile::OpenApplications(const QString& finYear, const QDate& from, const QDate& to) {
  const QString read = Key.ProcessEmpNo + u'|' + finYear + u'|' + from.toString(Qt::ISODate) + u'|' + to.toString(Qt::ISODate);
  if (read == ApplicationsRead && QueryLeave.Active()) return;
  ApplicationsRead.clear();
  QueryLeave.Close();
  QueryLeave.ParamByName(QStringLiteral("EMPCODE"), Key.ProcessEmpNo);
  QueryLeave.ParamByName(QStringLiteral("YEAR"), finYear);
  QueryLeave.ParamByName(QStringLiteral("DATE1"), from);
  QueryLeave.ParamByName(QStringLiteral("DATE2"), to);
  QueryLeave.Open();
  ApplicationsRead = read;
}

bool TFormEntile::MatchApplication(const QString& leaveCode, bool askDelete) {
  const QString empNo = Key.ProcessEmpNo;
  const QDate day = wwTableTRX.FieldByName(QStringLiteral("DATE")).AsDate();
  const QString id = field(wwTableTRX, "ID");
  bool found = false;
  // The applications are in EMPCODE;ID order: those of the day's number follow one another.
  if (QueryLeave.Locate({QStringLiteral("EMPCODE"), QStringLiteral("ID")}, {empNo, id})) {
    for (; !QueryLeave.Eof() && field(QueryLeave, "EMPCODE") == empNo && field(QueryLeave, "ID") == id; QueryLeave.Next()) {
      if (field(QueryLeave, "LEAVE_CODE") != leaveCode) continue;
      if (day < QueryLeave.FieldByName(QStringLiteral("START_DATE")).AsDate()) break;
      const QString approved = field(QueryLeave, "APRROVED");
      if (!askDelete && approved != QLatin1String("Y") && approved != QLatin1String("c")) continue;
      if (!(QueryLeave.FieldByName(QStringLiteral("END_DATE")).AsDate() < day)) {
        found = true;
        break;
      }
    }
  }
  if (askDelete && !found) {
    // Deleting a day of leave is the user's decision: unattended, the day is kept (the answer
    // No) and named in the error rows for the user to judge.
    Report(QStringLiteral("System detect employee : ") + empNo + QStringLiteral(" Leave Code ") + leaveCode +
           QStringLiteral(" Date : ") + day.toString(QStringLiteral("dd/MM/yyyy")) +
           QStringLiteral(" not match in the leave Application record; the day is kept, not deleted"));
    found = true;
  }
  return found;
}

void TFormEntile::RebuildTakenLedger(const QString& finYear) {
  const QString empNo = Key.ProcessEmpNo;
  const QString code = Key.ProcessLvCode;
  MonthAmounts takenByMonth{};
  LeaveContext c = Context();
  const TakenSources src = TakenSourcesFor([this](const QString& t) { Report(t); });
  auto taken = [&](const QString& leaveCode) { MonthlyTaken(c, src, leaveCode, takenByMonth); };
  auto claimedUnder = [&](const QString& leaveCode) {
    AdsQueryN1CLAIM.Close();
    AdsQueryN1CLAIM.ParamByName(QStringLiteral("LEAVE_CODE"), leaveCode);
    AdsQueryN1CLAIM.Open();
    QStringList codes;
    for (AdsQueryN1CLAIM.First(); !AdsQueryN1CLAIM.Eof(); AdsQueryN1CLAIM.Next()) codes << field(AdsQueryN1CLAIM, "CODE");
    return codes;
  };
  auto entExists = [&](const QString& leaveCode) { return wwTableEnt.FindKey({empNo, finYear, leaveCode}); };
  // The sick entitlement of the year less the sick leave taken: how many hospitalisation days
  // the sick ledger may carry.
  auto sickLimit = [&] {
    wwTableLVTX.CancelRange();
    if (!wwTableLVTX.FindKey({finYear, empNo, QStringLiteral("SICK"), finYear, QStringLiteral("12")})) return vh::Currency();
    return wwTableLVTX.FieldByName(QStringLiteral("TXTOTAL")).AsCurrency() - takenByMonth[11];
  };

  if (is(code, "SICK") && Config.HospUnderSick) {
    if (!entExists(QStringLiteral("SICK"))) return;
    for (const QString& q : claimedUnder(QStringLiteral("SICK"))) taken(q);
    taken(QStringLiteral("SICK"));
    MonthlyTakenCapped(c, src, true, QStringLiteral("HOSP"), sickLimit(), takenByMonth);
    WriteTakenLedger(QStringLiteral("SICK"), takenByMonth);
    takenByMonth = {};
    taken(QStringLiteral("SICK"));
    taken(QStringLiteral("HOSP"));
    WriteTakenLedger(QStringLiteral("HOSP"), takenByMonth);
  } else if (is(code, "HOSP") && Config.HospUnderSick) {
    if (!entExists(QStringLiteral("HOSP"))) return;
    for (const QString& q : claimedUnder(QStringLiteral("SICK"))) taken(q);
    taken(QStringLiteral("SICK"));
    taken(QStringLiteral("HOSP"));
    WriteTakenLedger(QStringLiteral("HOSP"), takenByMonth);
    takenByMonth = {};
    taken(QStringLiteral("SICK"));
    MonthlyTakenCapped(c, src, true, QStringLiteral("HOSP"), sickLimit(), takenByMonth);
    WriteTakenLedger(QStringLiteral("SICK"), takenByMonth);
  } else {
    if (!entExists(code)) return;
    taken(code);
    QString last;
    for (const QString& q : claimedUnder(code)) {
      if (q == code) continue;
      taken(q);
      last = q;
    }
    if (!last.isEmpty())
      for (const QString& q : claimedUnder(last)) taken(q);
    WriteTakenLedger(code, takenByMonth);
  }
}

void TFormEntile::WriteTakenLedger(const QString& leaveCode, const MonthAmounts& taken) {
  const QString empNo = Key.ProcessEmpNo;
  const QString fin = Key.ProcessFinYear;
  // A code without its EMPENT row has nothing to balance against: its ledger is never written
  // from the figures of whichever row the table happens to stand on.
  if (!wwTableEnt.FindKey({empNo, fin, leaveCode})) return;
  LeaveContext c = Context();
  const vh::Currency lieu =
      LieuDaysTotal(c, TakenSourcesFor([this](const QString& t) { Report(t); }), QStringLiteral("Y"), leaveCode,
                    wwTableEmployee.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate());
  wwTableEnt.Edit();
  wwTableEnt.FieldByName(QStringLiteral("AVAIL")).SetAsCurrency(lieu);
  wwTableEnt.Post();
  wwTableEnt.FindKey({empNo, fin, leaveCode});
  const vh::Currency brought = wwTableEnt.FieldByName(QStringLiteral("CURRENT")).AsCurrency() +
                               wwTableEnt.FieldByName(QStringLiteral("BF")).AsCurrency() +
                               wwTableEnt.FieldByName(QStringLiteral("AVAIL")).AsCurrency();

  wwTableLVTX.CancelRange();
  for (int m = 1; m <= 12; ++m) {
    const QString monthKey = QString::number(m).rightJustified(2, u'0');
    if (wwTableLVTX.FindKey({fin, empNo, leaveCode, fin, monthKey})) {
      wwTableLVTX.Edit();
    } else {
      wwTableLVTX.Append();
      wwTableLVTX.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
      wwTableLVTX.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empNo);
      wwTableLVTX.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(fin);
      wwTableLVTX.FieldByName(QStringLiteral("YEAR")).SetAsString(fin);
      wwTableLVTX.FieldByName(QStringLiteral("MONTH")).SetAsString(monthKey);
    }
    const vh::Currency entitle = wwTableLVTX.FieldByName(QStringLiteral("TXTOTAL")).AsCurrency() + brought;
    const vh::Currency take = taken[m - 1];
    wwTableLVTX.FieldByName(QStringLiteral("TXBF")).SetAsCurrency(brought);
    wwTableLVTX.FieldByName(QStringLiteral("TXENTITLE")).SetAsCurrency(entitle);
    wwTableLVTX.FieldByName(QStringLiteral("TXTAKE")).SetAsCurrency(take);
    wwTableLVTX.FieldByName(QStringLiteral("TXBALANCE")).SetAsCurrency(entitle - take);
    try {
      wwTableLVTX.Post();
    } catch (const db::DbError& ex) {
      // The month that cannot be stored is cancelled and named in the run's error rows; the
      // other months go on.
      wwTableLVTX.Cancel();
      Report(QStringLiteral("ERROR 102. Employee# ") + empNo + QStringLiteral(" Leave Code : ") + leaveCode +
             QStringLiteral(" Fin Period : ") + fin + QStringLiteral(" Month : ") + monthKey +
             QStringLiteral(": ") + ex.message());
    }
  }
  wwTableLVTX.SetRange({fin, empNo, leaveCode}, {fin, empNo, leaveCode});
}

}  // namespace vh::leave
