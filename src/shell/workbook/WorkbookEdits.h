#pragma once
// The changes a user makes in a workbook window: typing into a cell, pasting a block, emptying
// or cutting the selection. Each is one step of the workbook's undo stack, which holds the
// cells of the changed area before and after. A change made by anyone else (a run) empties
// the stack: its steps would no longer put back what was there.
#include <QObject>
#include <functional>
#include <string>

#include "base/CellAddress.h"
#include "shell/workbook/ClipboardText.h"

class QUndoStack;

namespace lorvane {
class Worksheet;
}

namespace lorvane::window {

class WorkbookEdits : public QObject {
    Q_OBJECT
public:
    explicit WorkbookEdits(QObject* parent = nullptr);
    QUndoStack* stack() const { return stack_; }
    // Called after every change, undo and redo, to calculate and show the result.
    std::function<void()> afterChange;

    // What the user typed into the cell at (row, col), 1-based. A formula that does not parse
    // is refused: the AutomationError saying why comes out and nothing changes.
    void enter(Worksheet* sheet, int row, int col, const std::string& typed);
    // The block's texts from (row, col) on, each read as typed (a formula that does not parse
    // stays a text); what falls off the sheet is left out.
    void paste(Worksheet* sheet, int row, int col, const TextBlock& block);
    // The values and formulas of the area go; formats stay.
    void empty(Worksheet* sheet, const CellRect& area);

    // Whether the change under way is one of these (the window does not forget the stack for it).
    bool changing() const { return changing_ > 0; }
    void forget();

private:
    void record(Worksheet* sheet, const CellRect& area, const QString& what, const std::function<void()>& change);
    friend class CellsEdit;
    QUndoStack* stack_;
    int changing_ = 0;
};

}  // namespace lorvane::window
