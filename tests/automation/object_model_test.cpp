// The object-model behaviours the operations lean on, driven through the embedded engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <tuple>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "automation/KeyedCollection.h"
#include "automation/SheetView.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/LegacyXls.h"
#include "support/MergeChecks.h"

using namespace lorvane;

namespace {

// Answers the engine's questions from a script and counts them.
struct RecordingAlerts : AlertService {
    // These counters let tests assert whether a question reached the service at all, not just how
    // it was answered.
    int saveQuestions = 0, deleteQuestions = 0;
    // By default, saving is declined and deleting is confirmed. Tests change these before acting.
    Answer saveAnswer = Answer::No;
    bool deleteAnswer = true;
    Answer askSaveChanges(const std::string&) override { ++saveQuestions; return saveAnswer; }
    bool confirmDeleteSheet(const std::string&) override { ++deleteQuestions; return deleteAnswer; }
};

// Each test gets a fresh application created through the object registry, with one new workbook
// and its first sheet.
class ObjectModel : public ::testing::Test {
protected:
    std::shared_ptr<Application> app = CreateObjectAs<Application>("Excel.Application");
    Workbook* book = app->Workbooks().Add();
    Worksheet* ws = book->Worksheets().Item(1);

    // Returns the sheet names in tab order.
    std::vector<std::string> sheetNames(Workbook* b) {
        std::vector<std::string> out;
        for (Worksheet* s : b->Worksheets()) out.push_back(s->Name());
        return out;
    }
};

TEST_F(ObjectModel, NewWorkbookHasSheet1AndIsActive) {
    EXPECT_EQ(sheetNames(book), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(app->ActiveWorkbook(), book);
    EXPECT_EQ(app->ActiveSheet(), ws);
    // Only a lower bound on the version is checked.
    EXPECT_GT(app->Version(), 11);
}

// The used range is the bounding box of cells holding either values or formats. B3 and D5 give
// B3:D5, three rows by three columns. Formatting A8 widens it to A3:D8. Clearing the unformatted
// D5 leaves column D empty, so the range becomes A3:B8.
TEST_F(ObjectModel, UsedRangeSpansValuesAndFormatsAndNeedNotStartAtA1) {
    ws->Cells(3, 2).SetValue(1);
    ws->Cells(5, 4).SetValue("x");
    EXPECT_EQ(ws->UsedRange().Address(), "$B$3:$D$5");
    EXPECT_EQ(ws->UsedRange().Rows().Count(), 3);
    EXPECT_EQ(ws->UsedRange().Columns().Count(), 3);
    // A formatted empty cell counts too.
    ws->Cells(8, 1).SetNumberFormat("@");
    EXPECT_EQ(ws->UsedRange().Address(), "$A$3:$D$8");
    // Clearing contents keeps a format, which still counts; an unformatted cleared cell does not.
    ws->Cells(5, 4).ClearContents();
    EXPECT_EQ(ws->UsedRange().Address(), "$A$3:$B$8");
    ws->Cells(5, 4).SetFontBold(true);
    ws->Cells(5, 4).SetValue(7);
    ws->Cells(5, 4).ClearContents();
    // D5 now carries a bold format, so clearing its value leaves it inside the used range.
    EXPECT_EQ(ws->UsedRange().Address(), "$A$3:$D$8");
}

TEST_F(ObjectModel, UsedRangeOfEmptySheetIsA1) {
    // An empty sheet reports A1, a one-cell range, not an empty one. Callers that clamp to the
    // used range get row and column 1.
    EXPECT_EQ(ws->UsedRange().Address(), "$A$1");
    EXPECT_EQ(ws->UsedRange().Rows().Count(), 1);
}

// Column A holds two runs, rows 1–3 and 7–8, with an empty gap between them.
TEST_F(ObjectModel, EndFollowsRunsGapsAndEdges) {
    for (int r : {1, 2, 3, 7, 8}) ws->Cells(r, 1).SetValue(r);
    EXPECT_EQ(ws->Cells(8, 1).End(xlUp).Row(), 7);   // inside a run: its last cell
    EXPECT_EQ(ws->Cells(7, 1).End(xlUp).Row(), 3);   // at a run's edge: the next filled cell
    EXPECT_EQ(ws->Cells(5, 1).End(xlUp).Row(), 3);   // from an empty cell
    EXPECT_EQ(ws->Cells(1, 1).End(xlUp).Row(), 1);   // at the sheet's edge
    EXPECT_EQ(ws->Cells(1, 1).End(xlDown).Row(), 3);
    // Past the last filled cell, the search runs to the sheet's edge.
    EXPECT_EQ(ws->Cells(8, 1).End(xlDown).Row(), kMaxRows);
    EXPECT_EQ(ws->Cells(kMaxRows, 1).End(xlUp).Row(), 8);
    EXPECT_EQ(ws->Cells(20, 2).End(xlUp).Row(), 1);  // empty column: the top edge

    ws->Cells(2, 3).SetValue("a");
    ws->Cells(2, 300).SetValue("far");  // beyond column IV
    // XFD is the last column. Searching left from it finds column 300, while from IV it finds
    // column 3 because column 300 lies to its right.
    EXPECT_EQ(ws->GetRange("XFD2").End(xlToLeft).Column(), 300);
    EXPECT_EQ(ws->GetRange("IV2").End(xlToLeft).Column(), 3);
    EXPECT_EQ(ws->Cells(2, 1).End(xlToRight).Column(), 3);
    EXPECT_EQ(ws->Cells(2, 300).End(xlToRight).Column(), kMaxColumns);
    EXPECT_EQ(ws->Cells(2, 1).End(xlToLeft).Column(), 1);

    // From past the stored cells, formats alone standing between.
    ws->Cells(2, 500).SetNumberFormat("0.00");
    ws->Cells(30, 1).SetNumberFormat("0.00");
    EXPECT_EQ(ws->GetRange("XFD2").End(xlToLeft).Column(), 300);
    // Row 4 has no cells at all, so the search reaches column 1.
    EXPECT_EQ(ws->GetRange("XFD4").End(xlToLeft).Column(), 1);  // a row with nothing
    EXPECT_EQ(ws->Cells(kMaxRows, 1).End(xlUp).Row(), 8);
    EXPECT_EQ(ws->Cells(kMaxRows, 5).End(xlUp).Row(), 1);
    EXPECT_EQ(ws->Cells(9, 1).End(xlUp).Row(), 8);
}

// A 2×2 array written into a 3×3 range fills the top-left four cells. The other five cells get
// #N/A.
TEST_F(ObjectModel, ArrayWritesFillFromTopLeftAndMarkTheRestNA) {
    VariantArray a(2, 2);
    a(1, 1) = 1; a(1, 2) = "b"; a(2, 1) = 3.5; a(2, 2) = true;
    ws->GetRange("A1").Resize(3, 3).SetValue(a);
    EXPECT_EQ(ws->Cells(1, 1).Value(), Variant(1));
    EXPECT_EQ(ws->Cells(1, 2).Value(), Variant("b"));
    EXPECT_EQ(ws->Cells(2, 2).Value(), Variant(true));
    EXPECT_EQ(ws->Cells(3, 3).Value(), Variant(ErrorValue::NA));
    EXPECT_EQ(ws->Cells(1, 3).Value(), Variant(ErrorValue::NA));

    // A smaller range takes only the array's top-left part.
    VariantArray big(3, 3);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) big(r, c) = r * 10 + c;
    ws->GetRange("E1").Resize(2, 2).SetValue(big);
    // big(2,2) is 2*10+2 = 22.
    EXPECT_EQ(ws->GetRange("E1:F2").Values()(2, 2), Variant(22));
    EXPECT_TRUE(ws->Cells(3, 5).Value().isEmpty());
    EXPECT_TRUE(ws->Cells(1, 7).Value().isEmpty());
}

// Reading a block gives a 1-based array that keeps dates, error values and empties as their own
// types.
TEST_F(ObjectModel, BlockReadIsOneBasedAndKeepsTypes) {
    ws->Cells(2, 2).SetValue(Variant::date(2024, 1, 5));
    ws->Cells(2, 3).SetValue(ErrorValue::Ref);
    VariantArray v = ws->GetRange("B2:C3").Values();
    ASSERT_EQ(v.rows(), 2);
    EXPECT_TRUE(v(1, 1).isDate());
    EXPECT_EQ(v(1, 2), Variant(ErrorValue::Ref));
    EXPECT_TRUE(v(2, 2).isEmpty());
    EXPECT_EQ(ws->Cells(2, 2).NumberFormat(), "yyyy/m/d");  // a date written into General shows as a date
}

// Cells formatted as text store any written value as text: numbers, dates, fractions and truth
// values.
TEST_F(ObjectModel, TextFormattedCellsStoreWhatIsWrittenAsText) {
    ws->GetRange("A1").Resize(1, 4).SetNumberFormat("@");
    VariantArray row(1, 4);
    row(1, 1) = 1001; row(1, 2) = Variant::date(2024, 1, 5); row(1, 3) = 0.1; row(1, 4) = true;
    ws->GetRange("A1").Resize(1, 4).SetValue(row);
    EXPECT_EQ(ws->Cells(1, 1).Value(), Variant("1001"));
    EXPECT_EQ(ws->Cells(1, 2).Value(), Variant("2024/1/5"));
    EXPECT_EQ(ws->Cells(1, 3).Value(), Variant("0.1"));
    EXPECT_EQ(ws->Cells(1, 4).Value(), Variant("TRUE"));
    // A whole-column text format reaches cells written later.
    ws->Columns(6).SetNumberFormat("@");
    ws->Cells(500, 6).SetValue(42);
    EXPECT_EQ(ws->Cells(500, 6).Value(), Variant("42"));
    // Five cells exist: the four of row 1 plus F500. The column format itself creates none.
    EXPECT_EQ(book->data().sheets[0]->cellCount(), 5u);  // no million cells for a column format
    // A paste of values keeps each value's type, in text cells too.
    ws->GetRange("A2").Resize(1, 4).SetNumberFormat("@");
    ws->GetRange("A2").PasteValues(row);
    // Each pasted cell equals the original variant, so 1001 stays a number even in a
    // text-formatted cell.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(ws->Cells(2, c).Value(), row(1, c)) << c;
}

// A cell in the source's default format looks the same in another workbook, whose default is
// another font: mapped like any format, and taken over by a workbook that holds nothing yet.
TEST_F(ObjectModel, TheSourcesDefaultFormatSurvivesCopiesIntoOtherWorkbooks) {
    // The source workbook's default font is changed so its cells can be told apart from the other
    // workbooks' defaults.
    sheet::CellFormat normal;
    normal.font.name = "Arial";
    normal.font.size = 10;
    book->data().styles.setDefault(normal);
    ws->Cells(1, 1).SetValue(7);
    Workbook* used = app->Workbooks().Add();
    used->Worksheets().Item(1)->Cells(9, 9).SetValue("已有内容");
    Worksheet* copied = ws->CopyAfter(used->Worksheets().Item(1));
    Worksheet* fresh = app->Workbooks().Add()->Worksheets().Item(1);
    ws->Cells().Copy();
    fresh->GetRange("a1").PasteSpecial(xlPasteFormats);
    fresh->Cells(1, 1).SetValue(7);
    fresh->Cells(5, 5).SetValue(8);  // written beside the pasted cells
    // Three cells are checked: A1 of the copied sheet, A1 pasted into the fresh workbook, and E5
    // written beside the pasted cells.
    for (auto [w, row, col] : {std::tuple{copied, 1, 1}, {fresh, 1, 1}, {fresh, 5, 5}}) {
        const sheet::Font& font = w->Parent()->data().styles.at(w->data().styleAt(row, col)).font;
        EXPECT_EQ(font.name, "Arial") << w->Name() << row;
        EXPECT_EQ(font.size, 10);
    }
    // Style 0 of the workbook that already had content keeps its own default font.
    EXPECT_EQ(used->data().styles.at(0).font.name, "等线");  // a workbook with contents keeps its own default
}

TEST_F(ObjectModel, NumberAndTextKeysStayDistinctThroughCells) {
    // The same digits are written once as a number and once as text, and their types must not
    // merge.
    ws->Cells(1, 1).SetValue(1001);
    ws->Cells(2, 1).SetValue("1001");
    EXPECT_TRUE(ws->Cells(1, 1).Value().isNumber());
    EXPECT_TRUE(ws->Cells(2, 1).Value().isText());
}

TEST_F(ObjectModel, FormatPasteAcrossWorkbooksCarriesMergesWidthsHeightsAndStyles) {
    ws->GetRange("A1:C1").Merge();
    ws->GetRange("A1").SetFontBold(true);
    ws->GetRange("A2:C4").Borders().SetLineStyle(xlContinuous);
    ws->Columns(2).SetColumnWidth(25);
    ws->Rows(3).SetRowHeight(30);
    ws->GetRange("B2").SetNumberFormat("0.00");
    ws->Cells(2, 2).SetValue(3.5);

    Workbook* other = app->Workbooks().Add();
    Worksheet* target = other->Worksheets().Item(1);
    target->Cells(2, 2).SetValue("kept");
    target->GetRange("E5:F5").Merge();
    ws->Cells().Copy();
    target->GetRange("a1").PasteSpecial(xlPasteFormats, xlPasteSpecialOperationNone, false, false);

    EXPECT_TRUE(target->GetRange("B1").MergeCells());
    // The target's own merge at E5:F5 is replaced by the source's merges.
    EXPECT_FALSE(target->GetRange("E5").MergeCells());  // the target's own merges are replaced
    EXPECT_DOUBLE_EQ(target->Columns(2).ColumnWidth(), 25);
    EXPECT_DOUBLE_EQ(target->Rows(3).RowHeight(), 30);
    EXPECT_EQ(target->Cells(2, 2).NumberFormat(), "0.00");
    // The target's value survives because only formats were pasted.
    EXPECT_EQ(target->Cells(2, 2).Value(), Variant("kept"));  // formats only
    EXPECT_EQ(target->Cells(4, 3).Borders().LineStyle(), xlContinuous);
    const auto& styles = other->data().styles;
    EXPECT_TRUE(styles.at(other->data().sheets[0]->styleAt(1, 1)).font.bold);
    EXPECT_FALSE(target->Cells(5, 3).HasFormula());
}

// Copying shifts relative references. The formula A1*2 moved from B1 to B5 becomes A5*2, and the
// bold format comes along.
TEST_F(ObjectModel, RangeCopyCarriesValuesFormatsAndShiftsFormulas) {
    ws->Cells(1, 1).SetValue(2);
    ws->Cells(1, 2).SetFormula("=A1*2");
    ws->GetRange("A1:B1").SetFontBold(true);
    ws->GetRange("A1:B1").Copy(ws->GetRange("A5"));
    EXPECT_EQ(ws->Cells(5, 1).Value(), Variant(2));
    EXPECT_EQ(ws->Cells(5, 2).Formula(), "=A5*2");
    EXPECT_TRUE(book->data().styles.at(book->data().sheets[0]->styleAt(5, 2)).font.bold);
}

// Copying A1:A3 onto A2:A4 gives 1, 1, 2, 3, because the source is read before anything is
// written.
TEST_F(ObjectModel, CopyOntoAnOverlappingBlockReadsTheOriginal) {
    for (int r = 1; r <= 3; ++r) ws->Cells(r, 1).SetValue(r);
    ws->GetRange("A1:A3").Copy(ws->GetRange("A2"));
    EXPECT_EQ(ws->Cells(1, 1).Value(), Variant(1));
    EXPECT_EQ(ws->Cells(2, 1).Value(), Variant(1));
    EXPECT_EQ(ws->Cells(4, 1).Value(), Variant(3));
}

// Pasting values gives the formula's result, with no formula and no bold.
TEST_F(ObjectModel, PasteValuesTakesResultsNotFormulasOrFormats) {
    ws->Cells(1, 1).SetValue(4);
    ws->Cells(1, 1).SetFontBold(true);
    ws->Cells(1, 2).SetFormula("=A1");
    ws->GetRange("A1:B1").Copy();
    ws->GetRange("D1").PasteSpecial(xlPasteValues);
    EXPECT_EQ(ws->Cells(1, 4).Value(), Variant(4));
    EXPECT_FALSE(ws->Cells(1, 5).HasFormula());
    EXPECT_FALSE(book->data().styles.at(book->data().sheets[0]->styleAt(1, 4)).font.bold);
}

// Row 2 carries a number format, B3:C4 is merged, and the formula in A7 refers to the whole column
// of values and to A4.
TEST_F(ObjectModel, RowInsertAndDeleteMoveFormatsMergesAndFormulas) {
    for (int r = 1; r <= 6; ++r) ws->Cells(r, 1).SetValue(r);
    ws->GetRange("B3:C4").Merge();
    ws->Rows(2).SetNumberFormat("0.00");
    ws->Cells(7, 1).SetFormula("=SUM(A1:A6)+A4");

    // After the insert, the values move down one row, the formula moves to row 8 with A1:A7 and
    // A5, and the merge becomes B4:C5.
    ws->Rows(3).Insert();  // the new row takes the format of the row above
    EXPECT_EQ(ws->Cells(3, 1).NumberFormat(), "0.00");
    EXPECT_TRUE(ws->Cells(3, 1).Value().isEmpty());
    EXPECT_EQ(ws->Cells(4, 1).Value(), Variant(3));
    EXPECT_TRUE(ws->GetRange("C5").MergeCells());
    EXPECT_FALSE(ws->GetRange("B3").MergeCells());
    EXPECT_EQ(ws->Cells(8, 1).Formula(), "=SUM(A1:A7)+A5");

    // Deleting rows 2 and 3 moves value 3 from row 4 to row 2 and the formula to row 6, with A1:A5
    // and A3. It also flags the book for recalculation.
    ws->GetRange("A2").Resize(2, 1).EntireRow().Delete();  // the formatted row 2 and the new row 3
    EXPECT_EQ(ws->Cells(2, 1).Value(), Variant(3));
    EXPECT_EQ(ws->Cells(2, 1).NumberFormat(), "General");
    EXPECT_TRUE(ws->GetRange("B3").MergeCells());
    EXPECT_EQ(ws->Cells(6, 1).Formula(), "=SUM(A1:A5)+A3");
    EXPECT_TRUE(book->data().needsRecalc);

    // The single reference to the deleted row becomes #REF!, the SUM range shrinks by one row, and
    // the merge no longer covers both B3 and B4.
    ws->Rows(3).Delete();  // a deleted reference turns into #REF!
    EXPECT_EQ(ws->Cells(5, 1).Formula(), "=SUM(A1:A4)+#REF!");
    EXPECT_FALSE(ws->GetRange("B3").MergeCells() && ws->GetRange("B4").MergeCells());
}

// A deleted area vanishes; one cut by the delete shrinks by exactly the rows (columns) it lost.
TEST_F(ObjectModel, DeletesShrinkMergedAreasByTheRowsAndColumnsTheyLose) {
    // Each case gives the merged area, whether columns or rows are deleted, the first deleted
    // line, how many lines are deleted, and the area expected afterwards.
    struct Case {
        const char* area;
        bool columns;
        int at, count;
        const char* after;  // "" when the area goes
    };
    const Case cases[] = {
        {"A10:B10", false, 4, 9, ""},         // a footer line inside the deleted rows
        {"A11:C12", false, 4, 9, ""},
        {"A5:C8", false, 4, 3, "A4:C5"},      // its top rows deleted
        {"A3:C8", false, 5, 2, "A3:C6"},      // rows deleted inside it
        {"A3:C5", false, 5, 4, "A3:C4"},      // its bottom rows deleted
        {"A3:A4", false, 6, 2, "A3:A4"},      // above the delete
        {"A9:B9", false, 2, 3, "A6:B6"},      // below it
        {"A3:A4", false, 4, 1, ""},           // down to one cell
        {"C1:F2", true, 2, 3, "B1:C2"},       // columns, its left part deleted
        {"B1:D1", true, 1, 5, ""},
        {"B1:B1048576", false, 3, 2, "B1:B1048576"},  // a whole column stays whole
    };
    // Each case works on a new sheet, so merges from earlier cases cannot interfere. Example:
    // A5:C8 with rows 4–12 kept out loses rows 5–6, and rows 7–8 move up three to A4:C5.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.area) + (c.columns ? " columns " : " rows ") + std::to_string(c.at) + "+" +
                     std::to_string(c.count));
        Worksheet* s = book->Worksheets().Add();
        s->GetRange(c.area).Merge();
        if (c.columns) s->Columns(c.at).Resize(1, c.count).EntireColumn().Delete();
        else s->Rows(c.at).Resize(c.count, 1).EntireRow().Delete();
        std::vector<std::string> expected;
        if (*c.after) expected.push_back(c.after);
        EXPECT_EQ(lorvane::testing::mergedAreas(*s), expected);
    }
    // Three footer lines under the data, the rows between them and the data deleted: nothing left
    // to overlap.
    ws->GetRange("A10:B10").Merge();
    ws->GetRange("A11:C11").Merge();
    ws->GetRange("A12:C12").Merge();
    ws->Rows(4).Resize(6, 1).EntireRow().Delete();
    EXPECT_EQ(lorvane::testing::mergedAreas(*ws), (std::vector<std::string>{"A4:B4", "A5:C5", "A6:C6"}));
    ws->Rows(4).Resize(3, 1).EntireRow().Delete();
    EXPECT_TRUE(ws->data().merges.empty());
    EXPECT_TRUE(lorvane::testing::mergesDoNotOverlap(*book));
}

