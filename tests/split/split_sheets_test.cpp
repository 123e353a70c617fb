// The split into sheets, run headless on the real engine with scripted answers.
#include <gtest/gtest.h>

#include "SplitTestSupport.h"
#include "base/AutomationError.h"
#include "automation/Constants.h"
#include "split/SplitIntoSheets.h"
#include "support/MemoryLimit.h"
#include "support/MergeChecks.h"

namespace lorvane::split {
namespace {

using testing::Row;
using Texts = std::vector<std::vector<std::string>>;

// The exact and only message a finished run leaves. The run time is part of the text, so every run
// compared with it must report 0 seconds.
const std::string kDone = "拆分完成，运行总时间：0秒！";

// A fixture whose run goes through planning the way the confirmation window does. Its two checkers
// pin the end state of a finished run and of a refused run. book, master, app and ui come from
// SplitFixture, and the assertions read them after each run.
class SplitSheets : public testing::SplitFixture {
protected:
    // As the confirmation window does: the texts planned once, a refusal told before any run.
    runs::RunOutcome run(const SplitRequest& r) {
        SplitPlan plan;
        // planSplit fills plan and returns a refusal text only when the request cannot go ahead.
        // The refusal is shown once through ui.inform, which expectRefused later counts as the
        // only message.
        if (auto refusal = planSplit(r, *book, NameUse::Sheet, plan)) {
            ui.inform(*refusal);
            return runs::RunOutcome::refused(*refusal);
        }
        // Only a plan that passed planning reaches the run, so a refusal can never leave a
        // half-changed workbook.
        return runSplitIntoSheets(plan, *app, *book, ui);
    }

    // The run ended in a defined state: notice gone, switches back on, hand-over made.
    void expectSettled() {
        // One notice shown and then hidden means the run began and ended through its normal
        // close-down.
        EXPECT_EQ(ui.noticeShown, 1);
        EXPECT_FALSE(ui.noticeVisible());
        EXPECT_EQ(ui.exitsScheduled, 1);
        // Screen updating and alerts must be back on even after a failure or a stop, so a run may
        // switch them off only for its own duration.
        EXPECT_TRUE(app->ScreenUpdating());
        EXPECT_TRUE(app->DisplayAlerts());
        EXPECT_TRUE(book->isOpen());
    }
    // A refused split left the workbook as it was, and no run began: the user stays in the window.
    void expectRefused(const runs::RunOutcome& out, const std::vector<std::string>& sheetsBefore) {
        EXPECT_EQ(out.status, runs::RunOutcome::Status::Refused);
        EXPECT_EQ(sheetNames(), sheetsBefore);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, out.message);
        // No notice and no scheduled exit: planning alone rejected the request, and the user stays
        // in the confirmation window.
        EXPECT_EQ(ui.noticeShown, 0);
        EXPECT_EQ(ui.exitsScheduled, 0);
        EXPECT_TRUE(app->ScreenUpdating());
        EXPECT_TRUE(app->DisplayAlerts());
        EXPECT_TRUE(book->isOpen());
    }
};

TEST_F(SplitSheets, KeysInFirstSeenOrderAppendedAfterTheLastSheet) {
    // Sheets before and after the master show that new sheets go after the last sheet of the book,
    // not after the master.
    book->Worksheets().AddAfter(master)->SetName("备注");
    book->Worksheets().AddBefore(master)->SetName("说明");
    fill({{"部门", "姓名", "金额"}, {"B", "甲", 10}, {"A", "乙", 20}, {"B", "丙", 30}, {"C", "丁", 40}});
    runs::RunOutcome out = run(request("A", "1"));

    ASSERT_TRUE(out.ok()) << out.message;
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"说明", "总表", "备注", "B", "A", "C"}));
    // Rows keep master order within a key. Sheet B gets rows 2 and 4, each under the copied title
    // row.
    EXPECT_EQ(texts(book->Worksheets()("B"), 3), (Texts{{"部门", "姓名", "金额"}, {"B", "甲", "10"}, {"B", "丙", "30"}}));
    EXPECT_EQ(texts(book->Worksheets()("A"), 3), (Texts{{"部门", "姓名", "金额"}, {"A", "乙", "20"}}));
    EXPECT_EQ(texts(book->Worksheets()("C"), 3), (Texts{{"部门", "姓名", "金额"}, {"C", "丁", "40"}}));
    // texts shows "10", but the cell still holds the number, so values are copied, not their shown
    // text.
    EXPECT_EQ(book->Worksheets()("B")->Cells(2, 3).Value(), Variant(10));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kDone});
    EXPECT_EQ(app->ActiveSheet(), master);
    // The run leaves the workbook unsaved and the master active.
    EXPECT_FALSE(book->Saved());
    expectSettled();
}

