/*
 * Rewrites references inside formula text and moves cell areas when rows or columns are inserted
 * or deleted. rewrite runs the formula tokenizer and splices in replacement text for each
 * single-sheet reference. shiftReferences, offsetReferences and renameSheetReferences supply that
 * replacement for inserting or deleting, copying a formula by an offset, and renaming or removing
 * a sheet. moveSpan holds the rule for one axis; moveArea, moveAreaSplitting and moveSqref apply
 * it to areas, cutting where an area leaves the band the edit covers.
 */
#include "spreadsheet/FormulaRefs.h"

#include <cctype>
#include <functional>
#include <optional>

#include "base/CellAddress.h"
#include "base/NameFolding.h"
#include "spreadsheet/calc/FormulaTokens.h"

namespace lorvane::sheet {

namespace {

using calc::RefEnd;

std::optional<RefEnd> readEnd(std::string_view s, std::size_t& pos) { return calc::readRefEnd(s, pos); }
std::string endText(const RefEnd& e) { return calc::refEndText(e); }

// A reference found in a formula, with the sheet it names (empty = unqualified). An external
// one ("[1]Sheet1!A1", "'[Book.xlsx]Sheet 1'!A1") names a sheet of another workbook.
struct Ref {
    std::string sheet;
    RefEnd first;
    std::optional<RefEnd> second;
    bool external = false;
};

// Calls `edit` for every cell reference the formula tokenizer finds; edit returns the
// replacement text, or nullopt to keep the reference as written. References over several
// sheets ("Sheet1:Sheet3!A1") are kept as written.
bool rewrite(std::string& formula, const std::function<std::optional<std::string>(const Ref&, std::string_view prefix)>& edit) {
    const auto tokens = calc::tokenize(formula);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const calc::Token& t : tokens) {
        if (t.kind != calc::TokenKind::Ref || !t.lastSheet.empty()) continue;
        // A sheet token of a single space is treated as no sheet, like an unqualified reference.
        Ref ref{t.sheet == " " ? std::string() : t.sheet, t.first, t.second, t.external};
        // prefix is the token's text before the reference itself; the shift and offset edits put
        // it back in front of their new text.
        std::string_view prefix = std::string_view(formula).substr(t.begin, t.refBegin - t.begin);
        auto replacement = edit(ref, prefix);
        if (!replacement) continue;
        // Output is built only once a reference changes, so an unchanged formula is never copied
        // and false means the text is untouched.
        if (!changed) out.reserve(formula.size() + 16);
        // Copies the text since the last replaced token, then the replacement; copied marks where
        // the original resumes.
        out.append(formula, copied, t.begin - copied);
        out += *replacement;
        copied = t.end;
        changed = true;
    }
    if (!changed) return false;
    out.append(formula, copied, std::string::npos);
    formula = std::move(out);
    return true;
}

}  // namespace

// A name stays bare only when it is not empty, does not start with a digit, holds only letters,
// digits, underscore and bytes from 0x80 up, and does not read as a whole cell reference.
// Otherwise it is wrapped in apostrophes with each apostrophe doubled: it's becomes 'it''s'.
std::string quotedSheetName(std::string_view name) {
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80)) plain = false;
    if (plain) {
        // A name that looks like a cell reference ("A1", "R2C3") must be quoted too.
        std::size_t pos = 0;
        std::string_view v = name;
        if (readEnd(v, pos) && pos == v.size()) plain = false;
    }
    if (plain) return std::string(name);
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::optional<std::pair<int, int>> moveSpan(int lo, int hi, const StructureEdit& e) {
    const int limit = e.limit();
    if (lo > hi) std::swap(lo, hi);
    if (e.count == 0 || hi < e.at) return std::make_pair(lo, hi);
    if (lo == 1 && hi == limit) return std::make_pair(lo, hi);  // whole rows or columns stay whole
    if (e.count > 0) {
        int newLo = lo >= e.at ? lo + e.count : lo;
        if (newLo > limit) return std::nullopt;
        return std::make_pair(newLo, std::min(hi + e.count, limit));
    }
    const int removed = -e.count, end = e.at + removed - 1;
    if (lo >= e.at && hi <= end) return std::nullopt;
    int newLo = lo < e.at ? lo : (lo > end ? lo - removed : e.at);
    int newHi = hi > end ? hi - removed : e.at - 1;
    return std::make_pair(newLo, newHi);
}

