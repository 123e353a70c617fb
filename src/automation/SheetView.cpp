/*
 * Turns the engine's stored sheet and workbook data into the display structs the grid draws from:
 * cell values, resolved formats, row and column sizes, merges and the active cell. Colours are
 * resolved from RGB, theme or palette references, then tinted through an HSL round trip done in
 * 16-bit channels with float arithmetic. A SheetView captures the sheet and book pointers once, at
 * construction. Every accessor then falls back to a fixed default when there is no sheet, so
 * callers never need to check shown() first.
 */
#include "automation/SheetView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/SheetData.h"

namespace lorvane {

namespace {

// Returned by reference when there is no sheet, so merges() can hand out a const reference that
// outlives the call.
const std::vector<CellRect> kNoMerges;

// Any kind not listed, Blank included, reaches the final return and shows as Blank.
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

// The legacy palette of indexed colours; 64 and 65 are the system's text and background.
constexpr std::uint32_t kPalette[] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000,
    0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080,
    0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,
    0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, 0x000000, 0xFFFFFF};

// HSL with 16-bit channels and float arithmetic, rounded as the grid's toolkit rounds: tinted
// colours come out as they did when the toolkit converted them.
constexpr int kChannel = 0xFFFF;
// Equal to kChannel. Hues never exceed 36000 hundredths, so this value cannot collide with a real
// hue.
constexpr int kNoHue = 0xFFFF;

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(float v) { return v >= 0.0f ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.5f); }
// Relative comparison: the difference may be at most one hundred-thousandth of the smaller
// magnitude, so zero equals only zero.
bool nearlyEqual(float a, float b) { return std::abs(a - b) * 100000.f <= std::min(std::abs(a), std::abs(b)); }

struct Hsl {
    int hue = kNoHue;  // hundredths of a degree; kNoHue for greys
    int saturation = 0, lightness = 0;
};

Hsl toHsl(std::uint32_t rgb) {
    const float r = static_cast<float>(((rgb >> 16) & 0xFF) * 0x101) / kChannel;
    const float g = static_cast<float>(((rgb >> 8) & 0xFF) * 0x101) / kChannel;
    const float b = static_cast<float>((rgb & 0xFF) * 0x101) / kChannel;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float delta = max - min, sum = max + min, lightness = 0.5f * sum;
    Hsl out;
    out.lightness = rounded(lightness * kChannel);
    // A grey keeps saturation 0 and hue kNoHue, which toRgb reads as a grey.
    if (std::abs(delta) <= 0.00001f) return out;
    out.saturation = rounded((lightness < 0.5f ? delta / sum : delta / (2.0f - sum)) * kChannel);
    // The hue sector is picked by which channel is the maximum, with red tested first, then green,
    // then blue when channels tie.
    float hue = nearlyEqual(r, max) ? (g - b) / delta : nearlyEqual(g, max) ? 2.0f + (b - r) / delta : 4.0f + (r - g) / delta;
    hue *= 60.0f;
    // Negative hues, from the red sector when blue exceeds green, wrap into 0..360.
    if (hue < 0.0f) hue += 360.0f;
    out.hue = rounded(hue * 100.0f);
    return out;
}

// Inverse of toHsl. Greys and zero lightness skip the hue math, and a hue of exactly 36000 is
// treated as 0. Each channel samples the hue at an offset of plus a third, zero, or minus a third,
// wrapped into 0..1.
std::uint32_t toRgb(const Hsl& c) {
    int channel[3];
    if (c.saturation == 0 || c.hue == kNoHue) {
        channel[0] = channel[1] = channel[2] = c.lightness;
    } else if (c.lightness == 0) {
        channel[0] = channel[1] = channel[2] = 0;
    } else {
        const float h = c.hue == 36000 ? 0.0f : static_cast<float>(c.hue) / 36000.0f;
        const float s = static_cast<float>(c.saturation) / kChannel, l = static_cast<float>(c.lightness) / kChannel;
        const float high = l < 0.5f ? l * (1.0f + s) : l + s - l * s, low = 2.0f * l - high;
        const float part[3] = {h + 1.0f / 3.0f, h, h - 1.0f / 3.0f};
        for (int i = 0; i < 3; ++i) {
            float t = part[i];
            if (t < 0.0f) t += 1.0f;
            else if (t > 1.0f) t -= 1.0f;
            const float six = t * 6.0f;
            float v = low;
            if (six < 1.0f) v = low + (high - low) * six;
            else if (t * 2.0f < 1.0f) v = high;
            else if (t * 3.0f < 2.0f) v = low + (high - low) * (2.0f / 3.0f - t) * 6.0f;
            channel[i] = rounded(v * kChannel);
            if (channel[i] == 1) channel[i] = 0;
        }
    }
    // Converts 16 bits back to 8 with rounding: 65535 gives (65535+128)/257 = 255, and 32768 gives
    // 128.
    auto eight = [](int v) { return static_cast<std::uint32_t>((v + 128) / 257); };
    return eight(channel[0]) << 16 | eight(channel[1]) << 8 | eight(channel[2]);
}

