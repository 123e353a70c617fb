// What every operation's result keeps of the cells it copies, on a payroll made the way users
// make theirs: each value with its own type, and the look of cells in the source's default
// format, which is not the engine's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/CreateObject.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "compare/CompareCommand.h"
#include "extract/ExtractCommand.h"
#include "split/SplitCommand.h"
#include "spreadsheet/BookData.h"
#include "summarize/SummarizeCommand.h"
#include "support/CommandCapture.h"
#include "support/ScratchDir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;

// Pairs the kind of value with its text, so a number 42 and the text "42" give different strings
// and a type lost in copying fails the comparison. The names are picked by the integer value of
// v.type(), so their order has to follow the order of that type's values.
std::string describe(const Variant& v) {
    static const char* kinds[] = {"empty", "number", "text", "boolean", "date", "error"};
    return std::string(kinds[static_cast<int>(v.type())]) + " " + convert::toText(v);
}

// Row 3 of the payroll, the first data row; column G holds a number in a cell formatted as text.
std::vector<Variant> firstRow() {
    // The values a result's row 3 must hold, each with its own kind: department text, "007" and
    // the ID as texts (their columns B and C are formatted as text in the source), a number, a
    // date, a boolean, and 42 as a number in G.
    return {"销售部", "007", "110101199001011234", 1001, Variant::date(2024, 1, 5), true, 42};
}

// Each test gets a fresh scratch folder holding the payroll, a one-row roster and a folder with
// one copy of the payroll.
class CopiedCells : public ::testing::Test {
protected:
    testing::ScratchDir scratch{"copied-cells"};
    fs::path master = scratch.dir() / "工资表.xlsx";

    void SetUp() override {
        auto app = CreateObjectAs<Application>("Excel.Application");
        Workbook* book = app->Workbooks().Add();
        // The source's default look is set to Calibri 12 before any cell is written, so a result
        // showing another default font has taken the engine's look instead of the source's.
        sheet::CellFormat normal;
        normal.font.name = "Calibri";
        normal.font.size = 12;
        book->data().styles.setDefault(normal);
        Worksheet* ws = book->GetSheets()(1);
        ws->SetName("总表");
        // B3:C5 get the text format before their values are written.
        ws->GetRange("B3:C5").SetNumberFormat("@");
        // Row r of this list lands on sheet row r + 1: a title on row 1, headers on row 2, data on
        // rows 3 to 5 and a footer on row 6, matching "--title-rows 2" and "--footer-rows 1" in
        // the cases.
        const std::vector<std::vector<Variant>> rows = {
            {"2024年工资表"},
            {"部门", "工号", "身份证号", "金额", "日期", "在职", "备注"},
            firstRow(),
            {"财务部", "012", "110101199202022345", 2500.5, Variant::date(2024, 2, 1), false, 43},
            {"销售部", "020", "110101199303033456", 800, Variant::date(2024, 3, 1), true, 44},
            {"制表人：赵"}};
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                ws->Cells(static_cast<int>(r) + 1, static_cast<int>(c) + 1).SetValue(rows[r][c]);
        // G gets the text format only after its numbers are written, so those cells hold numbers
        // in text-formatted cells.
        ws->GetRange("G3:G5").SetNumberFormat("@");
        book->SaveAs(master.string(), 51);

        // The roster's one ID equals row 3's ID, so the compare case in "found" mode has row 3's
        // record to copy.
        Workbook* roster = app->Workbooks().Add();
        roster->GetSheets()(1)->SetName("名册");
        roster->GetSheets()(1)->Cells(1, 1).SetValue("身份证号");
        roster->GetSheets()(1)->Cells(2, 1).SetValue("110101199001011234");
        roster->SaveAs(scratch.path("名册.xlsx"), 51);
        // summarize-books reads a folder, so the payroll is copied into one of its own.
        fs::create_directories(scratch.dir() / "各分公司");
        fs::copy_file(master, scratch.dir() / "各分公司" / "一分公司.xlsx");
    }
};

TEST_F(CopiedCells, EveryResultKeepsTypesAndTheSourcesDefaultLook) {
    const std::string file = master.string(), out = scratch.path("结果.xlsx");
    struct Case {
        int (*entry)(int, char**);
        std::vector<std::string> args;
        std::string result, sheet;
    };
    // Each case names the entry point, its arguments, the file it writes and the sheet holding the
    // copied rows; split-books writes one book per key into a folder of its own instead of the
    // output file.
    const Case cases[] = {
        {&split::runSplitCommand,
         {"split-sheets", file, "--sheet", "总表", "--key", "A", "--title-rows", "2", "--footer-rows", "1", "--output", out},
         out, "销售部"},
        {&split::runSplitCommand,
         {"split-books", file, "--sheet", "总表", "--key", "A", "--title-rows", "2", "--footer-rows", "1"},
         scratch.path("分表/销售部.xlsx"), "销售部"},
        {&summarize::runSummarizeCommand,
         {"summarize-sheets", file, "--title-rows", "2", "--footer-rows", "1", "--output", out}, out, "汇总表"},
        {&summarize::runSummarizeCommand,
         {"summarize-books", scratch.path("各分公司"), "--sheet-number", "1", "--title-rows", "2", "--footer-rows", "1",
          "--output", out},
         out, "汇总表"},
        {&extract::runExtractCommand,
         {"extract", file, "--sheet", "总表", "--title-rows", "2", "--columns", "A,B,C,D,E,F,G", "--method", "values",
          "--output", out},
         out, "总表提取表"},
        {&extract::runExtractCommand,
         {"extract", file, "--sheet", "总表", "--title-rows", "2", "--columns", "A,B,C,D,E,F,G", "--method", "delete",
          "--output", out},
         out, "总表提取表"},
        {&compare::runCompareCommand,
         {"compare", file, "--sheet1", "总表", "--title-rows1", "2", "--key1", "C", "--footer-rows1", "1", "--book2",
          scratch.path("名册.xlsx"), "--sheet2", "名册", "--title-rows2", "1", "--key2", "A", "--mode", "found", "--output", out},
         out, "对比结果“存在”数据"},
    };
    for (const Case& c : cases) {
        // The pointer difference gives the case's index, so a failure names both the command and
        // which of the two split or extract cases ran.
        SCOPED_TRACE(c.args[0] + " " + std::to_string(&c - cases));
        // Removing the output first keeps a file left by the previous case from passing for this
        // one.
        fs::remove(out);
        auto ran = testing::runCommand(c.entry, c.args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        auto app = CreateObjectAs<Application>("Excel.Application");
        Workbook* book = app->Workbooks().Open(c.result);
        Worksheet* ws = book->Worksheets().Find(c.sheet);
        ASSERT_NE(ws, nullptr);
        const std::vector<Variant> expected = firstRow();
        for (int col = 1; col <= static_cast<int>(expected.size()); ++col)
            EXPECT_EQ(describe(ws->Cells(3, col).Value()), describe(expected[static_cast<std::size_t>(col) - 1])) << col;
        // D3 holds a number in a cell that was never formatted as text, so it must not come out
        // text-formatted; B3, which was, must keep the format.
        EXPECT_NE(ws->Cells(3, 4).NumberFormat(), "@");
        EXPECT_EQ(ws->Cells(3, 2).NumberFormat(), "@");  // formatted as text in the source
        // D3's style is looked up in the result's own style table, so the font checked is what the
        // result will show.
        const sheet::Font& font = book->data().styles.at(ws->data().styleAt(3, 4)).font;
        EXPECT_EQ(font.name, "Calibri");
        EXPECT_EQ(font.size, 12);
    }
}

}  // namespace
}  // namespace lorvane
