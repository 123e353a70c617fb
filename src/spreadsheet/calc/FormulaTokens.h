#pragma once
// The one tokenizer of the formula language: evaluation parses its tokens, and moving
// references on row/column edits rewrites the reference tokens in place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::sheet::calc {

// One end of a reference: a column, a row, or both ("$A$1", "A", "7"); 0 = not given.
struct RefEnd {
    bool colAbs = false, rowAbs = false;
    int col = 0, row = 0;
};

enum class TokenKind : std::uint8_t {
    Number, Text, Error, Ref, Name, Function, Table, Operator, Open, Close, Comma, Semicolon,
    ArrayOpen, ArrayClose, Space, Other,
};

struct Token {
    TokenKind kind = TokenKind::Other;
    std::size_t begin = 0, end = 0;  // the span in the formula text
    std::size_t refBegin = 0;        // Ref, Name, Error: where the part after the sheet prefix begins
    std::string sheet, lastSheet;    // sheet prefix ("Sheet1", or "Sheet1:Sheet3" as sheet/lastSheet)
    bool external = false;           // a reference into another workbook ("[1]Sheet1!A1")
    RefEnd first;
    std::optional<RefEnd> second;
    std::string text;                // Text: the literal; Name/Function/Operator: as written; Table: the table name
    std::string brackets;            // Table: the bracketed part ("[[#This Row],[A]]")
    double number = 0.0;
    std::uint16_t error = 0;
};

// Reads "$A$1", "A" or "7" at pos, advancing pos on success. A column or row alone is only a
// reference as part of a range ("A:C", "3:5").
std::optional<RefEnd> readRefEnd(std::string_view s, std::size_t& pos);
std::string refEndText(const RefEnd& e);

// The tokens of a formula text (without "="). Never fails: what it cannot read becomes Other tokens.
std::vector<Token> tokenize(std::string_view formula);

// Whether `other` is `text` (read as `tokens`) with its relative references moved by `rows` and
// `cols`, as filling a formula down or across writes it. `scratch` is working space.
bool isMovedCopy(const std::vector<Token>& tokens, std::string_view text, int rows, int cols, std::string_view other,
                 std::string& scratch);

}  // namespace lorvane::sheet::calc