namespace {

// The span of an area on the axis the edit moves, and on the other one.
int& along(CellRect& r, const StructureEdit& e, bool first) {
    // Returns a reference to a bound on the edit's axis (along) or the other axis (across), so
    // callers read and assign it without testing the axis.
    if (e.axis == Axis::Rows) return first ? r.row1 : r.row2;
    return first ? r.col1 : r.col2;
}
int& across(CellRect& r, const StructureEdit& e, bool first) {
    if (e.axis == Axis::Rows) return first ? r.col1 : r.col2;
    return first ? r.row1 : r.row2;
}

// When e.whole() holds every area is in the band; otherwise only one lying entirely between
// bandFirst and bandLast.
bool withinBand(int lo, int hi, const StructureEdit& e) { return e.whole() || (lo >= e.bandFirst && hi <= e.bandLast); }

// Moves on the edit's axis without looking at the band; nullopt when moveSpan removes the area.
std::optional<CellRect> moveWhole(CellRect area, const StructureEdit& e) {
    auto span = moveSpan(along(area, e, true), along(area, e, false), e);
    if (!span) return std::nullopt;
    along(area, e, true) = span->first;
    along(area, e, false) = span->second;
    return area;
}

}  // namespace

std::optional<CellRect> moveArea(const CellRect& area, const StructureEdit& e) {
    CellRect a = area;
    // An area leaving the band, even partly, is returned unmoved.
    if (!withinBand(across(a, e, true), across(a, e, false), e)) return area;
    return moveWhole(area, e);
}

// An area wholly inside the band moves, one wholly outside stays, and one crossing its edge is cut
// into up to three pieces whose middle alone moves, or is dropped when deleted. Example: a band of
// columns 3 to 5 cuts columns 1 to 8 into 1–2, a moved 3–5, and 6–8. The result is empty when the
// whole area is deleted.
std::vector<CellRect> moveAreaSplitting(const CellRect& area, const StructureEdit& e) {
    std::vector<CellRect> out;
    CellRect a = area;
    int lo = across(a, e, true), hi = across(a, e, false);
    if (withinBand(lo, hi, e) || hi < e.bandFirst || lo > e.bandLast) {
        if (auto moved = withinBand(lo, hi, e) ? moveWhole(area, e) : std::optional<CellRect>(area)) out.push_back(*moved);
        return out;
    }
    // Cut at the band's edges: the sides stay, the middle moves.
    if (lo < e.bandFirst) {
        CellRect side = area;
        across(side, e, false) = e.bandFirst - 1;
        out.push_back(side);
    }
    CellRect middle = area;
    across(middle, e, true) = std::max(lo, e.bandFirst);
    across(middle, e, false) = std::min(hi, e.bandLast);
    if (auto moved = moveWhole(middle, e)) out.push_back(*moved);
    if (hi > e.bandLast) {
        CellRect side = area;
        across(side, e, true) = e.bandLast + 1;
        out.push_back(side);
    }
    return out;
}

// An area that cannot be parsed returns the list as given, with changed false. A changed list is
// rebuilt with single spaces and relative addresses, and is empty when every area was deleted.
std::string moveSqref(std::string_view sqref, const StructureEdit& e, bool* changed) {
    if (changed) *changed = false;
    std::string out;
    bool any = false;
    std::size_t i = 0;
    while (i < sqref.size()) {
        while (i < sqref.size() && sqref[i] == ' ') ++i;
        std::size_t j = i;
        while (j < sqref.size() && sqref[j] != ' ') ++j;
        if (j == i) break;
        CellRect area;
        if (!parseReference(sqref.substr(i, j - i), area)) return std::string(sqref);
        auto parts = moveAreaSplitting(area, e);
        for (const CellRect& moved : parts) {
            if (!out.empty()) out += ' ';
            out += relativeAddress(moved);
        }
        // A split, a deletion or any move marks the list changed.
        if (parts.size() != 1 || !(parts.front() == area)) any = true;
        i = j;
    }
    if (!any) return std::string(sqref);
    if (changed) *changed = true;
    return out;
}

bool shiftReferences(std::string& formula, std::string_view changed, bool onChangedSheet, Axis axis, int at, int count) {
    return shiftReferences(formula, changed, onChangedSheet, StructureEdit{axis, at, count, 1, 0});
}

