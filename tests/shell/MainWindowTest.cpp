// The main window: descriptions, dispatch of every operation, the choosers, the countdown.
#include <QLabel>
#include <QPushButton>

#include "DesktopFixture.h"
#include "compare/CompareWindows.h"
#include "extract/ExtractWindows.h"
#include "shell/InfoWindows.h"
#include "split/SplitOptionsWindow.h"
#include "summarize/SummarizeWindows.h"

namespace lorvane::shell::testing {
namespace {

// Idle text of the main window's description panel. The tests expect it, at 28 points, after load
// and again once the mouse leaves every button.
const char* const kMainIdle = "\n     请将鼠标移动到按钮上查看功能说明！";

TEST_F(DesktopTest, MainShowsItsTextsAtStart) {
    // Refusing all three engine ids makes detection find nothing. That is the cause of the single
    // not-installed message checked below, and load must still finish setting the captions.
    for (const char* id : {kEtId, kKetId, kExcelId}) ObjectRegistry::instance().refuse(id);
    main->load();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Lorvane公办助手 V2.1"));
    auto* d = child<QLabel>(main, "说明");
    EXPECT_EQ(d->text(), QString::fromUtf8(kMainIdle));
    EXPECT_EQ(d->font().pointSize(), 28);
    EXPECT_TRUE(child(main, "Picture1")->isHidden());
    EXPECT_EQ(session->find<SplashWindow>(), nullptr);  // unloaded again
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"本机未安装Excel或WPS，无法运行此程序，请先安装相应的程序！"});
    const std::pair<const char*, const char*> captions[] = {
        {"汇总到新建总表", "汇总本工作薄各分表到总表"}, {"汇总各工作薄", "汇总各工作薄到总表"},
        {"拆分总表", "根据名称拆分成分表"}, {"拆分成单薄", "根据名称拆分成单个工作薄"},
        {"提取指定行列数据", "提取指定行列数据"}, {"对比两个表格数据", "对比、调用两个表格数据"},
        {"jiaocheng", "使用教程"}, {"关于", "关  于"}, {"exit", "关  闭"}};
    // Each pair is object name then expected caption. Looking them up through child makes a
    // missing button fail with its own name.
    for (const auto& [name, caption] : captions) EXPECT_EQ(child<QPushButton>(main, name)->text(), QString::fromUtf8(caption));
    EXPECT_EQ(child<QLabel>(main, "Label1")->text(), QStringLiteral("常用办公助手合集"));
    EXPECT_EQ(child<QLabel>(main, "查看")->text(), QStringLiteral("查看说明"));
}

// A main-window button, the description it must put in the panel, and the panel point size that
// goes with it. The size varies per description, from 19 to 25 points.
struct HoverRow {
    const char* button;
    const char* text;
    int points;
};

