/*
 * Shows one open workbook in a window: a grid of the current sheet painted through CellDelegate,
 * sheet tabs along the bottom, a find bar, and buttons to save, save as or open the file
 * elsewhere. WorkbookWindows keeps one window per workbook and forwards each engine event about
 * sheets to it. While screen updating is off, the window only sets deferred_, and refresh()
 * catches up once updating is back on. User edits go through WorkbookEdits, whose afterChange
 * recalculates and repaints, and any other change empties its undo stack. rebuilding_ is raised
 * around every tab change the code makes itself, so that tabChosen reacts only to the user.
 */
#include "shell/workbook/WorkbookWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUndoStack>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/AutomationError.h"
#include "automation/Workbook.h"
#include "shell/FileDialog.h"
#include "shell/Form.h"
#include "shell/RunServices.h"
#include "spreadsheet/WorkbookFile.h"
#include "shell/workbook/SheetGrid.h"
#include "shell/workbook/SheetModel.h"
#include "shell/workbook/WorkbookEdits.h"

namespace lorvane::window {

namespace {

// Paints cells as a spreadsheet does: a text too long for its cell runs on over the empty cells
// to its right (each cell paints the part that falls on it, so a partial repaint keeps it), and
// the borders of the engine's formats go over the grid.
class CellDelegate : public QStyledItemDelegate {
public:
    // Its parent is the view, so the delegate is deleted along with the view it paints.
    CellDelegate(SheetModel* model, QTableView* view) : QStyledItemDelegate(view), model_(model), view_(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Checked against the cell's own column only: a cell whose own text overflows paints it
        // from itself, while an empty cell may show part of a neighbour's text instead.
        const bool ownRunsOn = runsOn(index, index.column());
        const QModelIndex from = ownRunsOn ? index : runningOnto(index);
        if (from.isValid()) {
            // The item background is drawn with its text cleared, and the running text is then
            // drawn clipped to this cell's rect.
            QStyleOptionViewItem base = option;
            initStyleOption(&base, index);
            base.text.clear();
            const QWidget* widget = option.widget;
            (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &base, p, widget);
            drawRunningText(p, option.rect, from);
        } else {
            QStyledItemDelegate::paint(p, option, index);
        }
        // Borders are drawn after the content, so they lie over both the text and the grid.
        paintBorders(p, option, index);
    }

private:
    static constexpr int kPadding = 3;
    // How far left a running text is looked for: longer runs are rare and cost every empty cell.
    static constexpr int kReach = 16;

