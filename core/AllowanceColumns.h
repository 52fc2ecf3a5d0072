// The allowance report columns: the RTABLE "ALLW" rows and the TRNNO counter rebuilt from the
// allowance master, after an allowance-master import and after a payroll-history import.
#pragma once

#include "platform/db/Db.h"

namespace vh {

// Every allowance code gets one number, 1500 for the first code in code order and one more for
// each further code (all years of a code share it); each code has one "ALLW" report column headed
// with the description of its last year; TRNNO keeps the last number (1500 also when there are
// no allowances). The "ALLW" rows are written afresh, so a width set by a user goes back to 12.
// All of it or none of it is kept: a failure rolls the whole rebuild back and is rethrown.
void RebuildAllowanceColumns(db::Connection& connection);

}  // namespace vh
