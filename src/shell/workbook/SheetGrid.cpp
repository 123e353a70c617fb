/*
 * Gives the workbook grid spreadsheet-style movement and frozen panes. edgeOfData computes
 * Ctrl+arrow targets through callbacks, which dataEdge feeds with the model's view and the grid's
 * hidden rows and columns. moveCursor, keyPressEvent and closeEditor send arrows, Enter, Tab and
 * finished edits to moveBy or dataEdge. freezePanes rebuilds up to three FrozenPane views that
 * share the grid's model and selection, and placePanes lays them over the grid's top-left on every
 * resize or geometry update. A frozen cell is edited in the pane covering it, and the pane reports
 * the finished edit back to the grid's closeEditor.
 */
#include "shell/workbook/SheetGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "shell/workbook/SheetModel.h"

namespace lorvane::window {

// Works in 1-based cells. Example going right (dc=1) on a row filled in columns 1–3 and 6: from 1,
// column 2 is filled, so it runs to 3. From 3, column 4 is empty, so it crosses 4 and 5 and stops
// at 6. From 6, with nothing filled beyond, it runs to lastCol.
GridPoint edgeOfData(GridPoint from, int dr, int dc, int lastRow, int lastCol, const std::function<bool(int, int)>& filled,
                     const std::function<bool(int, int)>& skipped) {
    auto inside = [&](const GridPoint& p) { return p.row >= 1 && p.row <= lastRow && p.col >= 1 && p.col <= lastCol; };
    // The next cell that is not skipped, or `p` itself at the edge.
    auto next = [&](GridPoint p) {
        // When every cell beyond p is skipped or outside the grid, p itself comes back, and
        // callers read that as reaching the edge.
        GridPoint q{p.row + dr, p.col + dc};
        while (inside(q) && skipped(q.row, q.col)) q = GridPoint{q.row + dr, q.col + dc};
        return inside(q) ? q : p;
    };
    GridPoint at = from, ahead = next(from);
    // The start is already at the edge in this direction, so there is nothing to move.
    if (ahead == from) return from;
    // Only a filled start next to a filled neighbour counts as inside a block. A filled start next
    // to a blank jumps across the gap in the loop below instead.
    if (filled(at.row, at.col) && filled(ahead.row, ahead.col)) {
        // Along the block to its last filled cell.
        for (GridPoint further = next(ahead); further != ahead && filled(further.row, further.col); further = next(ahead))
            ahead = further;
        return ahead;
    }
    // Over the empty cells to the next filled one, or to the edge.
    while (!filled(ahead.row, ahead.col)) {
        const GridPoint further = next(ahead);
        // next gave back the same cell: the edge was reached with no filled cell on the way, so
        // the edge is the answer.
        if (further == ahead) break;
        ahead = further;
    }
    return ahead;
}

// A view over the grid's first rows or columns, scrolled along the other way only.
class FrozenPane : public QTableView {
public:
    // The pane shares the grid's model and selection model, so selections and edits show in both.
    // Its own scroll bars are hidden, and it follows the grid's scroll bars only along the axes
    // given. Its column widths track resizes of the grid's header.
    FrozenPane(SheetGrid* grid, bool followsColumns, bool followsRows) : QTableView(grid), grid_(grid) {
        setModel(grid->model());
        setSelectionModel(grid->selectionModel());
        // NoFocus keeps keys going to the grid, whose keyPressEvent and moveCursor carry the
        // spreadsheet moves.
        setFocusPolicy(Qt::NoFocus);
        setEditTriggers(grid->editTriggers());
        setWordWrap(false);
        setFont(grid->font());
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        // The row-number header matches the grid's, so the pane's cells line up with the grid's
        // cells underneath.
        verticalHeader()->setFixedWidth(grid->verticalHeader()->width());
        if (followsColumns)
            connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
        if (followsRows)
            connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int column, int, int size) { setColumnWidth(column, size); });
    }
    // QTableView::edit is protected, so this public wrapper lets SheetGrid::edit hand a frozen
    // cell to its pane.
    bool editHere(const QModelIndex& index, EditTrigger trigger, QEvent* event) { return edit(index, trigger, event); }
    // The pane scrolls only with the grid, never to show the current cell itself.
    void scrollTo(const QModelIndex&, ScrollHint) override {}

protected:
    // The pane closes its editor with no hint, so it does not move its own current cell. It then
    // returns focus to the grid and passes the real hint to SheetGrid::closeEditor with a null
    // editor. That call makes the Enter or Tab move without closing anything a second time.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        grid_->setFocus();
        grid_->closeEditor(nullptr, hint);
    }

private:
    // The pane is a child widget of the grid, and freezePanes deletes it when the panes are
    // rebuilt.
    SheetGrid* grid_;
};

