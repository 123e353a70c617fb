// Logic (AND, OR, NOT and the lazy IF family the evaluator runs itself) and information (IS..., N, T, NA).
#include <cmath>

#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// Every value of every argument is folded. Numbers and booleans count as nonzero or not, and
// direct "TRUE"/"FALSE" text counts in any case, while other direct text gives #VALUE!. Referenced
// text and empty values are skipped. XOR is true for an odd number of trues. The first error wins,
// and if nothing was counted the result is #VALUE!, as for AND over a range holding only text.
Value andOr(Call& c, int kind /*0 and, 1 or, 2 xor*/) {
    bool any = false;
    bool result = kind == 0;
    Value error;
    for (std::size_t i = 0; i < c.count() && error.isEmpty(); ++i)
        c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
            if (!error.isEmpty()) return;
            bool b;
            switch (v.type) {
            case Value::Type::Error: error = v; return;
            case Value::Type::Number:
            case Value::Type::Boolean: b = v.number != 0; break;
            case Value::Type::Text:
                if (!direct) return;
                if (textEqualNoCase(v.text, "TRUE")) b = true;
                else if (textEqualNoCase(v.text, "FALSE")) b = false;
                else { error = Value::err(kValue); return; }
                break;
            default: return;
            }
            any = true;
            if (kind == 0) result = result && b;
            else if (kind == 1) result = result || b;
            else result = result != b;
        });
    if (!error.isEmpty()) return error;
    if (!any) return Value::err(kValue);
    return Value::boolean(result);
}
Value andFn(Call& c) { return andOr(c, 0); }
Value orFn(Call& c) { return andOr(c, 1); }
Value xorFn(Call& c) { return andOr(c, 2); }

Value notFn(Call& c) {
    bool b;
    if (Value e; !c.ev.toBool(c.ev.scalar(c.arg(0)), b, e)) return e;
    return Value::boolean(!b);
}
Value trueFn(Call&) { return Value::boolean(true); }
Value falseFn(Call&) { return Value::boolean(false); }

// IS... over one value, or element by element over an array (or a range in array formulas).
template <bool (*Test)(const Value&)>
Value isFn(Call& c) {
    const Value& v = c.arg(0);
    // Arrays, and references only in array mode, are tested cell by cell. A matrix of one cell
    // falls through to the scalar test.
    if (v.isArray() || (c.ev.arrayMode() && v.isRef())) {
        auto m = c.ev.toMatrix(v);
        if (m->cells.size() > 1) {
            auto out = std::make_shared<Matrix>(m->rows, m->cols);
            for (std::size_t i = 0; i < m->cells.size(); ++i) out->cells[i] = Value::boolean(Test(m->cells[i]));
            return Value::matrix(out);
        }
    }
    return Value::boolean(Test(c.ev.scalar(v)));
}
bool isBlank(const Value& v) { return v.isEmpty(); }
bool isNumber(const Value& v) { return v.isNumber(); }
bool isText(const Value& v) { return v.isText(); }
bool isNonText(const Value& v) { return !v.isText(); }
bool isLogical(const Value& v) { return v.isBool(); }
bool isError(const Value& v) { return v.isError(); }
// ISERR is true for every error except #N/A.
bool isErr(const Value& v) { return v.isError() && v.error != kNA; }
bool isNa(const Value& v) { return v.isError() && v.error == kNA; }

Value isblank(Call& c) { return isFn<isBlank>(c); }

// The raw argument is tested before any reduction, so only a reference itself gives TRUE.
Value isref(Call& c) { return Value::boolean(c.arg(0).isRef()); }

Value parity(Call& c, bool even) {
    CALC_NUMBER(x, 0);
    // The number is truncated toward zero first. ISODD(-3.7) tests -3, and -3 % 2 is -1, not 0, so
    // the result is odd.
    long long n = static_cast<long long>(std::trunc(x));
    return Value::boolean((n % 2 == 0) == even);
}
Value iseven(Call& c) { return parity(c, true); }
Value isodd(Call& c) { return parity(c, false); }