    QFont fontOf(const QModelIndex& i) const {
        const QVariant f = i.data(Qt::FontRole);
        return f.isValid() ? f.value<QFont>() : view_->font();
    }
    // Whether the text of `i` is a left-aligned text reaching past the right edge of column `last`.
    bool runsOn(const QModelIndex& i, int last) const {
        // Merged cells never run on.
        if (view_->columnSpan(i.row(), i.column()) > 1 || view_->rowSpan(i.row(), i.column()) > 1) return false;
        const QString text = i.data(Qt::DisplayRole).toString();
        // Neither empty nor multi-line texts run on.
        if (text.isEmpty() || text.contains('\n')) return false;
        if (!(i.data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft)) return false;
        int width = 0;
        // Widths are summed from the cell's column to `last`: with a text 100 px wide plus 6 px of
        // padding and columns of 64 and 40 px, 106 > 104, so it runs on.
        for (int c = i.column(); c <= last; ++c) width += view_->columnWidth(c);
        return QFontMetrics(fontOf(i)).horizontalAdvance(text) + 2 * kPadding > width;
    }
    // The cell whose text runs on over this empty one, or an invalid index.
    QModelIndex runningOnto(const QModelIndex& i) const {
        // A cell that has its own text never shows a neighbour's.
        if (!i.data(Qt::DisplayRole).toString().isEmpty()) return {};
        for (int c = i.column() - 1; c >= 0 && c >= i.column() - kReach; --c) {
            const QModelIndex left = model_->index(i.row(), c);
            // Hidden columns are stepped over; they neither stop the search nor give a text.
            if (view_->isColumnHidden(c)) continue;
            if (left.data(Qt::DisplayRole).toString().isEmpty()) continue;
            // The nearest visible non-empty cell to the left decides on its own, so a text never
            // runs across a filled cell. It counts only if it reaches past the column just left of
            // `i`.
            return runsOn(left, i.column() - 1) ? left : QModelIndex();
        }
        return {};
    }
    void drawRunningText(QPainter* p, const QRect& clip, const QModelIndex& from) const {
        const QRect cell = view_->visualRect(from);
        // The rect starts at the source cell, possibly several columns left, and is made very wide
        // so it never cuts the text; only the clip to the painted cell does.
        const QRect line(cell.left() + kPadding, cell.top(), 1 << 20, cell.height());
        const QVariant colour = from.data(Qt::ForegroundRole);
        p->save();
        p->setClipRect(clip);
        p->setFont(fontOf(from));
        p->setPen(colour.isValid() ? colour.value<QBrush>().color() : view_->palette().color(QPalette::Text));
        // The text is always drawn left-aligned horizontally; its vertical alignment is taken from
        // the source cell.
        p->drawText(line, Qt::AlignLeft | (from.data(Qt::TextAlignmentRole).toInt() & Qt::AlignVertical_Mask),
                    from.data(Qt::DisplayRole).toString());
        p->restore();
    }
    void paintBorders(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        const SheetView view = model_->view();
        // A style of 0 draws no borders, and nothing is drawn when the model has no sheet shown.
        if (!view.shown()) return;
        const auto style = index.data(SheetModel::StyleRole).toUInt();
        if (style == 0) return;
        const ShownFormat f = view.format(style);
        const QRect r = option.rect;
        auto edge = [&](const ShownEdge& e, QPoint a, QPoint z) {
            using Line = ShownEdge::Line;
            if (e.line == Line::None) return;
            // An edge whose colour is zero is drawn black.
            QPen pen(e.color ? toQColor(e.color) : QColor(Qt::black));
            switch (e.line) {
            case Line::Medium:
            case Line::MediumDashed:
            case Line::MediumDashDot:
            case Line::MediumDashDotDot: pen.setWidth(2); break;
            case Line::Thick: pen.setWidth(3); break;
            default: pen.setWidth(1); break;
            }
            if (e.line == Line::Dashed || e.line == Line::MediumDashed) pen.setStyle(Qt::DashLine);
            else if (e.line == Line::Dotted || e.line == Line::Hair) pen.setStyle(Qt::DotLine);
            // save and restore keep this pen from reaching later painting.
            p->save();
            p->setPen(pen);
            p->drawLine(a, z);
            p->restore();
        };
        edge(f.top, r.topLeft(), r.topRight());
        edge(f.bottom, r.bottomLeft(), r.bottomRight());
        edge(f.left, r.topLeft(), r.bottomLeft());
        edge(f.right, r.topRight(), r.bottomRight());
    }