SheetGrid::SheetGrid(SheetModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model);
    // Any key press starts an edit, as typing into a spreadsheet cell does.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Converts the 0-based current index to the 1-based points edgeOfData takes, then converts the
// result back. Hidden rows and columns are skipped, and blank cells count as empty. With no
// current cell, the invalid index is returned unchanged.
QModelIndex SheetGrid::dataEdge(int dr, int dc) const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return current;
    const SheetView view = model_->view();
    const auto filled = [&](int r, int c) { return view.cell(r, c).kind != ShownCell::Kind::Blank; };
    const auto skipped = [&](int r, int c) { return isRowHidden(r - 1) || isColumnHidden(c - 1); };
    const GridPoint to = edgeOfData({current.row() + 1, current.column() + 1}, dr, dc, model_->rowCount(),
                                    model_->columnCount(), filled, skipped);
    return model_->index(to.row - 1, to.col - 1);
}

QModelIndex SheetGrid::lastUsedCell() const {
    CellRect used;
    // With no used cells, Ctrl+End goes to the first cell.
    if (!model_->view().usedBounds(used)) used = CellRect{1, 1, 1, 1};
    return model_->index(used.row2 - 1, used.col2 - 1);
}

QModelIndex SheetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Ctrl with one of these moves is handled here, whether or not Shift is also held. Any other
    // action or modifier goes to QTableView.
    if (modifiers & Qt::ControlModifier) {
        switch (action) {
        case MoveUp: return dataEdge(-1, 0);
        case MoveDown: return dataEdge(1, 0);
        case MoveLeft: return dataEdge(0, -1);
        case MoveRight: return dataEdge(0, 1);
        case MoveHome: return model_->index(0, 0);
        // The last used cell, not the end of the spare rows the grid shows.
        case MoveEnd: return lastUsedCell();
        default: break;
        }
    }
    return QTableView::moveCursor(action, modifiers);
}

void SheetGrid::moveBy(int dr, int dc) {
    const QModelIndex current = currentIndex();
    // Clamping at 0 keeps moving up or left from the first row or column in place. Past the last
    // row or column the index is invalid, and nothing moves.
    const QModelIndex to = model_->index(std::max(0, current.row() + dr), std::max(0, current.column() + dc));
    if (!to.isValid()) return;
    setCurrentIndex(to);
    scrollTo(to);
}

void SheetGrid::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so that keypad Enter acts like Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Applies only outside an edit, with no modifier or with Shift alone. Shift reverses Enter,
    // and Shift+Tab arrives as Key_Backtab.
    if (state() != EditingState && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        const bool back = modifiers == Qt::ShiftModifier;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: moveBy(back ? -1 : 1, 0); return;
        case Qt::Key_Tab: moveBy(0, 1); return;
        case Qt::Key_Backtab: moveBy(0, -1); return;
        // Delete only emits deleteRequested, and the connected receiver empties the cells.
        // Shift+Delete falls through to QTableView.
        case Qt::Key_Delete:
            if (!back) {
                emit deleteRequested();
                return;
            }
            break;
        default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

void SheetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter and Tab commit the edit and leave the cell below or to the right, as a spreadsheet
    // does, without editing the next one. (No editor: a pane closed its own.)
    if (editor)
        QTableView::closeEditor(editor, hint == QAbstractItemDelegate::RevertModelCache ? hint : QAbstractItemDelegate::NoHint);
    // Submit comes from Enter and moves one row down. EditNextItem and EditPreviousItem come from
    // Tab and Shift+Tab. A revert moves nothing.
    if (hint == QAbstractItemDelegate::SubmitModelCache) moveBy(1, 0);
    else if (hint == QAbstractItemDelegate::EditNextItem) moveBy(0, 1);
    else if (hint == QAbstractItemDelegate::EditPreviousItem) moveBy(0, -1);
}

// ---- frozen panes ----

void SheetGrid::freezePanes(int rows, int columns) {
    // The counts are clamped so at least one row and one column stay unfrozen. For example, 500
    // rows on a 100-row grid become 99. An unchanged request keeps the existing panes.
    rows = std::clamp(rows, 0, std::max(0, model_->rowCount() - 1));
    columns = std::clamp(columns, 0, std::max(0, model_->columnCount() - 1));
    if (rows == frozenRows_ && columns == frozenColumns_) return;
    frozenRows_ = rows;
    frozenColumns_ = columns;
    // Panes are rebuilt, not adjusted: all three are deleted and only those the new counts need
    // are made again.
    for (FrozenPane** pane : {&top_, &left_, &corner_}) {
        delete *pane;
        *pane = nullptr;
    }
    if (rows > 0) top_ = new FrozenPane(this, true, false);
    if (columns > 0) left_ = new FrozenPane(this, false, true);
    // The corner is needed only when both rows and columns are frozen. It follows neither scroll
    // bar, so the overlap of the top and left panes stays fixed.
    if (rows > 0 && columns > 0) corner_ = new FrozenPane(this, false, false);
    for (FrozenPane* pane : {top_, left_, corner_})
        if (pane) {
            // Each pane gets its own delegate from paneDelegate, or nullptr when paneDelegate is
            // unset.
            pane->setItemDelegate(paneDelegate ? paneDelegate(pane) : nullptr);
            pane->show();
        }
    placePanes();
}

