/*
 * Plans and writes a split of a master sheet by the values of one key column. planSplit reads the
 * master into a SplitPlan and refuses with a message before anything changes; any std::exception
 * while reading becomes such a refusal. MasterFormats can prepare a hidden copy of the master's
 * formats with the unused middle rows cut out; when no copy exists, pasteInto uses the master
 * itself. writeKeySheet then fills one target sheet per key from the plan and those formats, and
 * remove() deletes the copy again.
 */
#include "split/SplitPlan.h"

#include <algorithm>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "base/CellAddress.h"
#include "automation/Constants.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "runs/NameSet.h"
#include "runs/ResultRows.h"
#include "runs/RunFrame.h"
#include "base/Utf8.h"
#include "runs/MemoryBudget.h"

namespace lorvane::split {

namespace {

// Needs at least one row in k.rows, since it names the key's first row.
std::string rowNote(const KeyRows& k) { return "“" + echoedText(k.text) + "”（第" + std::to_string(k.rows.front()) + "行）"; }

// Every key's text as a name for `use`, and no two alike; the problems, one line each.
std::vector<std::string> keyProblems(const std::vector<KeyRows>& keys, NameUse use) {
    std::vector<std::string> problems;
    runs::NameSet seen;
    // A NameSet insert returns the index of an earlier equal name, or a negative number when the
    // name is new.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyRows& k = keys[i];
        // Error cells and unusable names are reported and skipped, so they never enter `seen` and
        // cannot be blamed for a later duplicate.
        if (k.key.isError()) {
            problems.push_back(rowNote(k) + "：单元格是错误值。");
            continue;
        }
        if (std::string p = keyNameProblem(k.text, use); !p.empty()) {
            problems.push_back(rowNote(k) + "：" + p);
            continue;
        }
        // For files the derived workbook file name is compared, so two different texts can still
        // collide.
        std::string name = use == NameUse::File ? workbookFileName(k.text) : k.text;
        int earlier = seen.insert(name, static_cast<int>(i));
        if (earlier < 0) continue;
        const KeyRows& other = keys[static_cast<std::size_t>(earlier)];
        // The reason depends on the case: identical texts, names equal by sheetNamesEqual (case
        // only), or else just the file names coincide.
        std::string how = other.text == k.text                  ? "转成文字后相同"
                          : sheetNamesEqual(other.text, k.text) ? "只有字母大小写不同"
                                                                : "的文件名相同";
        problems.push_back(rowNote(k) + "与" + rowNote(other) + how + "。");
    }
    return problems;
}

// Whether a visible sheet remains once the sheets named like a key are deleted.
bool visibleSheetRemains(Workbook& source, const std::vector<KeyRows>& keys) {
    runs::NameSet keyNames;
    // A visible sheet whose name matches no key survives the deletions.
    for (std::size_t i = 0; i < keys.size(); ++i) keyNames.insert(keys[i].text, static_cast<int>(i));
    for (Worksheet* ws : source.Worksheets().all())
        if (keyNames.find(ws->Name()) < 0 && ws->Visible()) return true;
    return false;
}

std::optional<std::string> planMasterSplit(const SplitRequest& request, Workbook& source, NameUse use, SplitPlan& plan);

}  // namespace

std::optional<std::string> planSplit(const SplitRequest& request, Workbook& source, NameUse use, SplitPlan& plan) {
    // Reading a master can fail (memory, a closed workbook): that is a refusal like the others,
    // made before anything has changed.
    try {
        return planMasterSplit(request, source, use, plan);
    } catch (const std::exception& e) {
        // The plan is emptied so the caller never works with a half-read master. The message
        // differs for sheet and file splits.
        plan = SplitPlan{};
        return "读取总表时出错：" + runs::errorText(e) + "\n\n拆分已停止，" +
               (use == NameUse::Sheet ? "工作簿没有任何改动。" : "没有写入任何文件。");
    }
}