    SheetModel* model_;
    QTableView* view_;
};

// Eight pixels per character plus 5, rounded: a width of 8.43 gives 67.44 + 5 + 0.5 = 72.94, so 72
// px.
int columnPixels(double characters) { return static_cast<int>(characters * 8.0 + 5.0 + 0.5); }
// Points at 96 pixels per inch: 15 pt gives 20 + 0.5, so 20 px. Nothing is made shorter than 4 px.
int rowPixels(double points) { return std::max(4, static_cast<int>(points * 96.0 / 72.0 + 0.5)); }

}  // namespace

// A top-level window with no parent, deleted when it closes.
WorkbookWindow::WorkbookWindow(Workbook* book, runs::UiService& ui) : QWidget(nullptr, Qt::Window), book_(book), ui_(ui) {
    setObjectName("工作簿窗口");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName("保存");
    auto* saveAsButton = new QPushButton(QStringLiteral("另存为"), this);
    saveAsButton->setObjectName("另存为");
    auto* otherButton = new QPushButton(QStringLiteral("用其他程序打开"), this);
    otherButton->setObjectName("用其他程序打开");
    bar->addWidget(saveButton);
    bar->addWidget(saveAsButton);
    bar->addWidget(otherButton);
    bar->addStretch();
    layout->addLayout(bar);

    model_ = new SheetModel(this);
    grid_ = new SheetGrid(model_, this);
    grid_->setObjectName("grid");
    grid_->setItemDelegate(new CellDelegate(model_, grid_));
    // Each pane SheetGrid passes in gets its own CellDelegate, bound to that pane.
    grid_->paneDelegate = [this](QTableView* pane) { return new CellDelegate(model_, pane); };
    // Without wrapping, a long text stays on one line, which is what runsOn requires.
    grid_->setWordWrap(false);
    QFont gridFont = grid_->font();
    gridFont.setPointSizeF(11.0 * 0.82);
    grid_->setFont(gridFont);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(grid_, 1);
    layout->addWidget(makeFindBar());

    tabs_ = new QTabBar(this);
    tabs_->setObjectName("sheetTabs");
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    layout->addWidget(tabs_);

    // Every handler runs guarded: a failure is a message, never the end of the program and its unsaved results.
    connect(saveButton, &QPushButton::clicked, this, [this] { shell::runGuarded([this] { save(); }); });
    connect(saveAsButton, &QPushButton::clicked, this, [this] { shell::runGuarded([this] { saveAs(); }); });
    connect(otherButton, &QPushButton::clicked, this, [this] { shell::runGuarded([this] { openInOtherProgram(); }); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { shell::runGuarded([this, i] { tabChosen(i); }); });
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, [this] { shell::runGuarded([this] { save(); }); });

    edits_ = new WorkbookEdits(this);
    // Runs after every edit, undo and redo made through WorkbookEdits.
    edits_->afterChange = [this] { showEdit(); };
    // The model is told whether the edit was taken; editCell answers false when it refuses one.
    model_->onEdit = [this](int row, int col, const std::string& typed) { return editCell(row, col, typed); };
    connect(grid_, &SheetGrid::deleteRequested, this, [this] { shell::runGuarded([this] { emptySelection(); }); });
    addShortcuts();

    // Forced, so the first build happens whatever the screen updating state.
    refresh(true);
}

void WorkbookWindow::tabChosen(int i) {
    // Ignores tab changes the code makes itself, and the index of -1 QTabBar reports once its last
    // tab goes.
    if (rebuilding_ || i < 0 || i >= static_cast<int>(tabSheets_.size()) || !book_->isOpen()) return;
    Worksheet* chosen = tabSheets_[i];
    if (!chosen->alive()) {  // a deleted sheet's tab goes with it; should one stay, start afresh
        refresh(true);
        return;
    }
    showSheet(chosen);
    // The user's choice of tab is the workbook's active sheet.
    book_->rememberActiveSheet(*chosen);
}

void WorkbookWindow::updateTitle() {
    if (!book_->isOpen()) return;
    // "*" before the name while there are unsaved changes, as editors show it.
    setWindowTitle((book_->Saved() ? QString() : QStringLiteral("*")) + QString::fromStdString(book_->Name()) +
                   QStringLiteral(" - Lorvane表格"));
}

void WorkbookWindow::clearTabs() {
    // Removing the current tab emits currentChanged; rebuilding_ keeps that away from tabChosen.
    rebuilding_ = true;
    while (tabs_->count() > 0) tabs_->removeTab(0);
    tabSheets_.clear();
    rebuilding_ = false;
}

void WorkbookWindow::rebuildTabs() {
    clearTabs();
    // Hidden sheets get no tab, so tabSheets_ holds exactly one entry per tab, in the same order.
    rebuilding_ = true;
    for (Worksheet* ws : book_->Worksheets().all()) {
        if (!ws->Visible()) continue;
        tabSheets_.push_back(ws);
        tabs_->addTab(QString::fromStdString(ws->Name()));
    }
    rebuilding_ = false;
    // Keeps the tab of the sheet on show current after the rebuild.
    selectTabOf(model_->worksheet());
}

void WorkbookWindow::selectTabOf(const Worksheet* sheet) {
    auto it = std::find(tabSheets_.begin(), tabSheets_.end(), sheet);
    const int i = static_cast<int>(it - tabSheets_.begin());
    // Does nothing for a sheet without a tab (hidden or null) or one whose tab is already current.
    if (it == tabSheets_.end() || tabs_->currentIndex() == i) return;
    rebuilding_ = true;
    tabs_->setCurrentIndex(i);
    rebuilding_ = false;
}

void WorkbookWindow::refresh(bool force) {
    // Without force it acts only when something was deferred and updating is on, as after
    // setScreenUpdating(true) follows changes made while updating was off.
    if (!force && !(deferred_ && updating_)) return;
    // layoutChanged_ is cleared too, because display() below rebuilds the whole geometry.
    deferred_ = layoutChanged_ = false;
    // For a closed workbook the tabs and the model drop every pointer into it.
    if (!book_->isOpen()) {
        clearTabs();
        model_->setSheet(nullptr);
        return;
    }
    updateTitle();
    rebuildTabs();
    display(book_->ActiveSheet());
}

void WorkbookWindow::showSheet(Worksheet* sheet) {
    // With updating off, only deferral is noted; refresh() later shows the workbook's active
    // sheet.
    if (!updating_) {
        deferred_ = true;
        return;
    }
    // The same sheet is not redisplayed; only its tab and current cell are brought up to date.
    if (model_->worksheet() != sheet) display(sheet);
    selectTabOf(sheet);
    showCurrentCell();
}

void WorkbookWindow::display(Worksheet* sheet) {
    // Calculated first, so the model reads computed values.
    if (book_->isOpen()) book_->Calculate();
    // A sheet that has gone is shown as none.
    model_->setSheet(sheet && sheet->alive() ? sheet : nullptr);
    selectTabOf(model_->worksheet());
    applyGeometry();
    showCurrentCell();
}

void WorkbookWindow::applyGeometry() {
    const SheetView view = model_->view();
    // Nothing is frozen when no sheet is shown.
    grid_->freezePanes(view.shown() ? view.frozenRows() : 0, view.shown() ? view.frozenColumns() : 0);
    // Every pane of the grid gets the same sizes and merges.
    for (QTableView* v : grid_->views()) applyGeometry(v, view);
}

void WorkbookWindow::applyGeometry(QTableView* grid, const SheetView& view) {
    // Spans are cleared first, even when nothing is shown, so a previous sheet's merges never
    // stay.
    grid->clearSpans();
    if (!view.shown()) return;
    auto* h = grid->horizontalHeader();
    auto* v = grid->verticalHeader();
    h->setDefaultSectionSize(columnPixels(view.defaultColumnWidth()));
    v->setDefaultSectionSize(rowPixels(view.defaultRowHeight()));
    const int cols = model_->columnCount();
    // The sheet's columns are 1-based and the header's sections 0-based. Only recorded columns are
    // visited, and a negative width leaves the default.
    for (int c = 1; c <= std::min(cols, view.recordedColumnCount()); ++c) {
        if (view.columnHidden(c)) h->hideSection(c - 1);
        else if (view.columnWidth(c) >= 0) h->resizeSection(c - 1, columnPixels(view.columnWidth(c)));
    }
    // Rows with their own height (a sheet of a million default rows costs nothing here).
    int custom = 0;
    // Rows are 1-based. The loop stops after 20000 hidden or resized rows, and the rows after that
    // keep the default height.
    for (int r = 1; r <= std::min(view.recordedRows(), model_->rowCount()) && custom < 20000; ++r) {
        if (view.rowHidden(r)) {
            v->hideSection(r - 1);
            ++custom;
        } else if (view.rowHeight(r) > 0) {
            v->resizeSection(r - 1, rowPixels(view.rowHeight(r)));
            ++custom;
        }
    }
    // Single-cell merges make no span.
    for (const auto& m : view.merges())
        if (m.rows() > 1 || m.cols() > 1) grid->setSpan(m.row1 - 1, m.col1 - 1, m.rows(), m.cols());
}

void WorkbookWindow::showCurrentCell() {
    const SheetView view = model_->view();
    if (!view.shown()) return;
    // The active cell is 1-based; an active row or column of 0 becomes the first.
    QModelIndex i = model_->index(std::max(0, view.activeRow() - 1), std::max(0, view.activeColumn() - 1));
    if (!i.isValid()) return;
    grid_->setCurrentIndex(i);
    grid_->scrollTo(i);
}

// While updating is off, grid and tabs stop repainting and refresh() returns at once; switching it
// on again runs any deferred refresh.
void WorkbookWindow::setScreenUpdating(bool on) {
    updating_ = on;
    grid_->setUpdatesEnabled(on);
    tabs_->setUpdatesEnabled(on);
    refresh();
}

void WorkbookWindow::sheetAdded(Worksheet* sheet) {
    // The tab is placed even if updating is off, because the sheet is reported through
    // noteOutsideChange first.
    noteOutsideChange();
    if (!updating_) {
        deferred_ = true;
        return;
    }
    if (!sheet->Visible()) return;
    // Its tab goes after the tabs of the visible sheets before it.
    int at = 0;
    for (Worksheet* ws : book_->Worksheets().all()) {
        if (ws == sheet) break;
        if (ws->Visible()) ++at;
    }
    rebuilding_ = true;
    tabSheets_.insert(tabSheets_.begin() + at, sheet);
    tabs_->insertTab(at, QString::fromStdString(sheet->Name()));
    rebuilding_ = false;
    // Keeps the shown sheet's tab current after the insert.
    selectTabOf(model_->worksheet());
}

void WorkbookWindow::sheetDeleted(Worksheet* sheet) {
    noteOutsideChange();
    // Acted on whatever screen updating says: nothing may point into the sheet after this.
    auto it = std::find(tabSheets_.begin(), tabSheets_.end(), sheet);
    if (it != tabSheets_.end()) {
        rebuilding_ = true;
        tabs_->removeTab(static_cast<int>(it - tabSheets_.begin()));
        tabSheets_.erase(it);
        rebuilding_ = false;
    }
    // A different sheet is on show, so the grid has nothing to let go of.
    if (model_->worksheet() != sheet) return;
    if (updating_) {
        display(book_->ActiveSheet());
    } else {
        // The model lets go now; the next refresh() shows the workbook's active sheet.
        model_->setSheet(nullptr);
        deferred_ = true;
    }
}

void WorkbookWindow::sheetsChanged() {
    noteOutsideChange();
    if (!updating_) {
        deferred_ = true;
        return;
    }
    updateTitle();
    rebuildTabs();
}

void WorkbookWindow::sheetChanged(Worksheet* sheet, const CellRect& area, SheetChange what) {
    // Any outside change may clear the workbook's saved state, so the title is updated even for
    // sheets not on show.
    noteOutsideChange();
    if (updating_) updateTitle();
    if (sheet != model_->worksheet()) return;  // other sheets are read when shown
    if (!updating_) {
        deferred_ = true;
        return;
    }
    // The model updates only the changed cells; a layout change is flagged, and one queued update
    // serves a whole burst of changes.
    model_->cellsChanged(area);
    if (what == SheetChange::Layout) layoutChanged_ = true;
    scheduleUpdate();
}

void WorkbookWindow::noteOutsideChange() {
    // WorkbookEdits' own changes reach this window as engine events too, while its counter is up;
    // those keep the stack.
    if (!edits_->changing()) edits_->forget();
}

void WorkbookWindow::scheduleUpdate() {
    // Only one queued call is pending at a time; later changes just add to what it will find.
    if (updateScheduled_) return;
    updateScheduled_ = true;
    // Queued: runs when the event loop next gets its turn, normally after the run that made
    // the changes; the window's going takes it along.
    QMetaObject::invokeMethod(this, &WorkbookWindow::applyPendingUpdate, Qt::QueuedConnection);
}

void WorkbookWindow::applyPendingUpdate() {
    updateScheduled_ = false;
    if (!updating_ || !book_->isOpen()) return;  // refresh() follows when updating resumes
    book_->Calculate();
    // A layout change rebuilds geometry and spans through display(); otherwise the model only
    // remeasures.
    if (layoutChanged_) {
        layoutChanged_ = false;
        display(model_->worksheet());
    } else {
        model_->remeasure();
    }
}

// ---- editing ----

void WorkbookWindow::addShortcuts() {
    // Bound to the grid itself: while a cell is being edited, its editor has these keys.
    auto onGrid = [this](QKeySequence keys, std::function<void()> act) {
        // WidgetShortcut fires only while the grid itself has focus.
        auto* shortcut = new QShortcut(keys, grid_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [act] { shell::runGuarded(act); });
    };
    onGrid(QKeySequence::Copy, [this] { copySelection(); });
    onGrid(QKeySequence::Cut, [this] { cutSelection(); });
    onGrid(QKeySequence::Paste, [this] { pasteAtCurrentCell(); });
    // Undo and redo run through CellsEdit, which calls afterChange to recalculate and repaint.
    onGrid(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { edits_->stack()->undo(); });
    onGrid(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { edits_->stack()->redo(); });
    onGrid(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { edits_->stack()->redo(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { showFindBar(); });
}

void WorkbookWindow::say(const std::string& text) {
    ui_.message(runs::Message{text, "Lorvane表格", runs::Buttons::Ok, runs::Icon::Exclamation, runs::Answer::Ok});
}

// Model rows and columns are 0-based; the sheet's are 1-based.
bool WorkbookWindow::editCell(int row, int col, const std::string& typed) {
    Worksheet* sheet = model_->worksheet();
    if (!sheet || !book_->isOpen()) return false;
    try {
        edits_->enter(sheet, row + 1, col + 1, typed);
        return true;
    } catch (const AutomationError& e) {
        say(e.description());
        return false;
    }
}

void WorkbookWindow::showEdit() {
    if (!book_->isOpen()) return;
    // Dependent formulas anywhere on the sheet change with the edit: calculate and repaint all.
    book_->Calculate();
    model_->remeasure();
    grid_->viewport()->update();
    updateTitle();
}

void WorkbookWindow::copySelection() {
    // The displayed texts are copied, not formulas; the selected area is 1-based.
    CellRect area;
    if (!model_->worksheet() || !grid_->selectedArea(area)) return;
    TextBlock block;
    for (int r = area.row1; r <= area.row2; ++r) {
        auto& fields = block.emplace_back();
        for (int c = area.col1; c <= area.col2; ++c) fields.push_back(model_->index(r - 1, c - 1).data(Qt::DisplayRole).toString());
    }
    // The clipboard takes ownership of the QMimeData.
    auto* mime = new QMimeData;
    mime->setText(tabSeparated(block));
    mime->setHtml(htmlTable(block));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void WorkbookWindow::cutSelection() {
    // Only the emptying becomes an undo step; the clipboard keeps the copy either way.
    copySelection();
    emptySelection();
}

void WorkbookWindow::emptySelection() {
    CellRect area;
    if (Worksheet* sheet = model_->worksheet(); sheet && grid_->selectedArea(area)) edits_->empty(sheet, area);
}

void WorkbookWindow::pasteAtCurrentCell() {
    Worksheet* sheet = model_->worksheet();
    const QModelIndex at = grid_->currentIndex();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!sheet || !at.isValid() || !mime || !mime->hasText()) return;
    // Only the plain text is read; any HTML on the clipboard is ignored.
    const TextBlock block = readTabSeparated(mime->text());
    if (block.empty()) return;
    edits_->paste(sheet, at.row() + 1, at.column() + 1, block);
    std::size_t widest = 0;
    for (const auto& fields : block) widest = std::max(widest, fields.size());
    // A 3-row block whose widest row has 5 fields, pasted at row 4, column 2 (0-based), is
    // selected up to row 6, column 6, clamped to the model's size.
    const QModelIndex last = model_->index(std::min(model_->rowCount(), at.row() + static_cast<int>(block.size())) - 1,
                                           std::min(model_->columnCount(), at.column() + static_cast<int>(widest)) - 1);
    grid_->selectionModel()->select(QItemSelection(at, last), QItemSelectionModel::ClearAndSelect);
}

// ---- finding ----

QWidget* WorkbookWindow::makeFindBar() {
    // The bar stays hidden until the Find shortcut shows it.
    findBar_ = new QWidget(this);
    findBar_->setObjectName("查找栏");
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("查找内容："), findBar_));
    findText_ = new QLineEdit(findBar_);
    findText_->setObjectName("查找内容");
    row->addWidget(findText_, 1);
    auto* next = new QPushButton(QStringLiteral("查找下一个"), findBar_);
    next->setObjectName("查找下一个");
    row->addWidget(next);
    findResult_ = new QLabel(findBar_);
    findResult_->setObjectName("查找结果");
    row->addWidget(findResult_, 1);
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(findText_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // Escape anywhere in the bar hides it and gives focus back to the grid.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, [this] {
        findBar_->hide();
        grid_->setFocus();
    });
    findBar_->hide();
    return findBar_;
}

