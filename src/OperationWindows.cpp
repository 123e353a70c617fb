/*
 * Fills the shell's operation table with the summarize, split, extract and compare operation
 * windows, in that order.
 */
#include "OperationWindows.h"

#include "compare/CompareWindows.h"
#include "extract/ExtractWindows.h"
#include "shell/Operations.h"
#include "split/SplitOptionsWindow.h"
#include "summarize/SummarizeWindows.h"

namespace lorvane {

void registerOperationWindows() {
    shell::OperationTable& table = shell::OperationTable::instance();
    // Any entry already in the table counts as done, so repeat calls register nothing.
    if (!table.empty()) return;
    summarize::registerSummarizeWindows(table);
    split::registerSplitWindows(table);
    extract::registerExtractWindows(table);
    compare::registerCompareWindows(table);
}

}  // namespace lorvane
