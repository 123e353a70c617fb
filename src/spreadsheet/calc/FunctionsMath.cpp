// Arithmetic, rounding and trigonometry; SUM and its conditional forms.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// A non-empty Value from collectNumbers is an error, and it is returned before any summing.
Value sum(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    double s = 0;
    for (double x : xs) s += x;
    return numberResult(s);
}

Value product(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    // With no numbers at all, the result is 0, not the empty product 1.
    if (xs.empty()) return Value::num(0);
    double p = 1;
    for (double x : xs) p *= x;
    return numberResult(p);
}

Value sumsq(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    double s = 0;
    for (double x : xs) s += x * x;
    return numberResult(s);
}

// The criterion is tested on the cells of the first range. Matching cells add the value at the
// same position of the sum range when one is given, otherwise their own value.
Value conditionalSum(Call& c, bool average) {
    auto range = c.ev.toMatrix(c.arg(0));
    Criterion crit(c.ev.scalar(c.arg(1)));
    auto values = c.has(2) ? sumRangeLike(c, 2, *range) : range;
    double s = 0;
    int n = 0;
    for (int r = 0; r < range->rows; ++r)
        for (int col = 0; col < range->cols; ++col) {
            if (!crit.matches(range->at(r, col))) continue;
            // A matched position outside the sum range is skipped. An error there is returned, and
            // a value that is not a number is ignored.
            if (r >= values->rows || col >= values->cols) continue;
            const Value& v = values->at(r, col);
            if (v.isError()) return v;
            if (v.isNumber()) {
                s += v.number;
                ++n;
            }
        }
    // With average set, the result is the mean of the numbers added, or #DIV/0! when none matched.
    if (average) return n ? numberResult(s / n) : Value::err(kDiv0);
    return numberResult(s);
}

Value sumif(Call& c) { return conditionalSum(c, false); }

Value sumifs(Call& c) {
    auto values = c.ev.toMatrix(c.arg(0));
    std::vector<char> mask;
    Value error;
    // The criteria pairs start at argument 1. The mask has one entry for each cell of values, in
    // the order of its cells.
    if (!criteriaMask(c, 1, values.get(), mask, error)) return error;
    double s = 0;
    for (std::size_t i = 0; i < values->cells.size(); ++i) {
        if (!mask[i]) continue;
        const Value& v = values->cells[i];
        if (v.isError()) return v;
        if (v.isNumber()) s += v.number;
    }
    return numberResult(s);
}

Value sumproduct(Call& c) {
    std::vector<std::shared_ptr<Matrix>> ms;
    for (std::size_t i = 0; i < c.count(); ++i) {
        ms.push_back(c.ev.toMatrix(c.arg(i)));
        // Every argument must have the first one's dimensions, otherwise #VALUE!.
        if (ms.back()->rows != ms.front()->rows || ms.back()->cols != ms.front()->cols) return Value::err(kValue);
    }
    // Single cells are values, and a text among them is no number.
    const bool allSingle = ms.front()->cells.size() == 1;
    double s = 0;
    for (std::size_t k = 0; k < ms.front()->cells.size(); ++k) {
        double p = 1;
        for (const auto& m : ms) {
            const Value& v = m->cells[k];
            if (v.isError()) return v;
            if (allSingle && v.isText()) return Value::err(kValue);
            // Inside arrays, text and empty cells count as 0. SUMPRODUCT({1,2},{3,"a"}) gives 1*3
            // + 2*0 = 3.
            p *= v.isNumber() ? v.number : 0.0;
        }
        s += p;
    }
    return numberResult(s);
}

