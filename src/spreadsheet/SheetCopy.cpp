/*
 * Copies cells, formats, merged areas and whole sheets within one workbook or between two.
 * copyBlock is the core. StyleMapper and TextMapper re-home style and string indices into the
 * target book lazily, each source index at most once. copyRowAndColumnFormats and copyMerges carry
 * the whole-row and whole-column records and the merged areas. Then each target row is rebuilt by
 * a single two-pointer pass over the source band and the target band. The row-based helpers
 * (copyFormatsLeavingOutRows, carryMergesWithRows, takeRowFormats with layRowFormats,
 * packageKeepingRows) rebuild a result sheet from rows taken out of a source. A copy within one
 * sheet that overlaps its source reads from a snapshot.
 */
#include "spreadsheet/SheetCopy.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SheetStructure.h"
#include "spreadsheet/WorkbookFile.h"

namespace lorvane::sheet {

// Within one book the index is returned as is. Otherwise the cache is sized to the source's style
// count on first need, and an entry still at kUnmapped is filled by interning the source format
// into the target's table.
std::uint32_t StyleMapper::map(std::uint32_t style) {
    if (&from_ == &to_) return style;
    if (style >= cache_.size()) cache_.resize(from_.styles.size(), kUnmapped);
    if (cache_[style] == kUnmapped) cache_[style] = to_.styles.intern(from_.styles.at(style));
    return cache_[style];
}

namespace {

bool holdsNothing(const BookData& book) {
    for (const auto& s : book.sheets)
        if (s->rowCount() > 0 || s->columnRecordCount() > 0 || !s->merges.empty()) return false;
    return book.styles.size() == 1;
}

// A workbook made in memory that holds nothing yet takes the default format of the first
// workbook whose formats it receives, as a copy of that workbook's sheet would: the values
// written next to the copied cells then look like them, not like the engine's own default.
void adoptDefaultFormat(const BookData& from, BookData& to) {
    // Skipped for a copy within one book, for a target loaded from a package, when both defaults
    // are already equal, or once the target holds anything.
    if (&from == &to || to.package || from.styles.at(0) == to.styles.at(0) || !holdsNothing(to)) return;
    to.styles.setDefault(from.styles.at(0));
}

// A text of one workbook in another's pool; a long text the pools share, not a copy of it.
std::uint32_t internedText(const BookData& fromBook, std::uint32_t index, BookData& toBook) {
    if (auto* shared = fromBook.strings.sharedAt(index)) return toBook.strings.intern(*shared);
    return toBook.strings.intern(fromBook.strings.at(index));
}

// The texts of one workbook's cells in another's pool, each interned once however many cells hold
// it (the names, departments and titles of a list recur every few rows). A small open-addressed
// table by the source index: it grows with the texts met, not with the source pool.
class TextMapper {
public:
    TextMapper(const BookData& from, BookData& to) : from_(from), to_(to) {}
    std::uint32_t map(std::uint32_t index) {
        if (&from_ == &to_) return index;
        // The table is kept at most half full. The first call grows it from empty to 256 slots.
        // With 256 slots the 128th distinct index still fits ((127 + 1) * 2 = 256), and the 129th
        // doubles the table to 512.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::size_t i = slotFor(index);
        if (slots_[i].from == 0) {
            // Each source index is interned into the target pool once, however many cells hold it.
            slots_[i] = {index + 1, internedText(from_, index, to_)};
            ++used_;
        }
        return slots_[i].to;
    }

private:
    struct Slot {
        // Storing index + 1 lets 0 mark an empty slot while source index 0 stays usable.
        std::uint32_t from = 0;  // source index + 1; 0: empty
        std::uint32_t to = 0;
    };
    std::size_t slotFor(std::uint32_t index) const {
        const std::size_t mask = slots_.size() - 1;
        // The top log2(size) bits of the 64-bit product pick the start slot; with 256 slots shift_
        // is 56, giving 0..255.
        std::size_t i = static_cast<std::size_t>((index * 0x9E3779B97F4A7C15ull) >> shift_);  // the product's high bits
        while (slots_[i].from != 0 && slots_[i].from != index + 1) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 256 : slots_.size() * 2));
        // countr_zero of a power of two is its log2, so shift_ keeps exactly as many high bits as
        // index the new table.
        shift_ = 64 - std::countr_zero(slots_.size());
        for (const Slot& s : old)
            if (s.from != 0) slots_[slotFor(s.from - 1)] = s;
    }
    const BookData& from_;
    BookData& to_;
    std::vector<Slot> slots_;
    // The first grow() sets the real shift, and that always runs before any lookup.
    int shift_ = 64;
    std::size_t used_ = 0;
};

