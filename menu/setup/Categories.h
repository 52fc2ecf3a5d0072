// The code-mapping categories as the setup screens list them: the text shown and the code that
// PSMAPCODE and the import templates store.
#pragma once

#include <QString>
#include <vector>

#include "platform/grid/DatasetModel.h"

namespace vh::setup {

// The code-mapping screen's "Selection" list, in its order (46 entries; two texts share RFD).
const std::vector<grid::LookupItem>& MappingCategories();
// The template screen's category list: the same without "Payitem", with "Institute Code" and
// "Major Code" (47 entries).
const std::vector<grid::LookupItem>& TemplateCategories();

}  // namespace vh::setup
