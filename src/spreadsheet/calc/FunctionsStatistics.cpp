// Counting, averages, extremes, ranks and spreads.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// Counts numbers wherever they come from, while booleans and texts that parse as numbers count
// only when the evaluator marks them direct. For example, COUNT(1, TRUE, "2") gives 3, but the
// same three values read from cells give 1.
Value count(Call& c) {
    double n = 0;
    for (std::size_t i = 0; i < c.count(); ++i)
        c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
            double d;
            if (v.isNumber() || (direct && v.isBool()) || (direct && v.isText() && parseNumberText(v.text, d))) ++n;
        });
    return Value::num(n);
}

// Counts every value the evaluator visits that is not empty, whatever its type.
Value counta(Call& c) {
    double n = 0;
    for (std::size_t i = 0; i < c.count(); ++i)
        c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
            if (!v.isEmpty() || (direct && c.arg(i).isEmpty() && false)) ++n;
        });
    return Value::num(n);
}

// Counts the rectangle's cells minus the cells that hold something. A text of zero length counts
// as blank, like an empty cell.
Value countblank(Call& c) {
    auto m = c.ev.toMatrix(c.arg(0));
    double n = 0;
    // A non-reference argument stands for one cell. A reference uses the area of its first
    // rectangle, which can hold more cells than the matrix built from it.
    double total = 1;
    if (c.arg(0).isRef()) {
        const CellRect& r = c.arg(0).areas->front().rect;
        total = static_cast<double>(r.rows()) * r.cols();
    }
    double filled = 0;
    for (const Value& v : m->cells)
        if (!v.isEmpty() && !(v.isText() && v.text.empty())) ++filled;
    // For example, a 3x2 reference with two filled cells gives 6 - 2 = 4, even when the matrix
    // holds fewer than six cells.
    n = total - filled;
    return Value::num(n);
}

// Tests the criterion against each cell of the matrix built from the first argument. Only the
// first area of a reference is taken into account.
Value countif(Call& c) {
    auto range = c.ev.toMatrix(c.arg(0));
    Criterion crit(c.ev.scalar(c.arg(1)));
    double n = 0;
    for (const Value& v : range->cells)
        if (crit.matches(v)) ++n;
    // Empty cells beyond the sheet's last row still meet "" and "<>x"-like criteria.
    if (c.arg(0).isRef()) {
        const CellRect& r = c.arg(0).areas->front().rect;
        // The rectangle's area minus the cells actually read. For example, a 10x1 reference read
        // as 7 cells leaves 3, and these are added only when an empty value meets the criterion.
        double beyond = static_cast<double>(r.rows()) * r.cols() - static_cast<double>(range->cells.size());
        if (beyond > 0 && crit.matches(Value())) n += beyond;
    }
    return Value::num(n);
}

// criteriaMask fills one 0-or-1 entry per position where all criteria hold, so the sum of the mask
// is the count.
Value countifs(Call& c) {
    std::vector<char> mask;
    Value error;
    if (!criteriaMask(c, 0, nullptr, mask, error)) return error;
    double n = 0;
    for (char m : mask) n += m;
    return Value::num(n);
}

// Returns #DIV/0! when no numbers were collected. Otherwise returns the plain mean, passed through
// numberResult.
Value average(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kDiv0);
    double s = 0;
    for (double x : xs) s += x;
    return numberResult(s / static_cast<double>(xs.size()));
}
// Like average, but the numbers come from collectNumbersA.
Value averagea(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbersA(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kDiv0);
    double s = 0;
    for (double x : xs) s += x;
    return numberResult(s / static_cast<double>(xs.size()));
}

// The criterion is tested on the first range. The averaged values come from the optional third
// argument, shaped by sumRangeLike, or else from the first range itself.
Value averageif(Call& c) {
    auto range = c.ev.toMatrix(c.arg(0));
    Criterion crit(c.ev.scalar(c.arg(1)));
    auto values = c.has(2) ? sumRangeLike(c, 2, *range) : range;
    double s = 0, n = 0;
    for (int r = 0; r < range->rows; ++r)
        for (int col = 0; col < range->cols; ++col) {
            // Positions that lie outside the averaged range are skipped, so a smaller averaged
            // range only contributes where the two ranges overlap.
            if (!crit.matches(range->at(r, col)) || r >= values->rows || col >= values->cols) continue;
            const Value& v = values->at(r, col);
            // An error is returned only where the criterion matched. Texts and empty cells at
            // matching positions are ignored.
            if (v.isError()) return v;
            if (v.isNumber()) { s += v.number; ++n; }
        }
    return n ? numberResult(s / n) : Value::err(kDiv0);
}

