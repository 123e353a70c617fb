/*
 * Wraps a run's work in the running notice, a timer and progress reporting, and settles how it
 * ends. RunFrame::end runs the keep step, hides the notice and tells the user the outcome; the
 * destructor hides the notice only when end was never reached. runInFrame is the plain path.
 * runOverFolder lists the folder, runs the folder work in a frame and hands the new workbook to
 * saveWhereChosen. QuietSwitches records an Application's alert and screen-updating switches and
 * writes them back.
 */
#include "runs/RunFrame.h"

#include "automation/Application.h"
#include "automation/Workbook.h"
#include "runs/FolderListing.h"
#include "runs/UiService.h"

namespace lorvane::runs {

// Both switches are read before either is changed, so restore puts back the values from before the
// run; with AlertsOnly, restore still writes back the unchanged screen-updating value.
QuietSwitches::QuietSwitches(Application& app, Which which)
    : app_(app), alerts_(app.DisplayAlerts()), updating_(app.ScreenUpdating()) {
    app_.SetDisplayAlerts(false);
    if (which == Which::Both) app_.SetScreenUpdating(false);
}

void QuietSwitches::restore() {
    // The flag makes a second call, including the destructor's, do nothing after an early restore.
    if (restored_) return;
    restored_ = true;
    app_.SetDisplayAlerts(alerts_);
    app_.SetScreenUpdating(updating_);
}

RunFrame::RunFrame(UiService& ui, std::string doneText)
    : ui_(ui), doneText_(std::move(doneText)), timer_((ui.showRunningNotice(), ui)), progress_(&ui) {}

RunFrame::~RunFrame() {
    if (noticeShown_) ui_.hideRunningNotice();
}

bool RunFrame::end(RunOutcome& out, const std::function<void(RunOutcome&)>& keep) {
    // What the run changed is settled here, once, before its result is kept or shown.
    if (out.ok() && keep) keep(out);
    // Cleared before hiding, so the destructor does not hide the notice a second time.
    noticeShown_ = false;
    ui_.hideRunningNotice();
    // With an empty doneText_, a successful run shows nothing, even when it has a note.
    if (!out.ok()) ui_.inform(out.message);
    else if (!doneText_.empty() && !out.note.empty()) ui_.inform(timer_.reportText(doneText_) + "\n\n" + out.note);
    else if (!doneText_.empty()) timer_.report(doneText_);
    return out.ok();
}

RunOutcome runInFrame(UiService& ui, std::string doneText, const FramedWork& work,
                      const std::function<void(RunOutcome&)>& keep) {
    RunFrame frame(ui, std::move(doneText));
    // If work throws, the frame's destructor still hides the notice while the exception passes on.
    RunOutcome out = work(frame.progress());
    frame.end(out, keep);
    return out;
}

void saveWhereChosen(Workbook& result, RunOutcome& out, UiService& ui, std::string_view verb,
                     const std::function<void(const std::string&)>& openResult) {
    const std::string v(verb);
    std::string target = ui.fileDialog(true, "请选择要保存在的文件夹", "Excel (*.xls;*.xlsx)|*.xls;*.xlsx|");
    // An empty path is how fileDialog reports a cancelled dialog.
    if (target.empty()) {
        result.Close(false);  // cancelled: the result is not kept
        return;
    }
    try {
        result.SaveAs(target);
        out.made.push_back(result.FullName());
        result.Close(false);
    } catch (const std::exception& e) {
        // Closes the result only if the failure left it open.
        if (result.isOpen()) result.Close(false);
        out.status = RunOutcome::Status::Failed;
        out.message = v + "结果没有保存：" + errorText(e);
        ui.inform(out.message);
        return;
    }
    // The question is asked even without openResult; only a Yes with openResult set opens the
    // first path in out.made.
    if (ui.askYesNo(v + "完成，是否要打开汇总结果？", "温馨提示", Icon::Question) && openResult) openResult(out.made.front());
}

RunOutcome runOverFolder(const std::string& folder, std::string_view verb, UiService& ui, const FolderWork& work,
                         const std::function<void(const std::string&)>& openResult) {
    const std::string v(verb);
    Workbook* result = nullptr;
    RunOutcome out = runInFrame(ui, v + "完成，运行总时间：", [&](RunProgress& progress) {
        // Any std::exception from listing the folder or from the work becomes a refusal, so the
        // frame shows its text as the message.
        try {
            return work(listFolder(folder), result, progress);
        } catch (const std::exception& e) {
            return RunOutcome::refused(v + "没有完成：" + errorText(e) + "\n\n没有写入任何文件。");
        }
    });
    // A failed outcome returns before the save tail, so result is dereferenced only after the work
    // succeeded.
    if (!out.ok()) return out;
    saveWhereChosen(*result, out, ui, verb, openResult);
    return out;
}

}  // namespace lorvane::runs
