/*
 * Keeps the process-wide table of operations and examples, and the shared start of a workbook
 * road. The table is a function-local static filled by add, and operations() returns a copy sorted
 * by place. stable_sort keeps registration order among equal places. chooseWorkbook first asks
 * before ending the spreadsheet programs, then asks the operation's own question, then shows the
 * open dialog. A No stops it without a message, and an empty path tells the cancel text.
 */
#include "shell/Operations.h"

#include <algorithm>

#include "shell/FileDialog.h"
#include "shell/Form.h"
#include "shell/Session.h"

namespace lorvane::shell {

namespace {

const char* const kKillQuestion =
    "为了保证数据正确性，即将关闭“EXCEL”或“WPS”程序，您未保存的表格数据可能丢失，是否继续？";

}  // namespace

OperationTable& OperationTable::instance() {
    static OperationTable table;
    return table;
}

void OperationTable::add(OperationEntry entry) { operations_.push_back(std::move(entry)); }
void OperationTable::add(ExampleEntry entry) { examples_.push_back(std::move(entry)); }

std::vector<OperationEntry> OperationTable::operations() const {
    std::vector<OperationEntry> out = operations_;
    std::stable_sort(out.begin(), out.end(), [](const OperationEntry& a, const OperationEntry& b) { return a.place < b.place; });
    return out;
}

const ExampleEntry* OperationTable::example(const std::string& name) const {
    for (const ExampleEntry& e : examples_)
        if (name == e.name) return &e;
    return nullptr;
}

bool endSpreadsheetProgramsAsked(Session& session) {
    if (!session.ui.askYesNo(kKillQuestion, "操作提示", Icon::Question)) return false;
    session.endSpreadsheetPrograms();
    return true;
}

std::optional<std::string> chooseWorkbook(Session& session, const WorkbookRoad& road) {
    UiService& ui = session.ui;
    if (!endSpreadsheetProgramsAsked(session)) return std::nullopt;
    if (!ui.askYesNo(road.confirm, road.confirmTitle, road.icon)) return std::nullopt;
    std::string path = ui.fileDialog(false, road.dialogTitle, kOpenWorkbookFilter);
    if (path.empty()) {
        ui.inform(road.cancelText);
        if (road.mainBackOnCancel) session.showMain();
        return std::nullopt;
    }
    return path;
}

}  // namespace lorvane::shell
