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

bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

void keepResponsive() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The recalculation holds the employee's leave days for all his codes, and for no longer.
struct HoldLeaveDays {
  LeaveDayBook& book;
  explicit HoldLeaveDays(LeaveDayBook& b) : book(b) { book.Hold(); }
  ~HoldLeaveDays() { book.Drop(); }
};

// A day whose application approves it is approved in the file, through the leave-day table as
// any edit of it, and in the days held.
void markApproved(db::Table& trx, LeaveDay& day) {
  if (!trx.Active()) trx.Open();
  if (!trx.GotoRowId(day.RowId))
    throw db::DbError(QStringLiteral("LEAV_TRX: record changed or deleted by another user (%1 %2 %3)")
                          .arg(day.LeaveCode, day.Date.toString(Qt::ISODate), day.Id));
  trx.Edit();
  trx.FieldByName(QStringLiteral("APPROVED")).SetAsString(QStringLiteral("Y"));
  trx.Post();
  day.Approved = QStringLiteral("Y");
}

// One code's recalculation: its leave days, taken ledger and refreshed EMPENT row stand or fall
// together. A code that raises is undone and reported; the employee's other codes stand.
template <typename F>
bool asCodeUnit(TFormEntile& e, F&& body) {
  db::Connection& con = *e.wwTableEnt.connection();
  con.beginTransaction();
  const LedgerBook::Mark ledger = e.Ledger.mark();
  try {
    body();
  } catch (const std::exception& ex) {
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&e.wwTableEnt), static_cast<db::Dataset*>(&e.wwTableLVTX),
                            static_cast<db::Dataset*>(&e.wwTableTRX)})
      if (ds->Active() && ds->State() != db::DatasetState::Browse) ds->Cancel();
    con.rollback();
    e.Ledger.restore(ledger);
    e.LeaveDays.Forget();  // a day approved by the unit is no longer approved in the file
    if (con.transactionFailed()) throw;  // a refused write is the whole transaction's failure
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
  // Read afresh for each recalculation, then once for all its codes.
  ApplicationsRead.clear();
  HoldLeaveDays days(LeaveDays);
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
  db::Connection& con = *wwTableTRX.connection();
  const std::vector<LeaveDay*> days =
      byDate ? LeaveDays.OfDates(con, empNo, year.Start, year.End, code) : LeaveDays.OfYear(con, empNo, fin, code);
  for (LeaveDay* d : days) {
    keepResponsive();
    if (!byDate && (d->Month < 1 || d->Month > 12)) continue;
    if (d->Date < effectiveHire) continue;
    if (d->Approved == QLatin1String("Z") && Config.ProcessCancel) continue;
    if (d->Approved == QLatin1String("Y") || d->Approved == QLatin1String("c")) {
      MatchApplication(*d, code, true);
      continue;
    }
    if (MatchApplication(*d, code, false)) markApproved(wwTableTRX, *d);
  }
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

bool TFormEntile::MatchApplication(const LeaveDay& leaveDay, const QString& leaveCode, bool askDelete) {
  const QString empNo = Key.ProcessEmpNo;
  const QDate day = leaveDay.Date;
  const QString& id = leaveDay.Id;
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
    if (Held.On) {
      const auto it = Held.ClaimedUnder.find(leaveCode);
      if (it != Held.ClaimedUnder.end()) return it->second;
    }
    AdsQueryN1CLAIM.Close();
    AdsQueryN1CLAIM.ParamByName(QStringLiteral("LEAVE_CODE"), leaveCode);
    AdsQueryN1CLAIM.Open();
    QStringList codes;
    for (AdsQueryN1CLAIM.First(); !AdsQueryN1CLAIM.Eof(); AdsQueryN1CLAIM.Next()) codes << field(AdsQueryN1CLAIM, "CODE");
    if (Held.On) Held.ClaimedUnder[leaveCode] = codes;
    return codes;
  };
  auto entExists = [&](const QString& leaveCode) { return wwTableEnt.FindKey({empNo, finYear, leaveCode}); };
  // The sick entitlement of the year less the sick leave taken: how many hospitalisation days
  // the sick ledger may carry.
  auto sickLimit = [&] {
    Ledger.Unfocus();
    const LedgerMonth december = Ledger.Read(finYear, empNo, QStringLiteral("SICK"), 12);
    if (!december.Exists) return vh::Currency();
    return december.Figures.TXTOTAL - takenByMonth[11];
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

  Ledger.Unfocus();
  for (int m = 1; m <= 12; ++m) {
    const QString monthKey = QString::number(m).rightJustified(2, u'0');
    const LedgerMonth month = Ledger.Read(fin, empNo, leaveCode, m);
    const vh::Currency entitle = month.Figures.TXTOTAL + brought;
    const vh::Currency take = taken[m - 1];
    LedgerRow row;
    row.set("TXBF", brought);
    row.set("TXENTITLE", entitle);
    row.set("TXTAKE", take);
    row.set("TXBALANCE", entitle - take);
    try {
      Ledger.Store(month, row);
    } catch (const db::DbError& ex) {
      // The month that cannot be stored is cancelled and named in the run's error rows; the
      // other months go on. A write the database refused fails the transaction, and the
      // employee's ledger with it: never a ledger short of a month.
      Ledger.CancelStore();
      if (wwTableLVTX.connection()->transactionFailed()) throw;
      Report(QStringLiteral("ERROR 102. Employee# ") + empNo + QStringLiteral(" Leave Code : ") + leaveCode +
             QStringLiteral(" Fin Period : ") + fin + QStringLiteral(" Month : ") + monthKey +
             QStringLiteral(": ") + ex.message());
    }
  }
  Ledger.Focus(fin, empNo, leaveCode);
}

}  // namespace vh::leave
