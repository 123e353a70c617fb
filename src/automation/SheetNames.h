#pragma once
// The rules sheet names follow (base/SheetNameRules.h), and that they are unique regardless of
// letter case.
#include <string_view>

#include "base/SheetNameRules.h"

namespace lorvane {

// Equal ignoring letter case, by the one rule of base/NameFolding.h.
bool sheetNamesEqual(std::string_view a, std::string_view b);

}  // namespace lorvane
