// The families of shiftSheetStructure that move objects on the sheet: tables, comments and
// notes, and the anchors of pictures, charts and shapes.
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "spreadsheet/StructureShift.h"

namespace lorvane::sheet {

namespace {

// Adds the columns an insert puts inside a table, each named with the literal prefix and the
// smallest number not yet taken, with ids counting up from `maxId`. `out` already holds the
// columns left of the insert, so the size test stops the loop once the table reaches the moved
// area's width, even when `edit.count` asks for more.
void addNewColumns(ShiftContext& ctx, std::vector<XmlNode>& out, std::set<std::string>& names, int& maxId, const CellRect& moved,
                   bool hasHeader, const std::string& tag) {
    for (int k = 0; k < ctx.edit.count && static_cast<int>(out.size()) < moved.cols(); ++k) {
        std::string name;
        // `names` holds the old names and every name added so far, so two new columns never share
        // a name: with prefix1 and prefix2 taken, the next is prefix3.
        for (int n = 1;; ++n) {
            name = "列" + std::to_string(n);
            if (!names.count(name)) break;
        }
        names.insert(name);
        XmlNode c;
        c.name = tag;
        c.attrs.emplace_back("id", std::to_string(++maxId));
        c.attrs.emplace_back("name", name);
        if (hasHeader) {
            // The header cell of the k-th new column sits at the edit's start column, since
            // inserted columns begin there; any formula it held is cleared so that the cell shows
            // the column name.
            Cell& cell = ctx.sheet.touch(moved.row1, ctx.edit.at + k);
            cell.kind = CellKind::Text;
            cell.formula = 0;
            cell.text = ctx.book.strings.intern(name);
        }
        out.push_back(std::move(c));
    }
}

// The column list of a table after a column edit: deleted columns leave it, inserted ones
// join it with a new unique name, written into the header cell as well.
bool moveTableColumns(ShiftContext& ctx, XmlNode& columns, const CellRect& area, const CellRect& moved, bool hasHeader) {
    // Only tableColumn elements are kept; the list replaces the children on success, so other
    // children of the element are not written back.
    std::vector<XmlNode> list;
    for (XmlNode& c : columns.children)
        if (!c.name.empty() && c.local() == "tableColumn") list.push_back(std::move(c));
    // A list whose length differs from the ref's width makes the table go, since positions could
    // not be matched to columns.
    if (static_cast<int>(list.size()) != area.cols()) return false;
    // New columns take the same qualified element name as the existing ones, prefix included.
    const std::string tag = list.front().name;
    std::vector<XmlNode> out;
    std::set<std::string> names;
    int maxId = 0;
    // Ids that do not parse count as 0, so they never raise `maxId`.
    for (const XmlNode& c : list) {
        maxId = std::max(maxId, toInt(strAttr(c, "id"), 0));
        names.insert(strAttr(c, "name"));
    }
    // The last column of the edit's block: at 3 with count -2 gives 4.
    const int end = ctx.edit.at + std::abs(ctx.edit.count) - 1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        int col = area.col1 + i;
        // New columns go in before the column that stood at the insert point, and only when that
        // column is not the table's first; an insert at the first column moves the whole table
        // without widening it.
        if (ctx.edit.count > 0 && col == ctx.edit.at && col > area.col1) addNewColumns(ctx, out, names, maxId, moved, hasHeader, tag);
        if (ctx.edit.count < 0 && col >= ctx.edit.at && col <= end) continue;
        out.push_back(std::move(list[static_cast<std::size_t>(i)]));
    }
    // The kept and added columns must match the moved area's width exactly, or the table goes.
    if (static_cast<int>(out.size()) != moved.cols()) return false;
    columns.children = std::move(out);
    columns.setAttr("count", std::to_string(columns.children.size()));
    return true;
}

// A 0-based marker (cell index and offset) on the edit's axis: moved with its row
// (column), or collapsed onto the edge of a deleted block. True when it changed.
bool moveMarker(ShiftContext& ctx, int& index, int& offset) {
    // `index` is 0-based while the edit counts from 1.
    int pos = index + 1;
    if (ctx.edit.count > 0) {
        if (pos < ctx.edit.at) return false;
        // An insert moves every marker at or after the insert point by `count`, held below the
        // axis limit: at 5, count 3, index 6 (position 7) becomes 9. The offset is left as it was.
        index = std::min(pos + ctx.edit.count, ctx.edit.limit()) - 1;
        return true;
    }
    // Last position of the deleted block: at 5 with count -2 gives 6.
    int end = ctx.edit.at - ctx.edit.count - 1;
    if (pos < ctx.edit.at) return false;
    // A marker inside the deleted block lands at the block's start with a zero offset, so the
    // object keeps its edge there.
    if (pos <= end) {
        index = std::min(ctx.edit.at, ctx.edit.limit()) - 1;
        offset = 0;
    } else {
        // Past the block it moves back by the number deleted: position 8 becomes index 5.
        index = pos + ctx.edit.count - 1;
    }
    return true;
}

// Where a shape goes; false when it goes with its cell. `changed` tells whether it moved.
bool moveShapePlace(ShiftContext& ctx, bool note, int& row, int& col, std::vector<int>& anchor, bool& changed) {
    // A note's Row and Column are 0-based; a missing one (-1) leaves the note where it is.
    if (note) {
        if (row < 0 || col < 0) return true;
        auto moved = moveArea(CellRect{row + 1, col + 1, row + 1, col + 1}, ctx.edit);
        if (!moved) return false;
        int dRow = moved->row1 - 1 - row, dCol = moved->col1 - 1 - col;
        if (dRow == 0 && dCol == 0) return true;
        row += dRow;
        col += dCol;
        // Anchor entries 0 and 4 hold columns and 2 and 6 rows, so every index moves by the note's
        // own shift and the box keeps its size; indices never go below 0.
        if (anchor.size() == 8) {
            anchor[2] = std::max(0, anchor[2] + dRow);
            anchor[6] = std::max(0, anchor[6] + dRow);
            anchor[0] = std::max(0, anchor[0] + dCol);
            anchor[4] = std::max(0, anchor[4] + dCol);
        }
        changed = true;
        return true;
    }
    // Other shapes move only with whole rows or columns, and only when their anchor has all eight
    // numbers.
    if (!ctx.edit.whole() || anchor.size() != 8) return true;
    // The row marker pair starts at entry 2, the column pair at entry 0; each pair is an index and
    // its offset, for the top-left and then the bottom-right corner.
    const std::size_t first = ctx.edit.axis == Axis::Rows ? 2 : 0;
    for (std::size_t k : {first, first + 4})
        if (moveMarker(ctx, anchor[k], anchor[k + 1])) changed = true;
    return true;
}

// Every comma-separated field becomes one number, 0 when it does not parse, so an empty text gives
// one 0 and "1,,2" gives three numbers.
std::vector<int> anchorNumbers(std::string_view text) {
    std::vector<int> v;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find(',', i);
        if (j == std::string_view::npos) j = text.size();
        v.push_back(toInt(text.substr(i, j - i), 0));
        i = j + 1;
    }
    return v;
}

