// The monthly leave ledger: the twelve EMP_LVTX rows of one employee, financial year and leave
// code, each with the month's entitlement, the running total, what is brought forward, the total
// available, the leave taken and the balance. A rerun edits the rows in place and keeps TXTAKE.
#include <QVariant>

#include "core/DateRoutines.h"
#include "leave/childcare/ChildLedgerRules.h"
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

// The ledger's own month rules, tried after the hand-entered and child rules.
enum class OwnRule { Lump, OneDay, Spread, SickAccrual, HospAccrual, SickSp };

// The four-digit year from which the employee's entitlement counts, compared as text: the sick and
// hospitalisation accrual applies to entitlements from 2009 on.
bool accrualYear(const LeaveContext& c) {
  const QDate from = EntitleFromDate(c, false, false);
  return from.isValid() && from.toString(QStringLiteral("yyyy")) >= QLatin1String("2009");
}

OwnRule ownRule(const LeaveContext& c, const QString& code, const ChildLedgerMonth& month) {
  const EngineState& s = c.s;
  if (is(code, "SICK") && (s.MethodCA == QLatin1String("Y") || SickEntitlementOn(s))) return OwnRule::Spread;
  if (month.CodeRowFound && month.CodeDay == vh::Currency::fromWhole(14) && is(code, "SICK") &&
      s.MethodCA == QLatin1String("H") && accrualYear(c))
    return OwnRule::SickAccrual;
  if (is(code, "HOSP") && s.MethodCA == QLatin1String("H") && accrualYear(c)) return OwnRule::HospAccrual;
  if (is(code, "SICKSP")) return OwnRule::SickSp;
  if (is(code, "ANNU") || s.IsEntitledFlag == QLatin1String("Y")) return OwnRule::Spread;
  return OwnRule::Lump;
}

}  // namespace

// --- One run of the ledger: the row writers.

LedgerRun::LedgerRun(TFormEntile& engine, LeaveContext& context, const EntValues& values)
    : e(engine), s(engine.State), c(context), ent(values), code(engine.State.ProcessLvCode) {}

QDate LedgerRun::LedgerMonthStart() const {
  return IncMonths(st.MonthNo - 1, QDate(s.YearStartYear, s.YearStartMonth, 1));
}

void LedgerRun::set(const char* field, vh::Currency v) { row().FieldByName(QLatin1String(field)).SetAsCurrency(v); }

vh::Currency LedgerRun::get(const char* field) { return row().FieldByName(QLatin1String(field)).AsCurrency(); }

void LedgerRun::WriteLumpRow() {
  const vh::Currency total = st.RunningTotal;
  set("ENTITLE_DAY", total);
  set("TXTOTAL", total);
  set("TXBF", brought());
  set("TXENTITLE", brought() + total);
  set("TXBALANCE", brought() + total - get("TXTAKE"));
}

void LedgerRun::writeSpread(vh::Currency total, vh::Currency avail) {
  const vh::Currency carried = ent.current + ent.bf + avail;
  const vh::Currency take = get("TXTAKE");
  set("TXTOTAL", total);
  set("TXBF", carried);
  set("TXENTITLE", carried + total);
  set("TXBALANCE", carried + total - take);
  if (st.MonthNo == 12 && s.CurrentMethod.startsWith(u'P')) {
    // The last month makes up whatever the shares left of the year's entitlement.
    const vh::Currency gap = ent.full - total;
    set("TXENTITLE", get("TXENTITLE") + gap);
    set("ENTITLE_DAY", get("ENTITLE_DAY") + gap);
    set("TXTOTAL", get("TXTOTAL") + gap);
    set("TXBALANCE", get("TXTOTAL") + carried - take);
  }
}

void LedgerRun::WriteSpreadRow(vh::Currency total) { writeSpread(total, ent.avail); }

void LedgerRun::WriteSpreadRowLieu(vh::Currency total) {
  writeSpread(total, vh::Currency::fromDouble(s.LieuMonthTable[1][std::clamp(st.MonthNo, 1, 12) - 1]));
}

void LedgerRun::WriteSpreadRowBySetup(vh::Currency total) {
  if (s.LeaveAdjustment == QLatin1String("T"))
    WriteSpreadRowLieu(total);
  else
    WriteSpreadRow(total);
}

void LedgerRun::WriteEntFull() { e.WriteEntFull(st.RunningTotal); }

void TFormEntile::WriteEntFull(vh::Currency runningTotal) {
  const QString& code = State.ProcessLvCode;
  db::Table& ent = wwTableEnt;
  try {
    if (ent.FindKey({State.ProcessEmpNo, State.ProcessFinYear, code})) {
      ent.Edit();
    } else {
      ent.Append();
      ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
      ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(State.ProcessEmpNo);
      ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(State.ProcessFinYear);
    }
    ent.FieldByName(QStringLiteral("FULL")).SetAsCurrency(runningTotal);
    ent.Post();
  } catch (const std::exception& ex) {
    // The ledger goes on; the entitlement row keeps what it had and the run names it.
    if (ent.State() != db::DatasetState::Browse) ent.Cancel();
    Report(QString::fromUtf8(ex.what()) + QStringLiteral(" EMPCODE : ") + State.ProcessEmpNo +
           QStringLiteral(" Leave Code : ") + code);
  }
}

