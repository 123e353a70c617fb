// The road of totalling a folder from the main window: the chooser, 选择要合计的工作表 with its
// type switches, its column and cell checks, every OK check in order, the save dialog and the
// question to open the result, with real clicks and key presses.
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <unistd.h>

#include "DesktopFixture.h"
#include "automation/Constants.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"

namespace lorvane::shell::testing {
namespace {

namespace fs = std::filesystem;
// Title of the totals window; findByName with it tells whether the window is still open.
constexpr const char* kTotalsWindow = "选择要合计的工作表";

// The helpers below all act on w, so they need open() to have found the window.
class TotalBooksWindowTest : public DesktopTest {
protected:
    fs::path dir;
    Form* w = nullptr;

    void SetUp() override {
        DesktopTest::SetUp();
        dir = fs::temp_directory_path() / ("total-books-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        // k scales the amounts. 甲 holds 3, 4, 5 in B3:B5, and after k becomes 10, 乙 holds 30, 40,
        // 50. Their totals are therefore 33, 44 and 55.
        double k = 1;
        for (const char* name : {"甲", "乙"}) {
            auto app = CreateObjectAs<Application>("Excel.Application");
            Workbook* b = app->Workbooks().Add();
            Sheets& sheets = b->Worksheets();
            sheets(1)->SetName("说明");
            Worksheet* ws = sheets.AddAfter(sheets(1));
            ws->SetName("明细");
            // A1 holds a caption and B2 the 金额 header, giving two title rows above the three data
            // rows; 制表 in A6 is the footer row.
            ws->Cells(1, 1).SetValue(Variant("费用表"));
            ws->Cells(2, 2).SetValue(Variant("金额"));
            for (int r = 3; r <= 5; ++r) ws->Cells(r, 2).SetValue(Variant(k * r));
            ws->Cells(6, 1).SetValue(Variant("制表"));
            b->SaveAs((dir / "in" / (std::string(name) + ".xlsx")).string(), xlOpenXMLWorkbook);
            b->Close(false);
            k = 10;
        }
        session->setWorkbookOpener([](Application& a, const std::string& path) { return a.Workbooks().Open(path); });
    }
    void TearDown() override {
        DesktopTest::TearDown();
        fs::remove_all(dir);
    }

    // The same road as for summarizing, except that 汇总数值 opens the totals window, which is kept in
    // w.
    Form* open() {
        QTest::mouseClick(child<QPushButton>(main, "汇总各工作薄"), Qt::LeftButton);
        Form* chooser = session->findByName("汇总多工作薄");
        EXPECT_NE(chooser, nullptr);
        if (!chooser) return nullptr;
        ui.answers = {Answer::Yes};
        ui.fileChoices = {(dir / "in" / "甲.xlsx").string()};
        QTest::mouseClick(child<QPushButton>(chooser, "汇总数值"), Qt::LeftButton);
        w = session->findByName(kTotalsWindow);
        EXPECT_NE(w, nullptr);
        if (w) activate(w);
        ui.messages.clear();
        return w;
    }
    // c returns any control by name; box expects the control to be a QLineEdit.
    QWidget* c(const char* name) { return w->control(name); }
    QLineEdit* box(const char* name) { return child<QLineEdit>(w, name); }
    // Types into a text box and leaves it with Tab, as a user does.
    void type(const char* name, const QString& text) {
        QLineEdit* b = box(name);
        // Focus goes to the box first, so the Delete press and the committed text reach it, and
        // leave() tabs out from there.
        b->setFocus();
        b->selectAll();
        // Select-all and Delete empty the box with a real key press; empty text stops here and
        // leaves the box empty.
        QTest::keyClick(b, Qt::Key_Delete);
        if (!text.isEmpty()) {
            // Chinese text and full-width punctuation arrive through the input method.
            QInputMethodEvent e;
            e.setCommitString(text);
            QApplication::sendEvent(b, &e);
        }
    }
    // Tab fires the box's leave check, which tells of a bad column or cell.
    void leave(const char* name) { QTest::keyClick(box(name), Qt::Key_Tab); }
    // Picks the item `steps` down (negative: up) from the current one with the arrow keys.
    void pick(const char* name, int steps) {
        // Arrow keys change the item the way a user does, so the window's change handling runs
        // without fireClick.
        auto* combo = child<QComboBox>(w, name);
        combo->setFocus();
        for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    void ok() { QTest::mouseClick(child<QPushButton>(w, "确定"), Qt::LeftButton); }
    // isVisible is false when the control or any of its parents is hidden.
    bool shown(const char* name) { return c(name)->isVisible(); }
};

TEST_F(TotalBooksWindowTest, SheetNumberShowsItsNameActivatesItAndResetsTheFooter) {
    ASSERT_NE(open(), nullptr);
    auto* numbers = child<QComboBox>(w, "工作表号");
    ASSERT_EQ(numbers->count(), 2);
    EXPECT_EQ(textOf(c("工作表名")), QStringLiteral("说明"));
    // Footer 是 with 2 rows, so that choosing a sheet number can be seen resetting both.
    pick("表底文字", 1);
    type("表底文字行数", "2");
    // One Down moves from 说明 to 明细.
    pick("工作表号", 1);
    EXPECT_EQ(textOf(c("工作表名")), QStringLiteral("明细"));
    EXPECT_EQ(session->current().book->ActiveSheet()->Name(), "明细");
    EXPECT_EQ(textOf(c("表底文字")), QStringLiteral("否"));
    EXPECT_EQ(textOf(c("表底文字行数")), QString());
    EXPECT_EQ(focusName(w), QStringLiteral("标题行数"));
}

TEST_F(TotalBooksWindowTest, TotalTypeSwitchesCaptionWidthAndGroups) {
    ASSERT_NE(open(), nullptr);
    pick("表底文字", 1);  // 是: the footer rows show
    EXPECT_TRUE(shown("表底文字行数"));
    // Index 1, 指定某一列: a single 57-wide position box, with the second box hidden and the footer and
    // max-row controls shown.
    pick("合计类型", 1);
    EXPECT_EQ(textOf(c("合计类型")), QStringLiteral("指定某一列"));
    EXPECT_EQ(child<QLabel>(w, "列号1")->text(), QStringLiteral("指定列号"));
    EXPECT_EQ(c("位置1")->width(), 57);
    EXPECT_FALSE(shown("位置2"));
    EXPECT_FALSE(shown("列号2"));
    for (const char* n : {"Label7", "表底文字", "Label8", "表底文字行数", "Label5", "Label12", "最大行数", "Label14"})
        EXPECT_TRUE(shown(n)) << n;
    EXPECT_EQ(focusName(w), QStringLiteral("位置1"));

    // Index 2, 指定单元格: the box widens to 241 for a list of cells, and the second box, footer and
    // max-row controls are all hidden.
    pick("合计类型", 1);
    EXPECT_EQ(child<QLabel>(w, "列号1")->text(), QStringLiteral("指定单元格"));
    EXPECT_EQ(c("位置1")->width(), 241);
    for (const char* n : {"列号2", "位置2", "Label7", "表底文字", "Label8", "表底文字行数", "Label5", "Label12", "最大行数", "Label14"})
        EXPECT_FALSE(shown(n)) << n;
    EXPECT_EQ(focusName(w), QStringLiteral("位置1"));

    // Two Up presses return to index 0, the start and end columns, and the hidden controls come
    // back.
    pick("合计类型", -2);
    EXPECT_EQ(child<QLabel>(w, "列号1")->text(), QStringLiteral("开始列号"));
    EXPECT_EQ(c("位置1")->width(), 57);
    for (const char* n : {"列号2", "位置2", "Label7", "表底文字", "Label8", "表底文字行数", "最大行数"}) EXPECT_TRUE(shown(n)) << n;
}

TEST_F(TotalBooksWindowTest, LeavingThePositionsChecksColumnsOrCells) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char* field;
        QString text;
        std::string says;  // empty: no message
    };
    // Four letters, or text that mixes letters and digits, is refused. Two letters or a number
    // passes, and an empty end column passes on leaving.
    const Case columns[] = {
        {"位置1", "abcd", "您输入的【开始列号】错误，请重新输入！"},
        {"位置1", "a1", "您输入的【开始列号】不是数字或大字字母，请重新输入！"},
        {"位置1", "ab", ""},
        {"位置1", "3", ""},
        {"位置2", "XYZW", "您输入的【结束列号】错误，请重新输入！"},
        {"位置2", QStringLiteral("甲"), "您输入的【结束列号】不是数字或大字字母，请重新输入！"},
        {"位置2", "", ""},
    };
    for (const Case& k : columns) {
        SCOPED_TRACE(k.text.toStdString());
        ui.messages.clear();
        type(k.field, k.text);
        leave(k.field);
        // lastMessage is empty when nothing was said, which matches the cases that expect no
        // message.
        EXPECT_EQ(lastMessage(), k.says);
    }
    // Two Down presses from 开始列号 reach 指定单元格.
    pick("合计类型", 2);
    // A refusal numbers the first bad entry from 1: d3,,d6 fails at 2, a trailing comma at 3,
    // empty text at 1. Spaces and the full-width comma are accepted.
    const Case cells[] = {
        {"位置1", "d3,,d6", "您输入的第{2}个【指定单元格】错误，“指定单元格”形式为EXCEL表格中的形式，如第3行第4个单元格为:D3，请重新输入！"},
        {"位置1", "d3,d6,", "第{3}个"},
        {"位置1", "", "第{1}个"},
        {"位置1", QStringLiteral(" d3 ，d6"), ""},
    };
    for (const Case& k : cells) {
        SCOPED_TRACE(k.text.toStdString());
        ui.messages.clear();
        type(k.field, k.text);
        leave(k.field);
        if (k.says.empty()) {
            EXPECT_TRUE(ui.messages.empty()) << lastMessage();
        } else {
            EXPECT_NE(lastMessage().find(k.says), std::string::npos) << lastMessage();
        }
    }
}

// Every OK check in order, each leaving the window open with the chosen workbook, then the run:
// the report, the save dialog, the question, and the result opened on Yes.
TEST_F(TotalBooksWindowTest, OkChecksInOrderThenTheRoadToTheOpenedResult) {
    ASSERT_NE(open(), nullptr);
    pick("工作表号", 1);
    // Clicks OK and expects the message, with the window still registered and visible, the chosen
    // workbook open, and focus on the named control when one is given.
    auto refused = [&](const std::string& says, const char* focus) {
        ui.messages.clear();
        ok();
        EXPECT_NE(lastMessage().find(says), std::string::npos) << lastMessage();
        EXPECT_EQ(session->findByName(kTotalsWindow), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(session->current().book && session->current().book->isOpen());
        if (focus) {
            EXPECT_EQ(focusName(w), QString::fromUtf8(focus));
        }
    };
    child<QComboBox>(w, "工作表号")->setFocus();
    child<QComboBox>(w, "工作表号")->lineEdit()->selectAll();
    // A real Delete empties the sheet number's edit field, and the refusal quotes the empty
    // number.
    QTest::keyClick(child<QComboBox>(w, "工作表号"), Qt::Key_Delete);
    refused("工作表号“”不对", "工作表号");
    // Up then Down returns to 明细 with the arrow keys. The empty title rows are reported next.
    pick("工作表号", -1);
    pick("工作表号", 1);
    refused("您输入的标题行数不是数字，请重新输入！", "标题行数");
    // Typing one digit moves focus to 合计类型 by itself.
    QTest::keyClicks(box("标题行数"), "2");
    EXPECT_EQ(focusName(w), QStringLiteral("合计类型"));
    refused("您未输入的【开始列号】，请先输入！", "位置1");
    // 0 is refused as a wrong column, and a1 as neither a number nor letters.
    type("位置1", "0");
    refused("您输入的【开始列号】错误，请重新输入！", "位置1");
    type("位置1", "a1");
    refused("您输入的【开始列号】不是数字或字母，请重新输入！", "位置1");
    type("位置1", "c");
    refused("您未输入的【结束列号】，请先输入！", "位置2");
    // XFE is refused. b passes on its own, but it lies left of c, and that is reported only after
    // the footer check.
    type("位置2", "XFE");
    refused("您输入的【结束列号】错误，请重新输入！", "位置2");
    type("位置2", "b");
    // The footer with no rows is checked before the order of the columns.
    pick("表底文字", 1);
    refused("请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！", "表底文字行数");
    QTest::keyClicks(box("表底文字行数"), "1");
    refused("您输入的【结束列号】小于【开始列号】，请重新输入！", "位置2");
    // Start B equals end b, so the order check passes.
    type("位置1", "B");
    type("最大行数", "-1");
    refused("最大行数“-1”超出范围", "最大行数");
    // An empty max-rows box passes.
    type("最大行数", "");
    // 27 characters are typed. The result sheet adds (汇总表), as 明细 becomes 明细(汇总表) below, which
    // makes 32, past 31.
    type("工作表名", QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七"));
    refused("不能超过31个字符", "工作表名");
    type("工作表名", QStringLiteral("明细"));
    type("最大行数", "3");  // 3 less 1 footer row: no row below the 2 title rows
    refused("没有要合计的数据行", nullptr);
    type("最大行数", "");

    ui.messages.clear();
    // The result is saved as 合计.xlsx, and Yes opens it as the current book.
    ui.fileChoices = {(dir / "合计").string()};
    ui.answers = {Answer::Yes};
    ok();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->findByName(kTotalsWindow), nullptr);
    ASSERT_GE(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[ui.messages.size() - 2].text.rfind("合计完成，运行总时间：", 0), 0u);
    EXPECT_EQ(ui.messages.back().text, "合计完成，是否要打开汇总结果？");
    // The title of the save dialog.
    EXPECT_EQ(ui.dialogTitles.back(), "请选择要保存在的文件夹");
    EXPECT_EQ(session->current().path, dir.string() + "/");
    ASSERT_NE(session->current().book, nullptr);  // the result, opened
    EXPECT_EQ(session->current().book->FullName(), (dir / "合计.xlsx").string());
    Worksheet* s = session->current().book->Worksheets()(1);
    EXPECT_EQ(s->Name(), "明细(汇总表)");
    // Row 3 is 3 + 30 = 33 and row 5 is 5 + 50 = 55. The 制表 footer row is carried over.
    EXPECT_EQ(s->Cells(3, 2).Value(), Variant(33.0));
    EXPECT_EQ(s->Cells(5, 2).Value(), Variant(55.0));
    EXPECT_EQ(s->Cells(6, 1).Value(), Variant("制表"));
    EXPECT_FALSE(main->isVisible());  // the countdown to the end has begun
}

TEST_F(TotalBooksWindowTest, GivenCellsRoadAndNoToTheQuestionShowsMain) {
    ASSERT_NE(open(), nullptr);
    pick("工作表号", 1);
    // No title rows; the cells b3 and B5 are given with a full-width comma between them.
    QTest::keyClicks(box("标题行数"), "0");
    pick("合计类型", 2);
    type("位置1", QStringLiteral("b3，B5"));
    ui.fileChoices = {(dir / "格").string()};
    // No to the open question shows main again instead of opening the result.
    ui.answers = {Answer::No};
    ok();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.messages.back().text, "合计完成，是否要打开汇总结果？");
    EXPECT_TRUE(main->isVisible());
    auto other = CreateObjectAs<Application>("Excel.Application");
    Worksheet* s = other->Workbooks().Open((dir / "格.xlsx").string())->Worksheets()(1);
    // Only the listed cells are totalled: 33 and 55, as above.
    EXPECT_EQ(s->Cells(3, 2).Value(), Variant(33.0));
    EXPECT_EQ(s->Cells(5, 2).Value(), Variant(55.0));
}

}  // namespace
}  // namespace lorvane::shell::testing