// Deleting column B moves C's value and its width into B. A formula on another sheet that referred
// to C1 follows the cell to B1.
TEST_F(ObjectModel, ColumnDeleteShiftsCellsWidthsAndFormulasOnOtherSheets) {
    ws->Cells(1, 1).SetValue("a");
    ws->Cells(1, 2).SetValue("b");
    ws->Cells(1, 3).SetValue("c");
    ws->Columns(3).SetColumnWidth(30);
    Worksheet* other = book->Worksheets().AddAfter(ws);
    other->Cells(1, 1).SetFormula("=Sheet1!C1");
    ws->Columns(2).Delete();
    EXPECT_EQ(ws->Cells(1, 2).Value(), Variant("c"));
    EXPECT_DOUBLE_EQ(ws->Columns(2).ColumnWidth(), 30);
    EXPECT_TRUE(ws->Cells(1, 3).Value().isEmpty());
    EXPECT_EQ(other->Cells(1, 1).Formula(), "=Sheet1!B1");
}

// The name limit counts characters, not bytes: 31 characters pass and 32 fail, and 24 Chinese
// characters pass although they take 72 bytes. A refused name leaves the old one in place.
TEST_F(ObjectModel, SheetNamesAreCheckedNotChanged) {
    struct Case { std::string name; bool ok; };
    const std::vector<Case> cases = {
        {std::string(31, 'x'), true},
        {std::string(32, 'x'), false},
        {"财务部（一）分表二〇二四年度第一季度汇总数据表格", true},  // 24 characters, 72 bytes
        {"a/b", false}, {"a\\b", false}, {"a:b", false}, {"a?b", false}, {"a*b", false}, {"[a]", false},
        {"", false}, {"'quoted", false},
        {"sheet1", true},  // its own name in another case is fine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ok) {
            EXPECT_NO_THROW(ws->SetName(c.name));
        } else {
            std::string before = ws->Name();
            EXPECT_THROW(ws->SetName(c.name), AutomationError);
            EXPECT_EQ(ws->Name(), before);
        }
    }
    // A name differing from an existing one only in letter case is refused with error 1004, and
    // the message names the refused name.
    ws->SetName("部门A");
    Worksheet* second = book->Worksheets().AddAfter(ws);
    try {
        second->SetName("部门a");
        FAIL() << "a duplicate in another letter case was accepted";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 1004);
        EXPECT_NE(e.description().find("部门a"), std::string::npos);
    }
}

