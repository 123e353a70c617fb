#pragma once
// Formulas parsed once into a compact tree. References are kept relative to the formula's cell
// where they are relative, so the formulas of a filled-down column share one parsed form.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/calc/FormulaTokens.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc {

enum class Op : std::uint8_t {
    Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, Range, Union, Intersect, Neg, Plus, Percent,
};

enum class NodeKind : std::uint8_t { Number, Text, Bool, Error, Missing, Ref, Name, Table, Func, Unary, Binary, Array };

enum RefFlag : std::uint8_t {
    kRow1Abs = 1, kCol1Abs = 2, kRow2Abs = 4, kCol2Abs = 8,
    kWholeColumns = 16,  // "A:C": no rows given
    kWholeRows = 32,     // "3:5": no columns given
    kExternal = 64,      // into another workbook
};

// A reference as parsed: absolute parts as written, relative parts as offsets from the cell.
struct RefSpec {
    std::int32_t sheet = -1, lastSheet = -1;  // index into Expr::strings; -1 = the formula's own sheet
    std::int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    std::uint8_t flags = 0;
    // The area at formula cell (row, col); false when it falls off the sheet (#REF!).
    bool resolve(int row, int col, CellRect& out) const;
};

struct Node {
    NodeKind kind = NodeKind::Number;
    Op op = Op::Add;
    std::uint16_t argc = 0;
    std::uint32_t a = 0;  // Func/Unary/Binary: first child in Expr::kids; Text/Name/Table: string; Ref: ref; Array: constant
    std::int32_t b = 0;   // Func: function id (-1 unknown, a = name string then); Table: brackets string
    double number = 0.0;  // Number, Bool; Error: the code
};

struct Expr {
    std::vector<Node> nodes;
    std::vector<std::uint32_t> kids;
    std::vector<std::string> strings;
    std::vector<RefSpec> refs;
    std::vector<std::shared_ptr<Matrix>> arrays;
    std::uint32_t root = 0;
    bool valid = true;        // false: the text did not parse (the cell shows #NAME? as the application would not accept it)
    bool isVolatile = false;  // TODAY, NOW, RAND, OFFSET, INDIRECT...
    bool calculable = true;   // false: an unknown function, another workbook, a data table
};

// The key under which a formula's parsed form is shared: its tokens with relative references
// written relative to the cell.
std::string shareKey(const std::vector<Token>& tokens, std::string_view text, int row, int col);

// Parses the tokens of `text` as the formula of cell (row, col).
std::shared_ptr<const Expr> parseFormula(const std::vector<Token>& tokens, std::string_view text, int row, int col);
std::shared_ptr<const Expr> parseFormula(std::string_view text, int row = 1, int col = 1);

}  // namespace lorvane::sheet::calc