std::string anchorText(const std::vector<int>& v) {
    std::string joined;
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (k) joined += ", ";
        joined += std::to_string(v[k]);
    }
    return joined;
}

bool moveVmlShapes(ShiftContext& ctx, XmlNode& n) {
    bool changed = false;
    std::erase_if(n.children, [&](XmlNode& c) {
        if (c.name.empty()) return false;
        if (c.local() != "shape") {
            // The recursive call comes first so that the `||` never skips it once `changed` is
            // true.
            changed = moveVmlShapes(ctx, c) || changed;
            return false;
        }
        XmlNode* data = c.child("ClientData");
        if (!data) return false;
        const char* type = data->attr("ObjectType");
        bool note = type && std::string_view(type) == "Note";
        XmlNode* rowNode = data->child("Row");
        XmlNode* colNode = data->child("Column");
        XmlNode* anchorNode = data->child("Anchor");
        // A missing or unreadable Row or Column reads as -1, which `moveShapePlace` leaves in
        // place.
        int row = rowNode ? toInt(rowNode->textContent(), -1) : -1;
        int col = colNode ? toInt(colNode->textContent(), -1) : -1;
        std::vector<int> anchor = anchorNode ? anchorNumbers(anchorNode->textContent()) : std::vector<int>{};
        bool moved = false;
        if (!moveShapePlace(ctx, note, row, col, anchor, moved)) {
            changed = true;
            return true;
        }
        if (!moved) return false;
        changed = true;
        // Only fields the shape had, with a cell behind them, are written back.
        if (rowNode && row >= 0) setText(*rowNode, std::to_string(row));
        if (colNode && col >= 0) setText(*colNode, std::to_string(col));
        if (anchorNode && anchor.size() == 8) setText(*anchorNode, anchorText(anchor));
        return false;
    });
    return changed;
}