// A copy takes the source name plus " (n)", using the next free n.
TEST_F(ObjectModel, CopyAfterNamesTheCopyWithTheNextFreeNumber) {
    ws->SetName("数据");
    ws->Cells(1, 1).SetValue("v");
    Worksheet* c2 = ws->CopyAfter(ws);
    EXPECT_EQ(c2->Name(), "数据 (2)");
    ws->CopyAfter(c2);
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"数据", "数据 (2)", "数据 (3)"}));
    EXPECT_EQ(c2->Cells(1, 1).Value(), Variant("v"));
    EXPECT_EQ(app->ActiveSheet()->Name(), "数据 (3)");
    // A 31-character name is shortened so the copy's name stays legal.
    ws->SetName(std::string(31, 'n'));
    Worksheet* longCopy = ws->CopyAfter(ws);
    EXPECT_EQ(longCopy->Name(), std::string(27, 'n') + " (2)");
}

// Copying a sheet on its own makes a new, active workbook that keeps the sheet's name, values and
// column widths.
TEST_F(ObjectModel, CopyIntoNewWorkbookBecomesActive) {
    ws->SetName("源");
    ws->Cells(1, 1).SetValue(5);
    ws->Columns(1).SetColumnWidth(20);
    Workbook* copy = ws->Copy();
    EXPECT_EQ(app->ActiveWorkbook(), copy);
    EXPECT_EQ(sheetNames(copy), std::vector<std::string>{"源"});
    Worksheet* s = copy->Worksheets().Item("源");
    EXPECT_EQ(s->Cells(1, 1).Value(), Variant(5));
    EXPECT_DOUBLE_EQ(s->Columns(1).ColumnWidth(), 20);
    EXPECT_EQ(app->Workbooks().Count(), 2);
}