void WorkbookWindow::showFindBar() {
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
}

void WorkbookWindow::findNext() {
    const QString wanted = findText_->text();
    const SheetView view = model_->view();
    CellRect used;
    // An empty search text, or a sheet with no used cells, finds nothing and shows no message.
    if (wanted.isEmpty() || !view.usedBounds(used)) return;
    const QModelIndex current = grid_->currentIndex();
    // The current cell is made 1-based; with none, the search starts at row 1 before column 1.
    const int startRow = current.isValid() ? current.row() + 1 : 1, startCol = current.isValid() ? current.column() + 1 : 0;
    // Row by row from the cell after the current one, round to it again.
    const int rows = used.row2 - used.row1 + 1;
    // One pass more than there are rows, so the start row is searched again up to and including
    // the current cell. With used rows 3 to 7 and the cursor at row 5, column 2: step 0 searches
    // row 5 after column 2, steps 1 to 4 rows 6, 7, 3 and 4, and step 5 row 5 up to column 2.
    for (int step = 0; step <= rows; ++step) {
        const int r = used.row1 + ((std::max(startRow, used.row1) - used.row1 + step) % rows);
        int first = 0, last = 0;
        // Rows with no recorded cells are skipped.
        if (!view.recordedColumns(r, first, last)) continue;
        for (int c = first; c <= last; ++c) {
            if (step == 0 && r == startRow && c <= startCol) continue;
            // On the last pass the search ends past the starting cell.
            if (step == rows && !(r == startRow && c <= startCol)) break;
            const ShownCell cell = view.cell(r, c);
            if (cell.kind == ShownCell::Kind::Blank) continue;
            // A match is any case-insensitive part of the text as displayed.
            if (!displayText(view, cell).contains(wanted, Qt::CaseInsensitive)) continue;
            const QModelIndex found = model_->index(r - 1, c - 1);
            grid_->setCurrentIndex(found);
            grid_->scrollTo(found);
            findResult_->clear();
            return;
        }
    }
    findResult_->setText(QStringLiteral("找不到“%1”。").arg(wanted));
}

