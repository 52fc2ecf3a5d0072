// The engine's step that rebuilds the monthly leave ledger: the twelve EMP_LVTX rows of one
// employee, financial year and leave code, each with the month's entitlement, the running total,
// what is brought forward, the total available, the leave taken and the balance. A rerun edits
// the rows in place and keeps TXTAKE. The ledger's rules (leave/ledger) compute each month's
// figures from what this step reads for them; this step stores them.
#include <QVariant>

#include "core/DateRoutines.h"
#include "leave/childcare/ChildLedgerRules.h"
#include "leave/engine/ChildCareContext.h"
#include "leave/engine/FormEntile.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/ledger/LedgerRun.h"
#include "leave/year/AnniversarySpread.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceAllocation.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

EntValues readEnt(db::Table& ent) {
  EntValues v;
  v.full = ent.FieldByName(QStringLiteral("FULL")).AsCurrency();
  v.current = ent.FieldByName(QStringLiteral("CURRENT")).AsCurrency();
  v.bf = ent.FieldByName(QStringLiteral("BF")).AsCurrency();
  v.avail = ent.FieldByName(QStringLiteral("AVAIL")).AsCurrency();
  v.byHand = ent.FieldByName(QStringLiteral("AENTITLE")).AsCurrency() == vh::Currency::fromWhole(999);
  return v;
}

bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

}  // namespace

void TFormEntile::WriteEntFull(vh::Currency runningTotal) {
  const QString& code = Key.ProcessLvCode;
  db::Table& ent = wwTableEnt;
  try {
    if (ent.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code})) {
      ent.Edit();
    } else {
      ent.Append();
      ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
      ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(Key.ProcessEmpNo);
      ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(Key.ProcessFinYear);
    }
    ent.FieldByName(QStringLiteral("FULL")).SetAsCurrency(runningTotal);
    ent.Post();
  } catch (const std::exception& ex) {
    // The ledger goes on; the entitlement row keeps what it had and the run names it. A write the
    // database refused fails the transaction: that goes to its owner, never one row's report.
    if (ent.State() != db::DatasetState::Browse) ent.Cancel();
    if (ent.connection()->transactionFailed()) throw;
    Report(QString::fromUtf8(ex.what()) + QStringLiteral(" EMPCODE : ") + Key.ProcessEmpNo +
           QStringLiteral(" Leave Code : ") + code);
  }
}

std::vector<LieuDay> TFormEntile::LieuDaysOfYear(const QString& code, const QString& empNo, const QDate& from) {
  std::vector<LieuDay> rows;
  db::Query& q = AdsQueryLV;
  q.Close();
  q.ParamByName(QStringLiteral("LEAVE_CODE"), code);
  q.ParamByName(QStringLiteral("EMP_NO"), empNo);
  q.ParamByName(QStringLiteral("DATE1"), from);
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    rows.push_back({q.FieldByName(QStringLiteral("LEAVE_DATE")).AsDate(), q.FieldByName(QStringLiteral("LVDAY")).AsFloat(),
                    q.FieldByName(QStringLiteral("LVhour")).AsFloat()});
  q.Close();
  return rows;
}

vh::Currency TFormEntile::ApprovedDaysInMonth(const QString& code, int monthNo) {
  db::Query& q = adsqryLEAVTRX;
  q.Close();
  q.ParamByName(QStringLiteral("EMPCODE"), Key.ProcessEmpNo);
  q.ParamByName(QStringLiteral("LEAVE_CODE"), code);
  q.ParamByName(QStringLiteral("YEAR"), Key.ProcessFinYear);
  q.ParamByName(QStringLiteral("MONTH"), monthNo);
  q.Open();
  const vh::Currency days = q.IsEmpty() || q.FieldAt(0).IsNull() ? vh::Currency()
                                                                   : vh::Currency::fromDouble(q.FieldAt(0).AsFloat());
  q.Close();
  return days;
}

// --- The ledger.

