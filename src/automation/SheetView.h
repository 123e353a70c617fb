#pragma once
// A read-only view of one sheet as it shows: each cell's value and format, the sizes and
// visibility of rows and columns, merged areas, the active cell. The workbook window reads
// through it and never through the engine's storage. A view is cheap to make and holds no
// more than the sheet does: made over a sheet that is gone, it shows an empty sheet.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/CellAddress.h"

namespace lorvane {

class Worksheet;

namespace sheet {
class SheetData;
struct BookData;
}  // namespace sheet

// One cell as it shows.
struct ShownCell {
    enum class Kind { Blank, Number, Text, Boolean, Error } kind = Kind::Blank;
    double number = 0;        // Number; Boolean as 1 or 0
    std::string_view text;    // Text (valid while the workbook is unchanged)
    int error = 0;            // Error: its ErrorValue code
    std::uint32_t style = 0;  // the format it shows: its own, else its row's, else its column's
    bool recorded = false;    // the sheet holds a record for it (which may be blank)
    // A formula the engine cannot calculate (its text, without "="): the value is not current.
    bool uncalculated = false;
    std::string_view formula;
};

// A colour as shown, 0xRRGGBB (theme, palette and tint resolved); none for automatic.
using ShownColor = std::optional<std::uint32_t>;

// One edge of a cell's border.
struct ShownEdge {
    enum class Line : std::uint8_t {
        None, Thin, Medium, Thick, Double, Hair, Dotted, Dashed, MediumDashed,
        DashDot, MediumDashDot, DashDotDot, MediumDashDotDot, SlantDashDot
    } line = Line::None;
    ShownColor color;
};

// A cell format as it shows. Its texts point into the workbook (valid while it is unchanged).
struct ShownFormat {
    enum class Horizontal : std::uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
    enum class Vertical : std::uint8_t { Bottom, Center, Top, Justify, Distributed };
    std::string_view numberFormat = "General";
    std::string_view fontName;
    double fontSize = 11.0;  // points
    bool bold = false, italic = false, strike = false, underline = false;
    ShownColor fontColor;
    ShownColor fillColor;    // none: no fill
    Horizontal horizontal = Horizontal::General;
    Vertical vertical = Vertical::Bottom;
    ShownEdge left, right, top, bottom;
};

// The RGB of a palette index (64 and 65: the system's text and background); none past its end.
ShownColor paletteColor(std::uint32_t index);
// `rgb` lightened (tint > 0) or darkened (tint < 0) in HSL, as spreadsheets apply tints.
std::uint32_t tinted(std::uint32_t rgb, double tint);

class SheetView {
public:
    explicit SheetView(const Worksheet* sheet);
    // Whether a sheet is there to show.
    bool shown() const { return sheet_ != nullptr; }

    ShownCell cell(int row, int col) const;
    // The format of a style index as it shows; the default format when there is no sheet.
    ShownFormat format(std::uint32_t style) const;
    bool date1904() const;

    // The rectangle of the cells holding a value or a format of their own; false when none.
    bool usedBounds(CellRect& out) const;
    const std::vector<CellRect>& merges() const;
    // The first and last column of row `row` that hold a record; false when none.
    bool recordedColumns(int row, int& first, int& last) const;

    // Rows and columns that have sizes or visibility of their own: 1..recordedRows() and
    // 1..recordedColumnCount(); the others show the defaults.
    int recordedRows() const;
    int recordedColumnCount() const;
    double defaultRowHeight() const;    // points
    double defaultColumnWidth() const;  // characters
    bool rowHidden(int row) const;
    double rowHeight(int row) const;    // points; 0: the default
    bool columnHidden(int col) const;
    double columnWidth(int col) const;  // characters; negative: the default

    int activeRow() const;
    int activeColumn() const;
    // The rows at the top and columns at the left that the file keeps in view.
    int frozenRows() const;
    int frozenColumns() const;

private:
    const sheet::SheetData* sheet_ = nullptr;
    const sheet::BookData* book_ = nullptr;
};

}  // namespace lorvane
