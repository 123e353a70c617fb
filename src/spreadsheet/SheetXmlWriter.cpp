// A worksheet part written from the model: <dimension>, <cols>, <sheetData> and <mergeCells>
// generated, every other element as it was read, in the order the schema requires.
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/CellValueTexts.h"
#include "spreadsheet/SheetXmlWriter.h"

namespace lorvane::sheet {

namespace {

// Subtracted from a date-styled number when the book uses 1904 dates: a model value of 45000 is
// written as 43538.
constexpr double k1904Offset = 1462.0;

// Generated elements' places, doubled as in SheetPackage::elementRanks.
constexpr int kRankDimension = 2, kRankSheetViews = 4, kRankFormatPr = 6, kRankCols = 8, kRankSheetData = 10,
              kRankMerges = 28;

// Collects the part's text in the caller's string and hands it to the sink in pieces; the string
// is cleared right after each hand-over, so a sink must take what it keeps before it returns.
class Out {
public:
    // Holds references only: the string and the sink must outlive this object.
    Out(std::string& s, const XmlSink& sink) : s_(s), sink_(sink) {}
    // Hands what is written so far on once it has grown past a piece's size.
    void drainIfFull() {
        // Only SheetDataWriter::write calls this, after each closed row, so a piece may pass 1 MiB
        // by one row and pieces end on row boundaries; all else goes out with the final drain.
        if (s_.size() >= kPieceSize) drain();
    }
    void drain() {
        sink_(s_);
        s_.clear();
    }
    Out& operator<<(std::string_view v) {
        s_.append(v);
        return *this;
    }
    Out& operator<<(char c) {
        s_.push_back(c);
        return *this;
    }
    // Appended by pointer and length: the iterator-pair append takes a much slower path.
    void integer(long long v) {
        char buf[24];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        s_.append(buf, static_cast<std::size_t>(p - buf));
    }
    // Without a format, to_chars gives the shortest text that reads back to the same double: 0.1
    // is written "0.1", 15 is written "15".
    void number(double v) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        s_.append(buf, static_cast<std::size_t>(p - buf));
    }
    // Row heights are floats: converted as floats, 14.4f is written "14.4" rather than the widened
    // double's 14.399999618530273.
    void real(float v) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        s_.append(buf, static_cast<std::size_t>(p - buf));
    }
    // Lets escaping helpers append to the same string directly.
    std::string& str() { return s_; }

private:
    static constexpr std::size_t kPieceSize = 1u << 20;
    std::string& s_;
    const XmlSink& sink_;
};

// True when this node or any descendant with a name has an attribute whose name holds a colon and
// ends in ":id" and whose value is a dropped id, e.g. r:id="rId3" with "rId3" dropped. Children
// with an empty name are not searched.
bool referencesDropped(const XmlNode& n, const std::unordered_set<std::string>& dropped) {
    for (const auto& [k, v] : n.attrs)
        if (k.find(':') != std::string::npos && k.compare(k.size() - 3, 3, ":id") == 0 && dropped.count(v)) return true;
    for (const XmlNode& c : n.children)
        if (!c.name.empty() && referencesDropped(c, dropped)) return true;
    return false;
}

// An element of a copied sheet whose relationship did not come along: dropped, or (pageSetup,
// hyperlinks) stripped of what pointed at it. Returns false to drop the element.
bool detachDropped(XmlNode& n, const std::unordered_set<std::string>& dropped) {
    // An element that points at no dropped relationship is kept unchanged.
    if (!referencesDropped(n, dropped)) return true;
    std::string_view l = n.local();
    if (l == "pageSetup") {
        // Every attribute ending in ":id" is removed, not only those pointing at a dropped id; the
        // pageSetup itself stays.
        std::erase_if(n.attrs, [&](const auto& kv) { return kv.first.size() > 3 && kv.first.compare(kv.first.size() - 3, 3, ":id") == 0; });
        return true;
    }
    if (l == "hyperlinks") {
        // Only the hyperlinks pointing at a dropped id go; the element survives while any child
        // remains.
        std::erase_if(n.children, [&](const XmlNode& c) { return !c.name.empty() && referencesDropped(c, dropped); });
        return !n.children.empty();
    }
    // Any other element that points at a dropped relationship is left out whole.
    return false;
}

