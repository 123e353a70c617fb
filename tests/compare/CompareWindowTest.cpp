// The windows 对比 and 调用, driven by their control names with real clicks and focus moves:
// the OK checks in their order, the list checks on leaving the column lists, the runs through
// the windows in one workbook and across two, and the closing of workbook 2.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <unistd.h>

#include "DesktopFixture.h"
#include "automation/Constants.h"
#include "automation/Conversions.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "compare/CompareWindows.h"

namespace lorvane::shell::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts with two saved workbooks in a fresh directory and drives the windows from the
// main window. The first file holds 表一 and 表二 of the same workbook. The second holds one sheet,
// 参照.
class CompareWindowTest : public DesktopTest {
protected:
    fs::path dir, file1, file2;

    void SetUp() override {
        DesktopTest::SetUp();
        // The process id in the directory name keeps separate test processes from writing into
        // each other's files.
        dir = fs::temp_directory_path() / ("compare-window-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        file1 = dir / "名单.xlsx";
        file2 = dir / "参照.xlsx";
        auto app = CreateObjectAs<Application>("Excel.Application");
        Workbook* b = app->Workbooks().Add();
        Worksheet* one = b->Worksheets()(1);
        one->SetName("表一");
        Worksheet* two = b->Worksheets().AddAfter(one);
        two->SetName("表二");
        // Table one has keys K1 to K3 under a header, with 部门 left blank. The `*rows1[r][c]` test
        // skips the empty strings, so those cells stay empty instead of holding "".
        const char* rows1[][2] = {{"工号", "部门"}, {"K1", ""}, {"K2", ""}, {"K3", ""}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                if (*rows1[r][c]) one->Cells(r + 1, c + 1).SetValue(Variant(rows1[r][c]));
        // Table two lists only K3 and K1, in a different order from table one. So within one
        // workbook, K2 is the one key of table one that is not found, and the marks for rows 2 to
        // 4 come out 存在, 不存在, 存在.
        const char* rows2[][2] = {{"工号", "部门"}, {"K3", "财务"}, {"K1", "销售"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) two->Cells(r + 1, c + 1).SetValue(Variant(rows2[r][c]));
        // The workbook is saved and closed, so the windows have to open it again from the path
        // chosen in their file dialog.
        b->SaveAs(file1.string(), xlOpenXMLWorkbook);
        b->Close(false);
        // The second file holds only K2 (后勤), the opposite of 表二. Compared across the two
        // workbooks, K2 is found and K1 and K3 are not.
        Workbook* other = app->Workbooks().Add();
        other->Worksheets()(1)->SetName("参照");
        other->Worksheets()(1)->Cells(1, 1).SetValue(Variant("工号"));
        other->Worksheets()(1)->Cells(2, 1).SetValue(Variant("K2"));
        other->Worksheets()(1)->Cells(1, 2).SetValue(Variant("部门"));
        other->Worksheets()(1)->Cells(2, 2).SetValue(Variant("后勤"));
        other->SaveAs(file2.string(), xlOpenXMLWorkbook);
        other->Close(false);
        // The session opens every chosen path through Workbooks().Open on the application it is
        // handed.
        session->setWorkbookOpener([](Application& a, const std::string& path) { return a.Workbooks().Open(path); });
    }
    void TearDown() override {
        DesktopTest::TearDown();
        fs::remove_all(dir);
    }

    // From the main window through 对比调用 to `button`'s window.
    Form* open(const char* button, const char* window) {
        // One Yes answer is queued for the scripted UI before the chain of clicks. Messages raised
        // while the window opens are cleared at the end, so tests see only their own.
        ui.answers = {Answer::Yes};
        QTest::mouseClick(child<QPushButton>(main, "对比两个表格数据"), Qt::LeftButton);
        Form* chooser = session->findByName("对比调用");
        EXPECT_NE(chooser, nullptr);
        // A failed EXPECT returns null, and the caller's ASSERT_NE then ends the test.
        if (!chooser) return nullptr;
        QTest::mouseClick(child<QPushButton>(chooser, button), Qt::LeftButton);
        Form* w = session->findByName(window);
        EXPECT_NE(w, nullptr);
        if (w) activate(w);
        ui.messages.clear();
        return w;
    }
    // The window is activated first, so the click reaches the window it is meant for.
    void click(Form* w, const char* name) {
        activate(w);
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    // The scripted file dialog returns this path for the next file choice, and the select button
    // then opens it.
    void chooseBook(Form* w, const char* button, const fs::path& file) {
        ui.fileChoices = {file.string()};
        click(w, button);
    }
    // A missing item fails the test without stopping it. fireClick then runs the window's click
    // handling for the combo box, as a pick by the user would.
    static void choose(Form* w, const char* combo, const char* item) {
        auto* c = child<QComboBox>(w, combo);
        int i = c->findText(QString::fromUtf8(item));
        EXPECT_GE(i, 0) << item;
        c->setCurrentIndex(i);
        w->fireClick(c);
    }
    // The text is set directly, without focus changes, so the checks that run on leaving a box are
    // not triggered. Controls that are neither line edits nor combo boxes are left as they are.
    static void type(Form* w, const char* box, const char* text) {
        QWidget* c = w->control(box);
        if (auto* e = qobject_cast<QLineEdit*>(c)) e->setText(QString::fromUtf8(text));
        else if (auto* cb = qobject_cast<QComboBox*>(c)) cb->setEditText(QString::fromUtf8(text));
    }
    // Messages are cleared first, so ui.messages.back() is the answer to this click alone.
    void ok(Form* w) {
        ui.messages.clear();
        click(w, "确定");
    }
    // Both readers assume the form is a TwoTableWindow, and they give null for a null form.
    Workbook* book1(Form* w) { return w ? static_cast<compare::TwoTableWindow*>(w)->Workbook1 : nullptr; }
    Workbook* book2(Form* w) { return w ? static_cast<compare::TwoTableWindow*>(w)->Workbook2 : nullptr; }
    // This delivers the pending deferred deletes. A closed window is then really destroyed, and
    // findByName returns null for it.
    void gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Each refusal is caused by one wrong field while every earlier check passes, so the order of the
// OK checks is pinned down.
TEST_F(CompareWindowTest, OkChecksInTheirOrderThenTheMarkingRun) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    // A refusal shows a message under the program title, keeps the window open and schedules no
    // exit.
    auto expectRefused = [&](const char* text) {
        ok(w);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(text), std::string::npos) << ui.messages.back().text;
        EXPECT_EQ(ui.messages.back().title, kProgramTitle);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(ui.exitsScheduled, 0);
    };
    // Nothing is filled in yet, so the first check is the missing file for table one.
    expectRefused("您未选择第一个表格文件！");
    // A typed path opens nothing.
    type(w, "book1", file1.string().c_str());
    setTextOf(w->control("book2"), QString::fromStdString(file1.string()));
    choose(w, "表底文字1", "否");
    setTextOf(w->control("表名1"), QStringLiteral("表一"));
    setTextOf(w->control("表名2"), QStringLiteral("表二"));
    type(w, "标题行数1", "1");
    type(w, "对比列1", "A");
    type(w, "标题行数2", "1");
    type(w, "对比列2", "A");
    // Every other field is valid, so the refusal can only come from workbook 1 never having been
    // opened.
    expectRefused("第一个表格的工作薄没有打开");

    // Choosing book 1 opens it. It also resets the sheet combo to its prompt and copies the path
    // into book2, since both tables share one workbook by default.
    chooseBook(w, "选择1", file1);
    EXPECT_EQ(textOf(w->control("表名1")), QStringLiteral("请选择要对比的工作表名称"));
    EXPECT_EQ(textOf(w->control("book2")), QString::fromStdString(file1.string()));
    expectRefused("您未选择第一个表格要对比的工作表名称！");
    choose(w, "表名1", "表一");
    type(w, "标题行数1", "");
    // Both an empty title count and the non-number "x" give the same message.
    expectRefused("第一个表格的标题行数未输入");
    type(w, "标题行数1", "x");
    expectRefused("第一个表格的标题行数未输入");
    type(w, "标题行数1", "1");
    type(w, "对比列1", "");
    expectRefused("您未输入【表格一】中的【对比列】，请先输入！");
    // Lower-case letters are refused as a column.
    type(w, "对比列1", "a");
    expectRefused("您输入【表格一】中的【对比列】不是数字或大字字母，请重新输入！");
    // XFE comes one past XFD, the last column of an xlsx sheet.
    type(w, "对比列1", "XFE");
    expectRefused("不是工作表中的列");
    type(w, "对比列1", "A");
    // 表底文字 is set to 是 while no footer row count has been given.
    choose(w, "表底文字1", "是");
    expectRefused("请正确输入第一个表格的表底行数");
    choose(w, "表底文字1", "否");
    setTextOf(w->control("book2"), QString());
    expectRefused("您未选择第二个表格文件！");
    setTextOf(w->control("book2"), QString::fromStdString(file1.string()));
    expectRefused("您未选择第二个表格要对比的工作表名称！");
    choose(w, "表名2", "表二");
    type(w, "标题行数2", "");
    expectRefused("第二个表格的标题行数未输入");
    type(w, "标题行数2", "1");
    type(w, "对比列2", "");
    expectRefused("您未输入【表格二】中的【对比列】，请先输入！");
    // "A1" mixes letters and digits and is refused. The plain number "1" that follows is accepted.
    type(w, "对比列2", "A1");
    expectRefused("您输入【表格二】中的【对比列】不是数字或大字字母，请重新输入！");
    type(w, "对比列2", "1");
    choose(w, "表底文字2", "是");
    type(w, "表底文字行数2", "");
    expectRefused("请正确输入第二个表格的表底行数");
    choose(w, "表底文字2", "否");
    // The used range of 表一 ends at row 4, so 4 title rows leave no data rows.
    type(w, "标题行数1", "4");
    expectRefused("没有数据行");
    type(w, "标题行数1", "1");
    Workbook* b = book1(w);
    ASSERT_TRUE(b && b->isOpen());
    // The used range ends at column 2, so the marks are expected in column 3.
    EXPECT_EQ(b->Worksheets()("表一")->UsedRange().rect().col2, 2);

    // With every check passing, the window closes and schedules one exit, while workbook 1 stays
    // open with the marks in it.
    ok(w);
    gone();
    EXPECT_EQ(session->findByName("对比"), nullptr);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "对比完成，运行总时间：0秒！");
    EXPECT_EQ(ui.exitsScheduled, 1);
    ASSERT_TRUE(b->isOpen());
    Worksheet* one = b->Worksheets()("表一");
    EXPECT_EQ(convert::toText(one->Cells(2, 3).Value()), "存在");
    EXPECT_EQ(convert::toText(one->Cells(3, 3).Value()), "不存在");
    EXPECT_EQ(convert::toText(one->Cells(4, 3).Value()), "存在");
}

TEST_F(CompareWindowTest, ExtractBothAcrossTwoWorkbooksClosesTheSecond) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    chooseBook(w, "选择1", file1);
    choose(w, "是否同一个", "否");
    EXPECT_FALSE(w->control("选择2")->isHidden());
    chooseBook(w, "选择2", file2);
    EXPECT_EQ(textOf(w->control("book2")), QString::fromStdString(file2.string()));
    choose(w, "表名1", "表一");
    type(w, "标题行数1", "1");
    type(w, "对比列1", "A");
    choose(w, "表名2", "参照");
    type(w, "标题行数2", "1");
    type(w, "对比列2", "A");
    // In this mode, rows that are found and rows that are not are both copied to new sheets
    // instead of being marked.
    choose(w, "显示方式", "将“存在”和“不存在”都提取到新建工作表中");
    Workbook* b = book1(w);
    Workbook* other = book2(w);
    ASSERT_TRUE(other && other != b);
    ok(w);
    gone();
    EXPECT_EQ(ui.messages.back().text, "对比完成，运行总时间：0秒！");
    // Workbook 2 was opened by the window, and it is closed when the run ends. Workbook 1 stays
    // open.
    EXPECT_FALSE(other->isOpen());
    ASSERT_TRUE(b->isOpen());
    Worksheet* found = b->Worksheets().Find("对比结果“存在”数据");
    ASSERT_NE(found, nullptr);
    // Row 2 of the found sheet is K2, the only key present in 参照. K1 and K3 go to the other sheet,
    // K3 in row 3.
    EXPECT_EQ(convert::toText(found->Cells(2, 1).Value()), "K2");
    EXPECT_EQ(convert::toText(b->Worksheets()("对比结果“不存在”数据")->Cells(3, 1).Value()), "K3");
    EXPECT_EQ(b->Parent()->ActiveSheet(), found);
}

// Key lists typed into the key boxes pass their check on leaving; 宽松匹配关键字 and 标记差异列
// in 更多选项, reached with a click and typing, bring their counts into the closing message.
TEST_F(CompareWindowTest, KeyListsAndLooseKeysFromMoreOptions) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    chooseBook(w, "选择1", file1);
    choose(w, "表名1", "表一");
    type(w, "标题行数1", "1");
    for (const char* box : {"对比列1", "对比列2"}) {
        auto* key = child<QLineEdit>(w, box);
        key->setFocus();
        QTest::keyClicks(key, "A,A");
        QTest::keyClick(key, Qt::Key_Tab);
    }
    // The key lists are typed and then left with Tab, so the check on leaving each box runs. "A,A"
    // repeats one column and raises no message.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    choose(w, "表名2", "表二");
    type(w, "标题行数2", "1");
    auto* loose = child<QCheckBox>(w, "宽松匹配关键字");
    // The option stays hidden until 更多选项 is clicked.
    EXPECT_FALSE(loose->isVisible());
    click(w, "更多选项");
    ASSERT_TRUE(loose->isVisible());
    // The click lands 8 pixels in from the left, at half height, on the check box indicator.
    QTest::mouseClick(loose, Qt::LeftButton, {}, QPoint(8, loose->height() / 2));
    EXPECT_TRUE(loose->isChecked());
    auto* diff = child<QLineEdit>(w, "标记差异列");
    diff->setFocus();
    // Column B of 表一 is the blank 部门. The found rows K1 and K3 hold 销售 and 财务 in table two, so
    // there are 2 differing cells.
    QTest::keyClicks(diff, "B");
    Workbook* b = book1(w);
    ok(w);
    gone();
    // The keys match exactly, so no row is found only by the loose match, and the note is given 0.
    EXPECT_EQ(ui.messages.back().text, "对比完成，运行总时间：0秒！\n\n标记了 2 个与第二个表格不同的单元格，列在工作表“对比结果“差异”数据”中。\n" +
                                           compare::looseKeysNote(0));
    EXPECT_NE(b->Worksheets().Find("对比结果“差异”数据"), nullptr);
    EXPECT_EQ(convert::toText(b->Worksheets()("表一")->Cells(3, 3).Value()), "不存在");
}

