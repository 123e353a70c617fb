#include "compare/CompareTables.h"

#include <algorithm>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/Conversions.h"
#include "automation/Range.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "runs/ResultRows.h"
#include "runs/RunProgress.h"
#include "runs/RunFrame.h"
#include "runs/SheetScans.h"
#include "runs/UiService.h"
#include "runs/MemoryBudget.h"

namespace lorvane::compare {

namespace {

// Rows per block written or read at once, so that a large table never needs one huge array.
constexpr int kBlockRows = 16384;

bool isVerdict(const Variant& v) { return v.isText() && (v.text() == kFound || v.text() == kNotFound); }

// The first column right of the table whose data-row cells are empty or hold verdicts of an
// earlier run; 0 when the sheet has none.
int verdictColumn(const KeyTable& one, int lastColumn) {
    for (int c = lastColumn + 1; c <= kMaxColumns; ++c) {
        bool free = true;
        for (int r = one.firstDataRow(); r <= one.lastDataRow && free; ++r) {
            Variant v = one.sheet->Cells(r, c).Value();
            free = runs::isEmptyText(v) || isVerdict(v);
        }
        if (free) return c;
    }
    return 0;
}

void mark(const TwoTablePlan& plan, const std::vector<char>& found, int column) {
    Worksheet& ws = *plan.one.sheet;
    const Variant yes(kFound), no(kNotFound);
    const int first = plan.one.firstDataRow(), n = plan.one.dataRows();
    for (int at = 0; at < n; at += kBlockRows) {
        const int rows = std::min(kBlockRows, n - at);
        VariantArray block(rows, 1);
        for (int i = 1; i <= rows; ++i) block(i, 1) = found[static_cast<std::size_t>(at + i - 1)] ? yes : no;
        ws.Cells(first + at, column).Resize(rows, 1).SetValue(block);
    }
    Range verdicts = ws.Columns(column);
    verdicts.SetHorizontalAlignment(xlCenter);
    verdicts.SetVerticalAlignment(xlCenter);
    verdicts.AutoFit();
    ws.Activate();
}

// One result sheet after the last sheet of workbook 1: table one's title rows, the rows
// `rows` in their order, table one's formats row for row, and the footer right under the rows.
void writeResultSheet(const TwoTablePlan& plan, const std::string& name, const std::vector<int>& rows,
                      std::vector<std::string>& deleted, std::vector<std::string>& made) {
    Workbook& book = *plan.book1;
    Worksheet& source = *plan.one.sheet;
    if (Worksheet* old = book.Worksheets().Find(name)) {
        std::string oldName = old->Name();
        old->Delete();
        deleted.push_back(oldName);
    }
    Sheets& sheets = book.Worksheets();
    Worksheet* added = sheets.AddAfter(sheets(sheets.Count()));
    added->SetName(name);
    made.push_back(name);

    const int titleRows = plan.one.titleRows, usedRows = plan.one.usedRows;
    const int footerRows = plan.one.footer ? plan.one.footerRows : 0;
    const int cols = std::max(1, plan.lastColumn);
    const int n = static_cast<int>(rows.size());
    Range a1 = added->GetRange("a1");
    // Table one's formats row for row; the formatted rows between the chosen rows and the
    // footer's own formats go, so that the footer's formats come up under the rows.
    source.Cells().Copy();
    a1.PasteSpecial(xlPasteFormats, xlPasteSpecialOperationNone, false, false);
    const long long surplus = static_cast<long long>(usedRows) - titleRows - n - footerRows;
    if (surplus > 0) a1.Offset(titleRows + n, 0).Resize(static_cast<int>(surplus), 1).EntireRow().Delete();
    // The values over them, each with its own type.
    if (titleRows > 0) a1.PasteValues(source.Cells(1, 1).Resize(titleRows, cols).Values());
    for (int at = 0; at < n; at += kBlockRows) {
        const int count = std::min(kBlockRows, n - at);
        runs::checkBlockFits(count, cols);
        VariantArray block(count, cols);
        for (int i = 1; i <= count; ++i) {
            const int r = rows[static_cast<std::size_t>(at + i - 1)];
            for (int c = 1; c <= cols; ++c) block(i, c) = source.Cells(r, c).Value();
        }
        a1.Offset(titleRows + at, 0).PasteValues(block);
    }
    // Each row keeps its own look, not that of the row it lands on.
    added->LayRowFormats(source.FormatsOfRows(rows, cols), titleRows + 1);
    if (footerRows > 0)
        a1.Offset(titleRows + n, 0).PasteValues(source.Cells(usedRows - footerRows + 1, 1).Resize(footerRows, cols).Values());
    added->CarryMergesWithRows(source, runs::resultRowSources(titleRows, rows, usedRows - footerRows + 1, footerRows));
    added->Activate();
    a1.Select();
}

// One difference of a matched row: table one's row, the diff column, both values.
struct Difference {
    int row = 0;
    const TwoTablePlan::DiffColumn* column = nullptr;
    Variant one, two;
};

// The key of table one's `row` as the list shows it: the key cells' texts, joined.
std::string keyShown(const KeyTable& t, int row) {
    std::string out;
    for (int c : t.keyColumns) {
        if (!out.empty()) out += "、";
        out += convert::toText(t.sheet->Cells(row, c).Value());
    }
    return out;
}

// What the note on a differing cell says: table two's value as its cell shows it, and words
// for an empty cell, which an empty note would not tell apart from a note left blank.
std::string noteOfTableTwo(const Range& cell) {
    std::string shown = cell.ShownText();
    return shown.empty() ? "（空）" : shown;
}

// 标记差异列: for each matched row, table one's cells whose text differs from the same-titled
// cell of the matched row of table two get a fill colour and a note holding table two's value;
// the differences are listed on their own sheet after the last sheet of workbook 1. Returns how
// many cells differ.
long long markDifferences(const TwoTablePlan& plan, const std::vector<int>& match, std::vector<std::string>& deleted,
                          std::vector<std::string>& made) {
    constexpr std::uint32_t kDifferenceFill = 0xFFC7CE;  // light red, as a spreadsheet marks bad values
    const KeyTable& one = plan.one;
    std::vector<Difference> found;
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i] == 0) continue;
        const int r = one.firstDataRow() + static_cast<int>(i);
        for (const TwoTablePlan::DiffColumn& d : plan.diffColumns) {
            Variant a = one.sheet->Cells(r, d.one).Value();
            Variant b = plan.two.sheet->Cells(match[i], d.two).Value();
            if (convert::toText(a) == convert::toText(b)) continue;
            Range cell = one.sheet->Cells(r, d.one);
            cell.SetInteriorColor(kDifferenceFill);
            cell.AddComment(noteOfTableTwo(plan.two.sheet->Cells(match[i], d.two)));
            found.push_back({r, &d, std::move(a), std::move(b)});
        }
    }
    Workbook& book = *plan.book1;
    if (Worksheet* old = book.Worksheets().Find(kDiffSheet)) {
        deleted.push_back(old->Name());
        old->Delete();
    }
    Sheets& sheets = book.Worksheets();
    Worksheet* list = sheets.AddAfter(sheets(sheets.Count()));
    list->SetName(kDiffSheet);
    made.push_back(kDiffSheet);
    VariantArray titles(1, 4);
    titles(1, 1) = Variant("关键字");
    titles(1, 2) = Variant("列标题");
    titles(1, 3) = Variant("表格一的值");
    titles(1, 4) = Variant("表格二的值");
    list->Cells(1, 1).PasteValues(titles);
    list->Cells(1, 1).Resize(1, 4).SetFontBold(true);
    const int n = static_cast<int>(found.size());
    for (int at = 0; at < n; at += kBlockRows) {
        const int count = std::min(kBlockRows, n - at);
        VariantArray block(count, 4);
        for (int k = 1; k <= count; ++k) {
            const Difference& d = found[static_cast<std::size_t>(at + k - 1)];
            block(k, 1) = Variant(keyShown(one, d.row));
            block(k, 2) = Variant(d.column->title);
            block(k, 3) = d.one;
            block(k, 4) = d.two;
        }
        list->Cells(2 + at, 1).PasteValues(block);
    }
    one.sheet->Activate();
    return n;
}

}  // namespace