// Unlike the choosers, this sends a real QMouseEvent, so the hover goes through Qt's event
// delivery. The panel must stay visible for every button.
TEST_F(DesktopTest, HoverDescribesEachButton) {
    const HoverRow rows[] = {
        {"拆分成单薄", "     当前工作薄有汇总数据，需要将各名称的数据拆分成单个工作薄，分发给不同部门或单位填写时，可使用此功能进行一键拆分！", 25},
        {"拆分总表", "     当一个工作表有很多不同数据的总表，需要将各名称拆分，发分给不同部门填写时，可以使用本功能进行一键拆分!", 25},
        {"汇总到新建总表", "     当工作薄有很多相同结构的工作表，需要将数据汇总到一张工作表时，可以使用本功能一键进行汇总！", 25},
        {"汇总各工作薄", "     当收集到多个表格结构一样的分表时，可一键将数据汇总到一张总表上！", 25},
        {"提取指定行列数据", "     根据所选工作表从表中提取部分列到新建表格或工作薄上！", 24},
        {"对比两个表格数据",
         "     对比：当有两个表格时，需要对比两个表中的数据否存在包含关系，并将对比结果存放在最后列里或提取到新建工作表中！\n"
         "     调用：当有两个表格时，一个表中的数据需要某个关键字从另一个表格中查找并调用过来进行填充！", 19},
        {"exit", "     点击【关闭】按钮，退出程序！", 25},
        {"关于", "     点击【关于】按钮，了解相关信息！", 25},
    };
    auto* d = child<QLabel>(main, "说明");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        // The point 5,5 is local to the receiving button, so it lies inside that button.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child(main, r.button), &move);
        EXPECT_EQ(d->text(), "\n" + QString::fromUtf8(r.text));
        EXPECT_EQ(d->font().pointSize(), r.points);
        EXPECT_TRUE(d->isVisibleTo(main));
    }
    // 使用教程 shows the picture and leaves the description; the free surface hides it again.
    const QString before = d->text();
    main->fireMouseMove(child(main, "jiaocheng"));
    EXPECT_TRUE(child(main, "Picture1")->isVisibleTo(main));
    EXPECT_TRUE(child(main, "Image1")->isVisibleTo(main));
    EXPECT_EQ(d->text(), before);
    // The point 880,620 is taken on the main window itself, outside every button. The test expects
    // it to hide the picture and bring back the idle text at 28 points.
    QMouseEvent move(QEvent::MouseMove, QPointF(880, 620), QPointF(880, 620), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(main, &move);
    EXPECT_FALSE(child(main, "Picture1")->isVisibleTo(main));
    EXPECT_EQ(d->text(), QString::fromUtf8(kMainIdle));
    EXPECT_EQ(d->font().pointSize(), 28);
}

// Records, when the running notice goes, what the options window looked like.
struct NoticeWatch : runs::ScriptedUi {
    // Runs inside hideRunningNotice, before the base bookkeeping, so the test sees the windows as
    // they are at the moment the notice goes. The base call keeps the noticeShown and noticeHidden
    // counts right.
    std::function<void()> atHide;
    void hideRunningNotice() override {
        if (atHide) atHide();
        runs::ScriptedUi::hideRunningNotice();
    }
};

// One main-window button that asks two questions and then a file dialog: the texts it must show,
// the options window it opens and its sheet list, the prompt that list shows, and how the running
// notice behaves.
struct DispatchRow {
    const char* button;
    const char* confirm;  // beginning of the second question
    const char* confirmTitle;
    Icon icon;
    const char* dialogTitle;
    const char* cancelText;
    const char* window;
    const char* list;
    const char* prompt;
    int notices;          // 0: no running notice
    // Whether the options window is already visible when the running notice is hidden.
    bool shownAtNoticeEnd;
};

// Of these four rows, only the extract row shows no running notice. Only the first row has its
// options window visible by the time the notice hides.
const DispatchRow kDispatch[] = {
    {"汇总到新建总表", "此操作将提取所选工作薄的所有工作表数据汇总到新建的工作表上，是否继续？", "操作提示", Icon::Question,
     "请选择您需要汇总的表格文件", "您已经取消汇总或是未选对应的文件夹里的文件！", "选择要汇总工作薄的工作表", "汇总表名",
     "请选择汇总表名称", 1, true},
    {"拆分总表", "此操作将根据所选工作薄的“总表”按指定列名称拆分成各分表！\n\n特别提醒：", "警告", Icon::Exclamation,
     "请选择您需要拆分的表格文件", "您已经取消操作或是未选表格文件！", "选择要拆分工作薄的汇总表", "工作表列表",
     "请选择总表名称", 1, false},
    {"拆分成单薄", "此操作将根据所选工作薄的“汇总表”按指定列名称拆分成新工作薄分表！\n\n特别提醒：", "警告",
     Icon::Exclamation, "请选择您需要拆分的表格文件", "您已经取消操作或是未选表格文件！", "选择要拆分工作薄总表到单工作薄",
     "工作表列表", "请选择总表名称", 1, false},
    {"提取指定行列数据", "此操作将根据所选工作薄的某个工作表按提取指定列形成新的工作表或新工作薄！\n\n特别提醒：", "警告",
     Icon::Exclamation, "请选择您需要拆分的表格文件", "您已经取消提取或是未选工作薄文件！", "选择需要提取的工作表",
     "工作表列表", "请选择要提取的工作表", 0, false},
};

