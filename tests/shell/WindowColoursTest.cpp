// The workbook window paints each cell's text and fill in the colours LibreOffice renders for
// the same workbooks (theme colours with their tints, palette and RGB colours): LibreOffice is
// the oracle, through its HTML export.
#include <QBrush>
#include <QColor>

#include <cstdio>
#include <map>
#include <sstream>

#include "DesktopFixture.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "shell/workbook/SheetModel.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/SheetData.h"
#include "support/Corpus.h"
#include "support/ScratchDir.h"

namespace lorvane::shell::testing {
namespace {

using window::SheetModel;

const char* const kBooks[] = {"poi_49273.xlsx", "poi_50784-font_theme_colours.xlsx", "poi_FillWithoutColor.xlsx",
                              "poi_stress020.xlsx", "sheetjs_cell_style_simple.xlsx", "poi_50786-indexed_colours.xlsx",
                              "tealeg_wpsBlankLineTest.xlsx", "sheetjs_wps_write.xlsx"};

// Within a step of rounding: tints are computed in other colour spaces by each program.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

QColor shown(const QVariant& brush, const QColor& otherwise) {
    return brush.isValid() ? brush.value<QBrush>().color() : otherwise;
}

TEST_F(DesktopTest, CellColoursAreThoseLibreOfficeRenders) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed: skipped";
    lorvane::testing::ScratchDir scratch("window-colours");
    std::string command = "/usr/bin/python3 " LORVANE_TEST_SOURCE "/shell/oracle/rendered_colours.py '" + scratch.dir().string() + "'";
    for (const char* b : kBooks) command += " '" + (lorvane::testing::corpusDir() / "xlsx" / b).string() + "'";
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::vector<std::string>> linesOf;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.starts_with('#')) continue;
        linesOf[line.substr(0, line.find('\t'))].push_back(line);
    }
    ASSERT_EQ(::pclose(pipe), 0) << command;
    ASSERT_GE(linesOf.size(), 6u);

    auto app = CreateObjectAs<Application>("Excel.Application");
    int compared = 0, coloured = 0;
    for (const auto& [file, lines] : linesOf) {
        Workbook* book = app->Workbooks().Open((lorvane::testing::corpusDir() / "xlsx" / file).string());
        SheetModel model;
        int shownSheet = -1;
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::string name, fg, bg;
            int sheet = 0, row = 0, col = 0;
            in >> name >> sheet >> row >> col >> fg >> bg;
            if (sheet != shownSheet) {
                model.setSheet(book->Worksheets()(sheet + 1));
                shownSheet = sheet;
            }
            const QModelIndex at = model.index(row - 1, col - 1);
            // A cell stored without a format has format 0 (as the file format and Excel read it);
            // LibreOffice gives it its row's format instead.
            const sheet::SheetData* data = model.worksheet() ? model.worksheet()->dataOrNull() : nullptr;
            const sheet::Cell* stored = data ? data->find(row, col) : nullptr;
            const sheet::RowData* record = data ? data->row(row) : nullptr;
            if (stored && stored->style == 0 && record && (record->flags & sheet::RowCustomFormat) && record->style != 0) continue;
            const std::string where = file + " sheet " + std::to_string(sheet + 1) + " R" + std::to_string(row) + "C" + std::to_string(col);
            // No colour from LibreOffice: the automatic text colour, black.
            if (fg == "-") fg = "#000000";
            const QColor text = shown(model.data(at, Qt::ForegroundRole), Qt::black);
            EXPECT_TRUE(near(text, QColor(QString::fromStdString(fg)))) << where << ": text " << text.name().toStdString() << ", LibreOffice " << fg;
            if (text != Qt::black) ++coloured;
            ++compared;
            // Pattern fills other than solid are drawn blended by LibreOffice; the grid shows their colour.
            const auto style = model.data(at, SheetModel::StyleRole).toUInt();
            const std::string& pattern = book->data().styles.at(style).fill.pattern;
            if (pattern == "solid" || pattern == "none" || pattern.empty()) {
                const QVariant fill = model.data(at, Qt::BackgroundRole);
                if (bg == "-") EXPECT_FALSE(fill.isValid()) << where << ": fill " << shown(fill, {}).name().toStdString();
                else EXPECT_TRUE(near(shown(fill, {}), QColor(QString::fromStdString(bg)))) << where << ": fill " << shown(fill, {}).name().toStdString() << ", LibreOffice " << bg;
            }
        }
        model.setSheet(nullptr);
        book->Close(false);
    }
    EXPECT_GE(compared, 300);
    EXPECT_GE(coloured, 10);  // white on blue, theme accents with tints
}

}  // namespace
}  // namespace lorvane::shell::testing
