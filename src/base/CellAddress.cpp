/*
 * Converts between A1-style text and CellRect: column letters to numbers and back, parsing single
 * cells, cell ranges, whole columns and whole rows, and printing rectangles as relative or
 * absolute addresses. A "$" is accepted while parsing but not recorded. Each part is checked
 * against kMaxRows and kMaxColumns, and bad input gives 0, an empty string or false.
 */
#include "base/CellAddress.h"

#include <algorithm>
#include <utility>

namespace lorvane {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One side of a reference: an optional column and an optional row, each with an optional "$".
struct Part {
    int col = 0;  // 0: no column given
    int row = 0;  // 0: no row given
};

// Row digits: no leading zero, 1..kMaxRows.
int rowNumber(std::string_view digits) {
    // Over 7 digits is refused before the loop so v cannot overflow, and a leading zero such as
    // "03" is refused too.
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return 0;
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v <= kMaxRows ? v : 0;
}

bool parsePart(std::string_view s, Part& out) {
    size_t i = 0;
    // The "$" is skipped; whether a part was absolute is not kept.
    if (i < s.size() && s[i] == '$') ++i;
    const size_t lettersBegin = i;
    while (i < s.size() && isLetter(s[i])) ++i;
    const std::string_view letters = s.substr(lettersBegin, i - lettersBegin);
    if (letters.empty()) {
        // A row alone: "$3" or "3"; a "$" must then stand before digits.
        std::string_view digits = s.substr(lettersBegin);
        // With no letters the rest must be digits: "$3" is row 3, while "$" alone leaves no
        // digits, so rowNumber gives 0 and the part fails.
        if (!std::all_of(digits.begin(), digits.end(), isDigit)) return false;
        out = {0, rowNumber(digits)};
        return out.row != 0;
    }
    out.col = columnNumber(letters);
    if (out.col == 0) return false;
    // Letters alone, such as "C", are a column with no row.
    if (i == s.size()) {
        out.row = 0;
        return true;
    }
    // For "$B$12" this gives column 2 and row 12.
    if (s[i] == '$') ++i;
    std::string_view digits = s.substr(i);
    if (!std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    out.row = rowNumber(digits);
    return out.row != 0;
}

}  // namespace

std::string columnLetters(int column) {
    if (column < 1 || column > kMaxColumns) return {};
    std::string out;
    while (column > 0) {
        // Digits run 1..26 rather than 0..25: 28 gives rem 1 ('B') and then 1, which gives 'A', so
        // "AB".
        const int rem = (column - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return out;
}

int columnNumber(std::string_view letters) {
    // Up to three letters, either case; "AB" is 1*26 + 2 = 28.
    if (letters.empty() || letters.size() > 3) return 0;
    int v = 0;
    for (char c : letters) {
        if (!isLetter(c)) return 0;
        const int d = (c >= 'a' ? c - 'a' : c - 'A') + 1;
        v = v * 26 + d;
    }
    return v <= kMaxColumns ? v : 0;
}

bool parseReference(std::string_view text, CellRect& out) {
    const size_t colon = text.find(':');
    Part a, b;
    if (colon == std::string_view::npos) {
        // A single cell needs both a column and a row.
        if (!parsePart(text, a) || a.col == 0 || a.row == 0) return false;
        out = {a.row, a.col, a.row, a.col};
        return true;
    }
    if (!parsePart(text.substr(0, colon), a) || !parsePart(text.substr(colon + 1), b)) return false;
    CellRect r;
    if (a.col && a.row && b.col && b.row) {
        r = {a.row, a.col, b.row, b.col};
    } else if (a.col && !a.row && b.col && !b.row) {
        r = {1, a.col, kMaxRows, b.col};  // whole columns
    } else if (!a.col && a.row && !b.col && b.row) {
        r = {a.row, 1, b.row, kMaxColumns};  // whole rows
    } else {
        return false;
    }
    // Corners given in reverse are put in order: "C5:A1" becomes A1:C5.
    if (r.row1 > r.row2) std::swap(r.row1, r.row2);
    if (r.col1 > r.col2) std::swap(r.col1, r.col2);
    out = r;
    return true;
}

namespace {

std::string address(const CellRect& r, bool absolute, bool wholeForms) {
    const std::string d = absolute ? "$" : "";
    const bool wholeColumns = r.row1 == 1 && r.row2 == kMaxRows;
    const bool wholeRows = r.col1 == 1 && r.col2 == kMaxColumns;
    // A full sheet counts as both whole rows and whole columns, and the row form is checked first.
    if (wholeForms && wholeRows)
        return d + std::to_string(r.row1) + ":" + d + std::to_string(r.row2);
    if (wholeForms && wholeColumns)
        return d + columnLetters(r.col1) + ":" + d + columnLetters(r.col2);
    std::string out = d + columnLetters(r.col1) + d + std::to_string(r.row1);
    if (r.row1 != r.row2 || r.col1 != r.col2)
        out += ":" + d + columnLetters(r.col2) + d + std::to_string(r.row2);
    return out;
}

}  // namespace

std::string absoluteAddress(const CellRect& r) { return address(r, true, true); }
// Relative addresses always use the cell form, so a whole column prints with its first and last
// rows.
std::string relativeAddress(const CellRect& r) { return address(r, false, false); }

}  // namespace lorvane
