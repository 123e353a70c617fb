#pragma once
// The pieces of reading a worksheet part, by what they read: the parsing of attribute values
// they share, rows, columns and merged areas, cell values and shared formulas, and the
// modelled attributes of the elements kept whole. Internal to the engine.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/BookData.h"
#include "spreadsheet/SheetXmlReader.h"

namespace lorvane::sheet {

// ---- Attribute values ----

inline bool truthy(const char* v) { return v && (v[0] == '1' || std::strcmp(v, "true") == 0); }

// "AB12" -> column 28, row 12. Either part may be missing (0).
inline void parseCellRef(const char* s, int& col, int& row) {
    col = 0;
    row = 0;
    const char* p = s;
    if (*p == '$') ++p;
    while (*p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z') col = col * 26 + (c - 'a' + 1);
        else break;
        if (col > kMaxColumns) { col = kMaxColumns + 1; }
        ++p;
    }
    if (*p == '$') ++p;
    while (*p >= '0' && *p <= '9') {
        row = row * 10 + (*p - '0');
        if (row > kMaxRows) { row = kMaxRows + 1; break; }
        ++p;
    }
}

// The attribute as a number when all of it is one, else the fallback.
template <typename T>
inline T parseInt(const char* v, T fallback) {
    if (!v) return fallback;
    T out = fallback;
    const char* end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, out);
    return ec == std::errc() && p == end ? out : fallback;
}

// A row number or an index as the file states it: decimal digits and nothing else, optionally
// within XML white space; nullopt when the text is anything else ("0x1", "2e9", "1.9", "2abc",
// "-5"). Values past `limit` come out as limit + 1.
inline std::optional<std::uint32_t> wholeNumber(std::string_view v, std::uint32_t limit) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), std::uint64_t{limit} + 1);
    }
    return static_cast<std::uint32_t>(n);
}

// "AB12" or "$AB$12" -> column 28, row 12; false for anything else (a missing part, a row 0,
// trailing text). Positions past the sheet come out past its bounds.
inline bool parseCellPosition(std::string_view s, int& col, int& row) {
    std::size_t i = s.starts_with('$') ? 1 : 0;
    col = 0;
    const std::size_t lettersStart = i;
    for (; i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z')); ++i)
        col = std::min(col * 26 + ((s[i] | 0x20) - 'a' + 1), kMaxColumns + 1);
    if (i == lettersStart) return false;
    if (i < s.size() && s[i] == '$') ++i;
    if (i == s.size() || s[i] < '0' || s[i] > '9') return false;
    auto number = wholeNumber(s.substr(i), kMaxRows);
    if (!number || *number == 0) return false;
    row = static_cast<int>(*number);
    return true;
}

// A non-negative decimal index; UINT32_MAX when malformed (callers treat it as out of range).
inline std::uint32_t parseIndex(const char* v) {
    std::uint64_t n = 0;
    if (!*v) return UINT32_MAX;
    for (; *v; ++v) {
        if (*v < '0' || *v > '9') return UINT32_MAX;
        n = n * 10 + static_cast<std::uint64_t>(*v - '0');
        if (n >= UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(n);
}

inline double parseDouble(std::string_view s, bool& ok) {
    double d = 0;
    while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    ok = ec == std::errc() && p == s.data() + s.size();
    return d;
}

// ---- Rows, columns, merged areas ----

// The refusal of a cell or row position that is malformed or past the sheet.
[[noreturn]] void throwBadCellPosition(const SheetData& sheet, const SheetReadContext& ctx);
// A <row>: its number (the one after `previousRow` when it names none) and its record.
int readRowRecord(const char** attrs, int previousRow, const SheetReadContext& ctx, SheetData& sheet);
// A <col> record of <cols>.
void readColumnRecord(const char** attrs, const BookData& book, SheetData& sheet);
// A <mergeCell>; single cells are no merged area.
void readMergeRecord(const char** attrs, SheetData& sheet);

// ---- Cells ----

// The one-letter code of a cell's t="..." ('s' shared, 'f' formula string, 'i' inline, 'b',
// 'e', 'd' date, 'n' number).
char cellTypeCode(const char* t);
// Sets the value of `cell` from its <v> text and its type code.
void setCellValue(Cell& cell, char type, const std::string& value, std::uint32_t style, int row, SheetReadContext& ctx,
                  const SheetData& sheet);

// Shared formulas: the master cell's text, given again to the cells that share it with their
// references offset.
class SharedFormulas {
public:
    // The formula text of a cell with t="shared"; false when there is none to give.
    bool resolve(int sharedIndex, int row, int col, const std::string& written, std::string& text);

private:
    struct Master {
        int row = 0, col = 0;
        std::string text;
    };
    std::vector<Master> masters_;
};

// ---- Elements kept whole ----

// Modelled attributes of kept elements: default sizes and the selected cell.
void noteKeptElement(const XmlNode& n, SheetData& sheet, SheetPackage& kept);

}  // namespace lorvane::sheet
