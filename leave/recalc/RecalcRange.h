// Which leave codes the recalculation of leave taken walks, and the unit of work each code of
// the walk is done in.
#pragma once

#include <QString>

namespace vh::leave {

// Whether a leave code lies in from..to. Codes are compared byte by byte with their letters
// taken in upper case: byte order alone puts every lower-case code after "ZZZZ", so a code
// written in lower case would silently never be recalculated.
bool InRecalcRange(const QString& code, const QString& from, const QString& to);

}  // namespace vh::leave