// Enough distinct texts that the copy's table of the texts it has carried grows several times, each
// text on several rows: every cell of the copy holds its own text.
TEST_F(ObjectModel, ACopyIntoANewWorkbookKeepsEveryTextOfManyRecurringOnes) {
    // 2000 rows use 700 distinct texts, so each text recurs about three times.
    auto text = [](int r) { return "名" + std::to_string(r % 700); };
    for (int r = 1; r <= 2000; ++r) ws->Cells(r, 1).SetValue(text(r));
    Worksheet* s = ws->Copy()->Worksheets().Item(1);
    for (int r = 1; r <= 2000; ++r) ASSERT_EQ(s->Cells(r, 1).Value(), Variant(text(r))) << "row " << r;
}

// Add inserts before the active sheet and activates it. AddAfter places the new sheet after the
// given one. Names are numbered by creation, so Sheet4 ends up second.
TEST_F(ObjectModel, AddGoesBeforeActiveAndAddAfterFollowsItsSheet) {
    Worksheet* s2 = book->Worksheets().Add();
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet2", "Sheet1"}));
    EXPECT_EQ(app->ActiveSheet(), s2);
    book->Worksheets().AddAfter(book->Worksheets().Item(book->Worksheets().Count()));
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet2", "Sheet1", "Sheet3"}));
    book->Worksheets().AddAfter(s2);
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet2", "Sheet4", "Sheet1", "Sheet3"}));
    // Lookup by name ignores letter case. An index past the count or an unknown name throws.
    EXPECT_EQ(book->Worksheets().Item("sheet4")->Index(), 2);
    EXPECT_THROW(book->Worksheets().Item(9), AutomationError);
    EXPECT_THROW(book->Worksheets().Item("无此表"), AutomationError);
}

