// What a worksheet part says about its rows, columns and merged areas, and the modelled
// attributes of the elements kept whole (default sizes, the selected cell).
#include <cstdlib>
#include <cstring>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/WorksheetReading.h"

namespace lorvane::sheet {

void throwBadCellPosition(const SheetData& sheet, const SheetReadContext& ctx) {
    throw EngineError(Failure::BadFile, "工作表“" + sheet.name + "”中的单元格位置无效或超出了工作表的范围（文件“" +
                                            ctx.displayName + "”已损坏）。");
}

int readRowRecord(const char** attrs, int previousRow, const SheetReadContext& ctx, SheetData& sheet) {
    int r = 0;
    bool hasHeight = false, custom = false;
    float height = 0;
    std::uint32_t style = 0;
    std::uint8_t flags = 0, outline = 0;
    // Attributes come as name/value pairs ended by a null name.
    for (int i = 0; attrs[i]; i += 2) {
        std::string_view k = localName(attrs[i]);
        const char* v = attrs[i + 1];
        if (k == "r") {
            // r is strict: 0 or any non-digit text refuses the file, and values past kMaxRows come
            // back as kMaxRows + 1, which the range check below refuses.
            auto number = wholeNumber(v, kMaxRows);
            if (!number || *number == 0) throwBadCellPosition(sheet, ctx);
            r = static_cast<int>(*number);
        }
        else if (k == "ht") {
            bool ok = false;
            double h = parseDouble(v, ok);
            // An unparsable height is ignored rather than refusing the file.
            if (ok) {
                height = static_cast<float>(h);
                hasHeight = true;
            }
        }
        else if (k == "customHeight" && truthy(v)) flags |= RowCustomHeight;
        else if (k == "hidden" && truthy(v)) flags |= RowHidden;
        else if (k == "s") style = parseInt<std::uint32_t>(v, 0);
        else if (k == "customFormat" && truthy(v)) custom = true;
        else if (k == "outlineLevel") outline = parseInt<std::uint8_t>(v, 0);
        else if (k == "collapsed" && truthy(v)) flags |= RowCollapsed;
        else if (k == "thickTop" && truthy(v)) flags |= RowThickTop;
        else if (k == "thickBot" && truthy(v)) flags |= RowThickBottom;
    }
    // An unnumbered row follows the previous one, e.g. after row 7 it is 8; past the last row that
    // throws below.
    if (r == 0) r = previousRow + 1;
    if (r < 1 || r > kMaxRows) throwBadCellPosition(sheet, ctx);
    if (custom) flags |= RowCustomFormat;
    // A style index beyond the style table becomes the default style 0.
    if (style >= ctx.book.styles.size()) style = 0;
    // A RowData is made only when something differs from a plain row, so rows giving just a number
    // get none.
    if (flags || outline || hasHeight) {
        RowData& rd = sheet.rowForWrite(r);
        rd.flags = flags;
        rd.outline = outline;
        // Heights outside (0, 10000) are dropped, while the flags and outline still apply.
        if (hasHeight && height > 0 && height < 10000) rd.height = height;
        // The style is stored only when customFormat is set.
        if (custom) rd.style = style;
    }
    return r;
}

void readColumnRecord(const char** attrs, const BookData& book, SheetData& sheet) {
    // min and max must be whole integers; a missing or malformed max means the single column min.
    int lo = parseInt<int>(findAttr(attrs, "min"), 0);
    int hi = parseInt<int>(findAttr(attrs, "max"), lo);
    // Records starting outside the sheet or with max below min are skipped; a max past the last
    // column is cut to it.
    if (lo < 1 || lo > kMaxColumns || hi < lo) return;
    hi = std::min(hi, kMaxColumns);
    ColumnData cd;
    bool ok = false;
    if (const char* w = findAttr(attrs, "width")) {
        cd.width = parseDouble(w, ok);
        // A bad or out-of-range width falls back to the default width instead of refusing the
        // file.
        if (!ok || !(cd.width >= 0 && cd.width <= 255)) cd.width = ColumnData::kDefaultWidth;
    }
    cd.style = parseInt<std::uint32_t>(findAttr(attrs, "style"), 0);
    if (cd.style >= book.styles.size()) cd.style = 0;
    cd.hidden = truthy(findAttr(attrs, "hidden"));
    cd.customWidth = truthy(findAttr(attrs, "customWidth"));
    cd.bestFit = truthy(findAttr(attrs, "bestFit"));
    cd.collapsed = truthy(findAttr(attrs, "collapsed"));
    cd.outline = parseInt<std::uint8_t>(findAttr(attrs, "outlineLevel"), 0);
    // A record equal to the defaults stores nothing.
    if (cd.isDefault()) return;
    for (int c = hi; c >= lo; --c) sheet.columnForWrite(c) = cd;
}

void readMergeRecord(const char** attrs, SheetData& sheet) {
    const char* ref = findAttr(attrs, "ref");
    CellRect rect;
    // Unparsable refs and single cells are dropped without an error.
    if (ref && parseReference(ref, rect) && (rect.rows() > 1 || rect.cols() > 1)) sheet.merges.push_back(rect);
}

namespace {

void noteSheetFormat(const XmlNode& n, SheetData& sheet, SheetPackage& kept) {
    bool ok = false;
    if (const char* v = n.attr("defaultRowHeight")) {
        double h = parseDouble(v, ok);
        if (ok && h > 0 && h < 10000) sheet.defaultRowHeight = h;
    }
    if (const char* v = n.attr("defaultColWidth")) {
        double w = parseDouble(v, ok);
        // defaultColWidth wins; baseColWidth is used only without it, with 0.43 added, so 8 gives
        // 8.43.
        if (ok && w > 0 && w < 256) sheet.defaultColumnWidth = w;
    } else if (const char* b = n.attr("baseColWidth")) {
        double w = parseDouble(b, ok);
        if (ok && w > 0 && w < 256) sheet.defaultColumnWidth = w + 0.43;
    }
    // Records the default height as it stands after reading, whether or not the file set one.
    kept.readDefaultRowHeight = sheet.defaultRowHeight;
}

// The selection of the active pane, or the first one.
const XmlNode* activeSelection(const XmlNode& view) {
    const XmlNode* pane = view.child("pane");
    const char* activePane = pane ? pane->attr("activePane") : nullptr;
    const XmlNode* chosen = nullptr;
    for (const XmlNode& c : view.children) {
        // Unnamed children are skipped.
        if (c.name.empty() || c.local() != "selection") continue;
        const char* p = c.attr("pane");
        // An exact match to the active pane, or a pane-less selection when no pane is active,
        // returns at once; otherwise the first selection seen is used.
        if ((activePane && p && std::strcmp(p, activePane) == 0) || (!activePane && !p)) return &c;
        if (!chosen) chosen = &c;
    }
    return chosen;
}

// Only frozen panes keep rows and columns in view; a plain split scrolls both parts.
void noteFrozenPanes(const XmlNode& view, SheetData& sheet) {
    const XmlNode* pane = view.child("pane");
    const char* state = pane ? pane->attr("state") : nullptr;
    // For other states the frozen counts are left as they were.
    if (!state || (std::strcmp(state, "frozen") != 0 && std::strcmp(state, "frozenSplit") != 0)) return;
    auto count = [&](const char* name, int most) {
        const char* v = pane->attr(name);
        // The split is parsed leniently and truncated: ySplit "3" freezes 3 rows, while "0.5", a
        // missing value or one at or past the limit freezes none.
        const double n = v ? std::strtod(v, nullptr) : 0.0;
        return n >= 1 && n < most ? static_cast<int>(n) : 0;
    };
    sheet.frozenRows = count("ySplit", kMaxRows);
    sheet.frozenColumns = count("xSplit", kMaxColumns);
}

void noteSelection(const XmlNode& n, SheetData& sheet, SheetPackage& kept) {
    const XmlNode* view = n.child("sheetView");
    if (!view) return;
    noteFrozenPanes(*view, sheet);
    if (const XmlNode* chosen = activeSelection(*view))
        if (const char* cell = chosen->attr("activeCell")) {
            int col = 0, row = 0;
            // parseCellRef tolerates trailing text and clips large values past the bounds, so the
            // range check rejects them and the earlier active cell stays.
            parseCellRef(cell, col, row);
            if (row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns) {
                sheet.activeRow = row;
                sheet.activeColumn = col;
            }
        }
    // The kept copy records the active cell as read, including the existing values when the file
    // gave no valid one.
    kept.readActiveRow = sheet.activeRow;
    kept.readActiveColumn = sheet.activeColumn;
}

}  // namespace

void noteKeptElement(const XmlNode& n, SheetData& sheet, SheetPackage& kept) {
    std::string_view l = n.local();
    // Only these two elements carry modelled attributes; every other kept element is ignored here.
    if (l == "sheetFormatPr") noteSheetFormat(n, sheet, kept);
    else if (l == "sheetViews") noteSelection(n, sheet, kept);
}

}  // namespace lorvane::sheet
