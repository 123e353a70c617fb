#include "compare/FillTable.h"

#include <algorithm>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/Range.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "runs/RunProgress.h"
#include "runs/RunFrame.h"
#include "runs/UiService.h"

namespace lorvane::compare {

namespace {

// The values the fill columns take from table two: for each source column, those of the matched
// rows in table one's row order. Table two is read in its own row order, each row once for all the
// rows of table one that match it, so its cells come from memory in turn rather than at random.
std::vector<std::vector<Variant>> sourceValues(const TwoTablePlan& plan, const std::vector<int>& match) {
    std::vector<std::pair<int, std::size_t>> wanted;  // (row of table two, place among the matched rows)
    for (int row : match)
        if (row != 0) wanted.emplace_back(row, wanted.size());
    std::sort(wanted.begin(), wanted.end());
    Worksheet& source = *plan.two.sheet;
    std::vector<std::vector<Variant>> values(plan.sourceColumns.size(), std::vector<Variant>(wanted.size()));
    for (std::size_t c = 0; c < plan.sourceColumns.size(); ++c) {
        std::vector<Variant>& column = values[c];
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (i > 0 && wanted[i].first == wanted[i - 1].first) column[wanted[i].second] = column[wanted[i - 1].second];
            else column[wanted[i].second] = source.Cells(wanted[i].first, plan.sourceColumns[c]).Value();
        }
    }
    return values;
}

// Writes the matched rows of one fill column, each run of consecutive matched rows as one block;
// unmatched rows are not written at all.
void fillColumn(const TwoTablePlan& plan, Worksheet& target, const std::vector<int>& match, int fillColumn,
                std::vector<Variant> values) {
    const int first = plan.one.firstDataRow();
    const int n = static_cast<int>(match.size());
    constexpr int kBlockRows = 16384;
    std::size_t next = 0;
    for (int i = 0; i < n;) {
        if (match[static_cast<std::size_t>(i)] == 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && match[static_cast<std::size_t>(end)] != 0 && end - i < kBlockRows) ++end;
        VariantArray block(end - i, 1);
        for (int k = i; k < end; ++k) block(k - i + 1, 1) = std::move(values[next++]);
        target.Cells(first + i, fillColumn).Resize(end - i, 1).SetValue(block);
        i = end;
    }
}

}  // namespace

runs::RunOutcome fillTable(const TwoTablePlan& plan, Application& app, FillCounts* counts, runs::UiService* ui) {
    runs::RunProgress progress(ui);
    std::vector<int> match;
    long long looseOnly = 0;
    try {
        match = matchKeys(plan, progress, looseOnly);
    } catch (const std::exception& e) {
        if (runs::stopStatus(e) == runs::RunOutcome::Status::Cancelled) {
            runs::RunOutcome out;
            out.status = runs::RunOutcome::Status::Cancelled;
            out.message = "已取消填充，没有做任何改动。";
            return out;
        }
        return runs::RunOutcome::refused("读取表格时出错：" + runs::errorText(e) + "\n\n填充已停止，没有做任何改动。");
    }
    FillCounts local;
    FillCounts& c = counts ? *counts : local;
    c.matched = static_cast<long long>(match.size()) - std::count(match.begin(), match.end(), 0);
    c.unmatched = static_cast<long long>(match.size()) - c.matched;
    c.looseOnly = looseOnly;

    runs::RunOutcome out;
    if (plan.looseKeys) out.note = looseKeysNote(looseOnly);
    bool deleted = false;
    try {
        runs::QuietSwitches quiet(app);
        Worksheet& sheet1 = *plan.one.sheet;
        if (plan.book2) sheet1.Activate();
        if (Worksheet* old = plan.book1->Worksheets().Find(plan.resultName)) {
            old->Delete();
            deleted = true;
        }
        // Table two's values are taken before table one's sheet is copied, and its workbook is let
        // go: the two tables and the copy are never all held at once.
        std::vector<std::vector<Variant>> values = sourceValues(plan, match);
        closeSecondWorkbook(plan);
        Worksheet* copy = sheet1.CopyAfter(&sheet1);
        copy->SetName(plan.resultName);
        out.made.push_back(plan.resultName);
        copy->Activate();
        for (std::size_t i = 0; i < plan.fillColumns.size(); ++i)
            fillColumn(plan, *copy, match, plan.fillColumns[i], std::move(values[i]));
    } catch (const std::exception& e) {
        out.status = runs::RunOutcome::Status::Failed;
        out.message = "填充没有完成：" + runs::errorText(e) + "\n\n";
        if (deleted) out.message += "已删除旧的填充结果工作表“" + plan.resultName + "”。";
        if (!out.made.empty()) out.message += "已新增的工作表“" + plan.resultName + "”可能不完整。";
        out.message += "“" + plan.one.sheet->Name() + "”本身没有改动，工作簿没有保存。";
    }
    return out;
}

runs::RunOutcome runFill(const TwoTablePlan& plan, Application& app, runs::UiService& ui, FillCounts* counts) {
    return runOnTwoTables(plan, ui, "填充完成，运行总时间：", [&] { return fillTable(plan, app, counts, &ui); });
}

}  // namespace lorvane::compare
