// styles.xml: the cell formats the engine models (number formats, fonts, fills, borders,
// alignment, protection) and, kept as they were, the named styles, differential formats,
// table styles, palette and extensions.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/Package.h"

namespace lorvane::sheet {

namespace {

// A boolean child like <b/> or <b val="0"/>.
bool flagElement(const XmlNode& n) {
    const char* v = n.attr("val");
    // A child with no val attribute means the flag is on, so <b/> reads as bold; when val is
    // present isTrueValue decides, so <b val="0"/> turns the flag off.
    return !v || isTrueValue(v);
}

Color readColor(const XmlNode& n) {
    Color c;
    // Only the first attribute found counts, in the order rgb, theme, indexed, auto; an element
    // with none of them keeps Kind::None.
    if (const char* rgb = n.attr("rgb")) {
        std::uint32_t v = 0;
        std::size_t len = std::strlen(rgb);
        std::from_chars(rgb, rgb + len, v, 16);
        // A value of six digits or fewer has no alpha byte, so it is made opaque. For example,
        // rgb="00B050" becomes 0xFF00B050, while an eight-digit value keeps its own alpha byte.
        if (len <= 6) v |= 0xFF000000u;
        c.kind = Color::Kind::Rgb;
        c.value = v;
    } else if (const char* t = n.attr("theme")) {
        c.kind = Color::Kind::Theme;
        std::from_chars(t, t + std::strlen(t), c.value);
    } else if (const char* ix = n.attr("indexed")) {
        c.kind = Color::Kind::Indexed;
        std::from_chars(ix, ix + std::strlen(ix), c.value);
    } else if (isTrueValue(n.attr("auto"))) {
        c.kind = Color::Kind::Auto;
    }
    // The tint is read whatever the kind, defaulting to 0.0. writeColor writes it back only when
    // it is non-zero, and writes nothing at all for Kind::None.
    c.tint = doubleAttr(n, "tint", 0.0);
    return c;
}

Font readFont(const XmlNode& node) {
    Font f;
    // Name and size start empty and zero instead of the Font defaults. A font element without
    // <name> or <sz> then reads as such, and fontXml leaves both out again instead of inventing
    // them.
    f.name.clear();
    f.size = 0;
    for (const XmlNode& c : node.children) {
        // Children without a name are not elements to read and are skipped. The same test appears
        // in every reader below.
        if (c.name.empty()) continue;
        std::string_view l = c.local();
        // Children are matched by local name, so prefixed elements count too. A later duplicate
        // overwrites an earlier one. A bare <u/> means single, "none" is stored as empty, and
        // rFont is taken as the name.
        if (l == "b") f.bold = flagElement(c);
        else if (l == "i") f.italic = flagElement(c);
        else if (l == "strike") f.strike = flagElement(c);
        else if (l == "outline") f.outline = flagElement(c);
        else if (l == "shadow") f.shadow = flagElement(c);
        else if (l == "condense") f.condense = flagElement(c);
        else if (l == "extend") f.extend = flagElement(c);
        else if (l == "u") { const char* v = c.attr("val"); f.underline = v ? v : "single"; if (f.underline == "none") f.underline.clear(); }
        else if (l == "vertAlign") f.vertAlign = strAttr(c, "val");
        else if (l == "sz") f.size = doubleAttr(c, "val", 11.0);
        else if (l == "color") f.color = readColor(c);
        else if (l == "name" || l == "rFont") f.name = strAttr(c, "val");
        else if (l == "family") f.family = intAttr(c, "val", 0);
        else if (l == "charset") f.charset = intAttr(c, "val", -1);
        else if (l == "scheme") f.scheme = strAttr(c, "val");
    }
    return f;
}

Fill readFill(const XmlNode& node) {
    Fill f;
    for (const XmlNode& c : node.children) {
        if (c.name.empty()) continue;
        // Whichever of patternFill or gradientFill comes last decides the pattern.
        if (c.local() == "patternFill") {
            const char* p = c.attr("patternType");
            // A patternFill without patternType reads as "none", the same as the Fill default.
            f.pattern = p ? p : "none";
            if (const XmlNode* fg = c.child("fgColor")) f.fg = readColor(*fg);
            if (const XmlNode* bg = c.child("bgColor")) f.bg = readColor(*bg);
        } else if (c.local() == "gradientFill") {
            // A gradient is not modelled. Its element text is kept whole, and fillXml writes it
            // back in preference to any pattern.
            f.pattern = "none";
            writeXmlNode(f.gradientXml, c);
        }
    }
    return f;
}

BorderEdge readEdge(const XmlNode& n) {
    BorderEdge e;
    e.style = strAttr(n, "style");
    // A "none" style is stored as empty so that the edge equals a default BorderEdge, which
    // edgeXml writes as a bare element.
    if (e.style == "none") e.style.clear();
    if (const XmlNode* c = n.child("color")) e.color = readColor(*c);
    return e;
}

Border readBorder(const XmlNode& node) {
    Border b;
    b.diagonalUp = isTrueValue(node.attr("diagonalUp"));
    b.diagonalDown = isTrueValue(node.attr("diagonalDown"));
    b.outline = isTrueValue(node.attr("outline"));
    for (const XmlNode& c : node.children) {
        if (c.name.empty()) continue;
        std::string_view l = c.local();
        // The start and end edges are read into left and right, and borderXml writes them under
        // those names.
        if (l == "left" || l == "start") b.left = readEdge(c);
        else if (l == "right" || l == "end") b.right = readEdge(c);
        else if (l == "top") b.top = readEdge(c);
        else if (l == "bottom") b.bottom = readEdge(c);
        else if (l == "diagonal") b.diagonal = readEdge(c);
        else if (l == "vertical") b.vertical = readEdge(c);
        else if (l == "horizontal") b.horizontal = readEdge(c);
    }
    return b;
}

// The locale-dependent built-in formats have no code in the file; these are their usual codes.
std::string impliedBuiltinFormat(int id) {
    // This is consulted only when the file has no numFmt for the id and builtinNumberFormat has no
    // code for it. Ids unknown to both become "General".
    switch (id) {
    case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    default: return "General";
    }
}

std::string numberFormatFor(int id, const StylesPackage& kept) {
    // The file's own numFmt entries come first, so a file that defines id 14 gets its own code,
    // not the built-in one.
    if (auto it = kept.numFmts.find(id); it != kept.numFmts.end()) return it->second;
    std::string code = builtinNumberFormat(id);
    return code.empty() ? impliedBuiltinFormat(id) : code;
}

// The items of a list (fonts, fills, borders, xfs). An mc:AlternateContent wrapper counts as one
// item: the item is read from its Fallback (or first Choice), the wrapper is written back whole.
struct ListItem {
    // For a plain item, written and model point to the same node. Both point into the parsed tree,
    // so that tree must stay alive while they are used.
    const XmlNode* written;  // what is kept for writing back
    const XmlNode* model;    // what the model reads
};

const XmlNode* alternateItem(const XmlNode& wrapper, std::string_view itemName) {
    const XmlNode* fallback = wrapper.child("Fallback");
    // The Fallback branch is tried before the first Choice. When neither holds an element of that
    // name, the wrapper is not counted as an item at all.
    for (const XmlNode* branch : {fallback, wrapper.child("Choice")}) {
        if (!branch) continue;
        if (const XmlNode* item = branch->child(itemName)) return item;
    }
    return nullptr;
}

std::vector<ListItem> listEntries(const XmlNode* list, std::string_view itemName) {
    std::vector<ListItem> out;
    if (!list) return out;
    for (const XmlNode& c : list->children) {
        if (c.name.empty()) continue;
        // Items keep their order in the list, so position i here is the index that xf attributes
        // such as fontId refer to.
        if (c.local() == itemName) out.push_back({&c, &c});
        else if (c.local() == "AlternateContent")
            if (const XmlNode* item = alternateItem(c, itemName)) out.push_back({&c, item});
    }
    return out;
}

std::vector<const XmlNode*> listItems(const XmlNode* list, std::string_view itemName) {
    std::vector<const XmlNode*> out;
    // This keeps only the modelled node, for lists whose written form is not kept item by item.
    for (const ListItem& e : listEntries(list, itemName)) out.push_back(e.model);
    return out;
}

template <typename T>
const T& pick(const std::vector<T>& items, int index, const T& fallback) {
    // A negative or too large index gives the fallback; for example, fontId="7" with three fonts
    // read gives the default font. The result is a reference, so the fallback must outlive its
    // use. readStyles passes function statics for this.
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)] : fallback;
}

}  // namespace

