#pragma once
// The grid of the workbook window, moving as a spreadsheet does: Ctrl+arrows to the edge of a
// block of filled cells, Ctrl+Home and Ctrl+End to the first and the last used cell, Enter and
// Tab leave the cell below or to the right (also after an edit), Delete empties the selection.
// Rows and columns the file freezes stay in view: panes over the grid show them, sharing its
// model and selection, and edit the frozen cells in place.
#include <QTableView>
#include <functional>
#include <vector>

#include "base/CellAddress.h"

namespace lorvane::window {

class FrozenPane;
class SheetModel;

// Where Ctrl+arrow goes from (row, col) in steps of (dr, dc), rows 1..lastRow and columns
// 1..lastCol: along filled cells to the last of them, else to the next filled cell, else to
// the edge. `skipped` cells (hidden rows and columns) are stepped over.
struct GridPoint {
    int row = 1, col = 1;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};
GridPoint edgeOfData(GridPoint from, int dr, int dc, int lastRow, int lastCol, const std::function<bool(int, int)>& filled,
                     const std::function<bool(int, int)>& skipped);

class SheetGrid : public QTableView {
    Q_OBJECT
public:
    explicit SheetGrid(SheetModel* model, QWidget* parent = nullptr);
    // Keeps the first `rows` rows and `columns` columns in view (0 and 0: none).
    void freezePanes(int rows, int columns);
    int frozenRows() const { return frozenRows_; }
    int frozenColumns() const { return frozenColumns_; }
    // The grid and its panes, which show the same sizes, spans and cells.
    std::vector<QTableView*> views() const;
    // The delegate that paints a pane's cells (the grid's own kind, made for the pane).
    std::function<QAbstractItemDelegate*(QTableView*)> paneDelegate;
    // The selection as one rectangle of 1-based cells (its bounding box); false when none.
    bool selectedArea(CellRect& out) const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    using QTableView::edit;

signals:
    void deleteRequested();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    QModelIndex dataEdge(int dr, int dc) const;
    QModelIndex lastUsedCell() const;
    void moveBy(int dr, int dc);
    void placePanes();
    FrozenPane* paneOver(const QModelIndex& index) const;
    friend class FrozenPane;
    SheetModel* model_;
    int frozenRows_ = 0, frozenColumns_ = 0;
    FrozenPane* top_ = nullptr;     // the frozen rows
    FrozenPane* left_ = nullptr;    // the frozen columns
    FrozenPane* corner_ = nullptr;  // where they meet
};

}  // namespace lorvane::window