// With alerts on, a declined question keeps the sheet. With alerts off, the sheet goes without a
// question, so the count stays at 1.
TEST_F(ObjectModel, DeleteAsksOnlyWithAlertsOnAndDeadSheetsFailCleanly) {
    auto alerts = std::make_shared<RecordingAlerts>();
    app->setAlertService(alerts);
    Worksheet* s2 = book->Worksheets().AddAfter(ws);
    alerts->deleteAnswer = false;
    EXPECT_FALSE(s2->Delete());
    EXPECT_EQ(book->Worksheets().Count(), 2);
    app->SetDisplayAlerts(false);
    EXPECT_TRUE(s2->Delete());
    EXPECT_EQ(alerts->deleteQuestions, 1);
    EXPECT_EQ(book->Worksheets().Count(), 1);
    // A deleted sheet throws on use, and the last remaining sheet cannot be deleted.
    EXPECT_THROW(s2->Cells(1, 1).Value(), AutomationError);
    EXPECT_THROW(ws->Delete(), AutomationError);  // the last sheet stays
}

// With alerts on, closing a changed workbook asks first. Cancel keeps it open and No closes it,
// two questions in all.
TEST_F(ObjectModel, CloseAsksAboutChangesOnlyWithAlertsOn) {
    auto alerts = std::make_shared<RecordingAlerts>();
    app->setAlertService(alerts);
    ws->Cells(1, 1).SetValue(1);
    alerts->saveAnswer = AlertService::Answer::Cancel;
    EXPECT_FALSE(book->Close());
    EXPECT_TRUE(book->isOpen());
    alerts->saveAnswer = AlertService::Answer::No;
    EXPECT_TRUE(book->Close());
    EXPECT_EQ(alerts->saveQuestions, 2);
    EXPECT_FALSE(book->isOpen());
    EXPECT_EQ(app->Workbooks().Count(), 0);

    Workbook* quiet = app->Workbooks().Add();
    quiet->Worksheets().Item(1)->Cells(1, 1).SetValue(1);
    app->SetDisplayAlerts(false);
    EXPECT_TRUE(quiet->Close());
    // With alerts off, no question is asked, so the count stays at 2.
    EXPECT_EQ(alerts->saveQuestions, 2);
    EXPECT_TRUE(quiet->Close(false));  // closing twice is harmless
}