void readStyles(std::string_view xml, const std::string& partName, StyleTable& table, StylesPackage& kept) {
    // The tree is stored in kept before anything is read, because every ListItem points into it
    // and the nodes are copied out of it below.
    kept.root = parseXmlTree(xml, partName);
    kept.present = true;
    const XmlNode& root = kept.root;
    // numFmts are read first, because numberFormatFor looks up kept.numFmts while the xfs are
    // read.
    for (const XmlNode* n : listItems(root.child("numFmts"), "numFmt")) {
        int id = intAttr(*n, "numFmtId", -1);
        // Entries without a usable id are skipped. For a repeated id, the later code wins.
        if (id >= 0) kept.numFmts[id] = strAttr(*n, "formatCode");
    }
    // Fonts, fills and borders are read before the xfs that index them. Each one keeps its written
    // node and its model at the same position.
    for (const ListItem& e : listEntries(root.child("fonts"), "font")) {
        kept.fontNodes.push_back(*e.written);
        kept.fonts.push_back(readFont(*e.model));
    }
    for (const ListItem& e : listEntries(root.child("fills"), "fill")) {
        kept.fillNodes.push_back(*e.written);
        kept.fills.push_back(readFill(*e.model));
    }
    for (const ListItem& e : listEntries(root.child("borders"), "border")) {
        kept.borderNodes.push_back(*e.written);
        kept.borders.push_back(readBorder(*e.model));
    }
    // These give the defaults for xf indices that point past the lists. The default font uses the
    // Font defaults, not the cleared name and size of readFont.
    static const Font kDefaultFont;
    static const Fill kNoFill;
    static const Border kNoBorder;
    // This empties the table, including its default entry, so that the file's first xf becomes
    // index 0 and cell style indices map straight onto table indices.
    table.clear();
    auto xfs = listEntries(root.child("cellXfs"), "xf");
    // More than a million cell formats is treated as a damaged file, and EngineError with
    // Failure::BadFile is raised naming the part.
    if (xfs.size() > 1000000)
        throw EngineError(Failure::BadFile, "部件“" + partName + "”的单元格格式数量异常，文件已损坏。");
    for (const ListItem& entry : xfs) {
        const XmlNode* n = entry.model;
        CellFormat f;
        int numFmtId = intAttr(*n, "numFmtId", 0);
        f.numberFormat = numberFormatFor(numFmtId, kept);
        // The first id seen for a code is kept. If ids 14 and 200 both give "m/d/yyyy", whichever
        // xf comes first decides, and NumberFormatIds writes that id back for the code.
        kept.numFmtIdByCode.emplace(f.numberFormat, numFmtId);
        f.font = pick(kept.fonts, intAttr(*n, "fontId", 0), kDefaultFont);
        f.fill = pick(kept.fills, intAttr(*n, "fillId", 0), kNoFill);
        f.border = pick(kept.borders, intAttr(*n, "borderId", 0), kNoBorder);
        // The parent index is stored as read; xfXml clamps it to the cellStyleXfs actually
        // present.
        f.parentStyle = intAttr(*n, "xfId", 0);
        f.quotePrefix = isTrueValue(n->attr("quotePrefix"));
        if (isTrueValue(n->attr("applyNumberFormat"))) f.applyFlags |= ApplyNumberFormat;
        if (isTrueValue(n->attr("applyFont"))) f.applyFlags |= ApplyFont;
        if (isTrueValue(n->attr("applyFill"))) f.applyFlags |= ApplyFill;
        if (isTrueValue(n->attr("applyBorder"))) f.applyFlags |= ApplyBorder;
        if (isTrueValue(n->attr("applyAlignment"))) f.applyFlags |= ApplyAlignment;
        if (isTrueValue(n->attr("applyProtection"))) f.applyFlags |= ApplyProtection;
        // Without an alignment child the format keeps a default Alignment, which xfXml then omits.
        if (const XmlNode* a = n->child("alignment")) {
            Alignment& al = f.alignment;
            al.horizontal = strAttr(*a, "horizontal");
            al.vertical = strAttr(*a, "vertical");
            al.textRotation = intAttr(*a, "textRotation", 0);
            al.wrapText = isTrueValue(a->attr("wrapText"));
            al.shrinkToFit = isTrueValue(a->attr("shrinkToFit"));
            al.indent = intAttr(*a, "indent", 0);
            al.relativeIndent = intAttr(*a, "relativeIndent", 0);
            al.justifyLastLine = isTrueValue(a->attr("justifyLastLine"));
            al.readingOrder = intAttr(*a, "readingOrder", 0);
        }
        if (const XmlNode* p = n->child("protection")) {
            // Only attributes that are present override the defaults, so a bare <protection/>
            // leaves the format locked and not hidden.
            if (const char* v = p->attr("locked")) f.protection.locked = isTrueValue(v);
            if (const char* v = p->attr("hidden")) f.protection.hidden = isTrueValue(v);
        }
        // xfNodes, xfFormats and the table grow in step, so index i means the same xf in all
        // three. cellXfsXml depends on this to write unchanged formats as read.
        kept.xfNodes.push_back(*entry.written);
        kept.xfFormats.push_back(f);
        table.append(f);
    }
    // Index 0 must exist: cells without a style attribute use it.
    if (table.size() == 0) table.append(CellFormat{});
}

