/*
 * Four UTF-8 helpers. nextCodePoint decodes loosely for scanning and never fails; isValidUtf8 is
 * strict, through decodeUtf8; appendUtf8 writes through encodeUtf8; and echoedText shortens text
 * by code points.
 */
#include "base/Utf8.h"

namespace lorvane {

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length (110xxxxx two bytes, 1110xxxx three, 11110xxx four); a stray
    // continuation byte or any other byte counts as one byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is taken as its lead byte alone.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

bool isValidUtf8(std::string_view s) {
    const char* end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        char32_t cp = 0;
        const int n = decodeUtf8(p, end, cp);
        // Both a cut-off sequence (0) and a malformed one (-1) make the text invalid.
        if (n <= 0) return false;
        p += n;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encodeUtf8(bytes, cp) - bytes));
}

// With maxCharacters 3, "abcd" gives "ab…", three characters counting the ellipsis, while "abc"
// comes back whole because the loop ends before the check at 3.
std::string echoedText(std::string_view text, std::size_t maxCharacters) {
    std::size_t i = 0, characters = 0, cut = 0;
    while (i < text.size()) {
        if (characters == maxCharacters - 1) cut = i;
        if (characters == maxCharacters) return std::string(text.substr(0, cut)) + "…";
        nextCodePoint(text, i);
        ++characters;
    }
    return std::string(text);
}

}  // namespace lorvane
