#pragma once
// The styles part (styles.xml): read into the style table, written from it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/Style.h"
#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

// styles.xml as read: the tree with every element kept, and the lists the cell formats index.
struct StylesPackage {
    bool present = false;
    XmlNode root;
    std::vector<XmlNode> fontNodes, fillNodes, borderNodes, xfNodes;
    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    std::vector<CellFormat> xfFormats;         // cellXfs as read, by index
    std::map<int, std::string> numFmts;        // id -> code as written in numFmts
    std::map<std::string, int> numFmtIdByCode; // code -> id used when read (custom and built-in)
};

void readStyles(std::string_view xml, const std::string& partName, StyleTable& table, StylesPackage& kept);
// `addedDxfs`: differential formats (each a whole <dxf> element) appended after those read.
std::string writeStyles(const StyleTable& table, const StylesPackage* kept, const std::vector<std::string>* addedDxfs = nullptr);

}  // namespace lorvane::sheet