void WorkbookWindow::save() {
    try {
        // A failed save becomes a message and leaves the title as it was.
        book_->Save();
        updateTitle();
    } catch (const AutomationError& e) {
        ui_.message(runs::Message{e.description(), "错误", runs::Buttons::Ok, runs::Icon::Critical, runs::Answer::Ok});
    }
}

void WorkbookWindow::saveAs() {
    // The dialog opens where the workbook lies, proposing its own name.
    const std::string start = book_->Path().empty() ? book_->Name() + ".xlsx" : book_->FullName();
    std::string path = ui_.fileDialog(true, "另存为", shell::kWorkbookFilter, start);
    // An empty path means the dialog was cancelled.
    if (path.empty()) return;
    try {
        book_->SaveAs(path);
        updateTitle();
    } catch (const AutomationError& e) {
        ui_.message(runs::Message{e.description(), "错误", runs::Buttons::Ok, runs::Icon::Critical, runs::Answer::Ok});
    }
}

namespace {

// A new folder under the temporary location for each copy: the other program may still hold
// an earlier one open, and the copy keeps the workbook's own file name for its title bar.
std::string temporaryCopyPath(const Workbook& book) {
    // Counts across every window for the life of the process; the process id keeps separate
    // processes apart.
    static int copies = 0;
    const QString folder = QDir::tempPath() + QStringLiteral("/lorvane-%1/%2").arg(QCoreApplication::applicationPid()).arg(++copies);
    if (!QDir().mkpath(folder)) throw AutomationError(errc::kMethodFailed, "无法创建临时文件夹“" + folder.toStdString() + "”。");
    const QString base = QFileInfo(QString::fromStdString(book.Name())).completeBaseName();
    // The workbook name loses its extension; an empty base name falls back to a fixed name.
    return (folder + "/" + (base.isEmpty() ? QStringLiteral("工作簿") : base) + ".xlsx").toStdString();
}

}  // namespace

