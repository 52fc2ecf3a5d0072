// An employee's leave days (LEAV_TRX) of one leave year, read once and handed to each leave code
// in the order that code's own reading gives them; held by the recalculation of leave taken.
#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <vector>

#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// One leave day as the recalculation reads it (the field values as the LEAV_TRX fields give them).
struct LeaveDay {
  qint64 RowId = 0;
  QString LeaveCode;
  QDate Date;
  QString Id;         // the number of the application the day belongs to
  qint64 Month = 0;   // the month of the financial year it is booked in
  bool InMonths = false;  // MONTH is one of the twelve months (as the file compares it)
  vh::Currency Day;
  double Hour = 0;
  QString Approved;
};

// The days are read per employee and leave year (a financial year by YEAR, or an anniversary
// year by date), all his codes at once, and kept until Forget. Whoever writes a day the book
// holds while it is held writes it into the held day too (the recalculation's approval of a
// day), so the book never differs from the file; a unit of work that is undone forgets the book.
class LeaveDayBook {
 public:
  // Whether the book is held (by a recalculation): outside, the leave-taken walks read the file
  // themselves.
  bool Held() const { return held_; }
  void Hold() {
    Forget();
    held_ = true;
  }
  void Drop() {
    Forget();
    held_ = false;
  }
  void Forget() { reads_.clear(); }

  // The employee's days of the code booked in financial year finYear, by MONTH, the days of a
  // month in the order they were written.
  std::vector<LeaveDay*> OfYear(db::Connection& c, const QString& empNo, const QString& finYear, const QString& code);
  // His days of the code dated from..to, by date, the rows of a date in the order they were written.
  std::vector<LeaveDay*> OfDates(db::Connection& c, const QString& empNo, const QDate& from, const QDate& to,
                                 const QString& code);
 private:
  struct Read {
    std::vector<LeaveDay> days;
    std::map<QString, std::vector<size_t>> byCode;  // each code's days, in the read's order
  };
  Read& read(db::Connection& c, const QString& key, const QString& where, const QString& order,
             const std::map<QString, QVariant>& params);
  std::vector<LeaveDay*> ofCode(Read& r, const QString& code);

  bool held_ = false;
  std::map<QString, Read> reads_;
};

}  // namespace vh::leave
