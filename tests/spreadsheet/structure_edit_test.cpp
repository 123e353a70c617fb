// Row and column inserts and deletes keep everything that names cells of the sheet in step:
// conditional formats, validations, hyperlinks, the autofilter, tables, names, comments,
// drawings, charts and formulas elsewhere. The workbook is tests/spreadsheet/structure/
// features.xlsx, written by openpyxl (make_structure_books.py beside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "StructureBookTest.h"
#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/LegacyXls.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SheetStructure.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/ZipArchive.h"
#include "support/Texts.h"

using namespace lorvane;

namespace {


// Tests of this fixture edit sheets of the workbook that StructureBookTest opens as book, then
// search the saved parts' XML text or read formulas back through the API; sheetNamed, dir and has
// come from that base and its header.
class StructureEdit : public lorvane::testing::StructureBookTest {
protected:

    // Saves the workbook and returns its parts by name.
    std::map<std::string, std::string> saved(const std::string& name = "out.xlsx") {
        std::string path = (std::filesystem::path(dir.path()) / name).string();
        book->SaveAs(path, 51);
        // Every entry of the written zip is loaded as text into a map keyed by part name; a part
        // the save did not write reads as an empty string when a test indexes the map with
        // operator[], so has() on it is simply false.
        sheet::ZipReader zip(path, name);
        std::map<std::string, std::string> parts;
        for (const std::string& n : zip.names()) parts[n] = zip.read(n);
        // The result reads back through the engine.
        EXPECT_NO_THROW(sheet::readWorkbookFile(path));
        return parts;
    }
    std::string savedPath(const std::string& name = "out.xlsx") { return (std::filesystem::path(dir.path()) / name).string(); }
};

using lorvane::testing::has;

// Column A of 数据 is deleted, so every reference to B and beyond moves one column left and anything
// lying only in A is dropped.
TEST_F(StructureEdit, DeletingAColumnMovesEveryKindOfReference) {
    sheetNamed("数据")->Columns(1).Delete();
    auto parts = saved();
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    // Conditional formats: ranges and the formula inside; the multi-area one loses its A part.
    EXPECT_TRUE(has(s, "sqref=\"B2:B11\"")) << s;
    EXPECT_TRUE(has(s, "sqref=\"D2:D11\""));
    EXPECT_TRUE(has(s, "<formula>$B2&gt;500</formula>"));
    // The two-area rule A2:A5 D2:D5 keeps only its second area, which shifts from D to C.
    EXPECT_TRUE(has(s, "sqref=\"C2:C5\""));
    // Validations: the list on A went, the others moved left, count follows.
    EXPECT_TRUE(has(s, "<dataValidations count=\"2\">"));
    EXPECT_TRUE(has(s, "<formula2>$B$11</formula2>"));
    EXPECT_TRUE(has(s, "sqref=\"A2:A11\""));
    // This list points at another sheet, which the edit does not touch, so its reference stays as
    // it was.
    EXPECT_TRUE(has(s, "<formula1>列表!$A$1:$A$3</formula1>"));
    EXPECT_FALSE(has(s, "销售,财务,人事"));
    // Hyperlinks, autofilter and its filter column.
    EXPECT_TRUE(has(s, "ref=\"A3\""));
    EXPECT_TRUE(has(s, "ref=\"D11\""));
    // A1:E11 narrows to A1:D11, and the filter column index, counted from the filter's first
    // column, drops from 2 to 1.
    EXPECT_TRUE(has(s, "<autoFilter ref=\"A1:D11\"><filterColumn colId=\"1\">"));
    // Comments and their note shapes.
    const std::string& comments = parts["xl/comments/comment1.xml"];
    EXPECT_TRUE(has(comments, "ref=\"B5\""));
    EXPECT_TRUE(has(comments, "ref=\"A11\""));
    const std::string& vml = parts["xl/drawings/commentsDrawing1.vml"];
    // Note anchors in the VML count columns from zero: B5 gives Column 1 and A11 gives Column 0,
    // and no note remains in zero-based column 2.
    EXPECT_TRUE(has(vml, "Column>1</")) << vml;
    EXPECT_TRUE(has(vml, "Column>0</"));
    EXPECT_FALSE(has(vml, "Column>2</"));
    // Chart anchors and series.
    const std::string& drawing = parts["xl/drawings/drawing1.xml"];
    // Drawing anchors are zero-based too: the chart spanning H to M, columns 7 to 12, now spans G
    // to L, columns 6 to 11.
    EXPECT_TRUE(has(drawing, "<from><col>6</col>"));
    EXPECT_TRUE(has(drawing, "<to><col>11</col>"));
    EXPECT_FALSE(has(drawing, "<col>7</col>"));
    std::string charts = parts["xl/charts/chart1.xml"] + parts["xl/charts/chart2.xml"];
    EXPECT_TRUE(has(charts, "'数据'!$A$2:$A$11"));
    EXPECT_TRUE(has(charts, "'数据'!$B$2:$B$11"));
    EXPECT_FALSE(has(charts, "$C$2"));
    // Names and formulas of other sheets.
    const std::string& wb = parts["xl/workbook.xml"];
    EXPECT_TRUE(has(wb, "'数据'!$A$1:$D$11</definedName>"));
    EXPECT_TRUE(has(wb, ">'数据'!$B$2:$B$11</definedName>"));
    // SUM over C2:C11 becomes B2:B11, while the formula reading 表格 is unchanged because only 数据
    // lost a column.
    EXPECT_EQ(sheetNamed("汇总")->Cells(1, 1).Formula(), "=SUM('数据'!B2:B11)");
    EXPECT_EQ(sheetNamed("汇总")->Cells(2, 1).Formula(), "='数据'!B5");
    EXPECT_EQ(sheetNamed("汇总")->Cells(3, 1).Formula(), "=SUM(表格!C2:C6)");
}

TEST_F(StructureEdit, InsertingRowsMovesEveryKindOfReference) {
    // Two whole rows go in before row 2, so anything from row 2 down moves two rows: C2:C11
    // becomes C4:C13, and the filter colId stays 2 because no column moved.
    sheetNamed("数据")->Rows(2).Resize(2, 1).EntireRow().Insert();
    auto parts = saved();
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    EXPECT_TRUE(has(s, "sqref=\"C4:C13\""));
    EXPECT_TRUE(has(s, "sqref=\"A4:A7 D4:D7\""));
    EXPECT_TRUE(has(s, "<formula>$C4&gt;500</formula>"));
    EXPECT_TRUE(has(s, "<formula2>$C$13</formula2>"));
    EXPECT_TRUE(has(s, "<autoFilter ref=\"A1:E13\"><filterColumn colId=\"2\">"));
    EXPECT_TRUE(has(s, "ref=\"B5\""));
    EXPECT_TRUE(has(s, "ref=\"E13\""));
    EXPECT_TRUE(has(parts["xl/comments/comment1.xml"], "ref=\"C7\""));
    EXPECT_TRUE(has(parts["xl/drawings/commentsDrawing1.vml"], "Row>6</"));
    const std::string& drawing = parts["xl/drawings/drawing1.xml"];
    EXPECT_TRUE(has(drawing, "<row>3</row>"));   // one-cell anchor at H2 moved to H4
    EXPECT_TRUE(has(drawing, "<row>21</row>"));  // two-cell anchor H20:M30 moved to H22:M32
    EXPECT_TRUE(has(drawing, "<row>31</row>"));
    const std::string& wb = parts["xl/workbook.xml"];
    EXPECT_TRUE(has(wb, "'数据'!$A$1:$E$13</definedName>"));
    EXPECT_TRUE(has(wb, "'数据'!1:1</definedName>"));  // the title row above the insert stays
    EXPECT_EQ(sheetNamed("汇总")->Cells(2, 1).Formula(), "='数据'!C7");
}

// Row 5 goes first, then row 1, so the second deletion works on the sheet as the first one left
// it.
TEST_F(StructureEdit, DeletingRowsRemovesWhatLivedOnlyThere) {
    Worksheet* ws = sheetNamed("数据");
    ws->Rows(5).Delete();
    ws->Rows(1).Delete();  // the print titles row
    auto parts = saved();
    const std::string& comments = parts["xl/comments/comment1.xml"];
    // The comment on C5 goes with its row and its note shape; the one on B11 moves to B10 and then
    // to B9.
    EXPECT_FALSE(has(comments, "金额待核对"));
    EXPECT_TRUE(has(comments, "ref=\"B9\""));
    const std::string& vml = parts["xl/drawings/commentsDrawing1.vml"];
    EXPECT_EQ(vml.find("ObjectType=\"Note\""), vml.rfind("ObjectType=\"Note\"")) << "one note shape left";
    EXPECT_TRUE(has(vml, "Row>8</"));
    const std::string& wb = parts["xl/workbook.xml"];
    EXPECT_FALSE(has(wb, "Print_Titles")) << "a print title whose rows are gone is removed";
    // A1:E11 loses row 5 to become A1:E10, then loses row 1 and, keeping its top at row 1, becomes
    // A1:E9.
    EXPECT_TRUE(has(wb, "'数据'!$A$1:$E$9</definedName>"));
    // A reference whose only cell was deleted becomes #REF! rather than moving to a neighbour.
    EXPECT_EQ(sheetNamed("汇总")->Cells(2, 1).Formula(), "='数据'!#REF!");
    // The chart at H18:M28 now: its bottom edge inside deleted rows collapses onto the edge.
    ws->Rows(19).Resize(15, 1).EntireRow().Delete();
    // A copy, not a reference: the map returned by saved() is a temporary that ends with this
    // statement.
    const std::string drawing = saved("second.xlsx")["xl/drawings/drawing1.xml"];
    // Zero-based rows: the top stays at 17 (row 18) and the bottom lands on 18 (row 19) with its
    // row offset cleared.
    EXPECT_TRUE(has(drawing, "<from><col>7</col><colOff>0</colOff><row>17</row>")) << drawing;
    EXPECT_TRUE(has(drawing, "<to><col>12</col><colOff>0</colOff><row>18</row><rowOff>0</rowOff>"));
}

TEST_F(StructureEdit, PartialRangeShiftsMoveFormulasAndSplitRanges) {
    Worksheet* ws = sheetNamed("数据");
    // Only cells of column C below the cut move up by two; other columns keep their rows.
    ws->GetRange("C2:C3").Delete(xlShiftUp);
    // C2:C11 loses two cells to become C2:C9, and a reference to C5 moves up to C3, both checked
    // in the model before saving.
    EXPECT_EQ(sheetNamed("汇总")->Cells(1, 1).Formula(), "=SUM('数据'!C2:C9)");
    EXPECT_EQ(sheetNamed("汇总")->Cells(2, 1).Formula(), "='数据'!C3");
    auto parts = saved();
    const std::string& s = parts["xl/worksheets/sheet1.xml"];
    EXPECT_TRUE(has(s, "sqref=\"C2:C9\""));
    EXPECT_TRUE(has(s, "sqref=\"E2:E11\""));
    EXPECT_FALSE(has(s, "<autoFilter")) << "a filter whose cells were cut apart is removed";
    EXPECT_TRUE(has(parts["xl/comments/comment1.xml"], "ref=\"C3\""));
    EXPECT_TRUE(has(parts["xl/workbook.xml"], ">'数据'!$C$2:$C$9</definedName>"));
}

TEST_F(StructureEdit, TableColumnsFollowColumnDeletesAndInserts) {
    Worksheet* ws = sheetNamed("表格");
    // The table on 表格 spans A1:D6; deleting B removes its 名称 column, and inserting at C then adds
    // a column inside the table, giving A1:D6 again.
    ws->Columns(2).Delete();
    ws->Columns(3).Insert();
    auto parts = saved();
    const std::string& t = parts["xl/tables/table1.xml"];
    EXPECT_TRUE(has(t, "ref=\"A1:D6\"")) << t;
    EXPECT_TRUE(has(t, "<autoFilter ref=\"A1:D6\""));
    EXPECT_TRUE(has(t, "<tableColumns count=\"4\">"));
    EXPECT_FALSE(has(t, "名称"));
    // The inserted column is written with id 5 and the generated name 列1, which also becomes the
    // text of its header cell C1.
    EXPECT_TRUE(has(t, "name=\"列1\""));
    EXPECT_TRUE(has(t, "id=\"5\""));
    EXPECT_EQ(ws->Cells(1, 3).Value().text(), "列1");
    EXPECT_EQ(ws->Cells(1, 4).Value().text(), "单价");
    // B2:B6 after the delete lies left of the insert at C, so the insert leaves it alone.
    EXPECT_EQ(sheetNamed("汇总")->Cells(3, 1).Formula(), "=SUM(表格!B2:B6)");
}

TEST_F(StructureEdit, ATableReducedToNothingGoesWithItsPartAndRelationship) {
    Worksheet* ws = sheetNamed("表格");
    // Rows 1 to 6 cover the table's whole range, so the table is removed: its part, content type
    // entry, tablePart element and relationship must all go, or the package would name a part it
    // lacks.
    ws->Rows(1).Resize(6, 1).EntireRow().Delete();
    auto parts = saved();
    EXPECT_FALSE(parts.count("xl/tables/table1.xml"));
    EXPECT_FALSE(has(parts["[Content_Types].xml"], "table1.xml"));
    EXPECT_FALSE(has(parts["xl/worksheets/sheet3.xml"], "tablePart"));
    EXPECT_FALSE(has(parts["xl/worksheets/_rels/sheet3.xml.rels"], "table"));
}

TEST_F(StructureEdit, ATableLosingItsHeaderRowIsDroppedNotLeftWrong) {
    sheetNamed("表格")->Rows(1).Delete();
    auto parts = saved();
    EXPECT_FALSE(parts.count("xl/tables/table1.xml"));
    EXPECT_FALSE(has(parts["xl/worksheets/sheet3.xml"], "tablePart"));
    // Its cells stay.
    EXPECT_EQ(sheetNamed("表格")->Cells(1, 2).Value().text(), "物品1");
}

// Cell markers kept from the file move with their cells, array ranges included.
TEST(StructureEditMarkers, CellMarkersMoveWithTheirCells) {
    sheet::BookData book;
    book.sheets.push_back(std::make_unique<sheet::SheetData>());
    sheet::SheetData& s = *book.sheets[0];
    s.name = "Sheet1";
    s.package = std::make_shared<sheet::SheetPackage>();
    auto& extras = s.package->cellExtras;
    // cellKey takes row then column: B3 carries an array formula over B3:B5, and B2 a cell
    // attribute only.
    extras[sheet::cellKey(3, 2)] = {1, " cm=\"1\"", " t=\"array\" ref=\"B3:B5\""};
    extras[sheet::cellKey(2, 2)] = {2, " vm=\"1\"", ""};
    // One row deleted at row 2: the marker on B2 goes, and the one on B3 moves up with its cell,
    // its array reference shifting from B3:B5 to B2:B4 while its cell attributes stay.
    sheet::shiftSheetStructure(book, s, sheet::StructureEdit::rows(2, -1));
    ASSERT_EQ(extras.size(), 1u) << "the marker of the deleted cell goes";
    ASSERT_TRUE(extras.count(sheet::cellKey(2, 2)));
    EXPECT_EQ(extras[sheet::cellKey(2, 2)].cellAttrs, " cm=\"1\"");
    EXPECT_EQ(extras[sheet::cellKey(2, 2)].formulaAttrs, " t=\"array\" ref=\"B2:B4\"");
    // Two columns inserted at column 1 move B to D, both in the key and in the array reference.
    sheet::shiftSheetStructure(book, s, sheet::StructureEdit::columns(1, 2));
    EXPECT_TRUE(extras.count(sheet::cellKey(2, 4)));
    EXPECT_EQ(extras[sheet::cellKey(2, 4)].formulaAttrs, " t=\"array\" ref=\"D2:D4\"");
}

}  // namespace
