#pragma once
// Where the rows of a result sheet came from on its source sheet, so that the merged areas
// follow their rows.
#include <vector>

#include "base/CellAddress.h"

namespace lorvane::runs {

// The `titleRows` title rows in place, the data rows `rows` (source rows, in the order written)
// right below them, and the `footerRows` rows from source row `footerFrom` on right under those.
std::vector<RowsMoved> resultRowSources(int titleRows, const std::vector<int>& rows, int footerFrom, int footerRows);

// The rows first..last, in order.
std::vector<int> rowRange(int first, int last);

}  // namespace lorvane::runs