TEST_F(SplitSheets, EmptyCellsAndTheText空GatherOnOneSheet) {
    // A truly empty cell, an empty string and the text 空 all share one key. The 空 sheet comes
    // second because row 2's empty cell is first seen after X.
    fill({{"序号", "部门"}, {1, "X"}, {2, Variant()}, {3, "空"}, {4, ""}, {5, "X"}});
    ASSERT_TRUE(run(request("B", "1")).ok());
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "X", "空"}));
    EXPECT_EQ(texts(book->Worksheets()("空"), 2), (Texts{{"序号", "部门"}, {"2", ""}, {"3", "空"}, {"4", ""}}));
}

TEST_F(SplitSheets, WithoutTitleRowsTheColumnsComeFromRows1To10) {
    for (int r = 1; r <= 12; ++r) {
        master->Cells(r, 1).SetValue(r % 2 ? "单" : "双");
        master->Cells(r, 2).SetValue(r);
    }
    master->Cells(5, 5).SetValue("E5");
    master->Cells(11, 7).SetValue("G11");
    // With no title rows, the columns to copy are taken from rows 1 to 10. E5 widens them to
    // column E, while G11 lies outside that search. Sheet 单 gets the odd rows 1, 3, 5, and so on,
    // so master row 5 lands on its row 3 and master row 11 on its row 6.
    ASSERT_TRUE(run(request("A", "0")).ok());
    Worksheet* odd = book->Worksheets()("单");
    EXPECT_EQ(odd->Cells(1, 2).Value(), Variant(1));  // no title: the first row is data
    EXPECT_EQ(odd->Cells(3, 5).Value(), Variant("E5"));
    EXPECT_EQ(odd->Cells(6, 7).Value(), Variant());  // column G lies beyond the columns found
    EXPECT_EQ(odd->UsedRange().rect().col2, 5);
}

TEST_F(SplitSheets, WithTitleRowsOnlyTheyGiveTheColumns) {
    fill({{"标题"}, {"部门", "姓名", "金额"}, {"A", "甲", 1, Variant(), "不带"}});
    // The title rows are at most three columns wide, so the value in column E of the data row is
    // not copied.
    ASSERT_TRUE(run(request("A", "2")).ok());
    Worksheet* a = book->Worksheets()("A");
    EXPECT_EQ(texts(a, 5), (Texts{{"标题", "", "", "", ""}, {"部门", "姓名", "金额", "", ""}, {"A", "甲", "1", "", ""}}));
}

TEST_F(SplitSheets, ColumnsBeyondIVAreFound) {
    fill({{"部门"}, {"A"}, {"B"}});
    master->Cells(1, 300).SetValue("第300列");
    master->Cells(3, 300).SetValue("远");
    // The key column is given as the number 1. The title cell in column 300 widens the copied
    // columns past column 256.
    ASSERT_TRUE(run(request("1", "1")).ok());
    EXPECT_EQ(book->Worksheets()("B")->Cells(2, 300).Value(), Variant("远"));
    EXPECT_EQ(book->Worksheets()("B")->Cells(1, 300).Value(), Variant("第300列"));
}

