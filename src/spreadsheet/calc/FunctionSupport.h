#pragma once
// Helpers the function families share (not part of the engine's interface).
#include <cmath>
#include <string>
#include <vector>

#include "spreadsheet/calc/Evaluator.h"
#include "spreadsheet/calc/Functions.h"

namespace lorvane::sheet::calc {

// Takes argument i as a number, or returns its error from the function.
#define CALC_NUMBER(var, index)                                  \
    double var = 0;                                              \
    if (Value e_; !c.ev.numberArg(c.arg(index), var, e_)) return e_
#define CALC_NUMBER_OR(var, index, fallback)                     \
    double var = fallback;                                       \
    if (Value e_; c.has(index) && !c.ev.numberArg(c.arg(index), var, e_)) return e_
#define CALC_TEXT(var, index)                                    \
    std::string var;                                             \
    if (Value e_; !c.ev.textArg(c.arg(index), var, e_)) return e_

// The numbers of the arguments as SUM takes them: direct numbers, booleans and numeric texts
// count (other texts are #VALUE!); in references and arrays only numbers. An error among
// them is returned; an Empty value means all went well.
Value collectNumbers(Call& c, std::vector<double>& out, std::size_t from = 0);
// As COUNTA/AVERAGEA: texts and booleans in references count too (texts as 0).
Value collectNumbersA(Call& c, std::vector<double>& out);

// A result that must be a finite number.
inline Value numberResult(double d) { return std::isfinite(d) ? Value::num(d) : Value::err(kNum); }

// ROUND's rounding: to `digits` decimals, halves away from zero, on the number's shortest
// decimal form (2.675 rounds to 2.68 as shown, not as stored).
double roundTo(double x, int digits, int mode /*0 round, 1 up, -1 down*/);

// Integer part that tolerates representation error just below a whole number.
inline double approxFloor(double x) {
    double f = std::floor(x);
    if (x - f > 1 - 1e-12) f += 1;
    return f;
}

// Pairs of (range, criterion) from argument `first` on, checked cell by cell: the cells of
// `target`'s shape for which every criterion holds. Errors of shape give #VALUE!.
bool criteriaMask(Call& c, std::size_t first, const Matrix* shape, std::vector<char>& mask, Value& error);
// The range summed by SUMIF/AVERAGEIF and their kind: its own top-left cell, the criteria range's shape.
std::shared_ptr<Matrix> sumRangeLike(Call& c, std::size_t index, const Matrix& shape);

// Characters of UTF-8 text.
std::vector<std::string> utf8Chars(std::string_view s);
std::size_t utf8Length(std::string_view s);

}  // namespace lorvane::sheet::calc