// --- The ledger.

void TFormEntile::ProcessLeaveCode() {
  EngineState& s = State;
  const QString code = s.ProcessLvCode;
  const QString emp = s.ProcessEmpNo;
  const QString fin = s.ProcessFinYear;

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
  s.LedgerYear = s.ProcessPeriod.left(4).toInt();

  if (!wwTableCode1.Active()) wwTableCode1.Open();
  ChildLedgerMonth month;
  month.CodeRowFound = wwTableCode1.FindKey({QStringLiteral("LEA"), code});
  if (month.CodeRowFound) {
    month.CodeDay = wwTableCode1.FieldByName(QStringLiteral("DAY")).AsCurrency();
    month.HasIsEntitled = wwTableCode1.HasField(QStringLiteral("ISENTITLED"));
    if (month.HasIsEntitled) {
      month.IsEntitled = wwTableCode1.FieldByName(QStringLiteral("ISENTITLED")).AsString();
      s.IsEntitledFlag = month.IsEntitled;
    }
  }
  LeaveContext c = Context();
  const QDate effectiveHire = EffectiveHireDate(c);
  const CustomerIds& ids = c.ids;
  const bool multiScheme = ids.CustId2Param == QLatin1String("MULTI_SCHEME");
  const OwnRule own = ent.byHand ? OwnRule::Lump : is(code, "MENSTRUA") ? OwnRule::OneDay : ownRule(c, code, month);

  // The ledger is its own unit inside the code's: whatever raises undoes the ledger alone first.
  db::Connection& con = *wwTableLVTX.connection();
  con.beginTransaction();
  try {
    LedgerRun run(*this, c, ent);
    const TakenSources src = TakenSourcesFor([this](const QString& t) { Report(t); });
    if (s.LeaveAdjustment == QLatin1String("T")) LieuMonthTotals(c, src, emp, code, s.TermDate);
    if (ids.CustIdParam == QLatin1String("RUXOBEN")) {
      if (is(code, "ANNU")) {
        // The months of the anniversary spread; the rows stay in the entitlement row's year.
        AnniversarySpread(c, AllocationTables{*AllocationUtil, wwTableAllocate, wwTableEmployee}, AdsTableCode, QString());
        s.ProcessFinYear = fin;
        // The spread's service window reads this employee's termination, whatever ran before.
        s.TermYear = s.TermMonth = s.TermDay = s.TermMonthIndex = 0;
        s.TermDate = TermDateInYear(c);
        TermInYear(c);
      }
      s.TermServiceMonths = vh::Currency();
    } else {
      if (own == OwnRule::Spread && is(code, "SICK") && s.MethodCA == QLatin1String("Y") && !SickEntitlementOn(s)) {
        // No entitlement calculation ran for this code: its months of service are counted here,
        // from this employee's own termination, never from what an earlier code left.
        s.TermDate = TermDateInYear(c);
        s.TermDate = ServiceEndDate(c);
        Get_ServiceMth(c, QString());
      }
      const vh::Currency served = LedgerServiceMonths(c);
      if (served != vh::Currency()) s.ProrateMonths = served.toDouble();
    }
    if (multiScheme || is(code, "SICKSP")) {
      s.TakenByMonth.fill(vh::Currency());
      MonthlyTaken(c, src, code);
    }
    if (own == OwnRule::Spread) run.PrepareSpread();
    s.LedgerYearKey = fin;

    for (int monthNo = 1; monthNo <= 12; ++monthNo) {
      run.st.MonthNo = monthNo;
      run.st.MonthIndex = s.YearStartIndex + monthNo - 1;
      s.LedgerMonthText = QString::number(monthNo).rightJustified(2, u'0');
      if (wwTableLVTX.FindKey({fin, emp, code, fin, s.LedgerMonthText})) {
        wwTableLVTX.Edit();
      } else {
        wwTableLVTX.Append();
        wwTableLVTX.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(fin);
        wwTableLVTX.FieldByName(QStringLiteral("EMPCODE")).SetAsString(emp);
        wwTableLVTX.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
        wwTableLVTX.FieldByName(QStringLiteral("TXTAKE")).SetAsFloat(0);
        wwTableLVTX.FieldByName(QStringLiteral("YEAR")).SetAsString(fin);
        wwTableLVTX.FieldByName(QStringLiteral("MONTH")).SetAsString(s.LedgerMonthText);
      }
      LedgerMonthDesc(c, wwTableLVTX, effectiveHire);
      if (multiScheme)
        wwTableLVTX.FieldByName(QStringLiteral("TXTAKE")).SetAsCurrency(s.TakenByMonth[monthNo - 1]);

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
        done = ApplyChildMonthRule(*this, month);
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
        wwTableLVTX.Post();
      } catch (const db::DbError& ex) {
        // One month that cannot be stored is named in the run's error rows; the others go on.
        wwTableLVTX.Cancel();
        Report(ex.message() + QStringLiteral(" Employee# ") + emp + QStringLiteral(" Leave Code : ") + code +
               QStringLiteral(" Fin Period : ") + fin);
      }
    }
    con.commit();
  } catch (...) {
    if (wwTableLVTX.State() != db::DatasetState::Browse) wwTableLVTX.Cancel();
    con.rollback();
    throw;
  }
}

}  // namespace vh::leave
