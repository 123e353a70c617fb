// The options window of summarizing one workbook's sheets, driven by its control names with
// real clicks, keys and focus moves: the name checks, the OK checks in their order and the
// whole road from the main window to the saved summary.
#include <QComboBox>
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
// Title of the sheets window; findByName with it shows whether the window is open or has been
// deleted.
constexpr const char* kSheetsWindow = "选择要汇总工作薄的工作表";

class SummarizeSheetsWindowTest : public DesktopTest {
protected:
    // A per-process .xlsx in the temp folder, removed again by TearDown.
    fs::path file;

    void SetUp() override {
        DesktopTest::SetUp();
        file = fs::temp_directory_path() / ("summarize-window-" + std::to_string(::getpid()) + ".xlsx");
        // A workbook of the sheets 一部 (3 rows) and 二部 (2 rows), each with one title row.
        auto app = CreateObjectAs<Application>("Excel.Application");
        Workbook* b = app->Workbooks().Add();
        Sheets& sheets = b->Worksheets();
        sheets(1)->SetName("一部");
        sheets.AddAfter(sheets(1))->SetName("二部");
        // Each sheet gets rows r = 2 to rows+1, named by the sheet name plus r, with the amount
        // r*100. For example, 一部's rows run 一部2 to 一部4 with amounts 200 to 400.
        for (Worksheet* ws : sheets) {
            ws->Cells(1, 1).SetValue(Variant("姓名"));
            ws->Cells(1, 2).SetValue(Variant("金额"));
            int rows = ws->Name() == "一部" ? 3 : 2;
            for (int r = 2; r <= rows + 1; ++r) {
                ws->Cells(r, 1).SetValue(Variant(ws->Name() + std::to_string(r)));
                ws->Cells(r, 2).SetValue(Variant(r * 100.0));
            }
        }
        b->SaveAs(file.string(), xlOpenXMLWorkbook);
        b->Close(false);
        // Opens the real file named by the scripted file choice through Workbooks().Open.
        session->setWorkbookOpener([](Application& a, const std::string& path) { return a.Workbooks().Open(path); });
    }
    void TearDown() override {
        DesktopTest::TearDown();
        fs::remove(file);
    }

    Form* open() {
        // Two Yes answers and the file are queued before the click, because the main window asks
        // for them while the click is handled.
        ui.answers = {Answer::Yes, Answer::Yes};
        ui.fileChoices = {file.string()};
        QTest::mouseClick(child<QPushButton>(main, "汇总到新建总表"), Qt::LeftButton);
        Form* w = session->findByName(kSheetsWindow);
        EXPECT_NE(w, nullptr);
        if (w) activate(w);
        ui.messages.clear();
        return w;
    }
    // Selects an item by its text, then fires the click the window reacts to. A missing item gives
    // findText -1, which clears the selection.
    static void choose(Form* w, const char* combo, const char* item) {
        auto* c = child<QComboBox>(w, combo);
        c->setCurrentIndex(c->findText(QString::fromUtf8(item)));
        w->fireClick(c);
    }
    // Sets text directly, without key events: setText for a line edit, setEditText for a combo
    // box. Any other control type is left unchanged.
    static void type(Form* w, const char* box, const char* text) {
        QWidget* c = w->control(box);
        if (auto* e = qobject_cast<QLineEdit*>(c)) e->setText(QString::fromUtf8(text));
        else if (auto* cb = qobject_cast<QComboBox*>(c)) cb->setEditText(QString::fromUtf8(text));
    }
    // Clears messages first, so the test reads only what this OK click produced.
    void ok(Form* w) {
        ui.messages.clear();
        QTest::mouseClick(child<QPushButton>(w, "确定"), Qt::LeftButton);
    }
};

TEST_F(SummarizeSheetsWindowTest, ExistsSwitchesBetweenChoosingAndTyping) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    // 否 means a new sheet: the label asks for a name to be typed, the default 汇总表 is filled in,
    // and focus goes to the name box.
    choose(w, "是否存在", "否");
    EXPECT_EQ(child<QLabel>(w, "汇总表名称")->text(), QStringLiteral("请输入汇总表名"));
    EXPECT_EQ(textOf(w->control("汇总表名")), QStringLiteral("汇总表"));
    EXPECT_EQ(focusName(w), QStringLiteral("汇总表名"));
    // Footer 是 with 2 rows, so that switching back to an existing sheet can be seen clearing both.
    choose(w, "表底文字", "是");
    type(w, "表底文字行数", "2");
    choose(w, "是否存在", "是");
    EXPECT_EQ(child<QLabel>(w, "汇总表名称")->text(), QStringLiteral("请选择汇总表名"));
    EXPECT_EQ(textOf(w->control("汇总表名")), QStringLiteral("请选择汇总表名称"));
    EXPECT_EQ(textOf(w->control("表底文字")), QStringLiteral("否"));
    EXPECT_TRUE(textOf(w->control("表底文字行数")).isEmpty());
    // Choosing a sheet activates it in the workbook and moves on to the title rows.
    choose(w, "汇总表名", "二部");
    EXPECT_EQ(session->current().book->ActiveSheet()->Name(), "二部");
    EXPECT_EQ(focusName(w), QStringLiteral("标题行数"));
}

