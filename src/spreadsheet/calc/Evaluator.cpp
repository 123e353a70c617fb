/*
 * Evaluates a formula's parsed node tree for one cell, and holds the value conversions its
 * functions share. Text becomes a number through parseNumberText, which accepts digit groups,
 * currency prefixes, percents, and dates and times as serials of the 1900 date system.
 * compareValues and Criterion give the ordering and matching that comparisons and criteria
 * functions use. Evaluator walks nodes with eval and reads formula cells through
 * Calculation::valueAt, so upstream results come first. It records what it met in its tainted,
 * readVolatile and circular flags, and it swaps expr_ while a defined name's own tree is walked.
 */
#include "spreadsheet/calc/Evaluator.h"

#include "base/CivilDates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/NameFolding.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/calc/Functions.h"
#include "spreadsheet/calc/Tables.h"

namespace lorvane::sheet::calc {

// ---- values -------------------------------------------------------------------------------

std::string_view errorName(std::uint16_t code) {
    // Any code without a name here reads as #VALUE!.
    switch (code) {
    case kNull: return "#NULL!";
    case kDiv0: return "#DIV/0!";
    case kValue: return "#VALUE!";
    case kRef: return "#REF!";
    case kName: return "#NAME?";
    case kNum: return "#NUM!";
    case kNA: return "#N/A";
    case kGettingData: return "#GETTING_DATA";
    case kSpill: return "#SPILL!";
    case kCalc: return "#CALC!";
    default: return "#VALUE!";
    }
}

// Matching ignores ASCII case; 0 means the text names no error, and callers treat it as false.
std::uint16_t errorFromName(std::string_view text) {
    for (std::uint16_t code : {kNull, kDiv0, kValue, kRef, kName, kNum, kNA, kGettingData, kSpill, kCalc})
        if (textEqualNoCase(errorName(code), text)) return code;
    return 0;
}

// ---- text and numbers ---------------------------------------------------------------------

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int toInt(std::string_view s) {
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Only the first three letters are compared, so "June", "Jun" and "Junk" all give 6; words shorter
// than three letters give 0.
int monthFromName(std::string_view word) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) return 0;
    std::string w;
    for (char c : word) w += lowerAscii(c);
    for (int i = 0; i < 12; ++i)
        if (w.compare(0, 3, names[i]) == 0) return i + 1;
    return 0;
}

// "June 9, 1969", "9-Jun-1969", "9 June 1969": the date's serial, false when it is none.
bool parseNamedMonthDate(std::string_view s, double& out) {
    // Runs of separators produce no empty words, so "June 9, 1969" yields exactly three.
    std::vector<std::string> words;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == ',' || c == '-' || c == '/') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    if (words.size() != 3) return false;
    int m = 0, d = 0, y = 0;
    // Month first ("June 9, 1969") or day first ("9-Jun-1969"); a non-zero m is what marks the
    // month word as found.
    if ((m = monthFromName(words[0])) && allDigits(words[1]) && allDigits(words[2])) { d = toInt(words[1]); y = toInt(words[2]); }
    else if (allDigits(words[0]) && (m = monthFromName(words[1])) && allDigits(words[2])) { d = toInt(words[0]); y = toInt(words[2]); }
    else return false;
    // Two-digit years 00 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999: "9-Jun-69"
    // is 1969.
    if (words[2].size() <= 2) y += y < 30 ? 2000 : 1900;
    if (d < 1 || d > 31 || y < 1900 || y > 9999) return false;
    out = serialFromDate(y, m, d);
    return true;
}

// "2024-05-01", "2024/5/1", "5/1/2024" with an optional time, or a time alone ("11:23:45 PM").
bool parseDateTime(std::string_view s, double& out) {
    if (parseNamedMonthDate(s, out)) return true;
    double days = 0, time = 0;
    bool haveDate = false, haveTime = false;
    std::string_view datePart = s, timePart;
    const std::size_t colon = s.find(':');
    // A space before any colon separates a date from a time. A colon with no space before it means
    // the text is a time alone.
    if (auto sp = s.find(' '); sp != std::string_view::npos && (colon == std::string_view::npos || sp < colon)) {
        datePart = s.substr(0, sp);
        timePart = trimmed(s.substr(sp + 1));
    } else if (colon != std::string_view::npos) {
        datePart = {};
        timePart = s;
    }
    if (!datePart.empty()) {
        // The separator is '-' whenever one appears, else '/', so "2024-5/1" splits into two parts
        // and is refused.
        char sep = datePart.find('-') != std::string_view::npos ? '-' : '/';
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= datePart.size(); ++i)
            if (i == datePart.size() || datePart[i] == sep) {
                parts.push_back(datePart.substr(start, i - start));
                start = i + 1;
            }
        if (parts.size() != 3) return false;
        for (auto p : parts)
            if (!allDigits(p)) return false;
        int y, m, d;
        // A four-digit first part reads as year-month-day; otherwise it is month-day-year with a
        // four- or two-digit year.
        if (parts[0].size() == 4) { y = toInt(parts[0]); m = toInt(parts[1]); d = toInt(parts[2]); }
        else if (parts[2].size() == 4 || parts[2].size() == 2) {
            m = toInt(parts[0]); d = toInt(parts[1]); y = toInt(parts[2]);
            if (parts[2].size() == 2) y += y < 30 ? 2000 : 1900;
        } else return false;
        if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900 || y > 9999) return false;
        // serialFromDate rolls an overlong day into the next month. Converting back and comparing
        // the month refuses such dates: "2024-02-30" comes back as March.
        days = serialFromDate(y, m, d);
        int yy, mm, dd;
        dateFromSerial(days, yy, mm, dd);
        if (mm != m) return false;  // 2024-02-30
        haveDate = true;
    }
    if (!timePart.empty()) {
        bool pm = false, am = false;
        std::string t(timePart);
        std::string lower;
        for (char c : t) lower += lowerAscii(c);
        // The size test keeps a bare "am" or "pm" from being stripped to nothing.
        if (lower.size() > 2 && (lower.ends_with("pm") || lower.ends_with("am"))) {
            pm = lower.ends_with("pm");
            am = !pm;
            t = std::string(trimmed(std::string_view(t).substr(0, t.size() - 2)));
        }
        std::vector<std::string_view> parts;
        std::string_view tv = t;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= tv.size(); ++i)
            if (i == tv.size() || tv[i] == ':') {
                parts.push_back(tv.substr(start, i - start));
                start = i + 1;
            }
        // Hours and minutes, with optional seconds. The seconds may be fractional, so they go
        // through strtod, and any trailing character refuses them.
        if (parts.size() < 2 || parts.size() > 3) return false;
        double sec = 0;
        if (parts.size() == 3) {
            std::string ss(parts[2]);
            char* end = nullptr;
            sec = std::strtod(ss.c_str(), &end);
            if (ss.empty() || *end) return false;
        }
        if (!allDigits(parts[0]) || !allDigits(parts[1])) return false;
        int h = toInt(parts[0]), mi = toInt(parts[1]);
        // With a suffix only hours 1 to 12 pass: 12 AM becomes hour 0 and 1 PM becomes 13. Without
        // one the hour is not range-checked.
        if ((am || pm) && (h < 1 || h > 12)) return false;
        if (pm && h < 12) h += 12;
        if (am && h == 12) h = 0;
        if (mi > 59 || sec >= 60) return false;
        // A fraction of a day: "6:00 PM" gives 18 * 3600 / 86400 = 0.75.
        time = (h * 3600 + mi * 60 + sec) / 86400.0;
        haveTime = true;
    }
    if (!haveDate && !haveTime) return false;
    // A time alone gives only the fraction; a date and a time add, so "2024-05-01 12:00" ends in
    // .5.
    out = days + time;
    return true;
}

}  // namespace

