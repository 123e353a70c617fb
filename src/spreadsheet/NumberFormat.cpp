#include "spreadsheet/NumberFormat.h"

#include "base/CivilDates.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace lorvane::sheet {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Splits a format code into its sections, honouring quotes and escapes.
std::vector<std::string> sections(std::string_view code) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
        if (c == '\\' && i + 1 < code.size()) out.back() += code[++i];
    }
    return out;
}

struct Section {
    std::string body;  // without [..] parts; literals marked by \x01..\x02
    int dbnum = 0;     // [DBNum1] / [DBNum2]
    bool elapsedHours = false, elapsedMinutes = false, elapsedSeconds = false;
    bool hasCondition = false;
    std::string condOp;
    double condValue = 0;
};

// Reads the bracketed parts and quoted or escaped literals of one section.
Section parseSection(const std::string& s) {
    Section out;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            out.body += '\x01';
            out.body += c;
            continue;
        }
        if (c == '[') {
            auto close = s.find(']', i);
            if (close == std::string::npos) break;
            std::string inner = s.substr(i + 1, close - i - 1);
            std::string low;
            for (char ch : inner) low += lower(ch);
            if (low == "dbnum1") out.dbnum = 1;
            else if (low == "dbnum2") out.dbnum = 2;
            else if (low == "dbnum3") out.dbnum = 3;
            else if (!low.empty() && low.find_first_not_of('h') == std::string::npos) { out.elapsedHours = true; out.body += "\x03h"; }
            else if (!low.empty() && low.find_first_not_of('m') == std::string::npos) { out.elapsedMinutes = true; out.body += "\x03m"; }
            else if (!low.empty() && low.find_first_not_of('s') == std::string::npos) { out.elapsedSeconds = true; out.body += "\x03s"; }
            else if (!low.empty() && (low[0] == '<' || low[0] == '>' || low[0] == '=')) {
                out.hasCondition = true;
                std::size_t k = 0;
                while (k < low.size() && (low[k] == '<' || low[k] == '>' || low[k] == '=')) ++k;
                out.condOp = low.substr(0, k);
                out.condValue = std::atof(low.c_str() + k);
            }
            i = close;
            continue;
        }
        if (c == '\\' && i + 1 < s.size()) {
            out.body += '\x01';
            out.body += s[++i];
            continue;
        }
        if (c == '_' && i + 1 < s.size()) {  // a space as wide as the next character
            ++i;
            out.body += "\x01 ";
            continue;
        }
        if (c == '*') {  // fill: nothing in a text
            ++i;
            continue;
        }
        out.body += c;
    }
    return out;
}

// Removes the literal markers.
std::string plain(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\x01' && c != '\x03') out += c;
    return out;
}

bool isDateSection(const std::string& body) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\x01') { ++i; continue; }
        if (c == '\x03') return true;
        char l = lower(c);
        if (l == 'y' || l == 'd' || l == 'h' || l == 's' || l == 'm' || l == 'e') {
            if (l == 'e' && i > 0 && (body[i - 1] == '0' || body[i - 1] == '#' || body[i - 1] == '.')) continue;
            if (l == 'e' && i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-')) continue;
            return true;
        }
        if (l == 'a' && (body.compare(i, 5, "AM/PM") == 0 || body.compare(i, 5, "am/pm") == 0 || body.compare(i, 3, "aaa") == 0)) return true;
    }
    return false;
}

struct DateParts {
    int year = 1900, month = 1, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
    double fraction = 0;  // of a second
};