// The value part of a cell carried into another place: texts and formulas re-homed.
void carryValue(const BookData& fromBook, const Cell& src, BookData& toBook, Cell& dst, int dRow, int dCol, bool results,
                TextMapper& texts) {
    dst.kind = src.kind;
    // With results, flags are cleared and no formula is carried, so the cell keeps only the cached
    // text or number.
    dst.flags = results ? 0 : src.flags;
    if (src.kind == CellKind::Text)
        dst.text = texts.map(src.text);
    else
        dst.number = src.number;
    dst.formula = 0;
    if (src.formula && !results) {
        std::string text = fromBook.formulaText(src.formula);
        // Stale when offsetReferences returns true, so that the target recomputes the moved
        // formula.
        if (offsetReferences(text, dRow, dCol)) dst.flags |= FormulaStale;
        dst.formula = toBook.addFormula(std::move(text));
        if (&fromBook != &toBook) dst.flags |= FormulaStale;  // references may name sheets the target lacks
        // needsRecalc is only ever switched on here, never off, so one stale formula is enough to
        // mark the book.
        toBook.needsRecalc = toBook.needsRecalc || (dst.flags & FormulaStale);
    }
}

// The column and style are kept, so the cell keeps its format while losing its value.
void clearValue(Cell& c) {
    c.kind = CellKind::Blank;
    c.formula = 0;
    c.flags = 0;
    c.number = 0.0;
}

// Only a block that spans every column carries row records, and only one that spans every row
// carries column records.
bool spansAllColumns(const CellRect& r) { return r.col1 == 1 && r.col2 == kMaxColumns; }
bool spansAllRows(const CellRect& r) { return r.row1 == 1 && r.row2 == kMaxRows; }

std::pair<const Cell*, const Cell*> band(const std::vector<Cell>& cells, int c1, int c2) {
    // Cells are sorted by column, so two binary searches give the pointer range of columns c1..c2.
    // For example, columns 1, 3 and 7 with c1 = 2 and c2 = 5 give just the cell of column 3.
    auto less = [](const Cell& c, int col) { return c.col < col; };
    auto first = std::lower_bound(cells.begin(), cells.end(), c1, less);
    auto last = std::lower_bound(first, cells.end(), c2 + 1, less);
    return {cells.data() + (first - cells.begin()), cells.data() + (last - cells.begin())};
}

// The format a new cell of the target takes when only values arrive: its row's or column's.
std::uint32_t inheritedStyle(const SheetData& s, int row, int col) {
    // Unlike styleAt, the cell itself is ignored. A row's style counts only with RowCustomFormat
    // set, then comes the column record, then 0.
    if (const RowData* r = s.row(row); r && (r->flags & RowCustomFormat)) return r->style;
    if (const ColumnData* c = s.column(col)) return c->style;
    return 0;
}

void copyRowAndColumnFormats(const SheetData& from, const CellRect& src, SheetData& to, int dRow, int dCol,
                             StyleMapper& styles) {
    // Row records move only when the block spans all columns and no column shift happens.
    if (spansAllColumns(src) && dCol == 0) {
        // The loop runs up to the longer of the two sheets' row counts, so target rows with no
        // source row are reset to height 0, flags 0 and style 0.
        int last = std::max(from.rowCount(), to.rowCount());
        for (int r = src.row1; r <= std::min(src.row2, last); ++r) {
            int tr = r + dRow;
            if (tr < 1 || tr > kMaxRows) continue;
            const RowData* s = from.row(r);
            // Rows absent from both sheets are skipped, so no empty records are created.
            if (!s && !to.row(tr)) continue;
            RowData& t = to.rowForWrite(tr);
            t.height = s ? s->height : 0.0f;
            t.flags = s ? s->flags : 0;
            t.outline = s ? s->outline : 0;
            t.style = s ? styles.map(s->style) : 0;
        }
    }
    if (spansAllRows(src) && dRow == 0) {
        int last = std::max(from.columnRecordCount(), to.columnRecordCount());
        for (int c = src.col1; c <= std::min(src.col2, last); ++c) {
            int tc = c + dCol;
            if (tc < 1 || tc > kMaxColumns) continue;
            const ColumnData* s = from.column(c);
            if (!s && !to.column(tc)) continue;
            // A missing source column becomes a default record, whose style 0 is still mapped, so
            // it takes the target's equal of the source default.
            ColumnData cd = s ? *s : ColumnData{};
            cd.style = styles.map(cd.style);
            to.columnForWrite(tc) = cd;
        }
    }
}