// AVERAGEIFS, MAXIFS, MINIFS: the numbers of the first range where every criterion holds.
bool numbersWhere(Call& c, std::vector<double>& xs, Value& error) {
    // Argument 0 is the range whose numbers are taken. The criteria pairs start at argument 1, and
    // the values matrix is passed along so the mask lines up with its cells.
    auto values = c.ev.toMatrix(c.arg(0));
    std::vector<char> mask;
    if (!criteriaMask(c, 1, values.get(), mask, error)) return false;
    for (std::size_t i = 0; i < values->cells.size(); ++i) {
        // mask[i] belongs to values->cells[i]. A skipped cell's error does not matter.
        if (!mask[i]) continue;
        const Value& v = values->cells[i];
        if (v.isError()) { error = v; return false; }
        if (v.isNumber()) xs.push_back(v.number);
    }
    return true;
}
Value averageifs(Call& c) {
    std::vector<double> xs;
    Value e;
    if (!numbersWhere(c, xs, e)) return e;
    if (xs.empty()) return Value::err(kDiv0);
    double s = 0;
    for (double x : xs) s += x;
    return numberResult(s / static_cast<double>(xs.size()));
}
Value maxifs(Call& c) {
    std::vector<double> xs;
    Value e;
    if (!numbersWhere(c, xs, e)) return e;
    // When no number meets the criteria, the result is 0, not an error.
    return Value::num(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
}
Value minifs(Call& c) {
    std::vector<double> xs;
    Value e;
    if (!numbersWhere(c, xs, e)) return e;
    return Value::num(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
}

// MAX of no numbers is 0. The same holds for MIN, MAXA and MINA below.
Value maxFn(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
}
Value minFn(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
}
Value maxa(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbersA(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
}
Value mina(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbersA(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
}

// The numbers of one argument (reference or array: numbers only).
Value numbersOfArg(Call& c, std::size_t i, std::vector<double>& xs) {
    Value error;
    // Stops collecting after the first error by returning early from the callback. That error
    // becomes the result. Values from cells keep only numbers, while direct booleans use their
    // stored number and direct texts must parse, or the result is #VALUE!.
    c.ev.forEach(c.arg(i), [&](const Value& v, bool direct) {
        if (!error.isEmpty()) return;
        if (v.isError()) error = v;
        else if (v.isNumber()) xs.push_back(v.number);
        else if (direct && v.isBool()) xs.push_back(v.number);
        else if (direct && v.isText()) {
            double d;
            if (parseNumberText(v.text, d)) xs.push_back(d);
            else error = Value::err(kValue);
        }
    });
    return error;
}

// Shared by LARGE and SMALL. The data come from argument 0 and the position k from argument 1.
Value kth(Call& c, bool largest) {
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 0, xs); !e.isEmpty()) return e;
    CALC_NUMBER(kd, 1);
    // A fractional k is rounded up, so 1.2 selects the 2nd value.
    long k = static_cast<long>(std::ceil(kd));
    // k must lie between 1 and the number of values. An empty data set always gives #NUM!.
    if (k < 1 || k > static_cast<long>(xs.size())) return Value::err(kNum);
    // A full sort keeps duplicates. For example, LARGE({5,3,3,1},3) is 3.
    if (largest) std::sort(xs.begin(), xs.end(), std::greater<>());
    else std::sort(xs.begin(), xs.end());
    return Value::num(xs[static_cast<std::size_t>(k - 1)]);
}
Value large(Call& c) { return kth(c, true); }
Value small(Call& c) { return kth(c, false); }

// Counts the values that beat x and the values equal to x. Order 0 ranks high values first, and
// any other order ranks low values first.
Value rankWith(Call& c, bool averageTies) {
    CALC_NUMBER(x, 0);
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 1, xs); !e.isEmpty()) return e;
    CALC_NUMBER_OR(order, 2, 0);
    double better = 0, same = 0;
    for (double v : xs) {
        if (v == x) ++same;
        else if (order == 0 ? v > x : v < x) ++better;
    }
    // x must occur in the data itself, or the result is #N/A.
    if (same == 0) return Value::err(kNA);
    // For {5,3,3,1}, x=3 and order 0: better=1 and same=2, so RANK gives 2 and RANK.AVG gives 1 +
    // 3/2 = 2.5, the mean of places 2 and 3.
    return Value::num(averageTies ? better + (same + 1) / 2 : better + 1);
}
Value rank(Call& c) { return rankWith(c, false); }
Value rankAvg(Call& c) { return rankWith(c, true); }

