/*
 * Builds one table of every function from the six family registrars and answers lookups by name or
 * by id, next to the helpers the families share. The table is a function-local static, so the
 * first call to findFunction, functionAt or functionNames builds it. An id is the function's index
 * in the table's vector, and the name map points back to those indices. collectNumbers and
 * collectNumbersA walk the arguments through the evaluator's forEach and stop at the first error.
 * roundTo, criteriaMask and sumRangeLike serve rounding and the conditional aggregates, and the
 * UTF-8 helpers count characters by skipping continuation bytes.
 */
#include "spreadsheet/calc/Functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// Registration order fixes the ids. Each family appends to the same vector, so a function's id
// depends on how many functions the earlier families registered.
struct Table {
    std::vector<FunctionInfo> functions;
    std::unordered_map<std::string, int> byName;
    Table() {
        addMathFunctions(functions);
        addStatisticsFunctions(functions);
        addLookupFunctions(functions);
        addTextFunctions(functions);
        addDateFunctions(functions);
        addLogicFunctions(functions);
        // emplace keeps the first entry when a name repeats. A duplicate name then resolves to the
        // earlier function, while the later one stays in the vector and in functionNames.
        for (std::size_t i = 0; i < functions.size(); ++i) byName.emplace(functions[i].name, static_cast<int>(i));
    }
};

const Table& table() {
    // The table is built once, on the first call, and C++ makes initialisation of a function-local
    // static thread-safe.
    static const Table t;
    return t;
}

}  // namespace

int findFunction(std::string_view name) {
    // The key is uppercased and the map compares exactly, so only names registered in upper case
    // can ever match.
    std::string upper = upperText(name);
    // The longest prefix is tried first and only one prefix is removed. "_xlfn._xlws.sort" becomes
    // "SORT", while stripping "_XLFN." alone would have left "_XLWS.SORT".
    for (std::string_view prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLWS."})
        if (std::string_view(upper).starts_with(prefix)) {
            upper.erase(0, prefix.size());
            break;
        }
    const auto& t = table();
    auto it = t.byName.find(upper);
    return it == t.byName.end() ? -1 : it->second;
}

// There is no bounds check, so id must come from findFunction and must not be -1.
const FunctionInfo& functionAt(int id) { return table().functions[static_cast<std::size_t>(id)]; }

std::vector<std::string> functionNames() {
    std::vector<std::string> out;
    for (const auto& f : table().functions) out.emplace_back(f.name);
    return out;
}

Value collectNumbers(Call& c, std::vector<double>& out, std::size_t from) {
    Value error;
    // The outer loop stops after the first argument that produced an error. Inside the lambda, the
    // early return skips the rest of that argument's values.
    for (std::size_t i = from; i < c.count() && error.isEmpty(); ++i) {
        c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
            if (!error.isEmpty()) return;
            switch (v.type) {
            case Value::Type::Number: out.push_back(v.number); break;
            case Value::Type::Error: error = v; break;
            case Value::Type::Boolean:
                // Booleans count only when given directly. A TRUE reached through a reference or
                // an array is skipped.
                if (direct) out.push_back(v.number);
                break;
            case Value::Type::Text:
                if (direct) {
                    double d;
                    // A direct text "3" adds 3. A direct text "abc" sets #VALUE!, which ends the
                    // collection.
                    if (parseNumberText(v.text, d)) out.push_back(d);
                    else error = Value::err(kValue);
                }
                break;
            default: break;
            }
        });
    }
    return error;
}

// Unlike collectNumbers, this also takes booleans found in references and counts referenced text
// as 0. Direct text must still parse, and collection always starts at argument 0.
Value collectNumbersA(Call& c, std::vector<double>& out) {
    Value error;
    for (std::size_t i = 0; i < c.count() && error.isEmpty(); ++i) {
        c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
            if (!error.isEmpty()) return;
            switch (v.type) {
            case Value::Type::Number:
            case Value::Type::Boolean: out.push_back(v.number); break;
            case Value::Type::Error: error = v; break;
            case Value::Type::Text:
                if (direct) {
                    double d;
                    if (parseNumberText(v.text, d)) out.push_back(d);
                    else error = Value::err(kValue);
                } else {
                    out.push_back(0);
                }
                break;
            default: break;
            }
        });
    }
    return error;
}