// Acts on the view that child("sheetView") finds; without one the views are left as they are.
void setTabSelected(XmlNode& views, bool selected) {
    XmlNode* view = views.child("sheetView");
    if (!view) return;
    if (selected) view->setAttr("tabSelected", "1");
    else view->removeAttr("tabSelected");
}

void setActiveCell(XmlNode& views, int row, int col) {
    XmlNode* view = views.child("sheetView");
    if (!view) return;
    // The reference is the column letters followed by the row number.
    std::string ref = columnLetters(col) + std::to_string(row);
    const XmlNode* pane = view->child("pane");
    const char* activePane = pane ? pane->attr("activePane") : nullptr;
    std::string paneName = activePane ? activePane : "";
    XmlNode* chosen = nullptr;
    for (XmlNode& c : view->children) {
        if (c.name.empty() || c.local() != "selection") continue;
        const char* p = c.attr("pane");
        // With an active pane, the selection for that same pane is chosen; without one, only a
        // selection with no pane attribute matches.
        if ((activePane && p && paneName == p) || (!activePane && !p)) {
            chosen = &c;
            break;
        }
    }
    // No matching selection: a new one is appended for the active pane, so that the active cell is
    // still recorded.
    if (!chosen) {
        XmlNode sel;
        sel.name = "selection";
        if (!paneName.empty()) sel.attrs.emplace_back("pane", paneName);
        view->children.push_back(std::move(sel));
        chosen = &view->children.back();
    }
    // activeCellId indexes the ranges of sqref; sqref becomes the single cell, so an old index
    // would no longer hold.
    chosen->removeAttr("activeCellId");
    chosen->setAttr("activeCell", ref);
    chosen->setAttr("sqref", ref);
}

// Written only when the kept part had no sheetViews. With the active cell at row 1, column 1 the
// view closes at once and no selection is written.
void writeSheetViews(Out& out, const SheetData& sheet, bool tabSelected) {
    out << "<sheetViews><sheetView";
    if (tabSelected) out << " tabSelected=\"1\"";
    out << " workbookViewId=\"0\"";
    if (sheet.activeRow == 1 && sheet.activeColumn == 1) {
        out << "/></sheetViews>";
        return;
    }
    std::string ref = columnLetters(sheet.activeColumn) + std::to_string(sheet.activeRow);
    out << "><selection activeCell=\"" << ref << "\" sqref=\"" << ref << "\"/></sheetView></sheetViews>";
}

void writeFormatPr(Out& out, const SheetData& sheet) {
    out << "<sheetFormatPr defaultRowHeight=\"";
    out.number(sheet.defaultRowHeight);
    out << '"';
    // defaultColWidth is written only when the width differs from that exact value.
    if (sheet.defaultColumnWidth != 8.43) {
        out << " defaultColWidth=\"";
        out.number(sheet.defaultColumnWidth);
        out << '"';
    }
    out << "/>";
}

void writeDimension(Out& out, const SheetData& sheet) {
    CellRect r;
    out << "<dimension ref=\"";
    // A sheet without used bounds is given the dimension A1.
    if (!sheet.usedBounds(r)) out << "A1";
    else if (r.row1 == r.row2 && r.col1 == r.col2) out << relativeAddress(r);
    else out << relativeAddress(r);
    out << "\"/>";
}