Value median(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kNum);
    std::sort(xs.begin(), xs.end());
    std::size_t n = xs.size();
    // An odd count takes the middle value. An even count averages the two middle values: {1,2,3,4}
    // gives (2+3)/2 = 2.5.
    return Value::num(n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2);
}

Value mode(Call& c) {
    std::vector<double> xs;
    // Texts and booleans given directly are no numbers to MODE, nor is a lone empty cell.
    for (const Value& a : c.args) {
        // These checks run before collection, so a direct text, a direct boolean or an empty
        // single-cell reference makes the whole result #VALUE!.
        if (a.isText() || a.isBool()) return Value::err(kValue);
        const bool oneCell = a.isRef() && a.areas->size() == 1 && a.areas->front().rect.rows() == 1 && a.areas->front().rect.cols() == 1;
        if (oneCell && c.ev.scalar(a).isEmpty()) return Value::err(kValue);
    }
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    std::map<double, int> counts;
    double best = 0;
    // Starting at 1 means best changes only for a value seen twice. That is why a set with no
    // repeats ends in #N/A.
    int bestCount = 1;
    for (double x : xs) {
        // The std::map counts equal doubles together. Its order does not decide the result.
        int n = ++counts[x];
        if (n > bestCount) { bestCount = n; best = x; }
    }
    // The second pass returns the first value in argument order that has the top count. For
    // {2,3,3,2}, 3 reaches count 2 first, but 2 comes first in the input and is returned.
    if (bestCount < 2) return Value::err(kNA);
    // The first value reaching the highest count, in the order given.
    for (double x : xs)
        if (counts[x] == bestCount) return Value::num(x);
    return Value::num(best);
}

// Variance, or its square root, of xs. The sample form divides by n-1 and needs at least two
// values, while the population form divides by n and needs one.
Value spreadOf(const std::vector<double>& xs, bool sample, bool root) {
    const double n = static_cast<double>(xs.size());
    if (n < (sample ? 2 : 1)) return Value::err(kDiv0);
    double m = 0;
    for (double x : xs) m += x;
    m /= n;
    double q = 0;
    for (double x : xs) q += (x - m) * (x - m);
    // For {2,4}: the mean is 3 and the squares sum to 2, so the sample variance is 2 and the
    // population variance is 1.
    double v = q / (sample ? n - 1 : n);
    return numberResult(root ? std::sqrt(v) : v);
}

// Picks collectNumbersA or collectNumbers, which the eight wrappers below select with the withText
// flag.
Value spread(Call& c, bool sample, bool root, bool withText) {
    std::vector<double> xs;
    if (Value e = withText ? collectNumbersA(c, xs) : collectNumbers(c, xs); !e.isEmpty()) return e;
    return spreadOf(xs, sample, root);
}
Value stdev(Call& c) { return spread(c, true, true, false); }
Value stdevp(Call& c) { return spread(c, false, true, false); }
Value stdeva(Call& c) { return spread(c, true, true, true); }
Value stdevpa(Call& c) { return spread(c, false, true, true); }
Value var(Call& c) { return spread(c, true, false, false); }
Value varp(Call& c) { return spread(c, false, false, false); }
Value vara(Call& c) { return spread(c, true, false, true); }
Value varpa(Call& c) { return spread(c, false, false, true); }

// The sum of squared distances from the mean. No numbers gives #NUM!, where the variance gives
// #DIV/0!.
Value devsq(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kNum);
    double m = 0;
    for (double x : xs) m += x;
    m /= static_cast<double>(xs.size());
    double q = 0;
    for (double x : xs) q += (x - m) * (x - m);
    return numberResult(q);
}
// The mean absolute distance from the mean: {1,3,8} has mean 4, distances 3+1+4=8, result 8/3.
Value avedev(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kNum);
    double m = 0;
    for (double x : xs) m += x;
    m /= static_cast<double>(xs.size());
    double q = 0;
    for (double x : xs) q += std::fabs(x - m);
    return numberResult(q / static_cast<double>(xs.size()));
}
// Averages logarithms and then exponentiates, instead of multiplying, so a long list does not
// overflow the product. {2,8} gives exp((ln2+ln8)/2) = 4.
Value geomean(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kNum);
    double s = 0;
    for (double x : xs) {
        // Any value at or below zero makes the result #NUM!, because the logarithm needs a
        // positive number.
        if (x <= 0) return Value::err(kNum);
        s += std::log(x);
    }
    return numberResult(std::exp(s / static_cast<double>(xs.size())));
}
// The count divided by the sum of reciprocals: {1,4} gives 2 / 1.25 = 1.6. Zero and negative
// values give #NUM!.
Value harmean(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kNum);
    double s = 0;
    for (double x : xs) {
        if (x <= 0) return Value::err(kNum);
        s += 1 / x;
    }
    return numberResult(static_cast<double>(xs.size()) / s);
}

