// The workbook window: what the grid shows, the engine's calls acting on it, the save prompt.
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUndoStack>
#include <QImage>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTableView>

#include "DesktopFixture.h"
#include "shell/Form.h"

#include <filesystem>
#include "automation/Conversions.h"
#include "shell/QtUiService.h"
#include "spreadsheet/BookData.h"
#include "automation/TypedInput.h"
#include "shell/workbook/ClipboardText.h"
#include "shell/workbook/SheetGrid.h"
#include "shell/workbook/SheetModel.h"
#include "shell/workbook/WorkbookEdits.h"
#include "support/Corpus.h"
#include "shell/workbook/WorkbookWindow.h"

namespace lorvane::shell::testing {
namespace {

using window::formatNumber;
using window::WorkbookWindow;
using window::WorkbookWindows;

TEST(NumberFormats, ShowNumbersDatesAndGeneral) {
    const double date = convert::dateSerial(2024, 1, 5);
    const struct {
        double value;
        const char* code;
        const char* text;
    } rows[] = {
        {1234.5, "General", "1234.5"},      {0.1 + 0.2, "General", "0.3"},     {1e20, "General", "1E+20"},
        {1234.567, "0.00", "1234.57"},      {1234567, "#,##0", "1,234,567"},   {-1234.5, "#,##0.00", "-1,234.50"},
        {0.256, "0%", "26%"},               {0.256, "0.0%", "25.6%"},           {12, "0\"元\"", "12元"},
        {-5, "0;(0)", "(5)"},               {date, "yyyy/m/d", "2024/1/5"},    {date, "yyyy-mm-dd", "2024-01-05"},
        {date, "yyyy\"年\"m\"月\"d\"日\"", "2024年1月5日"}, {date + 0.5, "h:mm", "12:00"},
        {date + 0.5, "yyyy/m/d h:mm:ss", "2024/1/5 12:00:00"}, {42, "@", "42"},
    };
    for (const auto& r : rows) EXPECT_EQ(formatNumber(r.value, r.code).toStdString(), r.text) << r.code;
}

class WorkbookWindowTest : public ::testing::Test {
protected:
    runs::ScriptedUi ui;
    std::unique_ptr<WorkbookWindows> windows;
    std::shared_ptr<Application> app;
    void SetUp() override {
        windows = std::make_unique<WorkbookWindows>(ui);
        app = std::make_shared<Application>();
        app->setObserver(windows.get());
        app->setAlertService(std::make_shared<UiAlertService>(ui));
    }
    void TearDown() override {
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }

