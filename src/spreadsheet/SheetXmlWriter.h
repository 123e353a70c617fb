#pragma once
// A worksheet part written from the model.
#include <string>
#include <vector>

#include "spreadsheet/Package.h"

namespace lorvane::sheet {

struct BookData;
class SheetData;

// Writes the sheet XML into `sink` in pieces of about a megabyte; `kept` may be null (a sheet
// made in memory). `tabSelected` marks the active tab; `wroteStale` tells whether a formula
// went out without its (stale) cached value; `addedLegacyDrawing`, when not empty, is the
// relationship of a note drawing the sheet did not have. Reads `book` and `sheet` only, so
// sheets of one book may be written on several threads at once.
void writeWorksheet(const XmlSink& sink, const BookData& book, const SheetData& sheet, const SheetPackage* kept,
                    bool tabSelected, const std::vector<std::string>* droppedRelIds,
                    const std::string& addedLegacyDrawing = {}, bool* wroteStale = nullptr);

}  // namespace lorvane::sheet
