#pragma once
// The frame every run goes through, so that a run's own code is only the steps of its work:
// the application's switches put back on every path, the running notice and the clock, the end
// of the run (its completion text or its message), and for runs that make a new workbook the
// tail "save where the user chooses, then offer to open".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runs/RunOutcome.h"
#include "runs/RunProgress.h"
#include "runs/RunTimer.h"

namespace lorvane {
class Application;
class Workbook;
}  // namespace lorvane

namespace lorvane::runs {

// Screen updating and alerts switched off for the work and put back to what they were,
// however the work ends.
class QuietSwitches {
public:
    enum class Which { Both, AlertsOnly };
    explicit QuietSwitches(Application& app, Which which = Which::Both);
    ~QuietSwitches() { restore(); }
    QuietSwitches(const QuietSwitches&) = delete;
    QuietSwitches& operator=(const QuietSwitches&) = delete;
    // Puts them back now (before the application quits, or a question the user must see).
    void restore();

private:
    Application& app_;
    bool alerts_, updating_;
    bool restored_ = false;
};

// The running notice and the clock of one run from the desktop.
class RunFrame {
public:
    // Shows the running notice and starts the clock. `doneText` begins the completion text
    // ("汇总完成，运行总时间：" then "n秒！"); empty when the run reports no time.
    RunFrame(UiService& ui, std::string doneText);
    ~RunFrame();  // the notice hidden, whatever happened
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    RunProgress& progress() { return progress_; }
    UiService& ui() { return ui_; }

    // The end of the work. When it succeeded, `keep` (saving in place, closing what the run only
    // read) runs still under the notice and may turn the outcome into a failure. Then the notice
    // goes and the user reads the completion text, or the message of a refusal or failure.
    // Returns whether the run succeeded.
    bool end(RunOutcome& out, const std::function<void(RunOutcome&)>& keep = {});

private:
    UiService& ui_;
    std::string doneText_;
    RunTimer timer_;
    RunProgress progress_;
    bool noticeShown_ = true;
};

// The work of one run: what it did, reported through `progress`.
using FramedWork = std::function<RunOutcome(RunProgress& progress)>;

// One run in a frame, from a window or a command alike: `work`, then the frame's end with
// `keep` on success (see RunFrame::end).
RunOutcome runInFrame(UiService& ui, std::string doneText, const FramedWork& work,
                      const std::function<void(RunOutcome&)>& keep = {});

// The tail of a run whose result is a new, unsaved workbook: the save dialog, SaveAs and close,
// then the question whether to open the saved file (`openResult`). A cancelled dialog drops the
// result; a failed save is told. `verb` names the run in its texts ("汇总", "合计"). On success
// `out.made` holds the saved path.
void saveWhereChosen(Workbook& result, RunOutcome& out, UiService& ui, std::string_view verb,
                     const std::function<void(const std::string&)>& openResult);

// What a folder run does with the files of its folder: reads them into `result`, a new workbook.
using FolderWork = std::function<RunOutcome(const std::vector<std::string>& files, Workbook*& result, RunProgress& progress)>;

// A run over the workbooks of `folder` from the desktop: the folder listed, the work in the
// frame, then the save tail. `verb` names the run in its texts.
RunOutcome runOverFolder(const std::string& folder, std::string_view verb, UiService& ui, const FolderWork& work,
                         const std::function<void(const std::string&)>& openResult);

}  // namespace lorvane::runs