TEST_F(SplitSheets, EnteredMaxRowsCountsTheFooterRows) {
    fill({{"部门", "值"}});
    for (int r = 2; r <= 18; ++r) fill({{r % 3 ? "甲" : "乙", r}}, master, r);
    fill({{"尾", "制表人"}, {"尾", "审核"}}, master, 19);
    fill({{"丙", "表外"}}, master, 25);
    SplitRequest r = request("A", "1");
    // maxRows limits the table to rows 1 to 20, and the last 2 of those are the footer, so the
    // data end at row 18. Row 25 (丙) lies outside the table and makes no key, and the footer rows
    // make none either. Row 2 gives 甲 first because 2 % 3 is nonzero.
    r.maxRows = "20";
    r.footerFlag = "是";
    r.footerRows = "2";
    ASSERT_TRUE(run(r).ok());
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "甲", "乙"}));
}

TEST_F(SplitSheets, LastDataRowSkipsTheFooterAndEmptyTails) {
    fill({{"部门", "值", "备注"}, {"甲", 1}, {"乙", 2, "x"}, {"", Variant(), ""}, {"制表人：王", Variant(), "（签字）"}});
    SplitRequest r = request("A", "1");
    r.footerFlag = "是";
    r.footerRows = "1";
    ASSERT_TRUE(run(r).ok());
    // Row 4 holds only empty texts: the data end at row 3, and the footer row is no key.
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "甲", "乙"}));
}

TEST_F(SplitSheets, KeptFooterGoesRightBelowEachKeysRows) {
    // The taller row 5 is the first footer row. It lands at row 4 on 甲 (title, two data rows,
    // footer) and at row 3 on 乙.
    fill({{"部门", "值"}, {"甲", 1}, {"乙", 2}, {"甲", 3}, {"制表人：王", Variant()}, {"审核：李", "（签字）"}});
    master->Rows(5).SetRowHeight(30);
    SplitRequest r = request("A", "1");
    r.footerFlag = "是";
    r.footerRows = "2";
    r.keep = "是";
    ASSERT_TRUE(run(r).ok());
    Worksheet* a = book->Worksheets()("甲");
    EXPECT_EQ(texts(a, 2), (Texts{{"部门", "值"}, {"甲", "1"}, {"甲", "3"}, {"制表人：王", ""}, {"审核：李", "（签字）"}}));
    EXPECT_EQ(a->Rows(4).RowHeight(), 30);  // the footer row's format came up with it
    Worksheet* b = book->Worksheets()("乙");
    EXPECT_EQ(texts(b, 2), (Texts{{"部门", "值"}, {"乙", "2"}, {"制表人：王", ""}, {"审核：李", "（签字）"}}));
    EXPECT_EQ(b->Rows(3).RowHeight(), 30);
}

TEST_F(SplitSheets, KeepWithoutFooterWritesNoFooterAndRemovesTheRowsBelow) {
    fill({{"部门", "值"}, {"甲", 1}, {"乙", 2}, {"制表人：王"}});
    master->GetRange("A1:B4").Borders().SetLineStyle(xlContinuous);
    SplitRequest r = request("A", "1");
    // Without a declared footer, keep has nothing to write. The rows below each key's data are
    // still cleared.
    r.keep = "是";  // 表底文字 stays "否"
    ASSERT_TRUE(run(r).ok());
    Worksheet* a = book->Worksheets()("甲");
    EXPECT_EQ(texts(a, 2), (Texts{{"部门", "值"}, {"甲", "1"}}));
    EXPECT_EQ(a->UsedRange().rect().row2, 2);  // the formatted rows below are gone too
    // The footer row is a key of its own here, as the table was described without a footer.
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "甲", "乙", "制表人：王"}));
}

TEST_F(SplitSheets, AKeyOwningEveryRowKeepsEveryRow) {
    // The one key takes rows 2 to 4, so nothing below the table is left to remove, and row 4's
    // borders must survive.
    fill({{"部门", "值"}, {"甲", 1}, {"甲", 2}, {"甲", 3}});
    master->GetRange("A1:B4").Borders().SetLineStyle(xlContinuous);
    ASSERT_TRUE(run(request("A", "1")).ok());
    Worksheet* a = book->Worksheets()("甲");
    EXPECT_EQ(texts(a, 2), (Texts{{"部门", "值"}, {"甲", "1"}, {"甲", "2"}, {"甲", "3"}}));
    EXPECT_EQ(a->Cells(4, 2).Borders().LineStyle(), xlContinuous);
}

