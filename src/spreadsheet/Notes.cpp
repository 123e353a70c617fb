// Notes put on cells, held as texts until saving, then merged into the sheet's comments part and
// its note drawing, or written as new ones. The parts are streamed: a run may add a note to
// each of a hundred thousand cells.
#include "spreadsheet/Notes.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "spreadsheet/CopiedFeatures.h"
#include "spreadsheet/EngineError.h"
#include "spreadsheet/Relationships.h"

namespace lorvane::sheet {

namespace {

// Threshold for handing buffered XML to the sink, 1 MiB; the writer reserves 64 KiB beyond it so
// that the element that crosses the threshold usually fits without the buffer reallocating.
constexpr std::size_t kPieceSize = 1u << 20;

// Collects generated XML and hands it on in pieces of about a megabyte.
class PieceWriter {
public:
    // Only a reference to the sink is kept, so the sink must outlive the writer.
    explicit PieceWriter(const XmlSink& sink) : sink_(sink) { s_.reserve(kPieceSize + 64 * 1024); }
    // Gives direct access to the buffer so escaping helpers can append into it without building a
    // temporary string.
    std::string& str() { return s_; }
    PieceWriter& operator<<(std::string_view v) {
        s_.append(v);
        return *this;
    }
    PieceWriter& operator<<(long long v) {
        char buf[24];
        // Any long long fits in 24 characters (at most 20 characters with the sign), so the error
        // code is not checked.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        s_.append(buf, p);
        return *this;
    }
    // Called only after a whole comment or shape, so pieces break between elements and every piece
    // but the last holds at least kPieceSize bytes.
    void drainIfFull() {
        if (s_.size() >= kPieceSize) drain();
    }
    // Must end every write, or the buffered tail never reaches the sink; an empty buffer is not
    // sent.
    void drain() {
        if (!s_.empty()) sink_(s_);
        s_.clear();
    }

private:
    const XmlSink& sink_;
    std::string s_;
};

// The key is read as the row above bit 16 and the column in the low 16 bits; for example, row 3
// and column 2 give 3 << 16 | 2 = 196610.
int rowOf(std::uint64_t key) { return static_cast<int>(key >> 16); }
int colOf(std::uint64_t key) { return static_cast<int>(key & 0xFFFF); }

std::string refOf(std::uint64_t key) { return columnLetters(colOf(key)) + std::to_string(rowOf(key)); }

// Only the first cell of a range reference is kept, so "B3:C4" keys to B3; a null or unparsable
// reference returns false and callers skip that comment.
bool keyOfRef(const char* ref, std::uint64_t& key) {
    CellRect r;
    if (!ref || !parseReference(ref, r)) return false;
    key = cellKey(r.row1, r.col1);
    return true;
}

// "x:" for a part whose root is "x:comments", "" for one without a prefix.
std::string prefixOf(const XmlNode& root) {
    auto colon = root.name.find(':');
    return colon == std::string::npos ? std::string() : root.name.substr(0, colon + 1);
}

// The text a comment shows: its runs' texts, without phonetic readings.
void appendShownText(const XmlNode& n, std::string& out) {
    // Nameless children are text nodes and are skipped; text counts only inside t elements, and
    // rPh subtrees are skipped whole, so phonetic readings never reach the output.
    for (const XmlNode& c : n.children) {
        if (c.name.empty()) continue;
        std::string_view l = c.local();
        if (l == "t") out += decodeOoxmlEscapes(c.textContent());
        else if (l != "rPh") appendShownText(c, out);
    }
}

XmlNode* commentListOf(XmlNode& root) {
    // A created list goes before any extLst, or at the end when there is none, so that extLst
    // stays last.
    if (XmlNode* list = root.child("commentList")) return list;
    XmlNode list;
    list.name = prefixOf(root) + "commentList";
    auto at = std::find_if(root.children.begin(), root.children.end(),
                           [](const XmlNode& c) { return !c.name.empty() && c.local() == "extLst"; });
    root.children.insert(at, std::move(list));
    // Looked up again because inserting into children can move the nodes it holds.
    return root.child("commentList");
}

// The index of `author` in the part's authors, added when missing.
int authorIndex(XmlNode& root, const std::string& author) {
    XmlNode* authors = root.child("authors");
    if (!authors) {
        XmlNode a;
        a.name = prefixOf(root) + "authors";
        // New authors are inserted as the first child of the root.
        root.children.insert(root.children.begin(), std::move(a));
        authors = root.child("authors");
    }
    // Counts only element children, matching how authorId numbers authors; a missing author is
    // appended and gets the count so far, e.g. 2 after two others.
    int index = 0;
    for (const XmlNode& a : authors->children) {
        if (a.name.empty()) continue;
        if (a.textContent() == author) return index;
        ++index;
    }
    XmlNode a;
    a.name = prefixOf(root) + "author";
    XmlNode text;
    text.text = author;
    a.children.push_back(std::move(text));
    authors->children.push_back(std::move(a));
    return index;
}

// The text with SpreadsheetML's own escapes (control characters as _xHHHH_) but not XML's,
// which writing the node adds.
std::string withOoxmlEscapes(std::string_view text) {
    std::string escaped, plain;
    // appendOoxmlEscaped adds both XML entities and _xHHHH_ escapes; the loop below turns the four
    // XML entities back into characters, so the node writer's own escaping does not double them:
    // "a<b" becomes "a&lt;b" and then "a<b" again.
    appendOoxmlEscaped(escaped, text);
    plain.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '&') {
            plain += escaped[i];
            continue;
        }
        static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}};
        for (const auto& [entity, c] : kEntities)
            if (escaped.compare(i, entity.size(), entity) == 0) {
                plain += c;
                // One less than the entity's length, because the loop's ++i moves past its last
                // character.
                i += entity.size() - 1;
                break;
            }
    }
    return plain;
}

