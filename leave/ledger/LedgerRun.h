// One rebuild of the monthly ledger of one employee, financial year and leave code: the working
// values the month rules share, the row writers, and the month rules of the annual spread and of
// the sick, hospitalisation and one-day-a-month codes. Everything here lives for one call of
// ProcessLeaveCode, so nothing of one code or employee reaches the next. The rules compute the
// figures of a month row from their inputs alone; the engine reads those inputs and stores the
// rows, so a rule is worked through without a database.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "leave/base/LeaveContext.h"
#include "leave/base/LedgerRow.h"
#include "leave/entitlement/LeaveTaken.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// The code's own EMPENT row as the ledger reads it.
struct EntValues {
  vh::Currency full, current, bf, avail;
  bool byHand = false;  // AENTITLE 999: an entitlement entered by hand
};

// The ledger's own month rules, tried after the hand-entered and child rules.
enum class OwnRule { Lump, OneDay, Spread, SickAccrual, HospAccrual, SickSp };
// The rule the months of a code follow (codeDay: the DAY of the code's CODE row, when found).
OwnRule LedgerOwnRule(const LeaveContext& c, const QString& code, bool codeRowFound, vh::Currency codeDay);

struct LedgerState {
  vh::Currency RunningTotal;   // what the row writers put into TXTOTAL (and FULL where written back)
  int MonthNo = 0;             // month of the leave year, 1..12
  int MonthIndex = 0;          // the ledger month as year x 12 + month
  vh::Currency SpreadTotal;    // cumulative monthly share of the annual spread
  vh::Currency RoundedShare;   // the spread's monthly share, cut to hundredths
  vh::Currency Remainder;      // what the shares leave of the entitlement, given 0.01 a month
  int RemainderStart = 0;      // first month that receives a remainder hundredth
  bool FirstUpFront = true;    // until the first month that gives an up-front entitlement
  bool TermMonthSeen = false;  // the sick or hospitalisation accrual has met the termination month
  vh::Currency SpreadEarned;   // sum of the spread's ENTITLE_DAY amounts so far
};

// A lieu row of the year: its date and its days and hours.
struct LieuDay {
  QDate Date;
  double Days = 0, Hours = 0;
};

// What the month rules read besides the context and the entitlement row, supplied by the engine.
struct LedgerInputs {
  MonthAmounts Taken{};         // the code's leave taken per month (SICKSP and several schemes a year)
  LieuMonthTable LieuMonths{};  // lieu days up to each month (LEAVE_ADJUSTMENT "T")
  MonthAmounts Spread{};        // the anniversary spread's amount of each month
  std::function<std::vector<LieuDay>()> ReadLieuDays;  // the year's lieu rows, read once when needed
  std::function<vh::Currency(double hours)> LieuHours;  // a lieu row's hours as days (AVAIL's rule)
  std::function<vh::Currency(int monthNo)> MonthTaken;  // approved days of the code in a ledger month
  std::function<void(vh::Currency)> WriteFull;         // FULL of the code's EMPENT row := the total
};

class LedgerRun {
 public:
  LedgerRun(LeaveContext& context, const EntValues& ent, LedgerInputs& inputs);

  LeaveContext& c;
  EntValues ent;
  LedgerInputs& in;
  QString code;
  LedgerState st;
  LedgerRow* month = nullptr;  // the row of the month being written

  LedgerRow& row() { return *month; }
  // The first day of the ledger month (MonthNo - 1 months after the leave year's first month).
  QDate LedgerMonthStart() const;

  // --- Row writers.
  void WriteLumpRow();                          // the whole RunningTotal in the month
  void WriteSpreadRow(vh::Currency total);      // a spread row (month 12 trued up under method P)
  void WriteSpreadRowLieu(vh::Currency total);  // the same with the month's cumulative lieu days
  void WriteSpreadRowBySetup(vh::Currency total);
  // FULL of the code's EMPENT row := RunningTotal; a failure is reported, the ledger goes on.
  void WriteEntFull();

  // --- Annual spread.
  void PrepareSpread();  // RoundedShare, Remainder and RemainderStart, once before the loop
  void SpreadMonth();
  bool IsUpFrontMethod() const;
  vh::Currency LieuDaysToMonthEnd();
  vh::Currency LieuRowToTerm(const LieuDay& lieuRow) const;

  // --- Sick, hospitalisation and one-day-a-month codes.
  void SickAccrualRow();
  void HospAccrualRow();
  void SickSpRow();
  void MonthlyOneDayRow();
  vh::Currency MonthTakenDays();

 private:
  enum class Accrual { Sick, HospA, HospB };
  void accrualRow(Accrual kind);
  void set(const char* field, vh::Currency v);
  vh::Currency get(const char* field);
  vh::Currency brought() const { return ent.current + ent.bf + ent.avail; }
  void writeSpread(vh::Currency total, vh::Currency avail);
  // The lieu rows of the leave year (date, days up to the termination), read once per run.
  std::optional<std::vector<std::pair<QDate, vh::Currency>>> lieuRows_;
};

}  // namespace vh::leave