    // A visible workbook with the sheets `names`, each holding its own name in A1.
    Workbook* bookWithSheets(std::initializer_list<const char*> names) {
        Workbook* book = app->Workbooks().Add();
        Worksheet* last = nullptr;
        for (const char* name : names) {
            Worksheet* ws = last ? book->GetSheets().AddAfter(last) : book->GetSheets().Item(1);
            ws->SetName(name);
            ws->Cells(1, 1).SetValue(Variant(std::string(name)));
            last = ws;
        }
        app->SetDisplayAlerts(false);
        app->SetVisible(true);
        return book;
    }
    static std::vector<std::string> tabTexts(WorkbookWindow* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->tabs()->count(); ++i) out.push_back(w->tabs()->tabText(i).toStdString());
        return out;
    }
    static std::string shown(WorkbookWindow* w, int row, int col) {
        auto* m = w->model();
        return m->data(m->index(row - 1, col - 1), Qt::DisplayRole).toString().toStdString();
    }
    static std::string currentTab(WorkbookWindow* w) { return w->tabs()->tabText(w->tabs()->currentIndex()).toStdString(); }
    // Paints the window as the screen would, reading every cell in view.
    static void paint(WorkbookWindow* w) { (void)w->grab(); }
    // The pass of the event loop that follows a run.
    static void afterRun() { QCoreApplication::sendPostedEvents(); }
};

using Tabs = std::vector<std::string>;

TEST_F(WorkbookWindowTest, ShownWhileVisibleWithTabsAndValues) {
    Workbook* book = app->Workbooks().Add();
    Worksheet* s1 = book->GetSheets().Item(1);
    Worksheet* s2 = book->GetSheets().AddAfter(s1);
    s2->SetName("明细");
    s1->Cells(1, 1).SetValue(Variant(std::string("姓名")));
    s1->Cells(2, 2).SetValue(Variant(1234.5));
    s1->Cells(3, 2).SetValue(Variant(convert::dateSerial(2024, 3, 8)));
    s1->Cells(3, 2).SetNumberFormat("yyyy/m/d");
    s1->GetRange("A5:C5").Merge();
    WorkbookWindow* w = windows->windowOf(book);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    app->SetVisible(true);
    EXPECT_TRUE(w->isVisible());
    s1->Activate();
    ASSERT_EQ(w->tabs()->count(), 2);
    EXPECT_EQ(w->tabs()->tabText(1), QStringLiteral("明细"));
    auto* m = w->model();
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(m->data(m->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(m->data(m->index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("2024/3/8"));
    EXPECT_EQ(w->grid()->columnSpan(4, 0), 3);
    EXPECT_EQ(m->headerData(27, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("AB"));

    s2->Activate();
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    s1->GetRange("D9").Select();
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    EXPECT_EQ(w->grid()->currentIndex().row(), 8);
    EXPECT_EQ(w->grid()->currentIndex().column(), 3);
    app->SetScreenUpdating(false);
    EXPECT_FALSE(w->grid()->updatesEnabled());
    app->SetScreenUpdating(true);
    EXPECT_TRUE(w->grid()->updatesEnabled());
    app->SetVisible(false);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WorkbookWindowTest, AMillionRowsCostNothingUntilScrolled) {
    Workbook* book = app->Workbooks().Add();
    book->GetSheets().Item(1)->Cells(1000000, 3).SetValue(Variant(7.0));
    app->SetVisible(true);
    WorkbookWindow* w = windows->windowOf(book);
    EXPECT_GE(w->model()->rowCount(), 1000000);
    EXPECT_EQ(w->model()->data(w->model()->index(999999, 2), Qt::DisplayRole).toString(), QStringLiteral("7"));
    w->grid()->scrollToBottom();
}

// Deleting sheets through the object model: the window lets go of a deleted sheet before its
// storage is freed and shows the sheet the workbook makes active, at once.
TEST_F(WorkbookWindowTest, DeletedSheetsLeaveTheWindowAtOnce) {
    Workbook* book = bookWithSheets({"甲", "乙", "丙", "丁"});
    WorkbookWindow* w = windows->windowOf(book);
    book->GetSheets().Item("乙")->Activate();
    paint(w);
    ASSERT_EQ(shown(w, 1, 1), "乙");

    book->GetSheets().Item("乙")->Delete();  // the shown sheet
    EXPECT_EQ(tabTexts(w), (Tabs{"甲", "丙", "丁"}));
    EXPECT_EQ(currentTab(w), "丙");
    EXPECT_EQ(shown(w, 1, 1), "丙");
    paint(w);

    book->GetSheets().Item("丁")->Delete();  // a sheet not shown
    EXPECT_EQ(tabTexts(w), (Tabs{"甲", "丙"}));
    EXPECT_EQ(shown(w, 1, 1), "丙");

    book->GetSheets().Item("丙")->Delete();  // the shown and last sheet: the one before it
    EXPECT_EQ(tabTexts(w), (Tabs{"甲"}));
    EXPECT_EQ(shown(w, 1, 1), "甲");
    paint(w);
    afterRun();
    EXPECT_EQ(shown(w, 1, 1), "甲");
}

TEST_F(WorkbookWindowTest, TabsFollowSheetsAddedRenamedHiddenAndCopied) {
    Workbook* book = bookWithSheets({"甲", "乙"});
    WorkbookWindow* w = windows->windowOf(book);
    Sheets& sheets = book->GetSheets();
    sheets.Item("乙")->Activate();
    const struct {
        const char* what;
        std::function<void()> step;
        Tabs tabs;
        const char* current;
    } steps[] = {
        {"Add puts the new sheet before the active one", [&] { sheets.Add(); }, {"甲", "Sheet3", "乙"}, "Sheet3"},
        {"AddAfter", [&] { sheets.AddAfter(sheets.Item("乙")); }, {"甲", "Sheet3", "乙", "Sheet4"}, "Sheet4"},
        {"rename a sheet not shown", [&] { sheets.Item("Sheet3")->SetName("汇总"); }, {"甲", "汇总", "乙", "Sheet4"}, "Sheet4"},
        {"rename the shown sheet", [&] { sheets.Item("Sheet4")->SetName("明细"); }, {"甲", "汇总", "乙", "明细"}, "明细"},
        {"hide", [&] { sheets.Item("汇总")->SetVisible(false); }, {"甲", "乙", "明细"}, "明细"},
        {"a sheet added after a hidden one", [&] { sheets.AddAfter(sheets.Item("汇总")); }, {"甲", "Sheet5", "乙", "明细"}, "Sheet5"},
        {"show again", [&] { sheets.Item("汇总")->SetVisible(true); }, {"甲", "汇总", "Sheet5", "乙", "明细"}, "Sheet5"},
        {"copy", [&] { sheets.Item("甲")->CopyAfter(sheets.Item("明细")); }, {"甲", "汇总", "Sheet5", "乙", "明细", "甲 (2)"}, "甲 (2)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(tabTexts(w), s.tabs);
        EXPECT_EQ(currentTab(w), s.current);
    }
    EXPECT_EQ(shown(w, 1, 1), "甲");  // the copy, with the cells of its source
    paint(w);
}

// Writes through the object model show at once; the grid grows to reach them at once and
// shrinks back in the pass of the event loop after the run.
TEST_F(WorkbookWindowTest, CellsWrittenShowAtOnce) {
    Workbook* book = bookWithSheets({"甲", "乙"});
    WorkbookWindow* w = windows->windowOf(book);
    Worksheet* shownSheet = book->GetSheets().Item("甲");
    shownSheet->Activate();
    auto* m = w->model();
    ASSERT_EQ(m->rowCount(), 100);
    ASSERT_EQ(m->columnCount(), 26);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);

    shownSheet->Cells(2, 2).SetValue(Variant(1234.5));
    EXPECT_EQ(shown(w, 2, 2), "1234.5");
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex(), m->index(1, 1));

    shownSheet->Cells(500, 40).SetValue(Variant(std::string("远处")));
    EXPECT_EQ(m->rowCount(), 550);
    EXPECT_EQ(m->columnCount(), 45);
    EXPECT_EQ(shown(w, 500, 40), "远处");

    VariantArray block(3000, 3);
    for (int r = 1; r <= 3000; ++r)
        for (int c = 1; c <= 3; ++c) block(r, c) = Variant(static_cast<double>(r * 10 + c));
    shownSheet->GetRange("A1001").Resize(3000, 3).SetValue(block);
    EXPECT_EQ(m->rowCount(), 4050);
    EXPECT_EQ(shown(w, 4000, 3), "30003");
    EXPECT_EQ(changed.last().at(1).toModelIndex(), m->index(3999, 2));

    shownSheet->GetRange("B2").SetNumberFormat("#,##0.00");
    EXPECT_EQ(shown(w, 2, 2), "1,234.50");

    // Another sheet's writes leave the grid as it is.
    const int before = changed.count();
    book->GetSheets().Item("乙")->Cells(9000, 9).SetValue(Variant(1.0));
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(m->rowCount(), 4050);

    shownSheet->GetRange("A1001:C4000").ClearContents();
    shownSheet->Cells(500, 40).ClearContents();
    EXPECT_EQ(shown(w, 4000, 3), "");
    paint(w);
    afterRun();
    EXPECT_EQ(m->rowCount(), 100);
    EXPECT_EQ(m->columnCount(), 26);
    EXPECT_EQ(shown(w, 2, 2), "1,234.50");
}

TEST_F(WorkbookWindowTest, RowsDeletedAndCellsMergedAreLaidOutAfterTheRun) {
    Workbook* book = bookWithSheets({"甲"});
    WorkbookWindow* w = windows->windowOf(book);
    Worksheet* ws = book->GetSheets().Item(1);
    ws->Cells(300, 1).SetValue(Variant(std::string("末行")));
    ASSERT_EQ(w->model()->rowCount(), 350);
    ws->GetRange("1:100").Delete();
    EXPECT_EQ(shown(w, 200, 1), "末行");  // read at once, laid out later
    ws->GetRange("B3:D4").Merge();
    afterRun();
    EXPECT_EQ(w->model()->rowCount(), 250);
    EXPECT_EQ(w->grid()->columnSpan(2, 1), 3);
    EXPECT_EQ(w->grid()->rowSpan(2, 1), 2);
}

// With screen updating off the window leaves its work until updating is on again, except that
// it lets go of a deleted sheet at once.
TEST_F(WorkbookWindowTest, ScreenUpdatingOffStillLetsGoOfDeletedSheets) {
    Workbook* book = bookWithSheets({"甲", "乙", "丙"});
    WorkbookWindow* w = windows->windowOf(book);
    book->GetSheets().Item("乙")->Activate();
    app->SetScreenUpdating(false);
    book->GetSheets().Item("乙")->Cells(2, 1).SetValue(Variant(std::string("新值")));
    book->GetSheets().Item("甲")->SetName("首");
    book->GetSheets().Item("乙")->Delete();
    EXPECT_FALSE(w->model()->view().shown());
    const Tabs left = tabTexts(w);
    EXPECT_EQ(std::count(left.begin(), left.end(), "乙"), 0);
    paint(w);
    book->GetSheets().Item("丙")->Cells(700, 1).SetValue(Variant(7.0));
    book->GetSheets().AddAfter(book->GetSheets().Item("丙"))->SetName("末");
    book->GetSheets().Item("丙")->Activate();
    afterRun();
    paint(w);

    app->SetScreenUpdating(true);
    EXPECT_EQ(tabTexts(w), (Tabs{"首", "丙", "末"}));
    EXPECT_EQ(currentTab(w), "丙");
    EXPECT_EQ(shown(w, 1, 1), "丙");
    EXPECT_EQ(shown(w, 700, 1), "7");
    EXPECT_EQ(w->model()->rowCount(), 750);
}

// A run started from a button works while the window is open; the event loop may get a turn
// in the middle of it (a question, a progress notice) and paint the window.
TEST_F(WorkbookWindowTest, ARunInAButtonHandlerAndTabClicks) {
    Workbook* book = bookWithSheets({"总表", "北京", "上海"});
    WorkbookWindow* w = windows->windowOf(book);
    book->GetSheets().Item("北京")->Activate();
    QPushButton run(QStringLiteral("运行"));
    QObject::connect(&run, &QPushButton::clicked, [&] {
        Sheets& sheets = book->GetSheets();
        for (Worksheet* ws : sheets)
            if (ws->Name() != "总表") ws->Delete();
        QCoreApplication::processEvents();
        paint(w);
        for (const char* city : {"广州", "深圳"}) {
            Worksheet* ws = sheets.AddAfter(sheets(sheets.Count()));
            ws->SetName(city);
            ws->GetRange("A1:A2").SetValue(Variant(std::string(city)));
            QCoreApplication::processEvents();
            paint(w);
        }
    });
    run.show();
    QTest::mouseClick(&run, Qt::LeftButton);
    EXPECT_EQ(tabTexts(w), (Tabs{"总表", "广州", "深圳"}));
    EXPECT_EQ(currentTab(w), "深圳");
    EXPECT_EQ(shown(w, 2, 1), "深圳");

    QTest::mouseClick(w->tabs(), Qt::LeftButton, {}, w->tabs()->tabRect(1).center());
    EXPECT_EQ(currentTab(w), "广州");
    EXPECT_EQ(shown(w, 1, 1), "广州");
    EXPECT_EQ(book->ActiveSheet()->Name(), "广州");
    book->GetSheets().Item("广州")->Delete();
    EXPECT_EQ(tabTexts(w), (Tabs{"总表", "深圳"}));
    QTest::mouseClick(w->tabs(), Qt::LeftButton, {}, w->tabs()->tabRect(0).center());
    EXPECT_EQ(shown(w, 1, 1), "总表");
    EXPECT_EQ(book->ActiveSheet()->Name(), "总表");
}

// The engine closing the workbook frees its storage right away; the window, which Qt deletes
// only later, has let go of it by then.
TEST_F(WorkbookWindowTest, ClosingTheWorkbookLetsGoOfItsStorage) {
    Workbook* book = bookWithSheets({"甲", "乙"});
    QPointer<WorkbookWindow> w = windows->windowOf(book);
    paint(w);
    book->Close(false);
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->model()->view().shown());
    EXPECT_EQ(w->tabs()->count(), 0);
    paint(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// 用其他程序打开 hands the desktop the workbook's own file when it holds everything, and
// otherwise a fresh temporary copy; the workbook keeps its file, name and unsaved changes.
TEST_F(WorkbookWindowTest, OpenInOtherProgramShowsTheFileOrACopyOfTheChanges) {
    Workbook* book = bookWithSheets({"甲"});
    QPointer<WorkbookWindow> w = windows->windowOf(book);
    auto* button = w->findChild<QPushButton*>("用其他程序打开");
    ASSERT_NE(button, nullptr);
    auto cellA1 = [](const std::string& path) {  // read by another application, as the other program would
        Application reader;
        Workbook* copy = reader.Workbooks().Open(path);
        std::string text = copy->GetSheets().Item(1)->Cells(1, 1).Value().text();
        copy->Close(false);
        return text;
    };

    const std::string unsavedName = book->FullName();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_TRUE(ui.opened[0].ends_with(".xlsx")) << ui.opened[0];
    EXPECT_EQ(cellA1(ui.opened[0]), "甲");
    EXPECT_EQ(book->FullName(), unsavedName);
    EXPECT_TRUE(book->Path().empty());

    QTemporaryDir dir;
    const std::string own = dir.filePath("名单.xlsx").toStdString();
    book->SaveAs(own);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(ui.opened.size(), 2u);
    EXPECT_EQ(ui.opened[1], book->FullName());

    book->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("乙")));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(ui.opened.size(), 3u);
    EXPECT_NE(ui.opened[2], own);
    EXPECT_TRUE(ui.opened[2].ends_with("/名单.xlsx")) << ui.opened[2];
    EXPECT_EQ(cellA1(ui.opened[2]), "乙");
    EXPECT_EQ(cellA1(own), "甲");  // the user's file is not written behind their back
    EXPECT_FALSE(book->Saved());
    EXPECT_EQ(book->FullName(), own);
}

// The keys and the title a spreadsheet user expects: Ctrl+End to the last used cell, Ctrl+S,
// an unsaved mark in the title, 另存为 starting where the workbook lies with its name.
TEST_F(WorkbookWindowTest, KeysTitleAndSaveAsAsInASpreadsheet) {
    Workbook* book = bookWithSheets({"甲"});
    book->GetSheets().Item(1)->Cells(800, 3).SetValue(Variant(1.0));
    WorkbookWindow* w = windows->windowOf(book);
    w->show();
    QApplication::setActiveWindow(w);
    afterRun();
    EXPECT_EQ(w->windowTitle(), QString::fromStdString("*" + book->Name() + " - Lorvane表格"));

    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->grid()->currentIndex().row(), 799);
    EXPECT_EQ(w->grid()->currentIndex().column(), 2);

    QTemporaryDir dir;
    const std::string own = dir.filePath("名单.xlsx").toStdString();
    ui.fileChoices = {own};
    const std::string unsavedName = book->Name();
    QTest::mouseClick(w->findChild<QPushButton*>("另存为"), Qt::LeftButton);
    ASSERT_EQ(ui.dialogStarts.size(), 1u);
    EXPECT_EQ(ui.dialogStarts[0], unsavedName + ".xlsx");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("名单.xlsx - Lorvane表格"));

    book->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("乙")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("*名单.xlsx - Lorvane表格"));
    QTest::keyClick(w->grid(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(book->Saved());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("名单.xlsx - Lorvane表格"));
    Application reader;
    EXPECT_EQ(reader.Workbooks().Open(own)->GetSheets().Item(1)->Cells(1, 1).Value().text(), "乙");

    ui.fileChoices.clear();
    QTest::mouseClick(w->findChild<QPushButton*>("另存为"), Qt::LeftButton);
    ASSERT_EQ(ui.dialogStarts.size(), 2u);
    EXPECT_EQ(ui.dialogStarts[1], own);
}

// A text longer than its cell is drawn on over the empty cells to its right; a number is not.
TEST_F(WorkbookWindowTest, LongTextRunsOnOverEmptyNeighbours) {
    Workbook* book = bookWithSheets({"甲"});
    Worksheet* ws = book->GetSheets().Item(1);
    ws->Cells(2, 1).SetValue(Variant(std::string("第1分公司二〇二四年度销售汇总表（含各部门明细）")));
    ws->Cells(3, 1).SetValue(Variant(123456789012.0));
    WorkbookWindow* w = windows->windowOf(book);
    w->resize(900, 400);
    w->show();
    afterRun();
    QTableView* grid = w->grid();
    grid->setColumnWidth(0, 60);
    grid->setColumnWidth(1, 60);
    const QImage image = grid->viewport()->grab().toImage();
    auto inkIn = [&](const QRect& r) {
        int dark = 0;
        for (int y = r.top() + 3; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 3; x < r.right() - 2; ++x) dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(inkIn(grid->visualRect(w->model()->index(1, 1))), 10);  // B2: the text of A2
    EXPECT_EQ(inkIn(grid->visualRect(w->model()->index(2, 1))), 0);   // B3: numbers stay in their cell
}

// A failure inside a handler of the window (here a save through a folder that cannot be
// reached) is a message; the window and its unsaved workbook stay.
TEST_F(WorkbookWindowTest, ASaveAsThatFailsInTheFileSystemIsAMessage) {
    Form::setFailureReporter([this](const std::string& text) { ui.inform(text); });
    Workbook* book = bookWithSheets({"甲"});
    QPointer<WorkbookWindow> w = windows->windowOf(book);
    QTemporaryDir dir;
    std::filesystem::create_directory_symlink(dir.filePath("b").toStdString(), dir.filePath("a").toStdString());
    std::filesystem::create_directory_symlink(dir.filePath("a").toStdString(), dir.filePath("b").toStdString());
    ui.fileChoices = {dir.filePath("a/结果.xlsx").toStdString()};
    QTest::mouseClick(w->findChild<QPushButton*>("另存为"), Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("结果.xlsx"), std::string::npos) << ui.messages[0].text;
    EXPECT_TRUE(w && book->isOpen());
    EXPECT_FALSE(book->Saved());
    Form::setFailureReporter({});
}

// 保存 never writes over what another program saved to the file since it was opened here.
TEST_F(WorkbookWindowTest, SaveRefusesAFileChangedOnDisk) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("名单.xlsx").toStdString();
    {
        Application writer;
        Workbook* b = writer.Workbooks().Add();
        b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("原来")));
        b->SaveAs(path);
    }
    Workbook* book = app->Workbooks().Open(path);
    app->SetVisible(true);
    {
        Application other;
        Workbook* b = other.Workbooks().Open(path);
        b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("别处")));
        b->Save();
    }
    book->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("这里")));
    QTest::mouseClick(windows->windowOf(book)->findChild<QPushButton*>("保存"), Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("已被其他程序修改"), std::string::npos) << ui.messages[0].text;
    EXPECT_FALSE(book->Saved());
    Application reader;
    EXPECT_EQ(reader.Workbooks().Open(path)->GetSheets().Item(1)->Cells(1, 1).Value().text(), "别处");
}

