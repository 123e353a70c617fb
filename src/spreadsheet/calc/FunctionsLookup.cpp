// Looking values up and naming cells: VLOOKUP, MATCH, INDEX, OFFSET, INDIRECT, ROW...
#include <algorithm>
#include <functional>
#include <cmath>

#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// A rectangle of values read on demand: a reference's cells one by one (a lookup reads a
// column, not the whole table), or an array.
class Grid {
public:
    // A reference with exactly one area is kept as a reference and read cell by cell. Any other
    // value goes through toMatrix. An area that runs to the sheet's last row or column is cut to
    // the used part, so a lookup over a whole column scans only the rows in use.
    Grid(Evaluator& ev, const Value& v) : ev_(ev) {
        if (v.isRef() && v.areas->size() == 1) {
            area_ = v.areas->front();
            isRef_ = true;
            rows_ = area_.rect.rows();
            cols_ = area_.rect.cols();
            // The cut keeps at least one row. Example: a range from row 1 to kMaxRows on a sheet
            // with 50 used rows gives min(kMaxRows, 50) = 50 rows. Starting at row 60 gives 50 -
            // 60 + 1 = -9, which max raises to 1.
            if (area_.rect.row2 == kMaxRows && rows_ > 1) rows_ = std::max(1, std::min(rows_, ev.usedRows(area_.sheet) - area_.rect.row1 + 1));
            if (area_.rect.col2 == kMaxColumns && cols_ > 1) cols_ = std::max(1, std::min(cols_, ev.usedColumns(area_.sheet) - area_.rect.col1 + 1));
        } else {
            // A reference with several areas is not read. It reaches toMatrix as a #VALUE! error
            // value instead.
            m_ = ev.toMatrix(v.isRef() ? Value::err(kValue) : v);
            rows_ = m_->rows;
            cols_ = m_->cols;
        }
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Value at(int r, int c) const {
        // Positions outside the grid give a default-constructed Value instead of failing. That is
        // why callers may probe one past an edge.
        if (r < 0 || c < 0 || r >= rows_ || c >= cols_) return {};
        // Each call reads the cell through the evaluator. A lookup that touches only the first
        // column and one result cell never reads the rest of the table.
        if (isRef_) return ev_.cellValue(area_.sheet, area_.rect.row1 + r, area_.rect.col1 + c);
        return m_->at(r, c);
    }
    bool isRef() const { return isRef_; }
    const Area& area() const { return area_; }

private:
    Evaluator& ev_;
    bool isRef_ = false;
    Area area_;
    std::shared_ptr<Matrix> m_;
    int rows_ = 0, cols_ = 0;
};

int sameTypeCompare(const Value& a, const Value& key, bool& comparable) {
    // Empty cells, errors and values of another type than the key are flagged as not comparable
    // and give 0. Callers must test the flag before using the number.
    comparable = !a.isEmpty() && !a.isError() && a.type == key.type;
    return comparable ? compareValues(a, key) : 0;
}

bool exactMatch(const Value& v, const Value& key, bool wildcards) {
    // Text matches text without regard to case. Wildcard matching is used only when it is enabled
    // and the key holds '*', '?' or '~'.
    if (key.isText() && v.isText()) {
        if (wildcards && key.text.find_first_of("*?~") != std::string::npos) return wildcardMatch(key.text, v.text);
        return textEqualNoCase(v.text, key.text);
    }
    // Other values must have the same type as the key, so the number 1 never equals the text "1".
    if (v.type != key.type) return false;
    return compareValues(v, key) == 0;
}

// Position of `key` along a line of `n` values read by `at`: exact (mode 0), or the application's
// binary search for the largest value not above it (1) or, in a descending line, the smallest
// not below it (-1); values of another type than the key are stepped over. On unsorted data
// this gives the application's answers, not a linear scan's.
template <typename At>
int findIn(int n, const At& at, const Value& key, int mode) {
    if (mode == 0) {
        // The exact mode is a linear scan with wildcards on, and it returns the first hit.
        for (int i = 0; i < n; ++i)
            if (exactMatch(at(i), key, true)) return i;
        return -1;
    }
    // cmp < 0: key before the value (in the line's order), 0 equal, > 0 after; 2 = another type.
    auto compare = [&](int i) {
        bool comparable;
        int c = sameTypeCompare(at(i), key, comparable);
        if (!comparable) return 2;
        // Mode 1 negates the comparison, so a value above the key counts as "key before it". Mode
        // -1 keeps the sign, because in a descending line a larger value comes first.
        return mode > 0 ? -c : c;
    };
    // low is the last index known to be at or before the key (-1 for none). high is the first
    // index known to be after it. The loop ends when they are adjacent and returns low, so -1
    // means the key sorts before every value.
    int low = -1, high = n;
    for (;;) {
        if (high - low < 2) return low;
        int mid = (low + high) / 2;
        int c = compare(mid);
        // When mid holds another type, later values are probed for the next comparable one before
        // high. If none is found, or the only one is the last value before high and lies after the
        // key, everything from mid on is treated as after the key.
        if (c == 2) {
            int probe = mid;
            for (;;) {
                ++probe;
                if (probe == high) {
                    high = mid;
                    probe = -1;
                    break;
                }
                c = compare(probe);
                // Example: ascending [1, "x", "y", 5] with key 3. mid=1 is text, and so is probe
                // 2. Probe 3 holds 5, which is after the key and is the last value before high=4,
                // so high becomes 1. Then mid=0 holds 1, which is before the key, so low becomes 0
                // and the result is 0.
                if (c < 0 && probe == high - 1) {
                    high = mid;
                    probe = -1;
                    break;
                }
                if (c != 2) break;
            }
            if (probe < 0) continue;
            mid = probe;
        }
        if (c == 0) {
            while (mid + 1 < high && compare(mid + 1) == 0) ++mid;
            return mid;
        }
        if (c < 0) high = mid;
        else low = mid;
    }
}

Value vlookupLike(Call& c, bool vertical) {
    // An error key is returned as it stands. An empty key is looked up as the number 0.
    Value key = c.ev.scalar(c.arg(0));
    if (key.isError()) return key;
    if (key.isEmpty()) key = Value::num(0);
    Grid g(c.ev, c.arg(1));
    CALC_NUMBER(idx, 2);
    // The column or row index is truncated toward zero, so 2.9 selects the second one.
    int index = static_cast<int>(std::trunc(idx));
    bool approx = true;
    // The fourth argument is optional and defaults to an approximate (sorted) search. A value that
    // cannot become a boolean returns the error toBool reports.
    if (c.has(3)) {
        Value e;
        if (!c.ev.toBool(c.ev.scalar(c.arg(3)), approx, e)) return e;
    }
    // The index checks run only after every argument has been read, so argument errors come first.
    // An index below 1 gives #VALUE!, and one past the table's width or height gives #REF!.
    if (index < 1) return Value::err(kValue);
    if (index > (vertical ? g.cols() : g.rows())) return Value::err(kRef);
    const int n = vertical ? g.rows() : g.cols();
    // The search runs down the first column (VLOOKUP) or along the first row (HLOOKUP).
    auto at = [&](int i) { return vertical ? g.at(i, 0) : g.at(0, i); };
    int pos = findIn(n, at, key, approx ? 1 : 0);
    if (pos < 0) return Value::err(kNA);
    Value v = vertical ? g.at(pos, index - 1) : g.at(index - 1, pos);
    // A found but empty result cell is shown as 0.
    return v.isEmpty() ? Value::num(0) : v;
}
Value vlookup(Call& c) { return vlookupLike(c, true); }
Value hlookup(Call& c) { return vlookupLike(c, false); }

Value match(Call& c) {
    Value key = c.ev.scalar(c.arg(0));
    if (key.isError()) return key;
    if (key.isEmpty()) key = Value::num(0);
    Grid g(c.ev, c.arg(1));
    // Any positive match type searches ascending, any negative one descending, and 0 searches for
    // an exact hit. So 0.5 behaves like 1.
    CALC_NUMBER_OR(type, 2, 1);
    // The lookup array must be a single row or column, otherwise #N/A. A 1x1 grid counts as a
    // column.
    if (g.rows() != 1 && g.cols() != 1) return Value::err(kNA);
    const bool vertical = g.cols() == 1;
    const int n = vertical ? g.rows() : g.cols();
    auto at = [&](int i) { return vertical ? g.at(i, 0) : g.at(0, i); };
    int mode = type > 0 ? 1 : (type < 0 ? -1 : 0);
    int pos = findIn(n, at, key, mode);
    // Positions are 1-based.
    return pos < 0 ? Value::err(kNA) : Value::num(pos + 1);
}

// Search modes 2 and -2: a binary search over values taken as sorted (ascending or descending)
// whether they are or not, as the application does; the last value passed on the way that is
// next smaller or larger is the approximate match.
int binarySearchAt(int n, const std::function<Value(int)>& at, const Value& key, int matchMode, bool descending) {
    int lo = 0, hi = n - 1, best = -1;
    // This is a closed-interval search. An exact hit without wildcards returns at once, and
    // otherwise best keeps the last probe that lies on the side matchMode asks for. Example:
    // ascending [10,20,30,40] with key 25 probes 20, then 30. matchMode -1 gives index 1 (20), and
    // matchMode 1 gives index 2 (30).
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const Value v = at(mid);
        int cmp = compareValues(v, key);
        if (exactMatch(v, key, false)) return mid;
        // A descending line flips the comparison, so "below" always means toward the end of the
        // line.
        if (descending) cmp = -cmp;
        if (cmp < 0) {
            if (matchMode == (descending ? 1 : -1)) best = mid;
            lo = mid + 1;
        } else {
            if (matchMode == (descending ? -1 : 1)) best = mid;
            hi = mid - 1;
        }
    }
    // The result is -1 when no probe fell on the requested side, and also for exact or wildcard
    // modes without a hit.
    return best;
}