void copyMerges(const SheetData& from, const CellRect& src, SheetData& to, const CellRect& dest, int dRow, int dCol) {
    std::vector<CellRect> moved;
    // Only areas wholly inside the block move, and only if their shifted bottom and right edges
    // stay within the sheet; areas cut by the block edge are not carried.
    for (const CellRect& m : from.merges)
        if (m.row1 >= src.row1 && m.row2 <= src.row2 && m.col1 >= src.col1 && m.col2 <= src.col2 &&
            m.row2 + dRow <= kMaxRows && m.col2 + dCol <= kMaxColumns)
            moved.push_back({m.row1 + dRow, m.col1 + dCol, m.row2 + dRow, m.col2 + dCol});
    // Every target area touching the destination goes before the moved ones are added, so no old
    // area overlaps the pasted cells.
    to.merges.erase(std::remove_if(to.merges.begin(), to.merges.end(), [&](const CellRect& m) { return m.intersects(dest); }),
                    to.merges.end());
    to.merges.insert(to.merges.end(), moved.begin(), moved.end());
}

}  // namespace

void copyBlock(const BookData& fromBook, const SheetData& from, const CellRect& src,
               BookData& toBook, SheetData& to, int destRow, int destCol, unsigned parts) {
    const int dRow = destRow - src.row1, dCol = destCol - src.col1;
    // The destination is clipped at the sheet limits, while dRow and dCol stay the plain offsets
    // from the source's top-left corner.
    const CellRect dest{destRow, destCol, std::min(kMaxRows, src.row2 + dRow), std::min(kMaxColumns, src.col2 + dCol)};
    const bool formats = parts & CopyFormats, values = parts & CopyValues;
    // CopyResults is 5, the values bit plus 4, so it needs both bits; CopyAll (3) leaves `results`
    // false.
    const bool results = (parts & CopyResults) == CopyResults;
    if (formats) adoptDefaultFormat(fromBook, toBook);
    StyleMapper styles(fromBook, toBook);
    TextMapper texts(fromBook, toBook);

    // Copying a block over itself: read the source from a snapshot of its rows.
    std::unique_ptr<SheetData> snapshot;
    const SheetData* source = &from;
    // The snapshot is needed only for the same sheet, an overlapping destination and a real move.
    // It keeps the source rows under their own numbers, the column records and the merges, so
    // reads are unaffected by rows already rewritten.
    if (&from == &to && src.intersects(dest) && (dRow != 0 || dCol != 0)) {
        snapshot = std::make_unique<SheetData>();
        for (int r = src.row1; r <= std::min(src.row2, from.rowCount()); ++r)
            if (const RowData* rd = from.row(r)) snapshot->rowForWrite(r) = *rd;
        for (int c = src.col1; c <= std::min(src.col2, from.columnRecordCount()); ++c) snapshot->columnForWrite(c) = *from.column(c);
        snapshot->merges = from.merges;
        source = snapshot.get();
    }

    // Row and column records are laid before the cell pass, so inheritedStyle below already sees
    // the target's new row and column formats.
    if (formats) {
        copyRowAndColumnFormats(*source, src, to, dRow, dCol, styles);
        copyMerges(*source, src, to, dest, dRow, dCol);
    }

    // Row by row: merge the source band into the target row's cells in one pass.
    const int lastSourceRow = std::min(src.row2, source->rowCount());
    const int lastTargetRow = std::min(dest.row2, to.rowCount());
    // Target rows past the source data are visited too, so they can be cleared or reformatted. For
    // example, source rows 1..100 with only 10 present, dRow 5 and 50 target rows give lastSource
    // 15 and lastTarget 50, so the loop runs rows 6..50.
    const int lastRow = std::max(lastSourceRow + dRow, lastTargetRow);
    std::vector<Cell> merged;
    for (int tr = dest.row1; tr <= lastRow; ++tr) {
        const int r = tr - dRow;
        const Cell *s = nullptr, *sEnd = nullptr;
        if (const RowData* rd = source->row(r)) std::tie(s, sEnd) = band(rd->cells, src.col1, src.col2);
        const RowData* existing = to.row(tr);
        // A row with no source cells in the band and no target cells at all needs no work.
        if (s == sEnd && (!existing || existing->cells.empty())) continue;
        std::vector<Cell> none;
        const std::vector<Cell>& target = existing ? existing->cells : none;
        auto [t, tEnd] = band(target, dest.col1, dest.col2);
        merged.clear();
        merged.reserve(target.size() + static_cast<std::size_t>(sEnd - s));
        // Target cells left of the band are kept as they are; those right of it are appended after
        // the pass.
        merged.insert(merged.end(), target.data(), t);
        while (s != sEnd || t != tEnd) {
            // kMaxColumns + 1 marks an exhausted side. A source cell shifted past the last column
            // also exceeds it, so once both exceed it the pass ends and such source cells are
            // dropped.
            const int sc = s != sEnd ? s->col + dCol : kMaxColumns + 1;
            const int tc = t != tEnd ? t->col : kMaxColumns + 1;
            if (sc > kMaxColumns && tc > kMaxColumns) break;
            Cell cell;
            if (sc < tc) {  // only in the source
                cell.style = formats ? styles.map(s->style) : inheritedStyle(to, tr, sc);
                // A source-only cell is written only if it brings a value (when values are copied)
                // or a style that differs from what the target position inherits (when formats are
                // copied).
                if (!((values && s->holdsValue()) || (formats && cell.style != inheritedStyle(to, tr, sc)))) {
                    ++s;
                    continue;
                }
                cell.col = static_cast<std::uint16_t>(sc);
                if (values) carryValue(fromBook, *s, toBook, cell, dRow, dCol, results, texts);
                ++s;
            } else if (tc < sc) {  // only in the target: takes the source's row/column format, loses its value
                cell = *t;
                // styleAt takes the source position's effective style, falling back to its row or
                // column format, so a target cell over a gap in the source looks like that gap.
                if (formats) cell.style = styles.map(source->styleAt(r, tc - dCol));
                if (values) clearValue(cell);
                ++t;
            } else {
                cell = *t;
                if (formats) cell.style = styles.map(s->style);
                if (values) carryValue(fromBook, *s, toBook, cell, dRow, dCol, results, texts);
                ++s, ++t;
            }
            // A cell in the default format under a formatted row or column needs its record.
            if (cell.holdsValue() || cell.style != inheritedStyle(to, tr, cell.col)) merged.push_back(cell);
        }
        merged.insert(merged.end(), tEnd, target.data() + target.size());
        // The whole row is replaced by the merged vector; rowForWrite adds the row if the target
        // had none.
        to.rowForWrite(tr).cells.assign(merged.begin(), merged.end());
    }
}

