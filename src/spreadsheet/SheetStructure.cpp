/*
 * Carries a row or column insert or delete, whole or a partial shift, into everything outside the
 * cell grid: cell formulas, defined names, other sheets' formulas, and the edited sheet's kept XML
 * elements, related parts and relationships. shiftSheetStructure fixes the order: formulas and
 * names first, then the kept elements, then the related parts. Parts that cannot follow the edit
 * add their relationship id to the context's droppedRels. detachRelationships then removes those
 * ids together with the elements that refer to them. Each element helper returns false when the
 * element must go, and its caller erases it.
 */
#include "spreadsheet/SheetStructure.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/CopiedFeatures.h"
#include "spreadsheet/StructureShift.h"

namespace lorvane::sheet {

// Every existing child goes, element children as well as text, so the node ends with exactly one
// text child.
void setText(XmlNode& n, std::string text) {
    n.children.clear();
    XmlNode t;
    t.text = std::move(text);
    n.children.push_back(std::move(t));
}

namespace {

// Matches any attribute whose qualified name ends in ":id", whatever its prefix; the size test
// rejects a bare ":id".
bool isRelIdAttr(const std::string& k) { return k.size() > 3 && k.compare(k.size() - 3, 3, ":id") == 0; }

}  // namespace

// The value of the first matching attribute in attribute order, or an empty string when there is
// none.
std::string relIdOf(const XmlNode& n) {
    for (const auto& [k, v] : n.attrs)
        if (isRelIdAttr(k)) return v;
    return {};
}

// from_chars does not skip whitespace, so leading spaces are stepped over here. A trailing
// non-digit ends the number ("12x" gives 12). No digits at all, or a value out of int range, gives
// `fallback`.
int toInt(std::string_view s, int fallback) {
    int v = fallback;
    auto first = s.data(), last = s.data() + s.size();
    while (first < last && *first == ' ') ++first;
    auto [p, ec] = std::from_chars(first, last, v);
    return ec == std::errc() ? v : fallback;
}

// A one-area reference attribute ("A1:D9") after the edit; false when it is deleted.
bool moveRefAttr(XmlNode& n, std::string_view attr, const StructureEdit& e) {
    const char* v = n.attr(attr);
    // A missing attribute, or one that does not parse as a reference, leaves the element as it is
    // and keeps it.
    if (!v) return true;
    CellRect area;
    if (!parseReference(v, area)) return true;
    auto moved = moveArea(area, e);
    if (!moved) return false;
    // The attribute is rewritten only when the area moved, so an untouched reference keeps its
    // original text.
    if (!(*moved == area)) n.setAttr(attr, relativeAddress(*moved));
    return true;
}

// True when a partial shift moves some of `area`'s cells but not all of them: such an area
// (a table, an autofilter) cannot follow its cells and is dropped.
bool cutByPartialShift(const CellRect& area, const StructureEdit& e) {
    // A whole-row or whole-column edit moves every cell of a line alike, so no area is ever split
    // by it.
    if (e.whole()) return false;
    const bool rows = e.axis == Axis::Rows;
    // lo..hi is the area's extent across the shifted band, alongHi its far edge along the shift.
    // For example, a band of columns 2..4 shifted from row 5, with area A3:C9: lo=1, hi=3 overlaps
    // the band and alongHi=9 ≥ 5, but 1 < 2 means it is not inside, so the area is cut. B3:C4
    // stops above row 5 and is not touched.
    int lo = rows ? area.col1 : area.row1, hi = rows ? area.col2 : area.row2;
    int alongHi = rows ? area.row2 : area.col2;
    bool inside = lo >= e.bandFirst && hi <= e.bandLast;
    bool touches = hi >= e.bandFirst && lo <= e.bandLast && alongHi >= e.at;
    return touches && !inside;
}

// Formula texts of a subtree: every element whose local name is one of `names`.
bool shiftFormulaTexts(XmlNode& n, std::string_view sheetName, bool onSheet, const StructureEdit& e) {
    bool changed = false;
    for (XmlNode& c : n.children) {
        // Empty names are text nodes. A matching element is rewritten but not searched further;
        // any other element is searched recursively.
        if (c.name.empty()) continue;
        std::string_view l = c.local();
        if (l == "formula" || l == "formula1" || l == "formula2" || l == "f" || l == "calculatedColumnFormula" ||
            l == "totalsRowFormula") {
            std::string text = c.textContent();
            if (shiftReferences(text, sheetName, onSheet, e)) {
                setText(c, std::move(text));
                changed = true;
            }
        } else {
            // The recursive call comes first so it runs even once `changed` is already true.
            changed = shiftFormulaTexts(c, sheetName, onSheet, e) || changed;
        }
    }
    return changed;
}

// An autofilter or sort state over `ref` after the edit: filter columns (indexed from the
// range's first column) follow their columns, those deleted go. False when it must go.
bool moveFilter(XmlNode& n, const StructureEdit& e) {
    const char* v = n.attr("ref");
    CellRect area;
    // Without a parsable ref the filter is kept untouched.
    if (!v || !parseReference(v, area)) return true;
    if (cutByPartialShift(area, e)) return false;
    auto moved = moveArea(area, e);
    if (!moved) return false;
    // Filter column ids are offsets from the range's first column, so they are recomputed only
    // when a column edit moved the range.
    const bool columnsMove = e.axis == Axis::Columns && !(*moved == area);
    n.setAttr("ref", relativeAddress(*moved));
    std::erase_if(n.children, [&](XmlNode& c) {
        if (c.name.empty()) return false;
        std::string_view l = c.local();
        if (l == "filterColumn" && columnsMove) {
            // For example, with range C1:F9 and colId 2, the column is E. Deleting column D moves
            // E to D and the range to C1:E9, so colId becomes 4 - 3 = 1. A filter on a deleted
            // column is erased.
            int col = area.col1 + toInt(strAttr(c, "colId"), 0);
            auto span = moveSpan(col, col, e);
            if (!span) return true;
            c.setAttr("colId", std::to_string(span->first - moved->col1));
        } else if (l == "sortState") {
            // A nested sortState is moved by the same function and erased when it must go.
            return !moveFilter(c, e);
        } else if (l == "sortCondition") {
            return !moveRefAttr(c, "ref", e);
        }
        return false;
    });
    // A sortState left with no sortCondition goes. An autoFilter stays even when no filter column
    // is left.
    if (n.local() == "sortState")
        return std::any_of(n.children.begin(), n.children.end(), [](const XmlNode& c) { return !c.name.empty() && c.local() == "sortCondition"; });
    return true;
}

// Children of a list element that keep a range attribute; `count` follows, and the list goes
// when it is empty.
bool moveRangeList(XmlNode& list, std::string_view attr, const StructureEdit& e) {
    // moveSqref gives an empty string when every area of the list is deleted; such a child goes.
    // Children without the attribute stay.
    std::erase_if(list.children, [&](XmlNode& c) {
        if (c.name.empty()) return false;
        const char* v = c.attr(attr);
        if (!v) return false;
        std::string moved = moveSqref(v, e);
        if (moved.empty()) return true;
        c.setAttr(attr, moved);
        return false;
    });
    // Only element children are counted. `count` is rewritten only when the list already carries
    // it.
    int left = 0;
    for (const XmlNode& c : list.children) left += !c.name.empty();
    if (list.attr("count")) list.setAttr("count", std::to_string(left));
    return left > 0;
}

namespace {

// A break follows the row (column) it comes after; one on a deleted row goes.
bool movePageBreaks(XmlNode& n, const StructureEdit& e) {
    // Breaks move only with whole-row or whole-column edits along their own axis; any other edit
    // keeps the element as it is. Breaks whose id is missing or below 1 are kept unchanged.
    if ((n.local() == "rowBreaks") != (e.axis == Axis::Rows) || !e.whole()) return true;
    std::erase_if(n.children, [&](XmlNode& c) {
        if (c.name.empty()) return false;
        int id = toInt(strAttr(c, "id"), 0);
        if (id < 1) return false;
        auto span = moveSpan(id, id, e);
        if (!span) return true;
        c.setAttr("id", std::to_string(span->first));
        return false;
    });
    int left = 0, manual = 0;
    for (const XmlNode& c : n.children)
        if (!c.name.empty()) {
            ++left;
            // The manual count is rebuilt from the "man" attributes of the breaks that survive.
            manual += isTrueValue(c.attr("man"));
        }
    if (n.attr("count")) n.setAttr("count", std::to_string(left));
    if (n.attr("manualBreakCount")) n.setAttr("manualBreakCount", std::to_string(manual));
    return left > 0;
}

// False when the element must go.
bool moveElement(ShiftContext& ctx, XmlNode& n) {
    // Elements not named here are kept unchanged.
    std::string_view l = n.local();
    if (l == "conditionalFormatting" || l == "dataValidations" || l == "extLst") return moveValidationsAndFormats(ctx, n);
    if (l == "hyperlinks") return moveHyperlinks(ctx, n);
    if (l == "autoFilter" || l == "sortState") return moveFilter(n, ctx.edit);
    if (l == "protectedRanges" || l == "ignoredErrors") return moveRangeList(n, "sqref", ctx.edit);
    if (l == "cellWatches") return moveRangeList(n, "r", ctx.edit);
    if (l == "rowBreaks" || l == "colBreaks") return movePageBreaks(n, ctx.edit);
    return true;
}

// elementRanks may be shorter than elements; a rank is erased only when the index has one, keeping
// the two lists aligned.
void removeElement(SheetPackage& kept, std::size_t i) {
    kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < kept.elementRanks.size()) kept.elementRanks.erase(kept.elementRanks.begin() + static_cast<std::ptrdiff_t>(i));
}

// The elements that go are dropped in one pass: erasing each would move all after it, for
// every one of thousands of conditional formats.
void moveElements(ShiftContext& ctx, SheetPackage& kept) {
    // Only the first `ranked` entries pair elements with ranks. Survivors are compacted to the
    // front of both lists, keeping their order, and the tails are then erased once.
    const std::size_t ranked = std::min(kept.elementRanks.size(), kept.elements.size());
    std::size_t keptCount = 0, keptRanks = 0;
    for (std::size_t i = 0; i < kept.elements.size(); ++i) {
        if (!moveElement(ctx, kept.elements[i])) continue;
        if (keptCount != i) kept.elements[keptCount] = std::move(kept.elements[i]);
        if (i < ranked) kept.elementRanks[keptRanks++] = kept.elementRanks[i];
        ++keptCount;
    }
    kept.elements.erase(kept.elements.begin() + static_cast<std::ptrdiff_t>(keptCount), kept.elements.end());
    if (ranked) kept.elementRanks.erase(kept.elementRanks.begin() + static_cast<std::ptrdiff_t>(keptRanks), kept.elementRanks.begin() + static_cast<std::ptrdiff_t>(ranked));
}

// The parts of a sheet read from the file (`pkg`), or those a copy carries (`pkg` null).
void moveRelatedParts(ShiftContext& ctx, BookPackage* pkg, SheetPackage& kept) {
    // External targets have no part to rewrite. The part's bytes come from the book package's raw
    // map or from the copy's carried parts; a part found in neither is left alone.
    for (const Relationship& rel : kept.rels) {
        if (rel.external) continue;
        std::string part;
        std::string* data = nullptr;
        if (pkg) {
            part = resolveTarget(kept.partName, rel.target);
            if (auto it = pkg->raw.find(part); it != pkg->raw.end()) data = &it->second;
        } else if (part = carriedKey(kept, rel); !part.empty()) {
            data = &kept.carriedParts.at(part).data;
        }
        if (!data) continue;
        bool table = relTypeIs(rel.type, "table"), comments = relTypeIs(rel.type, "comments");
        bool drawing = relTypeIs(rel.type, "drawing"), vml = relTypeIs(rel.type, "vmlDrawing");
        bool threaded = relTypeIs(rel.type, "threadedComment");
        // Only tables, comments, threaded comments, drawings and VML notes are moved; other
        // related parts are left as they are.
        if (!table && !comments && !drawing && !vml && !threaded) continue;
        // VML notes are moved by moveNotes and never drop their relationship here.
        if (vml) {
            moveNotes(ctx, *data, part);
            continue;
        }
        bool keep = true;
        // The callback's result decides whether the rewritten tree is written back. A table that
        // must go is not rewritten; only its relationship is dropped.
        const bool parsed = rewritePart(*data, part, [&](XmlNode& root) {
            bool changed = false;
            if (table) keep = moveTable(ctx, root, changed);
            else if (comments || threaded) changed = moveComments(ctx, root);
            else changed = moveDrawingAnchors(ctx, root);
            return keep && changed;
        });
        if (!parsed) keep = false;  // a part we cannot read cannot be moved: it goes
        if (!keep) ctx.droppedRels.insert(rel.id);
    }
}

void detachRelationships(ShiftContext& ctx, SheetPackage& kept) {
    // Walks backwards, so removing element i never shifts an element still to be visited.
    for (std::size_t i = kept.elements.size(); i-- > 0;) {
        XmlNode& n = kept.elements[i];
        std::string_view l = n.local();
        if (l == "tableParts") {
            std::erase_if(n.children, [&](const XmlNode& c) { return !c.name.empty() && ctx.droppedRels.count(relIdOf(c)); });
            int left = 0;
            for (const XmlNode& c : n.children) left += !c.name.empty();
            // `count` is always written here, and a tableParts element left with no table part
            // goes.
            n.setAttr("count", std::to_string(left));
            if (left == 0) removeElement(kept, i);
        } else if ((l == "drawing" || l == "legacyDrawing" || l == "legacyDrawingHF") && ctx.droppedRels.count(relIdOf(n))) {
            removeElement(kept, i);
        }
    }
    std::erase_if(kept.rels, [&](const Relationship& r) { return ctx.droppedRels.count(r.id) > 0; });
    // The relationship list is rewritten and marked present even when it ends up empty.
    kept.relsData = writeRelationships(kept.rels);
    kept.hasRels = true;
}

void dropUnusedHyperlinkRels(ShiftContext& ctx) {
    // Hyperlink relationships released by moveHyperlinks are dropped only when no hyperlink left
    // in the sheet still names them.
    if (ctx.droppedHyperlinkRels.empty() || !ctx.sheet.package) return;
    SheetPackage& kept = *ctx.sheet.package;
    std::set<std::string> used;
    for (const XmlNode& n : kept.elements)
        if (n.local() == "hyperlinks")
            for (const XmlNode& c : n.children)
                if (!c.name.empty()) used.insert(relIdOf(c));
    for (const std::string& id : ctx.droppedHyperlinkRels)
        if (!used.count(id)) ctx.droppedRels.insert(id);
    BookPackage* pkg = ctx.book.package.get();
    // As in shiftSheetStructure, relationships are detached only for a sheet whose part belongs to
    // the book's own package.
    if (!ctx.droppedRels.empty() && pkg && kept.owner == pkg->id && !kept.partName.empty()) detachRelationships(ctx, kept);
}

}  // namespace

