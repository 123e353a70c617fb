#pragma once
// One worksheet of a workbook in the object model. The object stays valid after Delete;
// every call then fails with an automation error instead of touching freed memory.
#include <memory>
#include <string>
#include <vector>

#include "automation/Range.h"
#include "automation/RowFormats.h"
#include "automation/TakenCells.h"

namespace lorvane {

namespace sheet {
class SheetData;
}
class Workbook;

// What an operation on a sheet changed, as the application's observer is told.
enum class SheetChange {
    Cells,   // values, formulas or formats of cells
    Layout,  // rows or columns moved, merges, column widths and row heights
};

class Worksheet {
public:
    Worksheet(Workbook* book, sheet::SheetData* data) : book_(book), data_(data) {}

    Workbook* Parent() const { return book_; }
    const std::string& Name() const;
    // Refused names (empty, over 31 characters, one of : \ / ? * [ ], a leading or trailing
    // apostrophe, or taken by another sheet in any letter case) fail with error 1004.
    void SetName(const std::string& name);
    int Index() const;  // 1-based tab position
    void Activate();
    void Select() { Activate(); }
    // With DisplayAlerts on, asks first; returns false when the user declined.
    bool Delete();
    // A copy in a new workbook, which becomes the active workbook.
    Workbook* Copy();
    // A copy after `after` (in this or another workbook), named "name (2)" or the next free number.
    Worksheet* CopyAfter(Worksheet* after);
    Worksheet* CopyBefore(Worksheet* before);
    bool Visible() const;
    void SetVisible(bool visible);
    // For this empty sheet: the same as source.Cells.Copy, Range("A1").PasteSpecial
    // xlPasteFormats and deleting the rows firstRow..firstRow+count-1, without making the rows
    // that go. Not empty: fails with error 1004.
    void PasteFormatsLeavingOutRows(Worksheet& source, int firstRow, int count);
    // For a result sheet whose rows were taken from blocks of rows of `source` (titles, data
    // rows, footer) under formats pasted row for row: its merged areas become the source's areas
    // whose rows all arrived together in one block, where they now are; every other area is
    // unmerged, so no value that arrived with other rows is hidden.
    void CarryMergesWithRows(Worksheet& source, const std::vector<RowsMoved>& moves);
    // The formats rows `rows` show in columns 1..columns, with each row's height and hidden
    // state; LayRowFormats lays them on consecutive rows from `firstRow` of this or another
    // sheet, so that rows moved by their values keep their own look.
    // For a result sheet of another workbook holding the rows of `source` in the blocks `moves`,
    // in their order, of its rows 1..lastRow: everything of the source that is not cells (pictures,
    // charts, comments, rules, validations, hyperlinks, tables, views, print settings), anchored
    // where those rows now are, as a copy of the source would be after its other rows were deleted.
    void CarrySheetPartsWithRows(Worksheet& source, const std::vector<RowsMoved>& moves, int lastRow);
    RowFormats FormatsOfRows(const std::vector<int>& rows, int columns);
    void LayRowFormats(const RowFormats& formats, int firstRow);
    // The cells of `area` as they are now; LayCells puts them back exactly, whatever was
    // written there since (merged areas and sizes are not part of it).
    TakenCells TakeCells(const CellRect& area);
    void LayCells(const TakenCells& taken);

    Range UsedRange();
    Range Cells() { return Range(this, CellRect{1, 1, kMaxRows, kMaxColumns}); }
    Range Cells(int row, int col);
    Range GetRange(const std::string& reference);  // Range("a1"), Range("C5:D9")
    Range GetRange(const Range& first, const Range& last);
    Range Rows() { return Range(this, CellRect{1, 1, kMaxRows, kMaxColumns}, Range::View::Rows); }
    Range Columns() { return Range(this, CellRect{1, 1, kMaxRows, kMaxColumns}, Range::View::Columns); }
    Range Rows(int i);
    Range Columns(int i);

    bool alive() const { return data_ != nullptr; }
    // The engine's storage; throws when the sheet was deleted.
    sheet::SheetData& data() const;
    sheet::SheetData* dataOrNull() const;
    void detach() { data_ = nullptr; }

private:
    // A copy of this sheet for `targetBook`, named "name (2)" there when its name is taken.
    std::unique_ptr<sheet::SheetData> namedCopy(Workbook& targetBook);

    Workbook* book_;
    sheet::SheetData* data_;
};

}  // namespace lorvane