// Leaving the name on a sheet that exists, while a new sheet is asked for: refused once, then
// taken as the existing summary sheet.
TEST_F(SummarizeSheetsWindowTest, ATakenNameIsRefusedOnceThenAccepted) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    type(w, "标题行数", "1");
    choose(w, "是否存在", "否");
    // 二部 already exists while 是否存在 says 否.
    type(w, "汇总表名", "二部");
    ui.messages.clear();
    // Tab leaves the name box, and processEvents lets the leave check run and show its message.
    QTest::keyClick(w->control("汇总表名"), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "工作薄中已经存在您输入的工作表名，请重新输入！");
    // The refusal keeps focus in the name box so the name can be corrected.
    EXPECT_EQ(focusName(w), QStringLiteral("汇总表名"));
    // Leaving again with the same name is taken as choosing that sheet: a confirming question,
    // 是否存在 set to 是, and focus moved on.
    QTest::keyClick(w->control("汇总表名"), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "您确定要将【二部】作为要汇总的工作表名？");
    EXPECT_EQ(textOf(w->control("是否存在")), QStringLiteral("是"));
    EXPECT_EQ(focusName(w), QStringLiteral("标题行数"));
}

TEST_F(SummarizeSheetsWindowTest, OkChecksInTheirOrderKeepTheWindowOpen) {
    struct Step {
        const char* titleRows;
        const char* name;  // nullptr: leave the prompt
        const char* footerRows;
        const char* message;
        const char* focus;
    };
    // The steps follow the order of the OK checks. 1.5 is numeric, so it gets past step 2's
    // not-a-number check and reaches the later integer check.
    const Step steps[] = {
        {"", "汇总", nullptr, "您未输入标题行数，请先输入标题行数，用数字表示，没有标题行数的话请输入“0”！", nullptr},
        {"x", "汇总", nullptr, "您输入的标题行数不是数字，请重新输入！", nullptr},
        {"1", nullptr, nullptr, "您还未选择汇总表名称，请先选择汇总表名称！", "汇总表名"},
        {"1", "汇总", "", "请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！", "表底文字行数"},
        {"1", "一部", nullptr, "工作簿中已经有名为“一部”的工作表", nullptr},
        {"1.5", "汇总", nullptr, "不是整数", nullptr},
        {"1", "汇总", "-1", "表底文字行数", nullptr},
    };
    Form* w = open();
    ASSERT_NE(w, nullptr);
    for (const Step& s : steps) {
        // Failures are tagged with the step's expected message.
        SCOPED_TRACE(s.message);
        // 是否存在 and the name are reset directly each time, clearing what the previous step left; a
        // null name puts back the choose prompt.
        setTextOf(w->control("是否存在"), QStringLiteral("否"));
        setTextOf(w->control("汇总表名"), s.name ? QString::fromUtf8(s.name) : QStringLiteral("请选择汇总表名称"));
        type(w, "标题行数", s.titleRows);
        choose(w, "表底文字", s.footerRows ? "是" : "否");
        // Footer rows are typed only for steps that have them, after 表底文字 is switched to 是.
        if (s.footerRows) type(w, "表底文字行数", s.footerRows);
        // Each refusal shows a message, so the window is activated again before the next OK.
        activate(w);
        ok(w);
        // The field left for 确定 may have its say first; the OK check speaks last.
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(s.message), std::string::npos) << ui.messages.back().text;
        EXPECT_EQ(ui.messages.back().title, kProgramTitle);
        EXPECT_TRUE(w->isVisible());
        if (s.focus) EXPECT_EQ(focusName(w), QString::fromUtf8(s.focus));
        // Still 2 sheets: no refused OK added a summary sheet.
        EXPECT_EQ(session->current().book->Worksheets().Count(), 2);
    }
}

TEST_F(SummarizeSheetsWindowTest, TheRoadFromMainToTheSavedSummary) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    // 否 with the default name 汇总表 and one title row is all a run needs.
    choose(w, "是否存在", "否");
    type(w, "标题行数", "1");
    ok(w);
    // Flushes deferred deletes so the closed window no longer shows up in findByName.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->findByName(kSheetsWindow), nullptr);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text.rfind("汇总完成，运行总时间：", 0), 0u) << ui.messages.back().text;
    // The finished run schedules the program's exit exactly once.
    EXPECT_EQ(ui.exitsScheduled, 1);
    Workbook* book = session->current().book;
    ASSERT_TRUE(book && book->isOpen());
    // The summary is saved into the chosen workbook itself, leaving it marked as saved.
    EXPECT_TRUE(book->Saved());
    Worksheet* summary = book->Worksheets().Find("汇总表");
    ASSERT_NE(summary, nullptr);
    // row2 6: the header, then 3 rows from 一部 and 2 from 二部. Row 6 is 二部's last row, 二部3, since
    // its rows are r = 2 to 3.
    EXPECT_EQ(summary->UsedRange().rect().row2, 6);
    EXPECT_EQ(summary->Cells(6, 1).Value(), Variant("二部3"));

    // A separate Application reads the file from disk, which shows the summary sheet was written
    // into the file.
    auto other = CreateObjectAs<Application>("Excel.Application");
    EXPECT_NE(other->Workbooks().Open(file.string())->Worksheets().Find("汇总表"), nullptr);
}

}  // namespace
}  // namespace lorvane::shell::testing