void TFormEntile::ProcessLeaveCode() {
  const QString code = Key.ProcessLvCode;
  const QString emp = Key.ProcessEmpNo;
  const QString fin = Key.ProcessFinYear;

  // The ledger is built from the code's own entitlement row, never from whichever row the
  // dataset happens to stand on (another code's, another employee's).
  if (!wwTableEnt.Active()) wwTableEnt.Open();
  if (!wwTableEnt.FindKey({emp, fin, code})) {
    Report(QStringLiteral("Employee# %1 Leave Code : %2 Fin Period : %3: no entitlement row; its ledger rows are left "
                          "as they were")
               .arg(emp, code, fin));
    return;
  }
  const EntValues ent = readEnt(wwTableEnt);

  ChildEligibilityBeforeLedger(*this);

  if (!wwTableCode1.Active()) wwTableCode1.Open();
  ChildLedgerMonth month;
  month.CodeRowFound = wwTableCode1.FindKey({QStringLiteral("LEA"), code});
  if (month.CodeRowFound) {
    month.CodeDay = wwTableCode1.FieldByName(QStringLiteral("DAY")).AsCurrency();
    month.HasIsEntitled = wwTableCode1.HasField(QStringLiteral("ISENTITLED"));
    if (month.HasIsEntitled) {
      month.IsEntitled = wwTableCode1.FieldByName(QStringLiteral("ISENTITLED")).AsString();
      InYear.IsEntitledFlag = month.IsEntitled;
    }
  }
  LeaveContext c = Context();
  ChildLedgerSources childSources = ChildSourcesFor(*this, c);
  const QDate effectiveHire = EffectiveHireDate(c);
  const CustomerProfile& ids = c.profile;
  const bool multiScheme = ids.MultiScheme();
  const OwnRule own = ent.byHand                ? OwnRule::Lump
                      : is(code, "MENSTRUA") ? OwnRule::OneDay
                                             : LedgerOwnRule(c, code, month.CodeRowFound, month.CodeDay);

  // The ledger is its own unit inside the code's: whatever raises undoes the ledger alone first.
  db::Connection& con = *wwTableLVTX.connection();
  con.beginTransaction();
  try {
    const TakenSources src = TakenSourcesFor([this](const QString& t) { Report(t); });
    LedgerInputs in;
    in.ReadLieuDays = [&] { return LieuDaysOfYear(code, c.emp.EMP_NO, QDate(Year.YearStartYear, Year.YearStartMonth, 1)); };
    in.LieuHours = [&](double hours) { return LieuHoursAsDays(c, src, code, hours); };
    in.MonthTaken = [&](int monthNo) { return ApprovedDaysInMonth(code, monthNo); };
    in.WriteFull = [this](vh::Currency total) { WriteEntFull(total); };
    LedgerRun run(c, ent, in);
    if (Year.LeaveAdjustment == QLatin1String("T")) in.LieuMonths = LieuMonthTotals(c, src, emp, code, InYear.TermDate);
    if (ids.AnniversarySpread()) {
      if (is(code, "ANNU")) {
        // The months of the anniversary spread; the rows stay in the entitlement row's year.
        AnniversarySpread(c, AllocationTables{*AllocationUtil, wwTableAllocate, wwTableEmployee}, AdsTableCode, QString(),
                          &in.Spread);
        Key.ProcessFinYear = fin;
        // The spread's service window reads this employee's termination, whatever ran before.
        InYear.TermYear = InYear.TermMonth = InYear.TermDay = InYear.TermMonthIndex = 0;
        InYear.TermDate = TermDateInYear(c);
        TermInYear(c);
      }
      InYear.TermServiceMonths = vh::Currency();
    } else {
      if (own == OwnRule::Spread && is(code, "SICK") && Year.MethodCA == QLatin1String("Y") && !SickEntitlementOn(c)) {
        // No entitlement calculation ran for this code: its months of service are counted here,
        // from this employee's own termination, never from what an earlier code left.
        InYear.TermDate = TermDateInYear(c);
        InYear.TermDate = ServiceEndDate(c);
        Get_ServiceMth(c, QString());
      }
      const vh::Currency served = LedgerServiceMonths(c);
      if (served != vh::Currency()) InYear.ProrateMonths = served.toDouble();
    }
    if (multiScheme || is(code, "SICKSP")) MonthlyTaken(c, src, code, in.Taken);
    if (own == OwnRule::Spread) run.PrepareSpread();
    const bool storedDates = wwTableLVTX.HasField(QStringLiteral("START_DATE")) &&
                             !wwTableLVTX.FieldByName(QStringLiteral("START_DATE")).IsCalculated();
    QDate nextStart;

    for (int monthNo = 1; monthNo <= 12; ++monthNo) {
      run.st.MonthNo = monthNo;
      run.st.MonthIndex = Year.YearStartIndex + monthNo - 1;
      LedgerMonth stored = Ledger.Read(fin, emp, code, monthNo);
      if (!stored.Exists) stored.put("TXTAKE", vh::Currency());
      const LedgerMonthLabel label = LedgerMonthDesc(c, monthNo, effectiveHire, nextStart);
      stored.PutDesc = true;
      stored.Desc = label.Desc;
      if (storedDates) {
        stored.PutDates = true;
        stored.Start = label.Start;
        stored.End = label.End;
      }
      if (multiScheme) stored.put("TXTAKE", in.Taken[monthNo - 1]);
      // The month's figures as the rules see them: what the row holds now (0 where it holds nothing).
      LedgerRow row = stored.Figures;
      row.Written = 0;
      run.month = &row;

      bool done = false;
      if (ent.byHand) {
        run.st.RunningTotal = ent.full;
        run.WriteLumpRow();
        done = true;
      } else if (own == OwnRule::OneDay) {
        run.MonthlyOneDayRow();
        done = true;
      } else {
        month.MonthNo = monthNo;
        month.RunningTotal = run.st.RunningTotal;
        childSources.MonthRow = &row;
        done = ApplyChildMonthRule(childSources, month);
        if (done) run.st.RunningTotal = month.RunningTotal;
      }
      if (!done) {
        switch (own) {
          case OwnRule::Spread: run.SpreadMonth(); break;
          case OwnRule::SickAccrual: run.SickAccrualRow(); break;
          case OwnRule::HospAccrual: run.HospAccrualRow(); break;
          case OwnRule::SickSp: run.SickSpRow(); break;
          default:
            run.st.RunningTotal = ent.full;
            run.WriteLumpRow();
        }
      }
      try {
        Ledger.Store(stored, row);  // the figures a rule wrote; the others keep what the row had
      } catch (const db::DbError& ex) {
        // One month that cannot be stored is named in the run's error rows; the others go on. A
        // write the database refused fails the transaction: never a ledger short of a month.
        Ledger.CancelStore();
        if (con.transactionFailed()) throw;
        Report(ex.message() + QStringLiteral(" Employee# ") + emp + QStringLiteral(" Leave Code : ") + code +
               QStringLiteral(" Fin Period : ") + fin);
      }
    }
    con.commit();
  } catch (...) {
    Ledger.CancelStore();
    con.rollback();
    throw;
  }
}

}  // namespace vh::leave