namespace {

void appendDouble(std::string& out, double v) {
    char buf[32];
    // std::to_chars without a format gives the shortest text that reads back to the same double;
    // for example, 11 gives "11" and 10.5 gives "10.5".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, p);
}

void appendInt(std::string& out, long long v) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, p);
}

void writeColor(std::string& out, const char* element, const Color& c) {
    // A colour of Kind::None produces no element at all, so an unset fgColor or edge colour is
    // simply absent.
    if (c.kind == Color::Kind::None) return;
    out += '<';
    out += element;
    switch (c.kind) {
    case Color::Kind::Rgb: {
        char buf[16];
        // This always writes eight upper-case hex digits, so a colour read as "ff0000" is written
        // as "FFFF0000".
        std::snprintf(buf, sizeof buf, "%08X", c.value);
        out += " rgb=\"";
        out += buf;
        out += '"';
        break;
    }
    case Color::Kind::Theme: out += " theme=\""; appendInt(out, c.value); out += '"'; break;
    case Color::Kind::Indexed: out += " indexed=\""; appendInt(out, c.value); out += '"'; break;
    case Color::Kind::Auto: out += " auto=\"1\""; break;
    case Color::Kind::None: break;
    }
    if (c.tint != 0.0) {
        out += " tint=\"";
        appendDouble(out, c.tint);
        out += '"';
    }
    out += "/>";
}

