/*
 * Helpers for the two summaries that measure a source sheet, copy its rows into a VariantArray,
 * and shape the summary sheet from the first data sheet. A caller measures each sheet with
 * measureSourceSheet, reads the rows, and then shapes the summary. pasteFormatsFor, placeFooter
 * and carryFirstSheetMerges share the same footerStart arithmetic, so they agree on where the
 * footer lands at rows+1. sourceColumnsOf parses the 添加来源列 choice that addSourceColumns later
 * applies.
 */
#include "summarize/SummaryTable.h"

#include <algorithm>

#include "automation/Constants.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "base/Utf8.h"
#include "runs/SheetScans.h"
#include "summarize/SummarizeRequest.h"

namespace lorvane::summarize {

SheetMeasure measureSourceSheet(Worksheet& ws, const runs::TableLayout& layout) {
    SheetMeasure m;
    const CellRect used = ws.UsedRange().rect();
    m.usedRows = used.row2;
    // Example: a used range ending at row 50 with 2 footer rows gives bottom 48, and the search
    // for data starts there.
    const int bottom = used.row2 - layout.footerRows;
    // Columns past the used range hold nothing: a typed maximum costs what the sheet holds.
    m.lastColumn = std::min(layout.maxColumns, used.col2);
    // With no typed maximum, lastColumn starts at min(0, col2), which is 0, and grows to the
    // widest title row that lies inside the used range.
    if (layout.maxColumns == 0)
        for (int t = 1; t <= std::min(layout.titleRows, used.row2); ++t)
            m.lastColumn = std::max(m.lastColumn, runs::lastColumnInRow(ws, t));
    if (layout.keyColumn == 0) {
        m.lastRow = runs::lastFilledRow(ws, bottom, layout.titleRows, m.lastColumn);
    } else {
        // Scans upward and stops at the first non-empty key cell. If none is found, lastRow stays
        // 0, which hasData reports as no data.
        for (int r = bottom; r > layout.titleRows && m.lastRow == 0; --r)
            if (!runs::isEmptyText(ws.Cells(r, layout.keyColumn).Value())) m.lastRow = r;
    }
    return m;
}

void readRows(Worksheet& ws, int firstRow, int lastRow, int columns, VariantArray& block, int at) {
    // A slice at a time, each one walk over its stored cells rather than a look-up per cell;
    // slices, so that a long sheet is never held twice.
    constexpr int kSliceRows = 4096;
    // For rows 1..10000 the slices are 1–4096, 4097–8192 and 8193–10000 (1808 rows). `at` keeps
    // counting across slices.
    for (int top = firstRow; top <= lastRow; top += kSliceRows) {
        const int rows = std::min(kSliceRows, lastRow - top + 1);
        VariantArray slice = ws.Cells(top, 1).Resize(rows, columns).Values();
        for (int i = 1; i <= rows; ++i, ++at)
            for (int c = 1; c <= columns; ++c) block(at, c) = std::move(slice(i, c));
    }
}

void readRowsInto(Worksheet& ws, int firstRow, int lastRow, const std::vector<int>& target, VariantArray& block) {
    // target[0] is never read: source column j goes to target[j] for j from 1. Each cell is a
    // separate look-up.
    for (int r = firstRow, at = 1; r <= lastRow; ++r, ++at)
        for (std::size_t j = 1; j < target.size(); ++j) block(at, target[j]) = ws.Cells(r, static_cast<int>(j)).Value();
}

void pasteFormatsFor(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows, int rows) {
    first.Cells().Copy();
    summary.GetRange("a1").PasteSpecial(xlPasteFormats);
    // footerStart counts the first sheet's rows above its footer. With 20 used rows and 2 footer
    // rows it is 18. For rows = 30, 12 rows are inserted at titleRows+2, which pushes the footer
    // formats to row 31. For rows = 10, 8 rows are deleted.
    const int footerStart = firstUsedRows - layout.footerRows;
    if (rows > footerStart)
        summary.Rows(layout.titleRows + 2).Resize(rows - footerStart, 1).EntireRow().Insert();
    else if (rows < footerStart)
        summary.Rows(layout.titleRows + 1).Resize(footerStart - rows, 1).EntireRow().Delete();
}

void placeFooter(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows, int rows) {
    if (layout.footerRows <= 0) return;
    const int footerStart = firstUsedRows - layout.footerRows;
    Range below = summary.Rows(rows + 1).Resize(layout.footerRows, 1).EntireRow();
    // The same condition as in carryFirstSheetMerges, so merges follow only a footer that was
    // copied.
    if (layout.keep && footerStart >= 0) first.Rows(footerStart + 1).Resize(layout.footerRows, 1).EntireRow().Copy(below);
    else below.Delete();
}

void carryFirstSheetMerges(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows,
                           int firstRows, int rows) {
    const int footerStart = firstUsedRows - layout.footerRows;
    std::vector<RowsMoved> moves{{1, 1, firstRows}};
    if (layout.footerRows > 0 && layout.keep && footerStart >= 0) moves.push_back({footerStart + 1, rows + 1, layout.footerRows});
    summary.CarryMergesWithRows(first, moves);
}

std::optional<std::string> sourceColumnsOf(const std::string& text, bool bookToo, SourceColumns& out) {
    out = SourceColumns{};
    // out is reset first, so an empty text or kNoSource leaves both flags false with no message. A
    // caller tells success from choice by out, not by the return value.
    if (text.empty() || text == kNoSource) return std::nullopt;
    if (text == kSourceSheet) out.sheet = true;
    else if (bookToo && text == kSourceBook) out.book = true;
    else if (bookToo && text == kSourceBoth) out.book = out.sheet = true;
    else
        return "添加来源列“" + echoedText(text) + "”不对：请选择" +
               (bookToo ? std::string("“不添加”、“来源工作簿”、“来源工作表”或“来源工作簿和来源工作表”！")
                        : std::string("“不添加”或“来源工作表”！"));
    return std::nullopt;
}

void addSourceColumns(Worksheet& summary, const SourceColumns& which, int titleRows, const std::vector<RowSource>& sources) {
    const int k = which.count();
    if (k == 0) return;
    summary.Cells(1, 1).Resize(1, k).EntireColumn().Insert();
    if (titleRows > 0) {
        // After the insert, the old header cell sits at column k+1. Its formats are reused for the
        // new header cells.
        summary.Cells(titleRows, k + 1).Copy();
        for (int c = 1; c <= k; ++c) summary.Cells(titleRows, c).PasteSpecial(xlPasteFormats);
        VariantArray titles(1, k);
        int c = 1;
        if (which.book) titles(1, c++) = Variant(kSourceBook);
        if (which.sheet) titles(1, c) = Variant(kSourceSheet);
        summary.Cells(titleRows, 1).PasteValues(titles);
    }
    for (const RowSource& s : sources) {
        // Clamping below the titles keeps a source that starts in the title rows from overwriting
        // them.
        const int first = std::max(s.firstRow, titleRows + 1);
        if (s.lastRow < first) continue;
        VariantArray names(s.lastRow - first + 1, k);
        const Variant book(s.book), sheet(s.sheet);
        for (int r = 1; r <= names.rows(); ++r) {
            int c = 1;
            if (which.book) names(r, c++) = book;
            if (which.sheet) names(r, c) = sheet;
        }
        summary.Cells(first, 1).PasteValues(names);
    }
    // The centred block runs from below the titles to the last source's lastRow. With titleRows 2
    // and a last row of 40, that is rows 3..40.
    if (!sources.empty() && sources.back().lastRow > titleRows) {
        Range data = summary.Cells(titleRows + 1, 1).Resize(sources.back().lastRow - titleRows, k);
        data.SetHorizontalAlignment(xlCenter);
        data.SetVerticalAlignment(xlCenter);
    }
}

}  // namespace lorvane::summarize