// PERCENTILE / QUARTILE, inclusive (exclusive when `exclusive`).
Value percentileOf(std::vector<double> xs, double p, bool exclusive) {
    // xs is taken by value, so sorting here leaves the caller's vector unchanged.
    if (xs.empty()) return Value::err(kNum);
    std::sort(xs.begin(), xs.end());
    const double n = static_cast<double>(xs.size());
    double h;
    if (exclusive) {
        if (p <= 0 || p >= 1) return Value::err(kNum);
        // The 0-based position uses the exclusive rule: for 4 values and p=0.5, h = 0.5*5 - 1 =
        // 1.5. For p=0.1, h = -0.5, which is rejected below with #NUM!.
        h = p * (n + 1) - 1;
        if (h < 0 || h > n - 1) return Value::err(kNum);
    } else {
        if (p < 0 || p > 1) return Value::err(kNum);
        // The inclusive rule spans the whole data: 4 values and p=0.5 give h = 1.5.
        h = p * (n - 1);
    }
    // Linear interpolation between xs[lo] and xs[lo+1]: for {1,2,3,4} and h=1.5, the result is 2 +
    // 0.5*(3-2) = 2.5.
    std::size_t lo = static_cast<std::size_t>(std::floor(h));
    double frac = h - std::floor(h);
    // When h lands on the last index, as with p=1, there is no next value to interpolate with.
    if (lo + 1 >= xs.size()) return Value::num(xs[lo]);
    return Value::num(xs[lo] + frac * (xs[lo + 1] - xs[lo]));
}
Value percentile(Call& c) {
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 0, xs); !e.isEmpty()) return e;
    CALC_NUMBER(p, 1);
    return percentileOf(std::move(xs), p, false);
}
Value percentileExc(Call& c) {
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 0, xs); !e.isEmpty()) return e;
    CALC_NUMBER(p, 1);
    return percentileOf(std::move(xs), p, true);
}
Value quartile(Call& c) {
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 0, xs); !e.isEmpty()) return e;
    CALC_NUMBER(q, 1);
    // A fractional quart is cut toward zero, so 2.9 acts as 2 (the median). The inclusive form
    // accepts 0 through 4, mapping to p = 0, 0.25, ..., 1.
    q = std::trunc(q);
    if (q < 0 || q > 4) return Value::err(kNum);
    return percentileOf(std::move(xs), q / 4, false);
}
Value quartileExc(Call& c) {
    std::vector<double> xs;
    if (Value e = numbersOfArg(c, 0, xs); !e.isEmpty()) return e;
    CALC_NUMBER(q, 1);
    q = std::trunc(q);
    // The exclusive form accepts only quarts 1 to 3, since p=0 and p=1 have no exclusive
    // percentile.
    if (q <= 0 || q >= 4) return Value::err(kNum);
    return percentileOf(std::move(xs), q / 4, true);
}

