/*
 * Reads what a user types into a cell the way the spreadsheet does, and turns a cell back into
 * text for editing. readTypedEntry tries these readings in order: the text-cell and apostrophe
 * rules, a formula, a boolean, an error literal, a number, then a date or time, and falls back to
 * the typed text. Numbers and dates also bring a display format. enterTyped applies that entry to
 * a Range, checking formulas with the formula parser and giving a General cell the brought format
 * before the value. textForEditing goes the other way and re-reads its own result through
 * readTypedEntry to decide whether a text needs an apostrophe.
 */
#include "automation/TypedInput.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "automation/Conversions.h"
#include "automation/Range.h"
#include "base/AutomationError.h"
#include "base/CivilDates.h"
#include "spreadsheet/calc/FormulaParser.h"

namespace lorvane {

namespace {

// Only blanks and tabs are stripped; a line break or other white space stays in and makes the
// entry fail the number and date readings.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares equal-length strings letter by letter, ignoring case; each byte goes through toupper as
// unsigned char, which keeps the call defined for UTF-8 bytes.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A left-to-right reader of the small grammars of typed numbers and dates.
struct Cursor {
    std::string_view s;
    // Byte offset of the next unread character; take and digits advance it only over what they
    // consume.
    std::size_t at = 0;
    bool done() const { return at == s.size(); }
    bool take(std::string_view word) {
        // substr stops at the end of the input, so a word running past it simply fails to match.
        if (s.substr(at, word.size()) != word) return false;
        at += word.size();
        return true;
    }
    // Up to `most` digits as a number; false when there is none.
    bool digits(int& out, int most = 9) {
        const std::size_t from = at;
        out = 0;
        while (!done() && isDigit(s[at]) && static_cast<int>(at - from) < most) out = out * 10 + (s[at++] - '0');
        return at > from;
    }
};

// ---- numbers ----

// Digits with thousands separators in groups of three, a decimal part and an exponent.
bool readUnsignedNumber(std::string_view s, double& value, std::string& format) {
    std::string plain;
    std::size_t i = 0;
    // Example "1,234.5": the comma sets group to 0, the next three digits bring it to 3, and the
    // loop stops at the point.
    int group = -1;  // digits since the last separator; -1 before the first
    bool thousands = false;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == ','); ++i) {
        if (s[i] == ',') {
            // A separator needs digits before it and, after the first separator, exactly three
            // digits since the previous one: ",123" and "1,23,456" both fail.
            if (plain.empty() || (group != -1 && group != 3)) return false;
            thousands = true;
            group = 0;
        } else {
            plain += s[i];
            if (group >= 0) ++group;
        }
    }
    // The last group must also hold three digits: "1,2345" fails, "12,345" passes.
    if (thousands && group != 3) return false;
    bool decimals = false;
    if (i < s.size() && s[i] == '.') {
        plain += s[i++];
        for (; i < s.size() && isDigit(s[i]); ++i) plain += s[i], decimals = true;
    }
    // No digits at all, or a lone ".", is no number; ".5" and "5." are accepted.
    if (plain.empty() || plain == ".") return false;
    bool exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        // An exponent marker must be followed by at least one digit after an optional sign, so
        // "1e" and "1e+" fail.
        if (i >= s.size() || !isDigit(s[i])) return false;
        for (; i < s.size() && isDigit(s[i]); ++i) plain += s[i];
        exponent = true;
    }
    if (i != s.size()) return false;
    // A whole number of more than 15 significant digits (an identity card or account number)
    // cannot be held as a number without losing its last digits: it stays a text.
    if (!exponent && plain.find('.') == std::string::npos) {
        const std::size_t first = plain.find_first_not_of('0');
        // Leading zeros are not counted: "000123" has three significant digits.
        if (first != std::string::npos && plain.size() - first > 15) return false;
    }
    value = std::strtod(plain.c_str(), nullptr);
    // strtod overflows to infinity on inputs such as "1e999", which then stay texts.
    if (!std::isfinite(value)) return false;
    // With neither exponent nor separators the format is left as it came, empty from
    // readTypedEntry, so a plain number leaves the cell's format alone.
    if (exponent) format = "0.00E+00";
    else if (thousands) format = decimals ? "#,##0.00" : "#,##0";
    return true;
}

// A sign or parentheses, and a percent sign after the number.
bool readNumber(std::string_view s, double& value, std::string& format) {
    bool negative = false;
    // Parentheses count as a minus only around at least one character; "()" goes on to the checks
    // below, which refuse it.
    if (s.size() > 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        s = s.substr(1, s.size() - 2);
    } else if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const bool percent = !s.empty() && s.back() == '%';
    if (percent) s.remove_suffix(1);
    if (!readUnsignedNumber(s, value, format)) return false;
    if (percent) {
        // Example "(12.5%)": 12.5 is divided to 0.125, the format becomes 0.00%, and the value is
        // negated to -0.125. A percent format replaces any thousands or exponent format.
        value /= 100.0;
        format = s.find('.') == std::string_view::npos ? "0%" : "0.00%";
    }
    if (negative) value = -value;
    return true;
}