DateParts partsOf(double serial, int secondDecimals) {
    DateParts p;
    double day = std::floor(serial);
    double scale = std::pow(10.0, secondDecimals);
    double secs = std::round((serial - day) * 86400.0 * scale) / scale;
    if (secs >= 86400) { day += 1; secs -= 86400; }
    long s = static_cast<long>(day);
    p.weekday = static_cast<int>(((s - 1) % 7 + 7) % 7);  // 0 = Sunday (serial 1 was a Sunday)
    if (s == 60) { p.year = 1900; p.month = 2; p.day = 29; }
    else if (s == 0) { p.year = 1900; p.month = 1; p.day = 0; }
    else {
        if (s < 60) ++s;
        civilFromDays(daysFromCivil(1899, 12, 30) + s, p.year, p.month, p.day);
    }
    if (static_cast<long>(day) < 61 && static_cast<long>(day) > 0) p.weekday = static_cast<int>(((static_cast<long>(day)) % 7 + 6) % 7);
    double whole = std::floor(secs);
    p.fraction = secs - whole;
    long w = static_cast<long>(whole);
    p.hour = static_cast<int>(w / 3600);
    p.minute = static_cast<int>(w / 60 % 60);
    p.second = static_cast<int>(w % 60);
    return p;
}

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kChineseDays[] = {"日", "一", "二", "三", "四", "五", "六"};

std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Chinese numerals: digit by digit (years) or read out (一百二十三).
const char* const kLowerDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char* const kUpperDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

std::string chineseDigits(const std::string& digits, int dbnum) {
    std::string out;
    for (char c : digits) out += (dbnum == 2 ? kUpperDigits : kLowerDigits)[c - '0'];
    return out;
}

std::string chineseReadOut(unsigned long long n, int dbnum) {
    const char* const* digits = dbnum == 2 ? kUpperDigits : kLowerDigits;
    const char* zero = dbnum == 2 ? "零" : "〇";
    const char* units[] = {"", dbnum == 2 ? "拾" : "十", dbnum == 2 ? "佰" : "百", dbnum == 2 ? "仟" : "千"};
    const char* bigUnits[] = {"", "万", "亿", "万亿"};
    if (n == 0) return zero;
    std::vector<int> groups;
    while (n) { groups.push_back(static_cast<int>(n % 10000)); n /= 10000; }
    std::string out;
    bool pendingZero = false;
    for (int g = static_cast<int>(groups.size()) - 1; g >= 0; --g) {
        int v = groups[static_cast<std::size_t>(g)];
        if (v == 0) { pendingZero = !out.empty(); continue; }
        if (!out.empty() && v < 1000) pendingZero = true;
        std::string part;
        bool zeroInside = false;
        for (int k = 3; k >= 0; --k) {
            int d = v / static_cast<int>(std::pow(10, k)) % 10;
            if (d == 0) {
                if (!part.empty()) zeroInside = true;
                continue;
            }
            if (zeroInside) { part += zero; zeroInside = false; }
            // 十二 rather than 一十二 at the very start (lower case only).
            if (!(dbnum != 2 && k == 1 && d == 1 && part.empty() && out.empty())) part += digits[d];
            part += units[k];
        }
        if (pendingZero && !out.empty()) out += zero;
        pendingZero = false;
        out += part + bigUnits[g];
    }
    return out;
}

// Every run of digits of `text` read out in Chinese numerals (decimals digit by digit).
std::string chineseNumbers(const std::string& text, int dbnum) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        std::string run = text.substr(i, j - i);
        bool afterPoint = i > 0 && text[i - 1] == '.';
        if (afterPoint || run.size() > 16) out += chineseDigits(run, dbnum);
        else out += chineseReadOut(std::stoull(run), dbnum);
        i = j;
    }
    // The decimal point reads 点.
    std::string fixed;
    for (char c : out) fixed += c == '.' ? std::string("点") : std::string(1, c);
    return fixed;
}

// Decimals of seconds: "ss.00" shows hundredths.
int secondDecimalsOf(const std::string& f) {
    int decimals = 0;
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if (lower(f[i]) == 's' && f[i + 1] == '.') {
            for (std::size_t k = i + 2; k < f.size() && f[k] == '0'; ++k) ++decimals;
            break;
        }
    return decimals;
}

bool isAmPmAt(const std::string& f, std::size_t i) { return f.compare(i, 5, "AM/PM") == 0 || f.compare(i, 5, "am/pm") == 0; }
bool isAPAt(const std::string& f, std::size_t i) { return f.compare(i, 3, "A/P") == 0 || f.compare(i, 3, "a/p") == 0; }

