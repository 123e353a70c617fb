/*
 * Turns each change a user makes to a sheet into one undoable step. record() takes the area's
 * cells, runs the change with the changing_ counter raised, and pushes a CellsEdit holding the
 * cells before and after. enter, paste and empty only work out the area and the change, then hand
 * both to record. CellsEdit lays one of its two snapshots back on undo or redo, again under the
 * counter, and then calls afterChange so the window recalculates.
 */
#include "shell/workbook/WorkbookEdits.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

#include "automation/TypedInput.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"

namespace lorvane::window {

namespace {

// Counts a change of ours under way, on every path out.
struct Changing {
    // Bound to the counter it raises, so the count drops again even when the change throws.
    int& depth;
    explicit Changing(int& d) : depth(d) { ++depth; }
    ~Changing() { --depth; }
};

}  // namespace

// One step: the cells of an area before and after the change. The change itself was made
// before the step was pushed, so its first redo does nothing.
class CellsEdit : public QUndoCommand {
public:
    CellsEdit(WorkbookEdits& edits, Worksheet* sheet, TakenCells before, TakenCells after, const QString& what)
        : QUndoCommand(what), edits_(edits), sheet_(sheet), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { lay(before_); }
    void redo() override {
        // QUndoStack::push calls redo at once; done_ makes that first call do nothing, because
        // record already made the change.
        if (done_) lay(after_);
        done_ = true;
    }

private:
    void lay(const TakenCells& cells) {
        // If the sheet has gone, the step does nothing and afterChange is not called.
        if (!sheet_->alive()) return;
        {
            // The counter is already down again when afterChange runs.
            Changing changing(edits_.changing_);
            sheet_->LayCells(cells);
        }
        if (edits_.afterChange) edits_.afterChange();
    }
    WorkbookEdits& edits_;
    Worksheet* sheet_;
    TakenCells before_, after_;
    bool done_ = false;
};

WorkbookEdits::WorkbookEdits(QObject* parent) : QObject(parent), stack_(new QUndoStack(this)) {}

void WorkbookEdits::forget() { stack_->clear(); }

void WorkbookEdits::record(Worksheet* sheet, const CellRect& area, const QString& what, const std::function<void()>& change) {
    const TakenCells before = sheet->TakeCells(area);
    {
        Changing changing(changing_);
        try {
            change();
        } catch (...) {
            sheet->LayCells(before);  // nothing half-done
            throw;
        }
    }
    // The after snapshot is taken only once the change has succeeded, so a change that throws
    // pushes no step.
    stack_->push(new CellsEdit(*this, sheet, before, sheet->TakeCells(area), what));
    if (afterChange) afterChange();
}

void WorkbookEdits::enter(Worksheet* sheet, int row, int col, const std::string& typed) {
    const Range cell = sheet->Cells(row, col);
    // Refused before anything is recorded, so that a refusal leaves no step behind.
    const TypedEntry entry = readTypedEntry(typed, cell.NumberFormat() == "@");
    if (entry.kind == TypedEntry::Kind::Formula) {
        const std::string fault = formulaFault(entry.formula);
        if (!fault.empty()) throw AutomationError(errc::kMethodFailed, fault);
    }
    record(sheet, cell.rect(), QStringLiteral("输入"), [&] { enterTyped(cell, typed); });
}

void WorkbookEdits::paste(Worksheet* sheet, int row, int col, const TextBlock& block) {
    std::size_t widest = 0;
    for (const auto& fields : block) widest = std::max(widest, fields.size());
    // An empty block, or one made only of empty rows, records nothing.
    if (block.empty() || widest == 0) return;
    // A 3-row block whose widest row has 4 fields, pasted at (10, 2), covers rows 10 to 12 and
    // columns 2 to 5, cut off at kMaxRows and kMaxColumns.
    const CellRect area{row, col, std::min<int>(kMaxRows, row + static_cast<int>(block.size()) - 1),
                        std::min<int>(kMaxColumns, col + static_cast<int>(widest) - 1)};
    record(sheet, area, QStringLiteral("粘贴"), [&] {
        for (int r = area.row1; r <= area.row2; ++r) {
            const auto& fields = block[r - area.row1];
            // A row shorter than the widest stops at its own last field; the rest of the area
            // keeps its cells, although the step records them too.
            for (int c = area.col1; c <= area.col2 && c - area.col1 < static_cast<int>(fields.size()); ++c)
                enterTyped(sheet->Cells(r, c), fields[c - area.col1].toStdString(), BadFormula::KeepAsText);
        }
    });
}

void WorkbookEdits::empty(Worksheet* sheet, const CellRect& area) {
    record(sheet, area, QStringLiteral("清除"), [&] { Range(sheet, area).ClearContents(); });
}

}  // namespace lorvane::window
