#pragma once
// What a user types into a cell, read as the spreadsheet application reads it: a formula, a
// number (thousands separators, percentages, exponents), a date or a time, a boolean, an error
// literal, or a text. A leading apostrophe keeps the rest a text, and so does a cell formatted
// as text. The text a cell offers for editing reads back to the same value.
#include <string>

#include "automation/Variant.h"

namespace lorvane {

class Range;

struct TypedEntry {
    enum class Kind { Empty, Formula, Value } kind = Kind::Empty;
    Variant value;             // Value
    std::string formula;       // Formula, with its "="
    std::string numberFormat;  // the format the value brings to a cell formatted General; empty: none
};

// `textCell`: the cell is formatted as text ("@"), where everything typed stays a text.
TypedEntry readTypedEntry(const std::string& typed, bool textCell = false);

// Why the formula (with its "=") cannot be accepted, in words; empty when it parses.
std::string formulaFault(const std::string& formula);

// Puts what was typed into the cell as the application does, keeping the cell's format (a
// General cell takes the format a date or a percentage brings). A formula that does not
// parse is refused with an AutomationError saying so, and the cell stays as it was; or, for
// pasted texts, kept as a text.
enum class BadFormula { Refuse, KeepAsText };
void enterTyped(const Range& cell, const std::string& typed, BadFormula bad = BadFormula::Refuse);

// What the cell shows in its editor: its formula, else its value as one would type it.
std::string textForEditing(const Range& cell);

}  // namespace lorvane