// Hours count to 12 when the code shows AM/PM anywhere outside its literals.
bool usesTwelveHours(const std::string& f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01') { ++i; continue; }
        if (isAmPmAt(f, i) || isAPAt(f, i)) return true;
    }
    return false;
}

// "m" means minutes after an hour or before seconds, months otherwise.
bool meansMinutes(const std::string& f, std::size_t end, bool afterHour) {
    if (afterHour) return true;
    std::size_t pos = end;
    while (pos < f.size() && (f[pos] == ':' || f[pos] == ' ' || f[pos] == '\x01')) pos += f[pos] == '\x01' ? 2 : 1;
    return pos < f.size() && lower(f[pos]) == 's';
}

// A number of a date part: Chinese numerals under [DBNum], two digits for a doubled letter.
std::string datePartNumber(int v, std::size_t letters, int dbnum) {
    if (dbnum) return chineseNumbers(std::to_string(v), dbnum);
    return letters >= 2 ? two(v) : std::to_string(v);
}

std::string monthText(int month, std::size_t letters, int dbnum) {
    if (letters >= 5) return std::string(1, kMonths[month - 1][0]);
    if (letters == 4) return kMonths[month - 1];
    if (letters == 3) return std::string(kMonths[month - 1]).substr(0, 3);
    return datePartNumber(month, letters, dbnum);
}

std::string dayText(const DateParts& p, std::size_t letters, int dbnum) {
    if (letters >= 4) return kDays[p.weekday];
    if (letters == 3) return std::string(kDays[p.weekday]).substr(0, 3);
    return datePartNumber(p.day, letters, dbnum);
}

std::string yearText(int year, std::size_t letters, bool shortForm, int dbnum) {
    std::string text = shortForm && letters <= 2 ? two(year % 100) : std::to_string(year);
    return dbnum ? chineseDigits(text, dbnum) : text;
}

// [h], [m] or [s]: the whole time counted in that unit.
std::string elapsedText(double value, char unit) {
    double total = value * (unit == 'h' ? 24 : unit == 'm' ? 1440 : 86400);
    return std::to_string(static_cast<long long>(std::floor(total + 1e-9)));
}

// What a date code is shown with: the parts of its date and time, and how hours count.
struct DateContext {
    double value;
    const Section& sec;
    DateParts parts;
    int secondDecimals;
    bool twelveHours;
};

// The text of a run of `n` equal letters at `i` (y, m, d, h, s, aaa...); `n` grows over the
// decimals of seconds it takes too.
std::string dateLettersText(const std::string& f, std::size_t i, std::size_t& n, const DateContext& ctx, bool& afterHour) {
    const DateParts& p = ctx.parts;
    const int dbnum = ctx.sec.dbnum;
    const char c = lower(f[i]);
    if (c == 'y' || c == 'e') return yearText(p.year, n, c == 'y', dbnum);
    if (c == 'm') {
        const bool minutes = meansMinutes(f, i + n, afterHour);
        afterHour = false;
        return minutes ? datePartNumber(p.minute, n, dbnum) : monthText(p.month, n, dbnum);
    }
    if (c == 'd') return dayText(p, n, dbnum);
    if (c == 'a' && n >= 3) return (n >= 4 ? std::string("星期") : std::string()) + kChineseDays[p.weekday];
    if (c == 'h') {
        afterHour = true;
        return datePartNumber(ctx.twelveHours ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour, n, dbnum);
    }
    if (c == 's') {
        std::string out = n >= 2 ? two(p.second) : std::to_string(p.second);
        if (ctx.secondDecimals && i + n < f.size() && f[i + n] == '.') {
            char b[16];
            std::snprintf(b, sizeof b, "%.*f", ctx.secondDecimals, p.fraction);
            out += std::string(b).substr(1);
            n += 1 + static_cast<std::size_t>(ctx.secondDecimals);
        }
        return out;
    }
    if (c == 'g' || c == 'b') return {};  // era codes are not used in this locale
    return f.substr(i, n);
}