void WorkbookWindow::openInOtherProgram() {
    try {
        std::string target;
        // A saved workbook that has a file is opened as it lies; anything else is first written to
        // a fresh temporary copy.
        if (book_->Saved() && !book_->Path().empty()) {
            sheet::waitForBackgroundSaves();  // the file must be whole before another program reads it
            target = book_->FullName();
        } else {
            target = temporaryCopyPath(*book_);
            book_->SaveCopyAs(target);
        }
        ui_.openOrSay(target);
    } catch (const AutomationError& e) {
        ui_.message(runs::Message{e.description(), "错误", runs::Buttons::Ok, runs::Icon::Critical, runs::Answer::Ok});
    }
}

void WorkbookWindow::closeFromEngine() {
    // Makes closeEvent accept at once, without asking about changes.
    engineClosing_ = true;
    // The workbook's storage goes right after this: the grid lets go of it now, not when the
    // window is finally deleted.
    clearTabs();
    model_->setSheet(nullptr);
    close();
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
    // The engine already closed the workbook, or is closing it, so there is nothing to ask.
    if (engineClosing_ || !book_->isOpen()) {
        event->accept();
        return;
    }
    // The user closes the window: a changed workbook asks first, whatever DisplayAlerts says.
    bool saveFirst = false;
    if (!book_->Saved()) {
        switch (book_->Parent()->alerts().askSaveChanges(book_->Name())) {
        // Cancel keeps the window and the workbook open.
        case AlertService::Answer::Cancel: event->ignore(); return;
        case AlertService::Answer::Yes: saveFirst = true; break;
        case AlertService::Answer::No: break;
        }
    }
    try {
        if (saveFirst) book_->Save();
        // Raised before Close so that any close of this window that follows accepts without asking
        // again. If saving or closing throws, it is dropped and the window stays.
        engineClosing_ = true;
        book_->Close(false);
        event->accept();
    } catch (const AutomationError& e) {
        engineClosing_ = false;
        ui_.message(runs::Message{e.description(), "错误", runs::Buttons::Ok, runs::Icon::Critical, runs::Answer::Ok});
        event->ignore();
    }
}