class DispatchTest : public DesktopTest {
protected:
    // fireClick triggers the button's handler directly, without mouse events.
    void click(const char* button) { main->fireClick(child(main, button)); }
    // Three processes of user 1000. The tests expect only the first two, named EXCEL.EXE and et,
    // to be ended; "wps" matches neither searched name.
    void runningExcel() { processes.entries = {{300, 1000, {"EXCEL.EXE"}}, {301, 1000, {"et"}}, {302, 1000, {"wps"}}}; }
};

// The first question asks before ending the programs, and its default is No. Answering No must
// leave the processes, the file dialog and the main window untouched. The shared fixture state is
// reset at the top of each row.
TEST_F(DispatchTest, NoToTheFirstQuestionChangesNothing) {
    for (const auto& r : kDispatch) {
        SCOPED_TRACE(r.button);
        runningExcel();
        processes.terminated.clear();
        ui.messages.clear();
        ui.answers = {Answer::No};
        click(r.button);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "为了保证数据正确性，即将关闭“EXCEL”或“WPS”程序，您未保存的表格数据可能丢失，是否继续？");
        EXPECT_EQ(ui.messages[0].title, "操作提示");
        EXPECT_EQ(ui.messages[0].defaultButton, Answer::No);
        EXPECT_TRUE(processes.terminated.empty());
        EXPECT_TRUE(ui.dialogTitles.empty());
        EXPECT_TRUE(main->isVisible());
    }
}

// Yes then No: the programs are ended between the two questions, so pids 300 and 301 are already
// terminated when the second question is refused. The second question's wording, title and icon
// come from the row.
TEST_F(DispatchTest, NoToTheSecondQuestionHasAlreadyEndedThePrograms) {
    for (const auto& r : kDispatch) {
        SCOPED_TRACE(r.button);
        runningExcel();
        processes.terminated.clear();
        ui.messages.clear();
        ui.answers = {Answer::Yes, Answer::No};
        click(r.button);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_TRUE(ui.messages[1].text.starts_with(r.confirm));
        EXPECT_EQ(ui.messages[1].title, r.confirmTitle);
        EXPECT_EQ(ui.messages[1].icon, r.icon);
        EXPECT_EQ(ui.messages[1].buttons, Buttons::YesNo);
        EXPECT_EQ(ui.messages[1].defaultButton, Answer::No);
        EXPECT_EQ(processes.terminated, (std::vector<pid_t>{300, 301}));  // wps untouched
        EXPECT_TRUE(ui.dialogTitles.empty());
        EXPECT_TRUE(main->isVisible());
    }
}

// Two Yes answers with no file choice scripted make the dialog come back empty. The third message
// is then the row's cancel text under the program title with no icon, and no options window
// exists.
TEST_F(DispatchTest, CancelledDialogShowsTheCancelText) {
    for (const auto& r : kDispatch) {
        SCOPED_TRACE(r.button);
        ui.messages.clear();
        ui.dialogTitles.clear();
        ui.answers = {Answer::Yes, Answer::Yes};
        click(r.button);
        ASSERT_EQ(ui.dialogTitles, std::vector<std::string>{r.dialogTitle});
        ASSERT_EQ(ui.messages.size(), 3u);
        EXPECT_EQ(ui.messages[2].text, r.cancelText);
        EXPECT_EQ(ui.messages[2].title, kProgramTitle);
        EXPECT_EQ(ui.messages[2].icon, Icon::None);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(session->findByName(r.window), nullptr);
    }
}