Value xmatchAt(Grid& g, const Value& key, int matchMode, int searchMode, int& pos) {
    // The result is always an empty Value, and the position comes back through pos. The line is a
    // column only when the grid has one column. Otherwise its first row is searched.
    const bool vertical = g.cols() == 1;
    const int n = vertical ? g.rows() : g.cols();
    auto at = [&](int i) { return vertical ? g.at(i, 0) : g.at(0, i); };
    // Search modes 2 and -2 use the binary search, and every other value scans linearly.
    if (searchMode == 2 || searchMode == -2) {
        pos = binarySearchAt(n, at, key, matchMode, searchMode < 0);
        return {};
    }
    pos = -1;
    int best = -1;
    for (int k = 0; k < n; ++k) {
        // A negative search mode scans from the end, so the last match wins. Otherwise the first
        // one does.
        int i = searchMode < 0 ? n - 1 - k : k;
        Value v = at(i);
        // Match mode 2 matches text only, by wildcard. The other modes first look for an exact hit
        // without wildcards.
        if (matchMode == 2 ? (key.isText() && v.isText() && wildcardMatch(key.text, v.text)) : exactMatch(v, key, false)) {
            pos = i;
            return {};
        }
        // For nearest matches, best holds the closest comparable value on the requested side, seen
        // so far. The strict comparisons keep the first one found among ties. Example: [5,9,7]
        // with key 8 and mode -1 gives 5, then skips 9, then takes 7, so pos is 2.
        if (matchMode == -1 || matchMode == 1) {
            bool comparable;
            int cmp = sameTypeCompare(v, key, comparable);
            if (!comparable) continue;
            if (matchMode == -1 && cmp < 0 && (best < 0 || compareValues(v, at(best)) > 0)) best = i;
            if (matchMode == 1 && cmp > 0 && (best < 0 || compareValues(v, at(best)) < 0)) best = i;
        }
    }
    pos = best;
    return {};
}

