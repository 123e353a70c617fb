#pragma once
// The tables of a workbook (ListObjects) as structured references name them: "Table1[Sales]",
// "Table1[[#This Row],[Price]]", "[@Qty]".
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet {
struct BookData;
}

namespace lorvane::sheet::calc {

struct TableInfo {
    std::string name;
    int sheet = 0;
    CellRect ref;
    int headerRows = 1, totalsRows = 0;
    bool filtered = false;  // its filter has criteria: hidden rows are filtered out
    std::vector<std::string> columns;
};

std::vector<TableInfo> tablesOf(const BookData& book);

// The area a structured reference names for a formula at (sheet, row, col); `table` empty
// means the table holding that cell. False when it names nothing (#REF!).
bool resolveStructured(const std::vector<TableInfo>& tables, std::string_view table, std::string_view brackets,
                       int sheet, int row, int col, Area& out);

}  // namespace lorvane::sheet::calc
