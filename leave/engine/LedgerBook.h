// Where the engine's steps read and store the monthly ledger rows (EMP_LVTX). Directly, each month
// is read from and posted to the engine's ledger table as a step stores it (the maintenance screen
// works so, on whichever table it points the ledger at). Held, for one employee of the batch, each
// month is read once, changed in memory by every step (the update, the leave taken, the refresh)
// and written once with its final values when the employee's work is done.
#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "leave/base/EngineState.h"
#include "leave/base/LedgerRow.h"
#include "platform/db/Db.h"

namespace vh::leave {

// One month row as a step reads it and stores it.
struct LedgerMonth {
  QString Fin, Emp, Code;
  int MonthNo = 0;
  bool Exists = false;  // the row is in the ledger
  LedgerRow Figures;    // what the row holds (0 where it holds nothing)
  // What the step itself puts besides the rules' figures: a figure (TXTAKE of a new row, or of
  // several schemes a year), the description and the month's dates.
  unsigned Put = 0;  // one bit per figure put
  bool PutDesc = false, PutDates = false;
  QString Desc;
  QDate Start, End;
  void put(const char* field, vh::Currency v) {
    Figures.at(field) = v;
    Put |= 1u << LedgerRow::fieldIndex(field);
  }
  QString monthText() const { return QString::number(MonthNo).rightJustified(2, u'0'); }
};

class LedgerBook {
 public:
  LedgerBook(db::Table& ledger, const EngineSettings& config) : ledger_(ledger), config_(config) {}

  // The month of the key (YEAR is the financial year); Exists false when there is no row.
  LedgerMonth Read(const QString& fin, const QString& emp, const QString& code, int monthNo);
  // Stores the month: what the step put and the figures the rules wrote (rules.Written); the
  // others keep what the row had. Directly, a row the table refuses raises db::DbError and the
  // caller calls CancelStore; held, the month waits in memory until WriteHeld.
  void Store(const LedgerMonth& month, const LedgerRow& rules);
  void CancelStore();
  // Directly: the ledger table's range on one code's rows, and back to the whole table. Held, the
  // table is not moved.
  void Focus(const QString& fin, const QString& emp, const QString& code);
  void Unfocus();

  // Holding, for one employee of the batch: only on EMP_LVTX itself, and only when no trigger
  // on it can refuse a month (otherwise every month is posted directly, as before).
  void Hold();
  bool Holding() const { return holding_; }
  // Writes every month that changed once, then reads and writes directly again. A write that
  // fails raises db::DbError: the employee's unit is undone by the caller.
  void WriteHeld();
  // Forgets what is held without writing it (the employee's unit is undone) and stops holding.
  void DropHeld();
  // Writes what is held and forgets it, holding on: for a step that works on the ledger table
  // itself (a code's rows removed, the leave matrix).
  void Settle();

  // What is held at the start of a unit of work, to go back to when the unit is undone.
  struct State;
  using Mark = std::shared_ptr<const State>;
  Mark mark() const;
  void restore(const Mark& m);

  using Key = std::tuple<QString, QString, QString, int>;  // fin, employee, code, month
  // Bits of an entry's columns: the figures in LedgerRow's order, then DESC, START_DATE, END_DATE.
  static constexpr int kDesc = LedgerRow::kFields, kStart = kDesc + 1, kEnd = kDesc + 2;
  struct Entry {
    qint64 RowId = 0;  // 0: not yet in the table
    LedgerRow Figures;
    QString Desc;
    QDate Start, End;
    unsigned Held = 0;     // columns that hold a value (not NULL)
    unsigned Changed = 0;  // columns to write
  };
  struct State {
    std::map<Key, Entry> entries;
    std::set<std::pair<QString, QString>> loaded;  // fin, employee
  };

 private:

  bool ledgerHasTriggers();
  void load(const QString& fin, const QString& emp);
  void writeEntry(const Key& key, Entry& e);
  unsigned storedColumns() const;  // the columns the table has
  db::Statement& updateFor(unsigned columns);

  db::Table& ledger_;
  const EngineSettings& config_;
  bool holding_ = false;
  bool triggersKnown_ = false, hasTriggers_ = false;
  State held_;
  std::map<unsigned, std::unique_ptr<db::Statement>> updates_;
  std::unique_ptr<db::Statement> insert_;
};

}  // namespace vh::leave
