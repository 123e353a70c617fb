/*
 * Turns typed column texts into 1-based column numbers. A text reads as a number when
 * convert::isNumeric accepts it, otherwise as capital letters. Faults are found in a fixed order
 * (empty, too long, not capitals, outside the sheet), and ColumnWords turns each fault into a
 * window's own wording. Lists are split at commas and ranges at their first colon.
 */
#include "runs/ColumnRef.h"

#include <cmath>

#include "automation/Conversions.h"
#include "base/CellAddress.h"
#include "base/SheetNameRules.h"
#include "base/Utf8.h"

namespace lorvane::runs {

namespace {

// Only ASCII blanks count. Full-width spaces are kept.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// An empty text passes, because no byte fails.
bool capitalsOnly(std::string_view text) {
    for (char c : text)
        if (c < 'A' || c > 'Z') return false;  // bytes of a Chinese character fail too
    return true;
}

// Trims ASCII blanks and raises ASCII letters only. For example, " ab " becomes "AB".
std::string typedColumn(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// "3" gives 3. "2.5", "0" and anything above kMaxColumns give 0.
int columnFromNumber(std::string_view text) {
    const double v = convert::leadingValue(text);
    if (v != std::floor(v) || v < 1 || v > kMaxColumns) return 0;
    return static_cast<int>(v);
}

// Lower case fails, so "ab" gives 0 and not 28.
int columnFromLetters(std::string_view text) {
    if (text.empty() || !capitalsOnly(text)) return 0;
    return columnNumber(text);  // 0 past XFD
}

// Length is checked before capitals. "abcd" is TooLong and "ab" is NotCapitals. charCount counts
// characters, so one Chinese character is one, not three.
ColumnFault columnShape(std::string_view text, bool numbersPass) {
    if (text.empty() || (numbersPass && convert::isNumeric(text))) return ColumnFault::None;
    if (charCount(text) > 3) return ColumnFault::TooLong;
    if (!capitalsOnly(text)) return ColumnFault::NotCapitals;
    return ColumnFault::None;
}

// For example, "XFE" and "0" both pass the shape check and then fail as OutsideSheet.
ColumnFault readColumn(std::string_view text, int& column) {
    column = 0;
    if (text.empty()) return ColumnFault::Empty;
    if (ColumnFault shape = columnShape(text); shape != ColumnFault::None) return shape;
    column = convert::isNumeric(text) ? columnFromNumber(text) : columnFromLetters(text);
    return column == 0 ? ColumnFault::OutsideSheet : ColumnFault::None;
}

// The fault is discarded, and any fault gives 0.
int columnIndex(std::string_view text) {
    int column = 0;
    readColumn(text, column);
    return column;
}

std::string ColumnWords::message(ColumnFault fault, std::string_view text) const {
    switch (fault) {
    case ColumnFault::None: return {};
    case ColumnFault::Empty: return empty;
    case ColumnFault::TooLong: return tooLong;
    // The message depends on whether the text is one character or more.
    case ColumnFault::NotCapitals: return charCount(text) == 1 ? notCapital : notCapitals;
    case ColumnFault::OutsideSheet: break;
    }
    std::string out = outsideSheet;
    // Only the first "{text}" is replaced. 6 is its length.
    if (auto at = out.find("{text}"); at != std::string::npos) out.replace(at, 6, echoedText(text));
    return out;
}

ColumnWords keyColumnWords(std::string_view field) {
    const std::string f(field);
    return {"您未输入【" + f + "】，请先输入！", "您输入的【" + f + "】错误，请重新输入！",
            "您输入的【" + f + "】不是数字或大字字母，请重新输入！", "您输入的【" + f + "】不是数字或大字字母或输入有误，请重新输入！",
            "您输入的【" + f + "】“{text}”不是工作表中的列：请输入1到16384之间的整数列号，或A到XFD之间的列字母！"};
}

std::optional<std::string> checkColumn(std::string_view text, const ColumnWords& words, int& column) {
    if (ColumnFault fault = readColumn(text, column); fault != ColumnFault::None) return words.message(fault, text);
    return std::nullopt;
}

std::string shapeMessage(std::string_view text, const ColumnWords& words, bool numbersPass) {
    return words.message(columnShape(text, numbersPass), text);
}

std::string keyColumnMessage(std::string_view text, std::string_view field) {
    return shapeMessage(text, keyColumnWords(field));
}

std::string columnRangeMessage(std::string_view text, std::string_view field) {
    if (columnIndex(text) != 0) return {};
    return keyColumnWords(field).message(ColumnFault::OutsideSheet, text);
}

// Every comma opens a new entry, so "3,,5" gives "3", "", "5". An empty text gives one empty
// entry, and a trailing comma gives an empty last entry.
std::vector<std::string> listEntries(std::string_view text, bool wideCommas) {
    static const std::string wide = "，";
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t comma = text[i] == ',' ? 1 : wideCommas && text.compare(i, wide.size(), wide) == 0 ? wide.size() : 0;
        if (comma == 0) {
            current += text[i++];
            continue;
        }
        out.push_back(std::move(current));
        current.clear();
        i += comma;
    }
    out.push_back(std::move(current));
    return out;
}

std::optional<std::string> parseColumnList(std::string_view text, std::string_view where, std::vector<int>& out) {
    out.clear();
    // The number-or-letters choice is made once for the whole text. In a mixed list such as "3,C",
    // the "3" is read as letters and rejected.
    const bool numeric = convert::isNumeric(text);
    const std::vector<std::string> entries = listEntries(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        const std::string place = std::string(where) + "“" + echoedText(text) + "”中的第" + std::to_string(i + 1) + "个列号";
        // An entry of spaces only is reported as empty.
        if (e.find_first_not_of(' ') == std::string::npos) return place + "是空的，请检查逗号之间是否漏填了列号！";
        const int column = numeric ? columnFromNumber(e) : columnFromLetters(e);
        if (column == 0)
            return place + "“" + echoedText(e) + "”不是工作表中的列：请输入1到16384之间的整数列号，或A到XFD之间的列字母！";
        out.push_back(column);
    }
    return std::nullopt;
}

// Splits at the first colon only. "C:H" gives "C" and "H", and "A:B:C" gives "A" and "B:C".
bool splitColumnRange(std::string_view text, std::string& start, std::string& end) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    start = std::string(text.substr(0, colon));
    end = std::string(text.substr(colon + 1));
    return true;
}

}  // namespace lorvane::runs
