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

std::string formatDateSection(double value, const Section& sec) {
    const std::string& f = sec.body;
    // Decimals of seconds: "ss.00".
    int secondDecimals = 0;
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if (lower(f[i]) == 's' && f[i + 1] == '.') {
            std::size_t k = i + 2;
            while (k < f.size() && f[k] == '0') { ++secondDecimals; ++k; }
            break;
        }
    DateParts p = partsOf(value, secondDecimals);
    bool ampm = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01') { ++i; continue; }
        if (f.compare(i, 5, "AM/PM") == 0 || f.compare(i, 5, "am/pm") == 0 || f.compare(i, 3, "A/P") == 0 || f.compare(i, 3, "a/p") == 0) ampm = true;
    }
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < f.size();) {
        char raw = f[i];
        if (raw == '\x01') {
            if (i + 1 < f.size()) out += f[i + 1];
            i += 2;
            continue;
        }
        if (raw == '\x03') {  // elapsed [h] [m] [s]
            char unit = f[i + 1];
            double total = value * (unit == 'h' ? 24 : unit == 'm' ? 1440 : 86400);
            out += std::to_string(static_cast<long long>(std::floor(total + 1e-9)));
            if (unit == 'h') afterHour = true;
            i += 2;
            continue;
        }
        if (f.compare(i, 5, "AM/PM") == 0 || f.compare(i, 5, "am/pm") == 0) {
            out += p.hour < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        if (f.compare(i, 3, "A/P") == 0 || f.compare(i, 3, "a/p") == 0) {
            out += p.hour < 12 ? "A" : "P";
            i += 3;
            continue;
        }
        char c = lower(raw);
        std::size_t n = 1;
        while (i + n < f.size() && lower(f[i + n]) == c) ++n;
        if (c == 'y' || c == 'e') {
            std::string y = std::to_string(p.year);
            std::string text = (c == 'y' && n <= 2) ? two(p.year % 100) : y;
            out += sec.dbnum ? chineseDigits(text, sec.dbnum) : text;
        } else if (c == 'm') {
            bool minutes = afterHour;
            if (!minutes) {
                std::size_t pos = i + n;
                while (pos < f.size() && (f[pos] == ':' || f[pos] == ' ' || f[pos] == '\x01')) pos += f[pos] == '\x01' ? 2 : 1;
                minutes = pos < f.size() && lower(f[pos]) == 's';
            }
            if (minutes) {
                std::string t = n >= 2 ? two(p.minute) : std::to_string(p.minute);
                out += sec.dbnum ? chineseNumbers(std::to_string(p.minute), sec.dbnum) : t;
            } else if (n >= 5) {
                out += kMonths[p.month - 1][0];
            } else if (n == 4) {
                out += kMonths[p.month - 1];
            } else if (n == 3) {
                out += std::string(kMonths[p.month - 1]).substr(0, 3);
            } else {
                out += sec.dbnum ? chineseNumbers(std::to_string(p.month), sec.dbnum) : (n == 2 ? two(p.month) : std::to_string(p.month));
            }
            afterHour = false;
        } else if (c == 'd') {
            if (n >= 4) out += kDays[p.weekday];
            else if (n == 3) out += std::string(kDays[p.weekday]).substr(0, 3);
            else out += sec.dbnum ? chineseNumbers(std::to_string(p.day), sec.dbnum) : (n == 2 ? two(p.day) : std::to_string(p.day));
        } else if (c == 'a' && n >= 3) {
            if (n >= 4) out += "星期";
            out += kChineseDays[p.weekday];
        } else if (c == 'h') {
            int h = ampm ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            out += sec.dbnum ? chineseNumbers(std::to_string(h), sec.dbnum) : (n >= 2 ? two(h) : std::to_string(h));
            afterHour = true;
        } else if (c == 's') {
            out += n >= 2 ? two(p.second) : std::to_string(p.second);
            if (secondDecimals && i + n < f.size() && f[i + n] == '.') {
                char b[16];
                std::snprintf(b, sizeof b, "%.*f", secondDecimals, p.fraction);
                out += std::string(b).substr(1);
                n += 1 + static_cast<std::size_t>(secondDecimals);
            }
        } else if (c == 'g' || c == 'b') {
            // era codes: not used in this locale
        } else {
            out += raw;
        }
        i += n;
    }
    return out;
}

