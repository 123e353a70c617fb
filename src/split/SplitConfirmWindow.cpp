/*
 * Shows the master sheet name chosen in an options window for a last check, with a warning that
 * differs between a split into workbooks and one into sheets. takeOver() hands over the options
 * window and its request. 确定 calls runSplit(), which plans the split, unloads both windows and
 * starts the run; 修改 unloads this window and shows the options window again.
 */
#include "split/SplitConfirmWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "automation/Application.h"
#include "shell/Session.h"
#include "shell/RunServices.h"
#include "shell/WindowKit.h"
#include "split/SplitIntoBooks.h"
#include "split/SplitIntoSheets.h"
#include "split/SplitPlan.h"

namespace lorvane::split {

using namespace lorvane::shell;

SplitConfirmWindow::SplitConfirmWindow(Session& session, const char* name, bool intoWorkbooks)
    : Form(name, QStringLiteral("请确认总表的名称"), 560, 360), session_(session), intoWorkbooks_(intoWorkbooks) {
    textBox("工作表名", 150, 70, 360, 30);
    button("确定", QStringLiteral("确  定"), 60, 290, 120, 40, 12);
    button("修改", QStringLiteral("修 改"), 220, 290, 120, 40, 12);
    button("关闭", QStringLiteral("关 闭"), 380, 290, 120, 40, 12);
    heading(*this, "Label1", QStringLiteral("请再次核对您所选的总表名称是否正确"), 30, 16, 500, 34, 14);
    label("Label2", QStringLiteral("总表名称："), 40, 70, 110, 30, 12);
    QLabel* h = heading(*this, "Label3", QStringLiteral("特别提醒："), 40, 120, 480, 28, 12);
    h->setStyleSheet("color: #c00000;");
    // A split into sheets deletes the sheets named like a key value first, which is why that
    // warning speaks of the master sheet's data being cleared.
    const char* warning =
        intoWorkbooks
            ? "请核对好当前所选择的工作薄的“总表”，如果将其他分表选择成“总表”，那拆分出来的信息将不全！"
            : "请务必核对好当前所选择的工作薄的“总表”，如果将其他分表选择成“总表”，而“总表工作表名称”正好是所选择要拆分列里的名称，那“总表”上的数据将将被清空。数据丢失后无法找回！！！";
    QLabel* w = label("Label4", QString::fromUtf8(warning), 40, 150, 480, 120, 11);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setStyleSheet("color: #c00000;");

    // The options pointer is copied into a local before unload(), so it is still at hand once this
    // window is unloaded.
    onClick(control("修改"), [this] {
        QPointer<Form> options = options_;
        unload();
        if (options) options->show();
    });
    onClick(control("确定"), [this] { runSplit(); });
    bindClose(*this, [this] { session_.closeConfirmWindow(this, options_); });
    makeTopMost();
}

std::string SplitConfirmWindow::sheetName() const { return ss(textOf(control("工作表名"))); }
void SplitConfirmWindow::setSheetName(const std::string& name) { setTextOf(control("工作表名"), qs(name)); }

void SplitConfirmWindow::takeOver(Form* options, const SplitRequest& request) {
    options_ = options;
    request_ = request;
    setSheetName(request.sheetName);
}

void SplitConfirmWindow::runSplit() {
    QPointer<Form> options = options_;
    // The entries are used only while the options window still exists; otherwise the request is a
    // default one that carries just the sheet name from the text box, which the user may have
    // edited.
    SplitRequest request = options ? request_ : SplitRequest{};
    request.sheetName = sheetName();
    // Everything the run needs is taken before the windows go.
    Session& session = session_;
    std::shared_ptr<Application> app = session.current().app;
    Workbook* source = session.current().book;
    const bool intoWorkbooks = intoWorkbooks_;
    const std::string chosenPath = session.current().path;
    // What can be refused is refused here, while the user can still go back with 修改; the run
    // takes the plan made here.
    SplitPlan plan;
    // Planning happens before any window is unloaded, so a refusal leaves both windows in place.
    // When the workbook is already closed, planning is skipped and the closed case is reported
    // below.
    if (app && source && source->isOpen())
        if (auto refusal = planSplit(request, *source, intoWorkbooks ? NameUse::File : NameUse::Sheet, plan)) {
            session.ui.inform(*refusal);
            return;
        }
    // The options window only hides: a split into workbooks that stops leaves the source as it
    // was and brings the user back to it.
    QPointer<Form> kept = options;
    if (options) options->hide();
    unload();
    if (!app || !source || !source->isOpen()) {
        if (kept) kept->unload();
        session.ui.inform("要拆分的工作薄已经关闭，无法拆分，请重新选择表格文件。");
        session.showMain();
        return;
    }
    if (intoWorkbooks) {
        const runs::RunOutcome out = runSplitIntoBooks(plan, *app, *source, chosenPath, session.ui);
        if (!kept) return;
        // A failed split into workbooks with the source still open shows the options window again
        // for another try; a success, or a source already closed, unloads it.
        if (!out.ok() && source->isOpen()) kept->show();
        else kept->unload();
    } else {
        if (kept) kept->unload();
        runSplitIntoSheets(plan, *app, *source, session.ui);
    }
}

}  // namespace lorvane::split
