// The families of shiftSheetStructure that rewrite references: cell formulas, defined names,
// cell markers, charts, hyperlinks, validations and conditional formats.
#include <algorithm>

#include "spreadsheet/StructureShift.h"

namespace lorvane::sheet {

namespace {

constexpr std::string_view kCtChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// The ref="..." of an array formula's attributes, moved with its cells.
void moveArrayRange(ShiftContext& ctx, std::string& attrs) {
    auto pos = attrs.find(" ref=\"");
    if (pos == std::string::npos) return;
    auto start = pos + 6, end = attrs.find('"', start);
    if (end == std::string::npos) return;
    CellRect area;
    if (!parseReference(std::string_view(attrs).substr(start, end - start), area)) return;
    auto moved = moveArea(area, ctx.edit);
    if (!moved) {
        CellRect cell{area.row1, area.col1, area.row1, area.col1};
        moved = moveArea(cell, ctx.edit);
        if (!moved) return;
    }
    attrs.replace(start, end - start, relativeAddress(*moved));
}

// Range lists inside an extension subtree (x14 conditional formats and validations, sparklines):
// an element whose <xm:sqref> loses every area goes. Returns false when `n` itself goes.
bool moveExtensionRanges(XmlNode& n, const StructureEdit& e) {
    for (XmlNode& c : n.children)
        if (!c.name.empty() && c.local() == "sqref") {
            std::string moved = moveSqref(c.textContent(), e);
            if (moved.empty()) return false;
            setText(c, std::move(moved));
        }
    std::erase_if(n.children, [&](XmlNode& c) { return !c.name.empty() && c.local() != "sqref" && !moveExtensionRanges(c, e); });
    return true;
}

void shiftChart(ShiftContext& ctx, std::string& data, const std::string& name) {
    bool plainName = ctx.sheet.name.find_first_of("&<>'\"") == std::string::npos;
    if (plainName && data.find(ctx.sheet.name) == std::string::npos) return;
    // A chart we cannot read keeps its references; its cached values still show.
    rewritePart(data, name, [&](XmlNode& root) { return shiftFormulaTexts(root, ctx.sheet.name, false, ctx.edit); });
}

}  // namespace

void shiftCellFormulas(ShiftContext& ctx) {
    if (ctx.book.formulas.empty()) return;
    for (auto& s : ctx.book.sheets) {
        bool same = s.get() == &ctx.sheet;
        for (int r = 1; r <= s->rowCount(); ++r) {
            if (s->row(r)->cells.empty()) continue;
            for (Cell& c : s->rowForWrite(r).cells) {
                if (!c.formula) continue;
                if (shiftReferences(ctx.book.formulas[c.formula - 1], ctx.sheet.name, same, ctx.edit)) {
                    c.flags |= FormulaStale;
                    ctx.book.needsRecalc = true;
                }
            }
        }
    }
}

// Formulas of another sheet's conditional formats and validations that name this sheet.
void shiftOtherSheetFormulas(ShiftContext& ctx, SheetPackage& other) {
    for (XmlNode& n : other.elements) {
        std::string_view l = n.local();
        if (l == "conditionalFormatting" || l == "dataValidations" || l == "extLst") shiftFormulaTexts(n, ctx.sheet.name, false, ctx.edit);
        if (l == "hyperlinks")
            for (XmlNode& c : n.children)
                if (!c.name.empty()) shiftHyperlinkLocation(ctx, c);
    }
}

// Cell markers are keyed by position: they go with their cells, or with them when deleted.
void moveCellExtras(ShiftContext& ctx) {
    if (!ctx.sheet.package || ctx.sheet.package->cellExtras.empty()) return;
    auto& extras = ctx.sheet.package->cellExtras;
    std::unordered_map<std::uint64_t, CellExtra> moved;
    moved.reserve(extras.size());
    for (auto& [key, extra] : extras) {
        int row = static_cast<int>(key >> 16), col = static_cast<int>(key & 0xFFFF);
        auto at = moveArea(CellRect{row, col, row, col}, ctx.edit);
        if (!at) continue;
        moveArrayRange(ctx, extra.formulaAttrs);
        moved.emplace(cellKey(at->row1, at->col1), std::move(extra));
    }
    extras = std::move(moved);
}

void moveAddedNotes(ShiftContext& ctx) {
    if (!ctx.sheet.package || ctx.sheet.package->addedNotes.empty()) return;
    auto& notes = ctx.sheet.package->addedNotes;
    std::map<std::uint64_t, std::string> moved;
    for (auto& [key, text] : notes) {
        int row = static_cast<int>(key >> 16), col = static_cast<int>(key & 0xFFFF);
        if (auto at = moveArea(CellRect{row, col, row, col}, ctx.edit)) moved.emplace(cellKey(at->row1, at->col1), std::move(text));
    }
    notes = std::move(moved);
}

void shiftNames(ShiftContext& ctx) {
    std::erase_if(ctx.book.names, [&](DefinedName& n) {
        if (!shiftReferences(n.formula, ctx.sheet.name, false, ctx.edit)) return false;
        ctx.book.needsRecalc = true;
        if (n.name != "_xlnm.Print_Area" && n.name != "_xlnm.Print_Titles") return false;
        // A print area or title lists areas: those deleted are left out, none left removes it.
        std::string kept;
        std::size_t i = 0;
        while (i <= n.formula.size()) {
            std::size_t j = i;
            bool quoted = false;
            while (j < n.formula.size() && (quoted || n.formula[j] != ',')) {
                if (n.formula[j] == '\'') quoted = !quoted;
                ++j;
            }
            std::string_view part = std::string_view(n.formula).substr(i, j - i);
            if (part.find("#REF!") == std::string_view::npos && !part.empty()) {
                if (!kept.empty()) kept += ',';
                kept += part;
            }
            i = j + 1;
        }
        n.formula = kept;
        return kept.empty();
    });
}

// Series and label references of every chart that names the edited sheet: the file's and
// those the workbook's sheet copies carry.
void shiftCharts(ShiftContext& ctx, BookPackage* pkg) {
    if (pkg)
        for (auto& [name, data] : pkg->raw)
            if (pkg->contentTypes.typeOf(name) == kCtChart) shiftChart(ctx, data, name);
    for (auto& s : ctx.book.sheets)
        if (s->package)
            for (auto& [name, part] : s->package->carriedParts)
                if (part.contentType == kCtChart) shiftChart(ctx, part.data, name);
}

// A hyperlink to a place in this workbook ("Sheet1!A1") follows the cells it names.
void shiftHyperlinkLocation(ShiftContext& ctx, XmlNode& link) {
    const char* loc = link.attr("location");
    if (!loc) return;
    std::string text = loc;
    if (shiftReferences(text, ctx.sheet.name, false, ctx.edit)) link.setAttr("location", text);
}

bool moveHyperlinks(ShiftContext& ctx, XmlNode& list) {
    std::erase_if(list.children, [&](XmlNode& c) {
        if (c.name.empty()) return false;
        if (!moveRefAttr(c, "ref", ctx.edit)) {
            if (std::string id = relIdOf(c); !id.empty()) ctx.droppedHyperlinkRels.insert(id);
            return true;
        }
        shiftHyperlinkLocation(ctx, c);
        return false;
    });
    return std::any_of(list.children.begin(), list.children.end(), [](const XmlNode& c) { return !c.name.empty(); });
}

bool moveValidationsAndFormats(ShiftContext& ctx, XmlNode& n) {
    std::string_view l = n.local();
    bool left = true;
    if (l == "conditionalFormatting") {
        if (const char* v = n.attr("sqref")) {
            std::string moved = moveSqref(v, ctx.edit);
            if (moved.empty()) return false;
            n.setAttr("sqref", moved);
        }
    } else if (l == "dataValidations") {
        left = moveRangeList(n, "sqref", ctx.edit);
    } else {
        moveExtensionRanges(n, ctx.edit);
    }
    shiftFormulaTexts(n, ctx.sheet.name, true, ctx.edit);
    return left;
}

}  // namespace lorvane::sheet
