/*
 * Builds the options window shared by both split operations and registers their main-window
 * entries. The constructor lays out the entry boxes, labels and stacked notes, attaches the shared
 * table-layout inputs and wires the clicks. Picking a sheet in 工作表列表 brings it to the front in the
 * current workbook. 确定 runs confirm(), which checks the sheet name, key column and title rows.
 * When they pass, handOver() passes request() to the sheets or workbooks confirmation window,
 * chosen by intoWorkbooks_, and hides this window.
 */
#include "split/SplitOptionsWindow.h"

#include <QComboBox>
#include <QLabel>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "shell/Operations.h"
#include "shell/Session.h"
#include "shell/RunServices.h"
#include "shell/WindowKit.h"
#include "split/SplitChecks.h"
#include "split/SplitConfirmWindow.h"

namespace lorvane::split {

using namespace lorvane::shell;

namespace {

// The same name is given to bindExample and to the ExampleEntry registered below, so the 举例 button
// and the main-window example refer to one example.
constexpr const char* kSplitExample = "拆分填写例子";

}  // namespace

SplitOptionsWindow::SplitOptionsWindow(Session& session, const char* name, bool intoWorkbooks)
    : Form(name, QStringLiteral("选择要拆分工作薄的总表"), 860, 500), session_(session), intoWorkbooks_(intoWorkbooks) {
    // Both yes/no combos offer this list and start on 否.
    const QStringList noYes = {QStringLiteral("否"), QStringLiteral("是")};
    // Entry controls first, in tab order.
    combo("工作表列表", {}, QStringLiteral("请选择总表名称"), 240, 60, 200, 28);
    textBox("依据列", 240, 102, 200, 28);
    textBox("标题行数", 240, 144, 200, 28);
    textBox("最大行数", 196, 186, 60, 28);
    textBox("最大列数", 336, 186, 60, 28);
    combo("表底文字", noYes, QStringLiteral("否"), 240, 228, 200, 28);
    textBox("表底文字行数", 240, 270, 200, 28);
    combo("是否保留", noYes, QStringLiteral("否"), 240, 312, 200, 28);
    button("举例", QStringLiteral("更多说明"), 30, 430, 120, 40);
    button("关闭", QStringLiteral("关  闭"), 680, 430, 140, 40, 12);
    button("确定", QStringLiteral("确  定"), 500, 430, 140, 40, 12);
    heading(*this, "Label1", QStringLiteral("请选择并输入总表的相关信息"), 30, 14, 800, 32);
    label("Label2", QStringLiteral("请选择要拆分的总表"), 30, 60, 200, 28);
    label("工作表名称", QStringLiteral("输入拆分依据列"), 30, 102, 200, 28);
    label("Label6", QStringLiteral("请正确输入标题行数"), 30, 144, 200, 28);
    label("Label5", QStringLiteral("（可选项："), 30, 186, 90, 28);
    label("Label13", QStringLiteral("最大行数"), 122, 186, 72, 28);
    label("Label12", QStringLiteral("最大列数"), 262, 186, 72, 28);
    label("Label14", QStringLiteral("）"), 400, 186, 30, 28);
    label("Label7", QStringLiteral("表格是否有表底文字"), 30, 228, 200, 28);
    label("Label8", QStringLiteral("表底文字行数"), 30, 270, 200, 28);
    label("Label9", QStringLiteral("拆分后是否保留"), 30, 312, 200, 28);
    heading(*this, "Label3", QStringLiteral("说明："), 480, 60, 350, 28, 12);
    struct Note {
        const char* name;
        const char* text;
        int height;
    };
    const Note notes[] = {
        {"Label4", "1、请选择要拆分的工作表,该表为数据“总表”,不能选错哦！", 48},
        {intoWorkbooks ? "Label16" : "Label18", "2、拆分依据列指根据列名称进行拆分,用列号的大写字母或数字表示,", 48},
        {"Label17", "如C列则输入大写字母C或3", 30},
        {"Label10", "3、请务必正确输入标题行数,否则统计结果会出错！", 48},
        {"Label11", "4、如果表格底部有表底文字说明的,请正确输入行数", 48},
        {"Label15", "5、输入最大列数和最大行数可提高运行速度,也可解决下限越界错误", 48},
    };
    // Each note starts 4 px below the one before it. For example, 96, then 148, then the 30-high
    // note at 200, then 234, 286 and 338, ending at 386, above the buttons at 430.
    int y = 96;
    for (const auto& n : notes) {
        label(n.name, QString::fromUtf8(n.text), 480, y, 350, n.height, 10)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        y += n.height + 4;
    }

    // Names the key-column field and gives the messages used when the maximum-columns or
    // maximum-rows entry is not a number.
    LayoutConfig c;
    c.keyColumnField = "拆分依据列";
    c.maxColumnsMessage = "您输入的最大列数不是数字，请重新输入！";
    c.maxRowsMessage = "您输入的最大行数不是数字，请重新输入！";
    layout_ = std::make_unique<TableLayoutInputs>(*this, session.ui, c);
    bindExample(*this, session, kSplitExample);
    bindClose(*this, [this] { session_.closeOptionsWindow(this); });
    onClick(control("工作表列表"), [this] {
        // The chosen sheet comes to the front in the workbook window.
        std::string name = ss(textOf(control("工作表列表")));
        // Activates only when a workbook is open and the combo holds a sheet name rather than the
        // prompt. An automation failure is shown through ui.inform and does not escape the click
        // handler.
        if (session_.current().book && name != kSheetListPrompt) {
            try {
                session_.current().book->GetSheets().Item(name)->Activate();
            } catch (const lorvane::AutomationError& e) {
                session_.ui.inform(e.description());
            }
        }
        // Focus moves on to 依据列 whether or not a sheet was activated.
        focusTo(control("依据列"));
    });
    onClick(control("确定"), [this] { confirm(); });
    makeTopMost();
}

void SplitOptionsWindow::confirm() {
    SplitRequest r = request();
    // On a problem the message is shown and the window stays open. Focus goes to 标题行数 only when
    // the problem asks for it.
    if (auto problem = checkSplitOptions(r.sheetName, r.keyColumn, r.titleRows)) {
        session_.ui.message(Message{problem->text, problem->title});
        if (problem->focusTitleRows) focusTo(control("标题行数"));
        return;
    }
    handOver();
}

QComboBox* SplitOptionsWindow::sheetList() const { return control<QComboBox>("工作表列表"); }

SplitRequest SplitOptionsWindow::request() const {
    SplitRequest r;
    // Assigns the layout texts into the TableLayoutTexts base of the request; only the sheet name
    // is added on top.
    static_cast<runs::TableLayoutTexts&>(r) = layoutTextsOf(*this);
    r.sheetName = ss(textOf(control("工作表列表")));
    return r;
}

void SplitOptionsWindow::handOver() {
    // The concrete window type is picked here, then both are used through the common base.
    SplitConfirmWindow* confirm = intoWorkbooks_ ? static_cast<SplitConfirmWindow*>(session_.load<SplitBooksConfirmWindow>())
                                                 : static_cast<SplitConfirmWindow*>(session_.load<SplitSheetsConfirmWindow>());
    confirm->show();
    // The window is shown before takeOver gets a freshly read request, and this window hides only
    // afterwards.
    confirm->takeOver(this, request());
    hide();
}

// ---- the example and the main window's entries ----

void SplitOptionsWindow::fillExample() {
    // Offers two sheet names and selects 总表.
    setExampleList(*this, "工作表列表", {QStringLiteral("总表"), QStringLiteral("说明")}, "总表");
    setExampleTexts(*this, {{"依据列", "C"}, {"标题行数", "2"}, {"最大行数", "500"},
                            {"最大列数", "10"}, {"表底文字", "是"}, {"表底文字行数", "2"},
                            {"是否保留", "是"}});
}

namespace {

// The warnings before a split, into sheets and into workbooks.
const char* const kSheetsWarning =
    "此操作将根据所选工作薄的“总表”按指定列名称拆分成各分表！\n\n特别提醒：除所选的“总表”名称以外的其他按指定列拆分的工作表名称里的数据将被清空并重新根据“总表”里的数据重新更新，是否继续？";
const char* const kBooksWarning =
    "此操作将根据所选工作薄的“汇总表”按指定列名称拆分成新工作薄分表！\n\n特别提醒：该操作将会覆盖所选工作薄所在路径下“分表”文件夹里按所选工作薄中“汇总表”里指定列里信息为名的工作薄，是否继续？";

void openSplitSheets(Session& session) {
    // Both openers differ only in the window type and the warning. FillThenShow gives the
    // fill-then-show order, and the prompt passed in is 请选择总表名称.
    openWorkbookRoad<SplitSheetsOptionsWindow>(
        session, {kSheetsWarning, "警告", Icon::Exclamation, "请选择您需要拆分的表格文件", "您已经取消操作或是未选表格文件！"},
        OpenOrder::FillThenShow, "请选择总表名称");
}

void openSplitBooks(Session& session) {
    openWorkbookRoad<SplitBooksOptionsWindow>(
        session, {kBooksWarning, "警告", Icon::Exclamation, "请选择您需要拆分的表格文件", "您已经取消操作或是未选表格文件！"},
        OpenOrder::FillThenShow, "请选择总表名称");
}

}  // namespace

// Adds the operations numbered 3 and 4, and the example, which fills a sheets-split window.
void registerSplitWindows(OperationTable& table) {
    table.add(OperationEntry{3, "拆分总表", "根据名称拆分成分表",
                             "     当一个工作表有很多不同数据的总表，需要将各名称拆分，发分给不同部门填写时，可以使用本功能进行一键拆分!",
                             25, openSplitSheets});
    table.add(OperationEntry{4, "拆分成单薄", "根据名称拆分成单个工作薄",
                             "     当前工作薄有汇总数据，需要将各名称的数据拆分成单个工作薄，分发给不同部门或单位填写时，可使用此功能进行一键拆分！",
                             25, openSplitBooks});
    table.add(ExampleEntry{kSplitExample, "拆分填写例子",
                           {"例：“总表”前2行是标题，C列是各单位名称，最后2行是签字栏。", "按C列拆分，每个单位一张表，签字栏保留在每张分表的底部。"},
                           filledExample<SplitSheetsOptionsWindow>});
}

}  // namespace lorvane::split
