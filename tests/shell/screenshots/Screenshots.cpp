// Renders the main window, every options window filled in as its example shows it, the small
// windows and a workbook window to PNG files (for the README and the docs).
#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <cstdio>

#include "OperationWindows.h"
#include "automation/Application.h"
#include "automation/Conversions.h"
#include "compare/CompareWindows.h"
#include "extract/ExtractWindows.h"
#include "shell/InfoWindows.h"
#include "shell/MainWindow.h"
#include "shell/ProcessEnd.h"
#include "shell/WindowKit.h"
#include "support/ScriptedUi.h"
#include "shell/Session.h"
#include "split/SplitConfirmWindow.h"
#include "split/SplitOptionsWindow.h"
#include "summarize/SummarizeWindows.h"
#include "shell/workbook/SheetGrid.h"
#include "shell/workbook/SheetModel.h"
#include "shell/workbook/WorkbookWindow.h"

using namespace lorvane;
using namespace lorvane::shell;

namespace {

QString outDir;

// Shows the widget and runs one pass of the event loop so it is laid out and painted before grab()
// captures it. A failed write is reported on stderr and the run carries on. Each written path is
// echoed on stdout, and the widget is hidden again afterwards.
void save(QWidget* w, const char* file) {
    w->show();
    QApplication::processEvents();
    const QString path = outDir + "/" + file;
    if (!w->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
    w->hide();
}

// The window comes from Session::load and is deleted once captured. fillExample() is called only
// when T declares it and the caller passes example = true, so windows without an example still
// compile and are shot empty.
template <class T>
void shoot(Session& s, const char* file, bool example = false) {
    T* w = s.load<T>();
    if constexpr (requires { w->fillExample(); })
        if (example) w->fillExample();
    save(w, file);
    delete w;
}

// Example windows are built from the name passed in, not loaded through Session::load like the
// other windows.
void shootExample(Session& s, const char* name, const char* file) {
    auto* w = new ExampleWindow(name, s);
    save(w, file);
    delete w;
}

// Fills the first sheet (index 1) with a salary table. Row 1 holds the title merged across A1:G1,
// row 2 the seven headers, and rows 3 to 10 the eight people. That is why the border range below
// is A2:G10.
void sampleBook(Workbook* book) {
    Worksheet* ws = book->GetSheets().Item(1);
    ws->SetName("总表");
    const char* heads[] = {"序号", "姓名", "部门", "入职日期", "基本工资", "绩效", "合计"};
    ws->GetRange("A1:G1").Merge();
    ws->Cells(1, 1).SetValue(Variant(std::string("2024年3月职工工资表")));
    ws->GetRange("A1").SetHorizontalAlignment(-4108);
    for (int c = 0; c < 7; ++c) ws->Cells(2, c + 1).SetValue(Variant(std::string(heads[c])));
    const char* names[] = {"王芳", "李娜", "张伟", "刘洋", "陈静", "杨磊", "赵敏", "黄强"};
    const char* depts[] = {"财务部", "销售部", "销售部", "行政部", "财务部", "技术部", "技术部", "行政部"};
    for (int i = 0; i < 8; ++i) {
        int r = i + 3;
        ws->Cells(r, 1).SetValue(Variant(double(i + 1)));
        ws->Cells(r, 2).SetValue(Variant(std::string(names[i])));
        ws->Cells(r, 3).SetValue(Variant(std::string(depts[i])));
        // Dates vary with i. For example, i = 7 writes row 10 with year 2018 + 7 % 5 = 2020, month
        // 8 and day 10.
        ws->Cells(r, 4).SetValue(Variant(convert::dateSerial(2018 + i % 5, 1 + i, 3 + i)));
        ws->Cells(r, 4).SetNumberFormat("yyyy/m/d");
        ws->Columns(4).SetColumnWidth(11);
        ws->Cells(r, 5).SetValue(Variant(5200.0 + 350 * i));
        ws->Cells(r, 6).SetValue(Variant(800.5 + 120 * i));
        // Column G is a formula rather than a value. For example, row 3 gets "=E3+F3", which sums
        // 5200 and 800.5.
        ws->Cells(r, 7).SetFormula("=E" + std::to_string(r) + "+F" + std::to_string(r));
        ws->GetRange("E" + std::to_string(r) + ":G" + std::to_string(r)).SetNumberFormat("#,##0.00");
    }
    ws->GetRange("A2:G10").Borders().SetLineStyle(1);
    ws->Cells(12, 1).SetValue(Variant(std::string("制表人：王芳")));
    // Adds a second, empty sheet so the sheet list has two entries. Activating the first sheet
    // again and selecting A1 makes it the one shown.
    book->GetSheets().AddAfter(ws)->SetName("财务部");
    ws->Activate();
    ws->GetRange("A1").Select();
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen rendering is used only when QT_QPA_PLATFORM is unset, so the caller can still pick
    // another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(lorvane);
    registerOperationWindows();
    // An optional first argument overrides the output folder, and mkpath creates any missing
    // parents.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(outDir);

    runs::ScriptedUi ui;
    ProcProcessTable processes;
    Session session(ui, processes);
    window::WorkbookWindows books(ui);
    // Workbooks opened through the session's applications get their windows from books, which the
    // last block of main looks up with windowOf.
    session.wireApplications(&books, nullptr);

    auto* main = new MainWindow(session);
    main->load();
    main->fireMouseMove(main->control("拆分总表"));
    save(main, "main.png");
    // Moving over the window itself before the tutorial control moves the hover off 拆分总表 first.
    main->fireMouseMove(main);
    main->fireMouseMove(main->control("jiaocheng"));
    save(main, "main-tutorial.png");

    shoot<summarize::SummarizeSheetsWindow>(session, "summarize-sheets.png", true);
    shoot<summarize::SummarizeChooserWindow>(session, "summarize-chooser.png");
    shoot<summarize::SummarizeBooksWindow>(session, "summarize-books.png", true);
    shoot<summarize::TotalsWindow>(session, "totals.png", true);
    shoot<split::SplitSheetsOptionsWindow>(session, "split-sheets.png", true);
    shoot<split::SplitBooksOptionsWindow>(session, "split-books.png", true);
    {
        auto* c = session.load<split::SplitSheetsConfirmWindow>();
        c->setSheetName("总表");
        save(c, "split-sheets-confirm.png");
        delete c;
        auto* d = session.load<split::SplitBooksConfirmWindow>();
        d->setSheetName("总表");
        save(d, "split-books-confirm.png");
        delete d;
    }
    {
        // The options as a user leaves them: a sheet chosen, its titles as box captions, columns ticked.
        auto source = std::make_shared<Application>();
        Workbook* b = source->Workbooks().Add();
        sampleBook(b);
        // The extract window reads its sheets from the current workbook, so this sample book is
        // made current before loading it. It is cleared again before the application quits.
        session.setCurrent({source, b, {}, {}});
        auto* w = session.load<extract::ExtractOptionsWindow>();
        fillSheetList(w->sheetList(), QStringLiteral("请选择要提取的工作表"), {"总表", "财务部"});
        w->sheetList()->setCurrentIndex(0);
        // The click is fired after setting the index so the window reacts to the chosen sheet, as
        // if a user had picked it.
        w->fireClick(w->sheetList());
        setTextOf(w->control("标题行数"), QStringLiteral("2"));
        for (int i : {1, 2, 6}) w->check1(i)->setChecked(true);
        save(w, "extract-options.png");
        delete w;
        session.setCurrent({});
        // Alerts are turned off so Quit does not stop on the unsaved sample book.
        source->SetDisplayAlerts(false);
        source->Quit();
    }
    shoot<extract::ExtractMethodWindow>(session, "extract-method.png");
    shoot<compare::CompareChooserWindow>(session, "compare-chooser.png");
    shoot<compare::CompareWindow>(session, "compare.png", true);
    shoot<compare::FillWindow>(session, "fill.png", true);
    shoot<SplashWindow>(session, "splash.png");
    {
        auto* notice = session.load<RunningNoticeWindow>();
        notice->setProgress(QStringLiteral("正在读取 3/120：第03分公司.xlsx"));
        save(notice, "running-notice.png");
        delete notice;
    }
    shoot<WelcomeWindow>(session, "welcome.png");
    shoot<PopupWindow>(session, "popup.png");
    shootExample(session, "填写例子", "example-summarize.png");
    shootExample(session, "合计填写例子", "example-totals.png");
    shootExample(session, "拆分填写例子", "example-split.png");
    shootExample(session, "对比例子", "example-compare.png");
    shootExample(session, "调用例子", "example-fill.png");

    auto engine = std::make_shared<Application>();
    // The observer is set before Add, so books can create a window for the new workbook.
    engine->setObserver(&books);
    Workbook* book = engine->Workbooks().Add();
    sampleBook(book);
    engine->SetVisible(true);
    // If no window was created for the book, both workbook screenshots are skipped.
    if (auto* w = books.windowOf(book)) {
        w->resize(1000, 520);
        w->refresh(true);
        save(w, "workbook-window.png");
        // Editing: a formula in its cell, the find bar open below.
        w->show();
        w->showFindBar();
        w->findChild<QLineEdit*>("查找内容")->setText(QStringLiteral("李娜"));
        // Index (5, 6) is zero-based, so column 6 is the seventh column, the one sampleBook fills
        // with formulas.
        const QModelIndex total = w->model()->index(5, 6);
        w->grid()->setCurrentIndex(total);
        w->grid()->edit(total);
        QApplication::processEvents();
        // Clearing the editor's selection keeps the formula text from showing as highlighted in
        // the capture.
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) editor->deselect();
        save(w, "workbook-editing.png");
    }
    engine->SetDisplayAlerts(false);
    engine->Quit();
    // The main window is deleted only after every other window has been captured.
    delete main;
    return 0;
}
