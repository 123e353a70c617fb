// The road of summarizing a folder from the main window: the chooser, the sheet number, the OK
// check, the save dialog and the question to open the result, with real clicks.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <unistd.h>

#include "DesktopFixture.h"
#include "automation/Constants.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "summarize/SummarizeWindows.h"

namespace lorvane::shell::testing {
namespace {

namespace fs = std::filesystem;
// Title of the books window; session->findByName with it tells whether the window is still open or
// has been deleted.
constexpr const char* kBooksWindow = "选择要汇总的工作表";

// Each test gets DesktopTest's main window, session and scripted ui, plus a fresh temporary folder
// holding two workbooks that the chooser reads.
class SummarizeBooksWindowTest : public DesktopTest {
protected:
    // Per-process folder: its in/ subfolder holds the workbooks the run reads, and the tests save
    // results at its root.
    fs::path dir;

    void SetUp() override {
        DesktopTest::SetUp();
        // The process id keeps concurrent test processes apart, and remove_all clears whatever an
        // earlier run left behind.
        dir = fs::temp_directory_path() / ("summarize-books-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        // Builds 甲 and 乙, each with sheet 1 说明 and sheet 2 明细 holding a 姓名 header over one row (甲1
        // or 乙1). Sheet number 2 therefore gives one title row and one data row per workbook.
        for (const char* name : {"甲", "乙"}) {
            auto app = CreateObjectAs<Application>("Excel.Application");
            Workbook* b = app->Workbooks().Add();
            Sheets& sheets = b->Worksheets();
            sheets(1)->SetName("说明");
            Worksheet* ws = sheets.AddAfter(sheets(1));
            ws->SetName("明细");
            ws->Cells(1, 1).SetValue(Variant("姓名"));
            ws->Cells(2, 1).SetValue(Variant(std::string(name) + "1"));
            b->SaveAs((dir / "in" / (std::string(name) + ".xlsx")).string(), xlOpenXMLWorkbook);
            // Closed without saving again, so that no workbook stays open when the window runs.
            b->Close(false);
        }
        // The session opens each picked path with Workbooks().Open, so the chooser's file choice
        // loads the real file written above.
        session->setWorkbookOpener([](Application& a, const std::string& path) { return a.Workbooks().Open(path); });
    }
    void TearDown() override {
        // The base teardown runs first, so its windows and workbooks are gone before the folder is
        // deleted.
        DesktopTest::TearDown();
        fs::remove_all(dir);
    }

    // Goes from the main window through the chooser to the books window. Returns nullptr, after a
    // failed expectation, when either form is not found.
    Form* open() {
        QTest::mouseClick(child<QPushButton>(main, "汇总各工作薄"), Qt::LeftButton);
        Form* chooser = session->findByName("汇总多工作薄");
        EXPECT_NE(chooser, nullptr);
        if (!chooser) return nullptr;
        // The answer and file choice are queued before the click, because the chooser asks for
        // them while the click is handled.
        ui.answers = {Answer::Yes};
        ui.fileChoices = {(dir / "in" / "甲.xlsx").string()};
        QTest::mouseClick(child<QPushButton>(chooser, "汇总信息"), Qt::LeftButton);
        Form* w = session->findByName(kBooksWindow);
        EXPECT_NE(w, nullptr);
        // Activation gives the window focus, which later focusName checks and key presses depend
        // on.
        if (w) activate(w);
        // Drops the messages from opening, so each test sees only what its own steps produce.
        ui.messages.clear();
        return w;
    }
};

TEST_F(SummarizeBooksWindowTest, SheetNumberShowsItsNameAndActivatesIt) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    auto* numbers = child<QComboBox>(w, "工作表号");
    // One entry per sheet of the chosen workbook: 说明 and 明细.
    ASSERT_EQ(numbers->count(), 2);
    EXPECT_EQ(textOf(w->control("工作表名")), QStringLiteral("说明"));
    numbers->setCurrentIndex(1);
    // setCurrentIndex alone does not reach the window's handler; fireClick delivers the click that
    // it reacts to.
    w->fireClick(numbers);
    EXPECT_EQ(textOf(w->control("工作表名")), QStringLiteral("明细"));
    EXPECT_EQ(session->current().book->ActiveSheet()->Name(), "明细");
    EXPECT_EQ(focusName(w), QStringLiteral("标题行数"));
    // With an empty number, the name control is hidden rather than left showing a stale name.
    numbers->setEditText(QString());
    w->fireClick(numbers);
    EXPECT_FALSE(w->control("工作表名")->isVisible());
}

TEST_F(SummarizeBooksWindowTest, TheRoadToTheSavedSummary) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    auto* numbers = child<QComboBox>(w, "工作表号");
    numbers->setCurrentIndex(1);
    w->fireClick(numbers);
    child<QLineEdit>(w, "标题行数")->setText("1");
    // The one check of its own: footer rows missing.
    setTextOf(w->control("表底文字"), QStringLiteral("是"));
    QTest::mouseClick(child<QPushButton>(w, "确定"), Qt::LeftButton);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！");
    EXPECT_TRUE(w->isVisible());