// Runs of equal neighbouring column records become one <col>: columns 2 to 4 with width 20 are
// written as min="2" max="4" width="20". Runs with default settings are skipped, and <cols> opens
// only at the first written run, so a sheet of default columns writes nothing. Every record from 1
// to columnRecordCount must exist.
void writeCols(Out& out, const SheetData& sheet) {
    int n = sheet.columnRecordCount();
    bool any = false;
    for (int c = 1; c <= n;) {
        const ColumnData& cd = *sheet.column(c);
        int end = c;
        while (end + 1 <= n && *sheet.column(end + 1) == cd) ++end;
        if (!cd.isDefault()) {
            if (!any) out << "<cols>";
            any = true;
            out << "<col min=\"";
            out.integer(c);
            out << "\" max=\"";
            out.integer(end);
            out << '"';
            // A negative width means no width is set.
            if (cd.width >= 0) {
                out << " width=\"";
                out.number(cd.width);
                out << '"';
            }
            if (cd.style) {
                out << " style=\"";
                out.integer(cd.style);
                out << '"';
            }
            if (cd.hidden) out << " hidden=\"1\"";
            if (cd.bestFit) out << " bestFit=\"1\"";
            if (cd.customWidth) out << " customWidth=\"1\"";
            if (cd.outline) {
                out << " outlineLevel=\"";
                out.integer(cd.outline);
                out << '"';
            }
            if (cd.collapsed) out << " collapsed=\"1\"";
            out << "/>";
        }
        c = end + 1;
    }
    if (any) out << "</cols>";
}

// No merges: no element at all; otherwise count equals the number of listed merges.
void writeMerges(Out& out, const SheetData& sheet) {
    if (sheet.merges.empty()) return;
    out << "<mergeCells count=\"";
    out.integer(static_cast<long long>(sheet.merges.size()));
    out << "\">";
    for (const CellRect& m : sheet.merges) out << "<mergeCell ref=\"" << relativeAddress(m) << "\"/>";
    out << "</mergeCells>";
}

// Writes <sheetData> row by row, keeping the current row's number as text and each column's
// letters once computed, and notes whether any stale formula result was left out.
class SheetDataWriter {
public:
    SheetDataWriter(const BookData& book, const SheetData& sheet, const SheetPackage* kept, bool keepCellAttrs)
        : book_(book), sheet_(sheet), kept_(kept), keepCellAttrs_(keepCellAttrs) {}

    void write(Out& out) {
        if (sheet_.rowCount() == 0) {
            out << "<sheetData/>";
            return;
        }
        out << "<sheetData>";
        // Kept per-cell extras are looked up only when the kept part has any.
        bool extras = kept_ && !kept_->cellExtras.empty();
        for (int r = 1; r <= sheet_.rowCount(); ++r) {
            const RowData& row = *sheet_.row(r);
            if (row.empty()) continue;
            // Set before the row's cells, since every cell's r attribute is built from it.
            rowNumber_.clear();
            appendRowNumber(r);
            out << "<row r=\"" << rowNumber_ << '"';
            if (row.flags & RowCustomFormat) {
                out << " s=\"";
                out.integer(row.style);
                out << "\" customFormat=\"1\"";
            }
            if (row.height > 0) {
                out << " ht=\"";
                out.real(row.height);
                out << '"';
            }
            if (row.flags & RowHidden) out << " hidden=\"1\"";
            if (row.flags & RowCustomHeight) out << " customHeight=\"1\"";
            if (row.outline) {
                out << " outlineLevel=\"";
                out.integer(row.outline);
                out << '"';
            }
            if (row.flags & RowCollapsed) out << " collapsed=\"1\"";
            if (row.flags & RowThickTop) out << " thickTop=\"1\"";
            if (row.flags & RowThickBottom) out << " thickBot=\"1\"";
            // A row with attributes but no cells closes itself.
            if (row.cells.empty()) {
                out << "/>";
                continue;
            }
            out << '>';
            for (const Cell& c : row.cells) writeCell(out, r, c, extras);
            out << "</row>";
            out.drainIfFull();
        }
        out << "</sheetData>";
    }

private:
    // A value without formula or kept attributes, as most cells are, put together aside and
    // appended at once; false for the others (errors, cells not finite, 1904 dates).
    bool writePlainCell(Out& out, const Cell& c) {
        const bool number = c.kind == CellKind::Number;
        // Errors and non-finite numbers need an error type and text, and 1904 books may need the
        // date offset; writeCell handles those.
        if (c.kind == CellKind::Error || (number && (!std::isfinite(c.number) || book_.date1904))) return false;
        char buf[160];  // the longest: <c r="XFD1048576" s="4294967295" t="s"><v>, a number, </v></c>
        char* w = buf;
        auto put = [&w](std::string_view v) {
            std::memcpy(w, v.data(), v.size());
            w += v.size();
        };
        put("<c r=\"");
        put(letters(c.col));
        put(rowNumber_);
        *w++ = '"';
        if (c.style) {
            put(" s=\"");
            // 12 bytes hold any 32-bit style index; the number gets 32, enough for the longest
            // double.
            w = std::to_chars(w, w + 12, c.style).ptr;
            *w++ = '"';
        }
        switch (c.kind) {
        // Cells blank without a style were skipped in writeCell, so this writes a styled blank
        // such as <c r="B2" s="3"/>.
        case CellKind::Blank: put("/>"); break;
        case CellKind::Number:
            put("><v>");
            w = std::to_chars(w, w + 32, c.number).ptr;
            put("</v></c>");
            break;
        case CellKind::Text:
            put(" t=\"s\"><v>");
            w = std::to_chars(w, w + 12, c.text).ptr;
            put("</v></c>");
            break;
        case CellKind::Boolean: put(c.number != 0.0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"); break;
        case CellKind::Error: return false;
        }
        out << std::string_view(buf, static_cast<std::size_t>(w - buf));
        return true;
    }

    void appendRowNumber(int r) {
        char buf[16];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, r);
        rowNumber_.assign(buf, p);
    }

