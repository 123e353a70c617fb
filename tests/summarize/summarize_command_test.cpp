// `lorvane summarize-sheets` on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "summarize/SummarizeCommand.h"
#include "support/CommandCapture.h"

namespace lorvane::summarize {
namespace {

namespace fs = std::filesystem;

class SummarizeCommand : public ::testing::Test {
protected:
    fs::path dir, source;
    // Output captured from the last command() call; each call overwrites both.
    std::string out, err;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("summarize_cmd_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first keeps files left by an earlier run with the same pid and test name out of
        // folder-wide summaries.
        fs::remove_all(dir);
        fs::create_directories(dir);
        source = dir / "部门.xlsx";
        auto app = CreateObjectAs<Application>("Excel.Application");
        Workbook* b = app->Workbooks().Add();
        Sheets& sheets = b->Worksheets();
        sheets(1)->SetName("甲");
        // 乙 is placed after 甲, so in every summary 甲's rows come first.
        sheets.AddAfter(sheets(1))->SetName("乙");
        for (Worksheet* ws : sheets) {
            ws->Cells(1, 1).SetValue(Variant("姓名"));
            ws->Cells(1, 2).SetValue(Variant("金额"));
            for (int r = 2; r <= 3; ++r) {
                // For example, 甲 gets 甲2 / 2 and 甲3 / 3.
                ws->Cells(r, 1).SetValue(Variant(ws->Name() + std::to_string(r)));
                ws->Cells(r, 2).SetValue(Variant(double(r)));
            }
            // Row 4 counts as footer only when footer rows are asked for; otherwise it is read as
            // data.
            ws->Cells(4, 1).SetValue(Variant("制表：" + ws->Name()));
        }
        b->SaveAs(source.string(), xlOpenXMLWorkbook);
        // Closed without saving again, so the file on disk is exactly what SaveAs wrote.
        b->Close(false);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the command in-process through the capture helper and returns its exit status.
    int command(std::vector<std::string> args) {
        auto c = lorvane::testing::runCommand(&runSummarizeCommand, std::move(args));
        out = c.out;
        err = c.err;
        return c.status;
    }
    static std::string bytes(const fs::path& p) { return lorvane::testing::fileBytes(p.string()); }
};

// With one title row, one footer row kept and the footer taken from the first sheet, the summary
// reads: header in row 1, then 甲2, 甲3, 乙2 and 乙3 (row 5), then the kept footer 制表：甲 in row 6.
TEST_F(SummarizeCommand, WritesTheSummaryElsewhereAndLeavesTheSourceAlone) {
    const std::string before = bytes(source);
    const fs::path result = dir / "结果.xlsx";
    ASSERT_EQ(command({"summarize-sheets", source.string(), "--title-rows", "1", "--footer-rows", "1", "--keep-footer",
                       "--summary-sheet", "总表", "--output", result.string()}),
              0)
        << err;
    // The summary is written to --output, so the source file's bytes must stay identical.
    EXPECT_EQ(bytes(source), before);
    EXPECT_EQ(out, result.string() + "\n");
    // rfind at position 0 checks that stderr begins with the completion report.
    EXPECT_EQ(err.rfind("汇总完成，运行总时间：", 0), 0u) << err;
    auto app = CreateObjectAs<Application>("Excel.Application");
    Worksheet* summary = app->Workbooks().Open(result.string())->Worksheets().Find("总表");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Cells(5, 1).Value(), Variant("乙3"));
    EXPECT_EQ(summary->Cells(6, 1).Value(), Variant("制表：甲"));

