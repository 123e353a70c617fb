// The split options and confirmation windows, driven by their control names: the OK check in
// its order, 修改 and 关闭, and the whole road from the main window to the split sheets.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <unistd.h>

#include "DesktopFixture.h"
#include "automation/Workbook.h"

namespace lorvane::shell::testing {
namespace {

// One entry point to the split, named by object names: the button on main, the options form and
// the confirmation form, looked up with child() and session->findByName.
struct SplitWindows {
    const char* button;   // on main
    const char* options;
    const char* confirm;
};
// Index 0 is the split into sheets (used by TheRoadFromMainToTheSplitSheets) and index 1 the split
// into workbooks (used by ACancelledSplitIntoWorkbooks…), so tests that loop over both check each
// entry point the same way.
const SplitWindows kWindows[] = {
    {"拆分总表", "选择要拆分工作薄的汇总表", "拆分汇总表提醒"},
    {"拆分成单薄", "选择要拆分工作薄总表到单工作薄", "拆分汇总表到单薄提醒"},
};

class SplitWindowTest : public DesktopTest {
protected:
    // Installs an opener that ignores the path it is given, so whatever file choice a test
    // scripts, the session opens the same fresh two-sheet book.
    void SetUp() override {
        DesktopTest::SetUp();
        // A master sheet 总表 with one title row and the keys B, A, B, C, and a second sheet.
        session->setWorkbookOpener([](Application& app, const std::string&) -> Workbook* {
            Workbook* b = app.Workbooks().Add();
            Worksheet* master = b->GetSheets().Item(1);
            master->SetName("总表");
            // The keys first appear in the order B, A, C, which is the order the new sheets are
            // expected in after a split into sheets.
            const char* rows[][2] = {{"部门", "姓名"}, {"B", "张三"}, {"A", "李四"}, {"B", "王五"}, {"C", "赵六"}};
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 2; ++c) master->Cells(r + 1, c + 1).SetValue(rows[r][c]);
            // A second sheet gives the sheet list something other than the master to choose, and
            // gives AHiddenMasterIsRefusedWhileTheWindowsStayOpen a sheet to rename.
            b->GetSheets().AddAfter(master)->SetName("说明");
            // Starting as saved lets tests tell apart a run that left the book untouched (Saved
            // stays true) from one that changed it (Saved becomes false).
            b->SetSaved(true);
            return b;
        });
    }

