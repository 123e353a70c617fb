#pragma once
// What a copy carries besides cells: the conditional formats and validations over the copied
// cells, and a copied sheet's tables, drawings and comments, which become parts of its own in
// the target workbook.
#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"

namespace lorvane::sheet {

// The conditional formats and validations of `from` over `src`, cut to it, moved by
// (dRow, dCol) and added to `to` (whose own rules over the target block give way first).
// Relative references inside their formulas move with them; differential formats are
// brought into `toBook` when it is another workbook.
void copyRangeRules(const BookData& fromBook, const SheetData& from, const CellRect& src, BookData& toBook, SheetData& to,
                    int dRow, int dCol);

// For a sheet copy's package: conditional formats re-pointed at differential formats of
// `toBook` (copied there when it is another workbook).
void remapConditionalFormats(SheetPackage& copy, const BookData& fromBook, BookData& toBook);

// The tables of `source` carried into its copy's package, each with a table name and id no
// other table of `toBook` has.
void carryTables(const SheetData& source, const BookData& fromBook, const BookData& toBook, SheetPackage& copy);

// The drawings (pictures, charts, shapes), comments and note shapes of `source`, with every part
// they lead to, carried into its copy's package (see SheetPackage::carriedParts); a relationship
// whose part cannot be found is left to go.
void carryDrawingsAndComments(const SheetData& source, const BookData& fromBook, SheetPackage& copy);

// The name of the carried part a relationship of a copy points at; empty when it points at none.
std::string carriedKey(const SheetPackage& copy, const Relationship& rel);

// Chart references to sheet `from` name sheet `to`: in the charts one copy carries, or in every
// chart of `book` (its file's and its copies').
void renameSheetInCharts(SheetPackage& copy, const std::string& from, const std::string& to);
void renameSheetInCharts(BookData& book, const std::string& from, const std::string& to);

}  // namespace lorvane::sheet