// ---- dates and times ----

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Dates typed without a year take their year from the local clock.
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool validDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year and 1900 is not, so "1900/2/29" is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// "h:mm" or "h:mm:ss" as a fraction of a day.
bool readTime(Cursor& c, double& fraction, bool& seconds) {
    int h = 0, m = 0, sec = 0;
    // Hours and minutes take at most two digits each and must name a clock time: "9:05" passes,
    // "24:00" and "9:60" fail.
    if (!c.digits(h, 2) || !c.take(":") || !c.digits(m, 2) || h > 23 || m > 59) return false;
    seconds = c.take(":");
    if (seconds && (!c.digits(sec, 2) || sec > 59)) return false;
    // Example "9:05:30": (32400 + 300 + 30) / 86400 is about 0.37882.
    fraction = (h * 3600 + m * 60 + sec) / 86400.0;
    return true;
}

// y-m-d, y/m/d, y年m月d日, y年m月, m月d日, m/d, m-d, with a time after a blank; or a time alone.
bool readDateTime(std::string_view s, double& value, std::string& format) {
    Cursor c{s};
    int a = 0, b = 0, d = 0;
    bool seconds = false;
    double time = 0;
    // A time alone is tried first and must fill the whole text; "9:05 x" goes on to the date
    // forms, where it fails at the colon.
    if (readTime(c, time, seconds) && c.done()) {
        value = time;
        format = seconds ? "h:mm:ss" : "h:mm";
        return true;
    }
    // The failed time attempt may have moved the cursor, so reading starts over from the
    // beginning.
    c.at = 0;
    if (!c.digits(a, 4)) return false;
    const std::size_t afterFirst = c.at;
    int year = 0, month = 0, day = 0;
    // "2024年3月" alone gives the first of the month.
    if (c.take("年")) {
        if (!c.digits(b, 2) || !c.take("月")) return false;
        year = a, month = b, day = 1;
        format = "yyyy\"年\"m\"月\"";
        if (c.digits(d, 2)) {
            if (!c.take("日")) return false;
            day = d;
            format = "yyyy\"年\"m\"月\"d\"日\"";
        }
    } else if (c.take("月")) {
        if (!c.digits(b, 2) || !c.take("日")) return false;
        // A month and day with no year fall in the current year.
        year = currentYear(), month = a, day = b;
        format = "m\"月\"d\"日\"";
    } else {
        const char sep = c.at < s.size() ? s[c.at] : '\0';
        // The separator found after the first number must repeat for a three-part date, so
        // "2024-3/5" is not read as a full date.
        if ((sep != '-' && sep != '/') || !c.take(std::string_view(&sep, 1)) || !c.digits(b, 2)) return false;
        if (c.take(std::string_view(&sep, 1))) {
            // A three-part date needs a four-digit first number as its year: "12/31/2024" and
            // "24/3/5" fail.
            if (afterFirst != 4 || !c.digits(d, 2)) return false;
            year = a, month = b, day = d;
            format = "yyyy/m/d";
        } else {
            year = currentYear(), month = a, day = b;
            // A two-part "3/5" gets the same format as "3月5日".
            format = "m\"月\"d\"日\"";
        }
    }
    // The year range also applies to year-less dates, through the current year.
    if (year < 1900 || year > 9999 || !validDay(year, month, day)) return false;
    value = convert::dateSerial(year, month, day);
    // Any date form may carry a time after one blank; the format then becomes a date-and-time
    // format, replacing any year-month-day wording: "2024年3月5日 9:05" gets yyyy/m/d h:mm.
    if (!c.done()) {
        if (!c.take(" ") || !readTime(c, time, seconds) || !c.done()) return false;
        value += time;
        format = seconds ? "yyyy/m/d h:mm:ss" : "yyyy/m/d h:mm";
    }
    return true;
}

// An empty format code counts as General, as does "General" in any letter case or "G/通用格式".
bool isGeneral(const std::string& code) { return code.empty() || sameLetters(code, "General") || code == "G/通用格式"; }

// A quote anywhere rules the format out, because a % inside a quoted literal would not make it a
// percentage.
bool isPercentFormat(const std::string& code) { return code.find('%') != std::string::npos && code.find('"') == std::string::npos; }

