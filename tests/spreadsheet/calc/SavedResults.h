/*
 * Helpers for the calculation tests. savedResults collects the result kind and value stored with
 * each formula cell of a loaded workbook, and must run before recalculation, because agree later
 * compares those entries with the same cells after calculation. shown and calculatedText turn
 * either side into short readable text for the difference lines.
 */
#pragma once
// Comparing the engine's results with the results an application saved in a workbook.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc_test {

// sheet is an index into book.sheets. number is 0 for text, and error is 0 unless the kind is
// Error.
struct Saved {
    int sheet, row, col;
    CellKind kind;
    double number;
    std::string text;
    std::uint16_t error;
};

inline std::string shown(CellKind kind, double number, const std::string& text, std::uint16_t error) {
    switch (kind) {
    case CellKind::Number: {
        char b[40];
        // %.15g keeps up to 15 significant digits, so 0.1 prints as "0.1", not as its full binary
        // expansion.
        std::snprintf(b, sizeof b, "%.15g", number);
        return b;
    }
    // Only the first 60 bytes of a text are shown, quoted.
    case CellKind::Text: return "\"" + text.substr(0, 60) + "\"";
    case CellKind::Boolean: return number != 0 ? "TRUE" : "FALSE";
    case CellKind::Error: return std::string(lorvane::sheet::calc::errorName(error));
    default: return "(blank)";
    }
}

inline bool agree(const Saved& s, const Cell& c, const BookData& book) {
    if (s.kind != c.kind) return false;
    switch (s.kind) {
    case CellKind::Number: {
        double a = s.number, b = c.number;
        if (a == b) return true;
        // Numbers agree when their difference is within a relative 1e-9 or below an absolute
        // 1e-12. For example, 1000000 and 1000000.0005 differ by 5e-4, within the 1e-3 allowed;
        // 1e-13 and 0 agree only through the absolute bound.
        return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) || std::fabs(a - b) < 1e-12;
    }
    // c.text is an index into the workbook's string table. at throws if the index is out of range.
    case CellKind::Text: return s.text == book.strings.at(c.text);
    case CellKind::Boolean: return (s.number != 0) == (c.number != 0);
    case CellKind::Error: return s.error == c.error;
    // Blank and any other kind agree once the kinds match.
    default: return true;
    }
}

// The saved result of every formula cell of the workbook.
inline std::vector<Saved> savedResults(const BookData& book) {
    std::vector<Saved> saved;
    for (std::size_t s = 0; s < book.sheets.size(); ++s) {
        const SheetData& sheet = *book.sheets[s];
        for (int r = 1; r <= sheet.rowCount(); ++r)
            for (const Cell& c : sheet.row(r)->cells) {
                if (!c.formula) continue;
                // The fields fill positionally. text is filled only for Text results and error
                // only for Error results.
                saved.push_back({static_cast<int>(s), r, c.col, c.kind, c.kind == CellKind::Text ? 0.0 : c.number,
                                 c.kind == CellKind::Text ? book.strings.at(c.text) : std::string(),
                                 c.kind == CellKind::Error ? c.error : std::uint16_t(0)});
            }
    }
    return saved;
}

inline std::string calculatedText(const BookData& book, const Cell& c) {
    return shown(c.kind, c.number, c.kind == CellKind::Text ? book.strings.at(c.text) : std::string(), c.error);
}

}  // namespace lorvane::sheet::calc_test
