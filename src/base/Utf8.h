#pragma once
// Reading and writing UTF-8 one code point at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace lorvane {

// The one strict decoder: the well-formed UTF-8 sequence at p (no overlong form, surrogate or
// value past U+10FFFF) with its code point in cp. Returns its length, 0 when `end` cuts it off,
// -1 when it is malformed. Inline: the worksheet scanner runs it for every non-ASCII character.
inline int decodeUtf8(const char* p, const char* end, char32_t& cp) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int n;
    if (b < 0xC2) return -1;
    if (b < 0xE0) n = 2, cp = b & 0x1F;
    else if (b < 0xF0) n = 3, cp = b & 0x0F;
    else if (b < 0xF5) n = 4, cp = b & 0x07;
    else return -1;
    for (int i = 1; i < n; ++i) {
        if (p + i >= end) return 0;
        const auto c = static_cast<unsigned char>(p[i]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return -1;
    return n;
}

// Writes the UTF-8 form of a code point at w; returns the byte after it.
inline char* encodeUtf8(char* w, char32_t cp) {
    if (cp < 0x80) {
        *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
}

// Decodes one UTF-8 sequence at i (advancing i); malformed bytes come out as themselves.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// A text the user gave (a key, a name, an option), as a message echoes it: at most
// `maxCharacters` characters, cut at a character boundary and ended with "…" when longer.
std::string echoedText(std::string_view text, std::size_t maxCharacters = 50);

}  // namespace lorvane