void shiftSheetStructure(BookData& book, SheetData& sheet, const StructureEdit& edit) {
    // A zero count changes nothing and returns before any sheet is parsed.
    if (edit.count == 0) return;
    ensureAllSheetsParsed(book);  // their formulas may point into the edited sheet
    ShiftContext ctx{book, sheet, edit, {}, {}};
    shiftCellFormulas(ctx);
    shiftNames(ctx);
    moveCellExtras(ctx);
    moveAddedNotes(ctx);
    for (auto& s : book.sheets)
        if (s->package && s.get() != &sheet) shiftOtherSheetFormulas(ctx, *s->package);
    if (sheet.package) {
        SheetPackage& kept = *sheet.package;
        moveElements(ctx, kept);
        BookPackage* pkg = book.package.get();
        // `own`: the sheet's part was read from this book's package. Otherwise its related parts
        // travel with the sheet as carried parts, and its tables are moved from there.
        const bool own = pkg && kept.owner == pkg->id && !kept.partName.empty();
        moveRelatedParts(ctx, own ? pkg : nullptr, kept);
        if (!own) moveCarriedTables(ctx, kept);
        // Runs after both element and part moves, so references to parts dropped by either are
        // removed in one pass.
        if (!ctx.droppedRels.empty()) detachRelationships(ctx, kept);
        shiftCharts(ctx, pkg);
    }
    dropUnusedHyperlinkRels(ctx);
}

}  // namespace lorvane::sheet
