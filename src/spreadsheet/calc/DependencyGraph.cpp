/*
 * Records which formulas read which areas, and answers which formulas read some cell of a changed
 * area. Areas up to sixteen columns wide are split into one span per column. Spans of up to 64
 * rows are found by binary search on their first row; taller ones are scanned in full. Wider areas
 * sit whole in one list that every query checks. Short spans are sorted lazily, on the first query
 * after an add that broke their order.
 */
#include "spreadsheet/calc/DependencyGraph.h"

#include <algorithm>

namespace lorvane::sheet::calc {

namespace {
// Sheet in the bits above bit 20, column in the low 20 bits; readersOf decodes map keys with the
// same split.
std::uint64_t columnKey(int sheet, int col) { return (static_cast<std::uint64_t>(sheet) << 20) | static_cast<std::uint64_t>(col); }
}  // namespace

void DependencyGraph::add(std::uint32_t formula, const Area& area) {
    ++entries_;
    const CellRect& r = area.rect;
    if (r.cols() > kNarrow) {
        wide_.push_back({area, formula});
        return;
    }
    for (int c = r.col1; c <= r.col2; ++c) {
        Column& col = columns_[columnKey(area.sheet, c)];
        if (r.rows() > kShort) {
            col.tallSpans.push_back({r.row1, r.row2, formula});
        } else {
            // Adds usually arrive in row order, so the flag is cleared only when a span starts
            // above the one before it.
            if (!col.shortSpans.empty() && col.shortSpans.back().row1 > r.row1) col.sorted = false;
            col.shortSpans.push_back({r.row1, r.row2, formula});
        }
    }
}

void DependencyGraph::readersOf(const Area& area, std::vector<std::uint32_t>& out) {
    const CellRect& r = area.rect;
    for (const Wide& w : wide_)
        if (w.area.sheet == area.sheet && w.area.rect.intersects(r)) out.push_back(w.formula);
    // A changed area wider than the sheet's columns with readers costs no more than those columns.
    auto visit = [&](Column& col) {
        for (const Span& s : col.tallSpans)
            if (s.row1 <= r.row2 && s.row2 >= r.row1) out.push_back(s.formula);
        if (col.shortSpans.empty()) return;
        if (!col.sorted) {
            std::stable_sort(col.shortSpans.begin(), col.shortSpans.end(), [](const Span& a, const Span& b) { return a.row1 < b.row1; });
            col.sorted = true;
        }
        // A short span covers at most kShort rows, so one starting before row1 - kShort ends above
        // row1 and cannot overlap. For a change at row 100 the search starts at spans beginning on
        // row 36.
        auto it = std::lower_bound(col.shortSpans.begin(), col.shortSpans.end(), r.row1 - kShort,
                                   [](const Span& s, int row) { return s.row1 < row; });
        for (; it != col.shortSpans.end() && it->row1 <= r.row2; ++it)
            if (it->row2 >= r.row1) out.push_back(it->formula);
    };
    // Past 256 columns, walking the map costs only the columns that have readers; probing each
    // column of a whole-row change would cost every column.
    if (r.cols() > 256) {
        for (auto& [key, col] : columns_) {
            int sheet = static_cast<int>(key >> 20), c = static_cast<int>(key & 0xFFFFF);
            if (sheet == area.sheet && c >= r.col1 && c <= r.col2) visit(col);
        }
        return;
    }
    for (int c = r.col1; c <= r.col2; ++c) {
        auto it = columns_.find(columnKey(area.sheet, c));
        if (it != columns_.end()) visit(it->second);
    }
}

}  // namespace lorvane::sheet::calc
