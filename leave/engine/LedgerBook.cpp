// The monthly ledger rows as the engine's steps read and store them: directly through the ledger
// table, or held in memory for one employee and written once.
#include "leave/engine/LedgerBook.h"

#include <QVariant>

namespace vh::leave {

namespace {

// Compares case-insensitively and drops a trailing ".ADT" first, so "emp_lvtx.adt" and "EMP_LVTX"
// both count as the ledger table; Hold only holds when this is true.
bool isLedgerTable(const QString& name) {
  QString n = name.toUpper();
  if (n.endsWith(QLatin1String(".ADT"))) n.chop(4);
  return n == QLatin1String("EMP_LVTX");
}

// Figures are bound to the SQL statements as doubles, so a held write stores the Currency's double
// value.
QVariant money(const vh::Currency& v) { return v.toDouble(); }

}  // namespace

// --- Directly.

LedgerMonth LedgerBook::Read(const QString& fin, const QString& emp, const QString& code, int monthNo) {
  LedgerMonth m;
  m.Fin = fin;
  m.Emp = emp;
  m.Code = code;
  m.MonthNo = monthNo;
  // Held: the employee's rows for the year are loaded on the first call only, then looked up in
  // memory. A key with no row gives Exists false and default Figures.
  if (holding_) {
    load(fin, emp);
    const auto it = held_.entries.find(Key{fin, emp, code, monthNo});
    if (it != held_.entries.end()) {
      m.Exists = true;
      m.Figures = it->second.Figures;
    }
    return m;
  }
  // The key is fin, employee, code, fin again for YEAR, and the two-digit month text, so month 3
  // looks for "03".
  if (!ledger_.Active()) ledger_.Open();
  m.Exists = ledger_.FindKey({fin, emp, code, fin, m.monthText()});
  // Only the figures whose column the table has are copied; the other figures stay at their
  // default.
  if (m.Exists)
    for (const char* f : LedgerRow::kFieldNames)
      if (ledger_.HasField(QLatin1String(f))) m.Figures.at(f) = ledger_.FieldByName(QLatin1String(f)).AsCurrency();
  return m;
}

void LedgerBook::Store(const LedgerMonth& month, const LedgerRow& rules) {
  if (holding_) {
    load(month.Fin, month.Emp);
    const Key key{month.Fin, month.Emp, month.Code, month.MonthNo};
    auto it = held_.entries.find(key);
    // A key that was not loaded gets a fresh entry with RowId 0, which writeEntry later inserts
    // rather than updates.
    if (it == held_.entries.end()) it = held_.entries.emplace(key, Entry{}).first;
    Entry& e = it->second;
    const unsigned stored = storedColumns();
    auto setFigure = [&](int i, vh::Currency v) {
      const char* f = LedgerRow::kFieldNames[i];
      const unsigned bit = 1u << i;
      if (!(stored & bit)) return;  // a column the table lacks keeps nothing
      // A column counts as changed only if it was NULL before or now gets a different value.
      // Storing the same figure again therefore leaves it out of the UPDATE.
      if (!(e.Held & bit) || e.Figures.at(f) != v) e.Changed |= bit;
      e.Figures.at(f) = v;
      e.Held |= bit;
    };
    for (int i = 0; i < LedgerRow::kFields; ++i) {
      const char* f = LedgerRow::kFieldNames[i];
      // When both set the same bit, the rules' figure wins over the figure the step put.
      if (rules.Written & (1u << i)) setFigure(i, rules.at(f));
      else if (month.Put & (1u << i)) setFigure(i, month.Figures.at(f));
    }
    if (month.PutDesc) {
      if (!(e.Held & (1u << kDesc)) || e.Desc != month.Desc) e.Changed |= 1u << kDesc;
      e.Desc = month.Desc;
      e.Held |= 1u << kDesc;
    }
    // The dates are kept only when the table has them; storedColumns sets kStart and kEnd
    // together.
    if (month.PutDates && (stored & (1u << kStart))) {
      auto setDate = [&](int bit, QDate& have, const QDate& v) {
        const bool holds = v.isValid();
        // An invalid date stands for NULL. The column changes when its nullness flips, or when
        // both dates are valid and differ. For example, a held valid start followed by an invalid
        // one clears the Held bit, so the write binds NULL.
        if (((e.Held >> bit) & 1u) != static_cast<unsigned>(holds) || (holds && have != v)) e.Changed |= 1u << bit;
        have = v;
        if (holds) e.Held |= 1u << bit;
        else e.Held &= ~(1u << bit);
      };
      setDate(kStart, e.Start, month.Start);
      setDate(kEnd, e.End, month.End);
    }
    // An unwritten entry marks every held column as changed, so a non-zero Changed sends it
    // through writeEntry's INSERT.
    if (e.RowId == 0) e.Changed |= e.Held;  // a new row is written whole
    return;
  }
  if (!ledger_.Active()) ledger_.Open();
  // A found row is edited in place. Otherwise a new row gets its five key columns, with YEAR set
  // to fin like the key.
  if (ledger_.FindKey({month.Fin, month.Emp, month.Code, month.Fin, month.monthText()})) {
    ledger_.Edit();
  } else {
    ledger_.Append();
    ledger_.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(month.Fin);
    ledger_.FieldByName(QStringLiteral("EMPCODE")).SetAsString(month.Emp);
    ledger_.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(month.Code);
    ledger_.FieldByName(QStringLiteral("YEAR")).SetAsString(month.Fin);
    ledger_.FieldByName(QStringLiteral("MONTH")).SetAsString(month.monthText());
  }
  if (month.PutDesc) ledger_.FieldByName(QStringLiteral("desc")).SetAsString(month.Desc);
  if (month.PutDates) {
    ledger_.FieldByName(QStringLiteral("START_DATE")).SetAsDate(month.Start);
    ledger_.FieldByName(QStringLiteral("END_DATE")).SetAsDate(month.End);
  }
  for (int i = 0; i < LedgerRow::kFields; ++i) {
    const char* f = LedgerRow::kFieldNames[i];
    if (rules.Written & (1u << i)) ledger_.FieldByName(QLatin1String(f)).SetAsCurrency(rules.at(f));
    else if (month.Put & (1u << i)) ledger_.FieldByName(QLatin1String(f)).SetAsCurrency(month.Figures.at(f));
  }
  // Post may raise db::DbError; the caller then calls CancelStore to leave the edit or insert
  // state.
  ledger_.Post();
}

void LedgerBook::CancelStore() {
  // Held stores touch no dataset, so there is nothing to cancel then.
  if (!holding_ && ledger_.Active() && ledger_.State() != db::DatasetState::Browse) ledger_.Cancel();
}

void LedgerBook::Focus(const QString& fin, const QString& emp, const QString& code) {
  if (!holding_) ledger_.SetRange({fin, emp, code}, {fin, emp, code});
}

void LedgerBook::Unfocus() {
  if (!holding_) ledger_.CancelRange();
}

// --- Held.

void LedgerBook::Hold() {
  held_ = State{};
  // Each call starts from an empty held state, even if something was still held.
  holding_ = isLedgerTable(ledger_.TableName) && ledger_.connection() && !ledgerHasTriggers();
}

// A trigger may refuse or change a month row in a way the engine cannot foresee: each month is
// then posted as a step stores it, so that a refused month is named and keeps what it had, as
// the steps expect. Asked once for the engine's life.
bool LedgerBook::ledgerHasTriggers() {
  if (!triggersKnown_) {
    // Reads SQLite's schema table, so a trigger on the table under any letter case counts.
    db::Query q(ledger_.connection(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND "
                                                     "upper(tbl_name)='EMP_LVTX'"));
    q.Open();
    // An empty result counts as no triggers.
    hasTriggers_ = !q.IsEmpty() && q.FieldAt(0).AsInteger() > 0;
    triggersKnown_ = true;
  }
  return hasTriggers_;
}

void LedgerBook::WriteHeld() {
  if (!holding_) return;
  // If writeEntry raises, held_ and holding_ are left as they were, and entries already written
  // have Changed cleared.
  for (auto& [key, e] : held_.entries)
    if (e.Changed) writeEntry(key, e);
  held_ = State{};
  holding_ = false;
}

void LedgerBook::DropHeld() {
  held_ = State{};
  holding_ = false;
}

void LedgerBook::Settle() {
  if (!holding_) return;
  for (auto& [key, e] : held_.entries)
    if (e.Changed) writeEntry(key, e);
  // Unlike WriteHeld, holding goes on. The cleared loaded set makes the next Read reload the
  // employee from the table, rowids and all.
  held_ = State{};
}

// The mark is a shared copy of the held state; when not holding it is null, and restore ignores a
// null mark.
LedgerBook::Mark LedgerBook::mark() const { return holding_ ? std::make_shared<const State>(held_) : nullptr; }

void LedgerBook::restore(const Mark& m) {
  if (holding_ && m) held_ = *m;
}

unsigned LedgerBook::storedColumns() const {
  // The first six figure bits are always stored, and DESC always. For example, with neither
  // setting on the mask is 0x3F plus the kDesc bit.
  unsigned bits = (1u << 6) - 1;  // ENTITLE_DAY..TXBALANCE
  if (config_.LedgerHasEntitle1) bits |= (1u << 6) | (1u << 7);
  bits |= 1u << kDesc;
  if (config_.LedgerHasDates) bits |= (1u << kStart) | (1u << kEnd);
  return bits;
}

namespace {
QString columnName(int bit) {
  // Bits below kFields name figures; kDesc, kStart and kEnd map to the three names that follow.
  if (bit < LedgerRow::kFields) return QLatin1String(LedgerRow::kFieldNames[bit]);
  static const char* const rest[] = {"DESC", "START_DATE", "END_DATE"};
  return QLatin1String(rest[bit - LedgerRow::kFields]);
}
}  // namespace

// The employee's month rows of the financial year, read once.
void LedgerBook::load(const QString& fin, const QString& emp) {
  // A second call for the same fin and employee returns at once, because the pair is already in
  // loaded.
  if (!held_.loaded.insert({fin, emp}).second) return;
  const unsigned stored = storedColumns();
  // Result columns 0 to 2 are rowid, LEAVE_CODE and MONTH. From column 3 on, bits[i] records which
  // entry bit result column i+3 fills.
  QStringList cols{QStringLiteral("rowid"), QStringLiteral("LEAVE_CODE"), QStringLiteral("\"MONTH\"")};
  std::vector<int> bits;
  for (int b = 0; b <= kEnd; ++b)
    if (stored & (1u << b)) {
      cols << u'"' + columnName(b) + u'"';
      bits.push_back(b);
    }
  db::Query q(ledger_.connection(), QStringLiteral("SELECT ") + cols.join(u',') +
                                        QStringLiteral(" FROM EMP_LVTX WHERE FIN_PERIOD=:FIN AND EMPCODE=:EMP AND \"YEAR\"=:FIN"));
  q.ParamByName(QStringLiteral("FIN"), fin);
  q.ParamByName(QStringLiteral("EMP"), emp);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString monthText = q.FieldAt(2).AsString();
    bool ok = false;
    const int monthNo = monthText.toInt(&ok);
    // Only the rows a step can reach by their key: MONTH "01" to "12".
    if (!ok || monthNo < 1 || monthNo > 12 || monthText != QString::number(monthNo).rightJustified(2, u'0')) continue;
    Entry e;
    e.RowId = q.FieldAt(0).AsInteger();
    for (size_t i = 0; i < bits.size(); ++i) {
      db::Field& f = q.FieldAt(static_cast<int>(i) + 3);
      const int b = bits[i];
      if (!f.IsNull()) e.Held |= 1u << b;
      if (b < LedgerRow::kFields) e.Figures.at(LedgerRow::kFieldNames[b]) = f.AsCurrency();
      else if (b == kDesc) e.Desc = f.AsString();
      else if (b == kStart) e.Start = f.AsDate();
      else e.End = f.AsDate();
    }
    // emplace keeps the first row when two rows share a code and month.
    held_.entries.emplace(Key{fin, emp, q.FieldAt(1).AsString(), monthNo}, std::move(e));
  }
}

