/*
 * Qt windows for the three summarize operations: one workbook's sheets into a summary sheet, many
 * workbooks' data copied into a new workbook, and many workbooks' values totalled. Each window
 * builds its controls through Form helpers and reads their texts back into a request. It refuses
 * what it can while it is still open, then unloads itself and runs the operation. The Session
 * supplies the current application, workbook, path and sheet names. The two many-workbook windows
 * are reached from the chooser through enterManyWorkbooks, which closes the spreadsheet programs,
 * opens the chosen file and fills the sheet-number list. registerSummarizeWindows adds the
 * main-window entries and the example windows.
 */
#include "summarize/SummarizeWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "shell/ChooserLayout.h"
#include "shell/FileDialog.h"
#include "shell/MoreOptions.h"
#include "shell/Operations.h"
#include "shell/RunServices.h"
#include "shell/WindowKit.h"
#include "summarize/SummarizeBooks.h"
#include "summarize/SummarizeSheets.h"
#include "summarize/TotalBooks.h"

namespace lorvane::summarize {

using namespace lorvane::shell;

namespace {

const QStringList kNoYes = {QStringLiteral("否"), QStringLiteral("是")};
// The example windows of 举例.
constexpr const char* kSummarizeExample = "填写例子";
constexpr const char* kTotalsExample = "合计填写例子";
const QStringList kMonths = {QStringLiteral("1月"), QStringLiteral("2月"), QStringLiteral("3月")};

// The footer and optional inputs shared by the two summarize windows, from row y on.
void footerAndOptions(Form& f, int y) {
    f.label("Label6", QStringLiteral("请正确输入标题行数"), 30, y, 200, 28);
    f.textBox("标题行数", 240, y, 180, 28);
    f.label("Label7", QStringLiteral("表格是否有表底文字"), 30, y + 42, 200, 28);
    f.combo("表底文字", kNoYes, QStringLiteral("否"), 240, y + 42, 180, 28);
    f.label("Label8", QStringLiteral("表底文字行数"), 30, y + 84, 200, 28);
    f.textBox("表底文字行数", 240, y + 84, 180, 28);
    f.label("Label9", QStringLiteral("汇总后是否保留"), 30, y + 126, 200, 28);
    f.combo("是否保留", kNoYes, QStringLiteral("否"), 240, y + 126, 180, 28);
    f.label("Label5", QStringLiteral("（可选项："), 30, y + 168, 90, 28);
    f.label("Label12", QStringLiteral("最大列数"), 118, y + 168, 70, 28);
    f.textBox("最大列数", 190, y + 168, 60, 28);
    f.label("Label13", QStringLiteral("依据列"), 262, y + 168, 56, 28);
    f.textBox("依据列", 320, y + 168, 60, 28);
    f.label("Label14", QStringLiteral("）"), 384, y + 168, 30, 28);
}

// The sheets window passes false for both flags and the books window true; neither window has a
// max-rows input.
LayoutConfig summarizeLayout(Form& f, bool clears, bool trimUpper) {
    LayoutConfig c;
    c.maxRows = nullptr;
    c.keyColumnTrimUpper = trimUpper;
    c.maxColumnsMessage = "您输入的【最大列数】不是数字，请重新输入！";
    c.maxColumnsRefocus = true;
    c.footerNoClears = clears;
    return c;
}

// The collapsed 更多选项 of a summary, its button at (x, y): 添加来源列 with `items`.
QGroupBox* summaryMoreOptions(Form& f, int x, int y, int height, const QStringList& items) {
    QGroupBox* part = moreOptions(f, x, y, height);
    f.label("添加来源列标签", QStringLiteral("添加来源列"), 10, 12, 200, 28, 11, part);
    f.combo("添加来源列", items, items.front(), 220, 12, 240, 28, part);
    return part;
}

void notes(Form& f, const std::vector<std::pair<const char*, const char*>>& lines, int x, int y, int w) {
    heading(f, "Label3", QStringLiteral("说明："), x, y, w, 28, 12);
    y += 34;
    // Labels 16 and 18 step down only 42 because their sentence continues on the next label
    // (Label17).
    for (const auto& [name, text] : lines) {
        QLabel* l = f.label(name, QString::fromUtf8(text), x, y, w, 48, 10);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        y += std::string(name) == "Label18" || std::string(name) == "Label16" ? 42 : 52;
    }
}

}  // namespace

SummarizeSheetsWindow::SummarizeSheetsWindow(Session& session)
    : Form(kName, QStringLiteral("请选择要汇总工作表的信息"), 820, 500), session_(session) {
    heading(*this, "Label1", QStringLiteral("请输入要汇总工作表的相关信息"), 30, 14, 760, 32);
    label("Label2", QStringLiteral("是否已经存在汇总表"), 30, 60, 200, 28);
    // The window starts with "是", that is, choosing an existing summary sheet; the name combo's
    // placeholder is the text planSummarizeSheets refuses as "not chosen".
    combo("是否存在", {QStringLiteral("是"), QStringLiteral("否")}, QStringLiteral("是"), 240, 60, 180, 28);
    label("汇总表名称", QStringLiteral("请选择汇总表名"), 30, 102, 200, 28);
    combo("汇总表名", {}, QStringLiteral("请选择汇总表名称"), 240, 102, 180, 28);
    footerAndOptions(*this, 144);
    notes(*this,
          {{"Label4", "1、如果已存在汇总表，请务必正确选择，否则将会影响汇总结果；"},
           {"Label10", "2、请务必正确输入标题行数，否则统计结果会出错；"},
           {"Label11", "3、如果表格底部有表底文字说明的，请正确输入行数。"},
           {"Label15", "4、输入最大列数和依据列可以减少循环，加快运行速度"},
           {"Label18", "5、依据列是指能获得整个工作表最大行数的列号,用数字或大写字母"},
           {"Label17", "表示，如C列则输入：C或3"}},
          460, 60, 330);
    button("举例", QStringLiteral("查看例子"), 30, 430, 120, 40);
    button("确定", QStringLiteral("确  定"), 460, 430, 140, 40, 12);
    button("关闭", QStringLiteral("关  闭"), 640, 430, 140, 40, 12);
    // Only "none" and the sheet name are offered, since a single workbook has no workbook name to
    // add.
    summaryMoreOptions(*this, 170, 430, 60, {QString::fromUtf8(kNoSource), QString::fromUtf8(kSourceSheet)});
    layout_ = std::make_unique<TableLayoutInputs>(*this, session.ui, summarizeLayout(*this, false, false));
    bindExample(*this, session, kSummarizeExample);
    bindClose(*this, [this] { session_.closeOptionsWindow(this, true); });
    onClick(control("汇总表名"), [this] { summaryChosen(); });
    onLostFocus(control("汇总表名"), [this] { checkExistingName(); });
    onClick(control("是否存在"), [this] { existsChosen(); });
    onClick(control("确定"), [this] { confirm(); });
    makeTopMost();
}

QComboBox* SummarizeSheetsWindow::sheetList() const { return control<QComboBox>("汇总表名"); }

SummarizeSheetsRequest SummarizeSheetsWindow::request() const {
    SummarizeSheetsRequest r;
    // Assigning through the base type fills the shared layout texts; the window's own fields
    // follow.
    static_cast<runs::TableLayoutTexts&>(r) = layoutTextsOf(*this);
    r.summaryName = ss(textOf(control("汇总表名")));
    r.exists = ss(textOf(control("是否存在")));
    r.addSource = ss(textOf(control("添加来源列")));
    return r;
}

void SummarizeSheetsWindow::summaryChosen() {
    // The chosen sheet comes to the front in the workbook window.
    std::string name = ss(textOf(control("汇总表名")));
    if (Workbook* book = session_.current().book) {
        if (Worksheet* ws = book->Worksheets().Find(name)) ws->Activate();
    }
    focusTo(control("标题行数"));
}

// Acts only when a new sheet is being added ("否"). The first time the typed name matches a sheet,
// the user is warned and nameWarnings_ becomes 1. On the next match the name is taken as the sheet
// to replace and 是否存在 switches to "是". existsChosen resets the count.
void SummarizeSheetsWindow::checkExistingName() {
    Workbook* book = session_.current().book;
    if (!book || ss(textOf(control("是否存在"))) != "否") return;
    const std::string name = ss(textOf(control("汇总表名")));
    for (Worksheet* ws : book->Worksheets()) {
        if (!sheetNamesEqual(ws->Name(), name)) continue;
        if (nameWarnings_ != 1) {
            session_.ui.message(Message{"工作薄中已经存在您输入的工作表名，请重新输入！"});
            focusTo(control("汇总表名"));
            ++nameWarnings_;
            return;
        }
        session_.ui.message(Message{"您确定要将【" + name + "】作为要汇总的工作表名？"});
        setTextOf(control("是否存在"), QStringLiteral("是"));
        focusTo(control("标题行数"));
        return;
    }
}

void SummarizeSheetsWindow::existsChosen() {
    // The focus leaves first: the footer group may be hidden below, and a hidden control that
    // has the focus hands it down the tab chain.
    focusTo(control("汇总表名"));
    // "否" asks for a typed name, "汇总表" by default. "是" brings back the placeholder and also resets
    // the footer to "否" with an empty row count.
    if (ss(textOf(control("是否存在"))) == "否") {
        setTextOf(control("汇总表名称"), QStringLiteral("请输入汇总表名"));
        setTextOf(control("汇总表名"), QStringLiteral("汇总表"));
    } else {
        setTextOf(control("汇总表名称"), QStringLiteral("请选择汇总表名"));
        setTextOf(control("汇总表名"), QStringLiteral("请选择汇总表名称"));
        setTextOf(control("表底文字"), QStringLiteral("否"));
        setTextOf(control("表底文字行数"), QString());
    }
    nameWarnings_ = 0;
    focusTo(control("汇总表名"));
}

// Checks title rows, then the placeholder, then footer rows, then that the workbook is still open,
// then the full plan. The window is unloaded only after a plan is made, so every refusal leaves
// the entries open to correction.
void SummarizeSheetsWindow::confirm() {
    SummarizeSheetsRequest r = request();
    auto refuse = [this](const std::string& text, const char* focus) {
        session_.ui.message(Message{text});
        if (focus) focusTo(control(focus));
    };
    if (r.titleRows.empty())
        return refuse("您未输入标题行数，请先输入标题行数，用数字表示，没有标题行数的话请输入“0”！", nullptr);
    if (!convert::isNumeric(r.titleRows)) return refuse("您输入的标题行数不是数字，请重新输入！", nullptr);
    if (r.summaryName == "请选择汇总表名称") return refuse("您还未选择汇总表名称，请先选择汇总表名称！", "汇总表名");
    if (r.footerFlag == "是" && r.footerRows.empty())
        return refuse("请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！", "表底文字行数");
    Session& session = session_;
    std::shared_ptr<Application> app = session.current().app;
    Workbook* book = session.current().book;
    // The workbook can be closed outside this window while it is shown; then nothing can be run,
    // so the window unloads and the main window returns.
    if (!app || !book || !book->isOpen()) {
        unload();
        session.ui.inform("要汇总的工作薄已经关闭，无法汇总，请重新选择表格文件。");
        session.showMain();
        return;
    }
    // What can be refused is refused here, while the entries can still be corrected.
    SummarizeSheetsPlan plan;
    if (auto refusal = planSummarizeSheets(r, *book, plan)) return refuse(*refusal, nullptr);
    unload();
    runSummarizeSheets(plan, *app, *book, session.ui);
}

// ---- 汇总多工作薄 ----

SummarizeChooserWindow::SummarizeChooserWindow(Session& session)
    : Form(kName, QStringLiteral("请选择对应的功能"), 620, 360), session_(session) {
    layOutChooser(*this, {.heading = "请选择您需要的功能",
                          .choices = {{"汇总信息", "汇总表格信息",
                                       "     当有结构一样的数据信息时，需要将表格中的【信息】进行汇总（即“复制”）到一张总表上！"},
                                      {"汇总数值", "合计表格数值",
                                       "     当有结构一样的数据表格时，需要将表格中的【数值】进行汇总（即“合计”）到一张总表上！"}},
                          .buttonWidth = 200,
                          .buttonPoints = 14,
                          .panelX = 270,
                          .panelWidth = 320,
                          .panelPoints = 18});
    // The two choices share enterManyWorkbooks and differ only in the window they open and the
    // texts they show.
    onClick(control("汇总信息"), [this] { summarizeInformation(); });
    onClick(control("汇总数值"), [this] { totalValues(); });
    // Closing the chooser brings back the main window.
    setCloseHandler([this] {
        unload();
        session_.showMain();
    });
    makeTopMost();
}

namespace {

// The common entry of both many-workbook operations: confirmation, the end of the spreadsheet
// programs, the file naming the folder, the workbook opened and its sheet numbers listed.
template <class W>
void enterManyWorkbooks(Session& s, const char* question, const char* cancelText) {
    // Steps in order: confirm, end the spreadsheet programs, pick a file, hide the main window,
    // show the running notice, open the file. Each early return shows the main window again and
    // hides the notice once it is shown.
    s.unload<SummarizeChooserWindow>();
    std::string text = std::string(question) +
                       "\n\n为了保证数据正确性，即将关闭“EXCEL”或“WPS”程序，您未保存的表格数据可能丢失，是否继续？";
    if (!s.ui.askYesNo(text, "操作提示", Icon::Question)) {
        s.showMain();
        return;
    }
    s.endSpreadsheetPrograms();
    const std::string path = s.ui.fileDialog(false, "请选择文件夹下任意一个表格文件", kOpenWorkbookFilter);
    if (path.empty()) {
        s.ui.inform(cancelText);
        s.showMain();
        return;
    }
    s.hideMain();
    s.ui.showRunningNotice();
    if (!s.openChosenWorkbook(path)) {
        s.ui.hideRunningNotice();
        s.showMain();
        return;
    }
    const auto& names = s.current().sheetNames;
    if (names.empty()) {
        // The application is hidden before the message, and the workbook is then closed through
        // the session.
        s.current().app->SetVisible(false);
        s.ui.inform("您所选择的工作薄没有可用的工作表！");
        s.closeCurrent();
        s.ui.hideRunningNotice();
        s.showMain();
        return;
    }
    W* w = s.load<W>();
    // The combo's starting text is kept after the numbers are added; three sheets give items "1",
    // "2" and "3".
    const QString numberText = w->sheetNumbers()->currentText();
    for (std::size_t i = 1; i <= names.size(); ++i) w->sheetNumbers()->addItem(QString::number(i));
    w->sheetNumbers()->setEditText(numberText);
    s.ui.hideRunningNotice();
    w->show();
    // The name box shows the first sheet's name until a number is chosen.
    setTextOf(w->control("工作表名"), qs(names.front()));
}

}  // namespace

void SummarizeChooserWindow::summarizeInformation() {
    enterManyWorkbooks<SummarizeBooksWindow>(
        session_, "此操作将提取所选文件夹内所有工作薄的【信息】汇总（即“复制”）到新建的工作薄上，是否继续？",
        "您已经取消汇总或是未选对应的文件夹里的文件！");
}

void SummarizeChooserWindow::totalValues() {
    enterManyWorkbooks<TotalsWindow>(
        session_, "此操作将提取所选文件夹内所有工作薄的【数值】汇总（即“合计”）到新建的工作薄上，是否继续？",
        "您已经取消合计或是未选对应的文件夹里的文件！");
}

// ---- 选择要汇总的工作表 ----

SummarizeBooksWindow::SummarizeBooksWindow(Session& session)
    : Form(kName, QStringLiteral("请选择要汇总的工作表的表名"), 820, 540), session_(session) {
    heading(*this, "Label1", QStringLiteral("请输入要汇总工作表的相关信息"), 30, 14, 760, 32);
    label("Label2", QStringLiteral("要汇总第几个工作表"), 30, 60, 200, 28);
    // No number is preselected; sheetNumberChosen shows the sheet-name row only once a number is
    // there.
    combo("工作表号", {}, QString(), 240, 60, 180, 28);
    label("工作表名称", QStringLiteral("工作表名称"), 30, 102, 200, 28);
    textBox("工作表名", 240, 102, 180, 28);
    footerAndOptions(*this, 144);
    notes(*this,
          {{"Label4", "1、请选择要汇总工作表所处的位置。"},
           {"Label10", "2、请务必正确输入标题行数，否则统计结果会出错！"},
           {"Label11", "3、如果表格底部有表底文字说明的，请正确输入行数"},
           {"Label15", "4、输入最大列数和依据列可以减少循环，加快运行速度"},
           {"Label16", "5、依据列是指能获得整个工作表最大行数的列号,用数字或大写字母"},
           {"Label17", "表示，如C列则输入：C或3"}},
          460, 60, 330);
    button("举例", QStringLiteral("查看例子"), 30, 460, 120, 40);
    button("确定", QStringLiteral("确  定"), 460, 460, 140, 40, 12);
    button("关闭", QStringLiteral("关  闭"), 640, 460, 140, 40, 12);
    QGroupBox* more = summaryMoreOptions(*this, 170, 460, 100,
                                         {QString::fromUtf8(kNoSource), QString::fromUtf8(kSourceBook),
                                          QString::fromUtf8(kSourceSheet), QString::fromUtf8(kSourceBoth)});
    // The check box sits inside the 更多选项 group, under 添加来源列.
    check("按标题对齐列", QStringLiteral("按标题对齐列（按标题行最后一行的文字对齐各工作薄的列）"), 10, 50, 700, 28, more);
    layout_ = std::make_unique<TableLayoutInputs>(*this, session.ui, summarizeLayout(*this, true, true));
    bindExample(*this, session, kSummarizeExample);
    bindClose(*this, [this] { session_.closeOptionsWindow(this); });
    onClick(control("工作表号"), [this] { sheetNumberChosen(); });
    onClick(control("确定"), [this] { confirm(); });
    makeTopMost();
}

QComboBox* SummarizeBooksWindow::sheetNumbers() const { return control<QComboBox>("工作表号"); }

SummarizeBooksRequest SummarizeBooksWindow::request() const {
    SummarizeBooksRequest r;
    static_cast<runs::TableLayoutTexts&>(r) = layoutTextsOf(*this);
    r.sheetNumber = ss(textOf(control("工作表号")));
    // The key column comes from TableLayoutInputs rather than the raw control text; this window
    // was set up with keyColumnTrimUpper.
    r.keyColumn = layout_->keyColumnText();
    r.addSource = ss(textOf(control("添加来源列")));
    r.byHeader = control<QCheckBox>("按标题对齐列")->isChecked() ? "是" : "否";
    return r;
}

void SummarizeBooksWindow::sheetNumberChosen() {
    const std::string text = ss(textOf(control("工作表号")));
    const bool chosen = !text.empty();
    control("工作表名称")->setVisible(chosen);
    control("工作表名")->setVisible(chosen);
    if (chosen) {
        // Only a whole number from 1 to the sheet count fills the name. "2" shows the second
        // sheet's name, while "0" or "2.5" leave the name box unchanged; either way the footer is
        // reset.
        double v = convert::leadingValue(text);
        const auto& names = session_.current().sheetNames;
        if (v >= 1 && v <= static_cast<double>(names.size()) && v == static_cast<int>(v)) {
            const int n = static_cast<int>(v);
            setTextOf(control("工作表名"), qs(names[static_cast<std::size_t>(n - 1)]));
            // The sheet is activated only while the workbook is open and still has that many
            // worksheets.
            if (Workbook* book = session_.current().book; book && book->isOpen() && n <= book->Worksheets().Count())
                book->Worksheets()(n)->Activate();
        }
        setTextOf(control("表底文字"), QStringLiteral("否"));
        setTextOf(control("表底文字行数"), QString());
    }
    focusTo(control("标题行数"));
}

// The footer-rows check runs first and refocuses its box; checkSummarizeBooks then checks the
// sheet number against the chosen workbook's sheet count.
void SummarizeBooksWindow::confirm() {
    SummarizeBooksRequest r = request();
    if (r.footerFlag == "是" && r.footerRows.empty()) {
        session_.ui.message(Message{"请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！"});
        focusTo(control("表底文字行数"));
        return;
    }
    Session& session = session_;
    // What can be refused is refused here, while the entries can still be corrected.
    SummarizeBooksSettings settings;
    if (auto refusal = checkSummarizeBooks(r, static_cast<int>(session.current().sheetNames.size()), settings)) {
        session.ui.inform(*refusal);
        return;
    }
    // The application is held through the shared_ptr while the chosen workbook is closed. The run
    // lists and opens the folder's files, the chosen one among them.
    std::shared_ptr<Application> app = session.current().app;
    session.closeCurrentBook();
    const std::string chosenPath = session.current().path;
    unload();
    if (!app) {
        session.ui.inform("要汇总的工作薄已经关闭，无法汇总，请重新选择表格文件。");
        session.showMain();
        return;
    }
    // The result opens in a workbook window of its own; the program then counts down to its end.
    bool opened = false;
    // opened records whether the saved result was opened, and endRunOverFolder then decides how
    // the run ends.
    runs::RunOutcome out = runSummarizeBooks(settings, *app, chosenPath, session.ui,
                                             [&](const std::string& saved) { opened = session.openResult(saved); });
    session.endRunOverFolder(app, out, opened);
}

// ---- 选择要合计的工作表 ----

TotalsWindow::TotalsWindow(Session& session)
    : Form(kName, QStringLiteral("选择要合计的工作表"), 820, 520), session_(session) {
    // Entry controls first, in tab order.
    combo("工作表号", {}, QStringLiteral("1"), 240, 60, 180, 28);
    textBox("标题行数", 240, 144, 180, 28);
    combo("合计类型", {QStringLiteral("单元格区域"), QStringLiteral("指定某一列"), QStringLiteral("指定单元格")},
          QStringLiteral("单元格区域"), 240, 186, 180, 28);
    textBox("位置1", 240, 228, 57, 28);
    textBox("位置2", 363, 228, 57, 28);
    combo("表底文字", kNoYes, QStringLiteral("否"), 240, 270, 180, 28);
    textBox("表底文字行数", 240, 312, 180, 28);
    textBox("最大行数", 190, 354, 80, 28);
    textBox("工作表名", 240, 102, 180, 28);
    button("举例", QStringLiteral("查看例子"), 30, 450, 120, 40);
    button("关闭", QStringLiteral("关  闭"), 640, 450, 140, 40, 12);
    button("确定", QStringLiteral("确  定"), 460, 450, 140, 40, 12);
    label("工作表名称", QStringLiteral("工作表名称"), 30, 102, 200, 28);
    label("列号1", QStringLiteral("开始列号"), 30, 228, 200, 28);
    label("列号2", QStringLiteral("结束列号"), 300, 228, 62, 28);
    label("Label5", QStringLiteral("（可选项："), 30, 354, 90, 28);
    label("Label12", QStringLiteral("最大行数"), 118, 354, 70, 28);
    label("Label14", QStringLiteral("）"), 274, 354, 30, 28);
    label("Label7", QStringLiteral("表格是否有表底文字"), 30, 270, 200, 28);
    label("Label8", QStringLiteral("表底文字行数"), 30, 312, 200, 28);
    heading(*this, "Label1", QStringLiteral("请输入要合计工作表的相关信息"), 30, 14, 760, 32);
    label("Label2", QStringLiteral("要合计第几个工作表"), 30, 60, 200, 28);
    label("Label6", QStringLiteral("请正确输入标题行数"), 30, 144, 200, 28);
    label("Label20", QStringLiteral("选择想要合计的类型"), 30, 186, 200, 28);
    notes(*this,
          {{"Label4", "1、请选择要合计工作表所处的位置"},
           {"Label10", "2、请务必正确输入标题行数，否则合计结果会出错"},
           {"Label21", "3、开始列号或结束列号用字母或数字表示,如:C或3,d或4"},
           {"Label9", "4、指定单元格用EXCEL中的形式填写,多个用\"逗号\"隔开,如：d3,d6"},
           {"Label11", "5、如果表格底部有表底文字说明的，请正确输入行数"},
           {"Label15", "6、输入“最大行数”可以减少循环,加快运行速度,也可以避免错误"}},
          460, 60, 330);
    // Totals have no key column, max columns or keep; a max-rows entry takes their place.
    LayoutConfig c;
    c.keyColumn = nullptr;
    c.maxColumns = nullptr;
    c.keep = nullptr;
    c.keepLabel = nullptr;
    c.afterTitleRows = "合计类型";
    c.afterFooterRows = [this] { return control("表底文字行数"); };
    layout_ = std::make_unique<TableLayoutInputs>(*this, session.ui, c);
    bindExample(*this, session, kTotalsExample);
    bindClose(*this, [this] { session_.closeOptionsWindow(this); });
    onClick(control("工作表号"), [this] { sheetNumberChosen(); });
    onClick(control("合计类型"), [this] { typeChosen(); });
    onLostFocus(control("位置1"), [this] { position1Left(); });
    onLostFocus(control("位置2"), [this] { position2Left(); });
    onClick(control("确定"), [this] { confirm(); });
    makeTopMost();
}

QComboBox* TotalsWindow::sheetNumbers() const { return control<QComboBox>("工作表号"); }

TotalsTexts TotalsWindow::request() const {
    auto t = [this](const char* n) { return ss(textOf(control(n))); };
    // The braces follow TotalsTexts' member order, so the texts must stay in this order.
    return {t("工作表号"), t("工作表名"), t("标题行数"), t("合计类型"), t("位置1"), t("位置2"), t("表底文字"), t("表底文字行数"), t("最大行数")};
}

// True only for "指定单元格", the one type that is neither a range nor a column.
bool TotalsWindow::givenCells() const {
    const QString type = textOf(control("合计类型"));
    return type != QStringLiteral("单元格区域") && type != QStringLiteral("指定某一列");
}

void TotalsWindow::sheetNumberChosen() {
    const std::string text = ss(textOf(control("工作表号")));
    const bool chosen = !text.empty();
    control("工作表名称")->setVisible(chosen);
    control("工作表名")->setVisible(chosen);
    if (chosen) {
        const double v = convert::leadingValue(text);
        const auto& names = session_.current().sheetNames;
        if (v >= 1 && v <= static_cast<double>(names.size()) && v == static_cast<int>(v)) {
            const int n = static_cast<int>(v);
            setTextOf(control("工作表名"), qs(names[static_cast<std::size_t>(n - 1)]));
            if (Workbook* book = session_.current().book; book && book->isOpen() && n <= book->Worksheets().Count())
                book->Worksheets()(n)->Activate();
        }
        setTextOf(control("表底文字"), QStringLiteral("否"));
        setTextOf(control("表底文字行数"), QString());
    }
    focusTo(control("标题行数"));
}

// For a range both column boxes show. For one column only the first shows. For cells the first
// widens to 241 to hold a list such as "d3,d6", and the footer and max-rows inputs hide. The
// footer-rows row shows only when the footer is not "否".
void TotalsWindow::typeChosen() {
    const QString type = textOf(control("合计类型"));
    const bool range = type == QStringLiteral("单元格区域");
    const bool cells = givenCells();
    setTextOf(control("列号1"), range ? QStringLiteral("开始列号") : cells ? QStringLiteral("指定单元格") : QStringLiteral("指定列号"));
    QWidget* position = control("位置1");
    position->resize(cells ? 241 : 57, position->height());
    for (const char* name : {"列号2", "位置2"}) control(name)->setVisible(range);
    for (const char* name : {"Label7", "表底文字", "Label5", "Label12", "最大行数", "Label14"}) control(name)->setVisible(!cells);
    const bool footerRows = !cells && textOf(control("表底文字")) != QStringLiteral("否");
    for (const char* name : {"Label8", "表底文字行数"}) control(name)->setVisible(footerRows);
    focusTo(position);
}

// Leaving the box only informs the user of a bad entry; it neither clears the box nor keeps the
// focus.
void TotalsWindow::position1Left() {
    const std::string text = ss(textOf(control("位置1")));
    if (givenCells()) {
        std::vector<TotalCell> cells;
        if (auto m = parseCellList(text, cells)) session_.ui.inform(*m);
        return;
    }
    if (std::string m = columnEntryMessage(text, false); !m.empty()) session_.ui.inform(m);
}

void TotalsWindow::position2Left() {
    if (givenCells()) return;
    if (std::string m = columnEntryMessage(ss(textOf(control("位置2"))), true); !m.empty()) session_.ui.inform(m);
}

void TotalsWindow::confirm() {
    Session& session = session_;
    TotalsRequest r;
    // What can be refused is refused here, while the entries can still be corrected.
    if (auto refusal = checkTotals(request(), static_cast<int>(session.current().sheetNames.size()), r)) {
        session.ui.inform(refusal->message);
        if (!refusal->focus.empty()) focusTo(control(refusal->focus.c_str()));
        return;
    }
    std::shared_ptr<Application> app = session.current().app;
    Workbook* book = session.current().book;
    // The chosen sheet must still exist, because it is measured next.
    if (!app || !book || !book->isOpen() || r.sheetNumber > book->Worksheets().Count()) {
        unload();
        session.ui.inform("要合计的工作薄已经关闭，无法合计，请重新选择表格文件。");
        session.showMain();
        return;
    }
    // The sheet is measured while the workbook is still open; only afterwards is the workbook
    // closed and the run started over its folder.
    if (auto refusal = measureTotals(*book->Worksheets()(r.sheetNumber), r)) {
        session.ui.inform(*refusal);
        return;
    }
    session.closeCurrentBook();
    const std::string folder = std::filesystem::path(session.current().path).parent_path().string();
    unload();
    // The result opens in a workbook window of its own; the program then counts down to its end.
    bool opened = false;
    runs::RunOutcome out = runTotalBooks(r, *app, folder, session.ui,
                                         [&](const std::string& saved) { opened = session.openResult(saved); });
    session.endRunOverFolder(app, out, opened);
}

// ---- examples and the main window's entries ----

void SummarizeSheetsWindow::fillExample() {
    // The example lists the months as sheets and types "汇总表" as a new summary name, with footer
    // kept, 8 columns and key column B.
    setExampleList(*this, "汇总表名", kMonths, "汇总表");
    setExampleTexts(*this, {{"是否存在", "否"}, {"汇总表名称", "请输入汇总表名"}, {"标题行数", "2"},
                            {"表底文字", "是"}, {"表底文字行数", "1"}, {"是否保留", "是"},
                            {"最大列数", "8"}, {"依据列", "B"}});
}

void SummarizeBooksWindow::fillExample() {
    setExampleList(*this, "工作表号", {"1", "2", "3"}, "1");
    setExampleTexts(*this, {{"工作表名", "工资表"}, {"标题行数", "2"}, {"表底文字", "是"},
                            {"表底文字行数", "1"}, {"是否保留", "否"}, {"最大列数", "8"},
                            {"依据列", "B"}});
}

void TotalsWindow::fillExample() {
    setExampleList(*this, "工作表号", {"1", "2"}, "1");
    setExampleTexts(*this, {{"工作表名", "销售统计"}, {"标题行数", "3"}, {"合计类型", "单元格区域"},
                            {"位置1", "C"}, {"位置2", "H"}, {"表底文字", "否"},
                            {"最大行数", "50"}});
}

namespace {

void openSummarizeSheets(Session& session) {
    // The text passed last matches the placeholder that planSummarizeSheets refuses as "not
    // chosen".
    openWorkbookRoad<SummarizeSheetsWindow>(
        session,
        {"此操作将提取所选工作薄的所有工作表数据汇总到新建的工作表上，是否继续？", "操作提示", Icon::Question,
         "请选择您需要汇总的表格文件", "您已经取消汇总或是未选对应的文件夹里的文件！", true},
        OpenOrder::ShowThenFill, "请选择汇总表名称");
}

void openSummarizeBooks(Session& session) {
    // The main window stays hidden until the chooser closes, since its close handler shows it
    // again.
    session.hideMain();
    session.load<SummarizeChooserWindow>()->show();
}

}  // namespace

void registerSummarizeWindows(OperationTable& table) {
    table.add(OperationEntry{1, "汇总到新建总表", "汇总本工作薄各分表到总表",
                             "     当工作薄有很多相同结构的工作表，需要将数据汇总到一张工作表时，可以使用本功能一键进行汇总！", 25,
                             openSummarizeSheets});
    table.add(OperationEntry{2, "汇总各工作薄", "汇总各工作薄到总表",
                             "     当收集到多个表格结构一样的分表时，可一键将数据汇总到一张总表上！", 25, openSummarizeBooks});
    // The example names must match those that bindExample receives in the windows,
    // kSummarizeExample and kTotalsExample.
    table.add(ExampleEntry{kSummarizeExample, "填写例子",
                           {"例：各月工资表的前2行是标题，最后1行是“制表人”，B列是姓名。",
                            "汇总到新建的“汇总表”，保留表底文字；最大列数8、依据列B可加快运行。"},
                           filledExample<SummarizeSheetsWindow>});
    table.add(ExampleEntry{kTotalsExample, "合计填写例子",
                           {"例：各分公司“销售统计”表的前3行是标题，C列到H列是各月销售额。", "按“单元格区域”合计C列至H列，表格不超过50行。"},
                           filledExample<TotalsWindow>});
}

}  // namespace lorvane::summarize
