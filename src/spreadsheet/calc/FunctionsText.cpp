// Texts: pieces, searching, replacing, joining, and numbers shown as text.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "spreadsheet/NumberFormat.h"
#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// The longest text a cell holds.
constexpr std::size_t kMaxTextChars = 32767;

Value textResult(std::string s) {
    // The byte length is checked first because a UTF-8 text never has more characters than bytes.
    // Characters are counted only when the bytes exceed the limit: 40000 bytes of 3-byte
    // characters is 13334 characters and passes.
    if (s.size() > kMaxTextChars && utf8Length(s) > kMaxTextChars) return Value::err(kValue);
    return Value::str(std::move(s));
}

// Joins up to count characters starting at from. A start or end past the text is clipped, so a
// start beyond the text yields an empty string.
std::string joinChars(const std::vector<std::string>& cs, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < cs.size() && i < from + count; ++i) out += cs[i];
    return out;
}

// Works on UTF-8 characters, not bytes. The count defaults to 1, and a fractional count is cut by
// the conversion: 2.9 takes 2.
Value left(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER_OR(n, 1, 1);
    if (n < 0) return Value::err(kValue);
    auto cs = utf8Chars(s);
    return Value::str(joinChars(cs, 0, static_cast<std::size_t>(n)));
}
Value right(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER_OR(n, 1, 1);
    if (n < 0) return Value::err(kValue);
    auto cs = utf8Chars(s);
    // k is clipped to the text length, so RIGHT("abcde",2) starts at index 3 and gives "de", and
    // RIGHT("ab",9) gives "ab".
    std::size_t k = std::min(cs.size(), static_cast<std::size_t>(n));
    return Value::str(joinChars(cs, cs.size() - k, k));
}
Value mid(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER(start, 1);
    CALC_NUMBER(n, 2);
    if (start < 1 || n < 0) return Value::err(kValue);
    auto cs = utf8Chars(s);
    // start is 1-based. A start past the end gives an empty text rather than an error.
    return Value::str(joinChars(cs, static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

// Bytes as a double-byte code page counts them: two for every character beyond ASCII.
std::size_t dbcsBytes(const std::string& ch) { return ch.size() > 1 ? 2 : 1; }

Value leftb(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER_OR(n, 1, 1);
    if (n < 0) return Value::err(kValue);
    std::string out;
    std::size_t bytes = 0;
    for (const auto& ch : utf8Chars(s)) {
        // Stops before the first character that would overrun n: LEFTB("aé",2) gives "a", because
        // a plus é would count 3.
        if (bytes + dbcsBytes(ch) > static_cast<std::size_t>(n)) break;
        bytes += dbcsBytes(ch);
        out += ch;
    }
    return Value::str(out);
}
Value midb(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER(start, 1);
    CALC_NUMBER(n, 2);
    if (start < 1 || n < 0) return Value::err(kValue);
    std::string out;
    // pos is the 1-based byte position where the current character begins, so positions count
    // multibyte characters as 2.
    std::size_t pos = 1, taken = 0;
    for (const auto& ch : utf8Chars(s)) {
        std::size_t b = dbcsBytes(ch);
        if (pos >= static_cast<std::size_t>(start) && taken + b <= static_cast<std::size_t>(n)) {
            out += ch;
            taken += b;
        }
        pos += b;
    }
    return Value::str(out);
}
Value len(Call& c) {
    CALC_TEXT(s, 0);
    return Value::num(static_cast<double>(utf8Length(s)));
}
// Adds 1 for each ASCII character and 2 for each other character: "aé" gives 3.
Value lenb(Call& c) {
    CALC_TEXT(s, 0);
    std::size_t n = 0;
    for (const auto& ch : utf8Chars(s)) n += dbcsBytes(ch);
    return Value::num(static_cast<double>(n));
}

// Changes only ASCII letters. Other bytes, including UTF-8 sequences, pass through unchanged.
std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

Value findWith(Call& c, bool search) {
    CALC_TEXT(needle, 0);
    CALC_TEXT(hay, 1);
    CALC_NUMBER_OR(start, 2, 1);
    auto hc = utf8Chars(hay);
    // start may be one past the last character, and an empty needle there returns start itself.
    if (start < 1 || start > static_cast<double>(hc.size() + 1)) return Value::err(kValue);
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (needle.empty()) return Value::num(start);
    if (search) {
        // A needle containing *, ? or ~ is matched as a wildcard pattern. Otherwise SEARCH
        // compares prefixes ignoring ASCII letter case.
        bool wild = needle.find_first_of("*?~") != std::string::npos;
        for (std::size_t i = from; i < hc.size(); ++i) {
            std::string rest = joinChars(hc, i, hc.size());
            if (wild) {
                // The shortest prefix of the rest that the pattern matches.
                auto rc = utf8Chars(rest);
                // Tries prefixes of the rest from the shortest up. The position reported is where
                // the match begins, not where it ends.
                for (std::size_t k = 0; k <= rc.size(); ++k)
                    if (wildcardMatch(needle, joinChars(rc, 0, k))) return Value::num(static_cast<double>(i + 1));
            } else if (lowerText(rest).starts_with(lowerText(needle))) {
                return Value::num(static_cast<double>(i + 1));
            }
        }
        return Value::err(kValue);
    }
    // FIND is case-sensitive and works on characters. FIND("c","abcabc",4) gives 6.
    for (std::size_t i = from; i < hc.size(); ++i)
        if (joinChars(hc, i, hc.size()).starts_with(needle)) return Value::num(static_cast<double>(i + 1));
    return Value::err(kValue);
}
Value find(Call& c) { return findWith(c, false); }
Value search(Call& c) { return findWith(c, true); }

Value substitute(Call& c) {
    CALC_TEXT(s, 0);
    CALC_TEXT(from, 1);
    CALC_TEXT(to, 2);
    CALC_NUMBER_OR(nth, 3, 0);
    // An occurrence number below 1 is an error only when it is given.
    if (c.has(3) && nth < 1) return Value::err(kValue);
    if (from.empty()) return Value::str(s);
    std::string out;
    std::size_t pos = 0;
    int seen = 0;
    for (;;) {
        std::size_t at = s.find(from, pos);
        if (at == std::string::npos) break;
        ++seen;
        out.append(s, pos, at - pos);
        // Without an occurrence number every match is replaced. With one, only that match is:
        // SUBSTITUTE("a-b-c","-","+",2) gives "a-b+c".
        out += (!c.has(3) || seen == static_cast<int>(nth)) ? to : from;
        // The search resumes after the match, so matches never overlap: "aaa" has one "aa".
        pos = at + from.size();
    }
    out.append(s, pos);
    return textResult(out);
}

Value replace(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER(start, 1);
    CALC_NUMBER(n, 2);
    CALC_TEXT(with, 3);
    if (start < 1 || n < 0) return Value::err(kValue);
    auto cs = utf8Chars(s);
    // The cut point is clipped to the text. The tail resumes n characters later:
    // REPLACE("abcdef",2,3,"X") gives "aXef".
    std::size_t a = std::min(cs.size(), static_cast<std::size_t>(start) - 1);
    return textResult(joinChars(cs, 0, a) + with + joinChars(cs, a + static_cast<std::size_t>(n), cs.size()));
}

Value trim(Call& c) {
    CALC_TEXT(s, 0);
    std::string out;
    bool space = false;
    for (char ch : s) {
        if (ch == ' ') {
            // A space is only noted as pending, and only after text has started, so leading spaces
            // vanish and a run collapses to one.
            space = !out.empty();
            continue;
        }
        // The pending space is written only before a following non-space, so trailing spaces are
        // dropped. Only the ASCII space is treated this way.
        if (space) out += ' ';
        space = false;
        out += ch;
    }
    return Value::str(out);
}
Value clean(Call& c) {
    CALC_TEXT(s, 0);
    std::string out;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 32) out += ch;
    return Value::str(out);
}
Value upper(Call& c) {
    CALC_TEXT(s, 0);
    return Value::str(upperText(s));
}
Value lower(Call& c) {
    CALC_TEXT(s, 0);
    return Value::str(lowerText(s));
}
Value proper(Call& c) {
    CALC_TEXT(s, 0);
    bool start = true;
    for (char& ch : s) {
        bool letter = std::isalpha(static_cast<unsigned char>(ch)) != 0;
        if (letter) ch = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A word starts after a non-letter ASCII byte: "o'neil" gives "O'Neil". A byte of 0x80 or
        // more never starts a word.
        start = !letter && !(static_cast<unsigned char>(ch) >= 0x80);
    }
    return Value::str(s);
}

Value concatenate(Call& c) {
    std::string out;
    for (std::size_t i = 0; i < c.count(); ++i) {
        CALC_TEXT(s, i);
        out += s;
        // Each character takes at most four bytes, so past four times the limit no text can fit.
        // The loop stops early instead of growing the string.
        if (out.size() > kMaxTextChars * 4) return Value::err(kValue);
    }
    return textResult(out);
}
Value concat(Call& c) {
    std::string out;
    Value error;
    for (std::size_t i = 0; i < c.count() && error.isEmpty(); ++i)
        c.ev.forEach(c.arg(i), [&](const Value& v, bool) {
            if (!error.isEmpty()) return;
            if (v.isError()) error = v;
            else out += c.ev.toText(v);
        });
    if (!error.isEmpty()) return error;
    return textResult(out);
}
Value textjoin(Call& c) {
    CALC_TEXT(delim, 0);
    bool ignoreEmpty = true;
    // The second argument is converted to a boolean. A failed conversion returns its error.
    if (Value e; !c.ev.toBool(c.ev.scalar(c.arg(1)), ignoreEmpty, e)) return e;
    std::string out;
    bool first = true;
    Value error;
    for (std::size_t i = 2; i < c.count() && error.isEmpty(); ++i)
        c.ev.forEach(c.arg(i), [&](const Value& v, bool) {
            if (!error.isEmpty()) return;
            if (v.isError()) { error = v; return; }
            std::string t = c.ev.toText(v);
            if (ignoreEmpty && t.empty()) return;
            // The delimiter goes only between pieces actually written:
            // TEXTJOIN("-",TRUE,"a","","b") gives "a-b".
            if (!first) out += delim;
            out += t;
            first = false;
        });
    if (!error.isEmpty()) return error;
    return textResult(out);
}

Value rept(Call& c) {
    CALC_TEXT(s, 0);
    CALC_NUMBER(n, 1);
    if (n < 0) return Value::err(kValue);
    // Checks the byte size before building the result, using the same four-bytes-per-character
    // bound. A fractional count is cut toward zero by the conversions.
    if (s.size() * static_cast<std::size_t>(n) > kMaxTextChars * 4) return Value::err(kValue);
    std::string out;
    for (int i = 0; i < static_cast<int>(n); ++i) out += s;
    return textResult(out);
}
// Compares bytes, so letter case matters.
Value exact(Call& c) {
    CALC_TEXT(a, 0);
    CALC_TEXT(b, 1);
    return Value::boolean(a == b);
}

// Encodes a code point in 1 to 4 UTF-8 bytes: 0xE9 becomes the two bytes C3 A9.
std::string utf8Of(unsigned cp) {
    std::string out;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) { out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    else { out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
    return out;
}
// Decodes one UTF-8 character, choosing its length from the lead byte. An empty or short sequence
// gives 0.
unsigned codePoint(const std::string& ch) {
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(ch[i]); };
    if (ch.empty()) return 0;
    if (u(0) < 0x80) return u(0);
    if (u(0) < 0xE0 && ch.size() >= 2) return ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    if (u(0) < 0xF0 && ch.size() >= 3) return ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    if (ch.size() >= 4) return ((u(0) & 0x07) << 18) | ((u(1) & 0x3F) << 12) | ((u(2) & 0x3F) << 6) | (u(3) & 0x3F);
    return 0;
}
// Windows-1252 above 127, as the application's CHAR and CODE use it in a Western setting.
const unsigned kCp1252High[] = {0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152, 0x8D, 0x17D, 0x8F,
                                0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178};

Value charFn(Call& c) {
    CALC_NUMBER(n, 0);
    int k = static_cast<int>(std::trunc(n));
    if (k < 1 || k > 255) return Value::err(kValue);
    // Codes 128 to 159 are looked up in the table at index k-128. Every other code from 1 to 255
    // is used as the code point unchanged.
    unsigned cp = (k >= 128 && k < 160) ? kCp1252High[k - 128] : static_cast<unsigned>(k);
    return Value::str(utf8Of(cp));
}
Value code(Call& c) {
    CALC_TEXT(s, 0);
    if (s.empty()) return Value::err(kValue);
    unsigned cp = codePoint(utf8Chars(s)[0]);
    // The reverse of CHAR: a code point found in the table maps back to 128 plus its index. Other
    // code points are returned as they are.
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp) return Value::num(128 + k);
    return Value::num(cp);
}
Value unichar(Call& c) {
    CALC_NUMBER(n, 0);
    // Accepts code points from 1 to 0x10FFFF. A fraction is cut when converted.
    if (n < 1 || n > 0x10FFFF) return Value::err(kValue);
    return Value::str(utf8Of(static_cast<unsigned>(n)));
}
Value unicode(Call& c) {
    CALC_TEXT(s, 0);
    if (s.empty()) return Value::err(kValue);
    // Returns the code point of the first character only.
    return Value::num(codePoint(utf8Chars(s)[0]));
}

Value text(Call& c) {
    Value v = c.ev.scalar(c.arg(0));
    if (v.isError()) return v;
    CALC_TEXT(format, 1);
    double d;
    // Numbers and booleans use their stored number, an empty value acts as 0, and a text that
    // parses is formatted as a number.
    if (v.isNumber() || v.isBool()) d = v.number;
    else if (v.isEmpty()) d = 0;
    else if (!parseNumberText(v.text, d)) return Value::str(formatText(v.text, format));
    // A boolean ignores the format and always shows as TRUE or FALSE.
    if (v.isBool()) return Value::str(v.number ? "TRUE" : "FALSE");
    return Value::str(formatNumber(d, format));
}

Value value(Call& c) {
    Value v = c.ev.scalar(c.arg(0));
    if (v.isError()) return v;
    if (v.isNumber()) return v;
    if (v.isEmpty()) return Value::num(0);
    // A boolean is not converted, unlike an empty value, which gives 0.
    if (v.isBool()) return Value::err(kValue);
    double d;
    if (parseNumberText(v.text, d)) return Value::num(d);
    return Value::err(kValue);
}
Value numbervalue(Call& c) {
    CALC_TEXT(s, 0);
    std::string dec = ".", group = ",";
    // Only the first character of each separator counts. An empty separator text disables it.
    if (c.has(1)) { CALC_TEXT(d, 1); dec = d.substr(0, 1); }
    if (c.has(2)) { CALC_TEXT(g, 2); group = g.substr(0, 1); }
    std::string norm;
    for (char ch : s) {
        // Spaces and group characters are dropped, and the decimal character becomes '.':
        // "1.234,5" with "," and "." gives "1234.5". The group test comes first, so a character
        // used as both is dropped.
        if (ch == ' ' || (!group.empty() && ch == group[0])) continue;
        norm += (!dec.empty() && ch == dec[0]) ? '.' : ch;
    }
    double d;
    // A text that is empty after normalising is 0, not an error.
    if (norm.empty()) return Value::num(0);
    if (!parseNumberText(norm, d)) return Value::err(kValue);
    return Value::num(d);
}

Value fixedWith(double x, int decimals, bool commas, const char* prefix) {
    // Rounds before formatting, so the digits shown match the rounded value.
    double r = roundTo(x, decimals, 0);
    std::string fmt = commas ? "#,##0" : "0";
    if (decimals > 0) fmt += "." + std::string(static_cast<std::size_t>(decimals), '0');
    // The absolute value is formatted and the sign added in front of the prefix. With decimals of
    // 0 or fewer, no decimal part is added: FIXED(-1234.567,1) gives "-1,234.6".
    std::string s = formatNumber(std::fabs(r), fmt);
    return Value::str((r < 0 ? "-" : "") + std::string(prefix) + s);
}
Value fixed(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(d, 1, 2);
    // A true third argument turns the thousands separators off.
    bool noCommas = false;
    if (c.has(2)) {
        if (Value e; !c.ev.toBool(c.ev.scalar(c.arg(2)), noCommas, e)) return e;
    }
    return fixedWith(x, static_cast<int>(d), !noCommas, "");
}
Value dollar(Call& c) {
    CALC_NUMBER(x, 0);
    CALC_NUMBER_OR(d, 1, 2);
    double r = roundTo(x, static_cast<int>(d), 0);
    std::string fmt = "#,##0";
    if (d > 0) fmt += "." + std::string(static_cast<std::size_t>(d), '0');
    std::string s = "$" + formatNumber(std::fabs(r), fmt);
    // A negative amount is shown in parentheses rather than with a minus: -1234.5 gives
    // "($1,234.50)".
    return Value::str(r < 0 ? "(" + s + ")" : s);
}

}  // namespace