Value isformula(Call& c) {
    const Value& v = c.arg(0);
    // Only the top-left cell of the first area is looked at. A sheet index outside the book gives
    // #REF!, and a cell with no stored entry gives FALSE.
    if (!v.isRef()) return Value::err(kValue);
    const Area& a = v.areas->front();
    const BookData& book = c.ev.book();
    if (a.sheet < 0 || a.sheet >= static_cast<int>(book.sheets.size())) return Value::err(kRef);
    const Cell* cell = book.sheets[a.sheet]->find(a.rect.row1, a.rect.col1);
    return Value::boolean(cell && cell->formula);
}

Value n(Call& c) {
    Value v = c.ev.scalar(c.arg(0));
    switch (v.type) {
    case Value::Type::Number:
    // Booleans become their number, errors pass through, and text and empty become 0.
    case Value::Type::Boolean: return Value::num(v.number);
    case Value::Type::Error: return v;
    default: return Value::num(0);
    }
}
Value t(Call& c) {
    // A range gives its first cell, not the cell of this row.
    Value v;
    if (const Value& arg = c.arg(0); arg.isRef()) {
        const Area& a = arg.areas->front();
        v = c.ev.cellValue(a.sheet, a.rect.row1, a.rect.col1);
    } else {
        v = c.ev.scalar(arg);
    }
    // Errors pass through. Numbers, booleans and empty values give empty text.
    if (v.isError()) return v;
    return Value::str(v.isText() ? v.text : "");
}
Value na(Call&) { return Value::err(kNA); }

Value errorType(Call& c) {
    Value v = c.ev.scalar(c.arg(0));
    // A value that is not an error gives #N/A. Error codes not listed map to 3, the same as
    // #VALUE!.
    if (!v.isError()) return Value::err(kNA);
    switch (v.error) {
    case kNull: return Value::num(1);
    case kDiv0: return Value::num(2);
    case kValue: return Value::num(3);
    case kRef: return Value::num(4);
    case kName: return Value::num(5);
    case kNum: return Value::num(6);
    case kNA: return Value::num(7);
    case kGettingData: return Value::num(8);
    default: return Value::num(3);
    }
}
Value type(Call& c) {
    const Value& raw = c.arg(0);
    // The raw argument is checked first: an array gives 64, and a reference with several areas
    // gives 16, the same code as an error value. After reduction, empty values and numbers both
    // give 1.
    if (raw.isArray()) return Value::num(64);
    if (raw.isRef() && (raw.areas->size() > 1)) return Value::num(16);
    Value v = c.ev.scalar(raw);
    switch (v.type) {
    case Value::Type::Text: return Value::num(2);
    case Value::Type::Boolean: return Value::num(4);
    case Value::Type::Error: return Value::num(16);
    default: return Value::num(1);
    }
}

}  // namespace

void addLogicFunctions(std::vector<FunctionInfo>& table) {
    // The IF family is registered with a null implementation, so findFunction resolves these names
    // and their argument limits are on record while the evaluator runs them itself.
    table.insert(table.end(), {
        {"IF", nullptr, 1, 3},
        {"IFS", nullptr, 2, 254},
        {"IFERROR", nullptr, 2, 2},
        {"IFNA", nullptr, 2, 2},
        {"SWITCH", nullptr, 3, 254},
        {"AND", andFn, 1, 255},
        {"OR", orFn, 1, 255},
        {"XOR", xorFn, 1, 255},
        {"NOT", notFn, 1, 1},
        {"TRUE", trueFn, 0, 0},
        {"FALSE", falseFn, 0, 0},
        {"ISBLANK", isblank, 1, 1},
        {"ISNUMBER", isFn<isNumber>, 1, 1},
        {"ISTEXT", isFn<isText>, 1, 1},
        {"ISNONTEXT", isFn<isNonText>, 1, 1},
        {"ISLOGICAL", isFn<isLogical>, 1, 1},
        {"ISERROR", isFn<isError>, 1, 1},
        {"ISERR", isFn<isErr>, 1, 1},
        {"ISNA", isFn<isNa>, 1, 1},
        {"ISREF", isref, 1, 1},
        {"ISEVEN", iseven, 1, 1},
        {"ISODD", isodd, 1, 1},
        {"ISFORMULA", isformula, 1, 1},
        {"N", n, 1, 1},
        {"T", t, 1, 1},
        {"NA", na, 0, 0},
        {"ERROR.TYPE", errorType, 1, 1},
        {"TYPE", type, 1, 1},
    });
}

}  // namespace lorvane::sheet::calc