// Replaces the whole body with a single run, so any formatting runs or phonetic parts of the old
// comment are dropped; a missing text element is added at the end.
void setCommentText(XmlNode& comment, const std::string& prefix, const std::string& text) {
    XmlNode t;
    t.name = prefix + "t";
    // Keeps leading and trailing spaces and line breaks of the note.
    t.attrs.emplace_back("xml:space", "preserve");
    XmlNode value;
    value.text = withOoxmlEscapes(text);
    t.children.push_back(std::move(value));
    XmlNode r;
    r.name = prefix + "r";
    r.children.push_back(std::move(t));
    XmlNode* body = comment.child("text");
    if (!body) {
        XmlNode b;
        b.name = prefix + "text";
        comment.children.push_back(std::move(b));
        body = comment.child("text");
    }
    body->children.clear();
    body->children.push_back(std::move(r));
}

// Writes straight into the stream, with no node writer after it, so the text gets both XML and
// SpreadsheetML escapes here.
void writeComment(PieceWriter& out, const std::string& prefix, std::uint64_t key, int author, const std::string& text) {
    out << "<" << prefix << "comment ref=\"" << refOf(key) << "\" authorId=\"" << static_cast<long long>(author) << "\"><"
        << prefix << "text><" << prefix << "r><" << prefix << "t xml:space=\"preserve\">";
    appendOoxmlEscaped(out.str(), text);
    out << "</" << prefix << "t></" << prefix << "r></" << prefix << "text></" << prefix << "comment>";
    out.drainIfFull();
}

