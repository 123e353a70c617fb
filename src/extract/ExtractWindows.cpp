/*
 * Runs the desktop side of column extraction through two windows. openExtract opens a workbook and
 * then ExtractOptionsWindow. In that window, choosing a sheet records its last used column and row
 * and its name, and those values decide how many column boxes and label rows are offered.
 * rebuildColumnBoxes shows one of two frames of boxes: titles read from the label row, or letters
 * with numbers. 确定 runs every check a run would make, then hides the options and shows
 * ExtractMethodWindow. That window plans again for the chosen method from the hidden options'
 * controls and hands the plan to runExtractColumns.
 */
#include "extract/ExtractWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "extract/ExtractColumns.h"
#include "extract/ExtractPlan.h"
#include "shell/ChooserLayout.h"
#include "shell/Operations.h"
#include "shell/RunServices.h"
#include "shell/WindowKit.h"
#include "base/Utf8.h"

namespace lorvane::extract {

using namespace lorvane::shell;

namespace {

const char* const kNumberFormText = "列标题序号";  // what the handlers set; any text but 列标题名称 is the number form
const char* const kTitleRowsZero = "标题行数为0时只能选择“列标题序号”！";
const char* const kSameWorkbook = "提取到本工作薄";

}  // namespace

// Builds every control up front. The title boxes start hidden and the title frame is the one
// shown, so nothing appears until a sheet and a label row are chosen.
ExtractOptionsWindow::ExtractOptionsWindow(Session& session)
    : Form(kName, QStringLiteral("请选择需要提取的工作表名称"), 940, 640), session_(session) {
    combo("工作表列表", {}, QStringLiteral("请选择要提取的工作表"), 130, 60, 220, 28);
    textBox("标题行数", 130, 100, 80, 28);
    combo("列标题所在行数", {}, QString(), 370, 100, 80, 28);
    combo("列标形式", {QStringLiteral("列标题名称"), QStringLiteral("列标题列号")}, QStringLiteral("列标题名称"), 660, 60,
          200, 28);
    combo("提取方式", {QStringLiteral("提取到新建的工作薄"), QStringLiteral("提取到本工作薄")},
          QStringLiteral("提取到新建的工作薄"), 660, 100, 200, 28);
    heading(*this, "Label1", QStringLiteral("请选择要提取的工作表名"), 30, 14, 880, 32);
    label("Label2", QStringLiteral("工作表名："), 30, 60, 100, 28);
    label("Label4", QStringLiteral("标题行数："), 30, 100, 100, 28);
    label("Label3", QStringLiteral("列标题所在行数："), 230, 100, 140, 28);
    label("Label6", QStringLiteral("需要提取列的列标形式："), 450, 60, 210, 28);
    label("Label5", QStringLiteral("提取方式："), 450, 100, 210, 28);

    // Two grids of column boxes: titles (6 x 7) and letters with numbers (8 x 11).
    for (int f = 0; f < 2; ++f) {
        // Both frames take the same rectangle, and only one is visible at a time. The "index"
        // property numbers them as a control array.
        frames_[f] = frame("Frame1", QStringLiteral("请勾选需要提取的列"), 30, 145, 880, 420);
        frames_[f]->setProperty("index", f);
    }
    for (int i = 0; i < kNameBoxes; ++i) {
        // 42 boxes laid out 7 to a row give 6 rows. For example, i = 10 is row 1, column 3, at x =
        // 12 + 3·124 = 384 and y = 28 + 62 = 90.
        int row = i / 7, col = i % 7;
        auto* c = check("Check1", QStringLiteral("列标题%1").arg(i + 1), 12 + col * 124, 28 + row * 62, 120, 40, frames_[0]);
        c->setProperty("index", i);
        c->setVisible(false);
        check1_.push_back(c);
    }
    for (int i = 0; i < kNumberBoxes; ++i) {
        // 88 boxes laid out 11 to a row give 8 rows. For example, i = 15 is row 1, column 4, at x
        // = 12 + 4·78 = 324 and y = 28 + 48 = 76.
        int row = i / 11, col = i % 11;
        auto* c = check("Check2", QStringLiteral("AA(99)"), 12 + col * 78, 28 + row * 48, 76, 36, frames_[1]);
        c->setProperty("index", i);
        check2_.push_back(c);
    }
    frames_[0]->setVisible(true);
    frames_[1]->setVisible(false);

    button("关闭", QStringLiteral("关  闭"), 760, 580, 140, 40, 12);
    button("确定", QStringLiteral("确  定"), 590, 580, 140, 40, 12);
    bindClose(*this, [this] { session_.closeOptionsWindow(this, true); });

    onClick(control("工作表列表"), [this] { chooseSheet(); });
    onChange(control("标题行数"), [this] { titleRowsChanged(); });
    // A non-numeric title-row count is reported when focus leaves the box, because
    // titleRowsChanged returns silently on such text.
    onLostFocus(control("标题行数"), [this] {
        if (!convert::isNumeric(ss(textOf(control("标题行数"))))) session_.ui.inform(kTitleRowsNotNumber);
    });
    onClick(control("列标题所在行数"), [this] {
        rebuildColumnBoxes();
        focusTo(control("列标形式"));
    });
    onClick(control("列标形式"), [this] { rebuildColumnBoxes(); });
    onClick(control("确定"), [this] { confirm(); });
    makeTopMost();
}

QComboBox* ExtractOptionsWindow::sheetList() const { return control<QComboBox>("工作表列表"); }

// isVisibleTo asks relative to this window, so the answer still holds after confirm has hidden the
// window and the method window calls request through planFor.
bool ExtractOptionsWindow::numberFormShown() const { return frames_[1]->isVisibleTo(const_cast<ExtractOptionsWindow*>(this)); }

void ExtractOptionsWindow::chooseSheet() {
    const std::string name = ss(textOf(control("工作表列表")));
    // With the list prompt or no open workbook, nothing is measured, but the boxes are still
    // rebuilt and unticked below.
    if (Workbook* book = session_.current().book; name != kSheetListPrompt && book) {
        if (Worksheet* ws = book->Worksheets().Find(name)) {
            ws->Activate();
            // The last used column sets how many boxes are shown. The last used row caps the label
            // rows offered.
            SheetExtent extent = extentOf(*ws);
            columnCount_ = extent.lastColumn;
            rowCount_ = extent.lastRow;
            measuredSheet_ = ws->Name();
            // The label rows offered reach as far as this sheet's rows.
            const std::string t = ss(textOf(control("标题行数")));
            if (convert::isNumeric(t)) {
                // Refilling the list clears it, so the label row already chosen is read first and
                // put back afterwards.
                QString labelRow = textOf(control("列标题所在行数"));
                // The count is capped at kMaxRows before the cast, so a huge typed number cannot
                // overflow int.
                fillLabelRows(static_cast<int>(std::min<double>(convert::leadingValue(t), kMaxRows)));
                setTextOf(control("列标题所在行数"), labelRow);
            }
            focusTo(control("标题行数"));
        } else {
            session_.ui.inform("工作簿中没有名为“" + echoedText(name) + "”的工作表，请从列表中选择要提取的工作表！");
        }
    }
    // This runs whether or not a sheet was found, so the boxes always match the counts now held.
    rebuildColumnBoxes();
    // A new sheet's columns start unticked, in both forms.
    for (auto* c : check1_) c->setChecked(false);
    for (auto* c : check2_) c->setChecked(false);
}

void ExtractOptionsWindow::fillLabelRows(int t) {
    auto* rows = control<QComboBox>("列标题所在行数");
    rows->clear();
    // Offers rows 1 to min(t, rowCount_). For example, t = 5 on a 3-row sheet gives "1", "2", "3".
    // A t or row count of 0 leaves the list empty.
    for (int i = 1; i <= std::min(t, rowCount_); ++i) rows->addItem(QString::number(i));
}

void ExtractOptionsWindow::titleRowsChanged() {
    const QString text = textOf(control("标题行数"));
    QWidget* labelRows = control("列标题所在行数");
    if (text.isEmpty()) {
        session_.ui.inform(kTitleRowsEmpty);
        return;
    }
    // Only the exact text "0" takes this branch. "00" reads as 0 below and only empties the list.
    if (text == QStringLiteral("0")) {
        control<QComboBox>("列标题所在行数")->clear();
        setTextOf(labelRows, QStringLiteral("0"));
        setTextOf(control("列标形式"), QStringLiteral("列标题列号"));
    } else if (convert::isNumeric(ss(text))) {
        double t = convert::leadingValue(ss(text));
        fillLabelRows(t >= 1 ? static_cast<int>(std::min<double>(t, kMaxRows)) : 0);
        // The label row defaults to the last title row. For example, typing "3" sets the label row
        // to "3".
        setTextOf(labelRows, text);
    } else {
        return;  // leaving the box says what is wrong
    }
    rebuildColumnBoxes();
    focusTo(labelRows);
}

// The label form, the title-row text, the label row and columnCount_ decide which frame shows, how
// many boxes are visible and their captions. A blank label row hides every box of the chosen form.
void ExtractOptionsWindow::rebuildColumnBoxes() {
    const int n = columnCount_;
    QWidget* form = control("列标形式");
    if (textOf(control("标题行数")) == QStringLiteral("0")) {
        // Without titles only the letters can label the columns; their boxes follow.
        session_.ui.inform(kTitleRowsZero);
        setTextOf(form, QString::fromUtf8(kNumberFormText));
    }
    const QString labelRow = textOf(control("列标题所在行数"));
    if (textOf(form) == QString::fromUtf8(kNameForm)) {
        // More than 42 columns do not fit the title grid, so the form switches to numbers and this
        // runs again. The second call cannot come back here, because the form text is no longer
        // kNameForm.
        if (n > kNameBoxes) {
            session_.ui.inform(kNameFormLimit);
            setTextOf(form, QString::fromUtf8(kNumberFormText));
            rebuildColumnBoxes();
            return;
        }
        frames_[0]->setVisible(true);
        frames_[1]->setVisible(false);
        if (labelRow.isEmpty()) {
            for (auto* c : check1_) c->setVisible(false);
            return;
        }
        // The captions come from the label row, when it is a row of the sheet.
        Worksheet* ws = session_.current().book ? session_.current().book->Worksheets().Find(ss(textOf(control("工作表列表"))))
                                                : nullptr;
        int row = 0;
        if (convert::isNumeric(ss(labelRow))) {
            // The row is rounded half to even, so "2.5" reads as 2 and "3.5" as 4. A row outside
            // 1..kMaxRows leaves row at 0, which makes every caption empty.
            double r = convert::roundHalfEven(convert::leadingValue(ss(labelRow)));
            if (r >= 1 && r <= kMaxRows) row = static_cast<int>(r);
        }
        for (int i = 0; i < kNameBoxes; ++i) {
            check1_[i]->setVisible(i < n);
            // Box i is captioned with the value in column i + 1 of the label row.
            if (i < n) check1_[i]->setText(ws && row ? qs(convert::toText(ws->Cells(row, i + 1).Value())) : QString());
        }
        return;
    }
    // More than 88 columns: only the message is shown, and the frames keep their previous state.
    if (n > kNumberBoxes) {
        session_.ui.inform(kNumberFormLimit);
        return;
    }
    frames_[1]->setVisible(true);
    frames_[0]->setVisible(false);
    if (labelRow.isEmpty()) {
        for (auto* c : check2_) c->setVisible(false);
        return;
    }
    for (int i = 0; i < kNumberBoxes; ++i) {
        check2_[i]->setVisible(i < n);
        // For example, i = 27 is column 28 and gets the caption "AB(28)".
        if (i < n) check2_[i]->setText(qs(columnLetters(i + 1)) + "(" + QString::number(i + 1) + ")");
    }
}

ExtractRequest ExtractOptionsWindow::request(ExtractMethod method) const {
    ExtractRequest r;
    r.sheetName = ss(textOf(control("工作表列表")));
    r.titleRows = ss(textOf(control("标题行数")));
    r.method = method;
    r.target = textOf(control("提取方式")) == QString::fromUtf8(kSameWorkbook) ? ExtractTarget::SameWorkbook
                                                                                : ExtractTarget::NewWorkbook;
    // The boxes the user sees: those of the frame shown, as many as the sheet has columns.
    const bool numbers = numberFormShown();
    const auto& boxes = numbers ? check2_ : check1_;
    r.boxLimit = numbers ? kNumberBoxes : kNameBoxes;
    // Only the first columnCount_ boxes count, even if more are ticked. For example, 5 columns
    // with boxes 0 and 2 ticked gives columns {1, 3}.
    for (int i = 0; i < columnCount_ && i < static_cast<int>(boxes.size()); ++i)
        if (boxes[i]->isChecked()) r.columns.push_back(i + 1);
    return r;
}

// Builds a plan only to discard it, keeping just the message.
std::string ExtractOptionsWindow::refusalFor(ExtractMethod method) const {
    ExtractPlan plan;
    return planFor(method, plan);
}

// Checks run in order: the workbook is still open, the sheet typed is the one measured, then
// whatever planExtract refuses. The first refusal is returned.
std::string ExtractOptionsWindow::planFor(ExtractMethod method, ExtractPlan& plan) const {
    Workbook* source = session_.current().book;
    if (!source || !source->isOpen()) return "要提取的工作薄已经关闭，无法提取，请重新选择表格文件。";
    ExtractRequest r = request(method);
    // The boxes belong to the sheet chosen from the list; a name typed over it has no boxes yet.
    if (r.sheetName != kSheetListPrompt && source->Worksheets().Find(r.sheetName) &&
        !sheetNamesEqual(r.sheetName, measuredSheet_))
        return "请从列表中选择工作表“" + echoedText(r.sheetName) + "”，显示它的列以后再勾选要提取的列！";
    if (auto refusal = planExtract(r, *source, plan)) return *refusal;
    return {};
}

void ExtractOptionsWindow::confirm() {
    // The list prompt is caught here, before any plan is built.
    if (textOf(control("工作表列表")) == QString::fromUtf8(kSheetListPrompt)) {
        session_.ui.inform("您还未选择需要提取的工作表，请先选择要提取的工作表名！");
        focusTo(control("工作表列表"));
        return;
    }
    // Everything a run would refuse is refused here, while the entries can be corrected.
    if (std::string refusal = refusalFor(ExtractMethod::Values); !refusal.empty()) {
        session_.ui.inform(refusal);
        return;
    }
    // The window is hidden rather than unloaded, so the method window can still find it and read
    // its controls.
    hide();
    session_.load<ExtractMethodWindow>()->show();
}

// ---- 提取方法 ----

ExtractMethodWindow::ExtractMethodWindow(Session& session)
    : Form(kName, QStringLiteral("请选择提取方法"), 620, 360), session_(session) {
    layOutChooser(*this, {.heading = "请选择提取方法",
                          .choices = {{"提取数据", "只提取选中列中的数据", "     通过获取所选列的数据，不包含原有的公式和格式等！"},
                                      {"删除列", "通过删除未选中列", "     通过删除未选择的列，留下的列包含原有的公式和格式等！"}},
                          .buttonWidth = 220,
                          .buttonPoints = 13,
                          .panelX = 290,
                          .panelWidth = 300,
                          .panelPoints = 20});
    // Both buttons share one path and differ only in the method passed.
    onClick(control("提取数据"), [this] { runExtraction(ExtractMethod::Values); });
    onClick(control("删除列"), [this] { runExtraction(ExtractMethod::DeleteColumns); });
    // No button leads back; closing the window abandons the operation as the options window's 关闭.
    setCloseHandler([this] {
        unload();
        session_.closeOptionsWindow(session_.find<ExtractOptionsWindow>(), true);
    });
    makeTopMost();
}

void ExtractMethodWindow::runExtraction(ExtractMethod method) {
    Session& session = session_;
    ExtractOptionsWindow* options = session.find<ExtractOptionsWindow>();
    // Without the options window there are no texts or boxes to plan from, so the operation ends
    // and the main window returns.
    if (!options) {
        unload();
        session.ui.inform("提取选项已经关闭，无法提取，请重新选择表格文件。");
        session.showMain();
        return;
    }
    // A refusal goes back to the options, where it can be corrected; the run takes the plan made here.
    ExtractPlan plan;
    // Planning again catches anything that changed after 确定, such as the workbook being closed. On
    // refusal this window goes away and the options reappear.
    if (std::string refusal = options->planFor(method, plan); !refusal.empty()) {
        session.ui.inform(refusal);
        unload();
        options->show();
        return;
    }
    std::shared_ptr<Application> app = session.current().app;
    Workbook* source = session.current().book;
    // Both windows are unloaded before the run starts. The run receives the plan, the application,
    // the workbook and the ui, and no window.
    options->unload();
    unload();
    runExtractColumns(plan, *app, *source, session.ui);
}

// ---- the main window's entry ----

namespace {

// Warns and asks before going on, opens the chosen workbook first, then shows the options window
// with its sheet list set to the prompt.
void openExtract(Session& session) {
    openWorkbookRoad<ExtractOptionsWindow>(
        session,
        {"此操作将根据所选工作薄的某个工作表按提取指定列形成新的工作表或新工作薄！\n\n特别提醒：该操作将会覆盖所选工作薄所在路径下“所选工作薄名称+提取表”的工作薄或覆盖本工作簿中工作表名为“所选工作表+提取表”的工作表，是否继续？",
         "警告", Icon::Exclamation, "请选择您需要拆分的表格文件", "您已经取消提取或是未选工作薄文件！"},
        OpenOrder::OpenFirst, "请选择要提取的工作表");
}

}  // namespace

// Adds the extraction's entry to the main window's table, with openExtract as its action.
void registerExtractWindows(OperationTable& table) {
    table.add(OperationEntry{5, "提取指定行列数据", "提取指定行列数据", "     根据所选工作表从表中提取部分列到新建表格或工作薄上！", 24,
                             openExtract});
}

}  // namespace lorvane::extract