// Finds the first `<x:Tag>` and the text after it up to the next '<'; other prefixes are not
// recognised.
bool tagValue(const std::string& s, std::string_view tag, std::size_t& start, std::size_t& end) {
    std::string open = "<x:" + std::string(tag) + ">";
    start = s.find(open);
    if (start == std::string::npos) return false;
    start += open.size();
    end = s.find('<', start);
    return end != std::string::npos;
}

// False when the shape goes.
bool moveVmlShapeText(ShiftContext& ctx, std::string& shape) {
    // False tells `moveVmlText` to leave the shape out of the output.
    const bool note = shape.find("ObjectType=\"Note\"") != std::string::npos;
    std::size_t rs = 0, re = 0, cs = 0, ce = 0, as = 0, ae = 0;
    bool hasRow = tagValue(shape, "Row", rs, re), hasCol = tagValue(shape, "Column", cs, ce);
    bool hasAnchor = tagValue(shape, "Anchor", as, ae);
    int row = hasRow ? toInt(std::string_view(shape).substr(rs, re - rs), -1) : -1;
    int col = hasCol ? toInt(std::string_view(shape).substr(cs, ce - cs), -1) : -1;
    std::vector<int> anchor = hasAnchor ? anchorNumbers(std::string_view(shape).substr(as, ae - as)) : std::vector<int>{};
    bool moved = false;
    if (!moveShapePlace(ctx, note, row, col, anchor, moved)) return false;
    if (!moved) return true;
    // Replace from the end so that earlier offsets stay valid.
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
    if (hasRow && row >= 0) edits.emplace_back(rs, re, std::to_string(row));
    if (hasCol && col >= 0) edits.emplace_back(cs, ce, std::to_string(col));
    if (hasAnchor && anchor.size() == 8) edits.emplace_back(as, ae, anchorText(anchor));
    std::sort(edits.begin(), edits.end(), [](const auto& x, const auto& y) { return std::get<0>(x) > std::get<0>(y); });
    for (const auto& [from, to, text] : edits) shape.replace(from, to - from, text);
    return true;
}

void moveVmlText(ShiftContext& ctx, std::string& vml) {
    std::string out;
    out.reserve(vml.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t start = vml.find("<v:shape", pos);
        // A match must be followed by whitespace or '>' to count as a shape element.
        while (start != std::string::npos && start + 8 < vml.size() && vml[start + 8] != ' ' && vml[start + 8] != '>' &&
               vml[start + 8] != '\n' && vml[start + 8] != '\r' && vml[start + 8] != '\t')
            start = vml.find("<v:shape", start + 8);  // <v:shapetype> is no shape
        if (start == std::string::npos) break;
        // A shape runs to the next closing tag; when none follows, the scan stops and the rest is
        // copied unchanged.
        std::size_t close = vml.find("</v:shape>", start);
        if (close == std::string::npos) break;
        close += 10;
        out.append(vml, pos, start - pos);
        std::string shape = vml.substr(start, close - start);
        if (moveVmlShapeText(ctx, shape)) out += shape;
        pos = close;
    }
    out.append(vml, pos, std::string::npos);
    vml = std::move(out);
}

}  // namespace