// The comments part as read, or nullopt when it cannot be read (it is then written anew).
std::optional<XmlNode> readComments(const std::string* old, const std::string& partName) {
    if (!old) return std::nullopt;
    try {
        return parseXmlTree(*old, partName);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

// Where the comments of a sheet are held: the package's part, or the part a copy carries.
const std::string* heldComments(const BookData& book, const SheetPackage& kept, std::string& partName) {
    // The sheet's comments are looked up in the book's raw parts only when the sheet belongs to
    // this book's package and has a part name; otherwise they come from the parts the copy
    // carries. The first internal comments relationship decides.
    const BookPackage* pkg = book.package.get();
    const bool own = pkg && kept.owner == pkg->id && !kept.partName.empty();
    for (const Relationship& rel : kept.rels) {
        if (rel.external || !relTypeIs(rel.type, "comments")) continue;
        if (own) {
            // `partName` is set even when the part turns out to be missing and null is returned.
            partName = resolveTarget(kept.partName, rel.target);
            auto it = pkg->raw.find(partName);
            return it == pkg->raw.end() ? nullptr : &it->second;
        }
        partName = carriedKey(kept, rel);
        return partName.empty() ? nullptr : &kept.carriedParts.at(partName).data;
    }
    return nullptr;
}

// Where a note shape sits: from the column right of the cell, a little above it, three columns
// wide and four rows high, kept inside the sheet (zero-based, as the drawing counts).
void writeAnchor(PieceWriter& out, int row0, int col0) {
    // Clamped so that the right edge (left + 2) and the bottom edge (top + 3) stay inside the
    // sheet. For B3 (row0 2, col0 1): left 2, top 1, and since top differs from row0 the top
    // offset is 10, giving "2, 15, 1, 10, 4, 15, 4, 16"; for A1 top equals row0 and the offset is
    // 2.
    const int left = std::min(col0 + 1, kMaxColumns - 3);
    const int top = std::min(std::max(row0 - 1, 0), kMaxRows - 4);
    out << static_cast<long long>(left) << ", 15, " << static_cast<long long>(top) << (top == row0 ? ", 2, " : ", 10, ")
        << static_cast<long long>(left + 2) << ", 15, " << static_cast<long long>(top + 3) << ", 16";
}

void writeShape(PieceWriter& out, std::uint64_t key, long long id, long long z) {
    // The drawing counts rows and columns from zero, while keys count from one.
    const int row0 = rowOf(key) - 1, col0 = colOf(key) - 1;
    // The shape refers to the _x0000_t202 type, so that type must be present in the same drawing;
    // the caller makes sure it is.
    out << "<v:shape id=\"_x0000_s" << id
        << "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:"
        << z
        << ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
           "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
           "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
           "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>";
    writeAnchor(out, row0, col0);
    out << "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" << static_cast<long long>(row0) << "</x:Row><x:Column>"
        << static_cast<long long>(col0) << "</x:Column></x:ClientData></v:shape>";
    out.drainIfFull();
}

constexpr std::string_view kNoteShapeType =
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
    "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";

// The highest number of a "_x0000_sN" shape id in a drawing, 0 when none.
long long highestShapeId(std::string_view vml) {
    long long most = 0;
    // Steps past the 8-character prefix each time; from_chars stops at the first non-digit and
    // leaves n at 0 when no digits follow, so "_x0000_s1025" counts as 1025.
    for (std::size_t at = vml.find("_x0000_s"); at != std::string_view::npos; at = vml.find("_x0000_s", at + 8)) {
        long long n = 0;
        std::from_chars(vml.data() + at + 8, vml.data() + vml.size(), n);
        most = std::max(most, n);
    }
    return most;
}

}  // namespace

void addNote(SheetData& sheet, int row, int col, std::string text, const std::string& author) {
    // Rows and columns are one-based.
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        throw EngineError(Failure::InvalidArgument, "批注的单元格超出工作表范围。");
    if (!sheet.package) sheet.package = std::make_shared<SheetPackage>();
    SheetPackage& kept = *sheet.package;
    // A later note on the same cell replaces the earlier text.
    kept.addedNotes[cellKey(row, col)] = std::move(text);
    // One author is kept per sheet, so the last call's author is used for every added note of that
    // sheet.
    kept.addedNotesAuthor = author;
}

std::optional<std::string> noteText(const BookData& book, const SheetData& sheet, int row, int col) {
    if (!sheet.package) return std::nullopt;
    const SheetPackage& kept = *sheet.package;
    const std::uint64_t key = cellKey(row, col);
    // Added notes win over saved comments. Otherwise the whole comments part is parsed on every
    // call, and the first comment whose reference matches is returned; a comment without a text
    // element gives an empty string, not nullopt.
    if (auto it = kept.addedNotes.find(key); it != kept.addedNotes.end()) return it->second;
    std::string partName;
    std::optional<XmlNode> root = readComments(heldComments(book, kept, partName), partName);
    const XmlNode* list = root ? root->child("commentList") : nullptr;
    if (!list) return std::nullopt;
    for (const XmlNode& c : list->children) {
        std::uint64_t at = 0;
        if (c.name.empty() || c.local() != "comment" || !keyOfRef(c.attr("ref"), at) || at != key) continue;
        std::string text;
        if (const XmlNode* body = c.child("text")) appendShownText(*body, text);
        return text;
    }
    return std::nullopt;
}

void writeCommentsPart(const XmlSink& sink, const std::string* old, const std::string& partName, const SheetPackage& kept,
                       std::set<std::uint64_t>& hadComment) {
    // `hadComment` filled here must be passed on to writeNoteShapes, so this part is written
    // first.
    PieceWriter out(sink);
    out << kXmlDeclaration;
    std::optional<XmlNode> root = readComments(old, partName);
    // Fresh part: no prefix, one author at index 0, and every added note as a new comment.
    if (!root) {
        out << "<comments xmlns=\"" << ns::kMain << "\"><authors><author>";
        appendEscapedText(out.str(), kept.addedNotesAuthor);
        out << "</author></authors><commentList>";
        for (const auto& [key, text] : kept.addedNotes) writeComment(out, "", key, 0, text);
        out << "</commentList></comments>";
        out.drain();
        return;
    }
    const std::string prefix = prefixOf(*root);
    // Called before commentListOf: the authors element is placed first in the root and the list
    // just before any extLst.
    const int author = authorIndex(*root, kept.addedNotesAuthor);
    XmlNode* list = commentListOf(*root);
    for (XmlNode& c : list->children) {
        std::uint64_t key = 0;
        if (c.name.empty() || c.local() != "comment" || !keyOfRef(c.attr("ref"), key)) continue;
        // Every cell with an existing comment is recorded, replaced or not, so that no second
        // shape is drawn for it.
        hadComment.insert(key);
        auto added = kept.addedNotes.find(key);
        if (added == kept.addedNotes.end()) continue;
        setCommentText(c, prefix, added->second);
        c.setAttr("authorId", std::to_string(author));
    }
    // The part as it now stands, with the new comments streamed in before the list closes.
    std::string head;
    const std::string closing = "</" + list->name + ">";
    writeXmlNode(head, *root);
    // The tree is written whole and then split just before the list's closing tag, so only the new
    // comments are streamed; the old part is held in memory.
    std::size_t cut = head.rfind(closing);
    if (cut == std::string::npos) {  // written as an empty element: open it
        const std::string empty = "<" + list->name + "/>";
        cut = head.find(empty);
        // An empty list is written self-closing; it is opened into a start and an end tag, and the
        // cut is moved just after the start tag, e.g. 13 characters on from the start of
        // "<commentList>".
        head.replace(cut, empty.size(), "<" + list->name + ">" + closing);
        cut += list->name.size() + 2;
    }
    out << std::string_view(head).substr(0, cut);
    for (const auto& [key, text] : kept.addedNotes)
        if (!hadComment.count(key)) writeComment(out, prefix, key, author, text);
    out << std::string_view(head).substr(cut);
    out.drain();
}

void writeNoteShapes(const XmlSink& sink, const std::string* old, const SheetPackage& kept,
                     const std::set<std::uint64_t>& hadComment) {
    PieceWriter out(sink);
    // Without a closing </xml> in `old`, or without `old`, a new drawing is written and any old
    // content is not kept.
    const std::size_t end = old ? old->rfind("</xml>") : std::string::npos;
    // New ids start above both 1024 and the highest id already in the drawing; z-index counts up
    // from 1.
    long long id = 1024, z = 0;
    if (end != std::string::npos) {
        out << std::string_view(*old).substr(0, end);
        id = std::max(id, highestShapeId(*old));
        // The note type is added only when the old drawing does not define it already.
        if (old->find("\"_x0000_t202\"") == std::string::npos) out << kNoteShapeType;
        for (const auto& [key, text] : kept.addedNotes)
            if (!hadComment.count(key)) writeShape(out, key, ++id, ++z);
        out << std::string_view(*old).substr(end);
        out.drain();
        return;
    }
    // Shape ids come in blocks of 1024, each named in the drawing's id map.
    const long long blocks = (1024 + static_cast<long long>(kept.addedNotes.size())) / 1024;
    out << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"";
    for (long long b = 1; b <= blocks; ++b) {
        if (b > 1) out << ",";
        out << b;
    }
    out << "\"/></o:shapelayout>" << kNoteShapeType;
    // In a new drawing, each added note gets a shape.
    for (const auto& [key, text] : kept.addedNotes) writeShape(out, key, ++id, ++z);
    out << "</xml>";
    out.drain();
}

}  // namespace lorvane::sheet
