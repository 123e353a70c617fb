#pragma once
// What both summaries share: measuring a source sheet (its last column and last data row over
// the sheet's real bounds) and laying out the summary sheet from the first data sheet's formats.
#include <optional>
#include <string>
#include <vector>

#include "automation/Variant.h"
#include "runs/TableLayout.h"

namespace lorvane {
class Worksheet;
}

namespace lorvane::summarize {

// A source sheet as the summaries measure it.
struct SheetMeasure {
    int usedRows = 0;    // last row of the used range
    int lastColumn = 0;  // 最大列数, or the widest title row; never past the used range
    int lastRow = 0;     // last data row; at most the title rows when the sheet has no data
    bool hasData(const runs::TableLayout& layout) const { return lastRow > layout.titleRows; }
};

// Bottom = the used range's last row less the footer rows; the last row from the key column's
// lowest filled cell, or without a key column the lowest filled cell of columns 1..lastColumn.
SheetMeasure measureSourceSheet(Worksheet& ws, const runs::TableLayout& layout);

// Reads rows firstRow..lastRow, columns 1..columns, of `ws` into `block` from its row `at`.
void readRows(Worksheet& ws, int firstRow, int lastRow, int columns, VariantArray& block, int at);

// The same, each column j of `ws` into column target[j] of `block` (by header).
void readRowsInto(Worksheet& ws, int firstRow, int lastRow, const std::vector<int>& target, VariantArray& block);

// The first data sheet's formats pasted onto the empty `summary`, with its footer formats moved
// to just below `rows` collected rows (one block insert or delete); `firstUsedRows` is the
// first data sheet's last used row.
void pasteFormatsFor(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows, int rows);

// Below the `rows` written rows: the first data sheet's footer (values and formats) when kept,
// else the footer formats carried over are deleted.
void placeFooter(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows, int rows);

// The merged areas of the summary follow their rows: those of the first data sheet's rows
// 1..firstRows (its titles and data, in place) and of its footer when kept; areas over rows
// that came from other sheets, or stretched by the row inserts, are unmerged.
// The source columns put in front of a summary's data: the workbook's name, the sheet's name.
struct SourceColumns {
    bool book = false;
    bool sheet = false;
    int count() const { return (book ? 1 : 0) + (sheet ? 1 : 0); }
};

// 添加来源列 as typed: nothing on an item the summary does not offer (`bookToo` false: the summary
// of one workbook names sheets only), else the message.
std::optional<std::string> sourceColumnsOf(const std::string& text, bool bookToo, SourceColumns& out);

// The summary rows firstRow..lastRow came from workbook `book`, sheet `sheet`.
struct RowSource {
    int firstRow = 0, lastRow = 0;
    std::string book, sheet;
};

// Inserts the source columns at A of `summary` (everything moves right) and names each data row's
// source; the header row (the last title row) gets "来源工作簿" / "来源工作表" in its own format.
void addSourceColumns(Worksheet& summary, const SourceColumns& which, int titleRows, const std::vector<RowSource>& sources);

void carryFirstSheetMerges(Worksheet& first, Worksheet& summary, const runs::TableLayout& layout, int firstUsedRows,
                           int firstRows, int rows);

}  // namespace lorvane::summarize