// ---- Tables ----

// False when the table cannot stay.
bool moveTable(ShiftContext& ctx, XmlNode& t, bool& changed) {
    // A table without a readable ref is kept untouched.
    const char* ref = t.attr("ref");
    CellRect area;
    if (!ref || !parseReference(ref, area)) return true;
    if (cutByPartialShift(area, ctx.edit)) return false;
    auto moved = moveArea(area, ctx.edit);
    if (!moved) return false;
    // Formulas inside the table are shifted even when its area stays where it is.
    changed = shiftFormulaTexts(t, ctx.sheet.name, true, ctx.edit);
    if (*moved == area) return true;
    changed = true;
    // headerRowCount defaults to 1 when absent, totalsRowCount to 0.
    const int header = t.attr("headerRowCount") ? toInt(strAttr(t, "headerRowCount"), 1) : 1;
    const int totals = toInt(strAttr(t, "totalsRowCount"), 0);
    // After a row delete the table needs its header row, its totals row and one data row: with one
    // header and one totals row, a moved area of 2 rows removes the table.
    if (ctx.edit.axis == Axis::Rows && ctx.edit.count < 0) {
        int end = ctx.edit.at - ctx.edit.count - 1;
        auto deleted = [&](int r) { return r >= ctx.edit.at && r <= end; };
        if (header > 0 && deleted(area.row1)) return false;       // its header row went
        if (totals > 0 && deleted(area.row2)) return false;       // its totals row went
        if (moved->rows() < header + totals + 1) return false;   // no data row left
    }
    XmlNode* columns = t.child("tableColumns");
    // A column edit rewrites the column list; when the columns cannot be matched, the table goes.
    if (ctx.edit.axis == Axis::Columns && columns) {
        if (!moveTableColumns(ctx, *columns, area, *moved, header > 0)) return false;
    }
    t.setAttr("ref", relativeAddress(*moved));
    for (XmlNode& c : t.children) {
        if (c.name.empty()) continue;
        if (c.local() == "autoFilter") {
            // The table's filter spans the table less its totals row.
            if (!moveFilter(c, ctx.edit)) c.children.clear();
            // A table at A1:D10 with one totals row gets an autoFilter ref of A1:D9.
            CellRect filter = *moved;
            filter.row2 -= totals;
            c.setAttr("ref", relativeAddress(filter));
        }
    }
    // A sort state that cannot follow the edit is dropped, while the table stays.
    std::erase_if(t.children, [&](XmlNode& c) { return !c.name.empty() && c.local() == "sortState" && !moveFilter(c, ctx.edit); });
    return true;
}

// The tables a copy carries move like the parts of a sheet read from the file.
void moveCarriedTables(ShiftContext& ctx, SheetPackage& kept) {
    for (auto it = kept.carriedTables.begin(); it != kept.carriedTables.end();) {
        bool keep = true;
        // Returning `keep && changed` makes `rewritePart` serialise the table only when it both
        // stays and moved.
        const bool parsed = rewritePart(it->second, "table", [&](XmlNode& root) {
            bool changed = false;
            keep = moveTable(ctx, root, changed);
            return keep && changed;
        });
        if (!parsed) keep = false;
        if (keep) {
            ++it;
        } else {
            // The map key goes into `droppedRels` so that the relationship to the removed table is
            // not written.
            ctx.droppedRels.insert(it->first);
            it = kept.carriedTables.erase(it);
        }
    }
}

// ---- Comments and notes ----