    // Putting 否 back lets the next OK get past the footer check to the key column and the save.
    setTextOf(w->control("表底文字"), QStringLiteral("否"));
    // A key column typed in lower case passes its own check and so the OK check too.
    auto* key = child<QLineEdit>(w, "依据列");
    key->setFocus();
    // The padding around the lower-case letter shows that the key column check accepts it.
    QTest::keyClicks(key, " a ");
    ui.messages.clear();
    // The save dialog returns a path without an extension, and the result is later opened as
    // 汇总.xlsx. Answering No to the open question leaves main shown.
    ui.fileChoices = {(dir / "汇总").string()};
    ui.answers = {Answer::No};
    QTest::mouseClick(child<QPushButton>(w, "确定"), Qt::LeftButton);
    // The window is deleted later, so deferred deletes are flushed before findByName can find it
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->findByName(kBooksWindow), nullptr);
    ASSERT_GE(ui.messages.size(), 2u);
    // The timing report comes just before the question about opening the result.
    const auto& report = ui.messages[ui.messages.size() - 2];
    EXPECT_EQ(report.text.rfind("汇总完成，运行总时间：", 0), 0u) << report.text;
    EXPECT_EQ(ui.messages.back().text, "汇总完成，是否要打开汇总结果？");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(session->current().path, dir.string() + "/");
    auto other = CreateObjectAs<Application>("Excel.Application");
    Worksheet* s = other->Workbooks().Open((dir / "汇总.xlsx").string())->Worksheets()(1);
    // row2 3: the header plus one data row from each of 甲 and 乙.
    EXPECT_EQ(s->UsedRange().rect().row2, 3);
}

// 更多选项 opens below the window; 添加来源列 chosen with the keyboard reaches the result.
TEST_F(SummarizeBooksWindowTest, MoreOptionsAddTheSourceColumns) {
    Form* w = open();
    ASSERT_NE(w, nullptr);
    auto* numbers = child<QComboBox>(w, "工作表号");
    numbers->setCurrentIndex(1);
    w->fireClick(numbers);
    child<QLineEdit>(w, "标题行数")->setText("1");
    auto* source = child<QComboBox>(w, "添加来源列");
    EXPECT_FALSE(source->isVisible());
    // The height before the panel opens, compared afterwards to show that more options made the
    // window grow.
    const int closed = w->height();
    QTest::mouseClick(child<QPushButton>(w, "更多选项"), Qt::LeftButton);
    EXPECT_TRUE(source->isVisible());
    EXPECT_GT(w->height(), closed);
    source->setFocus();
    // Three Down presses from the default item reach the entry that names both the workbook and
    // the sheet.
    for (int i = 0; i < 3; ++i) QTest::keyClick(source, Qt::Key_Down);
    EXPECT_EQ(textOf(source), QStringLiteral("来源工作簿和来源工作表"));
    auto* byHeader = child<QCheckBox>(w, "按标题对齐列");
    // The click lands at x 8, vertically centred, so it hits the indicator area and toggles the
    // box.
    QTest::mouseClick(byHeader, Qt::LeftButton, {}, QPoint(8, byHeader->height() / 2));
    // request() reads the window's controls into the request the run uses, so 是 shows the click
    // reached it.
    EXPECT_EQ(static_cast<summarize::SummarizeBooksWindow*>(w)->request().byHeader, "是");
    ui.fileChoices = {(dir / "汇总").string()};
    ui.answers = {Answer::No};
    QTest::mouseClick(child<QPushButton>(w, "确定"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto other = CreateObjectAs<Application>("Excel.Application");
    Worksheet* s = other->Workbooks().Open((dir / "汇总.xlsx").string())->Worksheets()(1);
    // Two source columns push the data right. Row 2's column 3 is the workbook name plus "1",
    // because the fixture wrote that value.
    EXPECT_EQ(s->Cells(1, 1).Value(), Variant("来源工作簿"));
    EXPECT_EQ(s->Cells(1, 2).Value(), Variant("来源工作表"));
    EXPECT_EQ(s->Cells(2, 2).Value(), Variant("明细"));
    ASSERT_TRUE(s->Cells(2, 1).Value().isText());
    EXPECT_EQ(s->Cells(2, 3).Value(), Variant(s->Cells(2, 1).Value().text() + "1"));
}

}  // namespace
}  // namespace lorvane::shell::testing