// Each row builds its own Session and MainWindow on a NoticeWatch, so notice counts start at zero.
// The fixture's opener and process table are shared. `files` is filled after the opener is copied;
// this still works because the opener captures `this` and reads `files` at call time.
TEST_F(DispatchTest, ChosenWorkbookFillsTheOptionsWindow) {
    for (const auto& r : kDispatch) {
        SCOPED_TRACE(r.button);
        NoticeWatch watch;
        Session s(watch, processes);
        s.setWorkbookOpener(session->workbookOpener());
        MainWindow m(s);
        m.show();
        files["/data/部门.xlsx"] = {"总表", "一部", "二部"};
        watch.answers = {Answer::Yes, Answer::Yes};
        watch.fileChoices = {"/data/部门.xlsx"};
        bool shownAtHide = false;
        int itemsAtHide = -1;
        // Records whether the options window existed and was shown, and how many sheets its list
        // held, at the moment the notice hides. The list must already hold all 3.
        watch.atHide = [&] {
            Form* w = s.findByName(r.window);
            shownAtHide = w && w->isVisible();
            itemsAtHide = w ? child<QComboBox>(w, r.list)->count() : -1;
        };
        m.fireClick(child(&m, r.button));
        Form* w = s.findByName(r.window);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(m.isVisible());
        auto* list = child<QComboBox>(w, r.list);
        // The list shows the prompt as its current text while holding exactly the three sheet
        // names. Items 0 and 2 check that they keep the workbook's order.
        EXPECT_EQ(list->currentText(), QString::fromUtf8(r.prompt));
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), QStringLiteral("总表"));
        EXPECT_EQ(list->itemText(2), QStringLiteral("二部"));
        EXPECT_EQ(watch.noticeShown, r.notices);
        EXPECT_EQ(watch.noticeHidden, r.notices);
        if (r.notices) {
            EXPECT_EQ(shownAtHide, r.shownAtNoticeEnd);
            EXPECT_EQ(itemsAtHide, 3);
        }
        // The session keeps the chosen path, the sheet names and the open book. The application is
        // left visible with screen updating on.
        EXPECT_EQ(s.current().path, "/data/部门.xlsx");
        EXPECT_EQ(s.current().sheetNames.size(), 3u);
        ASSERT_NE(s.current().book, nullptr);
        EXPECT_TRUE(s.current().app->Visible());
        EXPECT_TRUE(s.current().app->ScreenUpdating());
        // 关闭 goes back to main and quits the application.
        w->fireClick(child(w, "关闭"));
        EXPECT_TRUE(m.isVisible());
        // After 关闭, either no application is left or the one left has quit.
        EXPECT_TRUE(s.current().app == nullptr || s.current().app->quit());
        // The options window is deleted later, so posted deletes are flushed before checking that
        // it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(s.findByName(r.window), nullptr);
    }
}

// A single-sheet workbook gives a single item, and the list still shows the prompt rather than the
// sheet name.
TEST_F(DispatchTest, OneSheetWorkbookListsOneItem) {
    files["/data/one.xlsx"] = {"Sheet1"};
    ui.answers = {Answer::Yes, Answer::Yes};
    ui.fileChoices = {"/data/one.xlsx"};
    click("拆分总表");
    auto* w = session->findByName("选择要拆分工作薄的汇总表");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QComboBox>(w, "工作表列表")->count(), 1);
    EXPECT_EQ(child<QComboBox>(w, "工作表列表")->currentText(), QStringLiteral("请选择总表名称"));
}

// "/data/broken.xlsx" is not in `files`, so the fixture's opener throws the bad-file error. That
// text must be the last message, any notice shown must be hidden again, main must come back, and
// no options window may remain.
TEST_F(DispatchTest, WorkbookThatCannotBeOpenedComesBackToMain) {
    for (const auto& r : kDispatch) {
        SCOPED_TRACE(r.button);
        ui.messages.clear();
        ui.answers = {Answer::Yes, Answer::Yes};
        ui.fileChoices = {"/data/broken.xlsx"};
        click(r.button);
        EXPECT_EQ(lastMessage(), "文件“/data/broken.xlsx”不是有效的工作簿文件。");
        EXPECT_EQ(ui.noticeShown, ui.noticeHidden);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(session->findByName(r.window), nullptr);
    }
}