    // With no footer rows, 甲 yields rows 2–4 (制表：甲 included), so 乙's first row lands in row 5.
    // Column A holds the source sheet name, which shifts the data to column B.
    ASSERT_EQ(command({"summarize-sheets", source.string(), "--title-rows", "1", "--add-source", "sheet", "--output",
                       (dir / "来源.xlsx").string()}),
              0)
        << err;
    summary = app->Workbooks().Open((dir / "来源.xlsx").string())->Worksheets().Find("汇总表");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Cells(1, 1).Value(), Variant("来源工作表"));
    EXPECT_EQ(summary->Cells(5, 1).Value(), Variant("乙"));
    EXPECT_EQ(summary->Cells(5, 2).Value(), Variant("乙2"));  // no footer rows given: 制表 is a row of 甲
}

TEST_F(SummarizeCommand, RefusalsAndMistakesExitNonZero) {
    const std::string before = bytes(source);
    const std::string file = source.string(), output = (dir / "o.xlsx").string();
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    // Exit 2 marks bad or missing options. Exit 1 marks requests refused by the summary itself,
    // such as an output onto the source, an existing or absent sheet name, a bad key column, no
    // data, or a missing file.
    const Case cases[] = {
        {{"summarize-sheets", file, "--output", output}, 2, "--title-rows"},
        {{"summarize-sheets", file, "--title-rows", "1"}, 2, "--output"},
        {{"summarize-sheets", file, "--title-rows", "1", "--keep-footer", "--output", output}, 2, "--footer-rows"},
        {{"summarize-sheets", file, "--title-rows", "1", "--output", file}, 1, "不能保存在源文件"},
        {{"summarize-sheets", file, "--title-rows", "1", "--summary-sheet", "甲", "--output", output}, 1, "已经有名为“甲”"},
        {{"summarize-sheets", file, "--title-rows", "1", "--replace", "--output", output}, 1, "没有名为“汇总表”"},
        {{"summarize-sheets", file, "--title-rows", "1", "--key", "XFE", "--output", output}, 1, "不是工作表中的列"},
        {{"summarize-sheets", file, "--title-rows", "0", "--output", output}, 1, "没有找到有数据的工作表"},
        {{"summarize-sheets", file, "--title-rows", "1", "--add-source", "book", "--output", output}, 2, "--add-source 只能是 sheet"},
        {{"summarize-sheets", (dir / "无.xlsx").string(), "--title-rows", "1", "--output", output}, 1, "找不到"},
    };
    // Every case must fail with its message on stderr and nothing on stdout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(command(c.args), c.rc);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(bytes(source), before);
    // No failing case may create the output file.
    EXPECT_FALSE(fs::exists(output));
}

// A folder summarized from any file in it; the result may not land in that folder.
TEST_F(SummarizeCommand, SummarizeBooksReadsTheFolderOfTheFileGiven) {
    // The result goes into a subfolder, which is allowed; only the summarized folder itself is
    // refused.
    fs::create_directories(dir / "结果");
    const fs::path result = dir / "结果" / "汇总.xlsx";
    const std::string before = bytes(source);
    // summarize-books reads sheet 2 (乙) of the single workbook in the folder: 乙2 in row 2, 乙3 in
    // row 3, and 制表：乙 in row 4.
    ASSERT_EQ(command({"summarize-books", source.string(), "--sheet-number", "2", "--title-rows", "1", "--output",
                       result.string()}),
              0)
        << err;
    EXPECT_EQ(out, result.string() + "\n");
    EXPECT_EQ(bytes(source), before);
    auto app = CreateObjectAs<Application>("Excel.Application");
    Worksheet* summary = app->Workbooks().Open(result.string())->Worksheets()(1);
    EXPECT_EQ(summary->Name(), "汇总表");
    EXPECT_EQ(summary->Cells(3, 1).Value(), Variant("乙3"));
    EXPECT_EQ(summary->Cells(4, 1).Value(), Variant("制表：乙"));  // no footer rows given: the row is data

    // Writing the result into the folder being summarized is refused with exit 1.
    EXPECT_EQ(command({"summarize-books", dir.string(), "--sheet-number", "2", "--output", (dir / "汇总.xlsx").string()}), 1);
    EXPECT_NE(err.find("不能保存在被汇总的文件夹"), std::string::npos) << err;
    EXPECT_EQ(command({"summarize-books", dir.string(), "--sheet-number", "0", "--output", result.string()}), 1);
    EXPECT_NE(err.find("工作表号"), std::string::npos) << err;
    // Without --sheet-number the arguments are rejected with exit 2.
    EXPECT_EQ(command({"summarize-books", dir.string(), "--output", result.string()}), 2);
    EXPECT_EQ(command({"summarize-books", dir.string(), "--sheet-number", "2", "--add-source", "all", "--output",
                       result.string()}),
              2);
    EXPECT_NE(err.find("book、sheet 或 both"), std::string::npos) << err;

    // A folder that does not exist is refused, never taken for the folder above it.
    const std::string written = bytes(result);
    EXPECT_EQ(command({"summarize-books", (dir / "无").string(), "--sheet-number", "2", "--output", result.string()}), 1);
    EXPECT_NE(err.find("找不到"), std::string::npos) << err;
    EXPECT_EQ(bytes(result), written);
}

}  // namespace
}  // namespace lorvane::summarize
