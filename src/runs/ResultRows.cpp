/*
 * Maps each row of a result sheet back to its source row as blocks of (source row, result row,
 * count), joining rows that are consecutive on both sheets; rowRange builds a list of consecutive
 * row numbers.
 */
#include "runs/ResultRows.h"

namespace lorvane::runs {

std::vector<RowsMoved> resultRowSources(int titleRows, const std::vector<int>& rows, int footerFrom, int footerRows) {
    std::vector<RowsMoved> out;
    if (titleRows > 0) out.push_back({1, 1, titleRows});
    // Data rows start right under the titles: with 2 title rows, the first data row lands on
    // result row 3.
    int at = titleRows + 1;
    // Example: rows {5, 6, 9} after 2 titles give a block from 5 to 3 of count 2, then a block
    // from 9 to 5 of count 1.
    for (int r : rows) {
        // Rows that follow each other in the source too make one block.
        if (!out.empty() && out.back().row + out.back().count == at && out.back().sourceRow + out.back().count == r)
            ++out.back().count;
        else
            out.push_back({r, at, 1});
        ++at;
    }
    if (footerRows > 0) out.push_back({footerFrom, at, footerRows});
    return out;
}

std::vector<int> rowRange(int first, int last) {
    std::vector<int> rows;
    // When last < first, nothing is reserved and the list stays empty.
    if (last >= first) rows.reserve(static_cast<std::size_t>(last - first + 1));
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}

}  // namespace lorvane::runs
