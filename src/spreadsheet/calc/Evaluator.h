#pragma once
// Evaluates a parsed formula at a cell with the spreadsheet application's semantics.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "spreadsheet/calc/FormulaParser.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet {
struct BookData;
struct Cell;
}

namespace lorvane::sheet::calc {

class Calculation;

// Text to number as arithmetic reads it: blanks around, signs, digit groups, a percent sign,
// a currency sign, dates and times. False when the text is no number.
bool parseNumberText(std::string_view text, double& out);
// A number as formulas turn it into text (up to 15 significant digits, no format).
std::string numberToText(double d);
// Serial day numbers of the 1900 date system (with its 1900-02-29).
double serialFromDate(int year, int month, int day);
void dateFromSerial(double serial, int& year, int& month, int& day);
// Compares two scalars as the comparison operators do: numbers < texts < booleans, texts
// without letter case, empty as 0 / "" / FALSE. <0, 0, >0.
int compareValues(const Value& a, const Value& b);
// Text equality ignoring letter case (ASCII and the common Latin letters).
bool textEqualNoCase(std::string_view a, std::string_view b);
std::string upperText(std::string_view s);

// A criteria argument (COUNTIF, SUMIF, ...): ">=10", "<>", "a*", 5, TRUE.
class Criterion {
public:
    explicit Criterion(const Value& criterion);
    bool matches(const Value& cell) const;

private:
    enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge } cmp_ = Cmp::Eq;
    Value operand_;
    bool wildcard_ = false;
    bool numeric_ = false;
};
// Wildcard match (* ? and ~ escapes), letter case ignored.
bool wildcardMatch(std::string_view pattern, std::string_view text);

class Evaluator {
public:
    Evaluator(Calculation& calc, int sheet, int row, int col);

    // The result of the formula at the cell: references are left as they are for the caller.
    Value run(const Expr& expr, bool arrayFormula);

    // For functions.
    const BookData& book() const;
    int sheet() const { return sheet_; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool arrayMode() const { return arrayMode_; }
    Value cellValue(int sheet, int row, int col);
    // A reference, array or value as one value: a single cell, the cell of a range in the
    // formula's row or column (implicit intersection), an array's first element.
    Value scalar(const Value& v);
    // Number of a scalar by arithmetic's rules; errors give themselves, texts that are no number #VALUE!.
    bool toNumber(const Value& scalarValue, double& out, Value& error);
    // Shorthand: scalar() then toNumber().
    bool numberArg(const Value& v, double& out, Value& error) { return toNumber(scalar(v), out, error); }
    std::string toText(const Value& scalarValue);
    bool textArg(const Value& v, std::string& out, Value& error);
    bool toBool(const Value& scalarValue, bool& out, Value& error);
    // Every value of an argument: the cells of references holding something (formula cells
    // calculated first), an array's elements, or the value itself (direct = true).
    void forEach(const Value& v, const std::function<void(const Value&, bool direct)>& fn);
    // The cells of a reference or array as a matrix (empty cells as Empty); a scalar as 1x1.
    // Whole columns and rows stop at the sheet's last row/column with a record.
    std::shared_ptr<Matrix> toMatrix(const Value& v);
    // The reference a text names ("B9", "Sheet2!A1:B3", a defined name); #REF! when none.
    Value referenceFromText(std::string_view text, bool a1 = true);
    // The number of rows/columns a sheet really uses, to bound whole-column references.
    int usedRows(int sheet) const;
    int usedColumns(int sheet) const;
    double now() const;
    // Whether a cell lies in a table whose filter has criteria (the rows it hides are filtered out).
    bool insideFilter(int sheet, int row, int col) const;
    // The value read from a cell that cannot be calculated here: the result is not trusted.
    bool tainted = false;
    bool circular = false;
    // Something read comes from a volatile formula (TODAY, INDIRECT...).
    bool readVolatile = false;

private:
    Value eval(std::uint32_t node);
    // An operator's operand: a reference to one cell is read at once, without making a reference value.
    Value operand(std::uint32_t node);
    Value evalFunction(const Node& n);
    Value evalName(const Node& n);
    Value evalTable(const Node& n);
    Value unaryOp(Op op, const Value& v);
    Value binaryOp(Op op, Value l, Value r);
    Value scalarOp(Op op, const Value& l, const Value& r);
    Value rangeOp(const Value& l, const Value& r);
    Value intersectOp(const Value& l, const Value& r);
    // The functions whose arguments are evaluated only as far as needed (IF, IFERROR, CHOOSE...).
    Value lazyCall(const Node& n, int id);
    Value lazyIfError(const Node& n, bool naOnly);
    Value lazyChoose(const Node& n);
    Value lazyIfs(const Node& n);
    Value lazySwitch(const Node& n);
    Value lazyIf(const Node& n);
    Value ifOverArray(const Node& n, const Value& cond);
    bool isArrayValue(const Value& v);
    std::uint32_t kid(const Node& n, int i) const;

    Calculation& calc_;
    const Expr* expr_ = nullptr;
    int sheet_, row_, col_;
    bool arrayMode_ = false;
    int nameDepth_ = 0;
};

}  // namespace lorvane::sheet::calc
