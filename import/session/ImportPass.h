// The two passes every file of a set goes through: the validation pass checks and reports, the
// import pass stores.
#pragma once

#include <QString>

namespace vh {

enum class ImportPass { Validate, Import };

// The pass as the run log has always named it ("Validated : TRUE" for the validation pass).
inline QString ImportPassText(ImportPass pass) {
  return pass == ImportPass::Validate ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}  // namespace vh
