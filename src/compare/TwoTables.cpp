/*
 * Turns the texts of the compare and fill windows into a TwoTablePlan, then matches keys and runs
 * the work on it. checkTexts refuses bad entries in the window's order, returning the first
 * message. planTwoTables (through planBoth) repeats those checks, then finds the open workbooks
 * and sheets, measures each table with measure, resolves the diff or fill columns and refuses
 * result names that would delete a sheet being read. matchKeys reads the two tables of a finished
 * plan into a row-for-row match. runOnTwoTables wraps the work so workbook 2 is closed when
 * runInFrame calls its close step.
 */
#include "compare/TwoTables.h"

#include <algorithm>
#include <cmath>

#include "automation/Constants.h"
#include "automation/Conversions.h"
#include "automation/Range.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "base/NameFolding.h"
#include "automation/CreateObject.h"
#include "automation/KeyedCollection.h"
#include "runs/ColumnRef.h"
#include "runs/RunFrame.h"
#include "runs/UiService.h"
#include "runs/RunProgress.h"
#include "runs/SheetScans.h"
#include "runs/TableLayout.h"
#include "base/Utf8.h"

namespace lorvane::compare {

// Any text that is not one of the three marks, the empty text included, gives Both.
CompareMode compareModeOf(std::string_view text) {
    if (text == kModeMark) return CompareMode::Mark;
    if (text == kModeNotFound) return CompareMode::NotFound;
    if (text == kModeFound) return CompareMode::Found;
    return CompareMode::Both;
}

namespace {

// The words of the messages of one window for one table.
struct Words {
    const char* noBook;
    const char* noSheet;
    const char* titleRows;
    const char* noKey;
    const char* badKey;  // a key that is no number and not one to three capitals
    const char* footerRows;
    const char* table;      // the table in the messages added here: "第一个表格", "【填充表格】"
    const char* keyField;   // "对比列", "依据列"
};

const Words kCompare1 = {"您未选择第一个表格文件！", "您未选择第一个表格要对比的工作表名称！",
                         "第一个表格的标题行数未输入，或输入的行数不是数字。如果没有标题行，请输入“0”！",
                         "您未输入【表格一】中的【对比列】，请先输入！",
                         "您输入【表格一】中的【对比列】不是数字或大字字母，请重新输入！",
                         "请正确输入第一个表格的表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！",
                         "第一个表格", "对比列"};
const Words kCompare2 = {"您未选择第二个表格文件！", "您未选择第二个表格要对比的工作表名称！",
                         "第二个表格的标题行数未输入，或输入的行数不是数字。如果没有标题行，请输入“0”！",
                         "您未输入【表格二】中的【对比列】，请先输入！",
                         "您输入【表格二】中的【对比列】不是数字或大字字母，请重新输入！",
                         "请正确输入第二个表格的表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！",
                         "第二个表格", "对比列"};
const Words kFill1 = {"您未选择【填充表格】文件！", "您未选择【填充表格】中的【填充工作表名】！",
                      "【填充表格】中的【标题行数】未输入，或输入的行数不是数字。如果没有标题行，请输入“0”！",
                      "您未输入【填充表格】中的【依据列】，请先输入！",
                      "您输入【填充表格】中的【依据列】不是数字或大字字母，请重新输入！",
                      "请正确输入【填充表格】中的【表底文字行数】，如没有表底文字，请将【表格是否有表底文字】选为“否”！",
                      "【填充表格】", "依据列"};
const Words kFill2 = {"您未选择【调用表格】文件！", "您未选择【调用表格】中的【调用工作表名】！",
                      "【调用表格】中的【标题行数】未输入，或输入的行数不是数字。如果没有标题行，请输入“0”！",
                      "您未输入【调用表格】中的【依据列】，请先输入！",
                      "您输入【调用表格】中的【依据列】不是数字或大字字母，请重新输入！",
                      "请正确输入【调用表格】中的【表底文字行数】，如没有表底文字，请将【表格是否有表底文字】选为“否”！",
                      "【调用表格】", "依据列"};

// References into a TwoTableTexts, so a OneTable must not outlive the texts it was built from in
// checkTexts.
struct OneTable {
    const std::string &book, &sheet, &titleRows, &key, &footer, &footerRows;
};

// The checks of one table, in the window's order.
std::optional<std::string> checkTable(const OneTable& t, const Words& w, const char* prompt) {
    if (t.book.empty()) return std::string(w.noBook);
    // While the sheet field still shows the window's prompt text, no sheet has been chosen.
    if (t.sheet == prompt) return std::string(w.noSheet);
    if (t.titleRows.empty() || !convert::isNumeric(t.titleRows)) return std::string(w.titleRows);
    int count = 0;
    // countFrom checks the title rows against 0 to kMaxRows - 1 and writes the number into count,
    // which checkColumn receives below.
    if (auto m = runs::countFrom(t.titleRows, std::string(w.table) + "的标题行数", 0, kMaxRows - 1, count, true)) return m;
    // One badKey message fills three of the four shape slots; the last text's {text} is filled
    // with the entry when it names no sheet column.
    const runs::ColumnWords key{w.noKey, w.badKey, w.badKey, w.badKey,
                                "您输入的" + std::string(w.table) + "的【" + w.keyField +
                                    "】“{text}”不是工作表中的列：请输入1到16384之间的整数列号，或A到XFD之间的列字母！"};
    // A key with more than one list entry is checked as a column list; a single entry goes through
    // checkColumn.
    if (isKeyList(t.key)) {
        std::vector<int> columns;
        if (auto m = runs::parseColumnList(t.key, std::string(w.table) + "的【" + w.keyField + "】", columns)) return m;
    } else if (auto m = runs::checkColumn(t.key, key, count)) {
        return m;
    }
    // Footer rows are checked only when the footer choice is "是"; otherwise whatever they hold is
    // ignored. count is reused here.
    if (t.footer == "是") {
        if (!convert::isNumeric(t.footerRows)) return std::string(w.footerRows);
        if (auto m = runs::countFrom(t.footerRows, std::string(w.table) + "的表底文字行数", 0, kMaxRows - 1, count, true))
            return m;
    }
    return std::nullopt;
}

// A single key, or any text that is not a list, counts as one column, so "A" against a two-entry
// list gives 1 against 2.
std::size_t keyCount(const std::string& key) { return isKeyList(key) ? runs::listEntries(key).size() : 1; }

// Shape messages come first and only the first is returned; parseColumnList then checks the
// values. Any field other than "填充列号" is reported as the 调用表格 field.
std::optional<std::string> checkList(const std::string& text, const char* field) {
    std::vector<std::string> messages = columnListMessages(text, field);
    if (!messages.empty()) return messages.front();
    std::vector<int> columns;
    const std::string where = std::string(field) == "填充列号" ? "【填充表格】中的【填充列号】" : "【调用表格】中的【调用列号】";
    return runs::parseColumnList(text, where, columns);
}

}  // namespace

bool isKeyList(std::string_view text) { return runs::listEntries(text).size() > 1; }

// The key of one row. With several key columns the parts are length-prefixed, so "ab"+"c" gives
// "2:ab1:c" and "a"+"bc" gives "1:a2:bc", which never collide. The prefix counts bytes of the
// text. With loose keys every part goes through foldTypedKey first.
Variant rowKey(const KeyTable& t, int row, bool loose) {
    if (t.keyColumns.size() == 1) {
        const Variant v = t.sheet->Cells(row, t.keyColumn).Value();
        return loose ? Variant(foldTypedKey(convert::keyText(v))) : convert::keyValue(v);
    }
    std::string key;
    for (int column : t.keyColumns) {
        const std::string text = convert::keyText(t.sheet->Cells(row, column).Value());
        const std::string part = loose ? foldTypedKey(text) : text;
        key += std::to_string(part.size());
        key += ':';
        key += part;
    }
    return Variant(std::move(key));
}

// A lone number gives no message here; anything else is split into entries and each entry's shape
// message is kept, so every bad entry is reported.
std::vector<std::string> columnListMessages(std::string_view text, std::string_view field) {
    const std::string f(field);
    if (text.empty()) return {"您未输入【填充表格】中的【" + f + "】，请先输入！"};
    if (convert::isNumeric(text)) return {};
    // In a list of letters every entry is letters: a number among them is refused too.
    const runs::ColumnWords words = runs::keyColumnWords(field);
    std::vector<std::string> out;
    for (const std::string& entry : runs::listEntries(text))
        if (std::string m = runs::shapeMessage(entry, words, false); !m.empty()) out.push_back(m);
    return out;
}

// The first refusal wins, in this order: table one, the fill columns, table two, the key column
// counts, the diff columns and then the source columns.
std::optional<std::string> checkTexts(const TwoTableTexts& t, TwoTableKind kind) {
    const bool fill = kind == TwoTableKind::Fill;
    const OneTable one{t.book1, t.sheet1, t.titleRows1, t.key1, t.footer1, t.footerRows1};
    const OneTable two{t.book2, t.sheet2, t.titleRows2, t.key2, t.footer2, t.footerRows2};
    if (auto m = checkTable(one, fill ? kFill1 : kCompare1, fill ? kFillPrompt1 : kComparePrompt)) return m;
    if (fill)
        if (auto m = checkList(t.fillColumns, "填充列号")) return m;
    if (auto m = checkTable(two, fill ? kFill2 : kCompare2, fill ? kFillPrompt2 : kComparePrompt)) return m;
    // Key columns pair up by position, so a two-entry key against a one-entry key is refused
    // before any sheet is read.
    if (const std::size_t n1 = keyCount(t.key1), n2 = keyCount(t.key2); n1 != n2) {
        const std::string field = fill ? "依据列" : "对比列";
        return (fill ? std::string("【填充表格】") : std::string("第一个表格")) + "的【" + field + "】有 " + std::to_string(n1) +
               " 列，" + (fill ? "【调用表格】" : "第二个表格") + "的【" + field + "】有 " + std::to_string(n2) + " 列：两个表格的" +
               field + "要一样多，按顺序一一对应，请核对！";
    }
    if (!fill && !t.diffColumns.empty()) {
        std::vector<int> columns;
        if (auto m = runs::parseColumnList(t.diffColumns, "【标记差异列】", columns)) return m;
    }
    if (fill) {
        if (auto m = checkList(t.sourceColumns, "调用列号")) return m;
        // Fewer fill columns than source columns is accepted; planBoth later drops the extra
        // source columns.
        if (runs::listEntries(t.fillColumns).size() > runs::listEntries(t.sourceColumns).size())
            return std::string("【填充表格】中的【填充列号】数量不能大于【调用表格】中的【调用列号】数量，请核对！");
    }
    return std::nullopt;
}

// Returns, for each data row of table one in order, the row of table two with the same key, or 0
// for none; 0 is free because sheet rows start at 1. Table two is read first and only its first
// row of each key is kept, so a later duplicate never wins.
std::vector<int> matchKeys(const TwoTablePlan& plan, runs::RunProgress& progress, long long& looseOnly) {
    auto rowOfKey = CreateObjectAs<KeyedCollection>("scripting.dictionary");
    auto exactKeys = CreateObjectAs<KeyedCollection>("scripting.dictionary");  // loose keys only
    const KeyTable& two = plan.two;
    const KeyTable& one = plan.one;
    const long long total = two.dataRows() + one.dataRows();
    long long done = 0;
    // Progress is reported and cancellation checked on the calls where done is 0, 4096, 8192 and
    // so on: one call in 4096 rows across both tables.
    auto step = [&] {
        if ((done++ & 4095) == 0) {
            progress.working("读取关键字", done - 1, total);
            progress.checkCancel();
        }
    };
    for (int r = two.firstDataRow(); r <= two.lastDataRow; ++r) {
        step();
        Variant key = rowKey(two, r, plan.looseKeys);
        if (!rowOfKey->Exists(key)) rowOfKey->SetItem(key, Variant(static_cast<double>(r)));
        // With loose keys the exact keys of table two are also kept, so a table-one row can be
        // told apart when it matches only after folding.
        if (plan.looseKeys) {
            Variant exact = rowKey(two, r, false);
            if (!exactKeys->Exists(exact)) exactKeys->SetItem(exact, Variant(true));
        }
    }
    looseOnly = 0;
    // Indexed by the row's offset from table one's first data row.
    std::vector<int> match(static_cast<std::size_t>(one.dataRows()));
    for (int r = one.firstDataRow(); r <= one.lastDataRow; ++r) {
        step();
        const Variant* s = rowOfKey->Find(rowKey(one, r, plan.looseKeys));
        match[static_cast<std::size_t>(r - one.firstDataRow())] = s ? static_cast<int>(s->number()) : 0;
        // Counted only when the folded key found a row but the exact key exists nowhere in table
        // two.
        if (s && plan.looseKeys && !exactKeys->Exists(rowKey(one, r, false))) ++looseOnly;
    }
    return match;
}

std::string looseKeysNote(long long looseOnly) {
    return "其中 " + std::to_string(looseOnly) + " 行是宽松匹配关键字（去掉首尾空格、全角字母数字当半角、不分大小写）后才找到的。";
}

// Returns the last non-empty row of a column. A filled bottom cell gives kMaxRows; otherwise
// End(xlUp) jumps up from the bottom, and landing on an empty cell means the column is empty,
// giving 0.
int lastRowInColumn(Worksheet& ws, int column) {
    Range edge = ws.Cells(kMaxRows, column);
    if (!runs::isEmptyText(edge.Value())) return kMaxRows;
    Range last = edge.End(xlUp);
    return runs::isEmptyText(last.Value()) ? 0 : last.Row();
}

namespace {

// Relies on checkTexts having passed, so leadingValue, columnIndex and parseColumnList here need
// no error handling.
KeyTable measure(Worksheet& ws, const std::string& titleRows, const std::string& key, const std::string& footer,
                 const std::string& footerRows) {
    KeyTable t;
    t.sheet = &ws;
    t.titleRows = static_cast<int>(convert::leadingValue(titleRows));
    if (isKeyList(key)) runs::parseColumnList(key, "", t.keyColumns);
    else t.keyColumns = {runs::columnIndex(key)};
    t.keyColumn = t.keyColumns.front();
    const int f = footer == "是" ? static_cast<int>(convert::leadingValue(footerRows)) : 0;
    t.footer = f > 0;
    t.footerRows = f;
    t.usedRows = ws.UsedRange().rect().row2;
    // The lowest key cell across all key columns, so one short key column does not cut off rows
    // another still has.
    for (int column : t.keyColumns) t.lastKeyRow = std::max(t.lastKeyRow, lastRowInColumn(ws, column));
    // Key cells inside the footer rows (a total, a signature) are not data.
    t.lastDataRow = std::min(t.lastKeyRow, t.usedRows - f);
    return t;
}

std::string titleOf(Worksheet& ws, int row, int column) {
    return std::string(trimBlanks(convert::toText(ws.Cells(row, column).Value())));
}

// 标记差异列: each column of table one with its title, and table two's column of that title.
std::optional<std::string> findDiffColumns(const std::string& text, TwoTablePlan& plan) {
    // Titles are read from each table's last title row. For every listed column of table one, the
    // first column of table two with the same trimmed title is taken; an untitled or unmatched
    // column refuses the whole run.
    const KeyTable& one = plan.one;
    const KeyTable& two = plan.two;
    if (one.titleRows == 0 || two.titleRows == 0)
        return std::string("标记差异要按列标题在第二个表格中找到同名的列：两个表格都要有标题行（标题行数不能为0）！没有做任何改动。");
    std::vector<int> columns;
    if (auto m = runs::parseColumnList(text, "【标记差异列】", columns)) return m;
    const int width2 = runs::lastColumnInRow(*two.sheet, two.titleRows);
    for (int c : columns) {
        TwoTablePlan::DiffColumn d{c, 0, titleOf(*one.sheet, one.titleRows, c)};
        if (d.title.empty())
            return "【标记差异列】中的第" + columnLetters(c) + "列在第一个表格的标题行（第" + std::to_string(one.titleRows) +
                   "行）没有标题，无法在第二个表格中找到对应的列！没有做任何改动。";
        for (int k = 1; k <= width2 && d.two == 0; ++k)
            if (titleOf(*two.sheet, two.titleRows, k) == d.title) d.two = k;
        if (d.two == 0)
            return "第二个表格的标题行（第" + std::to_string(two.titleRows) + "行）中没有标题为“" + echoedText(d.title) +
                   "”的列，无法对比第" + columnLetters(c) + "列的差异！没有做任何改动。";
        plan.diffColumns.push_back(std::move(d));
    }
    return std::nullopt;
}

// Checks the texts, then resets the plan before filling it, so fields of an earlier plan never
// carry over.
std::optional<std::string> planBoth(const TwoTableTexts& texts, TwoTableKind kind, Workbook* book1, Workbook* book2,
                                    TwoTablePlan& plan) {
    const bool fill = kind == TwoTableKind::Fill;
    const std::string first = fill ? "【填充表格】" : "第一个表格";
    const std::string second = fill ? "【调用表格】" : "第二个表格";
    if (auto m = checkTexts(texts, kind)) return m;
    plan = TwoTablePlan{};
    plan.kind = kind;
    if (!book1 || !book1->isOpen())
        return first + "的工作薄没有打开，请点击“选择”按钮选择表格文件！没有做任何改动。";
    const bool same = texts.sameWorkbook == "是";
    // With "是" for the same workbook, table two's sheet is looked up in workbook 1, whatever
    // workbook 2 holds.
    Workbook* from2 = same ? book1 : book2;
    if (!from2 || !from2->isOpen())
        return second + "的工作薄没有打开，请点击“选择”按钮选择表格文件！没有做任何改动。";
    Worksheet* sheet1 = book1->Worksheets().Find(texts.sheet1);
    if (!sheet1)
        return first + "的工作薄中没有名为“" + echoedText(texts.sheet1) + "”的工作表，请重新选择工作表！没有做任何改动。";
    Worksheet* sheet2 = from2->Worksheets().Find(texts.sheet2);
    if (!sheet2)
        return second + "的工作薄中没有名为“" + echoedText(texts.sheet2) + "”的工作表，请重新选择工作表！没有做任何改动。";
    plan.book1 = book1;
    // book2 is kept only when it is a different workbook, so closing it can never close workbook
    // 1.
    plan.book2 = book2 && book2 != book1 ? book2 : nullptr;
    plan.looseKeys = texts.looseKeys == "是";

    plan.one = measure(*sheet1, texts.titleRows1, texts.key1, texts.footer1, texts.footerRows1);
    plan.two = measure(*sheet2, texts.titleRows2, texts.key2, texts.footer2, texts.footerRows2);
    if (plan.one.dataRows() == 0)
        return first + "“" + sheet1->Name() + "”在标题行（" + std::to_string(plan.one.titleRows) +
               "行）以下没有数据行，请核对标题行数、" + (fill ? "依据列" : "对比列") + "和表底文字行数！没有做任何改动。";

    // Table one's width: its widest title row (rows 1-10 without titles), over the whole sheet width.
    const int scanRows = std::min(plan.one.titleRows > 0 ? plan.one.titleRows : 10, plan.one.usedRows);
    for (int r = 1; r <= scanRows; ++r) plan.lastColumn = std::max(plan.lastColumn, runs::lastColumnInRow(*sheet1, r));

    // A result sheet replaces any sheet of its name: never one the run reads.
    auto readSheetNamed = [&](const std::string& name) -> std::string {
        if (sheetNamesEqual(name, sheet1->Name())) return first + "“" + sheet1->Name() + "”";
        if (sheet2->Parent() == book1 && sheetNamesEqual(name, sheet2->Name())) return second + "“" + sheet2->Name() + "”";
        return {};
    };
    if (!fill) {
        plan.mode = compareModeOf(texts.mode);
        std::vector<std::string> results;
        // Mark makes neither the not-found nor the found sheet; Both makes the two.
        if (plan.mode == CompareMode::NotFound || plan.mode == CompareMode::Both) results.push_back(kNotFoundSheet);
        if (plan.mode == CompareMode::Found || plan.mode == CompareMode::Both) results.push_back(kFoundSheet);
        if (!texts.diffColumns.empty()) {
            if (auto m = findDiffColumns(texts.diffColumns, plan)) return m;
            // The diff sheet is made whenever diff columns were given, in every mode.
            results.push_back(kDiffSheet);
        }
        for (const std::string& name : results)
            if (std::string read = readSheetNamed(name); !read.empty())
                return "对比结果要放在新建的工作表“" + name + "”中，而" + read +
                       "正是这个名称：新建时会先删除同名的工作表，要对比的表格会被删除。\n\n请先给该工作表改名！没有做任何改动。";
        return std::nullopt;
    }

    const std::string where1 = "【填充表格】中的【填充列号】", where2 = "【调用表格】中的【调用列号】";
    if (auto m = runs::parseColumnList(texts.fillColumns, where1, plan.fillColumns)) return m;
    if (auto m = runs::parseColumnList(texts.sourceColumns, where2, plan.sourceColumns)) return m;
    // Pairs fill and source columns by position: with 2 fill columns and 3 source columns, the
    // third source column is dropped.
    plan.sourceColumns.resize(plan.fillColumns.size());
    plan.resultName = sheet1->Name() + kFillSuffix;
    // The limit counts characters, not bytes, and the message gives the room left once the suffix
    // is added.
    if (charCount(plan.resultName) > kMaxSheetNameChars)
        return "填充结果要放在新建的工作表“" + plan.resultName + "”中，但工作表名称最多31个字符：请先把" + first + "“" +
               sheet1->Name() + "”的名称改短到" + std::to_string(kMaxSheetNameChars - charCount(kFillSuffix)) +
               "个字符以内！没有做任何改动。";
    if (std::string read = readSheetNamed(plan.resultName); !read.empty())
        return "填充结果要放在新建的工作表“" + plan.resultName + "”中，而" + read +
               "正是这个名称：新建时会先删除同名的工作表，要调用的表格会被删除。\n\n请先给该工作表改名！没有做任何改动。";
    return std::nullopt;
}

}  // namespace

// Any exception while reading the workbooks empties the plan and turns into a refusal message.
std::optional<std::string> planTwoTables(const TwoTableTexts& texts, TwoTableKind kind, Workbook* book1, Workbook* book2,
                                         TwoTablePlan& plan) {
    try {
        return planBoth(texts, kind, book1, book2, plan);
    } catch (const std::exception& e) {
        plan = TwoTablePlan{};
        return "读取表格时出错：" + runs::errorText(e) + "\n\n没有做任何改动。";
    }
}

// Close(false) closes without saving; failures are swallowed, so this step cannot turn an outcome
// into an error.
void closeSecondWorkbook(const TwoTablePlan& plan) {
    if (!plan.book2) return;
    try {
        if (plan.book2->isOpen()) plan.book2->Close(false);
    } catch (const std::exception&) {
    }
}

// The close step passed to runInFrame closes workbook 2; the exit is scheduled only when the
// outcome is ok, so a failed run leaves the program running.
runs::RunOutcome runOnTwoTables(const TwoTablePlan& plan, runs::UiService& ui, std::string doneText,
                                const std::function<runs::RunOutcome()>& work) {
    runs::RunOutcome out = runs::runInFrame(
        ui, std::move(doneText), [&](runs::RunProgress&) { return work(); },
        [&](runs::RunOutcome&) { closeSecondWorkbook(plan); });
    if (out.ok()) ui.scheduleExit();
    return out;
}

}  // namespace lorvane::compare