TEST_F(SplitSheets, AMasterWithoutDataRowsAddsAndDeletesNothing) {
    // Both used rows are title rows, so there are no keys. The sheet named like the header cell 部门
    // stays, and the completion message still appears.
    fill({{"标题"}, {"部门", "值"}});
    book->Worksheets().AddAfter(master)->SetName("部门");
    ASSERT_TRUE(run(request("A", "2")).ok());
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "部门"}));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kDone});
    expectSettled();
}

// Counts the confirmation requests for deleting a sheet and declines each one. A run that asked
// this service could not delete anything.
struct DeleteRecorder : AlertService {
    int asked = 0;
    bool confirmDeleteSheet(const std::string&) override {
        ++asked;
        return false;
    }
};

// The second run changes row 3 from 乙 to 丙 and row 4's value to 30. The keys become 甲 and 丙.
TEST_F(SplitSheets, ASecondRunReplacesTheSheetsOfTheFirst) {
    auto alerts = std::make_shared<DeleteRecorder>();
    app->setAlertService(alerts);
    fill({{"部门", "值"}, {"甲", 1}, {"乙", 2}, {"甲", 3}});
    ASSERT_TRUE(run(request("A", "1")).ok());
    master->Cells(3, 1).SetValue("丙");
    master->Cells(4, 2).SetValue(30);
    ASSERT_TRUE(run(request("A", "1")).ok());
    // 甲 goes and comes back at the end; 乙 is no key any more and stays as it was.
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "乙", "甲", "丙"}));
    EXPECT_EQ(texts(book->Worksheets()("甲"), 2), (Texts{{"部门", "值"}, {"甲", "1"}, {"甲", "30"}}));
    // The old 甲 was deleted without a single confirmation request, and alerts are on again
    // afterwards.
    EXPECT_EQ(alerts->asked, 0);
    EXPECT_TRUE(app->DisplayAlerts());
}

TEST_F(SplitSheets, OldSheetsAreFoundRegardlessOfLetterCase) {
    fill({{"部门"}, {"abc"}});
    // The existing sheet ABC counts as the old sheet of key abc. It is replaced, so only one of
    // the two names remains.
    book->Worksheets().AddAfter(master)->SetName("ABC");
    ASSERT_TRUE(run(request("A", "1")).ok());
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "abc"}));
}

TEST_F(SplitSheets, ANumericKeyNamesItsSheetByItsText) {
    // 1001 appears twice and becomes one sheet named by its text. 2.5 keeps its decimal point in
    // the name.
    fill({{"工号"}, {1001}, {2.5}, {1001}});
    ASSERT_TRUE(run(request("A", "1")).ok());
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "1001", "2.5"}));
    EXPECT_EQ(texts(book->Worksheets()("1001"), 1), (Texts{{"工号"}, {"1001"}, {"1001"}}));
}

TEST_F(SplitSheets, TheNumber1001AndTheText1001AreRefusedTogether) {
    // The number in row 2 and the text in row 3 turn into the same sheet name. The refusal cites
    // the later row first and leaves the existing 甲 untouched.
    fill({{"工号"}, {1001}, {"1001"}, {"甲"}});
    book->Worksheets().AddAfter(master)->SetName("甲");
    runs::RunOutcome out = run(request("A", "1"));
    expectRefused(out, {"总表", "甲"});
    EXPECT_NE(out.message.find("“1001”（第3行）与“1001”（第2行）转成文字后相同"), std::string::npos) << out.message;
}