// ---- WorkbookWindows ----

WorkbookWindows::~WorkbookWindows() {
    // Entries hold QPointers, so windows already deleted on close read as null and are skipped.
    for (auto& [book, w] : windows_)
        if (w) delete w.data();
}

WorkbookWindow* WorkbookWindows::windowOf(Workbook* book) const {
    auto it = windows_.find(book);
    // A window deleted on close reads as none, and ensure() then makes a new one for the workbook.
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<WorkbookWindow*> WorkbookWindows::windows() const {
    std::vector<WorkbookWindow*> out;
    for (auto& [book, w] : windows_)
        if (w) out.push_back(w);
    return out;
}

WorkbookWindow* WorkbookWindows::ensure(Workbook* book) {
    if (auto* w = windowOf(book)) return w;
    // A new window starts with the application's screen updating state.
    auto* w = new WorkbookWindow(book, ui_);
    windows_[book] = w;
    w->setScreenUpdating(book->Parent()->ScreenUpdating());
    return w;
}

void WorkbookWindows::visibilityChanged(Application* app) {
    for (Workbook* b : app->Workbooks().all()) {
        // While the application is hidden, no windows are created; existing ones are only hidden.
        WorkbookWindow* w = app->Visible() ? ensure(b) : windowOf(b);
        if (!w) continue;
        if (app->Visible()) {
            // Forced up to date before showing, since a hidden window may have deferred changes.
            w->refresh(true);
            w->show();
        } else {
            w->hide();
        }
    }
}

void WorkbookWindows::screenUpdatingChanged(Application* app) {
    for (Workbook* b : app->Workbooks().all())
        if (auto* w = windowOf(b)) w->setScreenUpdating(app->ScreenUpdating());
}

void WorkbookWindows::workbookOpened(Workbook* book) {
    WorkbookWindow* w = ensure(book);
    if (book->Parent()->Visible()) w->show();
}

void WorkbookWindows::workbookClosed(Workbook* book) {
    auto it = windows_.find(book);
    if (it == windows_.end()) return;
    // The entry goes before the window closes, so nothing can find the window during its close;
    // the QPointer covers a window already deleted.
    QPointer<WorkbookWindow> w = it->second;
    windows_.erase(it);
    if (w) w->closeFromEngine();
}

void WorkbookWindows::sheetActivated(Worksheet* sheet) {
    // Activation and selection changes both go through showSheet, which only defers while updating
    // is off.
    if (auto* w = windowOf(sheet->Parent())) w->showSheet(sheet);
}

void WorkbookWindows::selectionChanged(Worksheet* sheet) {
    if (auto* w = windowOf(sheet->Parent())) w->showSheet(sheet);
}

void WorkbookWindows::sheetAdded(Worksheet* sheet) {
    if (auto* w = windowOf(sheet->Parent())) w->sheetAdded(sheet);
}

void WorkbookWindows::sheetDeleted(Worksheet* sheet) {
    if (auto* w = windowOf(sheet->Parent())) w->sheetDeleted(sheet);
}

void WorkbookWindows::sheetsChanged(Workbook* book) {
    if (auto* w = windowOf(book)) w->sheetsChanged();
}

void WorkbookWindows::sheetChanged(Worksheet* sheet, const CellRect& area, SheetChange what) {
    if (auto* w = windowOf(sheet->Parent())) w->sheetChanged(sheet, area, what);
}

void WorkbookWindows::applicationQuit(Application* app) {
    // Only this application's workbooks lose their windows; each entry is erased before its window
    // closes.
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->first->Parent() == app) {
            QPointer<WorkbookWindow> w = it->second;
            it = windows_.erase(it);
            if (w) w->closeFromEngine();
        } else {
            ++it;
        }
    }
}

}  // namespace lorvane::window