    // Queues two Yes answers and one file choice for the scripted UI before clicking the main
    // button. EXPECT_NE rather than ASSERT_NE is used because gtest's ASSERT macros only work in
    // functions returning void; callers assert on the returned pointer themselves.
    Form* openOptions(const SplitWindows& w) {
        ui.answers = {Answer::Yes, Answer::Yes};
        ui.fileChoices = {"/data/master.xlsx"};
        main->fireClick(child(main, w.button));
        Form* options = session->findByName(w.options);
        EXPECT_NE(options, nullptr);
        if (options) activate(options);
        return options;
    }
    // findText gives -1 for a missing name, which leaves the combo box with no selection. The
    // click is fired afterwards so the form's own handler reacts to the choice.
    void chooseSheet(Form* options, const char* name) {
        auto* list = child<QComboBox>(options, "工作表列表");
        list->setCurrentIndex(list->findText(QString::fromUtf8(name)));
        options->fireClick(list);
    }
    void type(Form* w, const char* box, const char* text) { child<QLineEdit>(w, box)->setText(QString::fromUtf8(text)); }
    // Clears earlier messages so each check counts only what this click produced, for example the
    // size()==1 checks after a refusal.
    void ok(Form* w) {
        ui.messages.clear();
        w->fireClick(child(w, "确定"));
    }
    // From main to the confirmation window with the master 总表, key column A and one title row.
    Form* reachConfirmation(const SplitWindows& w) {
        // Returns null when the options form never opened; every caller asserts on the result
        // before going further.
        Form* options = openOptions(w);
        if (!options) return nullptr;
        chooseSheet(options, "总表");
        type(options, "依据列", "A");
        type(options, "标题行数", "1");
        ok(options);
        return session->findByName(w.confirm);
    }
};

// Any sheet may be chosen, not just the master: choosing it makes it the active sheet of the book
// and moves the focus on to the key column box.
TEST_F(SplitWindowTest, ChoosingTheMasterActivatesItAndMovesToTheKeyColumn) {
    Form* options = openOptions(kWindows[0]);
    ASSERT_NE(options, nullptr);
    chooseSheet(options, "说明");
    EXPECT_EQ(session->current().book->ActiveSheet()->Name(), "说明");
    EXPECT_EQ(focusName(options), QStringLiteral("依据列"));
}

// Each step leaves every field valid except the first one it means to fail, so the message shows
// which check runs first. For example, step one has the valid values C and 1 but no master chosen,
// so only the sheet check can refuse it.
TEST_F(SplitWindowTest, OkCheckStopsAtTheFirstFailureInItsOrder) {
    struct Step {
        bool chooseMaster;
        const char* key;
        const char* titleRows;
        const char* message;  // nullptr: passes to the confirmation window
        const char* title;
    };
    const Step steps[] = {
        {false, "C", "1", "您还未选择总表名称，请先选择总表名称！", "提示"},
        {true, "", "1", "您未输入【拆分依据列】，请先输入！", kProgramTitle},
        {true, "c", "1", "您输入的【拆分依据列】不是数字或大字字母，请重新输入！", kProgramTitle},
        {true, "C3", "1", "您输入的【拆分依据列】不是数字或大字字母或输入有误，请重新输入！", kProgramTitle},
        {true, "ABCD", "1", "您输入的【拆分依据列】错误，请重新输入！", kProgramTitle},
        {true, "A", "x", "您未输入标题行数或输入的标题行数不是数字，请重新输入！\n\n如果没有标题行，请输入“0”！", "提示"},
        {true, "A", "", "您未输入标题行数或输入的标题行数不是数字，请重新输入！\n\n如果没有标题行，请输入“0”！", "提示"},
        {true, "A", "1", nullptr, nullptr},
    };
    // The same order of checks is expected from both options forms.
    for (const auto& w : kWindows) {
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(w.options) + " key=" + s.key + " title=" + s.titleRows);
            Form* options = openOptions(w);
            ASSERT_NE(options, nullptr);
            if (s.chooseMaster) chooseSheet(options, "总表");
            type(options, "依据列", s.key);
            type(options, "标题行数", s.titleRows);
            ok(options);
            // A refusal shows one message and keeps the options form open with no confirmation
            // form. Focus moves to the title rows box only for title-row messages.
            if (s.message) {
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, s.message);
                EXPECT_EQ(ui.messages[0].title, s.title);
                EXPECT_TRUE(options->isVisible());
                EXPECT_EQ(session->findByName(w.confirm), nullptr);
                if (std::string(s.message).find("标题行数") != std::string::npos)
                    EXPECT_EQ(focusName(options), QStringLiteral("标题行数"));
            } else {
                EXPECT_TRUE(ui.messages.empty());
                EXPECT_FALSE(options->isVisible());
                Form* confirm = session->findByName(w.confirm);
                ASSERT_NE(confirm, nullptr);
                EXPECT_EQ(child<QLineEdit>(confirm, "工作表名")->text(), QStringLiteral("总表"));
            }
            // Back to main for the next step.
            if (Form* confirm = session->findByName(w.confirm)) confirm->fireClick(child(confirm, "关闭"));
            else options->fireClick(child(options, "关闭"));
            // Processes deferred deletions so the closed forms are really gone. Without this,
            // findByName could return a form left over from the previous step.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(main->isVisible());
        }
    }
}

