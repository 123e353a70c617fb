/*
 * Builds one summary sheet inside a workbook from its other worksheets, in two phases.
 * planSummarizeSheets checks the name, the source columns and the layout, then measures every
 * sheet and records, for each sheet with data, which rows to copy and how wide the collected table
 * had grown by then. It catches every exception, so its caller gets only a message.
 * summarizeSheets first reads all rows into one in-memory block, where a stop or a read error
 * changes nothing. Only then does it delete the old summary, add the new sheet and write the
 * values, row formats, footer, merges and source columns. runSummarizeSheets wraps this in the run
 * frame, saves the workbook in place and schedules the exit.
 */
#include "summarize/SummarizeSheets.h"

#include <algorithm>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"
#include "base/CellAddress.h"
#include "runs/ResultRows.h"
#include "runs/RunFrame.h"
#include "runs/SheetScans.h"
#include "summarize/SummaryTable.h"
#include "runs/UiService.h"
#include "base/Utf8.h"
#include "runs/MemoryBudget.h"

namespace lorvane::summarize {

namespace {

// The summary-name combo's placeholder text; reaching the plan with it means no sheet was chosen.
constexpr const char* kPrompt = "请选择汇总表名称";
constexpr const char* kNothingChanged = "没有做任何改动。";

// Refuses in this order: placeholder, empty, invalid sheet name, a name already taken when adding,
// a name missing when replacing, or replacing the only worksheet. On success it records the sheet
// to replace.
std::optional<std::string> nameProblem(const SummarizeSheetsRequest& request, Workbook& book, SummarizeSheetsPlan& plan) {
    const std::string& name = request.summaryName;
    if (name == kPrompt) return "您还未选择汇总表名称，请先选择汇总表名称！";
    if (name.empty()) return std::string("您未输入汇总表名称，请输入汇总表名称！") + kNothingChanged;
    if (std::string p = sheetNameProblem(name); !p.empty())
        return "汇总表名称“" + echoedText(name) + "”不能用作工作表名称：" + p + kNothingChanged;
    Worksheet* existing = book.Worksheets().Find(name);
    if (!plan.replace && existing)
        return "工作簿中已经有名为“" + existing->Name() + "”的工作表，请换一个汇总表名称，或将“是否已经存在汇总表”选为“是”！" +
               kNothingChanged;
    if (plan.replace && !existing)
        return "工作簿中没有名为“" + echoedText(name) + "”的工作表，无法替换汇总表：请核对汇总表名称，或将“是否已经存在汇总表”选为“否”！" +
               kNothingChanged;
    // existing is non-null here, because replacing a missing sheet was refused just above.
    if (plan.replace && book.Worksheets().Count() == 1)
        return "“" + existing->Name() + "”是工作簿中唯一的工作表，没有可以汇总的分表。" + kNothingChanged;
    // Null when a new sheet is added; the sheet to delete when replacing.
    plan.oldSummary = existing;
    return std::nullopt;
}

std::optional<std::string> planChecked(const SummarizeSheetsRequest& request, Workbook& book, SummarizeSheetsPlan& plan) {
    // Reset so that each call starts from an empty plan.
    plan = SummarizeSheetsPlan{};
    plan.summaryName = request.summaryName;
    plan.replace = request.exists == "是";
    if (auto m = nameProblem(request, book, plan)) return m;
    if (auto m = sourceColumnsOf(request.addSource, false, plan.source)) return *m + kNothingChanged;
    runs::TableLayoutTexts texts = request;
    // With no footer, both statements of the comma expression run, so a leftover footer-rows entry
    // is neither checked nor used.
    if (request.footerFlag != "是") texts.footerRows.clear(), texts.keep = "否";
    if (auto m = runs::convertLayout(texts, "依据列", plan.layout, {.keyRequired = false, .wholeCounts = true}))
        return *m + kNothingChanged;
    const runs::TableLayout& layout = plan.layout;

    long long rows = 0;
    for (Worksheet* ws : book.Worksheets()) {
        // The replaced sheet is skipped, matched by the same sheetNamesEqual rule the window uses;
        // when adding, nameProblem already refused an existing name, so nothing matches.
        if (sheetNamesEqual(ws->Name(), plan.summaryName)) continue;  // the sheet replaced
        const SheetMeasure m = measureSourceSheet(*ws, layout);
        if (!m.hasData(layout)) continue;
        DataSheet d;
        d.sheet = ws;
        // The first data sheet is copied from row 1 so its titles head the summary; later sheets
        // start below their titles. With 2 title rows, a first sheet ending at row 10 and a second
        // at row 7 give 10 + 5 = 15 rows.
        d.firstRow = plan.sheets.empty() ? 1 : layout.titleRows + 1;
        d.lastRow = m.lastRow;
        // A running maximum, so each sheet is read as wide as the widest sheet so far. For widths
        // 5, 8 and 6 the reads are 5, 8 and 8 columns; the block uses the final 8, and cells
        // beyond a shorter read stay empty.
        plan.columns = std::max(plan.columns, m.lastColumn);
        d.columns = plan.columns;
        if (plan.sheets.empty()) plan.firstUsedRows = m.usedRows;
        plan.sheets.push_back(d);
        rows += m.lastRow - d.firstRow + 1;
    }
    if (plan.sheets.empty())
        return std::string("没有找到有数据的工作表：各工作表在标题行以下都没有数据。请核对标题行数、最大列数和依据列！") +
               kNothingChanged;
    // rows is a long long, so the sum over many sheets can be compared with kMaxRows before it is
    // narrowed to int.
    if (rows > kMaxRows)
        return "汇总后共有 " + std::to_string(rows) + " 行，超过了工作表最多能容纳的 " + std::to_string(kMaxRows) +
               " 行，无法汇总。" + kNothingChanged;
    // The source columns go in front of the data, so they count toward the column limit.
    if (plan.columns + plan.source.count() > kMaxColumns)
        return "加上来源列后汇总表有 " + std::to_string(plan.columns + plan.source.count()) + " 列，超过了工作表最多能容纳的 " +
               std::to_string(kMaxColumns) + " 列，无法汇总。" + kNothingChanged;
    plan.rows = static_cast<int>(rows);
    return std::nullopt;
}

// The collected rows in one block: each sheet's rows as wide as the widest table met so far.
VariantArray collectRows(const SummarizeSheetsPlan& plan, runs::RunProgress* progress) {
    // The block's size is checked before the array is allocated.
    runs::checkBlockFits(plan.rows, plan.columns);
    VariantArray block(plan.rows, plan.columns);
    int at = 1;
    long long done = 0;
    for (const DataSheet& d : plan.sheets) {
        // A stop asked for through `progress` comes back as an exception, which summarizeSheets
        // turns into Cancelled.
        if (progress) progress->working("“" + d.sheet->Name() + "”", done++, static_cast<long long>(plan.sheets.size()));
        // Each sheet's rows land at row `at`, and `at` moves past them, so the sheets follow one
        // another in plan order.
        readRows(*d.sheet, d.firstRow, d.lastRow, d.columns, block, at);
        at += d.lastRow - d.firstRow + 1;
    }
    return block;
}

// One entry per data sheet, giving the summary rows it filled and the sheet's name. Sheets of 10
// and 5 rows give rows 1–10 and 11–15. The list is empty when no source column was asked for.
std::vector<RowSource> rowSources(const SummarizeSheetsPlan& plan) {
    std::vector<RowSource> out;
    if (plan.source.count() == 0) return out;
    for (int at = 1; const DataSheet& d : plan.sheets) {
        const int rows = d.lastRow - d.firstRow + 1;
        out.push_back({at, at + rows - 1, {}, d.sheet->Name()});
        at += rows;
    }
    return out;
}

void writeSummary(const SummarizeSheetsPlan& plan, Application& app, Workbook& book, const VariantArray& block) {
    const runs::TableLayout& layout = plan.layout;
    // Held for the whole write, so its restoring runs even when a later step throws.
    runs::QuietSwitches quiet(app);
    // The old summary is deleted only now, after every row is already in memory.
    if (plan.oldSummary) plan.oldSummary->Delete();
    Worksheet* summary = book.Worksheets().Add();
    summary->SetName(plan.summaryName);

    Worksheet* first = plan.sheets.front().sheet;
    const int n = plan.rows;
    // The first data sheet's formats are laid over all n rows before the values are pasted from
    // A1.
    pasteFormatsFor(*first, *summary, layout, plan.firstUsedRows, n);
    summary->GetRange("a1").PasteValues(block);
    // Each sheet's rows keep their own look, not that of the first sheet's row they land on.
    for (int at = 1; const DataSheet& d : plan.sheets) {
        summary->LayRowFormats(d.sheet->FormatsOfRows(runs::rowRange(d.firstRow, d.lastRow), d.columns), at);
        at += d.lastRow - d.firstRow + 1;
    }
    // Footer, merges and source columns all take the first data sheet as their model and n as the
    // height of the collected rows.
    placeFooter(*first, *summary, layout, plan.firstUsedRows, n);
    carryFirstSheetMerges(*first, *summary, layout, plan.firstUsedRows, plan.sheets.front().lastRow, n);
    addSourceColumns(*summary, plan.source, layout.titleRows, rowSources(plan));
    // The data rows, whether or not the footer stayed below them.
    if (n > layout.titleRows) {
        // The width comes from the used range after the source columns are added, so those columns
        // are centred and wrapped too.
        Range area = summary->Cells(layout.titleRows + 1, 1).Resize(n - layout.titleRows, summary->UsedRange().rect().col2);
        area.SetHorizontalAlignment(xlCenter);
        area.SetVerticalAlignment(xlCenter);
        area.SetWrapText(true);
    }
    // The new sheet is left active with A1 selected.
    summary->Activate();
    summary->GetRange("a1").Select();
}

// The summary is saved with its workbook: a failure says the summary is made but not saved.
void saveInPlace(Workbook& book, runs::UiService& ui, runs::RunOutcome& out) {
    try {
        ui.showProgress("正在写入：" + book.Name());
        book.Save();
    } catch (const std::exception& e) {
        out.status = runs::RunOutcome::Status::Failed;
        out.message = "汇总表已经做好，但保存工作簿“" + book.Name() + "”时出错：" + runs::errorText(e) +
                      "\n\n工作簿没有保存，请检查后再决定是否保存。";
    }
}

}  // namespace

std::optional<std::string> planSummarizeSheets(const SummarizeSheetsRequest& request, Workbook& book,
                                               SummarizeSheetsPlan& plan) {
    // Any exception while measuring becomes a message and the plan is emptied, so the caller never
    // acts on a partly filled plan.
    try {
        return planChecked(request, book, plan);
    } catch (const std::exception& e) {
        plan = SummarizeSheetsPlan{};
        return "读取工作表时出错：" + runs::errorText(e) + "\n\n汇总已停止，" + kNothingChanged;
    }
}

runs::RunOutcome summarizeSheets(const SummarizeSheetsPlan& plan, Application& app, Workbook& book,
                                 runs::RunProgress* progress) {
    VariantArray block;
    // Reading comes before any change, so a cancel or a read error returns with the workbook
    // untouched.
    try {
        block = collectRows(plan, progress);
    } catch (const std::exception& e) {
        // stopStatus separates a stop the user asked for from a real error, which becomes a
        // refusal.
        if (runs::stopStatus(e) == runs::RunOutcome::Status::Cancelled) {
            runs::RunOutcome cancelled;
            cancelled.status = runs::RunOutcome::Status::Cancelled;
            cancelled.message = std::string("已取消汇总，") + kNothingChanged;
            return cancelled;
        }
        return runs::RunOutcome::refused("读取各工作表的数据时出错：" + runs::errorText(e) + "\n\n汇总已停止，" + kNothingChanged);
    }
    runs::RunOutcome out;
    try {
        writeSummary(plan, app, book, block);
        out.made.push_back(plan.summaryName);
    } catch (const std::exception& e) {
        out.status = runs::RunOutcome::Status::Failed;
        out.message = "汇总没有完成：" + runs::errorText(e) + "\n\n";
        if (plan.oldSummary) out.message += "原来的汇总表“" + plan.summaryName + "”已删除。";
        out.message += "工作簿没有保存，请检查后再决定是否保存。";
    }
    return out;
}

runs::RunOutcome runSummarizeSheets(const SummarizeSheetsPlan& plan, Application& app, Workbook& book,
                                    runs::UiService& ui) {
    // saveInPlace is passed as runInFrame's finishing step and may turn the outcome into Failed;
    // scheduleExit follows whatever the outcome.
    runs::RunOutcome out = runs::runInFrame(
        ui, "汇总完成，运行总时间：", [&](runs::RunProgress& progress) { return summarizeSheets(plan, app, book, &progress); },
        [&](runs::RunOutcome& done) { saveInPlace(book, ui, done); });
    ui.scheduleExit();
    return out;
}

}  // namespace lorvane::summarize
