#pragma once
// The operations the desktop offers, as each registers itself: its button in the main window,
// the road the button opens, and the examples its options windows show. The shell iterates
// this table and knows no operation; operation windows use the shell's services, never the
// reverse.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/RunServices.h"

namespace lorvane::shell {

class Form;
class Session;

// One operation's button in the main window.
struct OperationEntry {
    int place = 0;                 // its position in the column of buttons, from the top
    const char* button = nullptr;  // objectName
    const char* caption = nullptr;
    const char* hover = nullptr;   // the description area's text while the pointer is on the button
    int hoverPoints = 25;
    std::function<void(Session&)> open;  // the road the button opens
};

// What an options window's 举例 shows: the window filled in with realistic values, and notes.
struct ExampleEntry {
    const char* name = nullptr;  // the example window's objectName
    const char* caption = nullptr;
    const char* notes[2] = {nullptr, nullptr};
    std::function<std::unique_ptr<Form>(Session&)> filledWindow;
};

class OperationTable {
public:
    // The one table of the program, filled at start-up.
    static OperationTable& instance();
    void add(OperationEntry entry);
    void add(ExampleEntry entry);
    // The operations in their places.
    std::vector<OperationEntry> operations() const;
    const ExampleEntry* example(const std::string& name) const;
    bool empty() const { return operations_.empty(); }

private:
    std::vector<OperationEntry> operations_;
    std::vector<ExampleEntry> examples_;
};

// The start of a road that works on one workbook the user chooses: the question before the
// spreadsheet programs are ended, the operation's own warning, the open dialog. The chosen
// path, or nothing when the user stopped (the cancel text told after the dialog).
struct WorkbookRoad {
    const char* confirm;
    const char* confirmTitle;
    Icon icon;
    const char* dialogTitle;
    const char* cancelText;
    bool mainBackOnCancel = false;  // a cancelled dialog brings the main window to the front
};
std::optional<std::string> chooseWorkbook(Session& session, const WorkbookRoad& road);

// The question whether the spreadsheet programs may be ended, and their end on Yes.
bool endSpreadsheetProgramsAsked(Session& session);

}  // namespace lorvane::shell