// Quit closes every workbook, and the application then refuses new work.
TEST_F(ObjectModel, QuitClosesEverythingAndEndsTheApplication) {
    app->SetDisplayAlerts(false);
    app->Workbooks().Add();
    app->Quit();
    EXPECT_TRUE(app->quit());
    EXPECT_EQ(app->Workbooks().Count(), 0);
    EXPECT_THROW(app->Workbooks().Add(), AutomationError);
}

// Offset(1,-1) turns B2:D5 into A3:C6. Offset(-2,0) would start at row 0, so it throws, as do an
// empty resize and row 0.
TEST_F(ObjectModel, GeometryOfRanges) {
    Range r = ws->GetRange("B2:D5");
    EXPECT_EQ(r.Count(), 12);
    EXPECT_EQ(r.Rows().Count(), 4);
    EXPECT_EQ(r.Columns().Count(), 3);
    EXPECT_EQ(r.Rows(2).Address(), "$B$3:$D$3");
    EXPECT_EQ(r.Cells(2, 3).Address(), "$D$3");
    EXPECT_EQ(r.Offset(1, -1).Address(), "$A$3:$C$6");
    EXPECT_EQ(r.Resize(1, 1).Address(), "$B$2");
    EXPECT_EQ(r.Parent(), ws);
    EXPECT_EQ(ws->Rows(3).Count(), 1);
    EXPECT_THROW(r.Offset(-2, 0), AutomationError);
    EXPECT_THROW(r.Resize(0, 1), AutomationError);
    EXPECT_THROW(ws->GetRange("A0"), AutomationError);
    EXPECT_EQ(app->AddressOf("c5"), "$C$5");
    EXPECT_THROW(app->AddressOf("第5行"), AutomationError);
}

// Column 2 of a 3×2 block gives a 3×1 result whose third row is 3*2 = 6. Column 3 does not exist,
// so it throws.
TEST_F(ObjectModel, IndexTakesOneColumnOfABlock) {
    VariantArray a(3, 2);
    for (int r = 1; r <= 3; ++r) a(r, 2) = r * 2;
    VariantArray col = Application::IndexColumn(a, 2);
    ASSERT_EQ(col.rows(), 3);
    ASSERT_EQ(col.cols(), 1);
    EXPECT_EQ(col(3, 1), Variant(6));
    EXPECT_THROW(Application::IndexColumn(a, 3), AutomationError);
}

