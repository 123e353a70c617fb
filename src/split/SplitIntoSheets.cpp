/*
 * Splits the master sheet into sheets of the same workbook. Sheets already named like a key are
 * deleted first. Then one sheet per key is appended and filled by writeKeySheet, with
 * MasterFormats prepared before and removed after. After a failure or a cancel, the outcome
 * message lists what was deleted and what was added, and the workbook stays unsaved.
 */
#include "split/SplitIntoSheets.h"

#include <algorithm>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "runs/NameSet.h"
#include "runs/RunFrame.h"
#include "runs/UiService.h"
#include "base/Utf8.h"

namespace lorvane::split {

runs::RunOutcome splitIntoSheets(const SplitPlan& plan, Application& app, Workbook& source, runs::RunProgress* progress) {
    // The sheets named like a key go first (the plan made sure a visible sheet remains).
    runs::NameSet keyNames;
    // Each key text is stored with its index, and a find() result of 0 or more marks a sheet name
    // that matches a key.
    for (std::size_t i = 0; i < plan.keys.size(); ++i) keyNames.insert(plan.keys[i].text, static_cast<int>(i));
    std::vector<Worksheet*> old;
    for (Worksheet* ws : source.Worksheets().all())
        if (keyNames.find(ws->Name()) >= 0) old.push_back(ws);

    runs::RunOutcome out;
    std::vector<std::string> deleted;
    std::vector<Worksheet*> kept;  // the sheets before any was added
    MasterFormats formats(plan);
    try {
        runs::QuietSwitches quiet(app);
        for (Worksheet* ws : old) {
            std::string name = ws->Name();
            ws->Delete();
            deleted.push_back(name);
        }
        Sheets& sheets = source.Worksheets();
        // The snapshot is taken after the deletions and before any addition, so on failure the
        // sheets missing from it are those this run added. If the failure came during the
        // deletions, it stays empty and no added sheet is listed.
        kept = sheets.all();
        formats.prepare();
        for (const KeyRows& key : plan.keys) {
            if (progress) progress->working("“" + echoedText(key.text) + "”", static_cast<long long>(out.made.size()), static_cast<long long>(plan.keys.size()));
            // Each sheet goes after the current last one, so the new sheets follow the plan's key
            // order.
            Worksheet* added = sheets.AddAfter(sheets(sheets.Count()));
            added->SetName(key.text);
            writeKeySheet(plan, key, *added, formats);
            out.made.push_back(key.text);
        }
        formats.remove();
        plan.master->Activate();
    } catch (const std::exception& e) {
        try {
            formats.remove();
        } catch (const std::exception&) {
        }
        out.status = runs::stopStatus(e);
        // made is rebuilt from the workbook itself, since a sheet that was added but failed while
        // being written was never pushed.
        out.made.clear();
        try {
            if (!kept.empty())
                for (Worksheet* ws : source.Worksheets().all())
                    if (std::find(kept.begin(), kept.end(), ws) == kept.end()) out.made.push_back(ws->Name());
        } catch (const std::exception&) {
        }
        const bool cancelled = out.status == runs::RunOutcome::Status::Cancelled;
        out.message = cancelled ? std::string("已取消拆分。\n\n") : "拆分没有完成：" + runs::errorText(e) + "\n\n";
        if (!deleted.empty()) out.message += "已删除与拆分值同名的旧工作表：" + runs::nameList(deleted) + "。";
        out.message += out.made.empty() ? "没有新增工作表。" : "已新增的工作表：" + runs::nameList(out.made) + "。";
        out.message += "\n工作簿没有保存，请检查后再决定是否保存。";
    }
    return out;
}

runs::RunOutcome runSplitIntoSheets(const SplitPlan& plan, Application& app, Workbook& source, runs::UiService& ui) {
    runs::RunOutcome out = runs::runInFrame(ui, "拆分完成，运行总时间：", [&](runs::RunProgress& progress) {
        return splitIntoSheets(plan, app, source, &progress);
    });
    ui.scheduleExit();
    return out;
}

}  // namespace lorvane::split