// Reads "(1,234.5)", "-$12", "50%" or "1.5e3" as numbers. Any other text goes on to the date and
// time parser. Empty text and infinite results give false.
bool parseNumberText(std::string_view text, double& out) {
    std::string_view s = trimmed(text);
    if (s.empty()) return false;
    bool negative = false, percent = false;
    // Accounting parentheses mean negative, and a sign inside flips it again, so "(-5)" is 5.
    if (s.front() == '(' && s.back() == ')') {
        negative = true;
        s = trimmed(s.substr(1, s.size() - 2));
    }
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = negative != (s.front() == '-');
        s = trimmed(s.substr(1));
    }
    // The dollar sign and the two other listed prefixes are each stripped at most once, in list
    // order, along with the spaces after them.
    for (std::string_view cur : {std::string_view("$"), std::string_view("\xC2\xA5"), std::string_view("\xEF\xBF\xA5")})
        if (s.starts_with(cur)) s = trimmed(s.substr(cur.size()));
    if (!s.empty() && s.back() == '%') {
        percent = true;
        s = trimmed(s.substr(0, s.size() - 1));
    }
    if (s.empty()) return false;
    // Plain number with optional digit groups.
    std::string digits;
    std::size_t i = 0;
    bool sawDigit = false, sawDot = false, sawExp = false, grouped = false;
    // sinceGroup counts digits since the last comma and is -1 before any comma. Each comma, and a
    // point or exponent after grouping, needs exactly three digits before it: "1,234.5" passes,
    // "12,34" fails.
    int sinceGroup = -1;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            sawDigit = true;
            if (sinceGroup >= 0) ++sinceGroup;
        } else if (c == ',' && !sawDot && !sawExp && sawDigit) {
            if (sinceGroup >= 0 && sinceGroup != 3) return false;
            sinceGroup = 0;
            grouped = true;
        } else if (c == '.' && !sawDot && !sawExp) {
            if (grouped && sinceGroup != 3) return false;
            sinceGroup = -1;
            sawDot = true;
            digits += c;
        } else if ((c == 'e' || c == 'E') && sawDigit && !sawExp) {
            if (grouped && sinceGroup >= 0 && sinceGroup != 3) return false;
            sinceGroup = -1;
            sawExp = true;
            digits += 'e';
            // The exponent's sign is copied along, so "1e+5" keeps it. Text ending in 'e' or in a
            // sign is refused by the test below.
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) digits += s[++i];
        } else {
            break;
        }
    }
    // The number applies only when every character was consumed; "1,234" gives 1234 and "50%"
    // gives 0.5.
    if (i == s.size() && sawDigit && !(grouped && sinceGroup >= 0 && sinceGroup != 3) && digits.back() != 'e' &&
        digits.back() != '+' && digits.back() != '-') {
        double v = std::strtod(digits.c_str(), nullptr);
        if (percent) v /= 100.0;
        out = negative ? -v : v;
        return std::isfinite(out);
    }
    // Only unsigned text without a percent may still be a date or a time, so "-5/1/2024" is
    // refused.
    if (negative || percent) return false;
    return parseDateTime(s, out);
}