// The same file chosen for both tables is one workbook: the run must not close it at its end.
TEST_F(CompareWindowTest, TheSameFileChosenTwiceIsOneWorkbook) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    chooseBook(w, "选择1", file1);
    choose(w, "是否同一个", "否");
    chooseBook(w, "选择2", file1);
    Workbook* b = book1(w);
    // The second choice of the same path gives back the same Workbook object, not a second copy.
    EXPECT_EQ(book2(w), b);
    choose(w, "表名1", "表一");
    type(w, "标题行数1", "1");
    type(w, "对比列1", "A");
    choose(w, "表名2", "表二");
    type(w, "标题行数2", "1");
    type(w, "对比列2", "A");
    ok(w);
    gone();
    EXPECT_EQ(ui.messages.back().text, "对比完成，运行总时间：0秒！");
    ASSERT_TRUE(b->isOpen());
    EXPECT_EQ(convert::toText(b->Worksheets()("表一")->Cells(3, 3).Value()), "不存在");
}

TEST_F(CompareWindowTest, ChoosingTableTwoFirstIsRefusedBeforeAnyDialog) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    choose(w, "是否同一个", "否");
    // The list is cleared so that any dialog opened by the next click would show up in it.
    ui.dialogTitles.clear();
    chooseBook(w, "选择2", file2);
    EXPECT_TRUE(ui.dialogTitles.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back().text, "请先用第一个“选择”按钮选择表格一所在的工作薄，再选择表格二的工作薄。");
    EXPECT_EQ(ui.messages.back().icon, Icon::None);
    EXPECT_EQ(book2(w), nullptr);
    EXPECT_TRUE(w->isVisible());
}

