// The monthly leave ledger's rules: which rule a code's months follow, and the row writers that
// give a month its entitlement, running total, what is brought forward, the total available and
// the balance.
#include <QVariant>

#include <stdexcept>
#include <string>

#include "core/DateRoutines.h"
#include "leave/ledger/LedgerRun.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"

namespace vh::leave {

namespace {

bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

// The four-digit year from which the employee's entitlement counts, compared as text: the sick and
// hospitalisation accrual applies to entitlements from 2009 on.
bool accrualYear(const LeaveContext& c) {
  const QDate from = EntitleFromDate(c, false, false);
  return from.isValid() && from.toString(QStringLiteral("yyyy")) >= QLatin1String("2009");
}

}  // namespace

OwnRule LedgerOwnRule(const LeaveContext& c, const QString& code, bool codeRowFound, vh::Currency codeDay) {
  if (is(code, "SICK") && (c.year.MethodCA == QLatin1String("Y") || SickEntitlementOn(c))) return OwnRule::Spread;
  if (codeRowFound && codeDay == vh::Currency::fromWhole(14) && is(code, "SICK") &&
      c.year.MethodCA == QLatin1String("H") && accrualYear(c))
    return OwnRule::SickAccrual;
  if (is(code, "HOSP") && c.year.MethodCA == QLatin1String("H") && accrualYear(c)) return OwnRule::HospAccrual;
  if (is(code, "SICKSP")) return OwnRule::SickSp;
  if (is(code, "ANNU") || c.inYear.IsEntitledFlag == QLatin1String("Y")) return OwnRule::Spread;
  return OwnRule::Lump;
}

// --- One run of the ledger: the row writers.

LedgerRun::LedgerRun(LeaveContext& context, const EntValues& values, LedgerInputs& inputs)
    : c(context), ent(values), in(inputs), code(context.key.ProcessLvCode) {}

QDate LedgerRun::LedgerMonthStart() const {
  return IncMonths(st.MonthNo - 1, QDate(c.year.YearStartYear, c.year.YearStartMonth, 1));
}

void LedgerRun::set(const char* field, vh::Currency v) { row().set(field, v); }

vh::Currency LedgerRun::get(const char* field) { return row().at(field); }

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
  if (st.MonthNo == 12 && c.year.CurrentMethod.startsWith(u'P')) {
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
  writeSpread(total, vh::Currency::fromDouble(in.LieuMonths[1][std::clamp(st.MonthNo, 1, 12) - 1]));
}

void LedgerRun::WriteSpreadRowBySetup(vh::Currency total) {
  if (c.year.LeaveAdjustment == QLatin1String("T"))
    WriteSpreadRowLieu(total);
  else
    WriteSpreadRow(total);
}

void LedgerRun::WriteEntFull() {
  if (in.WriteFull) in.WriteFull(st.RunningTotal);
}

}  // namespace vh::leave
