/*
 * Qt windows for comparing two tables and for filling one table from another. A chooser window
 * offers the two choices and opens a `TwoTableWindow` whose `fill_` flag picks control names,
 * texts and the run. Controls are created under string names and looked up again by those names
 * when wiring handlers and reading values, so names must match across methods. The workflow is as
 * follows. `选择1` opens workbook 1 into the session, and `选择2` opens workbook 2 read-only into the
 * same application. `confirm` gathers every control with `request`, checks and plans, hides the
 * window and runs. On success the window forgets the workbooks; otherwise it comes back with them
 * open. `registerCompareWindows` adds the main-menu operation and the two example entries.
 */
#include "compare/CompareWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "automation/Application.h"
#include "automation/Workbook.h"
#include "compare/CompareTables.h"
#include "compare/FillTable.h"
#include "shell/ChooserLayout.h"
#include "shell/FileDialog.h"
#include "shell/MoreOptions.h"
#include "shell/Operations.h"
#include "shell/RunServices.h"
#include "shell/WindowKit.h"

namespace lorvane::compare {

using namespace lorvane::shell;

namespace {
// Shown whenever a file dialog returns an empty path.
const char* const kCancelText = "您已经取消提取或是未选工作薄文件！";
// The example windows of 举例.
constexpr const char* kCompareExample = "对比例子";
// These names are bound by `bindExample` and registered as `ExampleEntry` names, so both places
// must use the same constants.
constexpr const char* kFillExample = "调用例子";
// book2 spans the place of the hidden 选择2 (3585 twips), or leaves room for it (2745 twips).
constexpr int kBook2Wide = 239, kBook2Narrow = 183;
}  // namespace

// Each choice loads its window and unloads the chooser; closing the chooser returns to the main
// window.
CompareChooserWindow::CompareChooserWindow(Session& session)
    : Form(kName, QStringLiteral("请选择对应的功能"), 620, 360), session_(session) {
    // The names `control()` looks up below are the first texts of the choices given here.
    layOutChooser(*this, {.heading = "请选择您需要的功能",
                          .choices = {{"对比数据", "对比两个表格数据",
                                       "     当有两个表格时，需要对比两个表中的数据否存在包含关系，并将对比结果存放在最后列里或提取到新建工作表中！"},
                                      {"填充数据", "查询并填充表格数据",
                                       "     当有两个表格时，一个表中的数据需要某个关键字从另一个表格中查找并调用过来进行填充！"}},
                          .buttonWidth = 200,
                          .buttonPoints = 14,
                          .panelX = 270,
                          .panelWidth = 320,
                          .panelPoints = 18});
    onClick(control("对比数据"), [this] {
        session_.load<CompareWindow>()->show();
        unload();
    });
    onClick(control("填充数据"), [this] {
        session_.load<FillWindow>()->show();
        unload();
    });
    setCloseHandler([this] {
        unload();
        session_.showMain();
    });
    // Keeps the chooser above other windows.
    makeTopMost();
}

// ---- 对比 / 调用 ----

TwoTableWindow::TwoTableWindow(Session& session, const char* name, bool fill)
    : Form(name, QStringLiteral("请输入两个表格的相关信息"), 900, 650), session_(session), fill_(fill) {
    // Controls must exist before `wireTableInputs` and `wireHandlers`, which fetch them by name.
    layOutControls();
    layOutMoreOptions();
    // Form_Load: 选择2 hidden, book2 wide.
    control("选择2")->setVisible(false);
    // Matches the combo's default "是": with one workbook there is no second chooser button, so
    // `book2` takes its place.
    control("book2")->resize(kBook2Wide, 28);

    wireTableInputs();
    wireHandlers();
}

// Reads the combo at each call, so it always follows the current choice.
bool TwoTableWindow::sameWorkbook() const { return textOf(control("是否同一个")) == QStringLiteral("是"); }

void TwoTableWindow::layOutControls() {
    const QStringList noYes = {QStringLiteral("否"), QStringLiteral("是")};
    // Picks the fill or the compare wording for the same control.
    auto L = [](const char* compareText, const char* fillText, bool f) { return QString::fromUtf8(f ? fillText : compareText); };

    heading(*this, "Label1", L("请选择并输入要对比工作表的相关信息", "请选择并输入要填充和调用工作表的相关信息", fill_), 20, 10,
            860, 32);
    label("Label20", L("要对比的两个表格是否在同一个工作薄中", "填充和调用的两个表格是否在同一个工作薄中", fill_), 20, 50,
          380, 28);
    // Its default "是" must agree with the hidden `选择2` set in the constructor.
    combo("是否同一个", {QStringLiteral("是"), QStringLiteral("否")}, QStringLiteral("是"), 410, 50, 80, 28);

    // Table one (left) and table two (right).
    for (int t = 1; t <= 2; ++t) {
        // Table one's column starts at x 20 and table two's at x 460.
        const int x = t == 1 ? 20 : 460;
        const bool one = t == 1;
        heading(*this, one ? "Label14" : "Label19", one ? L("表格一", "填充表格", fill_) : L("表格二", "调用表格", fill_), x, 92,
                400, 28, 12);
        label(one ? "Label7" : "Label5",
              one ? L("请选择第一个表格", "请选择填充的表格", fill_) : L("请选择第二个表格", "请选择调用的表格", fill_), x, 126,
              170, 28);
        // `book1` is always narrow because `选择1` is always visible; `book2` starts wide and
        // `sameWorkbookClicked` resizes it.
        textBox(one ? "book1" : "book2", x + 172, 126, one ? kBook2Narrow : kBook2Wide, 28);
        // Both buttons sit right of a narrow box. For table two this is 460+172+183+4 = 819,
        // inside the wide `book2` span of 632 to 871, so the wide box covers the hidden button's
        // place.
        button(one ? "选择1" : "选择2", QStringLiteral("选择"), x + 172 + kBook2Narrow + 4, 126, 52, 28, 10);
        label(one ? "Label8" : "Label18",
              one ? L("选择对比工作表名", "选择填充工作表名", fill_) : L("选择对比工作表名", "选择调用工作表名", fill_), x,
              162, 170, 28);
        // The sheet lists stay empty until a workbook is chosen.
        combo(one ? "表名1" : "表名2", {}, QString(), x + 172, 162, kBook2Wide, 28);
        label(one ? "Label13" : "Label17", QStringLiteral("请输入标题的行数"), x, 198, 170, 28);
        textBox(one ? "标题行数1" : "标题行数2", x + 172, 198, 80, 28);
        // Compare names its key box `对比列`, while fill names it `依据列` and adds the two column-list
        // boxes; `request` and `wireTableInputs` pick the same names by `fill_`.
        if (!fill_) {
            label(one ? "Label21" : "Label22", QStringLiteral("请输入对比列"), x, 234, 170, 28);
            textBox(one ? "对比列1" : "对比列2", x + 172, 234, 80, 28);
        } else {
            label(one ? "Label24" : "Label25", QStringLiteral("请输入依据列"), x, 234, 170, 28);
            textBox(one ? "依据列1" : "依据列2", x + 172, 234, 80, 28);
            label(one ? "Label21" : "Label22", one ? QStringLiteral("输入要填充的列号") : QStringLiteral("输入要调用的列号"),
                  x, 270, 170, 28);
            textBox(one ? "填充列号" : "调用列号", x + 172, 270, kBook2Wide, 28);
        }
        label(one ? "Label2" : "Label12", QStringLiteral("表是否有表底文字"), x, 306, 170, 28);
        combo(one ? "表底文字1" : "表底文字2", noYes, QStringLiteral("否"), x + 172, 306, 80, 28);
        label(one ? "Label6" : "Label9", QStringLiteral("表底文字行数"), x, 342, 170, 28);
        textBox(one ? "表底文字行数1" : "表底文字行数2", x + 172, 342, 80, 28);
    }
    // The display-mode combo exists only for compare; `request` then reads an empty text from it
    // for fill.
    if (!fill_) {
        label("Label16", QStringLiteral("请选择对比结果的显示方式"), 20, 384, 230, 28);
        combo("显示方式",
              {QStringLiteral("将对比结果存放在“表格一”中最后一列里"),
               QStringLiteral("提取对比结果为“不存在”的数据到新建工作表中"),
               QStringLiteral("提取对比结果为“存在”的数据到新建工作表中"),
               QStringLiteral("将“存在”和“不存在”都提取到新建工作表中")},
              QStringLiteral("将对比结果存放在“表格一”中最后一列里"), 252, 384, 420, 28);
    }
    heading(*this, "Label3", QStringLiteral("说明："), 20, 420, 200, 26, 11);
    struct Note {
        const char* name;
        const char* text;
    };
    std::vector<Note> notes;
    if (!fill_) {
        notes = {{"Label4", "1、请点击\"选择\"按钮选择要对比的表格，并选择要对比的工作表名。"},
                 {"Label10", "2、请务必正确输入标题行数，否则对比结果将会出错。"},
                 {"Label15", "3、请正确输入对比列,用大写字母或数字表示,如C列则输入:C或3。"},
                 {"Label11", "4、如果表格底部有表底文字说明的，请正确输入行数。"}};
    } else {
        notes = {{"Label4", "1、请点击\"选择\"按钮选择要对比的表格,并选择要相应的工作表名。"},
                 {"Label10", "2、请务必正确输入标题行数,否则对比结果将会出错,无标题行的,请输入数字\"0\"。"},
                 {"Label11", "3、如果表格底部有表底文字说明的,请正确输入行数,用数字表示。"},
                 {"Label15", "4、依据列指的是填充调用对比的参考列,用大写字母或数字表示,如C列则输入:C或3"},
                 {"Label16", "5、填充的列号和调用的列号要一一对应,用大写字母或数字表示,如C列则输入:C或3"},
                 {"Label23", "如填充有多列,请用逗号\",\"隔开,如C列、E列和F列则输入：C,E,F或3,5,6"}};
    }
    // Notes stack 24 px apart from y 448, so fill's six notes end at 592, just above the buttons
    // at 596.
    int y = 448;
    for (const auto& n : notes) {
        label(n.name, QString::fromUtf8(n.text), 20, y, 860, 24, 10);
        y += 24;
    }
    button("举例", QStringLiteral("查看例子"), 20, 596, 120, 40);
    button("确定", QStringLiteral("确  定"), 580, 596, 140, 40, 12);
    button("关闭", QStringLiteral("关  闭"), 740, 596, 140, 40, 12);
}

// The collapsed 更多选项: key lists, loose keys and, for compare, the columns to mark.
void TwoTableWindow::layOutMoreOptions() {
    // The panel is taller for compare, 120 against 80, to hold the `标记差异列` row at y 72.
    QGroupBox* more = moreOptions(*this, 160, 596, fill_ ? 80 : 120);
    label("几列对比说明", QStringLiteral("几列一起对比时，两个表格的%1都用逗号隔开，列数相同、按顺序对应，如 C,E 与 B,D。")
                            .arg(fill_ ? QStringLiteral("依据列") : QStringLiteral("对比列")),
          10, 8, 820, 26, 10, more);
    check("宽松匹配关键字", QStringLiteral("宽松匹配关键字（去掉首尾空格、全角字母数字当半角、不分大小写）"), 10, 38, 820, 28, more);
    if (!fill_) {
        label("标记差异列标签", QStringLiteral("标记差异列"), 10, 72, 120, 28, 11, more);
        textBox("标记差异列", 130, 72, 160, 28, more);
        label("标记差异列说明", QStringLiteral("如 F,G：两个表格都有的行中，与表格二不同的单元格涂色、加批注写明表格二的值并列出"), 300, 72, 540, 28, 10,
              more);
    }

}

void TwoTableWindow::wireTableInputs() {
    const char* key1 = fill_ ? "依据列1" : "对比列1";
    const char* key2 = fill_ ? "依据列2" : "对比列2";
    // The maximum-column, maximum-row and keep fields are null because this window lays out no
    // such controls.
    LayoutConfig c1;
    c1.titleRows = "标题行数1";
    c1.keyColumn = key1;
    c1.maxColumns = c1.maxRows = c1.keep = c1.keepLabel = nullptr;
    c1.footer = "表底文字1";
    c1.footerRows = "表底文字行数1";
    c1.footerRowsLabel = "Label6";
    c1.afterTitleRows = key1;
    c1.keyColumnField = fill_ ? "依据列" : "对比列";
    c1.keyColumnList = true;
    c1.footerRowsChangeAlwaysMoves = true;
    // A lambda, so the target is chosen when focus moves: `表名2` for one workbook, `选择2` for two.
    c1.afterFooterNo = [this] { return control(sameWorkbook() ? "表名2" : "选择2"); };
    // Fill continues to its fill-column list after the footer rows, while compare goes where
    // `afterFooterNo` goes.
    c1.afterFooterRows = fill_ ? std::function<QWidget*()>([this] { return control("填充列号"); }) : c1.afterFooterNo;
    if (fill_) {
        c1.titleEmptyMessage = "请输入【标题行数】，如没有标题的，请输入“0”！";
        c1.titleNotNumberMessage = "您输入的【标题行数】不是数字，请重新输入！";
        c1.footerRowsNotNumberMessage = "您输入的【表底文字行数】不是数字，请重新输入！";
    }
    // Copies the shared settings, including fill's messages and the key-list switch, before
    // replacing table one's control names.
    LayoutConfig c2 = c1;
    c2.titleRows = "标题行数2";
    c2.keyColumn = key2;
    c2.footer = "表底文字2";
    c2.footerRows = "表底文字行数2";
    c2.footerRowsLabel = "Label9";
    c2.afterTitleRows = key2;
    // After table two's footer, focus goes to the source-column list for fill or to the display
    // mode for compare.
    c2.afterFooterNo = [this] { return control(fill_ ? "调用列号" : "显示方式"); };
    c2.afterFooterRows = c2.afterFooterNo;
    c2.footerChangeMovesFocus = true;
    // Built only now because both configs name controls made by `layOutControls`.
    table1_ = std::make_unique<TableLayoutInputs>(*this, session_.ui, c1);
    table2_ = std::make_unique<TableLayoutInputs>(*this, session_.ui, c2);

}

void TwoTableWindow::wireHandlers() {
    onClick(control("是否同一个"), [this] { sameWorkbookClicked(); });
    onClick(control("选择1"), [this] { chooseFirst(); });
    onClick(control("选择2"), [this] { chooseSecond(); });
    // A sheet that cannot be activated is ignored; focus still moves on to the title rows.
    onClick(control("表名1"), [this] {
        if (Workbook1) {
            try {
                Workbook1->GetSheets().Item(ss(textOf(control("表名1"))))->Activate();
            } catch (const std::exception&) {
            }
        }
        focusTo(control("标题行数1"));
    });
    onClick(control("表名2"), [this] {
        // Table two's sheets are in workbook 1 when both tables share it.
        Workbook* book = sameWorkbook() ? Workbook1 : Workbook2;
        if (book) {
            try {
                book->GetSheets().Item(ss(textOf(control("表名2"))))->Activate();
            } catch (const std::exception&) {
            }
        }
        // Filling a sheet from itself is refused, and focus stays on the second list so another
        // sheet can be picked.
        if (fill_ && sameWorkbook() && textOf(control("表名2")) == textOf(control("表名1"))) {
            session_.ui.inform("您所选择的两个表格是同一个，请重新选择！");
            focusTo(control("表名2"));
            return;
        }
        focusTo(control("标题行数2"));
    });
    if (!fill_) onClick(control("显示方式"), [this] { focusTo(control("确定")); });
    // Each list is checked as focus leaves it, and every message is shown in turn; `list` is
    // captured so each handler checks its own box.
    if (fill_)
        for (const char* list : {"填充列号", "调用列号"})
            onLostFocus(control(list), [this, list] {
                for (const std::string& m : columnListMessages(ss(textOf(control(list))), list)) session_.ui.inform(m);
            });
    onClick(control("确定"), [this] { confirm(); });
    bindExample(*this, session_, fill_ ? kFillExample : kCompareExample);
    bindClose(*this, [this] { closeWindow(); });
}

QString TwoTableWindow::prompt1() const {
    return fill_ ? QStringLiteral("请选择要填充的工作表名称") : QStringLiteral("请选择要对比的工作表名称");
}
QString TwoTableWindow::prompt2() const {
    return fill_ ? QStringLiteral("请选择要调用的工作表名称") : QStringLiteral("请选择要对比的工作表名称");
}

// Shows `选择2` and narrows `book2` for two workbooks; for one workbook it hides the button and
// widens the box.
void TwoTableWindow::sameWorkbookClicked() {
    const bool same = textOf(control("是否同一个")) == QStringLiteral("是");
    control("选择2")->setVisible(!same);
    control("book2")->resize(same ? kBook2Wide : kBook2Narrow, 28);
    focusTo(control("选择1"));
}

// Workbook 2 is closed only when it is not workbook 1. Clearing `opened2_` makes `confirm` ignore
// whatever path remains in the box.
void TwoTableWindow::closeSecondQuietly() {
    if (Workbook2 != Workbook1) closeQuietly(Workbook2);
    Workbook2 = nullptr;
    opened2_.clear();
}

// The old choices are all closed before the dialog opens. After a cancel the `book1` text remains
// but `opened1_` is empty, so `confirm` passes no open workbook 1.
void TwoTableWindow::chooseFirst() {
    // Workbook 2 lives in the application of workbook 1, which a new choice replaces.
    closeSecondQuietly();
    if (textOf(control("是否同一个")) != QStringLiteral("是")) {
        setTextOf(control("book2"), QString());
        control<QComboBox>("表名2")->clear();
    }
    closeQuietly(Workbook1);
    Workbook1 = nullptr;
    opened1_.clear();
    const std::string path = session_.ui.fileDialog(false, fill_ ? "请选择您需要填充的的表格文件" : "请选择您需要对比的的表格文件",
                                                    kWorkbookFilter);
    if (path.empty()) {
        session_.ui.inform(kCancelText);
        return;
    }
    // The window is hidden and a notice shown while the workbook opens; both are restored whether
    // or not opening succeeded.
    hide();
    session_.ui.showRunningNotice();
    const bool opened = session_.openChosenWorkbook(path);
    if (opened) {
        Workbook1 = session_.current().book;
        opened1_ = path;
        setTextOf(control("book1"), qs(path));
        auto* list1 = control<QComboBox>("表名1");
        list1->clear();
        fillSheetList(list1, prompt1(), session_.current().sheetNames);
        // With one workbook, table two's path and sheet list mirror table one's.
        if (textOf(control("是否同一个")) == QStringLiteral("是")) {
            setTextOf(control("book2"), qs(path));
            auto* list2 = control<QComboBox>("表名2");
            list2->clear();
            fillSheetList(list2, prompt2(), session_.current().sheetNames);
        }
    }
    session_.ui.hideRunningNotice();
    show();
    focusTo(control(opened ? "表名1" : "选择1"));
}

void TwoTableWindow::chooseSecond() {
    closeSecondQuietly();
    // Returns after closing any second workbook when the tables share one workbook, since there is
    // nothing to choose.
    if (textOf(control("是否同一个")) != QStringLiteral("否")) return;
    // Table two opens beside table one: without it there is nothing to open it into yet.
    if (!Workbook1 || !Workbook1->isOpen() || !session_.current().app) {
        session_.ui.inform("请先用第一个“选择”按钮选择表格一所在的工作薄，再选择表格二的工作薄。");
        focusTo(control("选择1"));
        return;
    }
    const std::string path = session_.ui.fileDialog(false, fill_ ? "请选择您需要调用的的表格文件" : "请选择您需要对比的的表格文件",
                                                    kWorkbookFilter);
    if (path.empty()) {
        session_.ui.inform(kCancelText);
        return;
    }
    hide();
    session_.ui.showRunningNotice();
    // Into the application of the first table; without one yet, the user is told to choose it first.
    // Table two is only read: its sheets are parsed when looked at.
    auto opened = session_.openInApplication(Workbook1 ? session_.current().app : nullptr, path, true);
    if (opened) {
        Workbook2 = opened->book;
        opened2_ = path;
        setTextOf(control("book2"), qs(path));
        auto* list2 = control<QComboBox>("表名2");
        list2->clear();
        fillSheetList(list2, prompt2(), opened->sheetNames);
    }
    session_.ui.hideRunningNotice();
    show();
    focusTo(control("表名2"));
}

// Workbook 2 closes before workbook 1, whose application it lives in, and then the session's
// current workbook is closed.
void TwoTableWindow::closeWindow() {
    unload();
    session_.showMain();
    closeSecondQuietly();
    closeQuietly(Workbook1);
    Workbook1 = nullptr;
    session_.closeCurrent();
}

// Nothing is opened here: the plan is built from the workbooks already chosen, and the window
// hides only once the plan and the application both exist.
void TwoTableWindow::confirm() {
    const TwoTableTexts texts = request();
    const TwoTableKind kind = fill_ ? TwoTableKind::Fill : TwoTableKind::Compare;
    if (auto refusal = checkTexts(texts, kind)) {
        session_.ui.inform(*refusal);
        return;
    }
    // A path typed into a box names no open workbook: only the workbooks chosen with 选择 count.
    Workbook* one = Workbook1 && texts.book1 == opened1_ ? Workbook1 : nullptr;
    Workbook* two = Workbook2 && texts.book2 == opened2_ ? Workbook2 : nullptr;
    TwoTablePlan plan;
    std::shared_ptr<Application> app = session_.current().app;
    std::optional<std::string> refusal = planTwoTables(texts, kind, one, two, plan);
    // The application is checked only after the texts plan cleanly, so a plan refusal is reported
    // first.
    if (!refusal && !app) refusal = "表格所在的程序已经关闭，请重新选择表格文件！";
    if (refusal) {
        session_.ui.inform(*refusal);
        return;
    }
    hide();
    runs::RunOutcome out = fill_ ? runFill(plan, *app, session_.ui) : runCompare(plan, *app, session_.ui);
    // On success the pointers are dropped without closing, so neither `closeSecondQuietly` nor
    // `closeWindow` touches the workbooks the run left.
    if (out.ok()) {
        Workbook1 = Workbook2 = nullptr;
        unload();
        return;
    }
    // Back for correction; the workbooks stay open as they were chosen.
    show();
}

// Every field is read by name whichever kind this is; a control not laid out for this kind reads
// as an empty string through `t`'s null check.
TwoTableTexts TwoTableWindow::request() const {
    auto t = [this](const char* n) {
        QWidget* w = control(n);
        return w ? ss(textOf(w)) : std::string();
    };
    TwoTableTexts r;
    r.sameWorkbook = t("是否同一个");
    r.book1 = t("book1");
    r.sheet1 = t("表名1");
    r.titleRows1 = t("标题行数1");
    r.key1 = t(fill_ ? "依据列1" : "对比列1");
    r.footer1 = t("表底文字1");
    r.footerRows1 = t("表底文字行数1");
    r.book2 = t("book2");
    r.sheet2 = t("表名2");
    r.titleRows2 = t("标题行数2");
    r.key2 = t(fill_ ? "依据列2" : "对比列2");
    r.footer2 = t("表底文字2");
    r.footerRows2 = t("表底文字行数2");
    r.mode = t("显示方式");
    r.fillColumns = t("填充列号");
    r.sourceColumns = t("调用列号");
    // The checkbox is laid out for both kinds, so it is read directly.
    r.looseKeys = control<QCheckBox>("宽松匹配关键字")->isChecked() ? "是" : "否";
    r.diffColumns = t("标记差异列");
    return r;
}

// ---- examples and the main window's entry ----

void TwoTableWindow::fillExample() {
    // Both sheet lists get the same two names, and each list is set to its own sheet.
    const QStringList sheets = {QStringLiteral("花名册"), QStringLiteral("考勤表")};
    setExampleTexts(*this, {{"book1", "/home/wang/文档/2024年职工花名册.xlsx"}, {"book2", "/home/wang/文档/2024年职工花名册.xlsx"}});
    setExampleList(*this, "表名1", sheets, "花名册");
    setExampleList(*this, "表名2", sheets, "考勤表");
    setExampleTexts(*this, {{"标题行数1", "1"}, {"标题行数2", "2"}, {fill_ ? "依据列1" : "对比列1", "B"},
                            {fill_ ? "依据列2" : "对比列2", "C"}, {"填充列号", "E,F"}, {"调用列号", "D,G"},
                            {"表底文字1", "否"}, {"表底文字2", "否"}});
}

namespace {

// Nothing opens if the user declines to end running spreadsheet programs; the main window hides
// before the chooser shows.
void openCompareOrFill(Session& session) {
    if (!endSpreadsheetProgramsAsked(session)) return;
    session.hideMain();
    session.load<CompareChooserWindow>()->show();
}

}  // namespace

// Registers operation 6 and two examples whose names are the constants `bindExample` uses, each
// opening its window already filled in.
void registerCompareWindows(OperationTable& table) {
    table.add(OperationEntry{6, "对比两个表格数据", "对比、调用两个表格数据",
                             "     对比：当有两个表格时，需要对比两个表中的数据否存在包含关系，并将对比结果存放在最后列里或提取到新建工作表中！\n"
                             "     调用：当有两个表格时，一个表中的数据需要某个关键字从另一个表格中查找并调用过来进行填充！",
                             19, openCompareOrFill});
    table.add(ExampleEntry{kCompareExample, "对比例子",
                           {"例：花名册B列与考勤表C列都是身份证号，两表在同一个工作薄中。",
                            "对比结果存放在“表格一”最后一列，标出花名册中的人是否在考勤表中。"},
                           filledExample<CompareWindow>});
    table.add(ExampleEntry{kFillExample, "调用例子",
                           {"例：按身份证号（花名册B列、考勤表C列）查找，", "把考勤表D列、G列的数据填充到花名册的E列、F列。"},
                           filledExample<FillWindow>});
}

}  // namespace lorvane::compare