struct CloseRow {
    Answer answer;
    bool closed;
    bool saveAsked;  // the workbook has no file: saving asks where
};

TEST_F(WorkbookWindowTest, ClosingAChangedWorkbookAsks) {
    const CloseRow rows[] = {{Answer::Cancel, false, false}, {Answer::No, true, false}, {Answer::Yes, false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.answer));
        Workbook* book = app->Workbooks().Add();
        book->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(1.0));
        app->SetVisible(true);
        QPointer<WorkbookWindow> w = windows->windowOf(book);
        ui.messages.clear();
        ui.dialogTitles.clear();
        ui.answers = {r.answer};
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNoCancel);
        EXPECT_NE(ui.messages[0].text.find(book->Name()), std::string::npos);
        EXPECT_EQ(book->isOpen(), !r.closed);
        EXPECT_EQ(w.isNull(), r.closed);
        // Yes on a workbook never saved asks for a place; cancelling that keeps the window.
        EXPECT_EQ(!ui.dialogTitles.empty(), r.saveAsked);
        if (book->isOpen()) {
            book->SetSaved(true);
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(book->isOpen());
    }
}

TEST_F(WorkbookWindowTest, QuitClosesWindowsFollowingDisplayAlerts) {
    Workbook* a = app->Workbooks().Add();
    Workbook* b = app->Workbooks().Add();
    a->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(1.0));
    b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(1.0));
    app->SetVisible(true);
    QPointer<WorkbookWindow> wa = windows->windowOf(a), wb = windows->windowOf(b);
    app->SetDisplayAlerts(false);
    app->Quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(wa.isNull());
    EXPECT_TRUE(wb.isNull());
}

