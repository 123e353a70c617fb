#pragma once
// Columns as users type them: a number (1-based) or one to three capital letters; lists of
// them ("C,E,F", "3，5") and ranges ("C:H"). Every window and command reads column texts here,
// once; what differs between windows is only their wording, given as data (ColumnWords).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::runs {

// Only the capital letters A-Z (the bytes of a Chinese character fail). Empty passes.
bool capitalsOnly(std::string_view text);

// The text trimmed of blanks and in capitals, as the totals window and the folder summary read
// their column boxes.
std::string typedColumn(std::string_view text);

// The first fault of a column text.
enum class ColumnFault {
    None,
    Empty,         // nothing typed
    TooLong,       // not a number and more than three characters
    NotCapitals,   // not a number and not capital letters
    OutsideSheet,  // a number that is not whole or not 1..16384, or letters past XFD
};

// The column a whole number 1..16384 or capital letters up to XFD name; 0 when none.
int columnFromNumber(std::string_view text);
int columnFromLetters(std::string_view text);

// Reads one column: a number as IsNumeric reads it, else capital letters. `column` is 0 on a fault.
ColumnFault readColumn(std::string_view text, int& column);
// The shape alone, as the windows check a box on leaving it: numbers and up to three capitals
// pass, so does an empty text. In a list of letters (`numbersPass` false) a number is no capital.
ColumnFault columnShape(std::string_view text, bool numbersPass = true);
// The column a text names; 0 when none.
int columnIndex(std::string_view text);

// A window's words for the faults of one field. `outsideSheet` may hold "{text}", replaced by
// the text as typed (cut when long).
struct ColumnWords {
    std::string empty;
    std::string tooLong;
    std::string notCapital;   // one character
    std::string notCapitals;  // two or three characters
    std::string outsideSheet;
    std::string message(ColumnFault fault, std::string_view text) const;
};

// The words of the options windows' key-column boxes for `field` ("依据列", "拆分依据列", ...).
ColumnWords keyColumnWords(std::string_view field);

// The message of the first fault of `text` by `words`, or nothing with `column` set.
std::optional<std::string> checkColumn(std::string_view text, const ColumnWords& words, int& column);
// The message of the shape fault of `text` by `words` (what a box says on leaving it); empty when
// the shape passes.
std::string shapeMessage(std::string_view text, const ColumnWords& words, bool numbersPass = true);

// The key-column check of the options windows on leaving the box: empty when the text passes
// (numbers of any value and an empty text pass here), else the message naming the field.
std::string keyColumnMessage(std::string_view text, std::string_view field);
// Empty when the text names a column of the sheet; else the message saying it does not.
std::string columnRangeMessage(std::string_view text, std::string_view field);

// The entries of a list, split at every comma (the full-width one too when `wideCommas`).
std::vector<std::string> listEntries(std::string_view text, bool wideCommas = true);

// The columns of a list of letters ("C,AA") or, when the whole list reads as a number ("3,5,6"
// by the digit-group rule), of numbers. On an entry that is empty or names no column, the
// message: `where` names the table and field ("【填充表格】中的【填充列号】").
std::optional<std::string> parseColumnList(std::string_view text, std::string_view where, std::vector<int>& out);

// A range "C:H" split at its colon into its start and end texts; false when there is no colon.
bool splitColumnRange(std::string_view text, std::string& start, std::string& end);

}  // namespace lorvane::runs