TEST_F(SplitSheets, KeysThatCannotNameASheetAreListedInOneRefusal) {
    // 32 characters long, one more than a sheet name may hold.
    const std::string longKey = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二";
    // Row by row: 好 is valid, row 3 contains a slash, row 4 is too long, row 5 contains a star,
    // rows 6 and 7 differ only in letter case, row 8 is a date and row 9 is an error value. All
    // the invalid ones must appear in one message.
    fill({{"部门"}, {"好"}, {"a/b"}, {longKey}, {"x*"}, {"Abc"}, {"aBC"}, {Variant::date(45296)}, {ErrorValue::NA}});
    book->Worksheets().AddAfter(master)->SetName("好");
    book->Worksheets()("好")->Cells(1, 1).SetValue("旧内容");
    runs::RunOutcome out = run(request("A", "1"));
    expectRefused(out, {"总表", "好"});
    for (const char* part : {"“a/b”（第3行）", "（第4行）", "“x*”（第5行）", "“aBC”（第7行）与“Abc”（第6行）只有字母大小写不同",
                             "“2024/1/5”（第8行）", "“#N/A”（第9行）：单元格是错误值"})
        EXPECT_NE(out.message.find(part), std::string::npos) << part << "\n" << out.message;
    // The valid key is not listed, and its old sheet keeps its content, because a refusal comes
    // before any deletion.
    EXPECT_EQ(out.message.find("“好”"), std::string::npos);
    EXPECT_EQ(book->Worksheets()("好")->Cells(1, 1).Value(), Variant("旧内容"));
}

TEST_F(SplitSheets, AKeyNamedLikeTheMasterIsRefusedBeforeAnythingIsDeleted) {
    // Row 3's key equals the master's name, so the split would delete the very sheet it reads
    // from.
    fill({{"部门"}, {"甲"}, {"总表"}});
    book->Worksheets().AddAfter(master)->SetName("甲");
    runs::RunOutcome out = run(request("A", "1"));
    expectRefused(out, {"总表", "甲"});
    EXPECT_NE(out.message.find("总表本身会被删除"), std::string::npos) << out.message;
    EXPECT_EQ(master->Cells(3, 1).Value(), Variant("总表"));
}

TEST_F(SplitSheets, RefusalsBeforeAnyChange) {
    fill({{"部门"}, {"甲"}, {"乙"}});
    book->Worksheets().AddAfter(master)->SetName("甲");
    struct Case {
        SplitRequest request;
        const char* contains;
    };
    SplitRequest missing = request("A", "1", "汇总");
    SplitRequest column0 = request("0", "1");
    SplitRequest fraction = request("1.5", "1");
    SplitRequest letters = request("XFE", "1");
    SplitRequest titles = request("A", "-1");
    SplitRequest footer = request("A", "1");
    // A chained assignment sets both the footer flag and keep to 是.
    footer.footerFlag = footer.keep = "是";
    // 9 footer rows, while the master uses only 3 rows.
    footer.footerRows = "9";
    for (const Case& c : {Case{missing, "没有名为“汇总”的工作表"}, Case{column0, "不是工作表中的列"},
                          Case{fraction, "不是工作表中的列"}, Case{letters, "不是工作表中的列"},
                          Case{titles, "标题行数"}, Case{footer, "表底文字行数（9）多于总表已用的行数（3）"}}) {
        SCOPED_TRACE(c.contains);
        // The UI is reset for each case so that expectRefused's count of exactly one message holds
        // per case.
        ui = runs::ScriptedUi{};
        runs::RunOutcome out = run(c.request);
        expectRefused(out, {"总表", "甲"});
        EXPECT_NE(out.message.find(c.contains), std::string::npos) << out.message;
    }
}

TEST_F(SplitSheets, AHiddenMasterIsNotLeftAsTheOnlySheet) {
    fill({{"部门"}, {"甲"}});
    book->Worksheets().AddAfter(master)->SetName("甲");
    // Replacing 甲 would delete the only visible sheet and leave the hidden master alone in the
    // book, so planning refuses.
    master->SetVisible(false);
    runs::RunOutcome out = run(request("A", "1"));
    expectRefused(out, {"总表", "甲"});
}

