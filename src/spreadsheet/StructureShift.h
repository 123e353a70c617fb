#pragma once
// The pieces of shiftSheetStructure: one shift context, and one update routine per family of
// things that name cells of the edited sheet. Internal to the engine.
#include <set>
#include <string>
#include <string_view>

#include "spreadsheet/BookData.h"
#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/Package.h"

namespace lorvane::sheet {

// One structure edit of one sheet, and what it has removed so far: relationships whose parts
// cannot stay, and hyperlinks' relationships that may have lost their last user.
struct ShiftContext {
    BookData& book;
    SheetData& sheet;
    const StructureEdit& edit;
    std::set<std::string> droppedRels, droppedHyperlinkRels;
};

// Shared by the families.
void setText(XmlNode& n, std::string text);
std::string relIdOf(const XmlNode& n);
int toInt(std::string_view s, int fallback);
// A one-area reference attribute ("A1:D9") after the edit; false when it is deleted.
bool moveRefAttr(XmlNode& n, std::string_view attr, const StructureEdit& e);
// True when a partial shift moves some of `area`'s cells but not all of them.
bool cutByPartialShift(const CellRect& area, const StructureEdit& e);
// Formula texts of a subtree (formula, f, calculatedColumnFormula...); true when one changed.
bool shiftFormulaTexts(XmlNode& n, std::string_view sheetName, bool onSheet, const StructureEdit& e);
// An autofilter or sort state after the edit; false when it must go.
bool moveFilter(XmlNode& n, const StructureEdit& e);
// A list whose children carry a range attribute (`count` follows); false when it is left empty.
bool moveRangeList(XmlNode& list, std::string_view attr, const StructureEdit& e);

// Formulas: the cells' formulas of every sheet, and the formulas of other sheets'
// conditional formats, validations and hyperlinks that name the edited sheet.
void shiftCellFormulas(ShiftContext& ctx);
void shiftOtherSheetFormulas(ShiftContext& ctx, SheetPackage& other);
// Cell markers kept from the file (cm, vm, array ranges) go with their cells.
void moveCellExtras(ShiftContext& ctx);
// Notes added since reading go with their cells; those of deleted cells go.
void moveAddedNotes(ShiftContext& ctx);
// Defined names; print areas and titles lose the areas deleted.
void shiftNames(ShiftContext& ctx);
// Tables of the sheet's file part (false: the table goes) and those a copy carries.
bool moveTable(ShiftContext& ctx, XmlNode& table, bool& changed);
void moveCarriedTables(ShiftContext& ctx, SheetPackage& kept);
// Comments and threaded comments (true when changed), and the note shapes of the legacy drawing.
bool moveComments(ShiftContext& ctx, XmlNode& root);
void moveNotes(ShiftContext& ctx, std::string& vml, const std::string& part);
// Picture, chart and shape anchors of a drawing part; true when changed.
bool moveDrawingAnchors(ShiftContext& ctx, XmlNode& root);
// Series and label references of every chart that names the edited sheet.
void shiftCharts(ShiftContext& ctx, BookPackage* pkg);
// The <hyperlinks> of the edited sheet; false when none is left.
bool moveHyperlinks(ShiftContext& ctx, XmlNode& list);
void shiftHyperlinkLocation(ShiftContext& ctx, XmlNode& link);
// <conditionalFormatting>, <dataValidations> and the extension list's x14 ones; false when it goes.
bool moveValidationsAndFormats(ShiftContext& ctx, XmlNode& element);

// Parses a part, lets `move` edit its tree (true when it changed it) and writes it back.
// False when the part does not parse.
template <class Move>
bool rewritePart(std::string& data, const std::string& name, Move&& move) {
    try {
        XmlNode root = parseXmlTree(data, name);
        if (!move(root)) return true;
        std::string out(kXmlDeclaration);
        writeXmlNode(out, root);
        data = std::move(out);
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

}  // namespace lorvane::sheet