// Fills the integer placeholders of `pattern` ("#,##0", "??0", "0\-00") with `digits`: a '0'
// without a digit shows 0, a '?' a space, a '#' nothing; digits beyond the placeholders go left;
// literals between placeholders keep their places.
std::string fillInteger(const std::string& pattern, const std::string& digitsIn, bool grouping) {
    std::string digits = digitsIn == "0" ? "" : digitsIn;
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
        if (pattern[i] == '0' || pattern[i] == '#' || pattern[i] == '?') { leftmost = i; break; }
    }
    for (std::size_t k = pattern.size(); k-- > 0;) {
        char c = pattern[k];
        bool literal = k > 0 && pattern[k - 1] == '\x01';
        if (literal) {
            out.insert(0, 1, c);
            --k;
            continue;
        }
        if (c == '\x01') continue;
        if (c == ',') continue;
        if (c == '0' || c == '#' || c == '?') {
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

std::string formatNumberSection(double value, const Section& sec, bool negativeSign) {
    const std::string& f = sec.body;
    std::string low;
    for (char c : plain(f)) low += lower(c);
    if (low == "general" || low == "g/通用格式" || plain(f).empty()) {
        std::string t = generalNumberText(std::fabs(value));
        if (negativeSign && value < 0) t = "-" + t;
        return sec.dbnum ? chineseNumbers(t, sec.dbnum) : t;
    }
    // Positions of the number part: from the first placeholder to the last.
    std::size_t first = std::string::npos, last = std::string::npos;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\x01') { ++i; continue; }
        if ((f[i] == 'E' || f[i] == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) break;
        if (f[i] == '0' || f[i] == '#' || f[i] == '?') {
            if (first == std::string::npos) first = i;
            last = i;
        }
    }
    if (first == std::string::npos) {
        std::string out = plain(f);
        return negativeSign && value < 0 ? "-" + out : out;
    }
    // Extend over a decimal point, grouping commas and an exponent right after the placeholders.
    std::size_t end = last + 1;
    while (end < f.size() && (f[end] == ',' || f[end] == '.' || f[end] == '0' || f[end] == '#' || f[end] == '?')) ++end;
    std::string prefix = f.substr(0, first), number = f.substr(first, end - first), suffix = f.substr(end);
    double v = std::fabs(value);
    for (char ch : plain(f))
        if (ch == '%') v *= 100.0;
    // Exponent form.
    std::size_t ePos = suffix.find_first_of("eE");
    if (ePos != std::string::npos && ePos + 1 < suffix.size() && (suffix[ePos + 1] == '+' || suffix[ePos + 1] == '-')) {
        int decimals = 0;
        if (auto dot = number.find('.'); dot != std::string::npos) decimals = static_cast<int>(number.size() - dot - 1);
        int expDigits = 0;
        std::size_t k = ePos + 2;
        while (k < suffix.size() && (suffix[k] == '0' || suffix[k] == '#')) { ++expDigits; ++k; }
        int exponent = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(v)));
        double mant = v == 0 ? 0 : v / std::pow(10.0, exponent);
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", decimals, mant);
        if (std::atof(b) >= 10) { ++exponent; mant /= 10; std::snprintf(b, sizeof b, "%.*f", decimals, mant); }
        std::string e = std::to_string(std::abs(exponent));
        while (static_cast<int>(e.size()) < expDigits) e = "0" + e;
        std::string out = plain(prefix) + b + "E" + (exponent < 0 ? "-" : (suffix[ePos + 1] == '+' ? "+" : "")) + e + plain(suffix.substr(k));
        return negativeSign && value < 0 ? "-" + out : out;
    }
    // Trailing commas scale by thousands.
    while (!number.empty() && number.back() == ',') {
        v /= 1000.0;
        number.pop_back();
    }
    std::string intPattern = number, fracPattern;
    if (auto dot = number.find('.'); dot != std::string::npos) {
        intPattern = number.substr(0, dot);
        fracPattern = number.substr(dot + 1);
        // Commas right before the point scale by thousands too.
        while (!intPattern.empty() && intPattern.back() == ',') {
            v /= 1000.0;
            intPattern.pop_back();
        }
        while (!fracPattern.empty() && fracPattern.back() == ',') {
            v /= 1000.0;
            fracPattern.pop_back();
        }
    }
    bool grouping = intPattern.find(',') != std::string::npos;
    int decimals = 0, requiredDecimals = 0;
    for (char c : fracPattern) {
        if (c == '0' || c == '#' || c == '?') ++decimals;
        if (c == '0') requiredDecimals = decimals;
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v + (v > 0 ? v * 1e-15 : 0));
    std::string text = buf;
    std::string whole = text, frac;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        frac = text.substr(dot + 1);
    }
    // Optional decimals drop trailing zeros: '#' shows nothing, '?' a space.
    std::string fracPlaces;
    for (char ch : fracPattern)
        if (ch == '0' || ch == '#' || ch == '?') fracPlaces += ch;
    for (std::size_t k = frac.size(); k-- > 0 && static_cast<int>(k) >= requiredDecimals && frac[k] == '0';) {
        frac[k] = fracPlaces[k] == '?' ? ' ' : '\0';
    }
    frac.erase(std::remove(frac.begin(), frac.end(), '\0'), frac.end());
    std::string intText = fillInteger(intPattern, whole, grouping);
    std::string out = plain(prefix) + intText;
    if (number.find('.') != std::string::npos) out += "." + frac;
    out += plain(suffix);
    bool anyDigit = false;
    for (char c : whole + frac)
        if (c != '0') anyDigit = true;
    if (negativeSign && value < 0 && anyDigit) out = "-" + out;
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