TEST_F(WorkbookWindowTest, QuitWithAlertsAsksAndCancelKeepsTheApplication) {
    Workbook* a = app->Workbooks().Add();
    a->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(1.0));
    app->SetVisible(true);
    ui.answers = {Answer::Cancel};
    app->Quit();
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(app->quit());
    EXPECT_NE(windows->windowOf(a), nullptr);
    ui.answers = {Answer::No};
    app->Quit();
    EXPECT_TRUE(app->quit());
    EXPECT_EQ(windows->windowOf(a), nullptr);
}

// ---- editing ----

TEST(TypedInput, ReadsWhatUsersTypeAsTheApplicationDoes) {
    using Kind = Variant::Type;
    const double jan5 = convert::dateSerial(2024, 1, 5);
    const struct {
        const char* typed;
        Kind kind;
        double number;
        const char* format;
    } rows[] = {
        {"42", Kind::Number, 42, ""},           {" -3.5 ", Kind::Number, -3.5, ""},       {"(12)", Kind::Number, -12, ""},
        {"1,234,567", Kind::Number, 1234567, "#,##0"}, {"1,234.5", Kind::Number, 1234.5, "#,##0.00"},
        {"12%", Kind::Number, 0.12, "0%"},      {"12.5%", Kind::Number, 0.125, "0.00%"}, {"1e3", Kind::Number, 1000, "0.00E+00"},
        {"007", Kind::Number, 7, ""},           {"2024-1-5", Kind::Number, jan5, "yyyy/m/d"}, {"2024/1/5", Kind::Number, jan5, "yyyy/m/d"},
        {"2024年1月5日", Kind::Number, jan5, "yyyy\"年\"m\"月\"d\"日\""}, {"2024/1/5 8:30", Kind::Number, jan5 + 8.5 / 24, "yyyy/m/d h:mm"},
        {"8:30", Kind::Number, 8.5 / 24, "h:mm"}, {"true", Kind::Boolean, 1, ""},       {"#N/A", Kind::Error, 2042, ""},
        // Texts: what is no number, a leading apostrophe, digits a number cannot hold, bad dates.
        {"'0012", Kind::Text, 0, ""},           {"1,23", Kind::Text, 0, ""},            {"110101199001011234", Kind::Text, 0, ""},
        {"2024-2-30", Kind::Text, 0, ""},       {"张三", Kind::Text, 0, ""},            {"12 元", Kind::Text, 0, ""},
    };
    for (const auto& r : rows) {
        const TypedEntry e = readTypedEntry(r.typed);
        ASSERT_EQ(e.kind, TypedEntry::Kind::Value) << r.typed;
        EXPECT_EQ(e.value.type(), r.kind) << r.typed;
        if (r.kind != Kind::Text) EXPECT_NEAR(e.value.number(), r.number, 1e-9) << r.typed;
        EXPECT_EQ(e.numberFormat, r.format) << r.typed;
    }
    EXPECT_EQ(readTypedEntry("'0012").value.text(), "0012");
    EXPECT_EQ(readTypedEntry("42", true).value.text(), "42");  // a cell formatted as text
    EXPECT_EQ(readTypedEntry("=A1*2").kind, TypedEntry::Kind::Formula);
    EXPECT_EQ(readTypedEntry("").kind, TypedEntry::Kind::Empty);
    EXPECT_EQ(formulaFault("=SUM(A1:A3)"), "");
    EXPECT_NE(formulaFault("=SUM(A1:A3"), "");
    EXPECT_NE(formulaFault("=1+*2"), "");
}