// A numeric key must be a whole column from 1 to 16384. 0, -1 and 2.5 are outside that or not
// whole, and 16385 is one past the last column (split_checks_test accepts 16384 and XFD).
TEST_F(SplitWindowTest, NumericKeyColumnOutsideTheSheetIsRefusedByOk) {
    for (const char* key : {"0", "-1", "2.5", "16385"}) {
        SCOPED_TRACE(key);
        Form* options = openOptions(kWindows[0]);
        ASSERT_NE(options, nullptr);
        chooseSheet(options, "总表");
        type(options, "依据列", key);
        type(options, "标题行数", "1");
        ok(options);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find("拆分依据列"), std::string::npos);
        EXPECT_EQ(session->findByName("拆分汇总表提醒"), nullptr);
        options->fireClick(child(options, "关闭"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// 修改 only goes back: the confirmation form goes away and the options form shows again with its
// entries kept. 关闭 ends the whole operation: both forms go, the book closes, the application quits
// and main shows again.
TEST_F(SplitWindowTest, ChangeGoesBackWithEntriesKeptAndCloseEndsTheOperation) {
    for (const auto& w : kWindows) {
        SCOPED_TRACE(w.options);
        Form* options = openOptions(w);
        ASSERT_NE(options, nullptr);
        chooseSheet(options, "总表");
        type(options, "依据列", "A");
        type(options, "标题行数", "1");
        ok(options);
        Form* confirm = session->findByName(w.confirm);
        ASSERT_NE(confirm, nullptr);
        confirm->fireClick(child(confirm, "修改"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(session->findByName(w.confirm), nullptr);
        EXPECT_TRUE(options->isVisible());
        EXPECT_EQ(child<QLineEdit>(options, "依据列")->text(), QStringLiteral("A"));

        ok(options);
        confirm = session->findByName(w.confirm);
        ASSERT_NE(confirm, nullptr);
        // The book and application are read before 关闭 so they can still be checked once the
        // operation has ended.
        Workbook* book = session->current().book;
        auto app = session->current().app;
        confirm->fireClick(child(confirm, "关闭"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(session->findByName(w.confirm), nullptr);
        EXPECT_EQ(session->findByName(w.options), nullptr);
        EXPECT_FALSE(book->isOpen());
        EXPECT_TRUE(app->quit());
        EXPECT_TRUE(main->isVisible());
    }
}

// Pointing the confirmation at a sheet that does not exist gives a message naming it. The form
// stays open, no exit is scheduled and the book still has its two sheets.
TEST_F(SplitWindowTest, ARefusedSplitKeepsTheWindowsAndChangesNothing) {
    Form* confirm = reachConfirmation(kWindows[0]);
    ASSERT_NE(confirm, nullptr);
    child<QLineEdit>(confirm, "工作表名")->setText(QStringLiteral("没有这个表"));
    ok(confirm);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("没有这个表"), std::string::npos);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(ui.exitsScheduled, 0);
    EXPECT_EQ(session->current().book->GetSheets().Count(), 2);
}

// A split that would leave only a hidden master is refused while both windows are still
// there to correct the entry, not after they have gone.
TEST_F(SplitWindowTest, AHiddenMasterIsRefusedWhileTheWindowsStayOpen) {
    Form* confirm = reachConfirmation(kWindows[0]);
    ASSERT_NE(confirm, nullptr);
    Workbook* book = session->current().book;
    // After the rename, the sheet is named like a key the split would create.
    book->GetSheets().Item("说明")->SetName("B");  // deleted by the split: key B
    book->GetSheets().Item("总表")->SetVisible(false);
    ui.messages.clear();
    // Clicked through QTest rather than fireClick, so the button's real click signal carries the
    // action.
    QTest::mouseClick(child<QPushButton>(confirm, "确定"), Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("隐藏"), std::string::npos) << ui.messages[0].text;
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(ui.exitsScheduled, 0);
    // Two sheets still there means the refusal came before anything was deleted. 修改 then shows the
    // options form again for a correction.
    EXPECT_EQ(book->GetSheets().Count(), 2);
    QTest::mouseClick(child<QPushButton>(confirm, "修改"), Qt::LeftButton);
    EXPECT_TRUE(session->findByName(kWindows[0].options)->isVisible());
}

// Absurd entries typed into the windows end in a message with the windows open, or in a
// finished split; never in an exception out of a handler or memory use beyond the sheet.
TEST_F(SplitWindowTest, AbsurdEntriesEndInAMessageOrAFinishedSplit) {
    struct Entry {
        const char* key;
        const char* titleRows;
        bool splits;
    };
    // The refused entries are title rows -5 and 1e9, column XFE (one past XFD), column 99999 (past
    // 16384) and a full-width digit for title rows. A title-row count of 100000, far more than the
    // sheet's five rows, still ends in a finished split.
    const Entry entries[] = {{"A", "-5", false}, {"A", "1e9", false}, {"XFE", "1", false},
                             {"99999", "1", false}, {"A", "１", false}, {"A", "100000", true}};
    for (const auto& w : kWindows) {
        for (const Entry& e : entries) {
            // The finishing case runs only through kWindows[0], as the trailing comment gives the
            // reason.
            if (e.splits && &w != &kWindows[0]) continue;  // the split into sheets ends the program
            SCOPED_TRACE(std::string(w.options) + " " + e.key + " " + e.titleRows);
            Form* options = openOptions(w);
            ASSERT_NE(options, nullptr);
            chooseSheet(options, "总表");
            type(options, "依据列", e.key);
            type(options, "标题行数", e.titleRows);
            // Both counters are reset so the checks below see only this entry's messages and
            // exits.
            ui.messages.clear();
            ui.exitsScheduled = 0;
            QTest::mouseClick(child<QPushButton>(options, "确定"), Qt::LeftButton);
            Form* confirm = session->findByName(w.confirm);
            // The confirmation is clicked only when the options form let the entry through. A
            // refusal at the options form leaves no confirmation form to click.
            if (confirm) QTest::mouseClick(child<QPushButton>(confirm, "确定"), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Either way the user must have been told something; a run that ends silently fails
            // here.
            ASSERT_FALSE(ui.messages.empty());
            if (e.splits) {
                // rfind with position 0 is a starts-with test on the last message.
                EXPECT_EQ(ui.messages.back().text.rfind("拆分完成", 0), 0u) << ui.messages.back().text;
                continue;
            }
            EXPECT_EQ(ui.messages.back().text.find("操作没有完成"), std::string::npos) << ui.messages.back().text;
            // A refused entry leaves either the confirmation form or the options form open and
            // visible, with no exit scheduled. The confirmation form is looked for first.
            Form* open = session->findByName(w.confirm);
            if (!open) open = session->findByName(w.options);
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(open->isVisible());
            EXPECT_EQ(ui.exitsScheduled, 0);
            QTest::mouseClick(child<QPushButton>(open, "关闭"), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(SplitWindowTest, ACancelledSplitIntoWorkbooksGoesBackToTheOptionsWithNothingChanged) {
    Form* confirm = reachConfirmation(kWindows[1]);
    ASSERT_NE(confirm, nullptr);
    // The directory name carries the process id, and the current workbook's path is pointed inside
    // it; the directory is removed at the end of the test.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("split-cancel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CurrentWorkbook chosen = session->current();
    chosen.path = (dir / "master.xlsx").string();
    session->setCurrent(chosen);
    // With 0 the scripted UI cancels at its first chance, so the run goes back to the options
    // form. The book stays open, still saved, with only its two sheets.
    ui.cancelAfter = 0;
    ok(confirm);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text.rfind("已取消拆分。", 0), 0u) << ui.messages.back().text;
    EXPECT_EQ(ui.exitsScheduled, 0);
    Form* options = session->findByName(kWindows[1].options);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    Workbook* book = session->current().book;
    ASSERT_TRUE(book && book->isOpen());
    EXPECT_TRUE(book->Saved());
    std::vector<std::string> names;
    for (Worksheet* ws : book->GetSheets()) names.push_back(ws->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"总表", "说明"}));
    std::filesystem::remove_all(dir);
}

TEST_F(SplitWindowTest, TheRoadFromMainToTheSplitSheets) {
    Form* confirm = reachConfirmation(kWindows[0]);
    ASSERT_NE(confirm, nullptr);
    // Even with the scripted clock set, the finishing message is expected to report 0 seconds.
    ui.clock = 100;
    ok(confirm);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(session->findByName("拆分汇总表提醒"), nullptr);
    EXPECT_EQ(session->findByName("选择要拆分工作薄的汇总表"), nullptr);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "拆分完成，运行总时间：0秒！");
    // Equal counts mean every notice that was shown was hidden again.
    EXPECT_EQ(ui.noticeShown, ui.noticeHidden);
    EXPECT_EQ(ui.exitsScheduled, 1);
    Workbook* book = session->current().book;
    ASSERT_TRUE(book->isOpen());
    std::vector<std::string> names;
    for (Worksheet* ws : book->GetSheets()) names.push_back(ws->Name());
    // The new sheets follow the existing ones in order of each key's first appearance. Sheet B
    // holds the title row and then 张三 and 王五, so 王五 is in row 3, column 2.
    EXPECT_EQ(names, (std::vector<std::string>{"总表", "说明", "B", "A", "C"}));
    EXPECT_EQ(book->GetSheets().Item("B")->Cells(3, 2).Value(), Variant("王五"));
    EXPECT_FALSE(book->Saved());  // left for the user to check and save
}

}  // namespace
}  // namespace lorvane::shell::testing
