#pragma once
// A value as formulas compute it: empty, number, text, boolean, error, a reference to cells,
// or an array of values.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/CellAddress.h"

namespace lorvane::sheet::calc {

// Error codes as cells store them (the object model's numbers).
enum Error : std::uint16_t {
    kNull = 2000, kDiv0 = 2007, kValue = 2015, kRef = 2023, kName = 2029, kNum = 2036, kNA = 2042,
    kGettingData = 2043, kSpill = 2045, kCalc = 2050,
};

// An area of one sheet (index into the workbook's sheets).
struct Area {
    int sheet = 0;
    CellRect rect;
};

struct Value;
struct Matrix {
    int rows = 0, cols = 0;
    std::vector<Value> cells;  // row by row
    Matrix(int r, int c);
    Value& at(int r, int c);
    const Value& at(int r, int c) const;
};

struct Value {
    enum class Type : std::uint8_t { Empty, Number, Text, Boolean, Error, Ref, Array };
    Type type = Type::Empty;
    std::uint16_t error = 0;
    double number = 0.0;
    std::string text;
    std::shared_ptr<Matrix> array;
    std::shared_ptr<std::vector<Area>> areas;  // Ref: one or more areas (a union has several)

    static Value num(double d) { Value v; v.type = Type::Number; v.number = d; return v; }
    static Value boolean(bool b) { Value v; v.type = Type::Boolean; v.number = b ? 1.0 : 0.0; return v; }
    static Value str(std::string s) { Value v; v.type = Type::Text; v.text = std::move(s); return v; }
    static Value err(std::uint16_t e) { Value v; v.type = Type::Error; v.error = e; return v; }
    static Value ref(const Area& a) {
        Value v; v.type = Type::Ref; v.areas = std::make_shared<std::vector<Area>>(1, a); return v;
    }
    static Value matrix(std::shared_ptr<Matrix> m) { Value v; v.type = Type::Array; v.array = std::move(m); return v; }

    bool isEmpty() const { return type == Type::Empty; }
    bool isNumber() const { return type == Type::Number; }
    bool isText() const { return type == Type::Text; }
    bool isBool() const { return type == Type::Boolean; }
    bool isError() const { return type == Type::Error; }
    bool isRef() const { return type == Type::Ref; }
    bool isArray() const { return type == Type::Array; }
    bool truth() const { return number != 0.0; }
};

inline Matrix::Matrix(int r, int c) : rows(r), cols(c), cells(static_cast<std::size_t>(r) * c) {}
inline Value& Matrix::at(int r, int c) { return cells[static_cast<std::size_t>(r) * cols + c]; }
inline const Value& Matrix::at(int r, int c) const { return cells[static_cast<std::size_t>(r) * cols + c]; }

std::string_view errorName(std::uint16_t code);
// "#N/A" -> kNA; 0 when the text is no error literal.
std::uint16_t errorFromName(std::string_view text);

}  // namespace lorvane::sheet::calc