TEST(ClipboardText, TabSeparatedBlocksReadBackAsWritten) {
    const window::TextBlock block = {{"姓名", "备注"}, {"张三", "含\t制表符"}, {"李四", "两行\n\"引号\""}, {"", "末"}};
    EXPECT_EQ(window::readTabSeparated(window::tabSeparated(block)), block);
    EXPECT_EQ(window::readTabSeparated("a\tb\r\n1\t2\r\n"), (window::TextBlock{{"a", "b"}, {"1", "2"}}));
    const QString html = window::htmlTable({{"<甲>", "1"}});
    EXPECT_TRUE(html.contains("<td>&lt;甲&gt;</td><td>1</td>")) << html.toStdString();
}

TEST(SheetGridMoves, CtrlArrowsStopAtTheEdgesOfData) {
    // Column A: filled rows 2-4 and 8; row 6 hidden.
    auto filled = [](int r, int c) { return c == 1 && ((r >= 2 && r <= 4) || r == 8); };
    auto hidden = [](int r, int) { return r == 6; };
    using window::GridPoint;
    const struct {
        GridPoint from;
        int dr;
        GridPoint to;
    } rows[] = {
        {{1, 1}, 1, {2, 1}},   // onto the block
        {{2, 1}, 1, {4, 1}},   // along it to its end
        {{4, 1}, 1, {8, 1}},   // over the gap (and the hidden row) to the next
        {{8, 1}, 1, {20, 1}},  // nothing further: the edge
        {{8, 1}, -1, {4, 1}},
        {{3, 1}, -1, {2, 1}},
        {{1, 1}, -1, {1, 1}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(window::edgeOfData(r.from, r.dr, 0, 20, 5, filled, hidden), r.to) << r.from.row << " by " << r.dr;
}

class WorkbookEditing : public WorkbookWindowTest {
protected:
    WorkbookWindow* w = nullptr;
    Worksheet* ws = nullptr;
    // A sheet with 数量 in B, 单价 in C and 金额 =B*C in D, and a SUM footer.
    void open() {
        Workbook* book = bookWithSheets({"订单"});
        ws = book->GetSheets().Item(1);
        ws->Cells(1, 2).SetValue(Variant(std::string("数量")));
        for (int r = 2; r <= 3; ++r) {
            ws->Cells(r, 2).SetValue(Variant(2.0));
            ws->Cells(r, 3).SetValue(Variant(10.0));
            ws->Cells(r, 4).SetFormula("=B" + std::to_string(r) + "*C" + std::to_string(r));
        }
        ws->Cells(4, 4).SetFormula("=SUM(D2:D3)");
        w = windows->windowOf(book);
        activate();
    }
    // Shown and active, the grid holding the focus, as a user sees it.
    void activate() {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        afterRun();
        w->grid()->setFocus();
    }
    // A click on the cell, as a user chooses it.
    void goTo(int row, int col) {
        const QModelIndex at = w->model()->index(row - 1, col - 1);
        w->grid()->scrollTo(at);
        QTest::mouseClick(w->grid()->viewport(), Qt::LeftButton, {}, w->grid()->visualRect(at).center());
    }
    // Characters as the keyboard sends them (QTest's own knows only ASCII).
    static void sendText(QWidget* to, const QString& text) {
        for (QChar ch : text) {
            const int code = ch.unicode() < 128 ? ch.toUpper().unicode() : int(Qt::Key_unknown);
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key(code), QString(ch), Qt::NoModifier);
        }
    }
    // Keys go where the focus is: the first opens the cell's editor, the rest go into it.
    void type(const QString& text) {
        for (QChar ch : text) sendText(QApplication::focusWidget(), QString(ch));
        key(Qt::Key_Return);
        afterRun();  // the editor commits on the next pass of the event loop
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), k, m); }
};