    // Letters are cached by column index and computed on first use; an empty entry means not yet
    // computed. A later call for a larger column resizes the vector and may move the strings, so
    // the returned reference is used at once.
    const std::string& letters(int col) {
        if (static_cast<std::size_t>(col) >= colNames_.size()) colNames_.resize(static_cast<std::size_t>(col) + 1);
        std::string& s = colNames_[static_cast<std::size_t>(col)];
        if (s.empty()) s = columnLetters(col);
        return s;
    }

    void writeCell(Out& out, int r, const Cell& c, bool extras) {
        const CellExtra* extra = nullptr;
        if (extras) {
            auto it = kept_->cellExtras.find(cellKey(r, c.col));
            // A kept extra applies only while the cell holds the same formula it was read with.
            if (it != kept_->cellExtras.end() && it->second.formula == c.formula) extra = &it->second;
        }
        // A blank cell with no formula, style or kept extra is not written at all.
        if (c.kind == CellKind::Blank && c.formula == 0 && c.style == 0 && !extra) return;
        // The fast path is tried only for cells without formula or kept extras; it declines
        // errors, non-finite numbers and 1904 books.
        if (!extra && c.formula == 0 && writePlainCell(out, c)) return;
        out << "<c r=\"" << letters(c.col) << rowNumber_ << '"';
        if (c.style) {
            out << " s=\"";
            out.integer(c.style);
            out << '"';
        }
        // A stale formula is written with no cached value, and the caller learns of it through
        // wroteStale.
        bool stale = c.formula && (c.flags & FormulaStale);
        wroteStale_ = wroteStale_ || stale;
        CellKind kind = stale ? CellKind::Blank : c.kind;
        double number = c.number;
        // A non-finite number is written as an error; because the cell itself is no error, the
        // value becomes "#NUM!".
        if (kind == CellKind::Number && !std::isfinite(number)) kind = CellKind::Error;
        switch (kind) {
        // A formula's text result is written inline as str; a plain text cell writes its
        // shared-string index with type s.
        case CellKind::Text: out << (c.formula ? " t=\"str\"" : " t=\"s\""); break;
        case CellKind::Boolean: out << " t=\"b\""; break;
        case CellKind::Error: out << " t=\"e\""; break;
        default: break;
        }
        // Kept cell attributes are appended as read, and only when they may be kept for this book.
        if (extra && keepCellAttrs_) out << extra->cellAttrs;
        // With no formula and no value the cell closes itself, keeping its style and kept
        // attributes.
        if (c.formula == 0 && kind == CellKind::Blank) {
            out << "/>";
            return;
        }
        out << '>';
        if (c.formula) {
            out << "<f";
            // Kept formula attributes win; otherwise an array formula is given a ref of only its
            // own cell.
            if (extra && !extra->formulaAttrs.empty()) out << extra->formulaAttrs;
            else if (c.flags & ArrayFormula) out << " t=\"array\" ref=\"" << letters(c.col) << rowNumber_ << '"';
            const std::string& text = book_.formulaText(c.formula);
            // A formula with empty text is written as an empty <f/>.
            if (text.empty()) {
                out << "/>";
            } else {
                out << '>';
                appendEscapedText(out.str(), text);
                out << "</f>";
            }
        }
        switch (kind) {
        case CellKind::Number:
            out << "<v>";
            // The offset applies only to numbers whose style is a date style.
            if (book_.date1904 && book_.styles.isDate(c.style)) number -= k1904Offset;
            out.number(number);
            out << "</v>";
            break;
        case CellKind::Text:
            if (c.formula) {
                // Readers trim a cached text's outer spaces unless told to keep them.
                const std::string& t = book_.strings.at(c.text);
                // A leading or trailing space in the cached text asks readers to keep it, through
                // xml:space="preserve".
                bool edgeSpace = !t.empty() && (std::isspace(static_cast<unsigned char>(t.front())) ||
                                                std::isspace(static_cast<unsigned char>(t.back())));
                out << (edgeSpace ? "<v xml:space=\"preserve\">" : "<v>");
                appendOoxmlEscaped(out.str(), t);
                out << "</v>";
            } else {
                out << "<v>";
                out.integer(c.text);
                out << "</v>";
            }
            break;
        case CellKind::Boolean: out << (c.number != 0.0 ? "<v>1</v>" : "<v>0</v>"); break;
        case CellKind::Error:
            out << "<v>" << (c.kind == CellKind::Error ? errorTextFromCode(c.error) : std::string_view("#NUM!")) << "</v>";
            break;
        case CellKind::Blank: break;
        }
        out << "</c>";
    }

public:
    // True once any written formula cell had a stale result.
    bool wroteStale() const { return wroteStale_; }

private:
    const BookData& book_;
    const SheetData& sheet_;
    const SheetPackage* kept_;
    bool keepCellAttrs_;
    bool wroteStale_ = false;
    std::string rowNumber_;
    std::vector<std::string> colNames_;
};

}  // namespace