void copyFormatsLeavingOutRows(const BookData& fromBook, const SheetData& from, BookData& toBook, SheetData& to,
                               int at, int count) {
    // Row and column formats and merges come from the whole sheet without offset. Rows inside the
    // deleted range still get row records here, but deleteRows removes them at the end.
    const CellRect whole{1, 1, kMaxRows, kMaxColumns};
    adoptDefaultFormat(fromBook, toBook);
    StyleMapper styles(fromBook, toBook);
    copyRowAndColumnFormats(from, whole, to, 0, 0, styles);
    copyMerges(from, whole, to, whole, 0, 0);
    for (int r = 1; r <= from.rowCount(); ++r) {
        // Rows at..at+count-1 get no cell records at all.
        if (r >= at && r - at < count) continue;  // deleted below anyway
        const RowData* rd = from.row(r);
        if (!rd) continue;
        // Only cells whose format differs from their row's or column's need a record.
        std::size_t styled = 0;
        // A first pass counts the records needed, so the row's vector is reserved exactly and rows
        // needing none are skipped.
        for (const Cell& c : rd->cells) styled += styles.map(c.style) != inheritedStyle(to, r, c.col);
        if (styled == 0) continue;
        std::vector<Cell> cells;
        cells.reserve(styled);
        for (const Cell& c : rd->cells) {
            Cell cell;
            cell.col = c.col;
            cell.style = styles.map(c.style);
            if (cell.style != inheritedStyle(to, r, c.col)) cells.push_back(cell);
        }
        to.rowForWrite(r).cells = std::move(cells);
    }
    // Deleting last moves the rows below up and shrinks or drops merges as deleteRows does.
    to.deleteRows(at, count);
}

