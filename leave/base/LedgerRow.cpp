// The figures of a monthly ledger row.
#include "leave/base/LedgerRow.h"

#include <QByteArray>

#include <stdexcept>
#include <string>

namespace vh::leave {

const char* const LedgerRow::kFieldNames[LedgerRow::kFields] = {"ENTITLE_DAY", "TXTOTAL", "TXBF",   "TXENTITLE",
                                                                "TXTAKE",      "TXBALANCE", "TXADJU", "TXENTITLE_1"};

// Names are compared by content with qstrcmp, so any string equal to a listed name matches, not
// only these pointers.
int LedgerRow::fieldIndex(const char* field) {
  for (int i = 0; i < kFields; ++i)
    if (qstrcmp(kFieldNames[i], field) == 0) return i;
  throw std::logic_error(std::string("no ledger field ") + field);
}

vh::Currency& LedgerRow::at(const char* field) {
  // The order must match kFieldNames, because the index from fieldIndex picks the member here.
  vh::Currency* f[] = {&ENTITLE_DAY, &TXTOTAL, &TXBF, &TXENTITLE, &TXTAKE, &TXBALANCE, &TXADJU, &TXENTITLE_1};
  return *f[fieldIndex(field)];
}

// Bit i of Written stands for field i. For example, set("TXTAKE") sets bit 4, which adds 16 to
// Written.
bool LedgerRow::written(const char* field) const { return (Written >> fieldIndex(field)) & 1u; }

void LedgerRow::set(const char* field, vh::Currency v) {
  at(field) = v;
  Written |= 1u << fieldIndex(field);
}

}  // namespace vh::leave
