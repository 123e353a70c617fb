// Pieces every run shares: name sets, the outcome texts, the folder listing and the scans of
// a sheet's real bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <unistd.h>

#include "automation/Application.h"
#include "automation/CreateObject.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"
#include "base/CellAddress.h"
#include "runs/FolderListing.h"
#include "runs/MemoryBudget.h"
#include "runs/NameSet.h"
#include "runs/RunFrame.h"
#include "runs/RunOutcome.h"
#include "support/ScriptedUi.h"
#include "runs/SheetScans.h"

namespace lorvane::runs {
namespace {

namespace fs = std::filesystem;

// insert returns the position given to an earlier name equal to the new one up to letter case, or
// -1 when the name is new. Full-width letters form names of their own, accented letters fold, and
// a trailing space makes a different name.
TEST(NameSets, IgnoreLetterCaseOnly) {
    NameSet names;
    EXPECT_EQ(names.insert("Abc", 0), -1);
    EXPECT_EQ(names.insert("aBC", 1), 0);
    EXPECT_EQ(names.insert("ＡＢＣ", 2), -1);  // full-width letters are other names...
    EXPECT_EQ(names.insert("ａｂｃ", 3), 2);   // ...that fold among themselves
    EXPECT_EQ(names.insert("Ärger", 4), -1);
    EXPECT_EQ(names.insert("ärger", 5), 4);
    EXPECT_EQ(names.insert("销售部", 6), -1);
    EXPECT_EQ(names.insert("销售部 ", 7), -1);
    EXPECT_EQ(names.find("ABC"), 0);
    EXPECT_EQ(names.find("xyz"), -1);
}

// QuietSwitches restores the application's switches when it is destroyed, even by an exception, to
// what they were before, not to fixed values.
TEST(RunFrame, SwitchesAsTheyWereAndTheNoticeGoneOnEveryPath) {
    auto app = CreateObjectAs<Application>("Excel.Application");
    app->SetDisplayAlerts(false);  // as the caller had them
    try {
        QuietSwitches quiet(*app);
        EXPECT_FALSE(app->ScreenUpdating());
        throw StopRequested();
    } catch (const std::exception& e) {
        // stopStatus maps a StopRequested to Cancelled and any other exception to Failed.
        EXPECT_EQ(stopStatus(e), RunOutcome::Status::Cancelled);
    }
    EXPECT_FALSE(app->DisplayAlerts());
    EXPECT_TRUE(app->ScreenUpdating());
    EXPECT_EQ(stopStatus(std::runtime_error("x")), RunOutcome::Status::Failed);

    // The scripted clock moves from 10 to 12 between start and end, so the finished run's text
    // reads 2 seconds.
    ScriptedUi ui;
    ui.clock = 10;
    RunOutcome done;
    {
        RunFrame frame(ui, "完成，运行总时间：");
        EXPECT_TRUE(ui.noticeVisible());
        ui.clock = 12;
        EXPECT_TRUE(frame.end(done));
    }
    RunOutcome refused = RunOutcome::refused("不行");
    {
        RunFrame frame(ui, "完成，运行总时间：");
        // A refused run ends with false, and the callback that would keep its result is not
        // called.
        EXPECT_FALSE(frame.end(refused, [](RunOutcome&) { ADD_FAILURE() << "kept a refused run"; }));
    }
    // A frame left by an exception must still take the notice away.
    try {
        RunFrame frame(ui, "");
        throw std::runtime_error("x");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(ui.noticeVisible());
    // Only the finished run's text and the refused run's message were shown; the frame left by the
    // exception added none.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"完成，运行总时间：2秒！", "不行"}));
}

TEST(RunTexts, ErrorsAndNameLists) {
    EXPECT_EQ(errorText(AutomationError(errc::kBadFile, "文件已损坏。")), "文件已损坏。");
    EXPECT_EQ(errorText(std::bad_alloc()), "内存不足。");
    // System errors in Chinese words, naming the file where there is one.
    const auto tooLong = std::make_error_code(std::errc::filename_too_long);
    // A filesystem error names the path it carries in the message.
    EXPECT_EQ(errorText(std::filesystem::filesystem_error("x", "/a/b.xlsx", tooLong)), "无法访问“/a/b.xlsx”：文件名太长。");
    EXPECT_EQ(errorText(std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels))),
              "系统错误（符号链接层数太多，可能是循环链接）。");
    EXPECT_EQ(nameList({"甲", "乙"}), "“甲”、“乙”");
    // With a limit of 2, the list shows two names and then the total count.
    EXPECT_EQ(nameList({"甲", "乙", "丙"}, 2), "“甲”、“乙”……等共 3 个");
    EXPECT_EQ(RunOutcome::refused("不行").status, RunOutcome::Status::Refused);
}

TEST(FolderListing, WorkbooksInNaturalNameOrderWithoutLockFiles) {
    EXPECT_TRUE(fileNameMatches("第03分公司.XLSX", "*.xls*"));
    EXPECT_TRUE(fileNameMatches("a.xls", "*.xls*"));
    EXPECT_TRUE(fileNameMatches("表一.xlsm", "表?.xls*"));
    EXPECT_FALSE(fileNameMatches("a.xl", "*.xls*"));
    EXPECT_FALSE(fileNameMatches("a.csv", "*.xls*"));
    // "?" stands for exactly one character, so the two characters "一二" do not match.
    EXPECT_FALSE(fileNameMatches("表一二.xlsx", "表?.xlsx"));

    fs::path dir = fs::temp_directory_path() / ("lorvane-listing-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A folder whose name looks like a workbook must not be listed.
    fs::create_directories(dir / "子文件夹.xlsx");
    // Made in an order of their own, so that neither creation nor hash order passes by chance.
    for (const char* name : {"第10分公司.xlsx", "~$一.xlsx", "第2分公司.xlsx", "b.XLS", ".~lock.二.XLS#", "第01分公司.xlsx",
                             ".隐藏.xlsx", "A.xlsx", "说明.txt", "第1分公司x.xlsx", "第100分公司.xlsx", "第03分公司.xlsx"})
        std::ofstream(dir / name) << "x";
    std::vector<std::string> names;
    for (const auto& p : listFolder(dir.string())) names.push_back(fs::path(p).filename().string());
    // Lock files beginning with "~$" or ".~lock.", hidden names beginning with a dot, the text
    // file and the folder are left out. Runs of digits sort by value: 03 falls after 2 and before
    // 10, and 100 comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"A.xlsx", "b.XLS", "第01分公司.xlsx", "第1分公司x.xlsx", "第2分公司.xlsx",
                                               "第03分公司.xlsx", "第10分公司.xlsx", "第100分公司.xlsx"}));
    // A missing folder throws kPathNotFound rather than giving an empty list.
    try {
        listFolder((dir / "没有").string());
        ADD_FAILURE();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), errc::kPathNotFound);
    }
    fs::remove_all(dir);
}