// Integers below 1e15 print whole. Other numbers keep 15 significant digits, from scientific
// to_chars with 14 after the point, and drop trailing zeros. They print as plain decimals for
// exponents -9 to 14 and as "1.5E+20" outside that range.
std::string numberToText(double d) {
    if (!std::isfinite(d)) return "#NUM!";
    if (d == 0.0) return "0";
    if (std::fabs(d) < 1e15 && d == std::trunc(d)) return std::to_string(static_cast<long long>(d));
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    // Skips the 'e' and a '+' sign; a '-' stays for from_chars to read.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    // 1.5e20 has digits "15" and exponent 20, giving "1.5E+20"; the exponent is padded to two
    // digits.
    if (exponent < -9 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        std::string e = std::to_string(std::abs(exponent));
        if (e.size() < 2) e = "0" + e;
        out += e;
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        // 123.5 has digits "1235" and exponent 2, so intLen is 3 and the result is "123.5". 1.2e5
        // pads "12" with zeros to "120000".
        if (digits.size() <= intLen) {
            out += digits;
            out.append(intLen - digits.size(), '0');
        } else {
            out += digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    return out;
}

namespace {
// Day zero of the serial count. The adjustment in serialFromDate makes 1900-01-01 serial 1.
const long kEpoch = daysFromCivil(1899, 12, 30);
}  // namespace

// Month 13 of 2023 becomes January 2024, and month 0 becomes December of the year before: for
// month 0, y is year - 1 and m is (11 % 12) + 1 = 12.
double serialFromDate(int year, int month, int day) {
    // Months and days out of range roll over, as DATE does.
    long y = year + (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    int m = ((month - 1) % 12 + 12) % 12 + 1;
    // The first of the month, counted as the 1900 system counts (it has a 1900-02-29), then the days.
    long first = daysFromCivil(y, static_cast<unsigned>(m), 1) - kEpoch;
    // Before 1900-03-01, which is 61 days from the epoch, dates shift down one. So 1900-01-01 is
    // 1, 1900-03-01 stays 61, and the calendar's missing 1900-02-29 is left to serial 60.
    if (first < 61) --first;
    // Days past the month's end or below 1 roll over by plain addition: February 1900 with day 29
    // gives 32 + 28 = 60.
    return static_cast<double>(first + (day - 1));
}

// The inverse of serialFromDate, with the fraction of a day dropped. Serial 60 is the 1900-02-29
// the calendar lacks, 0 reads as 1900-01-00, and serials below 60 shift up one before conversion.
void dateFromSerial(double serial, int& year, int& month, int& day) {
    long s = static_cast<long>(std::floor(serial));
    if (s == 60) { year = 1900; month = 2; day = 29; return; }
    if (s == 0) { year = 1900; month = 1; day = 0; return; }
    if (s < 60) ++s;
    civilFromDays(kEpoch + s, year, month, day);
}

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Folds ASCII case only, byte by byte; other bytes must match exactly.
bool textEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

namespace {
// In comparisons numbers rank before text and text before booleans. Errors and other types rank as
// numbers.
int typeRank(const Value& v) {
    switch (v.type) {
    case Value::Type::Number: return 0;
    case Value::Type::Text: return 1;
    case Value::Type::Boolean: return 2;
    default: return 0;
    }
}
// Compares bytes with ASCII case folded; when one text is a prefix of the other, the shorter sorts
// first.
int compareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(lowerAscii(a[i])), y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

// An empty side takes the blank of the other side's type: "" for text, FALSE for booleans, 0
// otherwise. So an empty cell equals "", FALSE and 0. Values of different ranks order by rank, so
// any number sorts before any text and any text before TRUE.
int compareValues(const Value& a0, const Value& b0) {
    Value a = a0, b = b0;
    if (a.isEmpty() && b.isEmpty()) return 0;
    if (a.isEmpty()) {
        if (b.isText()) a = Value::str("");
        else if (b.isBool()) a = Value::boolean(false);
        else a = Value::num(0);
    }
    if (b.isEmpty()) {
        if (a.isText()) b = Value::str("");
        else if (a.isBool()) b = Value::boolean(false);
        else b = Value::num(0);
    }
    int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Within one rank, text compares by compareText, and numbers and booleans by their number
    // field.
    if (a.isText()) return compareText(a.text, b.text);
    if (a.number == b.number) return 0;
    return a.number < b.number ? -1 : 1;
}

// '?' matches one character, skipping UTF-8 continuation bytes so a multibyte character counts
// once. '*' matches any run and '~' makes the next character literal; ASCII case is ignored. On a
// mismatch after a star, the star takes one more text character and matching resumes.
bool wildcardMatch(std::string_view p, std::string_view t) {
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        // "~*" matches only a literal '*'. A '~' whose next character differs never matches
        // directly, because the plain-character branch refuses a '~'.
        if (pi < p.size() && p[pi] == '~' && pi + 1 < p.size() && lowerAscii(p[pi + 1]) == lowerAscii(t[ti])) {
            pi += 2;
            ++ti;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ++ti;
            while (ti < t.size() && (static_cast<unsigned char>(t[ti]) & 0xC0) == 0x80) ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] != '~' && lowerAscii(p[pi]) == lowerAscii(t[ti])) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// A non-text criterion keeps the value itself as operand, an empty one becoming 0, and leaves the
// comparison at its default. Text criteria are split into an operator and an operand below.
Criterion::Criterion(const Value& c) {
    if (!c.isText()) {
        operand_ = c.isEmpty() ? Value::num(0) : c;
        numeric_ = operand_.isNumber();
        return;
    }
    std::string_view s = c.text;
    // Two-character operators come first, so "<=5" is not read as "<" followed by "=5".
    static const std::pair<const char*, Cmp> ops[] = {{"<=", Cmp::Le}, {">=", Cmp::Ge}, {"<>", Cmp::Ne},
                                                      {"<", Cmp::Lt},  {">", Cmp::Gt},  {"=", Cmp::Eq}};
    for (auto& [text, op] : ops)
        if (s.starts_with(text)) {
            cmp_ = op;
            s.remove_prefix(std::strlen(text));
            break;
        }
    double d;
    // The operand after the operator is tried as a number ("1,000", "50%"), then as a boolean,
    // then as an error name, and is otherwise kept as text. Only "=" and "<>" use wildcards, so
    // ">a*" compares literally.
    if (parseNumberText(s, d)) {
        operand_ = Value::num(d);
        numeric_ = true;
    } else if (textEqualNoCase(s, "TRUE") || textEqualNoCase(s, "FALSE")) {
        operand_ = Value::boolean(textEqualNoCase(s, "TRUE"));
    } else if (std::uint16_t e = s.starts_with('#') ? errorFromName(s) : 0) {
        operand_ = Value::err(e);
    } else {
        operand_ = Value::str(std::string(s));
        wildcard_ = (cmp_ == Cmp::Eq || cmp_ == Cmp::Ne) && s.find_first_of("*?~") != std::string_view::npos;
    }
}

bool Criterion::matches(const Value& cell) const {
    if (operand_.isText() && operand_.text.empty() && (cmp_ == Cmp::Eq || cmp_ == Cmp::Ne)) {
        // "=" matches empty cells (and empty texts), "<>" everything else.
        bool blank = cell.isEmpty() || (cell.isText() && cell.text.empty());
        return cmp_ == Cmp::Eq ? blank : !cell.isEmpty();
    }
    // An empty cell meets only "<>" criteria from here on, so a blank never meets "0" or ">=0".
    if (cell.isEmpty()) return cmp_ == Cmp::Ne;
    if (operand_.isError()) {
        bool same = cell.isError() && cell.error == operand_.error;
        return cmp_ == Cmp::Eq ? same : (cmp_ == Cmp::Ne ? !same : false);
    }
    // Outside an error operand, a cell holding an error meets only "<>".
    if (cell.isError()) return cmp_ == Cmp::Ne;
    if (numeric_) {
        Value v = cell;
        if (cell.isText()) {
            // A number-like text meets "=1" and "1" but no "<" or ">" criterion.
            double d;
            if ((cmp_ != Cmp::Eq && cmp_ != Cmp::Ne) || !parseNumberText(cell.text, d)) return cmp_ == Cmp::Ne;
            v = Value::num(d);
        }
        // Booleans against a numeric operand meet only "<>".
        if (!v.isNumber()) return cmp_ == Cmp::Ne;
        int r = v.number < operand_.number ? -1 : (v.number > operand_.number ? 1 : 0);
        switch (cmp_) {
        case Cmp::Eq: return r == 0;
        case Cmp::Ne: return r != 0;
        case Cmp::Lt: return r < 0;
        case Cmp::Le: return r <= 0;
        case Cmp::Gt: return r > 0;
        case Cmp::Ge: return r >= 0;
        }
    }
    // Different type ranks meet only "<>": criterion "TRUE" is a boolean and does not match the
    // text "TRUE".
    if (typeRank(cell) != typeRank(operand_)) return cmp_ == Cmp::Ne;
    int r;
    // A wildcard gives 0 on a match and 1 otherwise. That only means something for "=" and "<>",
    // the only operators wildcard_ is set for.
    if (wildcard_) r = wildcardMatch(operand_.text, cell.text) ? 0 : 1;
    else r = compareValues(cell, operand_);
    switch (cmp_) {
    case Cmp::Eq: return r == 0;
    case Cmp::Ne: return r != 0;
    case Cmp::Lt: return r < 0;
    case Cmp::Le: return r <= 0;
    case Cmp::Gt: return r > 0;
    case Cmp::Ge: return r >= 0;
    }
    return false;
}

// ---- the evaluator ------------------------------------------------------------------------

namespace {
// The stored value of a cell, with text looked up in the book's string table by index. A formula
// cell whose kind is none of these reads as 0, and any other cell as empty.
Value valueOfCell(const BookData& book, const Cell& c) {
    switch (c.kind) {
    case CellKind::Number: return Value::num(c.number);
    case CellKind::Text: return Value::str(book.strings.at(c.text));
    case CellKind::Boolean: return Value::boolean(c.number != 0);
    case CellKind::Error: return Value::err(c.error);
    default: return c.formula ? Value::num(0) : Value{};
    }
}
}  // namespace

Evaluator::Evaluator(Calculation& calc, int sheet, int row, int col) : calc_(calc), sheet_(sheet), row_(row), col_(col) {}

const BookData& Evaluator::book() const { return calc_.book(); }
double Evaluator::now() const { return calc_.now(); }

// True when any filtered table on that sheet contains the cell.
bool Evaluator::insideFilter(int sheet, int row, int col) const {
    for (const TableInfo& t : calc_.tables())
        if (t.filtered && t.sheet == sheet && t.ref.contains(row, col)) return true;
    return false;
}

int Evaluator::usedRows(int sheet) const {
    const auto& sheets = calc_.book().sheets;
    return sheet >= 0 && sheet < static_cast<int>(sheets.size()) ? sheets[sheet]->rowCount() : 0;
}

// Every row is scanned, and each row's last cell is taken as its highest column; this relies on a
// row's cells being sorted by column.
int Evaluator::usedColumns(int sheet) const {
    const auto& sheets = calc_.book().sheets;
    if (sheet < 0 || sheet >= static_cast<int>(sheets.size())) return 0;
    const SheetData& s = *sheets[sheet];
    int most = 0;
    for (int r = 1; r <= s.rowCount(); ++r)
        if (!s.row(r)->cells.empty()) most = std::max<int>(most, s.row(r)->cells.back().col);
    return most;
}

// Formula cells are read through Calculation::valueAt so their results are brought up to date
// first. Reading one taints this result if the cell is flagged uncalculated, and marks it volatile
// if the cell reads volatile input. A sheet index out of range gives #REF!, and a missing cell
// gives empty.
Value Evaluator::cellValue(int sheet, int row, int col) {
    const auto& sheets = calc_.book().sheets;
    if (sheet < 0 || sheet >= static_cast<int>(sheets.size())) return Value::err(kRef);
    const Cell* c = sheets[sheet]->find(row, col);
    if (!c) return {};
    if (c->formula) {
        bool volatileInput = false;
        Value v = calc_.valueAt(sheet, row, col, &volatileInput);
        if (c->flags & FormulaUncalculated) tainted = true;
        if (volatileInput) readVolatile = true;
        if (v.isError() && v.error == 0) {  // marker for a cycle
            circular = true;
            return Value::num(0);
        }
        return v;
    }
    return valueOfCell(calc_.book(), *c);
}

// Reduces a value to one cell. An array gives its top-left element, and a single-cell reference
// its value. A one-column range gives the cell on this formula's row, and a one-row range the cell
// in its column: =A1:A10 in C5 reads A5. Anything else gives #VALUE!.
Value Evaluator::scalar(const Value& v) {
    if (v.isArray()) return v.array->rows && v.array->cols ? v.array->at(0, 0) : Value::err(kValue);
    if (!v.isRef()) return v;
    if (v.areas->size() != 1) return Value::err(kValue);
    const Area& a = v.areas->front();
    const CellRect& r = a.rect;
    if (r.rows() == 1 && r.cols() == 1) return cellValue(a.sheet, r.row1, r.col1);
    if (r.cols() == 1 && row_ >= r.row1 && row_ <= r.row2) return cellValue(a.sheet, row_, r.col1);
    if (r.rows() == 1 && col_ >= r.col1 && col_ <= r.col2) return cellValue(a.sheet, r.row1, col_);
    return Value::err(kValue);
}

// Empty is 0 and booleans are 1 or 0. Text is parsed, so "1,000" is 1000 and "abc" is #VALUE!.
// Errors pass through, and references are reduced by scalar first.
bool Evaluator::toNumber(const Value& v, double& out, Value& error) {
    switch (v.type) {
    case Value::Type::Empty: out = 0; return true;
    case Value::Type::Number:
    case Value::Type::Boolean: out = v.number; return true;
    case Value::Type::Text:
        if (parseNumberText(v.text, out)) return true;
        error = Value::err(kValue);
        return false;
    case Value::Type::Error: error = v; return false;
    default: {
        Value s = scalar(v);
        if (s.isRef() || s.isArray()) { error = Value::err(kValue); return false; }
        return toNumber(s, out, error);
    }
    }
}

// References and arrays give an empty text, so callers reduce them first, as textArg does.
std::string Evaluator::toText(const Value& v) {
    switch (v.type) {
    case Value::Type::Number: return numberToText(v.number);
    case Value::Type::Text: return v.text;
    case Value::Type::Boolean: return v.number != 0 ? "TRUE" : "FALSE";
    case Value::Type::Error: return std::string(errorName(v.error));
    default: return {};
    }
}

bool Evaluator::textArg(const Value& v, std::string& out, Value& error) {
    Value s = scalar(v);
    if (s.isError()) {
        error = s;
        return false;
    }
    out = toText(s);
    return true;
}

// Text converts only when it is "TRUE" or "FALSE" in any case; "yes" gives #VALUE!.
bool Evaluator::toBool(const Value& v, bool& out, Value& error) {
    switch (v.type) {
    case Value::Type::Empty: out = false; return true;
    case Value::Type::Number:
    case Value::Type::Boolean: out = v.number != 0; return true;
    case Value::Type::Text:
        if (textEqualNoCase(v.text, "TRUE")) { out = true; return true; }
        if (textEqualNoCase(v.text, "FALSE")) { out = false; return true; }
        error = Value::err(kValue);
        return false;
    case Value::Type::Error: error = v; return false;
    default: return toBool(scalar(v), out, error);
    }
}

// Calls fn with each value and whether it was given directly (true) or came from a range or array
// (false). Ranges visit only stored cells that hold values: blanks are skipped, and rows past the
// sheet's row count are never read. An area on a sheet index out of range gives one #REF!.
void Evaluator::forEach(const Value& v, const std::function<void(const Value&, bool)>& fn) {
    if (v.isArray()) {
        for (const Value& x : v.array->cells) fn(x, false);
        return;
    }
    if (!v.isRef()) {
        fn(v, true);
        return;
    }
    const auto& sheets = calc_.book().sheets;
    for (const Area& a : *v.areas) {
        if (a.sheet < 0 || a.sheet >= static_cast<int>(sheets.size())) {
            fn(Value::err(kRef), false);
            continue;
        }
        const SheetData& s = *sheets[a.sheet];
        const int last = std::min(a.rect.row2, s.rowCount());
        for (int r = a.rect.row1; r <= last; ++r) {
            const auto& cells = s.row(r)->cells;
            // lower_bound finds the first cell at or after col1; this relies on each row's cells
            // being sorted by column.
            auto it = std::lower_bound(cells.begin(), cells.end(), a.rect.col1,
                                       [](const Cell& c, int col) { return c.col < col; });
            for (; it != cells.end() && it->col <= a.rect.col2; ++it) {
                if (!it->holdsValue()) continue;
                const int col = it->col;
                if (it->formula) fn(cellValue(a.sheet, r, col), false);
                else fn(valueOfCell(calc_.book(), *it), false);
            }
        }
    }
}

// Whole-column or whole-row areas are clipped to the sheet's used rows or columns, so "A:A"
// becomes only as tall as the sheet. Cells with no value stay default Values in the matrix. A
// reference with several areas gives a 1x1 #VALUE!.
std::shared_ptr<Matrix> Evaluator::toMatrix(const Value& v) {
    if (v.isArray()) return v.array;
    if (!v.isRef()) {
        auto m = std::make_shared<Matrix>(1, 1);
        m->at(0, 0) = v;
        return m;
    }
    if (v.areas->size() != 1) {
        auto m = std::make_shared<Matrix>(1, 1);
        m->at(0, 0) = Value::err(kValue);
        return m;
    }
    const Area& a = v.areas->front();
    CellRect r = a.rect;
    // std::max keeps at least one row when the sheet ends above row1.
    if (r.row2 == kMaxRows && r.rows() > 1) r.row2 = std::max(r.row1, std::min(r.row2, usedRows(a.sheet)));
    if (r.col2 == kMaxColumns && r.cols() > 1) r.col2 = std::max(r.col1, std::min(r.col2, usedColumns(a.sheet)));
    auto m = std::make_shared<Matrix>(r.rows(), r.cols());
    const auto& sheets = calc_.book().sheets;
    if (a.sheet < 0 || a.sheet >= static_cast<int>(sheets.size())) return m;
    const SheetData& s = *sheets[a.sheet];
    const int last = std::min(r.row2, s.rowCount());
    for (int row = r.row1; row <= last; ++row) {
        const auto& cells = s.row(row)->cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), r.col1, [](const Cell& c, int col) { return c.col < col; });
        for (; it != cells.end() && it->col <= r.col2; ++it) {
            if (!it->holdsValue()) continue;
            const int col = it->col;
            m->at(row - r.row1, col - r.col1) = it->formula ? cellValue(a.sheet, row, col) : valueOfCell(calc_.book(), *it);
        }
    }
    return m;
}

// Turns reference text into a reference Value. In R1C1, bracketed numbers are offsets from this
// cell, bare numbers are absolute, and a letter alone means this row or column: "R[1]C[-1]" in B2
// is A3. A sheet name may come before the last '!', with enclosing quotes removed.
Value Evaluator::referenceFromText(std::string_view text, bool a1) {
    if (!a1) {
        // R1C1 ("R2C3", "R[1]C[-1]") relative to this cell.
        std::string t = upperText(text);
        std::size_t bang = t.rfind('!');
        int sheet = sheet_;
        if (bang != std::string::npos) {
            std::string name(text.substr(0, bang));
            if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
            sheet = calc_.sheetIndex(name);
            if (sheet < 0) return Value::err(kRef);
            t = t.substr(bang + 1);
        }
        std::size_t i = 0;
        auto part = [&](char letter, int here, int& out) {
            if (i >= t.size() || t[i] != letter) return false;
            ++i;
            if (i < t.size() && t[i] == '[') {
                std::size_t close = t.find(']', i);
                if (close == std::string::npos) return false;
                out = here + std::atoi(t.substr(i + 1, close - i - 1).c_str());
                i = close + 1;
            } else if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
                std::size_t j = i;
                while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
                out = std::atoi(t.substr(i, j - i).c_str());
                i = j;
            } else {
                out = here;
            }
            return true;
        };
        int r = 0, c = 0;
        if (!part('R', row_, r) || !part('C', col_, c) || i != t.size()) return Value::err(kRef);
        // A result outside the sheet, such as "R[-5]C" on row 2, gives #REF!.
        if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) return Value::err(kRef);
        return Value::ref({sheet, {r, c, r, c}});
    }
    std::string_view t = trimmed(text);
    // A leading '=' is allowed, as in "=A1".
    if (!t.empty() && t.front() == '=') t.remove_prefix(1);
    auto tokens = tokenize(t);
    if (tokens.size() == 1 && tokens[0].kind == TokenKind::Ref && !tokens[0].external) {
        const Token& tok = tokens[0];
        int sheet = sheet_;
        if (!tok.sheet.empty()) {
            sheet = calc_.sheetIndex(tok.sheet);
            if (sheet < 0) return Value::err(kRef);
        }
        CellRect r;
        RefEnd a = tok.first, b = tok.second ? *tok.second : tok.first;
        // Missing ends mean whole columns or rows: "A:B" spans rows 1 to kMaxRows. Reversed ends
        // are swapped, so "B2:A1" is A1:B2.
        r.row1 = a.row ? a.row : 1;
        r.row2 = b.row ? b.row : kMaxRows;
        r.col1 = a.col ? a.col : 1;
        r.col2 = b.col ? b.col : kMaxColumns;
        if (r.row1 > r.row2) std::swap(r.row1, r.row2);
        if (r.col1 > r.col2) std::swap(r.col1, r.col2);
        return Value::ref({sheet, r});
    }
    if (tokens.size() == 1 && tokens[0].kind == TokenKind::Name) {
        // A lone name is evaluated through a one-string Expr swapped into expr_ and then restored.
        // Only names that yield references are accepted.
        Node n;
        n.kind = NodeKind::Name;
        Expr holder;
        holder.strings.push_back(tokens[0].text);
        n.a = 0;
        n.b = -1;
        const Expr* saved = expr_;
        expr_ = &holder;
        Value v = evalName(n);
        expr_ = saved;
        if (v.isRef()) return v;
    }
    return Value::err(kRef);
}

