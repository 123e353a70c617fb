#pragma once
// What the worksheet scanner and its lane for whole cells both need to know of XML characters:
// which bytes stop a text or an attribute value, which make names, and how a non-ASCII
// character or a reference is read. Internal to the engine.
#include <array>
#include <cstdint>

namespace lorvane::sheet::xmlchars {

using Table = std::array<bool, 256>;

// Bytes the text loop must look at: markup, references, CR (line ends), ']' ("]]>"), controls, non-ASCII.
inline constexpr Table kTextStop = [] {
    Table t{};
    for (int c = 0; c < 256; ++c) t[c] = c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n') || c == '<' || c == '&' || c == '\r' || c == ']';
    return t;
}();
// The same for attribute values: quotes end them, tab/CR/LF become spaces.
inline constexpr Table kAttrStop = [] {
    Table t{};
    for (int c = 0; c < 256; ++c) t[c] = c >= 0x80 || c < 0x20 || c == '<' || c == '&' || c == '"' || c == '\'';
    return t;
}();
// ASCII name characters; the non-ASCII ones are expat's to say (see the scanner).
inline constexpr Table kNameStart = [] {
    Table t{};
    for (int c = 0; c < 128; ++c) t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return t;
}();
inline constexpr Table kNameChar = [] {
    Table t = kNameStart;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['-'] = t['.'] = true;
    return t;
}();

inline bool isXmlChar(std::uint32_t cp) {
    return cp >= 0x20 ? (cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF))
                      : (cp == 0x9 || cp == 0xA || cp == 0xD);
}

// A decimal character reference at p ('&'), as files that write every CJK character as one
// ("&#21326;") are full of: its length with the character in cp, or 0 for any other reference.
inline int decimalReferenceAt(const char* p, const char* e, std::uint32_t& cp) {
    if (e - p < 4 || p[1] != '#') return 0;
    std::uint32_t v = 0;
    const char* q = p + 2;
    for (; q < e && q - p < 9 && *q >= '0' && *q <= '9'; ++q) v = v * 10 + static_cast<std::uint32_t>(*q - '0');
    if (q == p + 2 || q == e || *q != ';' || !isXmlChar(v)) return 0;
    cp = v;
    return static_cast<int>(q + 1 - p);
}

// The UTF-8 sequence of an XML character at p (non-ASCII): its length, 0 when cut off by e, -1 when invalid.
int xmlCharAt(const char* p, const char* e, std::uint32_t& cp);
// The reference at p ('&'): its length with the character in cp; 0 when cut off by e; -1 with
// expat's wording of the fault in `error`.
int referenceAt(const char* p, const char* e, std::uint32_t& cp, const char*& error);

}  // namespace lorvane::sheet::xmlchars