runs::RunOutcome compareTables(const TwoTablePlan& plan, Application& app, CompareCounts* counts, runs::UiService* ui) {
    runs::RunProgress progress(ui);
    std::vector<int> match;
    std::vector<char> found;
    int column = 0;
    long long looseOnly = 0;
    try {
        match = matchKeys(plan, progress, looseOnly);
        found.resize(match.size());
        for (std::size_t i = 0; i < match.size(); ++i) found[i] = match[i] != 0;
        if (plan.mode == CompareMode::Mark) {
            column = verdictColumn(plan.one, plan.lastColumn);
            if (column == 0)
                return runs::RunOutcome::refused("“" + plan.one.sheet->Name() +
                                                 "”右侧没有可以存放对比结果的空列，对比已停止，没有做任何改动。");
        }
    } catch (const std::exception& e) {
        if (runs::stopStatus(e) == runs::RunOutcome::Status::Cancelled) {
            runs::RunOutcome out;
            out.status = runs::RunOutcome::Status::Cancelled;
            out.message = "已取消对比，没有做任何改动。";
            return out;
        }
        return runs::RunOutcome::refused("读取表格时出错：" + runs::errorText(e) + "\n\n对比已停止，没有做任何改动。");
    }
    CompareCounts local;
    CompareCounts& c = counts ? *counts : local;
    c = CompareCounts{};
    c.found = std::count(found.begin(), found.end(), 1);
    c.notFound = static_cast<long long>(found.size()) - c.found;
    c.verdictColumn = column;
    c.looseOnly = looseOnly;

    runs::RunOutcome out;
    if (plan.looseKeys) out.note = looseKeysNote(looseOnly);
    std::vector<std::string> deleted;
    try {
        runs::QuietSwitches quiet(app);
        if (plan.mode == CompareMode::Mark) {
            mark(plan, found, column);
        } else {
            std::vector<int> foundRows, notFoundRows;
            for (std::size_t i = 0; i < found.size(); ++i)
                (found[i] ? foundRows : notFoundRows).push_back(plan.one.firstDataRow() + static_cast<int>(i));
            if (plan.mode != CompareMode::Found) writeResultSheet(plan, kNotFoundSheet, notFoundRows, deleted, out.made);
            if (plan.mode != CompareMode::NotFound) writeResultSheet(plan, kFoundSheet, foundRows, deleted, out.made);
        }
        if (!plan.diffColumns.empty()) {
            c.differences = markDifferences(plan, match, deleted, out.made);
            const std::string said = "标记了 " + std::to_string(c.differences) + " 个与第二个表格不同的单元格，列在工作表“" +
                                     kDiffSheet + "”中。";
            out.note = out.note.empty() ? said : said + "\n" + out.note;
        }
    } catch (const std::exception& e) {
        out.status = runs::RunOutcome::Status::Failed;
        out.message = "对比没有完成：" + runs::errorText(e) + "\n\n";
        if (plan.mode == CompareMode::Mark)
            out.message += "“" + plan.one.sheet->Name() + "”的第" + columnLetters(column) + "列可能已写入部分对比结果。";
        if (!deleted.empty()) out.message += "已删除旧的对比结果工作表：" + runs::nameList(deleted) + "。";
        if (!out.made.empty()) out.message += "已新增的工作表：" + runs::nameList(out.made) + "（可能不完整）。";
        out.message += "\n工作簿没有保存，请检查后再决定是否保存。";
    }
    return out;
}

runs::RunOutcome runCompare(const TwoTablePlan& plan, Application& app, runs::UiService& ui, CompareCounts* counts) {
    return runOnTwoTables(plan, ui, "对比完成，运行总时间：", [&] { return compareTables(plan, app, counts, &ui); });
}

}  // namespace lorvane::compare