std::uint32_t Evaluator::kid(const Node& n, int i) const { return expr_->kids[n.a + static_cast<std::uint32_t>(i)]; }

// Sets the tree and the array mode for this evaluation. A tree the parser marked not calculable
// still runs, but its result is tainted.
Value Evaluator::run(const Expr& expr, bool arrayFormula) {
    expr_ = &expr;
    arrayMode_ = arrayFormula;
    if (!expr.calculable) tainted = true;
    return eval(expr.root);
}

Value Evaluator::eval(std::uint32_t index) {
    const Node& n = expr_->nodes[index];
    switch (n.kind) {
    case NodeKind::Number: return Value::num(n.number);
    case NodeKind::Text: return Value::str(expr_->strings[n.a]);
    case NodeKind::Bool: return Value::boolean(n.number != 0);
    case NodeKind::Error: return Value::err(static_cast<std::uint16_t>(n.number));
    case NodeKind::Missing: return {};
    case NodeKind::Array: return Value::matrix(expr_->arrays[n.a]);
    case NodeKind::Ref: {
        const RefSpec& where = expr_->refs[n.a];
        // External references are never read: the result is tainted and #REF!.
        if (where.flags & kExternal) {
            tainted = true;
            return Value::err(kRef);
        }
        // A negative sheet in the RefSpec means this formula's sheet; resolve applies relative
        // parts from this cell's row and column.
        int sheet = where.sheet < 0 ? sheet_ : calc_.sheetIndex(expr_->strings[where.sheet]);
        CellRect r;
        if (sheet < 0 || !where.resolve(row_, col_, r)) return Value::err(kRef);
        // "Sheet1:Sheet3!A1" becomes one area per sheet in index order, whichever end was named
        // first.
        if (where.lastSheet >= 0) {
            int last = calc_.sheetIndex(expr_->strings[where.lastSheet]);
            if (last < 0) return Value::err(kRef);
            Value v;
            v.type = Value::Type::Ref;
            v.areas = std::make_shared<std::vector<Area>>();
            for (int s = std::min(sheet, last); s <= std::max(sheet, last); ++s) v.areas->push_back({s, r});
            return v;
        }
        return Value::ref({sheet, r});
    }
    case NodeKind::Name: return evalName(n);
    case NodeKind::Table: return evalTable(n);
    case NodeKind::Func: return evalFunction(n);
    case NodeKind::Unary: return unaryOp(n.op, eval(kid(n, 0)));
    case NodeKind::Binary: {
        // Gathers every area of each operand; any non-reference part gives #VALUE!.
        if (n.op == Op::Union) {
            Value out;
            out.type = Value::Type::Ref;
            out.areas = std::make_shared<std::vector<Area>>();
            for (int i = 0; i < n.argc; ++i) {
                Value part = eval(kid(n, i));
                if (part.isError()) return part;
                if (!part.isRef()) return Value::err(kValue);
                out.areas->insert(out.areas->end(), part.areas->begin(), part.areas->end());
            }
            return out;
        }
        if (n.op == Op::Range || n.op == Op::Intersect) {
            Value l = eval(kid(n, 0));
            Value r = eval(kid(n, 1));
            return n.op == Op::Range ? rangeOp(l, r) : intersectOp(l, r);
        }
        // operand reads a plain single-cell reference directly, without building a reference
        // Value.
        Value l = operand(kid(n, 0));
        Value r = operand(kid(n, 1));
        return binaryOp(n.op, std::move(l), std::move(r));
    }
    }
    return Value::err(kValue);
}