std::string formatDateSection(double value, const Section& sec) {
    const std::string& f = sec.body;
    const int secondDecimals = secondDecimalsOf(f);
    const DateContext ctx{value, sec, partsOf(value, secondDecimals), secondDecimals, usesTwelveHours(f)};
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] == '\x01') {  // a literal
            if (i + 1 < f.size()) out += f[i + 1];
            i += 2;
        } else if (f[i] == '\x03') {  // elapsed [h] [m] [s]
            if (f[i + 1] == 'h') afterHour = true;
            out += elapsedText(value, f[i + 1]);
            i += 2;
        } else if (isAmPmAt(f, i)) {
            out += ctx.parts.hour < 12 ? "AM" : "PM";
            i += 5;
        } else if (isAPAt(f, i)) {
            out += ctx.parts.hour < 12 ? "A" : "P";
            i += 3;
        } else {
            std::size_t n = 1;
            while (i + n < f.size() && lower(f[i + n]) == lower(f[i])) ++n;
            out += dateLettersText(f, i, n, ctx, afterHour);
            i += n;
        }
    }
    return out;
}

bool isPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

bool hasChar(const std::string& s, char c) { return s.find(c) != std::string::npos; }

std::string withSign(std::string text, bool minus) { return minus ? "-" + text : text; }

// Fills the placeholders of `pattern` ("#,##0", "??0", "0\-00") with `digits` ("" for none): a '0'
// without a digit shows 0, a '?' a space, a '#' nothing; digits beyond the placeholders go left;
// literals between placeholders keep their places.
std::string fillPlaces(const std::string& pattern, const std::string& digits, bool grouping) {
    std::string out;
    std::size_t next = digits.size();  // digits still to place, from the right
    int placed = 0;
    auto putDigit = [&](char d) {
        if (grouping && placed > 0 && placed % 3 == 0 && std::isdigit(static_cast<unsigned char>(d))) out.insert(out.begin(), ',');
        out.insert(out.begin(), d);
        ++placed;
    };
    // The pattern from the right; its leftmost placeholder takes all remaining digits.
    std::size_t leftmost = std::string::npos;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\x01') { ++i; continue; }
        if (isPlaceholder(pattern[i])) { leftmost = i; break; }
    }
    for (std::size_t k = pattern.size(); k-- > 0;) {
        char c = pattern[k];
        bool literal = k > 0 && pattern[k - 1] == '\x01';
        if (literal) {
            out.insert(0, 1, c);
            --k;
            continue;
        }
        if (c == '\x01' || c == ',') continue;
        if (isPlaceholder(c)) {
            if (next > 0) putDigit(digits[--next]);
            else if (c == '0') putDigit('0');
            else if (c == '?') {
                // A padded place takes the width of a digit, and of its group separator.
                if (grouping && placed > 0 && placed % 3 == 0) out.insert(out.begin(), ' ');
                out.insert(out.begin(), ' ');
                ++placed;
            }
            if (k == leftmost)
                while (next > 0) putDigit(digits[--next]);
            continue;
        }
        out.insert(out.begin(), c);
    }
    return out;
}

// The integer part of a number: a zero has no digit to show.
std::string fillInteger(const std::string& pattern, const std::string& digits, bool grouping) {
    return fillPlaces(pattern, digits == "0" ? "" : digits, grouping);
}

// Characters a pattern takes when shown (literal markers and UTF-8 continuation bytes not counted).
std::size_t shownWidth(const std::string& pattern) {
    std::size_t n = 0;
    for (char c : pattern)
        if (c != '\x01' && c != '\x03' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// A fraction code "# ?/?", "# ??/100", "#\:0=/=#": the integer, numerator and denominator
// placeholders and the literals between them.
struct FractionCode {
    std::string prefix, integer, separator, numerator, beforeSlash, afterSlash, denominator, suffix;
    double fixedDenominator = 0;  // "#/8"
};

// The code's characters, a marked literal ("\x01x") kept as one unit.
std::vector<std::string> codeUnits(const std::string& f) {
    std::vector<std::string> units;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01' && i + 1 < f.size()) {
            units.push_back(f.substr(i, 2));
            ++i;
        } else {
            units.emplace_back(1, f[i]);
        }
    }
    return units;
}

