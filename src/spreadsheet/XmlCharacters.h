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

// The UTF-8 sequence of an XML character at p (non-ASCII): its length, 0 when cut off by e, -1 when invalid.
int xmlCharAt(const char* p, const char* e, std::uint32_t& cp);
// The reference at p ('&'): its length with the character in cp; 0 when cut off by e; -1 with
// expat's wording of the fault in `error`.
int referenceAt(const char* p, const char* e, std::uint32_t& cp, const char*& error);

}  // namespace lorvane::sheet::xmlchars