// RGB values are masked to 24 bits; a theme index the theme cannot resolve, or an index past the
// palette, gives none. None and Auto give none. Every colour that does resolve then has its tint
// applied.
ShownColor resolved(const sheet::Color& c, const sheet::ThemeColors& theme) {
    std::uint32_t rgb = 0;
    switch (c.kind) {
    case sheet::Color::Kind::Rgb: rgb = c.value & 0xFFFFFF; break;
    case sheet::Color::Kind::Theme:
        if (!theme.rgbOf(c.value, rgb)) return std::nullopt;
        break;
    case sheet::Color::Kind::Indexed: {
        const ShownColor p = paletteColor(c.value);
        if (!p) return std::nullopt;
        rgb = *p;
        break;
    }
    case sheet::Color::Kind::None:
    case sheet::Color::Kind::Auto: return std::nullopt;
    }
    return tinted(rgb, c.tint);
}

// The colour a fill shows in the grid: a solid fill its pattern colour, others their
// background, else their pattern colour.
ShownColor fillColor(const sheet::Fill& fill, const sheet::ThemeColors& theme) {
    // An empty or "none" pattern means no fill at all, so fillColor is empty.
    if (fill.pattern.empty() || fill.pattern == "none") return std::nullopt;
    // Only a solid fill takes fg first. Any other pattern prefers bg and falls back to fg when bg
    // does not resolve.
    const ShownColor first = resolved(fill.pattern == "solid" ? fill.fg : fill.bg, theme);
    return first ? first : resolved(fill.fg, theme);
}

// Empty or "general" shows as General. Any other string this code does not list, "left" included,
// shows as Left.
ShownFormat::Horizontal horizontalOf(std::string_view a) {
    using H = ShownFormat::Horizontal;
    if (a.empty() || a == "general") return H::General;
    if (a == "center") return H::Center;
    if (a == "right") return H::Right;
    if (a == "fill") return H::Fill;
    if (a == "justify") return H::Justify;
    if (a == "centerContinuous") return H::CenterAcross;
    if (a == "distributed") return H::Distributed;
    return H::Left;
}

// Empty or unknown vertical alignment shows as Bottom.
ShownFormat::Vertical verticalOf(std::string_view a) {
    using V = ShownFormat::Vertical;
    if (a == "center") return V::Center;
    if (a == "top") return V::Top;
    if (a == "justify") return V::Justify;
    if (a == "distributed") return V::Distributed;
    return V::Bottom;
}

ShownEdge::Line lineOf(std::string_view style) {
    using L = ShownEdge::Line;
    // Searched linearly; the first matching name wins.
    static constexpr std::pair<std::string_view, L> kLines[] = {
        {"thin", L::Thin}, {"medium", L::Medium}, {"thick", L::Thick}, {"double", L::Double}, {"hair", L::Hair},
        {"dotted", L::Dotted}, {"dashed", L::Dashed}, {"mediumDashed", L::MediumDashed}, {"dashDot", L::DashDot},
        {"mediumDashDot", L::MediumDashDot}, {"dashDotDot", L::DashDotDot}, {"mediumDashDotDot", L::MediumDashDotDot},
        {"slantDashDot", L::SlantDashDot}};
    if (style.empty() || style == "none") return L::None;
    for (const auto& [name, line] : kLines)
        if (name == style) return line;
    return L::Thin;  // a style this program does not know still draws a line
}

// A colour is resolved only for a drawn line, so a None edge always has an empty colour.
ShownEdge edgeOf(const sheet::BorderEdge& e, const sheet::ThemeColors& theme) {
    ShownEdge out;
    out.line = lineOf(e.style);
    if (out.line != ShownEdge::Line::None) out.color = resolved(e.color, theme);
    return out;
}

// Number format and font name are copied as views into `f`. That is why a ShownFormat's texts last
// only as long as the style they came from.
ShownFormat shownFormat(const sheet::CellFormat& f, const sheet::ThemeColors& theme) {
    ShownFormat out;
    out.numberFormat = f.numberFormat;
    out.fontName = f.font.name;
    out.fontSize = f.font.size;
    out.bold = f.font.bold;
    out.italic = f.font.italic;
    out.strike = f.font.strike;
    // Any underline value other than empty or "none" counts as underlined.
    out.underline = !f.font.underline.empty() && f.font.underline != "none";
    out.fontColor = resolved(f.font.color, theme);
    out.fillColor = fillColor(f.fill, theme);
    out.horizontal = horizontalOf(f.alignment.horizontal);
    out.vertical = verticalOf(f.alignment.vertical);
    out.left = edgeOf(f.border.left, theme);
    out.right = edgeOf(f.border.right, theme);
    out.top = edgeOf(f.border.top, theme);
    out.bottom = edgeOf(f.border.bottom, theme);
    return out;
}

}  // namespace

ShownColor paletteColor(std::uint32_t index) {
    // An index past the table gives none rather than reading out of bounds.
    if (index >= std::size(kPalette)) return std::nullopt;
    return kPalette[index];
}