TEST_F(WorkbookEditing, TypedValuesAndFormulasRecalculateAndUndo) {
    open();
    goTo(2, 3);
    type("12.5");  // typing replaces the cell
    EXPECT_EQ(shown(w, 2, 4), "25");
    EXPECT_EQ(shown(w, 4, 4), "45");
    EXPECT_EQ(w->grid()->currentIndex().row(), 2);  // Enter went down a row

    goTo(3, 2);
    key(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "2");
    editor->selectAll();
    type("=B2*3");
    EXPECT_EQ(shown(w, 3, 2), "6");
    EXPECT_EQ(shown(w, 4, 4), "85");

    goTo(5, 4);
    type("=SUM(D2:D3");  // does not parse: refused, nothing changes
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("公式"), std::string::npos);
    if (QApplication::focusWidget() != w->grid()) key(Qt::Key_Escape);
    EXPECT_EQ(shown(w, 5, 4), "");

    w->grid()->setFocus();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(w, 3, 2), "2");
    EXPECT_EQ(shown(w, 4, 4), "45");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(w, 2, 3), "10");
    EXPECT_EQ(shown(w, 4, 4), "40");
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shown(w, 3, 2), "6");
    EXPECT_EQ(shown(w, 4, 4), "85");

    // A change from elsewhere (a run) leaves nothing to undo.
    ws->Cells(9, 9).SetValue(Variant(1.0));
    EXPECT_FALSE(w->edits()->stack()->canUndo());
}