TEST(SheetScans, LastColumnAndRowOverTheRealBounds) {
    auto app = CreateObjectAs<Application>("Excel.Application");
    Worksheet* ws = app->Workbooks().Add()->GetSheets()(1);
    // The cells lie far beyond any default width or height, so the scans must reach the sheet's
    // real bounds.
    ws->Cells(1, 300).SetValue(Variant("IN"));
    ws->Cells(2, kMaxColumns).SetValue(Variant("XFD"));
    ws->Cells(70000, 2).SetValue(Variant(1.0));
    // A cell holding an empty text does not count as filled, so column 1 scans to 0.
    ws->Cells(70001, 1).SetValue(Variant(""));
    EXPECT_EQ(lastColumnInRow(*ws, 1), 300);
    EXPECT_EQ(lastColumnInRow(*ws, 2), kMaxColumns);
    EXPECT_EQ(lastColumnInRow(*ws, 3), 0);
    EXPECT_EQ(lastFilledRow(*ws, kMaxRows, 0, 2), 70000);
    EXPECT_EQ(lastFilledRow(*ws, kMaxRows, 0, 1), 0);
    // Starting the scan at row 69999 leaves row 70000 out of reach.
    EXPECT_EQ(lastFilledRow(*ws, 69999, 0, 2), 0);
}

}  // namespace
}  // namespace lorvane::runs

// A block of every cell of a sheet is refused before it is made, with a message; an ordinary
// one passes.
TEST(MemoryBudget, ABlockThatCannotFitIsRefusedBeforeItIsMade) {
    EXPECT_NO_THROW(lorvane::runs::checkBlockFits(100000, 20));
    EXPECT_NO_THROW(lorvane::runs::checkBlockFits(0, 16384));
    try {
        // 1048576 rows by 16384 columns is 17,179,869,184 values; checkBlockFits must refuse this
        // before allocating, and its message must start with "内存不足", which rfind at position 0
        // checks as a prefix.
        lorvane::runs::checkBlockFits(1048576, 16384);
        ADD_FAILURE() << "a block of 17 billion values was allowed";
    } catch (const lorvane::AutomationError& e) {
        EXPECT_EQ(e.description().rfind("内存不足", 0), 0u) << e.description();
    }
}