void valElement(std::string& out, const char* name, std::string_view value) {
    out += '<';
    out += name;
    out += " val=\"";
    // The value is escaped, so names or codes containing quotes or ampersands stay valid attribute
    // text.
    appendEscapedAttr(out, value);
    out += "\"/>";
}

std::string fontXml(const Font& f) {
    // The child order is fixed. Apart from the text fontXml receives from readFont, this output
    // also serves as the lookup key in StyleList, so two fonts that give the same text share one
    // index.
    std::string out = "<font>";
    if (f.bold) out += "<b/>";
    if (f.italic) out += "<i/>";
    if (f.strike) out += "<strike/>";
    if (f.condense) out += "<condense/>";
    if (f.extend) out += "<extend/>";
    if (f.outline) out += "<outline/>";
    if (f.shadow) out += "<shadow/>";
    if (!f.underline.empty()) {
        // Single underline is written as a bare <u/>, which readFont reads back as "single".
        if (f.underline == "single") out += "<u/>";
        else valElement(out, "u", f.underline);
    }
    if (!f.vertAlign.empty()) valElement(out, "vertAlign", f.vertAlign);
    // A size of zero, which readFont leaves when there is no <sz>, writes no size element.
    if (f.size > 0) {
        out += "<sz val=\"";
        appendDouble(out, f.size);
        out += "\"/>";
    }
    writeColor(out, "color", f.color);
    if (!f.name.empty()) valElement(out, "name", f.name);
    // Family 0 and charset -1 mean not written.
    if (f.family) valElement(out, "family", std::to_string(f.family));
    if (f.charset >= 0) valElement(out, "charset", std::to_string(f.charset));
    if (!f.scheme.empty()) valElement(out, "scheme", f.scheme);
    out += "</font>";
    return out;
}

std::string fillXml(const Fill& f) {
    std::string out = "<fill>";
    // There are three shapes here. A kept gradient is written verbatim. A pattern with no colours
    // becomes a self-closing patternFill. Otherwise patternFill is written with fgColor before
    // bgColor.
    if (!f.gradientXml.empty()) {
        out += f.gradientXml;
    } else if (f.fg.kind == Color::Kind::None && f.bg.kind == Color::Kind::None) {
        out += "<patternFill patternType=\"";
        appendEscapedAttr(out, f.pattern);
        out += "\"/>";
    } else {
        out += "<patternFill patternType=\"";
        appendEscapedAttr(out, f.pattern);
        out += "\">";
        writeColor(out, "fgColor", f.fg);
        writeColor(out, "bgColor", f.bg);
        out += "</patternFill>";
    }
    out += "</fill>";
    return out;
}

// When always is set, an edge with no style and no colour still yields an empty element such as
// <left/>. Otherwise it is left out.
void edgeXml(std::string& out, const char* name, const BorderEdge& e, bool always) {
    if (e.style.empty() && e.color.kind == Color::Kind::None) {
        if (always) {
            out += '<';
            out += name;
            out += "/>";
        }
        return;
    }
    out += '<';
    out += name;
    if (!e.style.empty()) {
        out += " style=\"";
        appendEscapedAttr(out, e.style);
        out += '"';
    }
    out += '>';
    writeColor(out, "color", e.color);
    out += "</";
    out += name;
    out += '>';
}

std::string borderXml(const Border& b) {
    std::string out = "<border";
    if (b.diagonalUp) out += " diagonalUp=\"1\"";
    if (b.diagonalDown) out += " diagonalDown=\"1\"";
    if (b.outline) out += " outline=\"1\"";
    out += '>';
    // left, right, top, bottom and diagonal are always written, in this order. vertical and
    // horizontal are written only when set.
    edgeXml(out, "left", b.left, true);
    edgeXml(out, "right", b.right, true);
    edgeXml(out, "top", b.top, true);
    edgeXml(out, "bottom", b.bottom, true);
    edgeXml(out, "diagonal", b.diagonal, true);
    edgeXml(out, "vertical", b.vertical, false);
    edgeXml(out, "horizontal", b.horizontal, false);
    out += "</border>";
    return out;
}