TEST_F(WorkbookEditing, BlocksGoToAndComeFromTheClipboard) {
    open();
    goTo(1, 2);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), "数量\t\n2\t10\n");
    EXPECT_TRUE(copied->html().contains("<tr><td>2</td><td>10</td></tr>")) << copied->html().toStdString();

    // As LibreOffice and WPS put a block on the clipboard: tab-separated, quoted where needed.
    QGuiApplication::clipboard()->setText("4\t2024/3/8\r\n\"两\t段\"\t'007\r\n");
    goTo(2, 6);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ws->Cells(2, 6).Value().number(), 4);
    EXPECT_EQ(shown(w, 2, 7), "2024/3/8");
    EXPECT_EQ(ws->Cells(3, 6).Value().text(), "两\t段");
    EXPECT_EQ(ws->Cells(3, 7).Value().text(), "007");

    goTo(2, 2);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(shown(w, 2, 2), "");
    EXPECT_EQ(shown(w, 4, 4), "0");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(w, 4, 4), "40");
    key(Qt::Key_Z, Qt::ControlModifier);  // the paste
    EXPECT_EQ(shown(w, 2, 6), "");
    EXPECT_EQ(shown(w, 3, 7), "");
}

TEST_F(WorkbookEditing, MovesAndFindsAsInASpreadsheet) {
    open();
    ws->Cells(30, 2).SetValue(Variant(std::string("合计行")));
    afterRun();
    goTo(1, 2);
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->grid()->currentIndex().row(), 2);   // the end of the block B1:B3
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->grid()->currentIndex().row(), 29);  // over the gap to B30
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->grid()->currentIndex(), w->model()->index(0, 0));
    key(Qt::Key_Tab);
    EXPECT_EQ(w->grid()->currentIndex(), w->model()->index(0, 1));

    key(Qt::Key_F, Qt::ControlModifier);
    auto* what = w->findChild<QLineEdit*>("查找内容");
    ASSERT_TRUE(what->isVisible());
    sendText(what, "合计");
    QTest::keyClick(what, Qt::Key_Return);
    EXPECT_EQ(w->grid()->currentIndex(), w->model()->index(29, 1));
    what->setText("没有的");
    QTest::mouseClick(w->findChild<QPushButton*>("查找下一个"), Qt::LeftButton);
    EXPECT_EQ(w->findChild<QLabel*>("查找结果")->text(), "找不到“没有的”。");
}