// Needs one area on each side, on the same sheet. A1:C3 B2:D4 gives B2:C3; disjoint areas give
// #NULL!.
Value Evaluator::intersectOp(const Value& l, const Value& r) {
    if (l.isError()) return l;
    if (r.isError()) return r;
    if (!l.isRef() || !r.isRef() || l.areas->size() != 1 || r.areas->size() != 1) return Value::err(kValue);
    const Area& a = l.areas->front();
    const Area& b = r.areas->front();
    if (a.sheet != b.sheet || !a.rect.intersects(b.rect)) return Value::err(kNull);
    CellRect x{std::max(a.rect.row1, b.rect.row1), std::max(a.rect.col1, b.rect.col1), std::min(a.rect.row2, b.rect.row2),
               std::min(a.rect.col2, b.rect.col2)};
    return Value::ref({a.sheet, x});
}

// Only a non-external, same-sheet, single-cell reference takes the shortcut to cellValue.
// Everything else, including 3-D and ranged references, goes through eval.
Value Evaluator::operand(std::uint32_t index) {
    const Node& n = expr_->nodes[index];
    if (n.kind == NodeKind::Ref) {
        const RefSpec& where = expr_->refs[n.a];
        CellRect r;
        if (!(where.flags & kExternal) && where.sheet < 0 && where.lastSheet < 0 && where.resolve(row_, col_, r) && r.rows() == 1 &&
            r.cols() == 1)
            return cellValue(sheet_, r.row1, r.col1);
    }
    return eval(index);
}