// One list of a styles part (fonts, fills, borders): the entries as read first, so that
// everything kept raw that indexes them stays right, then entries the engine added.
struct StyleList {
    std::vector<std::string> xml;
    // xml is the text written at each position. It can differ from the key, since kept entries are
    // stored as written while their key is the generated form of their model.
    std::unordered_map<std::string, int> index;  // generated XML -> first index

    int add(const std::string& generated, std::string written) {
        // A key seen before returns its first index and discards written. A new key takes the next
        // position and appends its text.
        auto [it, inserted] = index.emplace(generated, static_cast<int>(xml.size()));
        if (inserted) xml.push_back(std::move(written));
        return it->second;
    }
    // This returns the index of an equal entry, or appends the generated text as a new entry. For
    // example, in a list of 3 fonts read from the file, a new font becomes index 3.
    int find(const std::string& generated) {
        auto it = index.find(generated);
        if (it != index.end()) return it->second;
        return add(generated, generated);
    }
    void appendList(std::string& out, const char* name) const {
        out += '<';
        out += name;
        out += " count=\"";
        // The count is the number of entries, read and added together.
        appendInt(out, static_cast<long long>(xml.size()));
        out += "\">";
        for (const std::string& x : xml) out += x;
        out += "</";
        out += name;
        out += '>';
    }
};

// The text of each kept node is appended in file order, so entry i here is entry i of the file,
// and every xf or raw part indexing it stays correct. Lookup keys are added separately by
// keepListsAsRead.
void keepRaw(StyleList& list, const std::vector<XmlNode>& nodes, const std::string& generatedKey) {
    std::string raw;
    for (const XmlNode& n : nodes) {
        raw.clear();
        writeXmlNode(raw, n);
        list.xml.push_back(raw);
    }
    (void)generatedKey;
}

bool isDefaultAlignment(const Alignment& a) { return a == Alignment{}; }

// Attributes at their default value are left out, so a default Alignment never reaches here.
void alignmentXml(std::string& out, const Alignment& a) {
    out += "<alignment";
    auto attr = [&](const char* name, std::string_view v) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscapedAttr(out, v);
        out += '"';
    };
    if (!a.horizontal.empty()) attr("horizontal", a.horizontal);
    if (!a.vertical.empty()) attr("vertical", a.vertical);
    if (a.textRotation) attr("textRotation", std::to_string(a.textRotation));
    if (a.wrapText) attr("wrapText", "1");
    if (a.indent) attr("indent", std::to_string(a.indent));
    if (a.relativeIndent) attr("relativeIndent", std::to_string(a.relativeIndent));
    if (a.justifyLastLine) attr("justifyLastLine", "1");
    if (a.shrinkToFit) attr("shrinkToFit", "1");
    if (a.readingOrder) attr("readingOrder", std::to_string(a.readingOrder));
    out += "/>";
}

// Number formats: ids as read where the code is the same, built-in ids, then new ids from 164.
class NumberFormatIds {
public:
    // idByCode_ is filled from the ids the read xfs used first, built-ins included. The custom
    // formats follow, and emplace keeps the earlier id. nextId_ goes past the highest custom id;
    // for example, custom ids 164 and 190 make the next new one 191.
    explicit NumberFormatIds(const StylesPackage* kept) : numFmts_(kept ? kept->numFmts : std::map<int, std::string>{}) {
        if (kept)
            for (const auto& [code, id] : kept->numFmtIdByCode) idByCode_.emplace(code, id);
        for (const auto& [id, code] : numFmts_) idByCode_.emplace(code, id);
        for (const auto& [id, code] : numFmts_) nextId_ = std::max(nextId_, id + 1);
    }

    // A known code returns its id. Next, built-in ids 0 to 58 are searched for the same code, and
    // a match is remembered but not added to numFmts_. Only then is a new custom id made. For
    // example, "0.00%" gives 10, while an unseen "0.000" gets the next custom id and is written in
    // numFmts.
    int idFor(const std::string& code) {
        if (auto it = idByCode_.find(code); it != idByCode_.end()) return it->second;
        for (int id = 0; id <= 58; ++id)
            if (builtinNumberFormat(id) == code) {
                idByCode_.emplace(code, id);
                return id;
            }
        int id = nextId_++;
        numFmts_[id] = code;
        idByCode_.emplace(code, id);
        return id;
    }