// The run's hidden copy of the master's formats was added under the next automatic name, which
// a later key then could not take; every key named like an automatic sheet gets its sheet.
TEST_F(SplitSheets, KeysNamedLikeAutomaticSheetNamesEachGetTheirSheet) {
    const std::vector<std::vector<std::string>> keySets = {
        {"Sheet2", "Sheet3", "Sheet1"}, {"sheet3", "SHEET2", "sheet1"}, {"Sheet4", "拆分格式", "sheet2"}};
    for (const auto& keys : keySets) {
        SCOPED_TRACE(keys[0] + "," + keys[1] + "," + keys[2]);
        // Each key set gets a fresh workbook. book and master are replaced, and the UI counters
        // are cleared by hand so expectSettled counts only this run.
        book = app->Workbooks().Add();
        master = book->GetSheets()(1);
        master->SetName("总表");
        ui.messages.clear();
        ui.noticeShown = ui.noticeHidden = ui.exitsScheduled = 0;
        // Many rows for one key and few for the others, so that the hidden copy pays.
        std::vector<Row> rows = {{"部门", "序号"}};
        // Rows 0 to 9 go to keys[0], row 10 to keys[1] and row 11 to keys[2]. That is why
        // keys[2]'s sheet holds 11 in its first data row.
        for (int i = 0; i < 12; ++i) rows.push_back({keys[i < 10 ? 0 : i == 10 ? 1 : 2], i});
        fill(rows);
        runs::RunOutcome out = run(request("A", "1"));
        ASSERT_TRUE(out.ok()) << out.message;
        EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", keys[0], keys[1], keys[2]}));
        EXPECT_EQ(book->Worksheets()(keys[2])->Cells(2, 2).Value(), Variant(11));
        expectSettled();
    }
}