namespace {

std::optional<std::string> planMasterSplit(const SplitRequest& request, Workbook& source, NameUse use, SplitPlan& plan) {
    plan = SplitPlan{};
    runs::TableLayout given;
    if (auto m = runs::convertLayout(request, kKeyField, given)) return m;
    Worksheet* master = source.Worksheets().Find(request.sheetName);
    if (!master) return "工作簿中没有名为“" + echoedText(request.sheetName) + "”的工作表，请核对总表名称！没有做任何改动。";
    plan.master = master;

    if (auto refusal = runs::measureTable(*master, given, plan, "总表")) return refusal;
    // Keys are collected from the first row after the titles up to the last data row. With 2 title
    // rows, collection starts at row 3.
    plan.keys = collectKeyRows(*master, plan.layout.keyColumn, plan.layout.titleRows + 1, plan.lastDataRow);

    // Only sheet splits delete sheets named like keys, so a key equal to the master's name would
    // delete the master.
    if (use == NameUse::Sheet)
        for (const KeyRows& k : plan.keys)
            if (!k.key.isError() && sheetNamesEqual(k.text, master->Name()))
                return "拆分依据列中的值" + rowNote(k) + "与总表名称“" + master->Name() +
                       "”相同：拆分时要先删除与拆分值同名的工作表，总表本身会被删除，数据将无法找回。\n\n"
                       "拆分已停止，工作簿没有任何改动。请核对总表名称和拆分依据列！";
    std::vector<std::string> problems = keyProblems(plan.keys, use);
    if (!problems.empty()) {
        std::string text = use == NameUse::Sheet
            ? "拆分依据列中有不能用作工作表名称的值，拆分已停止，工作簿没有任何改动：\n"
            : "拆分依据列中有不能用作文件名的值，拆分已停止，没有写入任何文件：\n";
        // At most 20 problems are listed. For example, 23 problems give 20 lines plus a line with
        // the total, 23.
        const std::size_t limit = 20;
        for (std::size_t i = 0; i < problems.size() && i < limit; ++i) text += "\n" + problems[i];
        if (problems.size() > limit) text += "\n……等共 " + std::to_string(problems.size()) + " 处";
        text += "\n\n请修改这些值后再拆分。";
        return text;
    }
    if (use == NameUse::Sheet && !visibleSheetRemains(source, plan.keys))
        return "总表“" + master->Name() + "”是隐藏的工作表，删除与拆分值同名的工作表后工作簿将没有可见的工作表。"
               "\n\n拆分已停止，工作簿没有任何改动。请先取消隐藏总表！";
    return std::nullopt;
}

}  // namespace

void MasterFormats::prepare() {
    std::size_t widest = 0;
    // `widest` is the row count of the key with the most rows.
    for (const KeyRows& k : plan_.keys) widest = std::max(widest, k.rows.size());
    const int titleRows = plan_.layout.titleRows;
    // Rows no key's sheet keeps: with 500 used rows, 2 title rows, a widest key of 30 and a taken
    // 2-row footer, cut is 466. The copy then leaves out rows 33 to 498.
    const int cut = plan_.usedRows - titleRows - static_cast<int>(widest) - (plan_.footerTaken ? plan_.layout.footerRows : 0);
    // With fewer than two keys, or nothing to cut, no copy is made and pasteInto uses the master.
    if (plan_.keys.size() < 2 || cut <= 0) return;
    Sheets& sheets = plan_.master->Parent()->Worksheets();
    copy_ = sheets.AddAfter(sheets(sheets.Count()));
    // The automatic name ("Sheet3") may be the very name a key's sheet needs later.
    copy_->SetName(helperSheetName());
    copy_->SetVisible(false);
    copy_->PasteFormatsLeavingOutRows(*plan_.master, titleRows + static_cast<int>(widest) + 1, cut);
    // pasteInto subtracts cut_ from the rows it deletes below each key.
    cut_ = cut;
}