// Pairs of numbers at the same places of two arguments (CORREL, SLOPE, ...).
bool pairs(Call& c, std::vector<double>& xs, std::vector<double>& ys, Value& error) {
    // Both arguments are flattened, and the values are paired by their position in the flattened
    // order. Equal cell counts are required, even when the shapes differ.
    auto a = c.ev.toMatrix(c.arg(0)), b = c.ev.toMatrix(c.arg(1));
    if (a->cells.size() != b->cells.size()) { error = Value::err(kNA); return false; }
    for (std::size_t k = 0; k < a->cells.size(); ++k) {
        const Value &x = a->cells[k], &y = b->cells[k];
        if (x.isError()) { error = x; return false; }
        if (y.isError()) { error = y; return false; }
        // An error on either side ends the pairing. Otherwise a pair is kept only when both sides
        // are numbers, so a text in one range also drops its partner.
        if (x.isNumber() && y.isNumber()) { xs.push_back(x.number); ys.push_back(y.number); }
    }
    return true;
}
// n is the pair count, mx and my are the means, and sxx, syy and sxy are the centered sums of
// squares and products.
struct Moments { double n = 0, mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0; };
Moments moments(const std::vector<double>& xs, const std::vector<double>& ys) {
    Moments m;
    m.n = static_cast<double>(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) { m.mx += xs[i]; m.my += ys[i]; }
    // When there are no pairs, the means stay 0 and every sum stays 0.
    if (m.n > 0) { m.mx /= m.n; m.my /= m.n; }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        m.sxx += (xs[i] - m.mx) * (xs[i] - m.mx);
        m.syy += (ys[i] - m.my) * (ys[i] - m.my);
        m.sxy += (xs[i] - m.mx) * (ys[i] - m.my);
    }
    return m;
}
Value correl(Call& c) {
    std::vector<double> xs, ys;
    Value e;
    if (!pairs(c, xs, ys, e)) return e;
    Moments m = moments(xs, ys);
    // A constant x or y side, or no pairs at all, leaves a zero sum and gives #DIV/0!.
    if (m.sxx == 0 || m.syy == 0) return Value::err(kDiv0);
    return numberResult(m.sxy / std::sqrt(m.sxx * m.syy));
}
Value rsq(Call& c) {
    // RSQ squares the result of CORREL and passes any error through unchanged.
    Value r = correl(c);
    return r.isNumber() ? Value::num(r.number * r.number) : r;
}
Value covar(Call& c, bool sample) {
    std::vector<double> xs, ys;
    Value e;
    if (!pairs(c, xs, ys, e)) return e;
    Moments m = moments(xs, ys);
    // Covariance is sxy/n for the population and sxy/(n-1) for the sample. The sample form needs
    // at least two pairs.
    if (m.n < (sample ? 2 : 1)) return Value::err(kDiv0);
    return numberResult(m.sxy / (sample ? m.n - 1 : m.n));
}
Value covarP(Call& c) { return covar(c, false); }
Value covarS(Call& c) { return covar(c, true); }
// SLOPE(known_y, known_x): note the argument order.
Value slope(Call& c) {
    // Argument 0 fills ys and argument 1 fills xs because of the known_y, known_x order. The
    // moments are then taken as (x, y).
    std::vector<double> ys, xs;
    Value e;
    if (!pairs(c, ys, xs, e)) return e;
    Moments m = moments(xs, ys);
    if (m.sxx == 0) return Value::err(kDiv0);
    return numberResult(m.sxy / m.sxx);
}
Value intercept(Call& c) {
    std::vector<double> ys, xs;
    Value e;
    if (!pairs(c, ys, xs, e)) return e;
    Moments m = moments(xs, ys);
    if (m.sxx == 0) return Value::err(kDiv0);
    // The line through the means: intercept = my - slope*mx. For the points (1,2) and (3,6), the
    // slope is 2 and the intercept is 0.
    return numberResult(m.my - m.sxy / m.sxx * m.mx);
}
Value forecast(Call& c) {
    CALC_NUMBER(x, 0);
    std::vector<double> ys, xs;
    // Argument 1 holds the known y values and argument 2 the known x values. Pairs are built
    // inline: cells that are not numbers on either side are skipped, errors included.
    auto a = c.ev.toMatrix(c.arg(1)), b = c.ev.toMatrix(c.arg(2));
    if (a->cells.size() != b->cells.size()) return Value::err(kNA);
    for (std::size_t k = 0; k < a->cells.size(); ++k)
        if (a->cells[k].isNumber() && b->cells[k].isNumber()) { ys.push_back(a->cells[k].number); xs.push_back(b->cells[k].number); }
    Moments m = moments(xs, ys);
    if (m.sxx == 0) return Value::err(kDiv0);
    double b1 = m.sxy / m.sxx;
    // The fitted line at x: for the points (1,2) and (3,6), x=5 gives 0 + 2*5 = 10.
    return numberResult(m.my - b1 * m.mx + b1 * x);
}
Value steyx(Call& c) {
    std::vector<double> ys, xs;
    Value e;
    if (!pairs(c, ys, xs, e)) return e;
    Moments m = moments(xs, ys);
    if (m.n < 3 || m.sxx == 0) return Value::err(kDiv0);
    // The standard error of y about the fitted line, dividing by n-2. That needs at least three
    // pairs and some spread in x.
    return numberResult(std::sqrt((m.syy - m.sxy * m.sxy / m.sxx) / (m.n - 2)));
}
Value standardize(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER(mean, 1);
    CALC_NUMBER(sd, 2);
    // A zero or negative standard deviation gives #NUM!.
    if (sd <= 0) return Value::err(kNum);
    return Value::num((x - mean) / sd);
}
// 0.5*ln((1+x)/(1-x)), defined only strictly between -1 and 1. For x=0.5 this is 0.5*ln 3, about
// 0.549.
Value fisher(Call& c) {
    CALC_NUMBER(x, 0);
    if (x <= -1 || x >= 1) return Value::err(kNum);
    return Value::num(0.5 * std::log((1 + x) / (1 - x)));
}
Value fisherinv(Call& c) {
    CALC_NUMBER(y, 0);
    // tanh inverts the Fisher transform, so FISHERINV(FISHER(x)) returns x.
    return Value::num(std::tanh(y));
}
// The sum of ((x - mean) / sample deviation)^power over xs; false when every x is the same.
bool standardizedSum(const std::vector<double>& xs, int power, double& sum) {
    const double n = static_cast<double>(xs.size());
    double m = 0;
    for (double x : xs) m += x;
    m /= n;
    double q = 0;
    for (double x : xs) q += (x - m) * (x - m);
    // Uses the sample deviation, dividing by n-1. The callers check that n is 3 or more before
    // calling, and the || order ensures this runs only after that check.
    const double sd = std::sqrt(q / (n - 1));
    if (sd == 0) return false;
    sum = 0;
    for (double x : xs) sum += std::pow((x - m) / sd, power);
    return true;
}
Value skew(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    const double n = static_cast<double>(xs.size());
    double s = 0;
    if (n < 3 || !standardizedSum(xs, 3, s)) return Value::err(kDiv0);
    // Bias-corrected skewness: the sum of cubes scaled by n/((n-1)(n-2)).
    return numberResult(n / ((n - 1) * (n - 2)) * s);
}
Value kurt(Call& c) {
    std::vector<double> xs;
    if (Value e = collectNumbers(c, xs); !e.isEmpty()) return e;
    const double n = static_cast<double>(xs.size());
    double s = 0;
    if (n < 4 || !standardizedSum(xs, 4, s)) return Value::err(kDiv0);
    // Bias-corrected excess kurtosis: the scaled sum of fourth powers, minus a correction that
    // depends only on n.
    return numberResult(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * s - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}


// ---- database functions: a table with labels in its first row, a field, a criteria range ----

// The column of the table whose label is `label` (letter case ignored); -1 when none.
int labelColumn(Evaluator& ev, const Matrix& table, const Value& label) {
    // An empty label never matches, even against an empty header cell.
    if (label.isEmpty()) return -1;
    const std::string wanted = ev.toText(label);
    // Only row 0 of the table holds labels. Both sides are turned into text before the
    // case-insensitive comparison.
    for (int j = 0; j < table.cols; ++j)
        if (!table.at(0, j).isEmpty() && textEqualNoCase(ev.toText(table.at(0, j)), wanted)) return j;
    return -1;
}

// A criteria cell as the application reads it: a text without a comparison matches the texts
// that begin with it.
std::optional<Criterion> criterionOfCell(const Value& v) {
    // A blank criteria cell sets no condition. It returns no criterion, so it does not restrict
    // its row.
    if (v.isEmpty() || (v.isText() && v.text.empty())) return std::nullopt;
    double d;
    // A text that neither starts with <, > or = nor parses as a number gets a trailing *. For
    // example, "Ap" becomes "Ap*" and matches "Apple".
    if (v.isText() && v.text.find_first_of("<>=") != 0 && !parseNumberText(v.text, d)) return Criterion(Value::str(v.text + "*"));
    return Criterion(v);
}

// The criteria rows: in each, the criteria of the table's columns, all to hold; a record is
// taken when any row holds. False when a criterion stands under no label of the table (a
// computed criterion, left to the spreadsheet application).
bool readCriteria(Evaluator& ev, const Matrix& table, const Matrix& criteria, std::vector<std::vector<std::pair<int, Criterion>>>& rows) {
    // Row 0 of the criteria range holds the labels. Each later row becomes one alternative of
    // ANDed conditions.
    for (int i = 1; i < criteria.rows; ++i) {
        auto& row = rows.emplace_back();
        for (int j = 0; j < criteria.cols; ++j) {
            std::optional<Criterion> crit = criterionOfCell(criteria.at(i, j));
            if (!crit) continue;
            // The label is looked up only for cells that hold a criterion, so a blank column under
            // an unknown label causes no failure.
            const int col = labelColumn(ev, table, criteria.at(0, j));
            if (col < 0) return false;
            row.emplace_back(col, *crit);
        }
    }
    return true;
}

bool recordMeets(const Matrix& table, int record, const std::vector<std::vector<std::pair<int, Criterion>>>& rows) {
    for (const auto& row : rows) {
        // A criteria row whose cells are all blank has no conditions, so it matches every record.
        bool all = true;
        for (const auto& [col, crit] : row)
            if (!crit.matches(table.at(record, col))) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

// The field's value in every record the criteria take (Empty for every record when the field
// is left out and `fieldOptional`). An error value is returned when the query is not one.
Value queryDatabase(Call& c, bool fieldOptional, std::vector<Value>& values) {
    // The table and the criteria must both be references, and all three arguments must be present.
    // With fewer than three arguments, the result is #VALUE!.
    if (!c.arg(0).isRef() || c.count() < 3 || !c.arg(2).isRef()) return Value::err(kValue);
    auto table = c.ev.toMatrix(c.arg(0));
    auto criteria = c.ev.toMatrix(c.arg(2));
    // The criteria need a label row and at least one condition row.
    if (table->rows < 1 || criteria->rows < 2) return Value::err(kValue);
    int field = -1;
    if (Value f = c.ev.scalar(c.arg(1)); f.isError()) {
        return f;
    } else if (f.isNumber()) {
        // A numeric field is a 1-based column, truncated: 2.7 selects the second column, index 1.
        field = static_cast<int>(std::trunc(f.number)) - 1;
        if (field < 0 || field >= table->cols) return Value::err(kValue);
    } else if (!f.isEmpty()) {
        field = labelColumn(c.ev, *table, f);
        if (field < 0) return Value::err(kValue);
    } else if (!fieldOptional) {
        // An empty field is allowed only for the counting functions. It leaves field at -1.
        return Value::err(kValue);
    }
    std::vector<std::vector<std::pair<int, Criterion>>> rows;
    if (!readCriteria(c.ev, *table, *criteria, rows)) {
        // The evaluator is marked as tainted before #VALUE! is returned when a criterion's label
        // is not in the table.
        c.ev.tainted = true;
        return Value::err(kValue);
    }
    // Records start at row 1, below the labels. Without a field, each record adds a 0, so both
    // counting functions count records.
    for (int r = 1; r < table->rows; ++r)
        if (recordMeets(*table, r, rows)) values.push_back(field < 0 ? Value::num(0) : table->at(r, field));
    return {};
}

// The numbers among the field's values; an error among them is the result.
Value databaseNumbers(Call& c, std::vector<double>& xs) {
    // The field is required here, so an empty field gives #VALUE!.
    std::vector<Value> values;
    if (Value e = queryDatabase(c, false, values); !e.isEmpty()) return e;
    for (const Value& v : values) {
        if (v.isError()) return v;
        if (v.isNumber()) xs.push_back(v.number);
    }
    return {};
}

Value dsum(Call& c) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    double sum = 0;
    for (double x : xs) sum += x;
    return numberResult(sum);
}

Value daverage(Call& c) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    if (xs.empty()) return Value::err(kDiv0);
    double sum = 0;
    for (double x : xs) sum += x;
    return numberResult(sum / static_cast<double>(xs.size()));
}

Value dmax(Call& c) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
}

