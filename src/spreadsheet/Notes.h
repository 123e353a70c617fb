#pragma once
// Notes (legacy cell comments): putting one on a cell, reading a cell's back, and the parts they
// are written into.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"

namespace lorvane::sheet {

// Puts a note with `text` by `author` on a cell, replacing the one it has; it becomes part of
// the sheet's comments when the workbook is saved.
void addNote(SheetData& sheet, int row, int col, std::string text, const std::string& author);

// The text of a cell's note: one added, else one of the sheet's comments part (or of the
// comments a copy carries); nullopt when the cell has none.
std::optional<std::string> noteText(const BookData& book, const SheetData& sheet, int row, int col);

// For the package writer. The comments part: `old` (null when the sheet has none) with the
// added notes replacing the texts of cells that had a comment and added after the others.
// `hadComment` receives the cells of `old` that had one. Streams; `old` is parsed whole.
void writeCommentsPart(const XmlSink& sink, const std::string* old, const std::string& partName, const SheetPackage& kept,
                       std::set<std::uint64_t>& hadComment);
// The note drawing: `old` (null when none) with one hidden note shape for every added note on
// a cell that had no comment (whose shape `old` already holds).
void writeNoteShapes(const XmlSink& sink, const std::string* old, const SheetPackage& kept,
                     const std::set<std::uint64_t>& hadComment);

constexpr std::string_view kCtComments = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr std::string_view kCtVmlDrawing = "application/vnd.openxmlformats-officedocument.vmlDrawing";

}  // namespace lorvane::sheet