namespace {

// Blocks that continue each other in both sheets are one block: an area may span them.
std::vector<RowsMoved> joinedBlocks(std::vector<RowsMoved> moves) {
    // Empty or negative blocks go first, and the rest are sorted by target row. A block starting
    // right where the previous one ends in both sheets extends it: {row 1, source 10, count 3}
    // followed by {row 4, source 13, count 2} becomes {row 1, source 10, count 5}, while {row 4,
    // source 20} stays separate.
    std::erase_if(moves, [](const RowsMoved& m) { return m.count <= 0; });
    std::sort(moves.begin(), moves.end(), [](const RowsMoved& a, const RowsMoved& b) { return a.row < b.row; });
    std::vector<RowsMoved> out;
    for (const RowsMoved& m : moves) {
        if (!out.empty() && m.row == out.back().row + out.back().count &&
            m.sourceRow == out.back().sourceRow + out.back().count) {
            out.back().count += m.count;
            continue;
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace

void carryMergesWithRows(const SheetData& from, SheetData& to, std::vector<RowsMoved> moves) {
    std::vector<RowsMoved> bySource = joinedBlocks(std::move(moves));
    // Re-sorted by source row so that upper_bound can find the block holding an area's first row.
    std::sort(bySource.begin(), bySource.end(),
              [](const RowsMoved& a, const RowsMoved& b) { return a.sourceRow < b.sourceRow; });

    std::vector<CellRect> carried;
    for (const CellRect& m : from.merges) {
        // The block holding the area's first row must hold its last one too.
        auto after = std::upper_bound(bySource.begin(), bySource.end(), m.row1,
                                      [](int row, const RowsMoved& b) { return row < b.sourceRow; });
        if (after == bySource.begin()) continue;
        // The last block starting at or above m.row1 is the only one that can hold that row. The
        // area is kept only if its last row lies within the same block.
        const RowsMoved& b = *std::prev(after);
        if (m.row2 > b.sourceRow + b.count - 1) continue;
        const int shift = b.row - b.sourceRow;
        if (m.row2 + shift > kMaxRows || m.row1 + shift < 1) continue;
        // Only rows shift, by the block's target-minus-source offset. A block at row 20 from
        // source 5 with count 10 moves an area on rows 6..8 to 21..23, while an area on rows
        // 12..16 goes.
        carried.push_back({m.row1 + shift, m.col1, m.row2 + shift, m.col2});
    }
    // All previous areas of `to` are replaced.
    to.merges = std::move(carried);
}

TakenRowFormats takeRowFormats(const BookData& fromBook, const SheetData& from, const std::vector<int>& rows, int columns) {
    TakenRowFormats taken;
    // A negative column count is taken as 0.
    taken.columns = std::max(0, columns);
    taken.cells.reserve(rows.size() * static_cast<std::size_t>(taken.columns));
    taken.rows.reserve(rows.size());
    // Each source style enters the palette once, on first use, and `slot` remembers its palette
    // position by source index.
    std::vector<std::uint32_t> slot(fromBook.styles.size(), 0xFFFFFFFFu);  // source index -> palette
    auto paletteIndex = [&](std::uint32_t style) {
        if (slot[style] == 0xFFFFFFFFu) {
            slot[style] = static_cast<std::uint32_t>(taken.palette.size());
            taken.palette.push_back(fromBook.styles.at(style));
        }
        return slot[style];
    };
    constexpr std::uint8_t kCarried = RowHidden | RowCustomHeight | RowCustomFormat | RowThickTop | RowThickBottom;
    for (int r : rows) {
        TakenRowFormats::Look look;
        // A row without a record keeps the default look, but still adds one Look and `columns`
        // cells, so `cells` stays rows × columns.
        if (const RowData* rd = from.row(r)) {
            look.height = rd->height;
            // Only the carried flag bits are kept, and the row format is taken only when
            // RowCustomFormat says it applies.
            look.flags = rd->flags & kCarried;
            if (rd->flags & RowCustomFormat) look.style = paletteIndex(rd->style);
        }
        taken.rows.push_back(look);
        // styleAt gives each position's effective style (cell, then row, then column), so gaps
        // come over looking as they did.
        for (int c = 1; c <= taken.columns; ++c) taken.cells.push_back(paletteIndex(from.styleAt(r, c)));
    }
    return taken;
}

void layRowFormats(const TakenRowFormats& formats, BookData& toBook, SheetData& to, int firstRow) {
    std::vector<std::uint32_t> mapped;
    mapped.reserve(formats.palette.size());
    // Each palette format is interned into the target once, and the cells then index `mapped`.
    for (const CellFormat& f : formats.palette) mapped.push_back(toBook.styles.intern(f));
    // Rows past the sheet end are left out: with firstRow = kMaxRows - 1 and five taken rows, only
    // two are laid.
    const int count = std::min(static_cast<int>(formats.rows.size()), kMaxRows - firstRow + 1);
    for (int i = 0; i < count; ++i) {
        const int row = firstRow + i;
        const TakenRowFormats::Look& look = formats.rows[static_cast<std::size_t>(i)];
        RowData& rd = to.rowForWrite(row);
        rd.height = look.height;
        rd.flags = static_cast<std::uint8_t>((rd.flags & RowCollapsed) | look.flags);  // the outline stays put
        rd.style = (look.flags & RowCustomFormat) ? mapped[look.style] : 0;
        const std::uint32_t* styles = formats.cells.data() + static_cast<std::size_t>(i) * formats.columns;
        for (int c = 1; c <= formats.columns; ++c) {
            const std::uint32_t style = mapped[styles[c - 1]];
            // Existing cells take the style directly. A missing cell is created only when the
            // style differs from what the row, whose format is already set above, or the column
            // gives.
            if (Cell* cell = to.find(row, c)) cell->style = style;
            else if (style != inheritedStyle(to, row, c)) to.touch(row, c).style = style;
        }
    }
}

std::shared_ptr<SheetPackage> packageKeepingRows(const BookData& fromBook, const SheetData& source, BookData& toBook,
                                                 const std::vector<RowsMoved>& kept, int lastRow) {
    if (!source.package) return nullptr;
    // The copy is shifted on its own, in a workbook of its own: nothing else points into it.
    BookData scratch;
    // The scratch book holds just this sheet, so shiftSheetStructure moves nothing but the copied
    // package.
    SheetData& alone = *scratch.sheets.emplace_back(std::make_unique<SheetData>());
    alone.name = source.name;
    alone.package = copiedSheetPackage(source, fromBook, toBook);
    alone.package->cellExtras.clear();  // markers of cells whose values arrive as values
    lastRow = std::clamp(lastRow, 0, kMaxRows);
    // Indexed by row number, so index 0 stays unused.
    std::vector<char> keep(static_cast<std::size_t>(lastRow) + 1, 0);
    for (const RowsMoved& m : kept)
        for (int r = std::max(1, m.sourceRow); r < m.sourceRow + m.count && r <= lastRow; ++r) keep[static_cast<std::size_t>(r)] = 1;
    // Bottom up, so that the rows still to delete keep their numbers.
    for (int r = lastRow; r >= 1;) {
        if (keep[static_cast<std::size_t>(r)]) {
            --r;
            continue;
        }
        const int last = r;
        while (r >= 1 && !keep[static_cast<std::size_t>(r)]) --r;
        shiftSheetStructure(scratch, alone, StructureEdit::rows(r + 1, -(last - r)));
    }
    return alone.package;
}

// The target sheet is new and empty, so copyBlock never needs its overlap snapshot. The
// whole-sheet block with CopyAll carries cells, row and column records and merges, and the package
// follows.
std::unique_ptr<SheetData> copySheet(const BookData& fromBook, const SheetData& src, BookData& toBook) {
    auto copy = std::make_unique<SheetData>();
    copy->name = src.name;
    copy->visibility = src.visibility;
    copy->defaultRowHeight = src.defaultRowHeight;
    copy->defaultColumnWidth = src.defaultColumnWidth;
    copy->activeRow = src.activeRow;
    copy->activeColumn = src.activeColumn;
    copy->frozenRows = src.frozenRows;
    copy->frozenColumns = src.frozenColumns;
    copyBlock(fromBook, src, CellRect{1, 1, kMaxRows, kMaxColumns}, toBook, *copy, 1, 1, CopyAll);
    copy->package = copiedSheetPackage(src, fromBook, toBook);
    return copy;
}

}  // namespace lorvane::sheet
