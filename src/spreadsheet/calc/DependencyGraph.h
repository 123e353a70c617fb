#pragma once
// Which formulas read which areas, kept by area (a SUM over 100,000 rows is one entry), so
// that the formulas downstream of a changed cell are found without a cell-by-cell map.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc {

class DependencyGraph {
public:
    void add(std::uint32_t formula, const Area& area);
    // The formulas that read some cell of `area` (a formula may come more than once).
    void readersOf(const Area& area, std::vector<std::uint32_t>& out);
    std::size_t size() const { return entries_; }

private:
    struct Span {
        int row1, row2;
        std::uint32_t formula;
    };
    // The areas of one column: short spans sorted by their first row, tall ones apart.
    struct Column {
        std::vector<Span> shortSpans, tallSpans;
        bool sorted = true;
    };
    struct Wide {
        Area area;
        std::uint32_t formula;
    };
    static constexpr int kShort = 64;   // rows
    static constexpr int kNarrow = 16;  // columns; wider areas are kept whole
    std::unordered_map<std::uint64_t, Column> columns_;  // by sheet and column
    std::vector<Wide> wide_;
    std::size_t entries_ = 0;
};

}  // namespace lorvane::sheet::calc
