#pragma once
// Copying cells, formats and whole sheets, within a workbook or into another one. Formats are
// re-mapped into the target workbook's style table, texts into its string pool.
#include <memory>
#include <vector>

#include "spreadsheet/BookData.h"

namespace lorvane::sheet {

// Maps format indices of one workbook to equal formats of another (identity within one book).
// The default format too: a cell in the source's default looks the same in the target, whose
// default may be another font.
class StyleMapper {
public:
    StyleMapper(const BookData& from, BookData& to) : from_(from), to_(to) {}
    std::uint32_t map(std::uint32_t style);

private:
    static constexpr std::uint32_t kUnmapped = 0xFFFFFFFFu;
    const BookData& from_;
    BookData& to_;
    std::vector<std::uint32_t> cache_;  // by source index
};

// CopyResults: values only, formulas replaced by their cached results.
enum CopyParts : unsigned { CopyValues = 1, CopyFormats = 2, CopyAll = 3, CopyResults = 5 };

// Copies the block `src` of sheet `from` so that its top-left cell lands on (destRow, destCol)
// of sheet `to`. Formats include merged areas inside the block, and the heights and formats
// of whole rows (when the block spans whole rows) and widths of whole columns likewise.
// Source and target may be the same sheet, overlapping.
void copyBlock(const BookData& fromBook, const SheetData& from, const CellRect& src,
               BookData& toBook, SheetData& to, int destRow, int destCol, unsigned parts);

// The formats of the whole of `from` pasted into the empty sheet `to` (copyBlock of the whole
// sheet with CopyFormats), then rows at..at+count-1 of `to` deleted, the rows below moving up.
// The same result without ever making the cells of the rows that go: a trimmed copy of a long
// sheet's formats costs only the rows it keeps.
void copyFormatsLeavingOutRows(const BookData& fromBook, const SheetData& from, BookData& toBook, SheetData& to,
                               int at, int count);

// The merged areas of a result `to` whose rows a run took from `from` in blocks (titles, data
// rows, footer) under formats pasted row for row: exactly the areas of `from` whose rows all
// arrived together in one unbroken block, where they now are. Any other area (pasted over rows
// that now hold other rows' values, stretched by inserts, or over rows from elsewhere) goes,
// so that no value is hidden. Blocks must not share target rows.
void carryMergesWithRows(const SheetData& from, SheetData& to, std::vector<RowsMoved> moves);

// The formats some rows of a sheet show (each cell's of columns 1..columns, and each row's
// height, hidden state and row format), taken to be laid on other rows, of this or another
// workbook: a row moved by values keeps its own look instead of the look of the row it lands on.
// The formats are kept as formats, not indices, so the source may be closed before they are laid.
struct TakenRowFormats {
    struct Look {
        float height = 0.0f;
        std::uint8_t flags = 0;
        std::uint32_t style = 0;  // the row format, into `palette`
    };
    int columns = 0;
    std::vector<CellFormat> palette;     // each distinct format once
    std::vector<std::uint32_t> cells;    // rows × columns, into `palette`
    std::vector<Look> rows;
};
TakenRowFormats takeRowFormats(const BookData& fromBook, const SheetData& from, const std::vector<int>& rows, int columns);
// Lays taken formats on consecutive rows of `to` from `firstRow`.
void layRowFormats(const TakenRowFormats& formats, BookData& toBook, SheetData& to, int firstRow);

// Everything of `source` that is not cells (drawings, comments and notes, conditional formats,
// validations, hyperlinks, tables, views and print settings) for a result sheet in `toBook`
// that holds the source rows of the blocks `kept`, in order, of its rows 1..lastRow: as a copy
// of the sheet would be after the other rows of 1..lastRow were deleted. Rows below lastRow
// follow the last block. Null when the source has nothing but cells.
std::shared_ptr<SheetPackage> packageKeepingRows(const BookData& fromBook, const SheetData& source, BookData& toBook,
                                                 const std::vector<RowsMoved>& kept, int lastRow);

// A full copy of a sheet for workbook `to` (which may be `from`), named like the source.
std::unique_ptr<SheetData> copySheet(const BookData& fromBook, const SheetData& src, BookData& toBook);

}  // namespace lorvane::sheet