    // <numFmts>, or nothing when no custom format is used.
    std::string numFmtsXml() const {
        std::string out;
        // An empty result means the part has no numFmts element at all.
        if (numFmts_.empty()) return out;
        out += "<numFmts count=\"";
        appendInt(out, static_cast<long long>(numFmts_.size()));
        out += "\">";
        for (const auto& [id, code] : numFmts_) {
            out += "<numFmt numFmtId=\"";
            appendInt(out, id);
            out += "\" formatCode=\"";
            appendEscapedAttr(out, code);
            out += "\"/>";
        }
        out += "</numFmts>";
        return out;
    }

private:
    std::map<int, std::string> numFmts_;
    std::unordered_map<std::string, int> idByCode_;
    int nextId_ = 164;
};

void protectionXml(std::string& out, const Protection& p) {
    out += "<protection";
    // Only values that differ from the default (locked, not hidden) are written.
    if (!p.locked) out += " locked=\"0\"";
    if (p.hidden) out += " hidden=\"1\"";
    out += "/>";
}

void applyAttrs(std::string& out, std::uint8_t apply) {
    // Each set bit becomes its attribute. Bits that are clear write nothing rather than "0".
    if (apply & ApplyNumberFormat) out += " applyNumberFormat=\"1\"";
    if (apply & ApplyFont) out += " applyFont=\"1\"";
    if (apply & ApplyFill) out += " applyFill=\"1\"";
    if (apply & ApplyBorder) out += " applyBorder=\"1\"";
    if (apply & ApplyAlignment) out += " applyAlignment=\"1\"";
    if (apply & ApplyProtection) out += " applyProtection=\"1\"";
}

// What writing styles.xml builds before the part is put together: the lists the cell formats
// index and the cell formats themselves.
class StylesWriter {
public:
    // read_ points at the package even when it has no styles part, for the per-index comparison of
    // xfs. kept_ is null then, which selects a newly built stylesheet.
    StylesWriter(const StyleTable& table, const StylesPackage* kept, const std::vector<std::string>* addedDxfs)
        : table_(table), read_(kept), kept_(kept && kept->present ? kept : nullptr), numFmts_(kept), addedDxfs_(addedDxfs) {}

    std::string write() {
        // The order matters. The kept lists go first so that reserved entries are added only to
        // lists the file lacked. The cellXfs are built next, because building them can add fonts,
        // fills, borders and number formats. The lists and numFmts are rendered only after that,
        // so they and their counts include those additions.
        keepListsAsRead();
        addReservedEntries();
        const std::string cellXfs = cellXfsXml();
        fonts_.appendList(fontsXml_, "fonts");
        fills_.appendList(fillsXml_, "fills");
        borders_.appendList(bordersXml_, "borders");
        numFmtsXml_ = numFmts_.numFmtsXml();
        cellXfsXml_ = cellXfs;
        return kept_ ? keptStyleSheetXml() : newStyleSheetXml();
    }

private:
    void keepListsAsRead() {
        if (!kept_) return;
        keepRaw(fonts_, kept_->fontNodes, {});
        keepRaw(fills_, kept_->fillNodes, {});
        keepRaw(borders_, kept_->borderNodes, {});
        // Keys are generated from the models read, so an engine-made font equal to a file font
        // reuses the file's index. For repeated keys, emplace keeps the first index.
        for (std::size_t i = 0; i < kept_->fonts.size(); ++i) fonts_.index.emplace(fontXml(kept_->fonts[i]), static_cast<int>(i));
        for (std::size_t i = 0; i < kept_->fills.size(); ++i) fills_.index.emplace(fillXml(kept_->fills[i]), static_cast<int>(i));
        for (std::size_t i = 0; i < kept_->borders.size(); ++i) borders_.index.emplace(borderXml(kept_->borders[i]), static_cast<int>(i));
        // The number of named-style xfs, at least 1, bounds the xfId written for new formats.
        // Without cellStyleXfs it stays 1, and every xfId is written as 0.
        if (const XmlNode* csx = kept_->root.child("cellStyleXfs")) parentLimit_ = std::max(1, static_cast<int>(listEntries(csx, "xf").size()));
    }

    // The file format reserves fills 0 and 1.
    void addReservedEntries() {
        // The two reserved fills, none and gray125, are added only when the file had no fills, so
        // they take indices 0 and 1.
        if (fills_.xml.empty()) {
            fills_.find(fillXml(Fill{}));
            Fill gray;
            gray.pattern = "gray125";
            fills_.find(fillXml(gray));
        }
        // With no fonts read, font 0 is the font of the table's default format.
        if (fonts_.xml.empty()) fonts_.find(fontXml(table_.at(0).font));
        if (borders_.xml.empty()) borders_.find(borderXml(Border{}));
    }

