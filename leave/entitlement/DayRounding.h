// Rounding of a day quantity (days x 10000) by a rounding letter: the setup's CURRENT_METHOD or
// a letter the caller chooses, and the ledger's months-or-rounded value.
#pragma once

#include <QString>

#include "leave/base/LeaveContext.h"
#include "platform/types/Currency.h"

namespace vh::leave {

// Days rounded by the letter (F, R, C, V, W, Z, X, H, A, G, L, Q, S, K; any other keeps two
// decimals). The letter rounds the quantity's magnitude: a negative quantity rounds like its
// positive counterpart and keeps its sign. For the customer KOREA the quantity is first cut to
// one decimal toward zero.
vh::Currency RoundDays(const CustomerProfile& ids, const QString& letter, vh::Currency days);

// Days rounded by the first letter of currentMethod: F, P, empty or an unknown letter keep it;
// C cuts to whole days, R rounds to whole days (halves away from zero); the others as RoundDays.
vh::Currency RoundByCurrentMethod(const CustomerProfile& ids, const QString& currentMethod, vh::Currency days);

// For the day-share methods D, C, W and E with a termination in the year: the months served in
// the year up to it. Otherwise value rounded up (kind "R") or half up with a minimum of 1.
std::int64_t LedgerMonthsOrRound(const LeaveContext& c, const QString& kind, vh::Currency value);

}  // namespace vh::leave