// SUMX2MY2, SUMX2PY2, SUMXMY2
template <int Kind>
Value sumOfPairs(Call& c) {
    auto a = c.ev.toMatrix(c.arg(0)), b = c.ev.toMatrix(c.arg(1));
    // Kind 0 adds x²-y², Kind 1 adds x²+y², and Kind 2 adds (x-y)². Both arguments must have the
    // same number of cells, otherwise #N/A.
    if (a->cells.size() != b->cells.size()) return Value::err(kNA);
    double s = 0;
    int pairs = 0;
    for (std::size_t k = 0; k < a->cells.size(); ++k) {
        const Value &x = a->cells[k], &y = b->cells[k];
        if (x.isError()) return x;
        if (y.isError()) return y;
        // A pair in which either side is not a number is skipped. Example: {1,2} and {3,"a"} with
        // Kind 2 give (1-3)² = 4.
        if (!x.isNumber() || !y.isNumber()) continue;
        ++pairs;
        if (Kind == 0) s += x.number * x.number - y.number * y.number;
        else if (Kind == 1) s += x.number * x.number + y.number * y.number;
        else s += (x.number - y.number) * (x.number - y.number);
    }
    if (pairs == 0) return Value::err(kDiv0);  // no pair of numbers at all
    return numberResult(s);
}

Value roundWith(Call& c, int mode) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(d, 1, 0);
    // The digit count is truncated. The mode passed to roundTo is 0 for ROUND, 1 for ROUNDUP and
    // -1 for ROUNDDOWN.
    return numberResult(roundTo(x, static_cast<int>(std::trunc(d)), mode));
}
Value round(Call& c) { return roundWith(c, 0); }
Value roundup(Call& c) { return roundWith(c, 1); }
Value rounddown(Call& c) { return roundWith(c, -1); }

Value intFn(Call& c) {
    CALC_NUMBER(x, 0);
    // INT rounds toward minus infinity, so -2.5 gives -3, while TRUNC(-2.5) gives -2.
    return Value::num(std::floor(x));
}
Value trunc(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(d, 1, 0);
    // TRUNC uses the same rounding as ROUNDDOWN.
    return numberResult(roundTo(x, static_cast<int>(std::trunc(d)), -1));
}
Value absFn(Call& c) {
    CALC_NUMBER(x, 0);
    return Value::num(std::fabs(x));
}
Value sign(Call& c) {
    CALC_NUMBER(x, 0);
    return Value::num(x > 0 ? 1 : (x < 0 ? -1 : 0));
}
Value mod(Call& c) {
    CALC_NUMBER(n, 0);
    CALC_NUMBER(d, 1);
    if (d == 0) return Value::err(kDiv0);
    // This is a floored modulo, so the result takes the divisor's sign. MOD(-7,3) gives -7 -
    // 3*floor(-2.33) = -7 + 9 = 2.
    double m = n - d * std::floor(n / d);
    // A remainder within a relative 1e-12 of the divisor comes from floating-point error and is
    // set to 0.
    if (std::fabs(m - d) < 1e-12 * std::fabs(d)) m = 0;
    return numberResult(m);
}
Value quotient(Call& c) {
    CALC_NUMBER(n, 0);
    CALC_NUMBER(d, 1);
    if (d == 0) return Value::err(kDiv0);
    // The quotient is cut toward zero, so QUOTIENT(-7,2) gives -3.
    return numberResult(std::trunc(n / d));
}
Value power(Call& c) {
    CALC_NUMBER(a, 0);
    CALC_NUMBER(b, 1);
    // 0^0 gives #NUM!, and 0 to a negative power gives #DIV/0!.
    if (a == 0 && b == 0) return Value::err(kNum);
    if (a == 0 && b < 0) return Value::err(kDiv0);
    return numberResult(std::pow(a, b));
}
Value sqrtFn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < 0) return Value::err(kNum);
    return Value::num(std::sqrt(x));
}
Value sqrtpi(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < 0) return Value::err(kNum);
    return Value::num(std::sqrt(x * M_PI));
}

