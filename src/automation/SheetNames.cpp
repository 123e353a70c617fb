/*
 * Sheet-name equality forwards to the general case-insensitive name comparison.
 */
#include "automation/SheetNames.h"

#include "base/NameFolding.h"

namespace lorvane {

bool sheetNamesEqual(std::string_view a, std::string_view b) { return namesEqualIgnoringCase(a, b); }

}  // namespace lorvane
