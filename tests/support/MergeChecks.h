#pragma once
// No sheet of a workbook may hold two merged areas that share a cell: one office program
// refuses such a file until it "repairs" it, another joins the areas into one block and hides
// the values under it. Checks a workbook in memory, or a written file as read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/WorkbookFile.h"

namespace lorvane::testing {

inline ::testing::AssertionResult mergesDoNotOverlap(const sheet::BookData& book) {
    for (const auto& sheet : book.sheets) {
        sheet::ensureSheetParsed(book, *sheet);
        std::vector<CellRect> areas = sheet->merges;
        std::sort(areas.begin(), areas.end(), [](const CellRect& a, const CellRect& b) { return a.row1 < b.row1; });
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size() && areas[j].row1 <= areas[i].row2; ++j)
                if (areas[i].intersects(areas[j]))
                    return ::testing::AssertionFailure() << "“" << sheet->name << "”: merged areas "
                                                         << relativeAddress(areas[i]) << " and "
                                                         << relativeAddress(areas[j]) << " overlap";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult mergesDoNotOverlap(Workbook& book) { return mergesDoNotOverlap(book.data()); }

// A workbook file as written, read back.
inline ::testing::AssertionResult mergesDoNotOverlap(const std::string& path) {
    return mergesDoNotOverlap(*sheet::readWorkbookFile(path));
}

// The merged areas of a sheet as A1 texts, sorted, for comparing with what a test expects.
inline std::vector<std::string> mergedAreas(Worksheet& ws) {
    std::vector<CellRect> areas = ws.data().merges;
    std::sort(areas.begin(), areas.end(), [](const CellRect& a, const CellRect& b) {
        return a.row1 != b.row1 ? a.row1 < b.row1 : a.col1 < b.col1;
    });
    std::vector<std::string> out;
    for (const CellRect& m : areas) out.push_back(relativeAddress(m));
    return out;
}

}  // namespace lorvane::testing
