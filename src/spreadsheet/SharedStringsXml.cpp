// sharedStrings.xml: read streaming (a large table need not be held as XML), written from the pool.
#include <charconv>

#include "spreadsheet/Package.h"
#include "spreadsheet/SharedStringsXml.h"
#include "spreadsheet/StringPool.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

namespace {

// Appends the decoded text of each direct <t> child and recurses into each <r> run for its own <t>
// children. Children with an empty name and any element whose local name is neither t nor r add
// nothing.
void collectText(const XmlNode& n, std::string& out) {
    for (const XmlNode& c : n.children) {
        if (c.name.empty()) continue;
        std::string_view l = c.local();
        if (l == "t") out += decodeOoxmlEscapes(c.textContent());
        else if (l == "r") collectText(c, out);
    }
}

void stripElementPrefixes(XmlNode& n) {
    // Only the element name loses everything up to its first colon, and the same is done to every
    // descendant.
    if (auto colon = n.name.find(':'); colon != std::string::npos) n.name.erase(0, colon + 1);
    for (XmlNode& c : n.children) stripElementPrefixes(c);
}

// True when the text starts or ends with a space, tab, newline or carriage return. For example "
// a" and "a\n" need it, "a b" does not, and an empty text never does.
bool needsPreserve(std::string_view t) {
    if (t.empty()) return false;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return ws(t.front()) || ws(t.back());
}

// Builds a small tree for one <si> item at a time, so the whole table is never held as a tree.
// Each finished item is interned at once, and its pool index is appended to `indices` in document
// order, so indices[k] is the pool index of shared string k.
class SharedStringsReader : public XmlStream {
public:
    SharedStringsReader(const std::string& part, StringPool& pool, PlainTwins& twins)
        : XmlStream(part), pool_(pool), twins_(twins) {}
    std::vector<std::uint32_t> indices;

protected:
    void onStart(const char* name, const char** attrs) override {
        // Inside an item every nested element goes to the builder. Outside one, only an element
        // whose local name is si starts a new item; the root and any other element are ignored.
        if (builder_.active()) {
            builder_.start(name, attrs);
            return;
        }
        if (localName(name) == "si") builder_.start(name, attrs);
    }
    void onEnd(const char*) override {
        // An item is taken and interned only when end() returns true, and each such item adds
        // exactly one entry to `indices`.
        if (builder_.active() && builder_.end()) {
            XmlNode si = builder_.take();
            indices.push_back(internRichText(pool_, si, twins_));
        }
    }
    void onText(const char* s, int len) override {
        // Text met outside an item is dropped.
        if (builder_.active()) builder_.text(s, len);
    }

private:
    StringPool& pool_;
    PlainTwins& twins_;
    XmlTreeBuilder builder_;
};

}  // namespace

RichText richTextFromNode(const XmlNode& item) {
    RichText out;
    collectText(item, out.plain);
    // Counts the element children (nodes with an empty name are skipped) to tell a single plain
    // <t> from anything else. <si><t>a</t></si> stays plain, while two <t>, a <r> or any other
    // element sets `rich`.
    int elements = 0;
    bool onlyT = true;
    for (const XmlNode& c : item.children) {
        if (c.name.empty()) continue;
        ++elements;
        if (c.local() != "t") onlyT = false;
    }
    if (elements > 1 || !onlyT) {
        out.rich = true;
        // Written into a part whose SpreadsheetML namespace is the default one: drop element prefixes.
        for (XmlNode c : item.children) {
            stripElementPrefixes(c);
            writeXmlNode(out.runsXml, c);
        }
    }
    return out;
}

namespace {

// An equal rich text may have been met first: a plain cell must not take on its runs, so it gets
// a plain twin of that text (one per rich text).
std::uint32_t plainIndex(StringPool& pool, std::uint32_t index, PlainTwins& twins) {
    if (!pool.rich(index)) return index;
    // The twin is made once per rich index with appendDistinct, so it is not folded back into the
    // equal rich entry. Later plain cells of the same text reuse it from `twins`.
    auto [it, added] = twins.emplace(index, 0);
    if (added) it->second = pool.appendDistinct(std::string(pool.at(index)));
    return it->second;
}

}  // namespace

std::uint32_t internPlainText(StringPool& pool, std::string_view raw, PlainTwins& twins) {
    // Escapes are decoded only when "_x" occurs, so an ordinary text is interned without building
    // a new string.
    std::uint32_t index = raw.find("_x") == std::string_view::npos ? pool.intern(raw) : pool.intern(decodeOoxmlEscapes(raw));
    return plainIndex(pool, index, twins);
}

std::uint32_t internRichText(StringPool& pool, const XmlNode& item, PlainTwins& twins) {
    RichText t = richTextFromNode(item);
    // A plain item is deduplicated by intern. If intern returns an entry that carries runs,
    // plainIndex hands back its plain twin instead.
    if (!t.rich) return plainIndex(pool, pool.intern(t.plain), twins);
    // A rich item always gets an entry of its own, even when an equal text is already pooled, and
    // its runs are attached to that entry only.
    std::uint32_t index = pool.appendDistinct(t.plain);
    pool.setRich(index, std::move(t.runsXml));
    return index;
}

std::vector<std::uint32_t> readSharedStrings(ZipReader& zip, const std::string& partName, StringPool& pool,
                                             PlainTwins& twins) {
    SharedStringsReader reader(partName, pool, twins);
    // Each chunk of the unpacked part is fed to the parser as it arrives. finish() must follow the
    // last chunk before `indices` is taken.
    zip.stream(partName, [&](const char* p, std::size_t n) { reader.feed(p, n); });
    reader.finish();
    return std::move(reader.indices);
}

void writeSharedStrings(const XmlSink& sink, const StringPool& pool) {
    // Pieces are flushed once the buffer reaches 1 << 20 bytes (1 MiB). The extra 64 KiB reserved
    // leaves room for the item that crosses that mark.
    constexpr std::size_t kPiece = 1u << 20;
    std::string out(kXmlDeclaration);
    out.reserve(kPiece + 64 * 1024);
    out += "<sst xmlns=\"";
    out += ns::kMain;
    out += "\" uniqueCount=\"";
    // uniqueCount is the whole pool size, since every pool entry is written as one <si>, in index
    // order.
    out += std::to_string(pool.size());
    out += "\">";
    for (std::uint32_t i = 0; i < pool.size(); ++i) {
        if (const std::string* runs = pool.rich(i)) {
            out += "<si>";
            // Stored runs XML is written as it stands, without escaping.
            out += *runs;
            out += "</si>";
        } else {
            const std::string& t = pool.at(i);
            out += needsPreserve(t) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendOoxmlEscaped(out, t);
            out += "</t></si>";
        }
        if (out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    }
    // The closing tag always goes out with the final sink call, even when that piece holds nothing
    // else.
    out += "</sst>";
    sink(out);
}

}  // namespace lorvane::sheet
