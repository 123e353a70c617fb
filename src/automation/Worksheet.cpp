/*
 * Implements the worksheet object-model calls over the engine's sheet::SheetData, reaching the
 * storage through data(), which fails once the sheet was detached and parses a sheet still waiting
 * to be parsed. Calls that change a sheet first update the SheetData, then report through the
 * owning Workbook (changed or sheetListChanged), which marks the book modified and tells the
 * observer. Renaming and deleting parse every sheet first so that formulas and defined names
 * across the book can be rewritten. The copy calls build a SheetData with sheet::copySheet and
 * hand it to a workbook through adopt or insertSheet. The range factories check positions against
 * kMaxRows and kMaxColumns and return Range objects bound to this sheet.
 */
#include "automation/Worksheet.h"

#include <algorithm>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "automation/EngineErrors.h"
#include "automation/CellValues.h"
#include "automation/SheetNames.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/CopiedFeatures.h"
#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/SheetCopy.h"
#include "spreadsheet/WorkbookFile.h"
#include "base/Utf8.h"

namespace lorvane {

sheet::SheetData& Worksheet::data() const {
    if (!data_) throw AutomationError(errc::kObjectGone, "该工作表已被删除或其工作簿已关闭，无法再使用。");
    // A sheet whose parsing was put off is parsed on its first access, so each caller of data()
    // sees the sheet's full contents.
    if (data_->parsePending) engineCall([&] { sheet::ensureSheetParsed(book_->data(), *data_); });
    return *data_;
}

// Unlike data(), a detached sheet gives nullptr here instead of an error, while a sheet still
// pending is parsed just the same.
sheet::SheetData* Worksheet::dataOrNull() const {
    if (data_ && data_->parsePending) engineCall([&] { sheet::ensureSheetParsed(book_->data(), *data_); });
    return data_;
}

const std::string& Worksheet::Name() const { return data().name; }

void Worksheet::SetName(const std::string& name) {
    auto& d = data();
    // The comparison is exact, so a change of letter case only goes on; Find ignores case and then
    // returns this sheet, which the other != this test lets through, e.g. "Sheet1" to "SHEET1".
    if (name == d.name) return;
    if (std::string problem = sheetNameProblem(name); !problem.empty())
        throw AutomationError(errc::kMethodFailed, "无法将工作表命名为“" + echoedText(name) + "”：" + problem);
    if (Worksheet* other = book_->GetSheets().Find(name); other && other != this)
        throw AutomationError(errc::kMethodFailed, "无法将工作表命名为“" + echoedText(name) + "”：该名称已被同一工作簿中的其他工作表使用（不区分大小写）。");
    // Formulas that name this sheet follow the new name, in sheets not parsed yet too.
    auto& book = book_->data();
    engineCall([&] { sheet::ensureAllSheetsParsed(book); });
    // References are rewritten while d.name still holds the old name, since the assignment below
    // comes after; doing it the other way round would search formulas for the new name.
    for (auto& f : book.formulas) sheet::renameSheetReferences(f, d.name, name);
    for (auto& n : book.names) sheet::renameSheetReferences(n.formula, d.name, name);
    sheet::renameSheetInCharts(book, d.name, name);
    d.name = name;
    book_->sheetListChanged();
}

// indexOf counts from 0, so the first tab gives 1.
int Worksheet::Index() const { return book_->data().indexOf(&data()) + 1; }

void Worksheet::Activate() {
    auto& d = data();
    // activeSheet holds the 0-based position, the same counting insertSheet uses.
    book_->data().activeSheet = book_->data().indexOf(&d);
    book_->Activate();
    if (auto* o = book_->Parent()->observer()) o->sheetActivated(this);
}

bool Worksheet::Visible() const { return data().visibility == sheet::SheetData::Visibility::Visible; }

void Worksheet::SetVisible(bool visible) {
    auto& d = data();
    if (!visible) {
        int shown = 0;
        for (auto& s : book_->data().sheets)
            if (s->visibility == sheet::SheetData::Visibility::Visible) ++shown;
        // Hiding the only visible sheet fails, while hiding one already hidden is allowed: with
        // two sheets and one shown, shown is 1, so hiding the shown sheet throws.
        if (shown <= 1 && Visible()) throw AutomationError(errc::kMethodFailed, "工作簿至少要有一个可见的工作表。");
    }
    d.visibility = visible ? sheet::SheetData::Visibility::Visible : sheet::SheetData::Visibility::Hidden;
    book_->sheetListChanged();
}

void Worksheet::PasteFormatsLeavingOutRows(Worksheet& source, int firstRow, int count) {
    auto& d = data();
    CellRect used;
    // The target counts as empty only with no used cells, no row or column records and no merged
    // areas.
    if (d.usedBounds(used) || d.rowCount() > 0 || d.columnRecordCount() > 0 || !d.merges.empty())
        throw AutomationError(errc::kMethodFailed, "只能把格式粘贴到空白的工作表中。");
    if (firstRow < 1 || firstRow > kMaxRows || count < 0)
        throw AutomationError(errc::kMethodFailed, "要去掉的行超出工作表范围。");
    // The count is cut back to the rows that exist from firstRow on: firstRow = kMaxRows - 1 with
    // count 5 leaves count 2.
    count = std::min(count, kMaxRows - firstRow + 1);
    sheet::copyFormatsLeavingOutRows(source.book_->data(), source.data(), book_->data(), d, firstRow, count);
    // The rules go with the formats, and shrink with the rows left out.
    sheet::copyRangeRules(source.book_->data(), source.data(), CellRect{1, 1, kMaxRows, kMaxColumns}, book_->data(), d, 0, 0);
    // With count 0 no rows are left out, so the formulas keep their places.
    if (count > 0) shiftFormulas(book_->data(), d, true, firstRow, -count);
    book_->changed(this, CellRect{1, 1, kMaxRows, kMaxColumns}, SheetChange::Layout);
}

bool Worksheet::Delete() {
    auto& d = data();
    auto& book = book_->data();
    int visible = 0;
    for (auto& s : book.sheets)
        if (s->visibility == sheet::SheetData::Visibility::Visible) ++visible;
    // A book keeps at least two sheets before one can go, and the only visible sheet cannot be
    // deleted.
    if (book.sheets.size() <= 1 || (visible <= 1 && Visible()))
        throw AutomationError(errc::kMethodFailed, "无法删除工作表“" + d.name + "”：工作簿至少要保留一个可见的工作表。");
    Application* app = book_->Parent();
    // Declining returns false before anything in the book has changed.
    if (app->DisplayAlerts() && !app->alerts().confirmDeleteSheet(d.name)) return false;
    // References from other sheets to this one can no longer be resolved.
    engineCall([&] { sheet::ensureAllSheetsParsed(book); });
    for (auto& f : book.formulas)
        if (sheet::renameSheetReferences(f, d.name, "")) book.needsRecalc = true;
    for (auto& n : book.names) sheet::renameSheetReferences(n.formula, d.name, "");
    // The clipboard is cleared before removal whenever its source is this sheet.
    if (app->clipboard() && app->clipboard()->sheet == this) app->clearClipboard();
    book_->removeSheet(this);
    return true;
}

Workbook* Worksheet::Copy() {
    auto& d = data();
    Application* app = book_->Parent();
    auto target = std::make_unique<sheet::BookData>();
    // The new book takes the source's default style and date system, so copied formats and date
    // serials read the same there.
    target->styles.setDefault(book_->data().styles.at(0));
    target->date1904 = book_->data().date1904;
    target->sheets.push_back(engineCall([&] { return sheet::copySheet(book_->data(), d, *target); }));
    // The copy is made visible even when the source was hidden.
    target->sheets.back()->visibility = sheet::SheetData::Visibility::Visible;
    // The counter lives on the application's Workbooks, so each copied book gets a new number.
    std::string name = "工作簿" + std::to_string(++app->Workbooks().newCounter_);
    Workbook* book = app->Workbooks().adopt(std::make_unique<Workbook>(app, std::move(target), name));
    // touch() marks the new book as holding unsaved changes.
    book->touch();
    return book;
}

std::unique_ptr<sheet::SheetData> Worksheet::namedCopy(Workbook& targetBook) {
    auto copy = engineCall([&] { return sheet::copySheet(book_->data(), data(), targetBook.data()); });
    // The copy is renamed only on a clash in the target book: copying "Data" into a book that
    // already holds "Data" takes nextCopyName("Data").
    if (targetBook.GetSheets().Find(copy->name)) {
        copy->name = targetBook.nextCopyName(data().name);
        // The charts it carries plot the copy, as they plotted the original.
        if (copy->package) sheet::renameSheetInCharts(*copy->package, data().name, copy->name);
    }
    return copy;
}

Worksheet* Worksheet::CopyAfter(Worksheet* after) {
    if (!after) throw AutomationError(errc::kInvalidCall, "无效的参数：没有给出复制到哪个工作表之后。");
    Workbook* targetBook = after->Parent();
    auto copy = namedCopy(*targetBook);
    // Index() is 1-based and insertSheet 0-based, so after's Index() is the slot just past it:
    // with after at tab 2 the copy lands at 0-based 2, the third tab.
    Worksheet* ws = targetBook->insertSheet(std::move(copy), after->Index());
    ws->Activate();
    return ws;
}

Worksheet* Worksheet::CopyBefore(Worksheet* before) {
    if (!before) throw AutomationError(errc::kInvalidCall, "无效的参数：没有给出复制到哪个工作表之前。");
    Workbook* targetBook = before->Parent();
    auto copy = namedCopy(*targetBook);
    // Index() - 1 is before's own 0-based slot, so the copy takes its place and pushes it one tab
    // right.
    Worksheet* ws = targetBook->insertSheet(std::move(copy), before->Index() - 1);
    ws->Activate();
    return ws;
}

void Worksheet::CarryMergesWithRows(Worksheet& source, const std::vector<RowsMoved>& moves) {
    sheet::carryMergesWithRows(source.data(), data(), moves);
    book_->changed(this, CellRect{1, 1, kMaxRows, kMaxColumns}, SheetChange::Layout);
}

void Worksheet::CarrySheetPartsWithRows(Worksheet& source, const std::vector<RowsMoved>& moves, int lastRow) {
    if (source.book_ == book_) throw AutomationError(errc::kMethodFailed, "只能把工作表的图片和批注带到另一个工作簿中。");
    auto package = engineCall(
        [&] { return sheet::packageKeepingRows(source.book_->data(), source.data(), book_->data(), moves, lastRow); });
    // A null package means there is nothing to carry; the sheet stays as it was and no change is
    // reported.
    if (!package) return;
    // The charts it carries plot this sheet, as they plotted the source.
    sheet::renameSheetInCharts(*package, source.Name(), Name());
    data().package = std::move(package);
    book_->changed(this, CellRect{1, 1, kMaxRows, kMaxColumns}, SheetChange::Layout);
}

RowFormats Worksheet::FormatsOfRows(const std::vector<int>& rows, int columns) {
    for (int r : rows)
        if (r < 1 || r > kMaxRows) throw AutomationError(errc::kMethodFailed, "要取格式的行超出工作表范围。");
    // Out-of-range rows throw, while columns are clamped into 0..kMaxColumns.
    columns = std::clamp(columns, 0, kMaxColumns);
    // The const shared snapshot lets copies of RowFormats share one set of taken formats.
    return RowFormats(std::make_shared<const sheet::TakenRowFormats>(
        sheet::takeRowFormats(book_->data(), data(), rows, columns)));
}

void Worksheet::LayRowFormats(const RowFormats& formats, int firstRow) {
    if (!formats.taken()) return;
    if (firstRow < 1 || firstRow > kMaxRows) throw AutomationError(errc::kMethodFailed, "放置格式的行超出工作表范围。");
    sheet::layRowFormats(*formats.taken(), book_->data(), data(), firstRow);
    book_->changed(this, CellRect{1, 1, kMaxRows, kMaxColumns}, SheetChange::Layout);
}

TakenCells Worksheet::TakeCells(const CellRect& area) {
    // The corners must already be in order and inside the sheet; they are not swapped, unlike in
    // parseReference.
    if (area.row1 < 1 || area.col1 < 1 || area.row1 > area.row2 || area.col1 > area.col2 || area.row2 > kMaxRows ||
        area.col2 > kMaxColumns)
        throw AutomationError(errc::kMethodFailed, "要取的单元格超出工作表范围。");
    return TakenCells(std::make_shared<const sheet::CellBlock>(data().takeBlock(area)));
}

void Worksheet::LayCells(const TakenCells& taken) {
    if (!taken.block()) return;
    data().layBlock(*taken.block());
    // Only the block's own area is reported, as a change of cells.
    book_->changed(this, taken.block()->area);
}

Range Worksheet::UsedRange() {
    CellRect r;
    // An empty sheet gives A1.
    if (!data().usedBounds(r)) r = CellRect{1, 1, 1, 1};
    return Range(this, r);
}

Range Worksheet::Cells(int row, int col) {
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        throw AutomationError(errc::kMethodFailed, "单元格位置超出工作表范围：第 " + std::to_string(row) + " 行，第 " + std::to_string(col) + " 列。");
    // Called for its effect: a deleted sheet throws and a pending sheet is parsed before the Range
    // is made.
    data();
    return Range(this, CellRect{row, col, row, col});
}

Range Worksheet::GetRange(const std::string& reference) {
    CellRect r;
    if (!parseReference(reference, r))
        throw AutomationError(errc::kMethodFailed, "“" + echoedText(reference) + "”不是有效的单元格引用。");
    data();
    return Range(this, r);
}

Range Worksheet::GetRange(const Range& first, const Range& last) {
    CellRect a = first.rect(), b = last.rect();
    // The bounding box of both: B5 with A2:C3 gives {2,1,5,3}, that is A2:C5.
    return Range(this, CellRect{std::min(a.row1, b.row1), std::min(a.col1, b.col1), std::max(a.row2, b.row2), std::max(a.col2, b.col2)});
}

Range Worksheet::Rows(int i) {
    if (i < 1 || i > kMaxRows) throw AutomationError(errc::kMethodFailed, "行号超出工作表范围：" + std::to_string(i));
    return Range(this, CellRect{i, 1, i, kMaxColumns}, Range::View::Rows);
}

Range Worksheet::Columns(int i) {
    if (i < 1 || i > kMaxColumns) throw AutomationError(errc::kMethodFailed, "列号超出工作表范围：" + std::to_string(i));
    return Range(this, CellRect{1, i, kMaxRows, i}, Range::View::Columns);
}

}  // namespace lorvane
