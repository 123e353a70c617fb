// `lorvane compare` and `lorvane fill` on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "CompareTestSupport.h"
#include "compare/CompareCommand.h"
#include "support/CommandCapture.h"
#include "support/Corpus.h"

namespace lorvane::compare {
namespace {

namespace fs = std::filesystem;
using testing::Texts;
using Strings = std::vector<std::string>;

// Each test gets its own directory, named from the process id and the test name and cleared first.
// The fixture writes file1 (表一 and 表二) and, in a second application, file2 (参照).
class CompareCommand : public testing::TwoTableFixture {
protected:
    fs::path dir, file1, file2;
    std::string out, err;

    void SetUp() override {
        TwoTableFixture::SetUp();
        dir = fs::temp_directory_path() /
              ("compare_cmd_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file1 = dir / "名单.xlsx";
        file2 = dir / "参照.xlsx";
        // Table one has a title line above its header and a footer line below its keys. That is
        // why base passes 2 title rows and 1 footer row, and why the data rows are 3 to 5.
        fill(one, {{"2024年名单"}, {"工号", "姓名", "部门"}, {"K1", "甲"}, {"K2", "乙"}, {"K3", "丙"}, {"制表人：赵"}});
        fill(two, {{"工号", "部门"}, {"K3", "财务"}, {"K1", "销售"}});
        book->SaveAs(file1.string(), 51);
        std::shared_ptr<Application> other = CreateObjectAs<Application>("Excel.Application");
        Workbook* b = other->Workbooks().Add();
        b->GetSheets()(1)->SetName("参照");
        fill(b->GetSheets()(1), {{"工号", "部门"}, {"K2", "后勤"}});
        b->SaveAs(file2.string(), 51);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the command through the capture and keeps its stdout and stderr for the checks that
    // follow.
    int command(std::vector<std::string> args) {
        auto c = lorvane::testing::runCommand(&runCompareCommand, std::move(args));
        out = c.out;
        err = c.err;
        return c.status;
    }
    // Outputs are opened in a separate application, so results are read back from the saved file.
    Workbook* open(const fs::path& p) { return reader->Workbooks().Open(p.string()); }
    std::shared_ptr<Application> reader = CreateObjectAs<Application>("Excel.Application");
    // Table 2 has no --book2 here, so it is 表二 of the same file. Its key is given by column
    // number. Indices 10 and 11 hold --sheet2 and 表二.
    std::vector<std::string> base(const char* name) {
        return {name, file1.string(), "--sheet1", "表一", "--title-rows1", "2", "--key1", "A", "--footer-rows1", "1",
                "--sheet2", "表二", "--title-rows2", "1", "--key2", "1"};
    }
};

TEST_F(CompareCommand, MarksInOneWorkbookAndReportsTheCounts) {
    // The input file must stay byte-for-byte the same, and stdout carries only the output path.
    // The counts go to stderr.
    const std::string before = lorvane::testing::fileBytes(file1.string());
    const fs::path result = dir / "结果.xlsx";
    auto args = base("compare");
    args.insert(args.end(), {"--output", result.string()});
    ASSERT_EQ(command(args), 0) << err;
    EXPECT_EQ(lorvane::testing::fileBytes(file1.string()), before);
    EXPECT_EQ(out, result.string() + "\n");
    EXPECT_NE(err.find("对比完成，运行总时间："), std::string::npos) << err;
    EXPECT_NE(err.find("存在 2 行，不存在 1 行。"), std::string::npos) << err;
    Workbook* saved = open(result);
    // Column 4 is the one after table one's used range. The footer in row 6 stays unmarked.
    EXPECT_EQ(column(saved->Worksheets()("表一"), 4, 3, 6), (Strings{"存在", "不存在", "存在", ""}));
}

TEST_F(CompareCommand, ExtractsAcrossTwoWorkbooks) {
    const fs::path result = dir / "结果.xlsx";
    auto args = base("compare");
    // --book2 and file2 replace --sheet2 表二 in place, and the sheet is given again after the
    // option list.
    args[10] = "--book2";
    args[11] = file2.string();
    args.insert(args.end(), {"--sheet2", "参照", "--mode", "both", "--output", result.string()});
    ASSERT_EQ(command(args), 0) << err;
    EXPECT_NE(err.find("存在 1 行，不存在 2 行。"), std::string::npos) << err;
    Workbook* saved = open(result);
    // The extracted sheets keep the title rows and the footer around the data rows. Only K2 of
    // table one is in 参照.
    EXPECT_EQ(column(saved->Worksheets()(kFoundSheet), 1, 1, 4), (Strings{"2024年名单", "工号", "K2", "制表人：赵"}));
    EXPECT_EQ(column(saved->Worksheets()(kNotFoundSheet), 1, 1, 5), (Strings{"2024年名单", "工号", "K1", "K3", "制表人：赵"}));
}

TEST_F(CompareCommand, FillsACopyOfTableOne) {
    const fs::path result = dir / "结果.xlsx";
    auto args = base("fill");
    args.insert(args.end(), {"--fill-columns", "C", "--source-columns", "B", "--output", result.string()});
    ASSERT_EQ(command(args), 0) << err;
    EXPECT_NE(err.find("填充完成，运行总时间："), std::string::npos) << err;
    Workbook* saved = open(result);
    EXPECT_EQ(column(saved->Worksheets()("表一（填充结果）"), 3, 3, 5), (Strings{"销售", "", "财务"}));
    // The fill works on a copy, so 表一 itself keeps column C empty.
    EXPECT_TRUE(saved->Worksheets()("表一")->Cells(3, 3).Value().isEmpty());
}

// The prices filled in flow into the order's formulas: the saved file carries the calculated
// amounts and total, as a reader that does not calculate (openpyxl) sees them.
TEST_F(CompareCommand, FilledValuesReachTheFormulasOfTheSavedFile) {
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    Workbook* b = reader->Workbooks().Add();
    Worksheet* orders = b->GetSheets()(1);
    orders->SetName("订单");
    // The prices are listed in a different order from the orders, so they must be matched by key.
    // That gives 3×6 = 18, 5×4.5 = 22.5 and a total of 40.5. The 合计 row is the footer row.
    fill(orders, {{"商品", "数量", "单价", "金额"}, {"苹果", 3}, {"梨", 5}, {"合计"}});
    for (int r = 2; r <= 3; ++r) orders->Cells(r, 4).SetFormula("=B" + std::to_string(r) + "*C" + std::to_string(r));
    orders->Cells(4, 4).SetFormula("=SUM(D2:D3)");
    Worksheet* prices = b->Worksheets().AddAfter(orders);
    prices->SetName("价格");
    fill(prices, {{"商品", "单价"}, {"梨", 4.5}, {"苹果", 6}});
    const fs::path orderFile = dir / "订单.xlsx", result = dir / "结果.xlsx";
    b->SaveAs(orderFile.string(), 51);
    ASSERT_EQ(command({"fill", orderFile.string(), "--sheet1", "订单", "--title-rows1", "1", "--key1", "A", "--footer-rows1", "1",
                       "--fill-columns", "C", "--sheet2", "价格", "--title-rows2", "1", "--key2", "A", "--source-columns", "B",
                       "--output", result.string()}),
              0)
        << err;
    const fs::path listing = dir / "values.txt";
    // With data_only=True, openpyxl reads the values cached in the file, so the saved file must
    // already hold the calculated results.
    const std::string py = "/usr/bin/python3 -c \"import openpyxl,sys; ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['订单（填充结果）']; "
                           "print([ws.cell(r, 4).value for r in range(2, 5)])\" '" + result.string() + "' > '" + listing.string() + "'";
    ASSERT_EQ(std::system(py.c_str()), 0);
    EXPECT_EQ(lorvane::testing::fileBytes(listing.string()), "[18, 22.5, 40.5]\n");
}

// Several key columns and loose keys reach the run; the counts say how many rows only the loose
// match found.
TEST_F(CompareCommand, KeyListsAndLooseKeys) {
    const fs::path result = dir / "结果.xlsx";
    auto args = base("compare");
    // --key1 and --key2 appear a second time, after base's single columns, as lists that repeat
    // the same column.
    args.insert(args.end(), {"--key1", "A,A", "--key2", "1,1", "--loose-keys", "--output", result.string()});
    ASSERT_EQ(command(args), 0) << err;
    EXPECT_NE(err.find(looseKeysNote(0)), std::string::npos) << err;
    EXPECT_NE(err.find("存在 2 行，不存在 1 行。"), std::string::npos) << err;
    Workbook* saved = open(result);
    EXPECT_EQ(column(saved->Worksheets()("表一"), 4, 3, 5), (Strings{"存在", "不存在", "存在"}));
    // The help text must mention the new option.
    EXPECT_NE(command({"compare", "--help"}), 1);
    EXPECT_NE(out.find("--loose-keys"), std::string::npos);
}

// --diff-columns: 部门, empty in table one, differs from table two on both found rows; the
// notes holding table two's values are in the file, for the engine and for openpyxl.
TEST_F(CompareCommand, DiffColumnsMarkAndListTheDifferences) {
    const fs::path result = dir / "差异.xlsx";
    auto args = base("compare");
    args.insert(args.end(), {"--diff-columns", "C", "--output", result.string()});
    // Column C of table one, 部门, is blank, while table two holds 销售 and 财务 for the found keys K1
    // and K3.
    ASSERT_EQ(command(args), 0) << err;
    EXPECT_NE(err.find("标记了 2 个与第二个表格不同的单元格"), std::string::npos) << err;
    Workbook* saved = open(result);
    Worksheet* list = saved->Worksheets().Find("对比结果“差异”数据");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(textsOf(list, 4), (Texts{{"关键字", "列标题", "表格一的值", "表格二的值"}, {"K1", "部门", "", "销售"}, {"K3", "部门", "", "财务"}}));
    // Differing cells are filled with 0xFFC7CE, and each gets a note with table two's value. Row 4
    // (K2, not found) gets neither.
    EXPECT_EQ(saved->Worksheets()("表一")->Cells(3, 3).InteriorColor(), 0xFFC7CE);
    EXPECT_EQ(saved->Worksheets()("表一")->Cells(5, 3).CommentText(), "财务");
    EXPECT_EQ(saved->Worksheets()("表一")->Cells(4, 3).CommentText(), std::nullopt);
    // The engine checks above still run when openpyxl is missing.
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    const char* script = "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1])['表一']\n"
                         "print([(c.coordinate, c.comment.text) for row in ws.iter_rows() for c in row if c.comment])\n";
    EXPECT_EQ(lorvane::testing::runPython(script, {result.string()}), "[('C3', '销售'), ('C5', '财务')]\n");
}

TEST_F(CompareCommand, RefusalsAndMistakesExitNonZeroAndWriteNothing) {
    const std::string before1 = lorvane::testing::fileBytes(file1.string());
    const std::string before2 = lorvane::testing::fileBytes(file2.string());
    const std::string o = (dir / "o.xlsx").string();
    // Builds the base arguments for the named command and adds the extra options for one case.
    auto with = [&](const char* name, std::vector<std::string> extra) {
        auto args = base(name);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    // Exit code 2 marks a bad or missing option. Code 1 marks refusals and failed runs.
    const Case cases[] = {
        {with("compare", {"--output", file1.string()}), 1, "不能保存在输入文件"},
        {with("compare", {"--book2", file2.string(), "--output", (dir / "参照").string()}), 1, "不能保存在输入文件"},
        {with("compare", {"--mode", "all", "--output", o}), 2, "--mode"},
        {with("compare", {}), 2, "--output"},
        {with("compare", {"--key1", "XFE", "--output", o}), 1, "不是工作表中的列"},
        {with("compare", {"--key1", "A,B", "--output", o}), 1, "两个表格的对比列要一样多"},
        {with("fill", {"--key1", "A,C", "--fill-columns", "C", "--source-columns", "B", "--output", o}), 1, "依据列要一样多"},
        {with("compare", {"--sheet1", "无此表", "--output", o}), 1, "没有名为“无此表”的工作表"},
        {with("compare", {"--book2", (dir / "无.xlsx").string(), "--output", o}), 1, "对比没有完成"},
        {with("compare", {"--output", (dir / "无此文件夹" / "o.xlsx").string()}), 1, "对比没有完成"},  // the save fails
        {with("fill", {"--fill-columns", "C,,E", "--source-columns", "B,C,D", "--output", o}), 1, "是空的"},
        {with("fill", {"--fill-columns", "C,D", "--source-columns", "B", "--output", o}), 1, "数量不能大于"},
        {with("fill", {"--source-columns", "B", "--output", o}), 2, "--fill-columns"},
    };
    // Whatever the failure, stdout stays empty, both inputs keep their bytes and o.xlsx is never
    // written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(command(c.args), c.rc);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(lorvane::testing::fileBytes(file1.string()), before1);
    EXPECT_EQ(lorvane::testing::fileBytes(file2.string()), before2);
    EXPECT_FALSE(fs::exists(o));
}

TEST_F(CompareCommand, HelpNamesBothCommands) {
    // Help asked for through fill still names both commands.
    EXPECT_EQ(command({"fill", "--help"}), 0);
    EXPECT_NE(out.find("lorvane compare"), std::string::npos);
    EXPECT_NE(out.find("lorvane fill"), std::string::npos);
}

}  // namespace
}  // namespace lorvane::compare
