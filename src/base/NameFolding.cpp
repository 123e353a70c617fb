/*
 * Folds letter case with a small table of code point ranges, for three users: foldName makes a map
 * key, namesEqualIgnoringCase compares two names one code point at a time, and foldTypedKey also
 * trims blanks and maps full-width letters and digits to ASCII before folding. Every function
 * decodes with nextCodePoint, which yields malformed bytes one at a time, so any byte string is
 * accepted.
 */
#include "base/NameFolding.h"

#include "base/Utf8.h"

namespace lorvane {

namespace {

char32_t foldCodePoint(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Latin-1 capitals 0xC0 to 0xDE move up by 32, so 0xC9 becomes 0xE9; 0xD7 is left out of the
    // range.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;                 // Latin-1 capitals
    // In these ranges each capital sits at an even code point with its small letter just after it,
    // so setting bit 0 folds: 0x100 becomes 0x101, and small letters map to themselves.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;  // Latin Extended-A pairs
    // In these ranges the capitals are odd: 0x139 becomes 0x13A and 0x17D becomes 0x17E.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    // 0x3A2 has no capital in it, so it is skipped; 0x391 becomes 0x3B1.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;              // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                            // Cyrillic
    // These sixteen capitals map to 0x450 to 0x45F, so 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;                          // full-width Latin
    return c;
}

bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x2007 || c == 0x202F || c == 0x3000;
}

char32_t halfWidth(char32_t c) {
    const bool digit = c >= 0xFF10 && c <= 0xFF19;
    const bool letter = (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
    // Subtracting 0xFEE0 gives the ASCII form: 0xFF21 becomes 0x41 'A' and 0xFF11 becomes 0x31
    // '1'.
    return digit || letter ? c - 0xFEE0 : c;
}

}  // namespace

// The first loop moves begin past each leading blank; the second records the end after every
// non-blank character, so trailing blanks fall outside. A text made only of blanks comes back
// empty.
std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!isBlank(nextCodePoint(text, i))) break;
        begin = i;
    }
    std::size_t end = begin;  // just after the last character that is no blank
    for (std::size_t i = begin; i < text.size();)
        if (!isBlank(nextCodePoint(text, i))) end = i;
    return text.substr(begin, end - begin);
}

std::string foldTypedKey(std::string_view typed) {
    const std::string_view key = trimBlanks(typed);
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(key, i);
        const char32_t folded = foldCodePoint(halfWidth(cp));
        // Bytes that are no character are kept as they are, as in foldName.
        if (folded == cp) out.append(key.substr(start, i - start));
        else appendUtf8(out, folded);
    }
    return out;
}

std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        std::size_t start = i;
        char32_t cp = nextCodePoint(name, i);
        char32_t folded = foldCodePoint(cp);
        // Bytes that are no character are kept as they are, so distinct names stay distinct.
        if (folded == cp) out.append(name.substr(start, i - start));
        else appendUtf8(out, folded);
    }
    return out;
}

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (foldCodePoint(nextCodePoint(a, i)) != foldCodePoint(nextCodePoint(b, j))) return false;
    // Both texts must run out together, so a name that is a prefix of the other never matches.
    return i == a.size() && j == b.size();
}

}  // namespace lorvane