// The grid comes first, then whichever panes exist, so a caller can apply sizes and spans to all
// of them alike.
std::vector<QTableView*> SheetGrid::views() const {
    std::vector<QTableView*> out{const_cast<SheetGrid*>(this)};
    for (FrozenPane* pane : {top_, left_, corner_})
        if (pane) out.push_back(pane);
    return out;
}

// All panes start at the frame's inner corner. The top pane spans the full width, and its height
// is the header plus the frozen rows. The left pane spans the full height, and its width is the
// row header plus the frozen columns. The corner takes the two smaller sides. For example, a 20px
// header and two 25px frozen rows give a top pane 70px high.
void SheetGrid::placePanes() {
    if (!top_ && !left_) return;
    int height = horizontalHeader()->height(), width = verticalHeader()->width();
    for (int r = 0; r < frozenRows_; ++r) height += rowHeight(r);
    for (int c = 0; c < frozenColumns_; ++c) width += columnWidth(c);
    const int f = frameWidth(), fullWidth = verticalHeader()->width() + viewport()->width(),
              fullHeight = horizontalHeader()->height() + viewport()->height();
    if (top_) top_->setGeometry(f, f, fullWidth, height);
    if (left_) left_->setGeometry(f, f, width, fullHeight);
    if (corner_) corner_->setGeometry(f, f, width, height);
    for (FrozenPane* pane : {top_, left_, corner_})
        if (pane) {
            // Headers are refitted on every call because the grid's row-number header may have
            // changed width. The corner is raised last so it sits above the top and left panes.
            pane->verticalHeader()->setFixedWidth(verticalHeader()->width());
            pane->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
            pane->raise();
        }
    if (corner_) corner_->raise();
}

// Frozen rows and columns are the first ones. An index inside both counts lies under the corner,
// inside only one lies under the top or left pane, and otherwise under no pane.
FrozenPane* SheetGrid::paneOver(const QModelIndex& index) const {
    const bool row = index.row() < frozenRows_, column = index.column() < frozenColumns_;
    return row && column ? corner_ : row ? top_ : column ? left_ : nullptr;
}

bool SheetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A frozen cell is edited in its pane, above the grid's own copy of it.
    if (FrozenPane* pane = index.isValid() ? paneOver(index) : nullptr) return pane->editHere(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

// After the usual scroll, the view is pulled back so the cell sits just past the frozen area. For
// example, with 2 frozen rows, scrolling to 0-based row 10 while the first visible row is 9 sets
// the scroll value to 8. Rows 8 and 9 then lie under the pane and row 10 shows.
void SheetGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!index.isValid()) return;
    // A cell beyond the frozen ones must not end up under them.
    if (frozenRows_ > 0 && index.row() >= frozenRows_ && verticalScrollBar()->value() > index.row() - frozenRows_)
        verticalScrollBar()->setValue(index.row() - frozenRows_);
    if (frozenColumns_ > 0 && index.column() >= frozenColumns_ && horizontalScrollBar()->value() > index.column() - frozenColumns_)
        horizontalScrollBar()->setValue(index.column() - frozenColumns_);
}

void SheetGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placePanes();
}

// The panes' sizes come from the viewport and headers, so they are placed again after every resize
// and geometry update.
void SheetGrid::updateGeometries() {
    QTableView::updateGeometries();
    placePanes();
}

// The 0-based ranges are merged into one bounding box of 1-based cells. The start values
// kMaxRows/kMaxColumns and 0 let min and max take the first range. For example, a selection of A1
// and C3 gives A1:C3. With no selection, the current cell alone is the area.
bool SheetGrid::selectedArea(CellRect& out) const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        const QModelIndex current = currentIndex();
        if (!current.isValid()) return false;
        out = CellRect{current.row() + 1, current.column() + 1, current.row() + 1, current.column() + 1};
        return true;
    }
    out = CellRect{kMaxRows, kMaxColumns, 0, 0};
    for (const QItemSelectionRange& r : selection) {
        out.row1 = std::min(out.row1, r.top() + 1);
        out.col1 = std::min(out.col1, r.left() + 1);
        out.row2 = std::max(out.row2, r.bottom() + 1);
        out.col2 = std::max(out.col2, r.right() + 1);
    }
    return true;
}

}  // namespace lorvane::window