// CEILING(x, sig) and FLOOR(x, sig): multiples of sig away from / toward zero.
Value ceilingFloor(Call& c, bool up) {
    CALC_NUMBER(x, 0);
    // The significance defaults to -1 for negative x and to 1 otherwise.
    CALC_NUMBER_OR(sig, 1, x < 0 ? -1 : 1);
    // The checks run in order. FLOOR with significance 0 and non-zero x gives #DIV/0!. Then zero x
    // or zero significance gives 0. Then positive x with negative significance gives #NUM!.
    if (sig == 0 && !up && x != 0) return Value::err(kDiv0);
    if (x == 0 || sig == 0) return Value::num(0);
    if (x > 0 && sig < 0) return Value::err(kNum);
    double q = x / sig;
    // The 1e-12 nudge stops a quotient such as 2.0000000000001 from floating-point error moving to
    // the next multiple. Example: FLOOR(-2.5,-1) has q = 2.5 and gives -2, and CEILING(-2.5,-1)
    // gives -3.
    double r = up ? std::ceil(q - 1e-12) : std::floor(q + 1e-12);
    return numberResult(r * sig);
}
Value ceiling(Call& c) { return ceilingFloor(c, true); }
Value floorFn(Call& c) { return ceilingFloor(c, false); }
// CEILING.MATH / FLOOR.MATH / .PRECISE / ISO.CEILING: toward +inf / -inf by |sig| (mode flips negatives).
Value ceilingMath(Call& c, bool up) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(sig, 1, 1);
    CALC_NUMBER_OR(mode, 2, 0);
    // Only the size of the significance counts. CEILING.PRECISE, FLOOR.PRECISE and ISO.CEILING
    // accept two arguments, so their mode stays 0.
    sig = std::fabs(sig);
    if (sig == 0) return Value::num(0);
    double q = x / sig;
    double r;
    // A non-zero mode reverses the direction for negative x. CEILING.MATH(-2.5,1,1) gives -3, and
    // with mode 0 it gives -2.
    if (x < 0 && mode != 0) r = up ? std::floor(q + 1e-12) : std::ceil(q - 1e-12);
    else r = up ? std::ceil(q - 1e-12) : std::floor(q + 1e-12);
    return numberResult(r * sig);
}
Value ceilingMathUp(Call& c) { return ceilingMath(c, true); }
Value floorMath(Call& c) { return ceilingMath(c, false); }
Value mround(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER(m, 1);
    if (m == 0) return Value::num(0);
    // The number and the multiple must have the same sign. MROUND(10,3) rounds 3.33 to 3 and gives
    // 9.
    if ((x > 0 && m < 0) || (x < 0 && m > 0)) return Value::err(kNum);
    return numberResult(roundTo(x / m, 0, 0) * m);
}
Value even(Call& c) {
    CALC_NUMBER(x, 0);
    // EVEN rounds away from zero: EVEN(-1.5) gives ceil(0.75)*2 = 2 and then -2.
    double r = std::ceil(std::fabs(x) / 2 - 1e-12) * 2;
    return Value::num(std::copysign(r, x));
}
Value odd(Call& c) {
    CALC_NUMBER(x, 0);
    double a = std::ceil(std::fabs(x) - 1e-12);
    // Even magnitudes move up to the next odd one, so ODD(2) gives 3 and ODD(0) gives 1.
    if (std::fmod(a, 2) == 0) a += 1;
    return Value::num(x < 0 ? -a : a);
}

template <double (*F)(double)>
Value unaryMath(Call& c) {
    CALC_NUMBER(x, 0);
    // The result goes through numberResult, unlike the functions below that check their domain
    // first and build the Value directly.
    return numberResult(F(x));
}
double degrees(double x) { return x * 180.0 / M_PI; }
double radians(double x) { return x * M_PI / 180.0; }