    std::string cellXfsXml() {
        std::string xfs;
        for (std::uint32_t i = 0; i < table_.size(); ++i) {
            const CellFormat& f = table_.at(i);
            // An xf that is unchanged at the same index is written from its kept node, so
            // attributes the model does not cover survive. Any difference, or an index past the
            // read ones, is generated.
            if (read_ && i < read_->xfFormats.size() && read_->xfFormats[i] == f) {
                writeXmlNode(xfs, read_->xfNodes[i]);  // unchanged: as written, unmodelled attributes included
                continue;
            }
            xfXml(xfs, f);
        }
        return "<cellXfs count=\"" + std::to_string(table_.size()) + "\">" + xfs + "</cellXfs>";
    }

    // The ids come from the shared lists, so writing a format may append a new font, fill, border
    // or number format that appears later in those lists.
    void xfXml(std::string& xfs, const CellFormat& f) {
        int numFmtId = numFmts_.idFor(f.numberFormat);
        int fontId = fonts_.find(fontXml(f.font));
        int fillId = fills_.find(fillXml(f.fill));
        int borderId = borders_.find(borderXml(f.border));
        xfs += "<xf numFmtId=\"";
        appendInt(xfs, numFmtId);
        xfs += "\" fontId=\"";
        appendInt(xfs, fontId);
        xfs += "\" fillId=\"";
        appendInt(xfs, fillId);
        xfs += "\" borderId=\"";
        appendInt(xfs, borderId);
        xfs += "\" xfId=\"";
        // A new workbook's single cellStyleXfs entry makes every xfId 0. A file with two makes
        // parentStyle 3 become 1.
        appendInt(xfs, std::clamp(f.parentStyle, 0, parentLimit_ - 1));
        xfs += '"';
        const bool hasAlign = !isDefaultAlignment(f.alignment), hasProt = !(f.protection == Protection{});
        // A format the engine made applies what differs from the default.
        std::uint8_t apply = f.applyFlags;
        if (numFmtId != 0) apply |= ApplyNumberFormat;
        if (fontId != 0) apply |= ApplyFont;
        if (fillId != 0) apply |= ApplyFill;
        if (borderId != 0) apply |= ApplyBorder;
        if (hasAlign) apply |= ApplyAlignment;
        if (hasProt) apply |= ApplyProtection;
        if (f.quotePrefix) xfs += " quotePrefix=\"1\"";
        applyAttrs(xfs, apply);
        // With no alignment and no protection to write, the xf closes itself.
        if (!hasAlign && !hasProt) {
            xfs += "/>";
            return;
        }
        xfs += '>';
        if (hasAlign) alignmentXml(xfs, f.alignment);
        if (hasProt) protectionXml(xfs, f.protection);
        xfs += "</xf>";
    }

    // A styles part for a workbook that had none.
    std::string newStyleSheetXml() const {
        // The parts go in schema order: numFmts, fonts, fills, borders, one cellStyleXfs entry,
        // cellXfs, one cell style, then the dxfs, which hold only the added formats.
        std::string out(kXmlDeclaration);
        out += "<styleSheet xmlns=\"";
        out += ns::kMain;
        out += "\">";
        out += numFmtsXml_ + fontsXml_ + fillsXml_ + bordersXml_;
        out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        out += cellXfsXml_;
        out += "<cellStyles count=\"1\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
        out += "<dxfs count=\"" + std::to_string(addedDxfs_ ? addedDxfs_->size() : 0) + "\">";
        if (addedDxfs_)
            for (const std::string& d : *addedDxfs_) out += d;
        out += "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>";
        out += "</styleSheet>";
        return out;
    }

    // Writes the modelled lists that come before schema position `rank` and are not out yet.
    void flushBefore(std::string& out, int rank) {
        // The ranks follow the schema order: 0 numFmts, 1 fonts, 2 fills, 3 borders, 4
        // cellStyleXfs (kept raw), 5 cellXfs, 6 dxfs. For example, a file whose first child is
        // fonts gets the numFmts written ahead of it. Each list is written once.
        if (rank > 0 && !wroteNumFmts_) { out += numFmtsXml_; wroteNumFmts_ = true; }
        if (rank > 1 && !wroteFonts_) { out += fontsXml_; wroteFonts_ = true; }
        if (rank > 2 && !wroteFills_) { out += fillsXml_; wroteFills_ = true; }
        if (rank > 3 && !wroteBorders_) { out += bordersXml_; wroteBorders_ = true; }
        if (rank > 5 && !wroteXfs_) { out += cellXfsXml_; wroteXfs_ = true; }
    }