// The smallest rectangle covering both sides: A1:B2 with C5 gives A1:C5. Different sheets give
// #VALUE!.
Value Evaluator::rangeOp(const Value& l, const Value& r) {
    if (l.isError()) return l;
    if (r.isError()) return r;
    if (!l.isRef() || !r.isRef() || l.areas->size() != 1 || r.areas->size() != 1) return Value::err(kValue);
    const Area& a = l.areas->front();
    const Area& b = r.areas->front();
    if (a.sheet != b.sheet) return Value::err(kValue);
    CellRect x{std::min(a.rect.row1, b.rect.row1), std::min(a.rect.col1, b.rect.col1),
               std::max(a.rect.row2, b.rect.row2), std::max(a.rect.col2, b.rect.col2)};
    return Value::ref({a.sheet, x});
}

Value Evaluator::unaryOp(Op op, const Value& v) {
    if (op == Op::Plus) return v.isRef() && !arrayMode_ ? scalar(v) : v;  // "=+A1" is "=A1": no conversion
    // Element by element over arrays, and over references too in array mode; each element goes
    // back through unaryOp as a scalar.
    if (v.isArray() || (arrayMode_ && v.isRef())) {
        auto src = toMatrix(v);
        auto m = std::make_shared<Matrix>(src->rows, src->cols);
        for (std::size_t i = 0; i < src->cells.size(); ++i) m->cells[i] = unaryOp(op, src->cells[i]);
        return Value::matrix(m);
    }
    Value s = scalar(v);
    double d;
    Value err;
    if (!toNumber(s, d, err)) return err;
    switch (op) {
    case Op::Neg: return Value::num(-d);
    case Op::Percent: return Value::num(d / 100.0);
    default: return Value::num(d);
    }
}