bool moveComments(ShiftContext& ctx, XmlNode& root) {
    bool changed = false;
    // Comment elements may sit at any depth, so every other element is searched recursively.
    std::function<void(XmlNode&)> walk = [&](XmlNode& n) {
        std::erase_if(n.children, [&](XmlNode& c) {
            if (c.name.empty()) return false;
            std::string_view l = c.local();
            if (l == "comment" || l == "threadedComment") {
                const char* before = c.attr("ref");
                std::string old = before ? before : "";
                if (!moveRefAttr(c, "ref", ctx.edit)) {
                    changed = true;
                    return true;
                }
                // A moved ref marks the part changed; an unchanged one leaves it untouched.
                if (strAttr(c, "ref") != old) changed = true;
                return false;
            }
            walk(c);
            return false;
        });
    };
    walk(root);
    return changed;
}

// Shapes of the legacy drawing: a note follows its cell (Row, Column, 0-based) and goes
// with it, its box keeping its size beside the cell; other shapes' anchors move as drawing
// anchors do. VML that is not well-formed XML (older files) is edited as text.
void moveNotes(ShiftContext& ctx, std::string& vml, const std::string& part) {
    try {
        XmlNode root = parseXmlTree(vml, part);
        // When no shape changed, the part is left byte for byte.
        if (!moveVmlShapes(ctx, root)) return;
        std::string out;
        writeXmlNode(out, root);
        vml = std::move(out);
    } catch (const EngineError&) {
        moveVmlText(ctx, vml);
    }
}

// ---- Drawing anchors ----

bool moveDrawingAnchors(ShiftContext& ctx, XmlNode& root) {
    if (!ctx.edit.whole()) return false;  // objects move with whole rows and columns only
    bool changed = false;
    // Marker child names on the edit's axis: row and rowOff for row edits, col and colOff for
    // column edits.
    const std::string_view indexName = ctx.edit.axis == Axis::Rows ? "row" : "col";
    const std::string_view offsetName = ctx.edit.axis == Axis::Rows ? "rowOff" : "colOff";
    // Returns how far the marker's index moved, 0 when it has no index or did not move.
    auto moveOne = [&](XmlNode& marker) -> int {
        XmlNode* idx = marker.child(indexName);
        XmlNode* off = marker.child(offsetName);
        if (!idx) return 0;
        int index = toInt(idx->textContent(), -1);
        if (index < 0) return 0;
        int offset = off ? toInt(off->textContent(), 0) : 0;
        int before = index;
        int offBefore = offset;
        if (!moveMarker(ctx, index, offset)) return 0;
        setText(*idx, std::to_string(index));
        // The offset is rewritten only when a delete collapsed it.
        if (off && offset != offBefore) setText(*off, std::to_string(offset));
        changed = true;
        return index - before;
    };
    std::function<void(XmlNode&)> walk = [&](XmlNode& n) {
        for (XmlNode& c : n.children) {
            if (c.name.empty()) continue;
            std::string_view l = c.local();
            if (l == "twoCellAnchor") {
                const char* editAs = c.attr("editAs");
                std::string how = editAs ? editAs : "twoCell";
                // Absolute anchors do not follow cells.
                if (how == "absolute") continue;
                XmlNode* from = c.child("from");
                XmlNode* to = c.child("to");
                int delta = from ? moveOne(*from) : 0;
                if (to) {
                    if (how == "oneCell") {
                        // Moves with its first cell, keeping its size.
                        if (XmlNode* idx = to->child(indexName); idx && delta) {
                            setText(*idx, std::to_string(std::clamp(toInt(idx->textContent(), 0) + delta, 0, ctx.edit.limit() - 1)));
                            changed = true;
                        }
                    } else {
                        moveOne(*to);
                    }
                }
            } else if (l == "oneCellAnchor") {
                if (XmlNode* from = c.child("from")) moveOne(*from);
            } else if (l != "absoluteAnchor") {
                walk(c);  // mc:AlternateContent and its choices
            }
        }
    };
    walk(root);
    return changed;
}

}  // namespace lorvane::sheet