// One prepared UPDATE is cached per distinct Changed mask. For example, bits 0 and kDesc give SET
// "<figure 0>"=:C0,"DESC"=:C<kDesc> WHERE rowid=:ROW_ID.
db::Statement& LedgerBook::updateFor(unsigned columns) {
  auto& s = updates_[columns];
  if (!s) {
    QStringList sets;
    for (int b = 0; b <= kEnd; ++b)
      if (columns & (1u << b)) sets << QStringLiteral("\"%1\"=:C%2").arg(columnName(b)).arg(b);
    s = std::make_unique<db::Statement>(ledger_.connection(),
                                        QStringLiteral("UPDATE EMP_LVTX SET ") + sets.join(u',') + QStringLiteral(" WHERE rowid=:ROW_ID"));
  }
  return *s;
}

void LedgerBook::writeEntry(const Key& key, Entry& e) {
  const auto& [fin, emp, code, monthNo] = key;
  auto value = [&](int b) -> QVariant {
    // A column not held is bound as an empty QVariant, which writes NULL.
    if (!(e.Held & (1u << b))) return QVariant();
    if (b < LedgerRow::kFields) return money(e.Figures.at(LedgerRow::kFieldNames[b]));
    if (b == kDesc) return e.Desc;
    return b == kStart ? e.Start : e.End;
  };
  if (e.RowId != 0) {
    db::Statement& s = updateFor(e.Changed);
    for (int b = 0; b <= kEnd; ++b)
      if (e.Changed & (1u << b)) s.bind(QStringLiteral("C%1").arg(b), value(b));
    s.bind(QStringLiteral("ROW_ID"), e.RowId);
    // Any count other than one affected row is raised as an error naming the month's key.
    if (s.exec() != 1)
      throw db::DbError(QStringLiteral("EMP_LVTX: the ledger row of employee %1, leave code %2, month %3/%4 is no longer there")
                            .arg(emp, code)
                            .arg(monthNo)
                            .arg(fin));
  } else {
    // The INSERT is built once and always lists every stored column, whatever Changed holds.
    if (!insert_) {
      QStringList names, marks;
      for (const char* k : {"FIN_PERIOD", "EMPCODE", "LEAVE_CODE", "YEAR", "MONTH"}) {
        names << u'"' + QLatin1String(k) + u'"';
        marks << u':' + QLatin1String(k);
      }
      for (int b = 0; b <= kEnd; ++b)
        if (storedColumns() & (1u << b)) {
          names << u'"' + columnName(b) + u'"';
          marks << QStringLiteral(":C%1").arg(b);
        }
      insert_ = std::make_unique<db::Statement>(ledger_.connection(), QStringLiteral("INSERT INTO EMP_LVTX (") + names.join(u',') +
                                                                           QStringLiteral(") VALUES (") + marks.join(u',') + u')');
    }
    insert_->bind(QStringLiteral("FIN_PERIOD"), fin);
    insert_->bind(QStringLiteral("EMPCODE"), emp);
    insert_->bind(QStringLiteral("LEAVE_CODE"), code);
    insert_->bind(QStringLiteral("YEAR"), fin);
    insert_->bind(QStringLiteral("MONTH"), QString::number(monthNo).rightJustified(2, u'0'));
    for (int b = 0; b <= kEnd; ++b)
      if (storedColumns() & (1u << b)) insert_->bind(QStringLiteral("C%1").arg(b), value(b));
    insert_->exec();
    // Keeping the new rowid makes any later write of this entry an UPDATE.
    e.RowId = insert_->lastInsertRowid();
  }
  // Changed is cleared only after the statement has run without raising.
  e.Changed = 0;
}

}  // namespace vh::leave