    // The file's differential formats, followed by those copies brought in from other workbooks.
    void dxfsXml(std::string& out, const XmlNode* read) {
        // Once the added formats have been placed, or when there are none, any dxfs read from the
        // file are written unchanged.
        if (wroteDxfs_ && !read) return;
        const bool adding = !wroteDxfs_;
        wroteDxfs_ = true;
        if (!adding) {
            writeXmlNode(out, *read);
            return;
        }
        // The new list takes the root's prefix; for example, under "x:styleSheet" it is named
        // "x:dxfs".
        const std::string& rootName = kept_->root.name;
        XmlNode list;
        if (read) list = *read;
        else list.name = rootName.find(':') != std::string::npos ? rootName.substr(0, rootName.find(':') + 1) + "dxfs" : "dxfs";
        std::size_t count = 0;
        // Only named children are counted, so the count is the read formats plus the added ones.
        for (const XmlNode& d : list.children) count += !d.name.empty();
        list.setAttr("count", std::to_string(count + addedDxfs_->size()));
        std::string whole;
        writeXmlNode(whole, list);
        // Close the list after the added formats.
        std::string close = "</" + list.name + ">";
        // An empty list written as <dxfs .../> becomes an open tag. Otherwise its closing tag is
        // cut off, so the added formats go inside before close.
        if (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, "/>") == 0) {
            whole.erase(whole.size() - 2);
            whole += ">";
        } else {
            whole.erase(whole.size() - close.size());
        }
        out += whole;
        for (const std::string& d : *addedDxfs_) out += d;
        out += close;
    }

    void keptChildXml(std::string& out, const XmlNode& c) {
        std::string_view l = c.local();
        // Each modelled list replaces the child in place, after the lists that must come before
        // it. cellStyleXfs is kept as written.
        if (l == "numFmts") { flushBefore(out, 0); out += numFmtsXml_; wroteNumFmts_ = true; }
        else if (l == "fonts") { flushBefore(out, 1); out += fontsXml_; wroteFonts_ = true; }
        else if (l == "fills") { flushBefore(out, 2); out += fillsXml_; wroteFills_ = true; }
        else if (l == "borders") { flushBefore(out, 3); out += bordersXml_; wroteBorders_ = true; }
        else if (l == "cellStyleXfs") { flushBefore(out, 4); writeXmlNode(out, c); }
        else if (l == "cellXfs") { flushBefore(out, 5); out += cellXfsXml_; wroteXfs_ = true; }
        else if (l == "dxfs") { flushBefore(out, 6); dxfsXml(out, &c); }
        else {
            // Differential formats come after the cell styles, before table styles and the rest.
            if (l != "cellStyles" && !wroteDxfs_) {
                // The added formats go just before the first unmodelled child other than
                // cellStyles, such as tableStyles, when the file had no dxfs of its own.
                flushBefore(out, 6);
                dxfsXml(out, nullptr);
            }
            // This ensures that every modelled list is out before any later child, for files that
            // lack one of them.
            flushBefore(out, 6);
            writeXmlNode(out, c);
        }
    }

    // The kept tree with the modelled lists replaced in place (and placed where the schema wants
    // them when the file had none).
    std::string keptStyleSheetXml() {
        std::string out(kXmlDeclaration);
        const XmlNode& root = kept_->root;
        XmlNode start;
        start.name = root.name;
        start.attrs = root.attrs;
        adoptDefaultNamespace(start);
        // The root is rebuilt from its name and attributes only, because its children are written
        // one by one below.
        writeStartTag(out, start, false);
        // With nothing to add, dxfs handling is treated as done, and any read dxfs are copied
        // unchanged.
        wroteDxfs_ = !addedDxfs_ || addedDxfs_->empty();
        for (const XmlNode& c : root.children) {
            // Nameless children are written back as they are.
            if (c.name.empty()) writeXmlNode(out, c);
            else keptChildXml(out, c);
        }
        // Lists still unwritten, because the file had no later child to trigger them, are put at
        // the end. The added dxfs follow if no place was found earlier.
        flushBefore(out, 6);
        if (!wroteDxfs_) dxfsXml(out, nullptr);
        out += "</";
        out += root.name;
        out += '>';
        return out;
    }

    const StyleTable& table_;
    const StylesPackage* read_;  // the cell formats as read
    const StylesPackage* kept_;  // null when the workbook had no styles part
    NumberFormatIds numFmts_;
    const std::vector<std::string>* addedDxfs_;
    StyleList fonts_, fills_, borders_;
    // This is the count of cellStyleXfs entries, and the upper bound (exclusive) for xfId.
    int parentLimit_ = 1;
    std::string numFmtsXml_, fontsXml_, fillsXml_, bordersXml_, cellXfsXml_;
    // These make sure each modelled list is written exactly once, whether in place or ahead of a
    // later child.
    bool wroteNumFmts_ = false, wroteFonts_ = false, wroteFills_ = false, wroteBorders_ = false, wroteXfs_ = false;
    bool wroteDxfs_ = false;
};

}  // namespace

std::string writeStyles(const StyleTable& table, const StylesPackage* kept, const std::vector<std::string>* addedDxfs) {
    // A fresh writer is built for each call, because the lists and the wrote flags are filled as a
    // single write proceeds.
    return StylesWriter(table, kept, addedDxfs).write();
}

}  // namespace lorvane::sheet