Value xlookup(Call& c) {
    // Unlike VLOOKUP and MATCH, an empty key stays empty and is not searched as 0.
    Value key = c.ev.scalar(c.arg(0));
    if (key.isError()) return key;
    Grid look(c.ev, c.arg(1));
    Grid ret(c.ev, c.arg(2));
    // Match mode defaults to 0 (exact), and search mode defaults to 1 (first to last).
    CALC_NUMBER_OR(mm, 4, 0);
    CALC_NUMBER_OR(sm, 5, 1);
    // A lookup array with several rows and columns gives #VALUE! here, where MATCH gives #N/A.
    if (look.rows() != 1 && look.cols() != 1) return Value::err(kValue);
    int pos;
    xmatchAt(look, key, static_cast<int>(mm), static_cast<int>(sm), pos);
    if (pos < 0) {
        // When nothing is found, the if-not-found argument is returned as given, provided it is
        // present and not empty.
        if (c.count() > 3 && !c.arg(3).isEmpty()) return c.arg(3);
        return Value::err(kNA);
    }
    const bool vertical = look.cols() == 1;
    // A reference as the return array yields a reference to the matching row or column of it,
    // keeping its full width or height. Example: return range B2:D10 with a column lookup and pos
    // 3 gives B5:D5.
    if (ret.isRef()) {
        Area a = ret.area();
        if (vertical) {
            a.rect.row1 += pos;
            a.rect.row2 = a.rect.row1;
        } else {
            a.rect.col1 += pos;
            a.rect.col2 = a.rect.col1;
        }
        return Value::ref(a);
    }
    // An array as the return array yields one value, and empty shows as 0.
    Value v = vertical ? ret.at(pos, 0) : ret.at(0, pos);
    return v.isEmpty() ? Value::num(0) : v;
}