// 汇总各工作薄 opens its chooser without any question, and closing the chooser brings main back. The
// compare button asks only the first question: No changes nothing, while Yes ends the process and
// opens 对比调用 without a file dialog.
TEST_F(DispatchTest, ManyWorkbooksAndCompareLeadToTheirChoosers) {
    click("汇总各工作薄");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(main->isVisible());
    auto* chooser = session->findByName("汇总多工作薄");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(child<QLabel>(chooser, "说明")->font().pointSize(), 18);
    chooser->close();  // the window system's close button
    EXPECT_TRUE(main->isVisible());

    processes.entries = {{300, 1000, {"EXCEL.EXE"}}};
    ui.answers = {Answer::No};
    click("对比两个表格数据");
    EXPECT_TRUE(processes.terminated.empty());
    EXPECT_EQ(session->findByName("对比调用"), nullptr);
    ui.answers = {Answer::Yes};
    click("对比两个表格数据");
    EXPECT_EQ(processes.terminated, std::vector<pid_t>{300});
    EXPECT_TRUE(ui.dialogTitles.empty());
    ASSERT_NE(session->findByName("对比调用"), nullptr);
    EXPECT_FALSE(main->isVisible());
}

// A button of the many-workbooks chooser, the options window it opens, and the text its
// sheet-number box must show: empty for one button and "1" for the other.
struct ManyRow {
    const char* button;
    const char* window;
    const char* numberText;
};

