#include "automation/SheetView.h"

#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/SheetData.h"

namespace lorvane {

namespace {

const std::vector<CellRect> kNoMerges;

ShownCell::Kind kindOf(sheet::CellKind k) {
    switch (k) {
    case sheet::CellKind::Number: return ShownCell::Kind::Number;
    case sheet::CellKind::Text: return ShownCell::Kind::Text;
    case sheet::CellKind::Boolean: return ShownCell::Kind::Boolean;
    case sheet::CellKind::Error: return ShownCell::Kind::Error;
    case sheet::CellKind::Blank: break;
    }
    return ShownCell::Kind::Blank;
}

}  // namespace

SheetView::SheetView(const Worksheet* ws) {
    if (!ws || !ws->alive()) return;
    sheet_ = ws->dataOrNull();
    book_ = sheet_ ? &ws->Parent()->data() : nullptr;
    if (!book_) sheet_ = nullptr;
}

ShownCell SheetView::cell(int row, int col) const {
    ShownCell out;
    if (!sheet_) return out;
    const sheet::Cell* c = sheet_->find(row, col);
    if (!c) {
        out.style = sheet_->styleAt(row, col);
        return out;
    }
    out.recorded = true;
    out.style = c->style;
    out.kind = kindOf(c->kind);
    switch (c->kind) {
    case sheet::CellKind::Number:
    case sheet::CellKind::Boolean: out.number = c->number; break;
    case sheet::CellKind::Text: out.text = book_->strings.at(c->text); break;
    case sheet::CellKind::Error: out.error = c->error; break;
    case sheet::CellKind::Blank: break;
    }
    if (c->formula && (c->flags & sheet::FormulaUncalculated)) {
        out.uncalculated = true;
        out.formula = book_->formulaText(c->formula);
    }
    return out;
}

const sheet::CellFormat& SheetView::format(std::uint32_t style) const {
    static const sheet::CellFormat kDefault;
    return book_ ? book_->styles.at(style) : kDefault;
}

const sheet::ThemeColors& SheetView::theme() const {
    static const sheet::ThemeColors kNone;
    return book_ ? book_->theme : kNone;
}

bool SheetView::date1904() const { return book_ && book_->date1904; }

bool SheetView::usedBounds(CellRect& out) const { return sheet_ && sheet_->usedBounds(out); }

const std::vector<CellRect>& SheetView::merges() const { return sheet_ ? sheet_->merges : kNoMerges; }

bool SheetView::recordedColumns(int row, int& first, int& last) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    if (!r || r->cells.empty()) return false;
    first = r->cells.front().col;
    last = r->cells.back().col;
    return true;
}

int SheetView::recordedRows() const { return sheet_ ? sheet_->rowCount() : 0; }
int SheetView::recordedColumnCount() const { return sheet_ ? sheet_->columnRecordCount() : 0; }
double SheetView::defaultRowHeight() const { return sheet_ ? sheet_->defaultRowHeight : 13.5; }
double SheetView::defaultColumnWidth() const { return sheet_ ? sheet_->defaultColumnWidth : 8.43; }

bool SheetView::rowHidden(int row) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    return r && (r->flags & sheet::RowHidden);
}

double SheetView::rowHeight(int row) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    return r ? r->height : 0.0;
}

bool SheetView::columnHidden(int col) const {
    const sheet::ColumnData* c = sheet_ ? sheet_->column(col) : nullptr;
    return c && c->hidden;
}

double SheetView::columnWidth(int col) const {
    const sheet::ColumnData* c = sheet_ ? sheet_->column(col) : nullptr;
    return c ? c->width : sheet::ColumnData::kDefaultWidth;
}

int SheetView::activeRow() const { return sheet_ ? sheet_->activeRow : 1; }
int SheetView::activeColumn() const { return sheet_ ? sheet_->activeColumn : 1; }
int SheetView::frozenRows() const { return sheet_ ? sheet_->frozenRows : 0; }
int SheetView::frozenColumns() const { return sheet_ ? sheet_->frozenColumns : 0; }

}  // namespace lorvane
