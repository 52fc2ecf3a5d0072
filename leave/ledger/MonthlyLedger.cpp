// The monthly leave ledger: the twelve EMP_LVTX rows of one employee, financial year and leave
// code, each with the month's entitlement, the running total, what is brought forward, the total
// available, the leave taken and the balance. A rerun edits the rows in place and keeps TXTAKE.
#include <QVariant>

#include <stdexcept>

#include "leave/childcare/ChildLedgerRules.h"
#include "leave/engine/FormEntile.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceAllocation.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

// A month rule this version does not compute: the code's ledger is left as it stood.
struct LedgerRuleMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct EntValues {
  double full = 0, current = 0, bf = 0, avail = 0;
  bool byHand = false;
};

EntValues readEnt(db::Table& ent) {
  EntValues v;
  v.full = ent.FieldByName(QStringLiteral("FULL")).AsFloat();
  v.current = ent.FieldByName(QStringLiteral("CURRENT")).AsFloat();
  v.bf = ent.FieldByName(QStringLiteral("BF")).AsFloat();
  v.avail = ent.FieldByName(QStringLiteral("AVAIL")).AsFloat();
  v.byHand = ent.FieldByName(QStringLiteral("AENTITLE")).AsCurrency() == vh::Currency::fromWhole(999);
  return v;
}

// The lump row: the whole running total in the month, plus what the EMPENT row brings forward.
void writeLumpRow(db::Table& row, const EntValues& e, double total) {
  const double take = row.FieldByName(QStringLiteral("TXTAKE")).AsFloat();
  const double entitle = e.current + total + e.bf + e.avail;
  row.FieldByName(QStringLiteral("ENTITLE_DAY")).SetAsFloat(total);
  row.FieldByName(QStringLiteral("TXTOTAL")).SetAsFloat(total);
  row.FieldByName(QStringLiteral("TXBF")).SetAsFloat(e.current + e.bf + e.avail);
  row.FieldByName(QStringLiteral("TXENTITLE")).SetAsFloat(entitle);
  row.FieldByName(QStringLiteral("TXBALANCE")).SetAsFloat(entitle - take);
}

// Which of the ledger's own rules (those not answered by the child rules) a code takes; the
// empty text is the lump row of FULL.
QString missingRule(TFormEntile& e, const QString& code) {
  const EngineState& s = e.State;
  if (code == QLatin1String("MENSTRUA")) return QStringLiteral("one day a month");
  if (code == QLatin1String("SICK") && (s.MethodCA == QLatin1String("Y") || SickEntitlementOn(s)))
    return QStringLiteral("annual spread");
  if ((code == QLatin1String("SICK") || code == QLatin1String("HOSP")) && s.MethodCA == QLatin1String("H"))
    return QStringLiteral("sick and hospitalisation accrual");
  if (code == QLatin1String("SICKSP")) return QStringLiteral("one day a month against the months taken");
  if (code == QLatin1String("ANNU") || s.IsEntitledFlag == QLatin1String("Y")) return QStringLiteral("annual spread");
  return QString();
}

}  // namespace

void TFormEntile::ProcessLeaveCode() {
  EngineState& s = State;
  const QString code = s.ProcessLvCode;
  const QString emp = s.ProcessEmpNo;
  const QString fin = s.ProcessFinYear;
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
  const EntValues ent = readEnt(wwTableEnt);
  LeaveContext c = Context();
  const QDate effectiveHire = EffectiveHireDate(c);

  // The ledger is its own unit inside the code's: a month rule not computed by this version
  // leaves the code's earlier rows as they stood and is reported; the EMPENT row stays written.
  db::Connection& con = *wwTableLVTX.connection();
  con.beginTransaction();
  try {
    const QString missing = ent.byHand ? QString() : missingRule(*this, code);
    vh::Currency running;
    for (int monthNo = 1; monthNo <= 12; ++monthNo) {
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
      bool done = false;
      if (ent.byHand) {
        running = vh::Currency::fromDouble(ent.full);
        writeLumpRow(wwTableLVTX, ent, ent.full);
        done = true;
      }
      if (!done && code != QLatin1String("MENSTRUA")) {
        month.MonthNo = monthNo;
        month.RunningTotal = running;
        done = ApplyChildMonthRule(*this, month);
        if (done) running = month.RunningTotal;
      }
      if (!done && !missing.isEmpty())
        throw LedgerRuleMissing(("the monthly ledger's " + missing + " is not computed by this version").toStdString());
      if (!done) {
        running = vh::Currency::fromDouble(ent.full);
        writeLumpRow(wwTableLVTX, ent, ent.full);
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
  } catch (const LedgerRuleMissing& ex) {
    if (wwTableLVTX.State() != db::DatasetState::Browse) wwTableLVTX.Cancel();
    con.rollback();
    Report(QStringLiteral("Employee# %1 Leave Code : %2 Fin Period : %3: %4; its ledger rows are left as they were")
               .arg(emp, code, fin, QString::fromUtf8(ex.what())));
  } catch (...) {
    if (wwTableLVTX.State() != db::DatasetState::Browse) wwTableLVTX.Cancel();
    con.rollback();
    throw;
  }
}

}  // namespace vh::leave
