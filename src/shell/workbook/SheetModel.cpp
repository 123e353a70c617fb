/*
 * Serves one worksheet to Qt views lazily. Each data() call builds a SheetView over the held
 * Worksheet, reads the one cell asked for, and maps its value, format, colours and alignment to Qt
 * roles. The row and column counts come from the used bounds and merges plus spare room. setSheet
 * resets the model, remeasure grows or shrinks the ends, and cellsChanged only grows before
 * signalling the changed cells. Edits leave through onEdit, and flags and setData both need it to
 * be set.
 */
#include "shell/workbook/SheetModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <cmath>
#include <cstring>

#include "base/CellAddress.h"
#include "automation/Conversions.h"
#include "automation/TypedInput.h"
#include "automation/Variant.h"
#include "automation/Worksheet.h"
#include "spreadsheet/NumberFormat.h"

namespace lorvane::window {

using Kind = ShownCell::Kind;

// Rows and columns the grid shows beyond the used cells, and at least.
constexpr int kSpareRows = 50, kSpareColumns = 5, kMinRows = 100, kMinColumns = 26;

// The model is reset rather than resized, since every cell may differ. Measuring inside the reset
// means views see the new counts at endResetModel.
void SheetModel::setSheet(Worksheet* sheet) {
    beginResetModel();
    ws_ = sheet;
    measure(rows_, cols_);
    endResetModel();
}

// The counts reach the last used cell and the furthest merge, plus spare room, no lower than the
// minimum and no higher than the sheet limit. For example, data to row 30 gives max(80, 100) = 100
// rows, data to row 400 gives 450 rows, and data to column 30 gives 35 columns.
void SheetModel::measure(int& rows, int& cols) const {
    int usedRows = 0, usedCols = 0;
    CellRect bounds;
    const SheetView v = view();
    if (v.usedBounds(bounds)) {
        usedRows = bounds.row2;
        usedCols = bounds.col2;
    }
    for (const auto& m : v.merges()) {
        usedRows = std::max(usedRows, m.row2);
        usedCols = std::max(usedCols, m.col2);
    }
    rows = std::min(kMaxRows, std::max(usedRows + kSpareRows, kMinRows));
    cols = std::min(kMaxColumns, std::max(usedCols + kSpareColumns, kMinColumns));
}

void SheetModel::remeasure() {
    int rows, cols;
    measure(rows, cols);
    resizeTo(rows, cols);
}

// Rows and columns are inserted or removed only at the end, so existing indexes keep their place.
void SheetModel::resizeTo(int rows, int cols) {
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (cols > cols_) {
        beginInsertColumns({}, cols_, cols - 1);
        cols_ = cols;
        endInsertColumns();
    } else if (cols < cols_) {
        beginRemoveColumns({}, cols, cols_ - 1);
        cols_ = cols;
        endRemoveColumns();
    }
}

void SheetModel::cellsChanged(const CellRect& area) {
    const SheetView v = view();
    if (!v.shown()) return;
    // Only rows with a record can hold something, and a row's last cell is its widest: the
    // cost follows the rows of the change, not the size of the sheet.
    const int lastRow = std::min(area.row2, v.recordedRows());
    int widest = 0, deepest = 0;
    for (int r = area.row1; r <= lastRow; ++r) {
        int first = 0, last = 0;
        // A row whose recorded cells all start right of the area holds nothing the change reaches.
        // The widest column counted is capped at the area's right edge.
        if (!v.recordedColumns(r, first, last) || first > area.col2) continue;
        deepest = r;
        widest = std::max(widest, std::min(last, area.col2));
    }
    // Growing by half at least keeps a run writing row after row from growing the grid (and
    // its headers) once a row; remeasure() trims the spare rows again.
    auto grown = [](int now, int needed, int most) { return needed <= now ? now : std::min(most, std::max(needed, now + now / 2)); };
    // Example: with 100 rows, a write reaching row 60 needs 110, so the grid grows to max(110,
    // 150) = 150 rows. A need within the current count leaves it as it is, and the sheet limit
    // caps the growth.
    if (deepest > 0)
        resizeTo(grown(rows_, deepest + kSpareRows, kMaxRows), grown(cols_, widest + kSpareColumns, kMaxColumns));
    // Only the part of the area inside the grid is repainted. An area wholly beyond the grid emits
    // nothing.
    const int r2 = std::min(area.row2, rows_), c2 = std::min(area.col2, cols_);
    if (area.row1 <= r2 && area.col1 <= c2) emit dataChanged(index(area.row1 - 1, area.col1 - 1), index(r2 - 1, c2 - 1));
}

// The table is flat: any valid parent has no children.
int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QColor toQColor(const ShownColor& c) { return c ? QColor::fromRgb(*c) : QColor(); }

// The engine's formatter, the one TEXT() uses too. Date serials are those of the 1900 system
// whatever the workbook's date system (reading converted them), so no offset is added here.
QString formatNumber(double value, std::string_view code, bool /*date1904*/) {
    return QString::fromStdString(sheet::formatNumber(value, code));
}

QString displayText(const SheetView& view, const ShownCell& cell) {
    switch (cell.kind) {
    case Kind::Blank: return {};
    case Kind::Text: return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
    // Any nonzero number counts as TRUE.
    case Kind::Boolean: return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Error: return QString::fromUtf8(errorText(static_cast<ErrorValue>(cell.error)).data());
    case Kind::Number: return formatNumber(cell.number, view.format(cell.style).numberFormat, view.date1904());
    }
    return {};
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A cell is editable only while a sheet is shown and onEdit is set, so a model without a
    // handler never opens an editor.
    if (index.isValid() && view().shown() && onEdit) f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !onEdit || !view().shown()) return false;
    // The text goes out as typed, with 0-based coordinates. The handler's result tells the view
    // whether the edit was taken.
    return onEdit(index.row(), index.column(), value.toString().toStdString());
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    const SheetView v = view();
    if (!v.shown() || !index.isValid()) return {};
    // The editor is filled from the worksheet's cell object through textForEditing, not from the
    // shown view's formatted text.
    if (role == Qt::EditRole) return QString::fromStdString(textForEditing(ws_->Cells(index.row() + 1, index.column() + 1)));
    const ShownCell cell = v.cell(index.row() + 1, index.column() + 1);
    const std::uint32_t style = cell.style;
    switch (role) {
    case Qt::DisplayRole:
        // A formula the engine cannot calculate shows itself rather than a value that may be stale.
        if (cell.uncalculated) return QString::fromUtf8("=" + std::string(cell.formula));
        // Cells with no record show nothing, so the spare rows cost no formatting.
        return cell.recorded ? displayText(v, cell) : QVariant();
    case Qt::ToolTipRole:
        if (cell.uncalculated) return QStringLiteral("打开到电子表格程序时才会计算");
        return {};
    case StyleRole:
        return style;
    case Qt::FontRole: {
        // Style 0 returns no font, so the cell keeps the view's own font.
        if (style == 0) return {};
        const ShownFormat f = v.format(style);
        QFont font(QString::fromUtf8(f.fontName.data(), static_cast<qsizetype>(f.fontName.size())));
        // The grid's fonts are a little smaller than the sheet's, as the CJK fallback fonts run wide.
        font.setPointSizeF((f.fontSize > 0 ? f.fontSize : 11.0) * 0.82);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setStrikeOut(f.strike);
        font.setUnderline(f.underline);
        return font;
    }
    case Qt::ForegroundRole: {
        // An uncalculated formula is greyed, whatever the cell's font colour.
        if (cell.uncalculated) return QBrush(QColor(128, 128, 128));
        const ShownColor color = v.format(style).fontColor;
        return color ? QVariant(QBrush(toQColor(color))) : QVariant();
    }
    case Qt::BackgroundRole: {
        const ShownColor color = v.format(style).fillColor;
        return color ? QVariant(QBrush(toQColor(color))) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        using H = ShownFormat::Horizontal;
        using V = ShownFormat::Vertical;
        const ShownFormat f = v.format(style);
        // Left and Fill keep this left alignment. General aligns by type: numbers right, booleans
        // and errors centred, text left.
        int h = Qt::AlignLeft;
        switch (f.horizontal) {
        case H::Center:
        case H::CenterAcross: h = Qt::AlignHCenter; break;
        case H::Right: h = Qt::AlignRight; break;
        case H::Justify:
        case H::Distributed: h = Qt::AlignJustify; break;
        case H::General:
            h = cell.kind == Kind::Number                                  ? Qt::AlignRight
                : cell.kind == Kind::Boolean || cell.kind == Kind::Error ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft;
            break;
        case H::Left:
        case H::Fill: break;
        }
        // Any vertical setting other than Center or Top sits at the bottom.
        const int vertical = f.vertical == V::Center ? Qt::AlignVCenter : f.vertical == V::Top ? Qt::AlignTop : Qt::AlignBottom;
        return h | vertical;
    }
    default:
        return {};
    }
}

// Columns are named by columnLetters of the 1-based column, and rows by their 1-based number.
// Other roles return nothing, which leaves them to the view's defaults.
QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(columnLetters(section + 1));
    return section + 1;
}

}  // namespace lorvane::window