Value xmatch(Call& c) {
    Value key = c.ev.scalar(c.arg(0));
    if (key.isError()) return key;
    Grid look(c.ev, c.arg(1));
    // There is no shape check here, so a grid of several rows and columns is searched along its
    // first row.
    CALC_NUMBER_OR(mm, 2, 0);
    CALC_NUMBER_OR(sm, 3, 1);
    int pos;
    xmatchAt(look, key, static_cast<int>(mm), static_cast<int>(sm), pos);
    return pos < 0 ? Value::err(kNA) : Value::num(pos + 1);
}

Value lookup(Call& c) {
    Value key = c.ev.scalar(c.arg(0));
    if (key.isError()) return key;
    Grid g(c.ev, c.arg(1));
    // LOOKUP(key, array): the first row or column by the array's longer side, the last one as result.
    const bool vertical = c.count() > 2 ? (g.cols() == 1) : (g.rows() >= g.cols());
    const int n = vertical ? g.rows() : g.cols();
    auto at = [&](int i) { return vertical ? g.at(i, 0) : g.at(0, i); };
    // LOOKUP always uses the ascending approximate search.
    int pos = findIn(n, at, key, 1);
    if (pos < 0) return Value::err(kNA);
    if (c.count() > 2) {
        Grid r(c.ev, c.arg(2));
        // A result range that is a single row with several columns is read along that row.
        // Anything else is read down its first column.
        Value v = r.cols() == 1 || r.rows() != 1 ? r.at(pos, 0) : r.at(0, pos);
        return v.isEmpty() ? Value::num(0) : v;
    }
    // The array form takes its result from the last column, or from the last row for a wide array.
    Value v = vertical ? g.at(pos, g.cols() - 1) : g.at(g.rows() - 1, pos);
    return v.isEmpty() ? Value::num(0) : v;
}

Value index(Call& c) {
    const Value& src = c.arg(0);
    // Row and column default to 0, which means the whole column or row. The area defaults to 1.
    CALC_NUMBER_OR(rd, 1, 0);
    CALC_NUMBER_OR(cd, 2, 0);
    CALC_NUMBER_OR(ad, 3, 1);
    int r = static_cast<int>(std::trunc(rd)), col = static_cast<int>(std::trunc(cd)), area = static_cast<int>(std::trunc(ad));
    // Negative indices give #VALUE! before the source is looked at.
    if (r < 0 || col < 0) return Value::err(kValue);
    if (src.isRef()) {
        // The area number is 1-based among the reference's areas.
        if (area < 1 || area > static_cast<int>(src.areas->size())) return Value::err(kRef);
        Area a = (*src.areas)[static_cast<std::size_t>(area - 1)];
        // A single row or column takes one index as its position along it.
        if (c.count() == 2 && a.rect.rows() == 1) std::swap(r, col);
        // An index past the area gives #REF!. Otherwise the reference shrinks to the chosen row
        // and/or column. Example: INDEX(B2:D5, 2, 0) gives B3:D3.
        if (r > a.rect.rows() || col > a.rect.cols()) return Value::err(kRef);
        if (r > 0) a.rect.row1 = a.rect.row2 = a.rect.row1 + r - 1;
        if (col > 0) a.rect.col1 = a.rect.col2 = a.rect.col1 + col - 1;
        return Value::ref(a);
    }
    // An array source gives one value when both indices are set, or when one index is set on a
    // single column or row. Example: INDEX({1;2;3}, 2) gives 2. Otherwise it gives a one-row or
    // one-column slice, or the whole matrix.
    auto m = c.ev.toMatrix(src);
    if (c.count() == 2 && m->rows == 1) std::swap(r, col);
    if (r > m->rows || col > m->cols) return Value::err(kRef);
    if (r > 0 && col > 0) return m->at(r - 1, col - 1);
    if (r > 0 && m->cols == 1) return m->at(r - 1, 0);
    if (col > 0 && m->rows == 1) return m->at(0, col - 1);
    if (r > 0) {
        auto out = std::make_shared<Matrix>(1, m->cols);
        for (int j = 0; j < m->cols; ++j) out->at(0, j) = m->at(r - 1, j);
        return Value::matrix(out);
    }
    if (col > 0) {
        auto out = std::make_shared<Matrix>(m->rows, 1);
        for (int i = 0; i < m->rows; ++i) out->at(i, 0) = m->at(i, col - 1);
        return Value::matrix(out);
    }
    return Value::matrix(m);
}