Value ln(Call& c) {
    CALC_NUMBER(x, 0);
    if (x <= 0) return Value::err(kNum);
    return Value::num(std::log(x));
}
Value log10Fn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x <= 0) return Value::err(kNum);
    return Value::num(std::log10(x));
}
Value logFn(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(b, 1, 10);
    if (x <= 0 || b <= 0) return Value::err(kNum);
    // Base 1 gives #DIV/0!, because log(1) is 0.
    if (b == 1) return Value::err(kDiv0);
    return numberResult(std::log(x) / std::log(b));
}
Value asinFn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < -1 || x > 1) return Value::err(kNum);
    return Value::num(std::asin(x));
}
Value acosFn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < -1 || x > 1) return Value::err(kNum);
    return Value::num(std::acos(x));
}
Value acoshFn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < 1) return Value::err(kNum);
    return Value::num(std::acosh(x));
}
Value atanhFn(Call& c) {
    CALC_NUMBER(x, 0);
    if (x <= -1 || x >= 1) return Value::err(kNum);
    return Value::num(std::atanh(x));
}
Value atan2Fn(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER(y, 1);
    if (x == 0 && y == 0) return Value::err(kDiv0);
    // The arguments come in x, y order and are handed to std::atan2 as (y, x).
    return Value::num(std::atan2(y, x));
}
Value pi(Call&) { return Value::num(M_PI); }

Value fact(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < 0) return Value::err(kNum);
    double r = 1;
    // The loop runs to floor(x), so FACT(5.9) gives 120, and values below 2 give 1.
    for (int i = 2; i <= static_cast<int>(std::floor(x)); ++i) r *= i;
    return numberResult(r);
}
Value factdouble(Call& c) {
    CALC_NUMBER(x, 0);
    if (x < -1) return Value::err(kNum);
    double r = 1;
    // The product steps down by 2 from floor(x): 7 gives 7*5*3 = 105, and 0 or -1 give 1.
    for (int i = static_cast<int>(std::floor(x)); i > 1; i -= 2) r *= i;
    return numberResult(r);
}
double combinations(double n, double k) {
    double r = 1;
    // This is the multiplicative form, one factor per step, rounded at the end. For n=5, k=2 the
    // steps give 4, then 4*5/2 = 10.
    for (int i = 1; i <= static_cast<int>(k); ++i) r = r * (n - k + i) / i;
    return std::round(r);
}
Value combin(Call& c) {
    CALC_NUMBER(n, 0);
    CALC_NUMBER(k, 1);
    n = std::trunc(n);
    k = std::trunc(k);
    if (n < 0 || k < 0 || k > n) return Value::err(kNum);
    return numberResult(combinations(n, k));
}
Value permut(Call& c) {
    CALC_NUMBER(n, 0);
    CALC_NUMBER(k, 1);
    n = std::trunc(n);
    k = std::trunc(k);
    if (n < 0 || k < 0 || k > n) return Value::err(kNum);
    double r = 1;
    // The result is n*(n-1)*...*(n-k+1), so PERMUT(5,2) gives 20.
    for (int i = 0; i < static_cast<int>(k); ++i) r *= n - i;
    return numberResult(r);
}
Value gcd(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    long long g = 0;
    for (double x : xs) {
        if (x < 0) return Value::err(kNum);
        // Numbers are truncated to integers. The fold starts at 0 so the first number becomes the
        // running value.
        g = std::gcd(g, static_cast<long long>(x));
    }
    return Value::num(static_cast<double>(g));
}
Value lcm(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    long long l = 1;
    for (double x : xs) {
        if (x < 0) return Value::err(kNum);
        // Any zero makes the result 0. With no numbers, the result is 1.
        if (static_cast<long long>(x) == 0) return Value::num(0);
        l = std::lcm(l, static_cast<long long>(x));
    }
    return Value::num(static_cast<double>(l));
}
Value multinomial(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    double total = 0, r = 1;
    for (double x : xs) {
        if (x < 0) return Value::err(kNum);
        x = std::trunc(x);
        // The product of binomials C(a,a)*C(a+b,b)*... equals (a+b+...)!/(a!b!...). For 2 and 3
        // this gives 1*C(5,3) = 10.
        r *= combinations(total + x, x);
        total += x;
    }
    return numberResult(r);
}

std::mt19937_64& rng() {
    // One generator, seeded once from random_device on first use, serves both RAND and
    // RANDBETWEEN.
    static std::mt19937_64 g{std::random_device{}()};
    return g;
}
Value rand(Call&) { return Value::num(std::uniform_real_distribution<double>(0.0, 1.0)(rng())); }
Value randbetween(Call& c) {
    CALC_NUMBER(lo, 0);
    CALC_NUMBER(hi, 1);
    // The bounds are rounded inward, so RANDBETWEEN(1.2, 3.8) draws from 2 and 3.
    lo = std::ceil(lo);
    hi = std::floor(hi);
    if (lo > hi) return Value::err(kNum);
    return Value::num(std::floor(lo + std::uniform_real_distribution<double>(0.0, 1.0)(rng()) * (hi - lo + 1)));
}

