#pragma once
// The functions formulas may call, in one table, with the helpers their families share.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc {

class Evaluator;

// What a function sees of its call: the evaluated arguments (references stay references) and
// the evaluator for reading cells and coercing values.
struct Call {
    Evaluator& ev;
    std::vector<Value>& args;
    std::size_t count() const { return args.size(); }
    Value& arg(std::size_t i) { return args[i]; }
    bool has(std::size_t i) const { return i < args.size() && !args[i].isEmpty(); }
};

using FunctionImpl = Value (*)(Call&);

enum FunctionFlag : std::uint8_t {
    kVolatile = 1,   // recalculated on every calculation
    kArrayArgs = 2,  // arguments are evaluated as arrays (ranges by cell, operators element by element)
    kDynamicRef = 4, // returns references not known before evaluation
};

struct FunctionInfo {
    const char* name;
    FunctionImpl impl;
    std::uint8_t minArgs, maxArgs;  // maxArgs 255 = any number
    std::uint8_t flags = 0;
};

// Id of a function by name (case ignored, "_xlfn."/"_xlws." prefixes dropped); -1 when unknown.
int findFunction(std::string_view name);
const FunctionInfo& functionAt(int id);
// Every function name, for tests that measure coverage.
std::vector<std::string> functionNames();

// Families register into the one table.
void addMathFunctions(std::vector<FunctionInfo>& table);
void addStatisticsFunctions(std::vector<FunctionInfo>& table);
void addLookupFunctions(std::vector<FunctionInfo>& table);
void addTextFunctions(std::vector<FunctionInfo>& table);
void addDateFunctions(std::vector<FunctionInfo>& table);
void addLogicFunctions(std::vector<FunctionInfo>& table);

}  // namespace lorvane::sheet::calc