// Formats set on the whole sheet reach any cell, even a far one, while the cell count stays at 1.
TEST_F(ObjectModel, FormatsOnWholeSheetDoNotMaterialiseCells) {
    ws->Cells(2, 2).SetValue(1);
    ws->Cells().SetHorizontalAlignment(xlCenter);
    ws->Cells().SetVerticalAlignment(xlCenter);
    EXPECT_EQ(ws->Cells(2, 2).HorizontalAlignment(), xlCenter);
    EXPECT_EQ(ws->Cells(900000, 9000).HorizontalAlignment(), xlCenter);
    EXPECT_EQ(book->data().sheets[0]->cellCount(), 1u);
    ws->Cells(900000, 9000).SetValue("new");
    EXPECT_EQ(ws->Cells(900000, 9000).VerticalAlignment(), xlCenter);
}

// Only bounds on the width are checked, not an exact value.
TEST_F(ObjectModel, AutoFitWidensToTheWidestText) {
    ws->Cells(1, 1).SetValue("短");
    ws->Cells(2, 1).SetValue("一个很长的部门名称");
    ws->Columns(1).AutoFit();
    EXPECT_GT(ws->Columns(1).ColumnWidth(), 18);
    EXPECT_LT(ws->Columns(1).ColumnWidth(), 25);
}

// Identifiers are matched ignoring letter case, so a refused identifier asked in other case still
// fails, with 429. A factory that throws passes its error on, and reset restores the default
// registrations.
TEST(CreateObjectRegistry, RefusedIdentifiersFailWith429AndResetRestores) {
    auto& reg = ObjectRegistry::instance();
    reg.refuse("ET.Application");
    try {
        CreateObject("et.application");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 429);
    }
    EXPECT_NE(CreateObjectAs<KeyedCollection>("Scripting.Dictionary"), nullptr);
    EXPECT_THROW(CreateObjectAs<KeyedCollection>("Excel.Application"), AutomationError);
    reg.setFactory("KET.Application", []() -> std::shared_ptr<AutomationObject> {
        throw AutomationError(-2147467259, "未指定的错误");
    });
    EXPECT_THROW(CreateObject("KET.Application"), AutomationError);
    reg.reset();
    EXPECT_NE(CreateObjectAs<Application>("ET.Application"), nullptr);
}

}  // namespace