double roundTo(double x, int digits, int mode) {
    if (!std::isfinite(x)) return x;
    // Clamping keeps pow(10, digits) inside the range of a double.
    digits = std::clamp(digits, -308, 308);
    auto normalise = [](double y) {
        char buf[40];
        // Reprinting with 15 significant digits drops representation noise. For 2.675 at 2 digits,
        // the scaled value is at or just below 267.5, and it reads back as 267.5, so the result is
        // 2.68.
        std::snprintf(buf, sizeof buf, "%.15g", y);
        return std::strtod(buf, nullptr);
    };
    auto apply = [mode](double y) {
        double a = std::fabs(y);
        // Mode 0 adds a half to the magnitude and floors it, so halves move away from zero: -2.5
        // gives -3. Mode 1 takes the ceiling of the magnitude and mode -1 its floor, and copysign
        // restores the sign.
        double r = mode == 0 ? std::floor(a + 0.5) : (mode > 0 ? std::ceil(a) : std::floor(a));
        return std::copysign(r, y);
    };
    // Reading the scaled number to 15 digits matters only near the point where it rounds the
    // other way; elsewhere (most calls) the costly text round trip is skipped.
    auto settled = [mode](double y) {
        double a = std::fabs(y);
        // Magnitudes of 1e15 or more always take the text round trip.
        if (a >= 1e15) return false;
        double frac = a - std::floor(a);
        // The margin grows with the magnitude. At a = 1000 it is 1e-10, so a fraction of
        // 0.50000000005 still counts as near the half.
        double margin = 1e-13 * std::max(1.0, a);
        if (mode == 0) return std::fabs(frac - 0.5) > margin;
        // For up and down, the risky values lie just beside a whole number, where noise would make
        // ceil or floor jump a full unit. An exact whole number is already settled.
        return frac == 0 || (frac > margin && 1 - frac > margin);
    };
    if (digits >= 0) {
        double p = std::pow(10.0, digits);
        double y = x * p;
        if (!settled(y)) y = normalise(y);
        // At 1e17 or more no fractional digits are left, so x is returned unrounded. This also
        // catches x * p overflowing to infinity.
        if (std::fabs(y) >= 1e17) return x;
        return apply(y) / p;
    }
    // Negative digits divide instead, so rounding lands on tens or hundreds. roundTo(1250, -2, 0)
    // gives y = 12.5, which is near the half, so it is normalised to 12.5, rounded to 13, and 1300
    // is returned.
    double q = std::pow(10.0, -digits);
    double y = x / q;
    return apply(settled(y) ? y : normalise(y)) * q;
}

// The range summed by SUMIF/AVERAGEIF: its own shape or that of the criteria range.
std::shared_ptr<Matrix> sumRangeLike(Call& c, std::size_t index, const Matrix& shape) {
    Value v = c.arg(index);
    // A single-area reference keeps its top-left cell and takes the criteria range's rows and
    // columns, capped at the sheet limits. With sum range A1 and criteria B1:B10 it reads A1:A10.
    // Arrays and multi-area references are converted unchanged.
    if (v.isRef() && v.areas->size() == 1) {
        Area a = v.areas->front();
        a.rect.row2 = std::min(kMaxRows, a.rect.row1 + shape.rows - 1);
        a.rect.col2 = std::min(kMaxColumns, a.rect.col1 + shape.cols - 1);
        return c.ev.toMatrix(Value::ref(a));
    }
    return c.ev.toMatrix(v);
}

// The mask starts with every cell set, and each (range, criterion) pair clears cells, so the
// result is the AND of all criteria. A trailing argument with no partner is ignored by the i + 1 <
// count test. The function returns false only for a size mismatch.
bool criteriaMask(Call& c, std::size_t first, const Matrix* shape, std::vector<char>& mask, Value& error) {
    bool started = false;
    std::shared_ptr<Matrix> firstRange;  // the shape when none was given: alive until the mask is made
    for (std::size_t i = first; i + 1 < c.count(); i += 2) {
        auto range = c.ev.toMatrix(c.arg(i));
        if (shape && (range->rows != shape->rows || range->cols != shape->cols)) {
            // A criteria range of another size than the one summed; whole columns are cut at
            // each sheet's last row, so those may differ.
            bool wholeColumn = c.arg(i).isRef() && c.arg(i).areas->front().rect.row2 == kMaxRows;
            if (!wholeColumn) {
                error = Value::err(kValue);
                return false;
            }
        }
        if (!shape) {
            // With no shape given, the first criteria range becomes the shape. firstRange keeps it
            // alive, because shape points into it.
            firstRange = range;
            shape = firstRange.get();
        }
        Value crit = c.ev.scalar(c.arg(i + 1));
        Criterion criterion(crit);
        if (!started) {
            mask.assign(shape->cells.size(), 1);
            started = true;
        }
        for (int r = 0; r < shape->rows; ++r)
            for (int col = 0; col < shape->cols; ++col) {
                std::size_t k = static_cast<std::size_t>(r) * shape->cols + col;
                if (!mask[k]) continue;
                // Cells beyond a smaller whole-column criteria range are tested as empty values.
                const Value& v = (r < range->rows && col < range->cols) ? range->at(r, col) : Value();
                if (!criterion.matches(v)) mask[k] = 0;
            }
    }
    // With no pairs but a given shape, every cell stays selected. With neither, mask is left as it
    // was.
    if (!started && shape) mask.assign(shape->cells.size(), 1);
    return true;
}

std::vector<std::string> utf8Chars(std::string_view s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (char ch : s)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace lorvane::sheet::calc