// Kept elements are written in their order; each generated element goes in through flushBefore
// just before the first kept element of a higher rank, and whatever is still unwritten follows at
// the end.
void writeWorksheet(const XmlSink& sink, const BookData& book, const SheetData& sheet, const SheetPackage* kept,
                    bool tabSelected, const std::vector<std::string>* droppedRelIds, const std::string& addedLegacyDrawing,
                    bool* wroteStale) {
    // Pieces are handed on after a row only once past 1 MiB, so the room reserved covers a full
    // piece plus a row or more without reallocating.
    std::string buffer(kXmlDeclaration);
    buffer.reserve((2u << 20) + 64 * 1024);
    Out out(buffer, sink);
    XmlNode root;
    if (kept && !kept->rootAttrs.empty()) {
        root.name = kept->rootName;
        root.attrs = kept->rootAttrs;
    } else {
        root.name = "worksheet";
        root.attrs.emplace_back("xmlns", std::string(ns::kMain));
        root.attrs.emplace_back("xmlns:r", std::string(ns::kRel));
    }
    adoptDefaultNamespace(root);
    // The relationship prefix is looked up only when a legacy drawing is to be added.
    const std::string r = addedLegacyDrawing.empty() ? std::string() : relationshipPrefix(root);
    writeStartTag(buffer, root, false);

    std::unordered_set<std::string> dropped;
    if (droppedRelIds) dropped.insert(droppedRelIds->begin(), droppedRelIds->end());
    // Cell markers that point into workbook-level parts (metadata) only hold in the workbook read.
    bool keepCellAttrs = kept && kept->owner != 0 && book.package && kept->owner == book.package->id;

    bool wroteDimension = false, wroteCols = false, wroteData = false, wroteMerges = false;
    bool sawViews = false, sawFormatPr = false, wroteLegacyDrawing = addedLegacyDrawing.empty();
    // Static: computed once and shared by all calls.
    static const int kRankLegacyDrawing = 2 * worksheetChildRank("legacyDrawing");
    // Writes, in rank order, every generated element ranked below the given rank and not yet
    // written. For a kept sheetViews of rank 4, only the dimension is written first; the kept
    // views then set sawViews, so no generated views follow.
    auto flushBefore = [&](int rank) {
        if (rank > kRankDimension && !wroteDimension) { writeDimension(out, sheet); wroteDimension = true; }
        if (rank > kRankSheetViews && !sawViews) { writeSheetViews(out, sheet, tabSelected); sawViews = true; }
        if (rank > kRankFormatPr && !sawFormatPr) { writeFormatPr(out, sheet); sawFormatPr = true; }
        if (rank > kRankCols && !wroteCols) { writeCols(out, sheet); wroteCols = true; }
        if (rank > kRankSheetData && !wroteData) {
            SheetDataWriter data(book, sheet, kept, keepCellAttrs);
            data.write(out);
            // The stale flag is set only where sheetData is written, which the final flush ensures
            // at the latest.
            if (wroteStale) *wroteStale = data.wroteStale();
            wroteData = true;
        }
        if (rank > kRankMerges && !wroteMerges) { writeMerges(out, sheet); wroteMerges = true; }
        if (rank > kRankLegacyDrawing && !wroteLegacyDrawing) {
            out << "<legacyDrawing " << r << ":id=\"" << addedLegacyDrawing << "\"/>";
            wroteLegacyDrawing = true;
        }
    };
    if (kept) {
        for (std::size_t i = 0; i < kept->elements.size(); ++i) {
            const XmlNode& original = kept->elements[i];
            // Ranks come from the kept list when present, else from the element's name; an element
            // with a negative rank triggers no flush and is written where it stands.
            int rank = i < kept->elementRanks.size() ? kept->elementRanks[i] : 2 * worksheetChildRank(original.local());
            if (rank >= 0) flushBefore(rank);
            const XmlNode* node = &original;
            XmlNode edited;
            // A copy is made only when the element points at a dropped relationship.
            if (!dropped.empty() && referencesDropped(original, dropped)) {
                edited = original;
                if (!detachDropped(edited, dropped)) continue;
                node = &edited;
            }
            std::string_view l = original.local();
            if (l == "sheetViews") {
                sawViews = true;
                // sheetViews is always written from a copy, since tabSelected is set on every
                // write.
                if (node != &edited) edited = original;
                setTabSelected(edited, tabSelected);
                // The selection is rewritten only when the active cell differs from the one read,
                // so an unchanged sheet keeps its original selections.
                if (sheet.activeRow != kept->readActiveRow || sheet.activeColumn != kept->readActiveColumn)
                    setActiveCell(edited, sheet.activeRow, sheet.activeColumn);
                node = &edited;
            } else if (l == "sheetFormatPr") {
                sawFormatPr = true;
                // A changed default row height is set on the copy and marked custom; an unchanged
                // one keeps the element as read.
                if (sheet.defaultRowHeight != kept->readDefaultRowHeight) {
                    if (node != &edited) edited = original;
                    char buf[32];
                    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, sheet.defaultRowHeight);
                    edited.setAttr("defaultRowHeight", std::string(buf, p));
                    edited.setAttr("customHeight", "1");
                    node = &edited;
                }
            }
            writeXmlNode(buffer, *node);
        }
    }
    // 1 << 20 is above every rank, so all generated elements still unwritten follow the kept ones.
    flushBefore(1 << 20);
    out << "</" << root.name << '>';
    // Hands the rest, which always includes the closing tag, to the sink.
    out.drain();
}

}  // namespace lorvane::sheet