Value dmin(Call& c) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    return Value::num(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
}

Value dproduct(Call& c) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    // With no matching numbers the product is 0, not 1.
    if (xs.empty()) return Value::num(0);
    double product = 1;
    for (double x : xs) product *= x;
    return numberResult(product);
}

// Applies the same variance rules as spreadOf to the matching numbers of the field.
Value databaseSpread(Call& c, bool sample, bool root) {
    std::vector<double> xs;
    if (Value e = databaseNumbers(c, xs); !e.isEmpty()) return e;
    return spreadOf(xs, sample, root);
}
Value dstdev(Call& c) { return databaseSpread(c, true, true); }
Value dstdevp(Call& c) { return databaseSpread(c, false, true); }
Value dvar(Call& c) { return databaseSpread(c, true, false); }
Value dvarp(Call& c) { return databaseSpread(c, false, false); }

// DCOUNT counts the numbers of the field, DCOUNTA what is not empty; without a field, the records.
Value databaseCount(Call& c, bool anything) {
    std::vector<Value> values;
    // DCOUNT counts the numeric values and DCOUNTA the values that are not empty.
    if (Value e = queryDatabase(c, true, values); !e.isEmpty()) return e;
    double n = 0;
    for (const Value& v : values)
        if (anything ? !v.isEmpty() : v.isNumber()) ++n;
    return Value::num(n);
}
Value dcount(Call& c) { return databaseCount(c, false); }
Value dcounta(Call& c) { return databaseCount(c, true); }