// Edits of a real workbook saved and read back by openpyxl: the edited cells as typed, the
// formula with the value calculated, every other cell as it was.
TEST_F(WorkbookEditing, SavedEditsReadBackInOpenpyxl) {
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    QTemporaryDir dir;
    const std::string path = dir.filePath("名单.xlsx").toStdString();
    {
        Workbook* made = app->Workbooks().Add();
        Worksheet* s = made->GetSheets().Item(1);
        s->Cells(1, 1).SetValue(Variant(std::string("姓名")));
        s->Cells(1, 2).SetValue(Variant(3.0));
        s->GetRange("A3:B3").Merge();
        made->SaveAs(path);
        made->Close(false);
    }
    Workbook* book = app->Workbooks().Open(path);
    app->SetVisible(true);
    w = windows->windowOf(book);
    activate();
    goTo(2, 1);
    type("2024-1-5");
    goTo(2, 2);
    type("=B1*2");
    QTest::keyClick(w->grid(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(book->Saved());
    const std::string script =
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "wv=openpyxl.load_workbook(sys.argv[1],data_only=True).active\n"
        "print(ws['A1'].value, ws['A2'].value.date(), ws['A2'].number_format, ws['B2'].value, wv['B2'].value, "
        "ws.merged_cells.ranges[0].coord)\n";
    EXPECT_EQ(lorvane::testing::runPython(script, {path}), "姓名 2024-01-05 yyyy/m/d =B1*2 6 A3:B3\n");
}

// The rows and columns a file freezes stay in view while the grid scrolls, and their cells are
// edited in place.
TEST_F(WorkbookEditing, FrozenRowsAndColumnsStayInView) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    Workbook* book = app->Workbooks().Open((lorvane::testing::corpusDir() / "xlsx" / "xlsxwriter_panes01.xlsx").string());
    app->SetVisible(true);
    w = windows->windowOf(book);
    book->GetSheets().Item(5)->Activate();  // frozen at B2
    activate();
    ASSERT_EQ(w->grid()->frozenRows(), 1);
    ASSERT_EQ(w->grid()->frozenColumns(), 1);
    book->GetSheets().Item(12)->Activate();  // a split that is not frozen
    EXPECT_EQ(w->grid()->frozenRows(), 0);
    book->GetSheets().Item(5)->Activate();
    afterRun();
    const auto views = w->grid()->views();
    ASSERT_EQ(views.size(), 4u);
    w->grid()->setFocus();
    goTo(60, 5);
    QTableView* top = views[1];
    EXPECT_GT(w->grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(top->rowAt(2), 0);  // row 1 still at the top
    goTo(1, 3);
    type("冻结");
    EXPECT_EQ(book->GetSheets().Item(5)->Cells(1, 3).Value().text(), "冻结");
    EXPECT_EQ(QApplication::focusWidget(), w->grid());
}

}  // namespace
}  // namespace lorvane::shell::testing