Value rowOrColumn(Call& c, bool row) {
    // With no argument, the result is the calling cell's own row or column.
    if (!c.has(0)) return Value::num(row ? c.ev.row() : c.ev.col());
    const Value& v = c.arg(0);
    // A value that is not a reference passes its error through, and any other such value gives
    // #VALUE!.
    if (!v.isRef()) return v.isError() ? v : Value::err(kValue);
    // Only the first area of a reference is used.
    const CellRect& r = v.areas->front().rect;
    const int n = row ? r.rows() : r.cols();
    // In array mode, a range of 2 to 99999 rows or columns gives the list of their numbers, so
    // ROW(B3:B5) gives {3;4;5}. Otherwise the result is the first row or column number.
    if (c.ev.arrayMode() && n > 1 && n < 100000) {
        auto m = row ? std::make_shared<Matrix>(n, 1) : std::make_shared<Matrix>(1, n);
        for (int i = 0; i < n; ++i) m->cells[static_cast<std::size_t>(i)] = Value::num((row ? r.row1 : r.col1) + i);
        return Value::matrix(m);
    }
    return Value::num(row ? r.row1 : r.col1);
}
Value rowFn(Call& c) { return rowOrColumn(c, true); }
Value columnFn(Call& c) { return rowOrColumn(c, false); }

Value rowsOrColumns(Call& c, bool rows) {
    const Value& v = c.arg(0);
    if (v.isError()) return v;
    if (v.isRef()) {
        // A reference with several areas gives #REF!. Arrays give their own size, and any other
        // value counts as 1 by 1.
        if (v.areas->size() != 1) return Value::err(kRef);
        const CellRect& r = v.areas->front().rect;
        return Value::num(rows ? r.rows() : r.cols());
    }
    if (v.isArray()) return Value::num(rows ? v.array->rows : v.array->cols);
    return Value::num(1);
}
Value rows(Call& c) { return rowsOrColumns(c, true); }
Value columns(Call& c) { return rowsOrColumns(c, false); }

Value areas(Call& c) {
    const Value& v = c.arg(0);
    if (!v.isRef()) return v.isError() ? v : Value::err(kValue);
    return Value::num(static_cast<double>(v.areas->size()));
}

Value offset(Call& c) {
    const Value& base = c.arg(0);
    if (base.isError()) return base;
    // The base must be a reference with exactly one area.
    if (!base.isRef() || base.areas->size() != 1) return Value::err(kValue);
    CALC_NUMBER(dr, 1);
    CALC_NUMBER(dc, 2);
    Area a = base.areas->front();
    // Height and width default to the base's own size.
    CALC_NUMBER_OR(h, 3, a.rect.rows());
    CALC_NUMBER_OR(w, 4, a.rect.cols());
    int height = static_cast<int>(std::trunc(h)), width = static_cast<int>(std::trunc(w));
    if (height == 0 || width == 0) return Value::err(kRef);
    int r1 = a.rect.row1 + static_cast<int>(std::trunc(dr)), c1 = a.rect.col1 + static_cast<int>(std::trunc(dc));
    // A negative height or width reaches back from the moved corner. Example: base B5, row offset
    // 0, height -3 gives r1 = 5 - 3 + 1 = 3 and height 3, so rows 3 to 5.
    if (height < 0) { r1 += height + 1; height = -height; }
    if (width < 0) { c1 += width + 1; width = -width; }
    CellRect r{r1, c1, r1 + height - 1, c1 + width - 1};
    // A result that leaves the sheet in any direction gives #REF!.
    if (r.row1 < 1 || r.col1 < 1 || r.row2 > kMaxRows || r.col2 > kMaxColumns) return Value::err(kRef);
    return Value::ref({a.sheet, r});
}

