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

void SheetModel::setSheet(Worksheet* sheet) {
    beginResetModel();
    ws_ = sheet;
    measure(rows_, cols_);
    endResetModel();
}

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
        if (!v.recordedColumns(r, first, last) || first > area.col2) continue;
        deepest = r;
        widest = std::max(widest, std::min(last, area.col2));
    }
    // Growing by half at least keeps a run writing row after row from growing the grid (and
    // its headers) once a row; remeasure() trims the spare rows again.
    auto grown = [](int now, int needed, int most) { return needed <= now ? now : std::min(most, std::max(needed, now + now / 2)); };
    if (deepest > 0)
        resizeTo(grown(rows_, deepest + kSpareRows, kMaxRows), grown(cols_, widest + kSpareColumns, kMaxColumns));
    const int r2 = std::min(area.row2, rows_), c2 = std::min(area.col2, cols_);
    if (area.row1 <= r2 && area.col1 <= c2) emit dataChanged(index(area.row1 - 1, area.col1 - 1), index(r2 - 1, c2 - 1));
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

namespace {

// The legacy palette of indexed colours; 64 and 65 are the system's text and background.
const QRgb kIndexed[] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000,
    0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080,
    0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,
    0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, 0x000000, 0xFFFFFF};

QColor applyTint(QColor c, double tint) {
    if (tint == 0.0) return c;
    float h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    l = tint < 0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint;
    return QColor::fromHslF(h, s, std::clamp(l, 0.0f, 1.0f), a);
}

}  // namespace

QColor toQColor(const sheet::Color& c, const sheet::ThemeColors& theme) {
    switch (c.kind) {
    case sheet::Color::Kind::Rgb: return applyTint(QColor::fromRgb(c.value & 0xFFFFFF), c.tint);
    case sheet::Color::Kind::Theme: {
        std::uint32_t rgb = 0;
        if (theme.rgbOf(c.value, rgb)) return applyTint(QColor::fromRgb(rgb), c.tint);
        return {};
    }
    case sheet::Color::Kind::Indexed:
        if (c.value < std::size(kIndexed)) return applyTint(QColor::fromRgb(kIndexed[c.value]), c.tint);
        return {};
    default: return {};
    }
}

// The engine's formatter, the one TEXT() uses too. Date serials are those of the 1900 system
// whatever the workbook's date system (reading converted them), so no offset is added here.
QString formatNumber(double value, const std::string& code, bool /*date1904*/) {
    return QString::fromStdString(sheet::formatNumber(value, code));
}

QString displayText(const SheetView& view, const ShownCell& cell) {
    switch (cell.kind) {
    case Kind::Blank: return {};
    case Kind::Text: return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
    case Kind::Boolean: return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Error: return QString::fromUtf8(errorText(static_cast<ErrorValue>(cell.error)).data());
    case Kind::Number: return formatNumber(cell.number, view.format(cell.style).numberFormat, view.date1904());
    }
    return {};
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && view().shown() && onEdit) f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !onEdit || !view().shown()) return false;
    return onEdit(index.row(), index.column(), value.toString().toStdString());
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    const SheetView v = view();
    if (!v.shown() || !index.isValid()) return {};
    if (role == Qt::EditRole) return QString::fromStdString(textForEditing(ws_->Cells(index.row() + 1, index.column() + 1)));
    const ShownCell cell = v.cell(index.row() + 1, index.column() + 1);
    const std::uint32_t style = cell.style;
    switch (role) {
    case Qt::DisplayRole:
        // A formula the engine cannot calculate shows itself rather than a value that may be stale.
        if (cell.uncalculated) return QString::fromUtf8("=" + std::string(cell.formula));
        return cell.recorded ? displayText(v, cell) : QVariant();
    case Qt::ToolTipRole:
        if (cell.uncalculated) return QStringLiteral("打开到电子表格程序时才会计算");
        return {};
    case StyleRole:
        return style;
    case Qt::FontRole: {
        if (style == 0) return {};
        const auto& f = v.format(style).font;
        QFont font(QString::fromStdString(f.name));
        // The grid's fonts are a little smaller than the sheet's, as the CJK fallback fonts run wide.
        font.setPointSizeF((f.size > 0 ? f.size : 11.0) * 0.82);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setStrikeOut(f.strike);
        font.setUnderline(!f.underline.empty() && f.underline != "none");
        return font;
    }
    case Qt::ForegroundRole: {
        if (cell.uncalculated) return QBrush(QColor(128, 128, 128));
        QColor color = toQColor(v.format(style).font.color, v.theme());
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    case Qt::BackgroundRole: {
        const auto& fill = v.format(style).fill;
        if (fill.pattern == "none" || fill.pattern.empty()) return {};
        QColor color = toQColor(fill.pattern == "solid" ? fill.fg : fill.bg, v.theme());
        if (!color.isValid()) color = toQColor(fill.fg, v.theme());
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const auto& a = v.format(style).alignment;
        int h = Qt::AlignLeft;
        if (a.horizontal == "center" || a.horizontal == "centerContinuous") h = Qt::AlignHCenter;
        else if (a.horizontal == "right") h = Qt::AlignRight;
        else if (a.horizontal == "justify" || a.horizontal == "distributed") h = Qt::AlignJustify;
        else if (a.horizontal.empty() || a.horizontal == "general")
            h = cell.kind == Kind::Number                                  ? Qt::AlignRight
                : cell.kind == Kind::Boolean || cell.kind == Kind::Error ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft;
        int vertical = Qt::AlignBottom;
        if (a.vertical == "center") vertical = Qt::AlignVCenter;
        else if (a.vertical == "top") vertical = Qt::AlignTop;
        return h | vertical;
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(columnLetters(section + 1));
    return section + 1;
}

}  // namespace lorvane::window