// Element by element when either side is an array, or in array mode when a reference has several
// areas or more than one cell. A side with one row or column repeats across the other. Past a
// side's size the element is #N/A: {1;2;3}+{10;20} gives 11, 22, #N/A.
Value Evaluator::binaryOp(Op op, Value l, Value r) {
    bool elementwise = l.isArray() || r.isArray() ||
                       (arrayMode_ && ((l.isRef() && (l.areas->size() != 1 || l.areas->front().rect.rows() * l.areas->front().rect.cols() > 1)) ||
                                       (r.isRef() && (r.areas->size() != 1 || r.areas->front().rect.rows() * r.areas->front().rect.cols() > 1))));
    if (!elementwise) return scalarOp(op, scalar(l), scalar(r));
    auto a = toMatrix(l), b = toMatrix(r);
    const int rows = std::max(a->rows, b->rows), cols = std::max(a->cols, b->cols);
    auto m = std::make_shared<Matrix>(rows, cols);
    auto pick = [](const Matrix& x, int i, int j) -> Value {
        int ii = x.rows == 1 ? 0 : i, jj = x.cols == 1 ? 0 : j;
        if (ii >= x.rows || jj >= x.cols) return Value::err(kNA);
        return x.at(ii, jj);
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m->at(i, j) = scalarOp(op, pick(*a, i, j), pick(*b, i, j));
    return Value::matrix(m);
}

// A left error wins over a right one. Comparisons use compareValues, so the text "1" is greater
// than the number 5 because text ranks after numbers. Concatenation uses toText: 1.5&"x" is
// "1.5x".
Value Evaluator::scalarOp(Op op, const Value& l, const Value& r) {
    if (l.isError()) return l;
    if (r.isError()) return r;
    switch (op) {
    case Op::Concat: return Value::str(toText(l) + toText(r));
    case Op::Eq: return Value::boolean(compareValues(l, r) == 0);
    case Op::Ne: return Value::boolean(compareValues(l, r) != 0);
    case Op::Lt: return Value::boolean(compareValues(l, r) < 0);
    case Op::Le: return Value::boolean(compareValues(l, r) <= 0);
    case Op::Gt: return Value::boolean(compareValues(l, r) > 0);
    case Op::Ge: return Value::boolean(compareValues(l, r) >= 0);
    default: break;
    }
    double a, b;
    Value err;
    if (!toNumber(l, a, err) || !toNumber(r, b, err)) return err;
    double out = 0;
    switch (op) {
    case Op::Add: out = a + b; break;
    case Op::Sub: out = a - b; break;
    case Op::Mul: out = a * b; break;
    case Op::Div:
        if (b == 0) return Value::err(kDiv0);
        out = a / b;
        break;
    case Op::Pow:
        // 0^0 gives #NUM! and 0 to a negative power #DIV/0!. Any non-finite result, such as an
        // overflow or (-8)^0.5, gives #NUM!.
        if (a == 0 && b == 0) return Value::err(kNum);
        if (a == 0 && b < 0) return Value::err(kDiv0);
        out = std::pow(a, b);
        break;
    default: return Value::err(kValue);
    }
    if (!std::isfinite(out)) return Value::err(kNum);
    return Value::num(out);
}

// A name scoped to the sheet comes first, the sheet taken from an explicit prefix or else this
// formula's sheet; a workbook-wide name comes next. Among duplicates the last one wins. Past a
// depth of 16, names defined through one another give #NAME?.
Value Evaluator::evalName(const Node& n) {
    const std::string& name = expr_->strings[n.a];
    const BookData& book = calc_.book();
    int scope = n.b >= 0 ? calc_.sheetIndex(expr_->strings[n.b]) : sheet_;
    const DefinedName* found = nullptr;
    for (const DefinedName& dn : book.names)
        if (namesEqualIgnoringCase(dn.name, name) && dn.localSheet == scope) found = &dn;
    if (!found)
        for (const DefinedName& dn : book.names)
            if (namesEqualIgnoringCase(dn.name, name) && dn.localSheet < 0) found = &dn;
    if (!found || nameDepth_ > 16) return Value::err(kName);
    // The name's text is parsed through the calculation, and its tree is evaluated at this
    // formula's cell, so relative references in it resolve from here.
    auto parsed = calc_.parsedName(found->formula);
    if (!parsed->calculable) tainted = true;
    const Expr* saved = expr_;
    ++nameDepth_;
    expr_ = parsed.get();
    Value v = eval(parsed->root);
    expr_ = saved;
    --nameDepth_;
    return v;
}

// The structured reference is resolved against the calculation's tables, with this cell's position
// passed along; a failure gives #REF!.
Value Evaluator::evalTable(const Node& n) {
    Area area;
    if (!resolveStructured(calc_.tables(), expr_->strings[n.a], expr_->strings[static_cast<std::size_t>(n.b)], sheet_, row_, col_, area))
        return Value::err(kRef);
    return Value::ref(area);
}

Value Evaluator::evalFunction(const Node& n) {
    // A negative id marks an unknown function: the result is tainted and #NAME?.
    if (n.b < 0) {
        tainted = true;
        return Value::err(kName);
    }
    const FunctionInfo& info = functionAt(n.b);
    if (!info.impl) return lazyCall(n, n.b);
    const bool saved = arrayMode_;
    // Functions flagged kArrayArgs evaluate their arguments in array mode. The mode is restored
    // before the call, and every argument is evaluated before the function runs.
    if (info.flags & kArrayArgs) arrayMode_ = true;
    std::vector<Value> args;
    args.reserve(n.argc);
    for (int i = 0; i < n.argc; ++i) args.push_back(eval(kid(n, i)));
    arrayMode_ = saved;
    Call call{*this, args};
    return info.impl(call);
}

namespace {

// The functions that evaluate their arguments only as far as needed, by id.
struct LazyIds {
    // The ids are looked up once, on first use, through the function-local static below.
    int ifError = findFunction("IFERROR"), ifNa = findFunction("IFNA"), choose = findFunction("CHOOSE");
    int ifs = findFunction("IFS"), switchId = findFunction("SWITCH");
};

const LazyIds& lazyIds() {
    static const LazyIds ids;
    return ids;
}

bool isErrorCaught(const Value& v, bool naOnly) { return v.isError() && (!naOnly || v.error == kNA); }

}  // namespace

// Any other function without an implementation is evaluated as IF.
Value Evaluator::lazyCall(const Node& n, int id) {
    const LazyIds& ids = lazyIds();
    if (id == ids.ifError || id == ids.ifNa) return lazyIfError(n, id == ids.ifNa);
    if (id == ids.choose) return lazyChoose(n);
    if (id == ids.ifs) return lazyIfs(n);
    if (id == ids.switchId) return lazySwitch(n);
    return lazyIf(n);
}

// Whether a condition or tested value is to be taken element by element.
bool Evaluator::isArrayValue(const Value& v) { return v.isArray() || (arrayMode_ && v.isRef() && toMatrix(v)->cells.size() > 1); }

// The fallback is evaluated only once an error is caught, and then only once. Per element, a 1x1
// fallback serves every position, a larger one gives the element at the same index, and past its
// end the result is #N/A.
Value Evaluator::lazyIfError(const Node& n, bool naOnly) {
    Value v = eval(kid(n, 0));
    if (isArrayValue(v)) {
        auto src = toMatrix(v);
        auto m = std::make_shared<Matrix>(src->rows, src->cols);
        std::shared_ptr<Matrix> alt;
        for (std::size_t i = 0; i < src->cells.size(); ++i) {
            if (isErrorCaught(src->cells[i], naOnly)) {
                if (!alt) alt = toMatrix(eval(kid(n, 1)));
                m->cells[i] = alt->cells.size() == 1 ? alt->cells[0] : (i < alt->cells.size() ? alt->cells[i] : Value::err(kNA));
            } else {
                m->cells[i] = src->cells[i];
            }
        }
        return Value::matrix(m);
    }
    Value s = scalar(v);
    if (isErrorCaught(s, naOnly)) {
        Value alt = eval(kid(n, 1));
        // An empty fallback reads as 0, so IFERROR(1/0,) gives 0.
        return alt.isEmpty() ? Value::num(0) : alt;
    }
    // A non-error empty reads as 0. Otherwise v is returned unreduced, so a reference stays a
    // reference.
    return s.isEmpty() ? Value::num(0) : v;
}

// The index is truncated, so CHOOSE(2.9, a, b) picks b, and only the chosen argument is evaluated.
Value Evaluator::lazyChoose(const Node& n) {
    Value idx = scalar(eval(kid(n, 0)));
    double d;
    Value err;
    if (!toNumber(idx, d, err)) return err;
    int i = static_cast<int>(std::trunc(d));
    // Argument 0 is the index, so index i must be below argc; CHOOSE(3, a, b) gives #VALUE!.
    if (i < 1 || i >= n.argc) return Value::err(kValue);
    Value v = eval(kid(n, i));
    return v.isEmpty() ? Value::num(0) : v;
}

// Arguments come in condition and value pairs, so an odd count gives #N/A. The first true
// condition's value is returned and later pairs are never evaluated. No true condition gives #N/A.
Value Evaluator::lazyIfs(const Node& n) {
    if (n.argc % 2) return Value::err(kNA);
    for (int i = 0; i + 1 < n.argc; i += 2) {
        bool b;
        Value err;
        if (!toBool(scalar(eval(kid(n, i))), b, err)) return err;
        if (b) return eval(kid(n, i + 1));
    }
    return Value::err(kNA);
}

Value Evaluator::lazySwitch(const Node& n) {
    Value subject = scalar(eval(kid(n, 0)));
    if (subject.isError()) return subject;
    int i = 1;
    for (; i + 1 < n.argc; i += 2) {
        Value c = scalar(eval(kid(n, i)));
        if (c.isError()) return c;
        // The rank test keeps an empty subject from matching a "" or FALSE case, which
        // compareValues alone counts as equal, though it still matches 0.
        if (compareValues(subject, c) == 0 && typeRank(subject) == typeRank(c)) return eval(kid(n, i + 1));
    }
    // With an odd argument left over, it is the default.
    return i < n.argc ? eval(kid(n, i)) : Value::err(kNA);
}

// IF over an array of conditions: each element picks from the matching element of the branches.
Value Evaluator::ifOverArray(const Node& n, const Value& cond) {
    auto c = toMatrix(cond);
    auto yes = n.argc > 1 ? toMatrix(eval(kid(n, 1))) : nullptr;
    auto no = n.argc > 2 ? toMatrix(eval(kid(n, 2))) : nullptr;
    auto m = std::make_shared<Matrix>(c->rows, c->cols);
    auto pick = [](const std::shared_ptr<Matrix>& x, int i, int j, Value fallback) -> Value {
        if (!x) return fallback;
        int ii = x->rows == 1 ? 0 : i, jj = x->cols == 1 ? 0 : j;
        if (ii >= x->rows || jj >= x->cols) return Value::err(kNA);
        return x->at(ii, jj).isEmpty() ? Value::num(0) : x->at(ii, jj);
    };
    for (int i = 0; i < c->rows; ++i)
        for (int j = 0; j < c->cols; ++j) {
            bool b;
            Value err;
            if (!toBool(c->at(i, j), b, err)) m->at(i, j) = err;
            else m->at(i, j) = b ? pick(yes, i, j, Value::boolean(true)) : pick(no, i, j, Value::boolean(false));
        }
    return Value::matrix(m);
}

// With no branch for the outcome, the condition's boolean is returned: IF(FALSE, 1) gives FALSE.
// An empty branch gives 0.
Value Evaluator::lazyIf(const Node& n) {
    Value cond = eval(kid(n, 0));
    if (isArrayValue(cond)) return ifOverArray(n, cond);
    bool b;
    Value err;
    if (!toBool(scalar(cond), b, err)) return err;
    const int branch = b ? 1 : 2;
    if (n.argc <= branch) return Value::boolean(b);
    Value v = eval(kid(n, branch));
    return v.isEmpty() ? Value::num(0) : v;
}

}  // namespace lorvane::sheet::calc