bool isPlaceholderUnit(const std::string& u) { return u.size() == 1 && isPlaceholder(u[0]); }
bool isDigitUnit(const std::string& u) { return u.size() == 1 && std::isdigit(static_cast<unsigned char>(u[0])); }

std::string joined(const std::vector<std::string>& units, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += units[i];
    return out;
}

// Reads a fraction code; false when the section shows no fraction.
bool readFractionCode(const std::string& f, FractionCode& code) {
    const auto units = codeUnits(f);
    const std::size_t count = units.size();
    std::size_t slash = 0;
    while (slash < count && units[slash] != "/") ++slash;
    if (slash == count) return false;
    // After the slash: literals, then denominator placeholders or fixed digits.
    std::size_t j = slash + 1;
    while (j < count && !isPlaceholderUnit(units[j]) && !isDigitUnit(units[j])) ++j;
    if (j == count) return false;
    const std::size_t denStart = j;
    if (units[j] != "0" && isDigitUnit(units[j])) {
        while (j < count && isDigitUnit(units[j])) ++j;
        code.fixedDenominator = std::atof(joined(units, denStart, j).c_str());
    } else {
        while (j < count && isPlaceholderUnit(units[j])) ++j;
        code.denominator = joined(units, denStart, j);
    }
    code.afterSlash = joined(units, slash + 1, denStart);
    code.suffix = joined(units, j, count);
    // Before the slash: literals, then the numerator's run of placeholders.
    std::size_t k = slash;
    while (k > 0 && !isPlaceholderUnit(units[k - 1])) --k;
    if (k == 0) return false;
    const std::size_t numEnd = k;
    while (k > 0 && isPlaceholderUnit(units[k - 1])) --k;
    const std::size_t numStart = k;
    code.numerator = joined(units, numStart, numEnd);
    code.beforeSlash = joined(units, numEnd, slash);
    // Further left: the separator, then the integer part from the first placeholder on.
    while (k > 0 && !isPlaceholderUnit(units[k - 1])) --k;
    if (k == 0) {
        code.prefix = joined(units, 0, numStart);
        return true;
    }
    std::size_t intStart = 0;
    while (!isPlaceholderUnit(units[intStart])) ++intStart;
    code.prefix = joined(units, 0, intStart);
    code.integer = joined(units, intStart, k);
    code.separator = joined(units, k, numStart);
    return true;
}

// The nearest fraction of `value` (0 <= value) whose denominator has at most `maxDenominator`;
// the smallest denominator wins a tie.
void nearestFraction(double value, double maxDenominator, double& numerator, double& denominator) {
    numerator = std::round(value);
    denominator = 1;
    double best = std::fabs(value - numerator);
    for (double d = 2; d <= maxDenominator && best > 0; ++d) {
        double n = std::round(value * d);
        double error = std::fabs(value - n / d);
        if (error < best - 1e-12 * std::max(1.0, value)) {
            best = error;
            numerator = n;
            denominator = d;
        }
    }
}

