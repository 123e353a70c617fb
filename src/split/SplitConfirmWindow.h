#pragma once
// The confirmation windows that show the chosen master sheet before a split runs.
#include <QPointer>
#include <string>

#include "shell/Form.h"
#include "split/SplitRequest.h"

namespace lorvane::shell {
class Session;
}

namespace lorvane::split {

class SplitConfirmWindow : public shell::Form {
    Q_OBJECT
public:
    SplitConfirmWindow(shell::Session& session, const char* name, bool intoWorkbooks);
    // The master sheet name the run uses (text of 工作表名).
    std::string sheetName() const;
    void setSheetName(const std::string& name);
    // Taken over from the options window `options` (hidden meanwhile; 修改 shows it again)
    // with its entries; the master sheet's name shows in 工作表名.
    void takeOver(shell::Form* options, const SplitRequest& request);
    // 确定: unloads both windows and runs the split.
    void runSplit();

private:
    shell::Session& session_;
    bool intoWorkbooks_;
    QPointer<shell::Form> options_;  // nullptr when it is gone
    SplitRequest request_;
};

class SplitSheetsConfirmWindow : public SplitConfirmWindow {
    Q_OBJECT
public:
    static constexpr const char* kName = "拆分汇总表提醒";
    explicit SplitSheetsConfirmWindow(shell::Session& session) : SplitConfirmWindow(session, kName, false) {}
};

class SplitBooksConfirmWindow : public SplitConfirmWindow {
    Q_OBJECT
public:
    static constexpr const char* kName = "拆分汇总表到单薄提醒";
    explicit SplitBooksConfirmWindow(shell::Session& session) : SplitConfirmWindow(session, kName, true) {}
};

}  // namespace lorvane::split