// The field of the one record the criteria take: none #VALUE!, several #NUM!.
Value dget(Call& c) {
    std::vector<Value> values;
    if (Value e = queryDatabase(c, false, values); !e.isEmpty()) return e;
    // No matching record gives #VALUE! and more than one gives #NUM!. An empty field cell reads as
    // 0.
    if (values.empty()) return Value::err(kValue);
    if (values.size() > 1) return Value::err(kNum);
    return values[0].isEmpty() ? Value::num(0) : values[0];
}

}  // namespace

// Appends this file's functions to the table. Alias names such as STDEV and STDEV.S, or RANK and
// RANK.EQ, share the same function.
void addStatisticsFunctions(std::vector<FunctionInfo>& table) {
    table.insert(table.end(), {
        {"DSUM", dsum, 3, 3},
        {"DAVERAGE", daverage, 3, 3},
        {"DCOUNT", dcount, 2, 3},
        {"DCOUNTA", dcounta, 2, 3},
        {"DMAX", dmax, 3, 3},
        {"DMIN", dmin, 3, 3},
        {"DGET", dget, 3, 3},
        {"DPRODUCT", dproduct, 3, 3},
        {"DSTDEV", dstdev, 3, 3},
        {"DSTDEVP", dstdevp, 3, 3},
        {"DVAR", dvar, 3, 3},
        {"DVARP", dvarp, 3, 3},
        {"COUNT", count, 0, 255},
        {"COUNTA", counta, 1, 255},
        {"COUNTBLANK", countblank, 1, 1},
        {"COUNTIF", countif, 2, 2},
        {"COUNTIFS", countifs, 2, 255},
        {"AVERAGE", average, 1, 255},
        {"AVERAGEA", averagea, 1, 255},
        {"AVERAGEIF", averageif, 2, 3},
        {"AVERAGEIFS", averageifs, 3, 255},
        {"MAX", maxFn, 1, 255},
        {"MIN", minFn, 1, 255},
        {"MAXA", maxa, 1, 255},
        {"MINA", mina, 1, 255},
        {"MAXIFS", maxifs, 3, 255},
        {"MINIFS", minifs, 3, 255},
        {"LARGE", large, 2, 2, kArrayArgs},
        {"SMALL", small, 2, 2, kArrayArgs},
        {"RANK", rank, 2, 3},
        {"RANK.EQ", rank, 2, 3},
        {"RANK.AVG", rankAvg, 2, 3},
        {"MEDIAN", median, 1, 255},
        {"MODE", mode, 1, 255},
        {"MODE.SNGL", mode, 1, 255},
        {"STDEV", stdev, 1, 255},
        {"STDEV.S", stdev, 1, 255},
        {"STDEVP", stdevp, 1, 255},
        {"STDEV.P", stdevp, 1, 255},
        {"STDEVA", stdeva, 1, 255},
        {"STDEVPA", stdevpa, 1, 255},
        {"VAR", var, 1, 255},
        {"VAR.S", var, 1, 255},
        {"VARP", varp, 1, 255},
        {"VAR.P", varp, 1, 255},
        {"VARA", vara, 1, 255},
        {"VARPA", varpa, 1, 255},
        {"DEVSQ", devsq, 1, 255},
        {"AVEDEV", avedev, 1, 255},
        {"GEOMEAN", geomean, 1, 255},
        {"HARMEAN", harmean, 1, 255},
        {"PERCENTILE", percentile, 2, 2, kArrayArgs},
        {"PERCENTILE.INC", percentile, 2, 2, kArrayArgs},
        {"PERCENTILE.EXC", percentileExc, 2, 2, kArrayArgs},
        {"QUARTILE", quartile, 2, 2, kArrayArgs},
        {"QUARTILE.INC", quartile, 2, 2, kArrayArgs},
        {"QUARTILE.EXC", quartileExc, 2, 2, kArrayArgs},
        {"CORREL", correl, 2, 2, kArrayArgs},
        {"PEARSON", correl, 2, 2, kArrayArgs},
        {"RSQ", rsq, 2, 2, kArrayArgs},
        {"COVAR", covarP, 2, 2, kArrayArgs},
        {"COVARIANCE.P", covarP, 2, 2, kArrayArgs},
        {"COVARIANCE.S", covarS, 2, 2, kArrayArgs},
        {"SLOPE", slope, 2, 2, kArrayArgs},
        {"INTERCEPT", intercept, 2, 2, kArrayArgs},
        {"FORECAST", forecast, 3, 3, kArrayArgs},
        {"FORECAST.LINEAR", forecast, 3, 3, kArrayArgs},
        {"STEYX", steyx, 2, 2, kArrayArgs},
        {"STANDARDIZE", standardize, 3, 3},
        {"FISHER", fisher, 1, 1},
        {"FISHERINV", fisherinv, 1, 1},
        {"SKEW", skew, 1, 255},
        {"KURT", kurt, 1, 255},
    });
}

}  // namespace lorvane::sheet::calc