// Counts far beyond the sheet cost what the sheet holds: a 300-row master with a million
// title rows, every column and every row asked for splits at once in little memory.
TEST_F(SplitSheets, CountsBeyondTheSheetReadOnlyWhatExists) {
    std::vector<Row> rows = {{"部门", "姓名"}};
    // Rows 2 to 300 hold i = 1 to 299. Odd i gives 甲 (150 rows) and even i gives 乙 (149 rows).
    for (int i = 1; i < 300; ++i) rows.push_back({i % 2 ? "甲" : "乙", "人" + std::to_string(i)});
    fill(rows);
    SplitRequest huge = request("A", "1");
    // 1048576 rows and 16384 columns are the whole sheet.
    huge.maxRows = "1048576";
    huge.maxColumns = "16384";
    // The run executes under a 1 GiB limit. The lambda's return value tells a wrong result (1)
    // from a wrong row count (2).
    int code = lorvane::testing::runUnderMemoryLimit(std::size_t{1} << 30, [&] {
        runs::RunOutcome out = run(huge);
        if (!out.ok() || sheetNames() != std::vector<std::string>{"总表", "甲", "乙"}) return 1;
        // 乙 has one title row plus 149 data rows, so its last used row is 150.
        return book->Worksheets()("乙")->UsedRange().rect().row2 == 150 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    code = lorvane::testing::runUnderMemoryLimit(std::size_t{1} << 30, [&] {
        // 100000 title rows cover all 300 used rows, so no data rows remain and no sheet is added.
        SplitRequest titles = request("A", "100000");
        titles.maxColumns = "16384";
        runs::RunOutcome out = run(titles);
        return out.ok() && sheetNames() == std::vector<std::string>{"总表"} ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(SplitSheets, AFailurePartWayEndsInADefinedState) {
    fill({{"部门"}, {"甲"}, {"乙"}, {"丙"}});
    book->Worksheets().AddAfter(master)->SetName("乙");
    // Adding the sheet after 甲's fails.
    struct FailOnSecondNewSheet : ApplicationObserver {
        void sheetActivated(Worksheet* ws) override {
            // The check matches a sheet whose name starts with Sheet, while 甲 already exists,
            // which is the next new sheet after 甲's.
            if (ws->Name().rfind("Sheet", 0) == 0 && ws->Parent()->GetSheets().Find("甲"))
                throw AutomationError(errc::kMethodFailed, "内存不足，无法添加工作表。");
        }
    } failing;
    app->setObserver(&failing);
    runs::RunOutcome out = run(request("A", "1"));
    // The observer is a local object, so it is detached before it goes out of scope and before the
    // checks below touch the sheets.
    app->setObserver(nullptr);

    EXPECT_EQ(out.status, runs::RunOutcome::Status::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    // The message starts with the engine's error text. It then names the old 乙 that was deleted,
    // and 甲 plus at least one other added sheet.
    EXPECT_EQ(text.rfind("拆分没有完成：内存不足，无法添加工作表。", 0), 0u) << text;
    EXPECT_NE(text.find("已删除与拆分值同名的旧工作表：“乙”。"), std::string::npos) << text;
    EXPECT_NE(text.find("已新增的工作表：“甲”、“"), std::string::npos) << text;
    expectSettled();
    EXPECT_EQ(texts(book->Worksheets()("甲"), 1), (Texts{{"部门"}, {"甲"}}));
    // No sheet the run added may be left hidden after the failure.
    for (Worksheet* ws : book->Worksheets().all()) EXPECT_TRUE(ws->Visible()) << ws->Name();
}

TEST_F(SplitSheets, ResultRowsKeepTheirOwnFormats) {
    fill({{"2024年费用表"}, {"部门", "姓名", "金额"}, {"甲", "张", 10}, {"乙", "李", 20}, {"甲", "王", 30}});
    // Each format is set on a different part: a merged title, its alignment, a row height, a
    // column width, a number format on the amounts, and a border on 乙's row 4.
    master->GetRange("A1:C1").Merge();
    master->GetRange("A1").SetHorizontalAlignment(xlCenter);
    master->Rows(1).SetRowHeight(30);
    master->Columns(2).SetColumnWidth(20);
    master->GetRange("C3:C5").SetNumberFormat("#,##0.00");
    master->GetRange("A4:C4").Borders().SetLineStyle(xlContinuous);
    ASSERT_TRUE(run(request("A", "2")).ok());
    Worksheet* a = book->Worksheets()("甲");
    EXPECT_TRUE(a->GetRange("A1").MergeCells());
    EXPECT_EQ(a->GetRange("A1").HorizontalAlignment(), xlCenter);
    EXPECT_EQ(a->Rows(1).RowHeight(), 30);
    EXPECT_EQ(a->Columns(2).ColumnWidth(), 20);
    EXPECT_EQ(a->Cells(3, 3).NumberFormat(), "#,##0.00");
    EXPECT_EQ(a->Cells(3, 3).Value(), Variant(10));
    // Formats go with the row the data came from, not with the master row at that position.
    EXPECT_EQ(a->Cells(4, 2).Value(), Variant("王"));
    // 甲 gets master rows 3 and 5. Its row 4 comes from master row 5, which has no border, while
    // master row 4's border goes to 乙's row 3.
    EXPECT_NE(a->Cells(4, 1).Borders().LineStyle(), xlContinuous);
    EXPECT_EQ(book->Worksheets()("乙")->Cells(3, 1).Borders().LineStyle(), xlContinuous);
    EXPECT_EQ(a->UsedRange().rect().row2, 4);
}

// Merged areas follow their rows: the title and the footer lines keep theirs, a department
// merged down two rows only on the sheet that got both rows, and nothing overlaps.
TEST_F(SplitSheets, MergedAreasGoOnlyWhereAllTheirRowsLandTogether) {
    using Areas = std::vector<std::string>;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "footer kept" : "footer dropped");
        // Both passes run on the same master setup, once without and once with the footer kept.
        fillMergedMaster();
        ASSERT_TRUE(run(mergedMasterRequest(keep)).ok());
        Worksheet* a = book->Worksheets()("甲");
        Worksheet* b = book->Worksheets()("乙");
        EXPECT_EQ(lorvane::testing::mergedAreas(*a),
                  (keep ? Areas{"A1:C1", "A3:A4", "A6:B6", "A7:C7", "A8:C8"} : Areas{"A1:C1", "A3:A4"}));
        EXPECT_EQ(lorvane::testing::mergedAreas(*b), (keep ? Areas{"A1:C1", "A5:B5", "A6:C6", "A7:C7"} : Areas{"A1:C1"}));
        // 赵's department shows: no area pasted from the master's rows 3-4 covers it.
        EXPECT_EQ(convert::toText(b->Cells(4, 1).Value()), "人事部");
        EXPECT_FALSE(b->GetRange("A4").MergeCells());
        EXPECT_TRUE(lorvane::testing::mergesDoNotOverlap(*book));
    }
}

TEST_F(SplitSheets, EveryKeysSheetKeepsEachRowsHeight) {
    // Rows of distinct heights show where each row's format came from.
    const int titleRows = 2, dataRows = 30, footerRows = 2;
    // 2 title rows, 30 data rows and 2 footer rows, so last = 34. Master row r gets height 10 + r,
    // so each row's height reveals which master row it came from.
    const int last = titleRows + dataRows + footerRows;
    fill({{"表"}, {"部门", "值"}});
    // Indexed by i % 6. Row i = 1 goes to 乙 first, and 甲 gets every i with i % 6 in {0, 2, 4, 5}:
    // 20 of the 30 rows.
    const char* keys[] = {"甲", "乙", "甲", "丙", "甲", "甲"};
    for (int i = 1; i <= dataRows; ++i) fill({{keys[i % 6], i}}, master, titleRows + i);
    fill({{"制表人"}, {"审核"}}, master, titleRows + dataRows + 1);
    for (int r = 1; r <= last; ++r) master->Rows(r).SetRowHeight(10 + r);
    master->GetRange("A1:B1").Merge();
    SplitRequest r = request("A", "2");
    r.footerFlag = r.keep = "是";
    r.footerRows = "2";
    ASSERT_TRUE(run(r).ok());
    for (const char* name : {"甲", "乙", "丙"}) {
        SCOPED_TRACE(name);
        Worksheet* ws = book->Worksheets()(name);
        // k counts the data rows this sheet has received so far, in master order. Its k-th data
        // row sits at titleRows + k. For example, 甲's first row is i = 2, with height 14, on row
        // 3.
        int k = 0;
        for (int row = 1; row <= titleRows; ++row) EXPECT_EQ(ws->Rows(row).RowHeight(), 10 + row) << row;
        for (int i = 1; i <= dataRows; ++i)
            if (std::string(keys[i % 6]) == name) {
                ++k;
                EXPECT_EQ(ws->Rows(titleRows + k).RowHeight(), 10 + titleRows + i) << i;
            }
        for (int j = 1; j <= footerRows; ++j)
            EXPECT_EQ(ws->Rows(titleRows + k + j).RowHeight(), 10 + titleRows + dataRows + j) << j;
        EXPECT_EQ(ws->UsedRange().rect().row2, titleRows + k + footerRows);
        EXPECT_TRUE(ws->GetRange("A1").MergeCells());
        EXPECT_EQ(ws->Cells(titleRows + k + 1, 1).Value(), Variant("制表人"));
    }
    // The order follows first-seen keys: 乙 from i = 1, 甲 from i = 2, 丙 from i = 3.
    EXPECT_EQ(sheetNames(), (std::vector<std::string>{"总表", "乙", "甲", "丙"}));
}

TEST_F(SplitSheets, ATableBelowRow1KeepsItsRowNumbers) {
    fill({{"部门", "值"}, {"甲", 1}, {"乙", 2}}, master, 2);  // row 1 stays empty
    ASSERT_TRUE(run(request("A", "2")).ok());
    Worksheet* a = book->Worksheets()("甲");
    // Row 1 is counted as a title row and copied empty, so the header stays on row 2 and the data
    // start at row 3.
    EXPECT_EQ(texts(a, 2), (Texts{{"", ""}, {"部门", "值"}, {"甲", "1"}}));
}

// A stop asked for between two keys ends like a failure part-way: the sheets made so far are
// named, the workbook stays open and unsaved, the switches are back on, and no time report.
TEST_F(SplitSheets, AStopBetweenKeysSaysWhatWasMade) {
    fill({{"部门"}, {"甲"}, {"乙"}, {"丙"}});
    ui.stepMs = 1000;
    ui.cancelAfter = 2;  // the third key is not made
    runs::RunOutcome out = run(request("A", "1"));
    EXPECT_EQ(out.status, runs::RunOutcome::Status::Cancelled);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("已取消拆分。", 0), 0u) << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("已新增的工作表：“甲”、“乙”。"), std::string::npos) << ui.messages[0].text;
    // The master plus the two sheets made before the stop.
    EXPECT_EQ(sheetNames().size(), 3u);
    // The first progress line names the first key with none of the three done.
    EXPECT_EQ(ui.progress.front(), "正在处理：“甲”（已完成 0/3）");
    expectSettled();
}

}  // namespace
}  // namespace lorvane::split
