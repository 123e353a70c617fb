// The scanner's lane for whole cells. A cell is checked in full before anything of it is taken:
// whatever the lane is not sure of goes back to the events, which accept or refuse it as expat
// does, so the lane never has to name a fault.
#include <cstring>
#include <string_view>

#include "base/Utf8.h"
#include "spreadsheet/SheetXmlScanner.h"
#include "spreadsheet/XmlCharacters.h"

namespace lorvane::sheet {

namespace {

// What an attribute value may hold in the lane, by its quote: printable ASCII but for markup,
// references and its own quote. '>' stops it too, so that the tag's first '>' bounds every loop.
constexpr xmlchars::Table plainValue(char quote) {
    xmlchars::Table t{};
    for (int c = 0x20; c < 0x7F; ++c) t[c] = c != '<' && c != '>' && c != '&' && c != quote;
    return t;
}
constexpr xmlchars::Table kInDoubleQuotes = plainValue('"');
constexpr xmlchars::Table kInSingleQuotes = plainValue('\'');

struct Span {
    char *name, *nameEnd, *value, *valueEnd;
};

// A fixed handful of attributes; more than that goes to the events.
struct Attrs {
    static constexpr int kMax = XmlScanner::kWholeCellAttrs;
    Span spans[kMax];
    int n = 0;
};

bool startsWith(const char* q, const char* end, std::string_view s) {
    return static_cast<std::size_t>(end - q) >= s.size() && std::memcmp(q, s.data(), s.size()) == 0;
}

// The attributes of a start tag from just after its name: the byte after the tag, or null.
char* lexAttrs(char* q, char* end, Attrs& out, bool& selfClose) {
    // No loop below passes a '>': the first one bounds them all.
    const char* close = static_cast<const char*>(std::memchr(q, '>', static_cast<std::size_t>(end - q)));
    if (!close) return nullptr;
    out.n = 0;
    for (;;) {
        if (*q == '>') {
            selfClose = false;
            return q + 1;
        }
        if (*q == '/') {
            if (q[1] != '>') return nullptr;
            selfClose = true;
            return q + 2;
        }
        if (*q != ' ') return nullptr;
        do ++q; while (*q == ' ');
        if (*q == '>' || *q == '/') continue;
        const auto first = static_cast<unsigned char>(*q | 0x20);
        if (first < 'a' || first > 'z' || out.n == Attrs::kMax) return nullptr;
        Span& a = out.spans[out.n];
        a.name = q;
        while (xmlchars::kNameChar[static_cast<unsigned char>(*q)]) ++q;
        a.nameEnd = q;
        if (q[0] != '=' || (q[1] != '"' && q[1] != '\'')) return nullptr;
        const char quote = q[1];
        const xmlchars::Table& inValue = quote == '"' ? kInDoubleQuotes : kInSingleQuotes;
        q += 2;
        a.value = q;
        while (inValue[static_cast<unsigned char>(*q)]) ++q;
        if (*q != quote) return nullptr;
        a.valueEnd = q++;
        const auto length = a.nameEnd - a.name;
        for (int j = 0; j < out.n; ++j) {
            const Span& b = out.spans[j];
            if (b.nameEnd - b.name == length && *b.name == *a.name && std::memcmp(b.name, a.name, static_cast<std::size_t>(length)) == 0)
                return nullptr;  // a duplicate: the events refuse it
        }
        ++out.n;
    }
}

// The text from q to the next '<': where it ends, or null.
char* lexText(char* q, char* end, bool& references) {
    references = false;
    for (;;) {
        while (q < end && !xmlchars::kTextStop[static_cast<unsigned char>(*q)]) ++q;
        if (q == end) return nullptr;
        const auto c = static_cast<unsigned char>(*q);
        std::uint32_t cp = 0;
        if (c == '<') return q;
        if (c == '&') {
            const char* error = nullptr;
            int n = xmlchars::decimalReferenceAt(q, end, cp);
            if (n == 0) n = xmlchars::referenceAt(q, end, cp, error);
            if (n <= 0) return nullptr;
            references = true;
            q += n;
        } else if (c == ']') {
            if (end - q < 3 || (q[1] == ']' && q[2] == '>')) return nullptr;
            ++q;
        } else if (c >= 0x80) {
            const int n = xmlchars::xmlCharAt(q, end, cp);
            if (n <= 0) return nullptr;
            q += n;
        } else {
            return nullptr;  // a CR, which the events turn into a line feed, or a control character
        }
    }
}

// An element's text and its end tag `close`: the byte after it, or null.
char* lexTextUpTo(char* q, char* end, std::string_view close, const char*& begin, const char*& textEnd, bool& references) {
    char* t = lexText(q, end, references);
    // A text over the events' cap is theirs to refuse.
    if (!t || !startsWith(t, end, close) || static_cast<std::size_t>(t - q) > XmlEventParser::kMaxToken) return nullptr;
    begin = q;
    textEnd = t;
    return t + close.size();
}

// Names and values end in place, listed for the handler.
void listAttrs(const Attrs& a, const char** out) {
    for (int i = 0; i < a.n; ++i) {
        *a.spans[i].nameEnd = 0;
        *a.spans[i].valueEnd = 0;
        *out++ = a.spans[i].name;
        *out++ = a.spans[i].value;
    }
    *out = nullptr;
}

}  // namespace

bool XmlScanner::wholeCell(char*& p, char* end) {
    Attrs cellAttrs, formulaAttrs, textAttrs;
    WholeCell cell{};
    bool selfClose = false;
    char* q = lexAttrs(p + 2, end, cellAttrs, selfClose);
    if (!q) return false;
    if (!selfClose) {
        if (startsWith(q, end, "<f") && end - q > 2 && (q[2] == ' ' || q[2] == '>' || q[2] == '/')) {
            bool empty = false;
            q = lexAttrs(q + 2, end, formulaAttrs, empty);
            if (!q) return false;
            cell.hasFormula = true;
            cell.formula = {q, q, false};
            if (!empty && !(q = lexTextUpTo(q, end, "</f>", cell.formula.begin, cell.formula.end, cell.formula.references)))
                return false;
        }
        if (startsWith(q, end, "<v>")) {
            cell.hasValue = true;
            if (!(q = lexTextUpTo(q + 3, end, "</v>", cell.value.begin, cell.value.end, cell.value.references))) return false;
        } else if (startsWith(q, end, "<is><t") && end - q > 6 && (q[6] == ' ' || q[6] == '>')) {
            bool empty = false;
            q = lexAttrs(q + 6, end, textAttrs, empty);
            if (!q || empty) return false;
            cell.hasInline = true;
            if (!(q = lexTextUpTo(q, end, "</t></is>", cell.inlineText.begin, cell.inlineText.end, cell.inlineText.references)))
                return false;
        }
        if (!startsWith(q, end, "</c>")) return false;
        q += 4;
    }
    // Whole: from here on it is ours to end in place.
    listAttrs(cellAttrs, cellAttrs_.data());
    listAttrs(formulaAttrs, formulaAttrs_.data());
    cell.attrs = cellAttrs_.data();
    cell.formulaAttrs = formulaAttrs_.data();
    p = q;
    onWholeCell(cell);
    return true;
}

void XmlScanner::appendWholeText(std::string& out, const WholeText& t) {
    const auto size = static_cast<std::size_t>(t.end - t.begin);
    if (!t.references) {
        out.append(t.begin, size);
        return;
    }
    // Decoded, a text is never longer than written: decode into the string's own room.
    const std::size_t at = out.size();
    out.resize(at + size);
    char* w = out.data() + at;
    for (const char* r = t.begin; r < t.end;) {
        if (*r != '&') {
            *w++ = *r++;
            continue;
        }
        std::uint32_t cp = 0;
        int n = xmlchars::decimalReferenceAt(r, t.end, cp);
        if (n == 0) {
            const char* error = nullptr;
            n = xmlchars::referenceAt(r, t.end, cp, error);  // checked when the cell was taken
        }
        w = encodeUtf8(w, cp);
        r += n;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace lorvane::sheet