std::string wholeDigits(double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// A denominator is aligned left: missing '0' places pad zeros before it, '?' spaces after it.
std::string fillDenominator(const std::string& pattern, const std::string& digits) {
    std::string zeros, spaces;
    for (std::size_t i = 0; i + digits.size() < pattern.size(); ++i) {
        if (pattern[i] == '0') zeros += '0';
        else if (pattern[i] == '?') spaces += ' ';
    }
    return zeros + digits + spaces;
}

std::string formatFraction(double value, const FractionCode& code, int dbnum, bool negativeSign) {
    const double v = std::fabs(value);
    const bool hasInteger = !code.integer.empty();
    double whole = hasInteger ? std::floor(v) : 0;
    double numerator = 0, denominator = 1;
    if (code.fixedDenominator > 0) {
        denominator = code.fixedDenominator;
        numerator = std::round((v - whole) * denominator);
    } else {
        nearestFraction(v - whole, std::min(std::pow(10.0, static_cast<double>(code.denominator.size())) - 1, 99999.0), numerator, denominator);
    }
    if (hasInteger && numerator >= denominator) {
        whole += 1;
        numerator = 0;
    }
    if (numerator == 0 && code.fixedDenominator == 0) denominator = 1;
    const std::string denominatorText = code.fixedDenominator > 0 ? wholeDigits(denominator) : fillDenominator(code.denominator, wholeDigits(denominator));
    const std::string fraction = fillPlaces(code.numerator, wholeDigits(numerator), false) + plain(code.beforeSlash) + "/" + plain(code.afterSlash) + denominatorText;
    std::string body;
    if (!hasInteger) {
        body = fraction;
    } else if (numerator != 0) {
        // Without a whole part its places and separator show as '#' and '?' would: nothing or spaces.
        if (whole != 0 || hasChar(code.integer, '0')) body = fillInteger(code.integer, wholeDigits(whole), false) + plain(code.separator);
        else body = fillPlaces(code.integer, "", false) + (hasChar(code.integer, '?') || hasChar(code.numerator, '?') ? std::string(shownWidth(code.separator), ' ') : "");
        body += fraction;
    } else if (hasChar(code.numerator, '0')) {
        // A '0' numerator shows a zero fraction ("1 0/1").
        if (whole != 0) body = fillInteger(code.integer, wholeDigits(whole), false) + plain(code.separator);
        else if (hasChar(code.integer, '?') || hasChar(code.integer, '0')) body = fillPlaces(code.integer, "0", false) + plain(code.separator);
        else body = fillPlaces(code.integer, "", false);
        body += fraction;
    } else {
        // A whole number: the fraction's place stays blank where '?' keeps it aligned.
        body = whole != 0 ? fillInteger(code.integer, wholeDigits(whole), false) : fillPlaces(code.integer, "0", false);
        if (hasChar(code.integer, '?') || hasChar(code.numerator, '?') || hasChar(code.denominator, '?')) {
            std::string rest = code.separator + code.numerator + code.beforeSlash + "/" + code.afterSlash + code.denominator;
            body += std::string(shownWidth(rest), ' ');  // a fixed denominator's digits take no place
        }
    }
    std::string out = plain(code.prefix) + body + plain(code.suffix);
    if (dbnum) out = chineseNumbers(out, dbnum);
    return withSign(out, negativeSign && value < 0 && (whole != 0 || numerator != 0));
}

bool isGeneralBody(const std::string& f) {
    std::string low;
    for (char c : plain(f)) low += lower(c);
    return low.empty() || low == "general" || low == "g/通用格式";
}

std::string generalSectionText(double value, int dbnum, bool negativeSign) {
    std::string t = withSign(generalNumberText(std::fabs(value)), negativeSign && value < 0);
    return dbnum ? chineseNumbers(t, dbnum) : t;
}

bool isExponentAt(const std::string& f, std::size_t i) {
    return (f[i] == 'E' || f[i] == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-');
}

// The placeholders of the number: from the first to the last before an exponent.
std::pair<std::size_t, std::size_t> numberPartBounds(const std::string& f) {
    std::size_t first = std::string::npos, last = std::string::npos;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01') { ++i; continue; }
        if (isExponentAt(f, i)) break;
        if (isPlaceholder(f[i])) {
            if (first == std::string::npos) first = i;
            last = i;
        }
    }
    return {first, last};
}

// "0.00E+00": the mantissa with the number's decimals, the exponent with at least its digits.
// "##0.0E+0" (engineering) keeps the exponent a multiple of the mantissa's integer places.
std::string scientificText(double v, const std::string& number, const std::string& suffix, std::size_t ePos) {
    int decimals = 0;
    const std::size_t dot = number.find('.');
    if (dot != std::string::npos) decimals = static_cast<int>(number.size() - dot - 1);
    const std::string intPart = number.substr(0, dot);
    const int intPlaces = static_cast<int>(std::count_if(intPart.begin(), intPart.end(), isPlaceholder));
    const int step = hasChar(intPart, '#') && intPlaces > 1 ? intPlaces : 1;
    int expDigits = 0;
    std::size_t k = ePos + 2;
    while (k < suffix.size() && (suffix[k] == '0' || suffix[k] == '#')) { ++expDigits; ++k; }
    int exponent = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(v)));
    exponent = static_cast<int>(std::floor(exponent / static_cast<double>(step))) * step;
    double mant = v == 0 ? 0 : v / std::pow(10.0, exponent);
    char b[400];
    std::snprintf(b, sizeof b, "%.*f", decimals, mant);
    if (std::atof(b) >= std::pow(10.0, step)) {
        exponent += step;
        mant /= std::pow(10.0, step);
        std::snprintf(b, sizeof b, "%.*f", decimals, mant);
    }
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < expDigits) e = "0" + e;
    return b + std::string("E") + (exponent < 0 ? "-" : (suffix[ePos + 1] == '+' ? "+" : "")) + e + plain(suffix.substr(k));
}

