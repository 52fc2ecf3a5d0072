// The annual-leave balance of an employee who leaves, as the monthly leave ledger holds it for
// the host's payroll month: the ledger row of the leave year that contains that month.
#pragma once

#include <QString>

#include <memory>

#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::menu {

// The ledger counts its months from the first month of the leave year (FIN_PERIOD the leave
// year's financial year, MONTH "01" to "12"), so the payroll month is looked up by the leave
// engine's own rules: the setup that covers the month, the calendar year of a code budgeted by
// calendar year, the employee's anniversary year where the setup or the code says so.
class LeaverBalances {
 public:
  // Locates the setup of the payroll month once (the engine's message when none covers it).
  LeaverBalances(db::Connection& connection, int payYear, int payMonth);
  ~LeaverBalances();

  struct LedgerKey {
    QString FinYear;  // FIN_PERIOD and YEAR of the row
    QString Month;    // MONTH, "01" to "12"
  };
  LedgerKey KeyFor(const QString& empCode);
  // TXBALANCE of the employee's ANNU ledger row for the payroll month; 0 when there is none.
  vh::Currency Balance(const QString& empCode);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vh::menu