// Appends the text functions. The byte-named FINDB and SEARCHB share the character-based functions
// of FIND and SEARCH.
void addTextFunctions(std::vector<FunctionInfo>& table) {
    table.insert(table.end(), {
        {"LEFT", left, 1, 2},
        {"RIGHT", right, 1, 2},
        {"MID", mid, 3, 3},
        {"LEFTB", leftb, 1, 2},
        {"MIDB", midb, 3, 3},
        {"LEN", len, 1, 1},
        {"LENB", lenb, 1, 1},
        {"FIND", find, 2, 3},
        {"FINDB", find, 2, 3},
        {"SEARCH", search, 2, 3},
        {"SEARCHB", search, 2, 3},
        {"SUBSTITUTE", substitute, 3, 4},
        {"REPLACE", replace, 4, 4},
        {"TRIM", trim, 1, 1},
        {"CLEAN", clean, 1, 1},
        {"UPPER", upper, 1, 1},
        {"LOWER", lower, 1, 1},
        {"PROPER", proper, 1, 1},
        {"CONCATENATE", concatenate, 1, 255},
        {"CONCAT", concat, 1, 255},
        {"TEXTJOIN", textjoin, 3, 255},
        {"REPT", rept, 2, 2},
        {"EXACT", exact, 2, 2},
        {"CHAR", charFn, 1, 1},
        {"CODE", code, 1, 1},
        {"UNICHAR", unichar, 1, 1},
        {"UNICODE", unicode, 1, 1},
        {"TEXT", text, 2, 2},
        {"VALUE", value, 1, 1},
        {"NUMBERVALUE", numbervalue, 1, 3},
        {"FIXED", fixed, 1, 3},
        {"DOLLAR", dollar, 1, 2},
    });
}

}  // namespace lorvane::sheet::calc
