#pragma once
// Blocks of cell texts as spreadsheet programs exchange them on the clipboard: tab-separated
// lines (fields holding a tab, a line break or a quote in quotes) and an HTML table.
#include <QString>
#include <vector>

namespace lorvane::window {

using TextBlock = std::vector<std::vector<QString>>;  // rows of fields

QString tabSeparated(const TextBlock& block);
QString htmlTable(const TextBlock& block);
// Reads tab-separated text as the spreadsheet programs write it (lines ended by "\n" or
// "\r\n"; the last line break ends the block and adds no empty row).
TextBlock readTabSeparated(const QString& text);

}  // namespace lorvane::window