Value indirect(Call& c) {
    CALC_TEXT(text, 0);
    bool a1 = true;
    if (c.has(1)) {
        Value e;
        if (!c.ev.toBool(c.ev.scalar(c.arg(1)), a1, e)) return e;
    }
    // Text holding '[' is not parsed. It marks the evaluation as tainted and gives #REF!.
    if (text.find('[') != std::string::npos) {
        c.ev.tainted = true;  // another workbook
        return Value::err(kRef);
    }
    return c.ev.referenceFromText(text, a1);
}

Value address(Call& c) {
    CALC_NUMBER(rd, 0);
    CALC_NUMBER(cd, 1);
    CALC_NUMBER_OR(absd, 2, 1);
    bool a1 = true;
    if (c.has(3)) {
        Value e;
        if (!c.ev.toBool(c.ev.scalar(c.arg(3)), a1, e)) return e;
    }
    // The numbers are truncated. Absolute mode 1 fixes both parts, 2 only the row, 3 only the
    // column, and 4 neither. Anything outside these, or outside the sheet, gives #VALUE!.
    int r = static_cast<int>(std::trunc(rd)), col = static_cast<int>(std::trunc(cd)), abs = static_cast<int>(std::trunc(absd));
    if (r < 1 || col < 1 || r > kMaxRows || col > kMaxColumns || abs < 1 || abs > 4) return Value::err(kValue);
    std::string out;
    if (c.has(4)) {
        CALC_TEXT(sheet, 4);
        // A sheet name is quoted unless it is non-empty and made only of letters, digits, '_' and
        // bytes from 0x80 up. A name that starts with '[' and holds ']' is always left unquoted.
        bool plain = !sheet.empty();
        for (char ch : sheet)
            if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || static_cast<unsigned char>(ch) >= 0x80)) plain = false;
        if (sheet.find(']') != std::string::npos && sheet.front() == '[') plain = true;
        out = (plain ? sheet : "'" + sheet + "'") + "!";
    }
    const bool rowAbs = abs == 1 || abs == 2, colAbs = abs == 1 || abs == 3;
    if (a1) {
        out += (colAbs ? "$" : "") + columnLetters(col) + (rowAbs ? "$" : "") + std::to_string(r);
    } else {
        // Relative R1C1 parts put the number itself in brackets. ADDRESS(3,2,4,FALSE) gives
        // "R[3]C[2]".
        out += rowAbs ? "R" + std::to_string(r) : "R[" + std::to_string(r) + "]";
        out += colAbs ? "C" + std::to_string(col) : "C[" + std::to_string(col) + "]";
    }
    return Value::str(out);
}

Value transpose(Call& c) {
    auto m = c.ev.toMatrix(c.arg(0));
    // The output has the input's dimensions swapped, so a 2x3 array becomes 3x2.
    auto out = std::make_shared<Matrix>(m->cols, m->rows);
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j) out->at(j, i) = m->at(i, j);
    return Value::matrix(out);
}

Value hyperlink(Call& c) {
    // Only the display value matters to the calculation. It is the second argument when given,
    // else the link text.
    if (c.has(1)) return c.ev.scalar(c.arg(1));
    return c.ev.scalar(c.arg(0));
}

}  // namespace

// Each entry gives the name, its handler, the minimum and maximum argument counts, and optional
// flags.
void addLookupFunctions(std::vector<FunctionInfo>& table) {
    table.insert(table.end(), {
        {"VLOOKUP", vlookup, 3, 4},
        {"HLOOKUP", hlookup, 3, 4},
        {"LOOKUP", lookup, 2, 3},
        {"MATCH", match, 2, 3, kArrayArgs},
        {"XLOOKUP", xlookup, 3, 6, kArrayArgs},
        {"XMATCH", xmatch, 2, 4, kArrayArgs},
        {"INDEX", index, 2, 4},
        {"CHOOSE", nullptr, 2, 255},
        {"ROW", rowFn, 0, 1},
        {"COLUMN", columnFn, 0, 1},
        {"ROWS", rows, 1, 1},
        {"COLUMNS", columns, 1, 1},
        {"AREAS", areas, 1, 1},
        {"OFFSET", offset, 3, 5, kDynamicRef},
        {"INDIRECT", indirect, 1, 2, kDynamicRef},
        {"ADDRESS", address, 2, 5},
        {"TRANSPOSE", transpose, 1, 1, kArrayArgs},
        {"HYPERLINK", hyperlink, 1, 2},
    });
}

}  // namespace lorvane::sheet::calc