// The trimmed copy of a sheet's formats must equal the long way round (paste every format, then
// delete the rows), whatever the rows left out cut through: merges inside, across either edge
// or over the whole band, row and column formats, rows past the last one.
TEST_F(ObjectModel, PasteFormatsLeavingOutRowsEqualsPasteThenDelete) {
    // The merges sit in every relation to the left-out rows: across the top edge, inside, across
    // the bottom edge, over the whole band, and below it.
    ws->Cells(1, 1).SetValue(std::string("标题"));
    ws->GetRange("A1:D1").Merge();
    ws->GetRange("B3:B8").Merge();    // across the top edge of the band
    ws->GetRange("C6:C7").Merge();    // inside the band
    ws->GetRange("D9:D14").Merge();   // across the bottom edge
    ws->GetRange("E4:E13").Merge();   // over the whole band
    ws->GetRange("F15:G16").Merge();  // below
    for (int r = 1; r <= 20; ++r) {
        ws->Cells(r, 1 + r % 4).SetNumberFormat(r % 2 ? "0.00" : "@");
        ws->Cells(r, 2).SetValue(r);
        if (r % 3 == 0) ws->Rows(r).SetRowHeight(10 + r);
    }
    ws->Rows(7).SetNumberFormat("yyyy/m/d");
    ws->Columns(3).SetColumnWidth(21);
    ws->Columns(8).SetNumberFormat("0%");
    ws->Cells(30, 9).SetFontBold(true);

    struct Case { int at, count; };
    // The cases include a count of 0, which the long way skips, and bands that reach past the last
    // used row.
    for (Case c : {Case{5, 6}, Case{1, 3}, Case{2, 0}, Case{19, 40}, Case{40, 5}, Case{3, 11}}) {
        Worksheet* longWay = book->Worksheets().AddAfter(ws);
        ws->Cells().Copy();
        longWay->GetRange("A1").PasteSpecial(xlPasteFormats, xlPasteSpecialOperationNone, false, false);
        if (c.count > 0) longWay->Rows(c.at).Resize(c.count, 1).EntireRow().Delete();
        Worksheet* trimmed = book->Worksheets().AddAfter(ws);
        trimmed->PasteFormatsLeavingOutRows(*ws, c.at, c.count);

        const auto& a = longWay->data();
        const auto& b = trimmed->data();
        SCOPED_TRACE("rows " + std::to_string(c.at) + " +" + std::to_string(c.count));
        ASSERT_EQ(a.rowCount(), b.rowCount());
        for (int r = 1; r <= a.rowCount(); ++r) {
            const auto* x = a.row(r);
            const auto* y = b.row(r);
            ASSERT_EQ(x == nullptr, y == nullptr) << r;
            if (!x) continue;
            EXPECT_EQ(x->height, y->height) << r;
            EXPECT_EQ(x->flags, y->flags) << r;
            EXPECT_EQ(x->style, y->style) << r;
            ASSERT_EQ(x->cells.size(), y->cells.size()) << r;
            for (std::size_t i = 0; i < x->cells.size(); ++i) {
                EXPECT_EQ(x->cells[i].col, y->cells[i].col) << r;
                EXPECT_EQ(x->cells[i].style, y->cells[i].style) << r;
                // The trimmed copy carries formats only, never values.
                EXPECT_FALSE(y->cells[i].holdsValue()) << r;
            }
        }
        ASSERT_EQ(a.columnRecordCount(), b.columnRecordCount());
        for (int col = 1; col <= a.columnRecordCount(); ++col) EXPECT_TRUE(*a.column(col) == *b.column(col)) << col;
        auto merges = [](const lorvane::sheet::SheetData& s) {
            std::vector<std::array<int, 4>> out;
            for (const auto& m : s.merges) out.push_back({m.row1, m.col1, m.row2, m.col2});
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(merges(a), merges(b));
        // Alerts are switched off so that deleting the two helper sheets asks nothing, then
        // switched back on.
        app->SetDisplayAlerts(false);
        longWay->Delete();
        trimmed->Delete();
        app->SetDisplayAlerts(true);
    }
    // Only into an empty sheet.
    EXPECT_THROW(ws->PasteFormatsLeavingOutRows(*ws, 2, 1), AutomationError);
}

// The engine's failures reach the object model's callers as its own errors, number and text kept.
TEST_F(ObjectModel, EngineFailuresComeOutAsAutomationErrors) {
    app->SetDisplayAlerts(false);
    sheet::TempFolder dir;
    const std::string notABook = dir.path() + "/不是工作簿.xlsx";
    std::ofstream(notABook) << "只是一段文字";
    ws->Cells(1, 1).SetValue(Variant(1.0));
    // Each case expects its own error number and a description that names the file, folder or
    // extension involved.
    const std::vector<std::tuple<const char*, std::function<void()>, int, std::string>> cases = {
        {"missing", [&] { app->Workbooks().Open(dir.path() + "/没有.xlsx"); }, errc::kFileNotFound, "没有.xlsx"},
        {"damaged", [&] { app->Workbooks().Open(notABook); }, errc::kBadFile, "不是工作簿.xlsx"},
        {"no folder", [&] { book->SaveAs(dir.path() + "/无此文件夹/结果.xlsx"); }, errc::kPathNotFound, "无此文件夹"},
        {"read only", [&] { book->SaveCopyAs(dir.path() + "/结果.csv"); }, errc::kInvalidCall, ".csv"},
    };
    for (const auto& [what, call, number, named] : cases) {
        try {
            call();
            ADD_FAILURE() << what << ": no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), number) << what;
            EXPECT_NE(e.description().find(named), std::string::npos) << what << ": " << e.description();
        }
    }
}

// The window shows colours resolved here: theme slots and palette entries to RGB, tints in HSL
// as the grid's toolkit computes them, fills by their pattern, automatic as no colour.
TEST_F(ObjectModel, ShownFormatResolvesColours) {
    // Each row pairs a base colour and a tint with the RGB the window must show. The row with a
    // zero tint leaves its colour unchanged.
    const struct { std::uint32_t rgb; double tint; std::uint32_t shown; } tints[] = {
        {0x4472C4, 0.39997558519241921, 0x8FAADC}, {0x4472C4, -0.249977111117893, 0x2F5597},
        {0xFFFFFF, -0.499984740745262, 0x808080},  {0x000000, 0.5, 0x808080},
        {0xED7D31, 0.79998168889431442, 0xFBE5D6}, {0x44546A, -0.1, 0x3D4C5F},
        {0x123456, 0.0, 0x123456},
    };
    for (const auto& t : tints) EXPECT_EQ(tinted(t.rgb, t.tint), t.shown) << std::hex << t.rgb << " " << t.tint;
    // Palette entries 10 and 64 resolve to colours, while 66 has none.
    EXPECT_EQ(paletteColor(10), 0xFF0000u);
    EXPECT_EQ(paletteColor(64), 0x000000u);
    EXPECT_EQ(paletteColor(66), std::nullopt);

    using Kind = sheet::Color::Kind;
    sheet::CellFormat f;
    f.numberFormat = "0.00%";
    // This is the same tint as the first table row, so the expected font colour below is that
    // row's result.
    f.font.color = {Kind::Theme, 4, 0.39997558519241921};  // accent1
    f.fill = {"gray125", {Kind::Indexed, 10, 0}, {Kind::Auto, 0, 0}, {}};
    f.border.top = {"mediumDashed", {Kind::Rgb, 0xFF00FF00, 0}};
    f.border.left = {"slantDashDot", {}};
    f.alignment.horizontal = "centerContinuous";
    f.alignment.vertical = "top";
    const ShownFormat shown = SheetView(ws).format(book->data().styles.intern(f));
    EXPECT_EQ(shown.numberFormat, "0.00%");
    EXPECT_EQ(shown.fontColor, 0x8FAADCu);
    EXPECT_EQ(shown.fillColor, 0xFF0000u);  // an automatic background: the pattern's colour
    EXPECT_EQ(shown.top.line, ShownEdge::Line::MediumDashed);
    EXPECT_EQ(shown.top.color, 0x00FF00u);
    EXPECT_EQ(shown.left.line, ShownEdge::Line::SlantDashDot);
    EXPECT_EQ(shown.left.color, std::nullopt);
    EXPECT_EQ(shown.bottom.line, ShownEdge::Line::None);
    EXPECT_EQ(shown.horizontal, ShownFormat::Horizontal::CenterAcross);
    EXPECT_EQ(shown.vertical, ShownFormat::Vertical::Top);
    // A solid pattern with an automatic foreground shows no fill colour. A view with no sheet
    // shows none either.
    f.fill.pattern = "solid";
    f.fill.fg = {Kind::Auto, 0, 0};
    EXPECT_EQ(SheetView(ws).format(book->data().styles.intern(f)).fillColor, std::nullopt);
    EXPECT_EQ(SheetView(nullptr).format(0).fillColor, std::nullopt);
}