std::string MasterFormats::helperSheetName() const {
    runs::NameSet taken;
    // Key texts and every existing sheet except the copy are taken. The name gets " (2)", " (3)"
    // and so on until it is free.
    for (std::size_t i = 0; i < plan_.keys.size(); ++i) taken.insert(plan_.keys[i].text, 0);
    for (Worksheet* ws : plan_.master->Parent()->Worksheets().all())
        if (ws != copy_) taken.insert(ws->Name(), 0);
    std::string name = "拆分格式";
    for (int n = 2; taken.find(name) >= 0; ++n) name = "拆分格式 (" + std::to_string(n) + ")";
    return name;
}

void MasterFormats::remove() {
    if (!copy_) return;
    runs::QuietSwitches quiet(*copy_->Parent()->Parent(), runs::QuietSwitches::Which::AlertsOnly);
    // Deletion is skipped when the copy is already gone. Resetting copy_ makes a second call
    // return at once.
    if (copy_->alive()) copy_->Delete();
    copy_ = nullptr;
    cut_ = 0;
}

void MasterFormats::pasteInto(Worksheet& target, int k) const {
    Worksheet& from = copy_ ? *copy_ : *plan_.master;
    from.Cells().Copy();
    Range a1 = target.GetRange("a1");
    a1.PasteSpecial(xlPasteFormats, xlPasteSpecialOperationNone, false, false);
    const int titleRows = plan_.layout.titleRows;
    // Formatted rows left between the key's rows and the footer. In the example above, with k = 10
    // and cut 466, below is 20 and rows 13 to 32 are deleted. Without a copy it would be 486. An
    // untaken footer is not subtracted, so its rows are deleted too.
    long long below = static_cast<long long>(plan_.usedRows) - k - titleRows -
                      (plan_.footerTaken ? plan_.layout.footerRows : 0) - cut_;
    if (below > 0) a1.Offset(titleRows + k, 0).Resize(static_cast<int>(below), 1).EntireRow().Delete();
}

std::vector<RowsMoved> keyRowSources(const SplitPlan& plan, const KeyRows& key) {
    const int footerRows = plan.layout.footerRows;
    // The footer starts at usedRows - footerRows + 1; with 500 used rows and a 2-row footer that
    // is row 499. It counts only when taken.
    return runs::resultRowSources(plan.layout.titleRows, key.rows, plan.usedRows - footerRows + 1,
                                  plan.footerTaken ? footerRows : 0);
}

void writeKeySheet(const SplitPlan& plan, const KeyRows& key, Worksheet& target, const MasterFormats& formats) {
    Worksheet& master = *plan.master;
    const int k = static_cast<int>(key.rows.size());
    const int titleRows = plan.layout.titleRows, cols = plan.layout.maxColumns;

    // The key's rows, read cell by cell.
    runs::checkBlockFits(k, cols);
    VariantArray block(k, cols);
    for (int m = 1; m <= k; ++m)
        for (int c = 1; c <= cols; ++c) block(m, c) = master.Cells(key.rows[m - 1], c).Value();

    Range a1 = target.GetRange("a1");
    // Formats are laid before any value. The pasted formats of master rows titleRows+1 onward are
    // then replaced by the key rows' own formats below.
    formats.pasteInto(target, k);
    if (plan.titles.rows() > 0) a1.PasteValues(plan.titles);
    if (k > 0) a1.Offset(titleRows, 0).PasteValues(block);
    // Each row keeps its own look, not that of the master row it lands on.
    target.LayRowFormats(master.FormatsOfRows(key.rows, cols), titleRows + 1);
    // The footer lands directly after the key's rows, from row titleRows + k + 1.
    if (plan.footerTaken) a1.Offset(titleRows + k, 0).PasteValues(plan.footer);
    const std::vector<RowsMoved> sources = keyRowSources(plan, key);
    target.CarryMergesWithRows(master, sources);
    // A workbook of its own also gets the master's pictures, charts, comments and rules where its rows are.
    if (target.Parent() != master.Parent()) target.CarrySheetPartsWithRows(master, sources, plan.usedRows);
    a1.Select();
}

}  // namespace lorvane::split