// The shortest text that reads back as exactly this number.
std::string plainNumberText(double v) {
    char buf[32];
    // Tries 15, 16 and 17 significant digits and keeps the first that reads back equal: 0.1 stops
    // at 15, while 0.1 + 0.2 needs 17. If none matches, the 17-digit text is kept.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

std::string dateTextForEditing(double serial) {
    int y, m, d, h, mi, s;
    convert::dateParts(serial, y, m, d, h, mi, s);
    char buf[48];
    const bool wholeDay = h == 0 && mi == 0 && s == 0;
    // A serial below 1 with a time of day is shown as a time alone, 0.5 as 12:00. Any whole day is
    // shown as a date. Seconds appear only when they are not zero.
    if (serial < 1 && !wholeDay) std::snprintf(buf, sizeof buf, s ? "%d:%02d:%02d" : "%d:%02d", h, mi, s);
    else if (wholeDay) std::snprintf(buf, sizeof buf, "%d/%d/%d", y, m, d);
    else std::snprintf(buf, sizeof buf, s ? "%d/%d/%d %d:%02d:%02d" : "%d/%d/%d %d:%02d", y, m, d, h, mi, s);
    return buf;
}

}  // namespace

TypedEntry readTypedEntry(const std::string& typed, bool textCell) {
    TypedEntry e;
    // Nothing typed gives Kind::Empty, which enterTyped turns into clearing the cell.
    if (typed.empty()) return e;
    e.kind = TypedEntry::Kind::Value;
    if (textCell) {
        // A text cell keeps the input exactly, blanks and a leading apostrophe included.
        e.value = Variant(typed);
        return e;
    }
    if (typed.front() == '\'') {
        // The apostrophe is dropped, and nothing after it is trimmed or interpreted.
        e.value = Variant(typed.substr(1));
        return e;
    }
    // A lone "=" is not taken as a formula and goes through the value checks below.
    if (typed.front() == '=' && typed.size() > 1) {
        e.kind = TypedEntry::Kind::Formula;
        e.formula = typed;
        return e;
    }
    // Trimming serves only recognition; the text fallback keeps the input as typed.
    const std::string_view t = trimmed(typed);
    ErrorValue error;
    double number = 0;
    std::string format;
    if (sameLetters(t, "TRUE") || sameLetters(t, "FALSE")) {
        e.value = Variant(sameLetters(t, "TRUE"));
    } else if (parseErrorText(t, error)) {
        e.value = Variant(error);
    } else if (readNumber(t, number, format) || (format.clear(), readDateTime(t, number, format))) {
        e.value = Variant(number);
        e.numberFormat = format;
    } else {
        // The untrimmed input is stored, surrounding blanks included.
        e.value = Variant(typed);
    }
    return e;
}

std::string formulaFault(const std::string& formula) {
    // Input that does not start with "=", or is only "=", is refused before any parsing.
    if (formula.size() < 2 || formula.front() != '=') return "公式须以“=”开头。";
    // The parser receives the formula without its "="; an empty result means the formula is
    // accepted.
    if (sheet::calc::parseFormula(std::string_view(formula).substr(1))->valid) return {};
    return "输入的公式“" + formula + "”有误，无法接受。请检查括号、引号、逗号和函数名是否完整正确。";
}

void enterTyped(const Range& cell, const std::string& typed, BadFormula bad) {
    const std::string format = cell.NumberFormat();
    // A cell formatted "@" takes everything as text, formulas included.
    const TypedEntry e = readTypedEntry(typed, format == "@");
    switch (e.kind) {
    case TypedEntry::Kind::Empty: cell.ClearContents(); break;
    case TypedEntry::Kind::Formula: {
        const std::string fault = formulaFault(e.formula);
        if (fault.empty()) cell.SetFormula(e.formula);
        else if (bad == BadFormula::KeepAsText) cell.SetValue(Variant(e.formula));
        else throw AutomationError(errc::kMethodFailed, fault);
        break;
    }
    case TypedEntry::Kind::Value:
        // The brought format is set only on a General cell, and before the value, so a formatted
        // cell keeps its own: typing 12% into a 0.00 cell stores 0.12 under 0.00.
        if (!e.numberFormat.empty() && isGeneral(format)) cell.SetNumberFormat(e.numberFormat);
        cell.SetValue(e.value);
        break;
    }
}

std::string textForEditing(const Range& cell) {
    if (cell.HasFormula()) return cell.Formula();
    const Variant v = cell.Value();
    if (v.isDate()) return dateTextForEditing(v.number());
    if (v.isBoolean()) return v.boolean() ? "TRUE" : "FALSE";
    if (v.isError()) return std::string(errorText(v.error()));
    if (v.isNumber()) {
        // Under a percentage format the number is shown scaled back, 0.125 as 12.5%, which
        // readNumber reads as 0.125 again.
        if (isPercentFormat(cell.NumberFormat())) return plainNumberText(v.number() * 100) + "%";
        return plainNumberText(v.number());
    }
    if (!v.isText()) return {};
    // A text that would be read as something else keeps its apostrophe, so that editing it
    // and leaving it as it is changes nothing.
    const std::string text = v.text();
    // The cell's text setting is passed so the same rules decide as when typing: the text "123" in
    // a General cell comes back as '123, while in an "@" cell it stays 123.
    const TypedEntry back = readTypedEntry(text, cell.NumberFormat() == "@");
    return back.kind == TypedEntry::Kind::Value && back.value.isText() ? text : "'" + text;
}

}  // namespace lorvane