// For each row, a single Yes and a registered file open the options window from the chooser. The
// chooser is deleted later, so deferred deletes are flushed before checking it is gone. The number
// box lists one entry per sheet, so two sheets give items 1 and 2, and 工作表名 shows the first sheet.
TEST_F(DispatchTest, ManyWorkbookChooserFillsSheetNumbers) {
    const ManyRow rows[] = {{"汇总信息", "选择要汇总的工作表", ""}, {"汇总数值", "选择要合计的工作表", "1"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        files["/data/月报/一月.xlsx"] = {"封面", "数据"};
        click("汇总各工作薄");
        auto* chooser = session->findByName("汇总多工作薄");
        ui.answers = {Answer::Yes};
        ui.fileChoices = {"/data/月报/一月.xlsx"};
        chooser->fireClick(child(chooser, r.button));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(session->findByName("汇总多工作薄"), nullptr);
        auto* w = session->findByName(r.window);
        ASSERT_NE(w, nullptr);
        auto* numbers = child<QComboBox>(w, "工作表号");
        ASSERT_EQ(numbers->count(), 2);
        EXPECT_EQ(numbers->itemText(1), QStringLiteral("2"));
        EXPECT_EQ(numbers->currentText(), QString::fromUtf8(r.numberText));
        EXPECT_EQ(textOf(child(w, "工作表名")), QStringLiteral("封面"));
        EXPECT_EQ(session->current().sheetNames, (std::vector<std::string>{"封面", "数据"}));
        EXPECT_EQ(session->current().path, "/data/月报/一月.xlsx");
        w->fireClick(child(w, "关闭"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// exit hides main and starts a 1000 ms timer at 60. Each tick lowers the count by one; the 60th
// tick stops the timer and shows the popup. After deferred deletes, main has unloaded itself, so
// the fixture's pointer is cleared to skip its delete.
TEST_F(DesktopTest, ExitCountsDownThenShowsThePopup) {
    main->fireClick(child(main, "exit"));
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->exitCountdown(), 60);
    EXPECT_TRUE(main->timer()->isActive());
    EXPECT_EQ(main->timer()->interval(), 1000);
    // 59 ticks bring the count from 60 down to 1. Until then there is no popup and main still
    // exists.
    for (int i = 59; i >= 1; --i) {
        main->tick();
        ASSERT_EQ(main->exitCountdown(), i);
    }
    EXPECT_EQ(session->find<PopupWindow>(), nullptr);
    EXPECT_NE(session->mainWindow(), nullptr);
    main->tick();
    EXPECT_FALSE(main->timer()->isActive());
    ASSERT_NE(session->find<PopupWindow>(), nullptr);
    EXPECT_TRUE(session->find<PopupWindow>()->isVisible());
    // Nothing was left open: no reminder to save results.
    EXPECT_EQ(child<QLabel>(session->find<PopupWindow>(), "Label2")->text(), QStringLiteral("欢迎下次使用！"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session->mainWindow(), nullptr);  // unloaded
    main = nullptr;
}

// While the chosen book is still open when the countdown ends, the popup shows the save reminder
// instead of the plain farewell.
TEST_F(DispatchTest, TheFarewellRemindsToSaveOnlyWhatIsLeftOpen) {
    files["/data/部门.xlsx"] = {"总表"};
    ui.answers = {Answer::Yes, Answer::Yes};
    ui.fileChoices = {"/data/部门.xlsx"};
    click("汇总到新建总表");
    ASSERT_TRUE(session->current().book && session->current().book->isOpen());
    main->scheduleExit();
    // 60 ticks, one per counted second, bring the countdown to zero and show the popup.
    for (int i = 0; i < 60; ++i) main->tick();
    ASSERT_NE(session->find<PopupWindow>(), nullptr);
    EXPECT_EQ(child<QLabel>(session->find<PopupWindow>(), "Label2")->text(), QStringLiteral("处理结果已留在表格窗口中，请记得保存。"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main = nullptr;
}

// LibreOffice takes seconds to convert a legacy file: the running notice is up meanwhile, on
// every road that opens one, and gone afterwards.
TEST_F(DispatchTest, TheRunningNoticeShowsWhileALegacyFileIsConverted) {
    // Both extensions are registered, so the opener succeeds. Only the notice's visibility at the
    // moment of opening is in question.
    files["/data/部门.xls"] = {"总表"};
    files["/data/部门.ods"] = {"总表"};
    std::vector<bool> noticeAtOpen;
    auto open = session->workbookOpener();
    // The previous opener is captured by value and called after recording whether the notice is
    // visible, so `files` still decides the outcome.
    session->setWorkbookOpener([&, open](Application& app, const std::string& path) {
        noticeAtOpen.push_back(ui.noticeVisible());
        return open(app, path);
    });
    for (const char* path : {"/data/部门.xls", "/data/部门.ods"}) {
        ui.answers = {Answer::Yes, Answer::Yes};
        ui.fileChoices = {path};
        click("提取指定行列数据");  // the road that showed no notice
        Form* w = session->findByName("选择需要提取的工作表");
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(ui.noticeVisible());
        w->fireClick(child(w, "关闭"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The notice was visible at both opens even on the extract road, whose dispatch row counts no
    // notice. The first progress text names the .xls file.
    EXPECT_EQ(noticeAtOpen, (std::vector<bool>{true, true}));
    ASSERT_GE(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0], "正在转换“部门.xls”，请稍候……");
}

// 关于 opens 欢迎页面 while main stays visible. jiaocheng asks the UI to open exactly one file, which
// must be readable and contain each of these texts.
TEST_F(DesktopTest, AboutAndTutorial) {
    main->fireClick(child(main, "关于"));
    ASSERT_NE(session->findByName("欢迎页面"), nullptr);
    EXPECT_TRUE(main->isVisible());
    main->fireClick(child(main, "jiaocheng"));
    ASSERT_EQ(ui.opened.size(), 1u);
    QFile page(QString::fromStdString(ui.opened[0]));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* part : {"汇总本工作薄各分表到总表", "根据名称拆分成单个工作薄", "提取指定行列数据", "对比"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part;
}

}  // namespace
}  // namespace lorvane::shell::testing