// Commas closing a pattern scale by thousands.
void scaleByTrailingCommas(std::string& pattern, double& v) {
    while (!pattern.empty() && pattern.back() == ',') {
        v /= 1000.0;
        pattern.pop_back();
    }
}

// The decimals of `frac` under the placeholders after the point: trailing zeros beyond the '0'
// places drop, as nothing for '#' and a space for '?'.
std::string decimalsText(std::string frac, const std::string& fracPattern) {
    std::string places;
    int required = 0;
    for (char ch : fracPattern)
        if (isPlaceholder(ch)) {
            places += ch;
            if (ch == '0') required = static_cast<int>(places.size());
        }
    for (std::size_t k = frac.size(); k-- > 0 && static_cast<int>(k) >= required && frac[k] == '0';) frac[k] = places[k] == '?' ? ' ' : '\0';
    frac.erase(std::remove(frac.begin(), frac.end(), '\0'), frac.end());
    return frac;
}

// "#,##0.00" and its kind: integer places, optional grouping, decimals.
std::string fixedPointText(double v, std::string number, bool& anyDigit) {
    scaleByTrailingCommas(number, v);
    std::string intPattern = number, fracPattern;
    if (auto dot = number.find('.'); dot != std::string::npos) {
        intPattern = number.substr(0, dot);
        fracPattern = number.substr(dot + 1);
        scaleByTrailingCommas(intPattern, v);
        scaleByTrailingCommas(fracPattern, v);
    }
    int decimals = 0;
    for (char c : fracPattern)
        if (isPlaceholder(c)) ++decimals;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v + (v > 0 ? v * 1e-15 : 0));
    std::string whole = buf, frac;
    if (auto dot = whole.find('.'); dot != std::string::npos) {
        frac = whole.substr(dot + 1);
        whole.resize(dot);
    }
    anyDigit = (whole + frac).find_first_not_of('0') != std::string::npos;
    std::string out = fillInteger(intPattern, whole, hasChar(intPattern, ','));
    if (hasChar(number, '.')) out += "." + decimalsText(frac, fracPattern);
    return out;
}

std::string formatNumberSection(double value, const Section& sec, bool negativeSign) {
    const std::string& f = sec.body;
    if (isGeneralBody(f)) return generalSectionText(value, sec.dbnum, negativeSign);
    if (FractionCode fraction; readFractionCode(f, fraction)) return formatFraction(value, fraction, sec.dbnum, negativeSign);
    const bool minus = negativeSign && value < 0;
    const auto [first, last] = numberPartBounds(f);
    if (first == std::string::npos) return withSign(plain(f), minus);
    // The number runs on over a decimal point and grouping commas right after the placeholders.
    std::size_t end = last + 1;
    while (end < f.size() && (f[end] == ',' || f[end] == '.' || isPlaceholder(f[end]))) ++end;
    const std::string prefix = f.substr(0, first), number = f.substr(first, end - first), suffix = f.substr(end);
    double v = std::fabs(value);
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01') ++i;  // a quoted or escaped % is only a character
        else if (f[i] == '%') v *= 100.0;
    }
    if (std::size_t ePos = suffix.find_first_of("eE"); ePos != std::string::npos && isExponentAt(suffix, ePos))
        return withSign(plain(prefix) + scientificText(v, number, suffix, ePos), minus);
    bool anyDigit = false;
    std::string out = plain(prefix) + fixedPointText(v, number, anyDigit) + plain(suffix);
    out = withSign(out, minus && anyDigit);
    return sec.dbnum ? chineseNumbers(out, sec.dbnum) : out;
}