// Hue and saturation are kept and only lightness moves. A negative tint scales toward black, and a
// positive tint moves toward white by l*(1-t)+t. Examples: l=0.5 with tint 0.4 gives 0.7, and with
// tint -0.25 gives 0.375. The result is clamped to 0..1.
std::uint32_t tinted(std::uint32_t rgb, double tint) {
    rgb &= 0xFFFFFF;
    // A zero tint skips the HSL round trip, so untinted colours come back exactly.
    if (tint == 0.0) return rgb;
    Hsl c = toHsl(rgb);
    float l = static_cast<float>(c.lightness) / kChannel;
    l = static_cast<float>(tint < 0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint);
    c.lightness = rounded(std::clamp(l, 0.0f, 1.0f) * kChannel);
    return toRgb(c);
}

SheetView::SheetView(const Worksheet* ws) {
    // With no sheet, or one no longer alive, the view stays empty and every accessor returns its
    // default.
    if (!ws || !ws->alive()) return;
    sheet_ = ws->dataOrNull();
    book_ = sheet_ ? &ws->Parent()->data() : nullptr;
    // Keeps the rule that sheet_ is set only when book_ is. cell() relies on this when it reads
    // strings and formulas from book_.
    if (!book_) sheet_ = nullptr;
}

ShownCell SheetView::cell(int row, int col) const {
    ShownCell out;
    if (!sheet_) return out;
    const sheet::Cell* c = sheet_->find(row, col);
    // With no record, the cell stays Blank with recorded false. Its style still comes from
    // styleAt, so formats of unrecorded cells show.
    if (!c) {
        out.style = sheet_->styleAt(row, col);
        return out;
    }
    out.recorded = true;
    out.style = c->style;
    out.kind = kindOf(c->kind);
    switch (c->kind) {
    case sheet::CellKind::Number:
    // A boolean carries its value in `number`.
    case sheet::CellKind::Boolean: out.number = c->number; break;
    case sheet::CellKind::Text: out.text = book_->strings.at(c->text); break;
    case sheet::CellKind::Error: out.error = c->error; break;
    case sheet::CellKind::Blank: break;
    }
    // The formula text is filled only when the value is marked uncalculated. Otherwise `formula`
    // stays empty.
    if (c->formula && (c->flags & sheet::FormulaUncalculated)) {
        out.uncalculated = true;
        out.formula = book_->formulaText(c->formula);
    }
    return out;
}

ShownFormat SheetView::format(std::uint32_t style) const {
    // Function-local statics give the no-book case a default format whose texts stay valid.
    static const sheet::CellFormat kDefault;
    static const sheet::ThemeColors kTheme;
    return book_ ? shownFormat(book_->styles.at(style), book_->theme) : shownFormat(kDefault, kTheme);
}

bool SheetView::date1904() const { return book_ && book_->date1904; }

bool SheetView::usedBounds(CellRect& out) const { return sheet_ && sheet_->usedBounds(out); }

const std::vector<CellRect>& SheetView::merges() const { return sheet_ ? sheet_->merges : kNoMerges; }

// Takes the first and last records of the row's cell list as its first and last columns.
bool SheetView::recordedColumns(int row, int& first, int& last) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    if (!r || r->cells.empty()) return false;
    first = r->cells.front().col;
    last = r->cells.back().col;
    return true;
}

int SheetView::recordedRows() const { return sheet_ ? sheet_->rowCount() : 0; }
int SheetView::recordedColumnCount() const { return sheet_ ? sheet_->columnRecordCount() : 0; }
// Defaults used when there is no sheet: 13.5 points of height and 8.43 characters of width.
double SheetView::defaultRowHeight() const { return sheet_ ? sheet_->defaultRowHeight : 13.5; }
double SheetView::defaultColumnWidth() const { return sheet_ ? sheet_->defaultColumnWidth : 8.43; }

bool SheetView::rowHidden(int row) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    return r && (r->flags & sheet::RowHidden);
}

double SheetView::rowHeight(int row) const {
    const sheet::RowData* r = sheet_ ? sheet_->row(row) : nullptr;
    // An unrecorded row reports 0, which callers read as the default height.
    return r ? r->height : 0.0;
}

bool SheetView::columnHidden(int col) const {
    const sheet::ColumnData* c = sheet_ ? sheet_->column(col) : nullptr;
    return c && c->hidden;
}

double SheetView::columnWidth(int col) const {
    const sheet::ColumnData* c = sheet_ ? sheet_->column(col) : nullptr;
    // An unrecorded column reports ColumnData's default width marker.
    return c ? c->width : sheet::ColumnData::kDefaultWidth;
}

// With no sheet, the active cell is row 1, column 1 and nothing is frozen.
int SheetView::activeRow() const { return sheet_ ? sheet_->activeRow : 1; }
int SheetView::activeColumn() const { return sheet_ ? sheet_->activeColumn : 1; }
int SheetView::frozenRows() const { return sheet_ ? sheet_->frozenRows : 0; }
int SheetView::frozenColumns() const { return sheet_ ? sheet_->frozenColumns : 0; }

}  // namespace lorvane