// Choosing book 1 again closes workbook 2 and clears its path. 关闭 then closes both workbooks and
// the window and leaves the main window showing.
TEST_F(CompareWindowTest, CloseAndANewFirstChoiceCloseWorkbookTwo) {
    Form* w = open("对比数据", "对比");
    ASSERT_NE(w, nullptr);
    chooseBook(w, "选择1", file1);
    choose(w, "是否同一个", "否");
    chooseBook(w, "选择2", file2);
    Workbook* other = book2(w);
    ASSERT_TRUE(other && other->isOpen());
    chooseBook(w, "选择1", file1);
    EXPECT_FALSE(other->isOpen());
    EXPECT_TRUE(textOf(w->control("book2")).isEmpty());
    chooseBook(w, "选择2", file2);
    other = book2(w);
    Workbook* b = book1(w);
    click(w, "关闭");
    gone();
    EXPECT_EQ(session->findByName("对比"), nullptr);
    EXPECT_FALSE(other->isOpen());
    EXPECT_FALSE(b->isOpen());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(CompareWindowTest, FillListChecksOnLeavingAndTheFillRun) {
    Form* w = open("填充数据", "调用");
    ASSERT_NE(w, nullptr);
    chooseBook(w, "选择1", file1);
    choose(w, "表名1", "表一");
    type(w, "标题行数1", "1");
    type(w, "依据列1", "A");
    // One message per wrong entry on leaving the box; "3,5,6" is one number and passes.
    type(w, "填充列号", "C,5,c");
    // The box gets focus only after its text is set, and messages are cleared. Only the check run
    // by the Tab is counted, and processEvents lets its messages arrive.
    activate(w);
    w->control("填充列号")->setFocus();
    ui.messages.clear();
    QTest::keyClick(w->control("填充列号"), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"您输入的【填充列号】不是数字或大字字母，请重新输入！",
                                                    "您输入的【填充列号】不是数字或大字字母，请重新输入！"}));
    type(w, "调用列号", "3,5,6");
    w->control("调用列号")->setFocus();
    ui.messages.clear();
    QTest::keyClick(w->control("调用列号"), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.messages.empty());

    // The same sheet twice in one workbook is refused on picking it.
    choose(w, "表名2", "表一");
    EXPECT_EQ(lastMessage(), "您所选择的两个表格是同一个，请重新选择！");
    choose(w, "表名2", "表二");
    type(w, "标题行数2", "1");
    type(w, "依据列2", "A");
    // 填充列号 still holds "C,5,c" from above, so OK refuses on that box first.
    type(w, "调用列号", "B,C");
    ok(w);
    EXPECT_EQ(ui.messages.back().text, "您输入的【填充列号】不是数字或大字字母，请重新输入！");
    // The empty entry between the two commas is refused as empty.
    type(w, "填充列号", "B,,C");
    ok(w);
    EXPECT_NE(ui.messages.back().text.find("是空的"), std::string::npos);
    // Three fill columns against the two in "B,C" are refused.
    type(w, "填充列号", "B,C,D");
    ok(w);
    EXPECT_EQ(ui.messages.back().text, "【填充表格】中的【填充列号】数量不能大于【调用表格】中的【调用列号】数量，请核对！");
    EXPECT_TRUE(w->isVisible());
    // Column B of table one is filled from column B of 表二 by key. K1 gets 销售 and K3 gets 财务, and
    // K2 has no match, so its cell stays empty.
    type(w, "填充列号", "B");
    Workbook* b = book1(w);
    ok(w);
    gone();
    EXPECT_EQ(session->findByName("调用"), nullptr);
    EXPECT_EQ(ui.messages.back().text, "填充完成，运行总时间：0秒！");
    Worksheet* result = b->Worksheets().Find("表一（填充结果）");
    ASSERT_NE(result, nullptr);
    // The result sheet is a copy of 表一 placed right after it, at index 2.
    EXPECT_EQ(result->Index(), 2);
    EXPECT_EQ(convert::toText(result->Cells(2, 2).Value()), "销售");
    EXPECT_EQ(convert::toText(result->Cells(3, 2).Value()), "");
    EXPECT_EQ(convert::toText(result->Cells(4, 2).Value()), "财务");
}

}  // namespace
}  // namespace lorvane::shell::testing
