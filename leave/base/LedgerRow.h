// The figures of one monthly ledger row (EMP_LVTX) as the ledger's rules and the child rules
// read and write them, worked without a database: the engine reads a row into it and stores
// only the figures a rule wrote, so the others keep what the row had.
#pragma once

#include "platform/types/Currency.h"

namespace vh::leave {

struct LedgerRow {
  vh::Currency ENTITLE_DAY, TXTOTAL, TXBF, TXENTITLE, TXTAKE, TXBALANCE, TXADJU, TXENTITLE_1;
  unsigned Written = 0;  // one bit per field, in the order above
  vh::Currency& at(const char* field);
  vh::Currency at(const char* field) const { return const_cast<LedgerRow*>(this)->at(field); }
  bool written(const char* field) const;
  // Writes a figure and marks it written.
  void set(const char* field, vh::Currency v);
  // The field's place in the order above; raises for a name that is not a figure.
  static int fieldIndex(const char* field);
  static constexpr int kFields = 8;
  static const char* const kFieldNames[kFields];
};

}  // namespace vh::leave