// SUBTOTAL: the cells of its references, leaving out other SUBTOTAL results (and hidden rows for 101..111).
Value subtotal(Call& c) {
    CALC_NUMBER(f, 0);
    // The function number is truncated, and 101 to 111 select the same functions as 1 to 11 but
    // skip hidden rows.
    int fn = static_cast<int>(f);
    const bool skipHidden = fn > 100;
    if (skipHidden) fn -= 100;
    if (fn < 1 || fn > 11) return Value::err(kValue);
    const BookData& book = c.ev.book();
    std::vector<double> xs;
    std::size_t counted = 0;  // COUNTA
    for (std::size_t i = 1; i < c.count(); ++i) {
        const Value& arg = c.arg(i);
        // Every argument after the first must be a reference.
        if (!arg.isRef()) return Value::err(kValue);
        for (const Area& a : *arg.areas) {
            if (a.sheet < 0 || a.sheet >= static_cast<int>(book.sheets.size())) return Value::err(kRef);
            const SheetData& s = *book.sheets[a.sheet];
            // Rows past the sheet's stored rows are not visited. Only cells stored in each row are
            // read.
            const int last = std::min(a.rect.row2, s.rowCount());
            for (int r = a.rect.row1; r <= last; ++r) {
                // Rows a table's filter hid never count; rows hidden by hand only for 101..111.
                if ((s.row(r)->flags & RowHidden) && (skipHidden || c.ev.insideFilter(a.sheet, r, a.rect.col1))) continue;
                for (const Cell& cell : s.row(r)->cells) {
                    if (cell.col < a.rect.col1 || cell.col > a.rect.col2 || !cell.holdsValue()) continue;
                    if (cell.formula) {
                        std::string text = upperText(book.formulaText(cell.formula));
                        // A cell whose formula text holds SUBTOTAL( or AGGREGATE( anywhere is left
                        // out, after the text is upper-cased.
                        if (text.find("SUBTOTAL(") != std::string::npos || text.find("AGGREGATE(") != std::string::npos) continue;
                    }
                    Value v = c.ev.cellValue(a.sheet, r, cell.col);
                    // The first error found is the result. counted counts every non-empty value
                    // for function 3, and xs keeps only numbers.
                    if (v.isError()) return v;
                    if (!v.isEmpty()) ++counted;
                    if (v.isNumber()) xs.push_back(v.number);
                }
            }
        }
    }
    double s = 0;
    for (double x : xs) s += x;
    const double n = static_cast<double>(xs.size());
    auto variance = [&](bool sample) -> Value {
        // The sample form divides by n-1 and needs two numbers, and the population form needs one.
        // For {2,4} the mean is 3 and q is 2, which gives 2 and 1.
        if (xs.size() < (sample ? 2u : 1u)) return Value::err(kDiv0);
        double m = s / n, q = 0;
        for (double x : xs) q += (x - m) * (x - m);
        return Value::num(q / (sample ? n - 1 : n));
    };
    // Functions 1 to 11 are average, count, non-empty count, max, min, product, sample and
    // population standard deviation, sum, and sample and population variance.
    switch (fn) {
    case 1: return xs.empty() ? Value::err(kDiv0) : Value::num(s / n);
    case 2: return Value::num(n);
    case 3: return Value::num(static_cast<double>(counted));
    case 4: return Value::num(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
    case 5: return Value::num(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
    case 6: {
        if (xs.empty()) return Value::num(0);
        double p = 1;
        for (double x : xs) p *= x;
        return numberResult(p);
    }
    case 7: { Value v = variance(true); return v.isNumber() ? Value::num(std::sqrt(v.number)) : v; }
    case 8: { Value v = variance(false); return v.isNumber() ? Value::num(std::sqrt(v.number)) : v; }
    case 9: return numberResult(s);
    case 10: return variance(true);
    default: return variance(false);
    }
}

}  // namespace

// The entries follow the same layout as the lookup table: name, handler, minimum and maximum
// argument counts, and flags.
void addMathFunctions(std::vector<FunctionInfo>& table) {
    table.insert(table.end(), {
        {"SUM", sum, 1, 255},
        {"PRODUCT", product, 1, 255},
        {"SUMSQ", sumsq, 1, 255},
        {"SUMIF", sumif, 2, 3},
        {"SUMIFS", sumifs, 3, 255},
        {"SUMPRODUCT", sumproduct, 1, 255, kArrayArgs},
        {"SUMX2MY2", sumOfPairs<0>, 2, 2, kArrayArgs},
        {"SUMX2PY2", sumOfPairs<1>, 2, 2, kArrayArgs},
        {"SUMXMY2", sumOfPairs<2>, 2, 2, kArrayArgs},
        {"ROUND", round, 1, 2},
        {"ROUNDUP", roundup, 1, 2},
        {"ROUNDDOWN", rounddown, 1, 2},
        {"INT", intFn, 1, 1},
        {"TRUNC", trunc, 1, 2},
        {"ABS", absFn, 1, 1},
        {"SIGN", sign, 1, 1},
        {"MOD", mod, 2, 2},
        {"QUOTIENT", quotient, 2, 2},
        {"POWER", power, 2, 2},
        {"SQRT", sqrtFn, 1, 1},
        {"SQRTPI", sqrtpi, 1, 1},
        {"CEILING", ceiling, 1, 2},
        {"FLOOR", floorFn, 1, 2},
        {"CEILING.MATH", ceilingMathUp, 1, 3},
        {"CEILING.PRECISE", ceilingMathUp, 1, 2},
        {"ISO.CEILING", ceilingMathUp, 1, 2},
        {"FLOOR.MATH", floorMath, 1, 3},
        {"FLOOR.PRECISE", floorMath, 1, 2},
        {"MROUND", mround, 2, 2},
        {"EVEN", even, 1, 1},
        {"ODD", odd, 1, 1},
        {"EXP", unaryMath<std::exp>, 1, 1},
        {"LN", ln, 1, 1},
        {"LOG", logFn, 1, 2},
        {"LOG10", log10Fn, 1, 1},
        {"SIN", unaryMath<std::sin>, 1, 1},
        {"COS", unaryMath<std::cos>, 1, 1},
        {"TAN", unaryMath<std::tan>, 1, 1},
        {"ASIN", asinFn, 1, 1},
        {"ACOS", acosFn, 1, 1},
        {"ATAN", unaryMath<std::atan>, 1, 1},
        {"ATAN2", atan2Fn, 2, 2},
        {"SINH", unaryMath<std::sinh>, 1, 1},
        {"COSH", unaryMath<std::cosh>, 1, 1},
        {"TANH", unaryMath<std::tanh>, 1, 1},
        {"ASINH", unaryMath<std::asinh>, 1, 1},
        {"ACOSH", acoshFn, 1, 1},
        {"ATANH", atanhFn, 1, 1},
        {"DEGREES", unaryMath<degrees>, 1, 1},
        {"RADIANS", unaryMath<radians>, 1, 1},
        {"PI", pi, 0, 0},
        {"FACT", fact, 1, 1},
        {"FACTDOUBLE", factdouble, 1, 1},
        {"COMBIN", combin, 2, 2},
        {"PERMUT", permut, 2, 2},
        {"GCD", gcd, 1, 255},
        {"LCM", lcm, 1, 255},
        {"MULTINOMIAL", multinomial, 1, 255},
        {"RAND", rand, 0, 0, kVolatile},
        {"RANDBETWEEN", randbetween, 2, 2, kVolatile},
        {"SUBTOTAL", subtotal, 2, 255},
    });
}

}  // namespace lorvane::sheet::calc