bool shiftReferences(std::string& formula, std::string_view changed, bool onChangedSheet, const StructureEdit& e) {
    if (e.count == 0) return false;
    const bool rows = e.axis == Axis::Rows;
    return rewrite(formula, [&](const Ref& ref, std::string_view prefix) -> std::optional<std::string> {
        if (ref.external) return std::nullopt;
        // Unqualified references move only when the formula is on the changed sheet; qualified
        // ones when their name matches ignoring case.
        bool targets = ref.sheet.empty() ? onChangedSheet : namesEqualIgnoringCase(ref.sheet, changed);
        if (!targets) return std::nullopt;
        RefEnd a = ref.first;
        RefEnd b = ref.second ? *ref.second : ref.first;
        auto coord = [&](RefEnd& x) -> int& { return rows ? x.row : x.col; };
        auto other = [&](RefEnd& x) -> int& { return rows ? x.col : x.row; };
        if (coord(a) == 0 || coord(b) == 0) return std::nullopt;  // whole rows/columns the other way
        // Whole columns on a row edit (or whole rows on a column edit) span the other axis entirely.
        int otherLo = other(a) ? other(a) : 1, otherHi = other(b) ? other(b) : (rows ? kMaxColumns : kMaxRows);
        if (otherLo > otherHi) std::swap(otherLo, otherHi);
        // A reference outside the band on the other axis keeps its place.
        if (!withinBand(otherLo, otherHi, e)) return std::nullopt;
        int lo = coord(a), hi = coord(b);
        // A range written high to low keeps its order: B5:B2 with a row inserted at 3 becomes
        // B6:B2.
        bool reversed = lo > hi;
        auto span = moveSpan(lo, hi, e);
        // A span wholly deleted becomes #REF! behind the kept prefix.
        if (!span) return std::string(prefix) + "#REF!";
        if (reversed) std::swap(lo, hi);
        // An unmoved reference returns nullopt, so its original text stays.
        if (span->first == lo && span->second == hi) return std::nullopt;
        if (!ref.second) {
            coord(a) = span->first;
            return std::string(prefix) + endText(a);
        }
        coord(reversed ? b : a) = span->first;
        coord(reversed ? a : b) = span->second;
        return std::string(prefix) + endText(a) + ":" + endText(b);
    });
}

// Shifts relative row and column parts by rows and cols; absolute parts and zero parts (whole rows
// or columns) stay, and external references shift too. If either end leaves 1..kMaxRows or
// 1..kMaxColumns the whole reference becomes #REF!: A2 moved up two rows gives #REF!, $A2 moved
// three columns gives $A2.
bool offsetReferences(std::string& formula, int rows, int cols) {
    if (rows == 0 && cols == 0) return false;
    return rewrite(formula, [&](const Ref& ref, std::string_view prefix) -> std::optional<std::string> {
        auto move = [&](RefEnd e) -> std::optional<RefEnd> {
            if (e.row && !e.rowAbs) e.row += rows;
            if (e.col && !e.colAbs) e.col += cols;
            if ((e.row && (e.row < 1 || e.row > kMaxRows)) || (e.col && (e.col < 1 || e.col > kMaxColumns))) return std::nullopt;
            return e;
        };
        auto a = move(ref.first);
        std::optional<RefEnd> b;
        if (ref.second) b = move(*ref.second);
        if (!a || (ref.second && !b)) return std::string(prefix) + "#REF!";
        // Every reference is rebuilt through endText, even one whose parts are all absolute.
        std::string text = std::string(prefix) + endText(*a);
        if (b) text += ":" + endText(*b);
        return text;
    });
}

bool renameSheetReferences(std::string& formula, std::string_view from, std::string_view to) {
    return rewrite(formula, [&](const Ref& ref, std::string_view) -> std::optional<std::string> {
        // Only non-external references qualified with from, ignoring case, change.
        if (ref.external || ref.sheet.empty() || !namesEqualIgnoringCase(ref.sheet, from)) return std::nullopt;
        // An empty to turns each such reference into a bare #REF!, with no sheet before it.
        if (to.empty()) return std::string("#REF!");
        std::string text = quotedSheetName(to) + "!" + endText(ref.first);
        if (ref.second) text += ":" + endText(*ref.second);
        return text;
    });
}

}  // namespace lorvane::sheet