bool conditionHolds(const Section& s, double v) {
    if (s.condOp == "<") return v < s.condValue;
    if (s.condOp == "<=") return v <= s.condValue;
    if (s.condOp == ">") return v > s.condValue;
    if (s.condOp == ">=") return v >= s.condValue;
    if (s.condOp == "<>") return v != s.condValue;
    return v == s.condValue;
}

}  // namespace

std::string generalNumberText(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    if (value == 0) return "0";
    double a = std::fabs(value);
    char buf[64];
    if (a >= 1e11 || a < 1e-9) {
        // Scientific with as many digits as fit in 11 characters.
        for (int digits = 5; digits >= 0; --digits) {
            std::snprintf(buf, sizeof buf, "%.*E", digits, value);
            std::string s = buf;
            // Trim trailing zeros of the mantissa.
            auto e = s.find('E');
            std::string mant = s.substr(0, e), exp = s.substr(e);
            if (mant.find('.') != std::string::npos) {
                while (mant.back() == '0') mant.pop_back();
                if (mant.back() == '.') mant.pop_back();
            }
            // E+05 rather than E+005.
            std::string sign = exp.substr(1, 1), num = exp.substr(2);
            while (num.size() > 2 && num[0] == '0') num.erase(0, 1);
            s = mant + "E" + sign + num;
            if (s.size() <= 11 || digits == 0) return s;
        }
    }
    int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    int decimals = std::max(0, 10 - intDigits - (value < 0 ? 1 : 0));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string formatNumber(double value, std::string_view code) {
    if (code.empty() || code == "General" || code == "@") return generalNumberText(value);
    auto parts = sections(code);
    std::vector<Section> secs;
    for (const auto& p : parts) secs.push_back(parseSection(p));
    const Section* chosen = &secs[0];
    bool signNeeded = true;
    if (secs[0].hasCondition) {
        if (conditionHolds(secs[0], value)) chosen = &secs[0];
        else if (secs.size() > 1 && (!secs[1].hasCondition || conditionHolds(secs[1], value))) chosen = &secs[1];
        else if (secs.size() > 2) chosen = &secs[2];
    } else if (value < 0 && secs.size() > 1) {
        chosen = &secs[1];
        signNeeded = false;
    } else if (value == 0 && secs.size() > 2) {
        chosen = &secs[2];
    }
    std::string lowered;
    for (char ch : plain(chosen->body)) lowered += lower(ch);
    if (lowered.find("general") == std::string::npos && isDateSection(chosen->body)) {
        if (value < 0) return std::string(11, '#');
        return formatDateSection(value, *chosen);
    }
    return formatNumberSection(value, *chosen, signNeeded);
}

std::string formatText(std::string_view text, std::string_view code) {
    auto parts = sections(code);
    std::string section;
    if (parts.size() >= 4) section = parts[3];
    else if (parts.size() == 1 && parts[0].find('@') != std::string::npos) section = parts[0];
    else return std::string(text);
    Section s = parseSection(section);
    std::string out;
    for (std::size_t i = 0; i < s.body.size(); ++i) {
        char c = s.body[i];
        if (c == '\x01') { if (i + 1 < s.body.size()) out += s.body[++i]; continue; }
        if (c == '@') out += text;
        else out += c;
    }
    return out;
}

}  // namespace lorvane::sheet
