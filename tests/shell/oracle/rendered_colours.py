#!/usr/bin/python3
"""The text and fill colour LibreOffice renders for each non-empty cell of some workbooks.

Usage: rendered_colours.py OUT_DIR WORKBOOK...
Converts every workbook to HTML in one LibreOffice start, then prints one line a cell:
file, sheet index (0-based), row, column (1-based), text colour, fill colour ("-" for none).
LibreOffice's HTML leaves out hidden rows and columns and starts at the used area, so each table
is placed on its sheet where its texts match the cells openpyxl reads; a table that cannot be
placed exactly is left out (a line "# unplaced" says so).
"""
import html.parser
import os
import subprocess
import sys

import openpyxl


class Tables(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tables, self.grid, self.cell, self.row, self.col, self.taken = [], None, None, 0, 0, set()

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.grid, self.row, self.taken = {}, 0, set()
            self.tables.append(self.grid)
        elif tag == "tr" and self.grid is not None:
            self.row, self.col = self.row + 1, 0
        elif tag == "td" and self.grid is not None:
            self.col += 1
            while (self.row, self.col) in self.taken:
                self.col += 1
            span_c, span_r = int(a.get("colspan", 1)), int(a.get("rowspan", 1))
            for i in range(span_r):
                for j in range(span_c):
                    self.taken.add((self.row + i, self.col + j))
            self.cell = {"bg": a.get("bgcolor"), "fg": None, "text": ""}
            self.grid[(self.row, self.col)] = self.cell
            self.col += span_c - 1
        elif tag == "font" and self.cell is not None and "color" in a:
            self.cell["fg"] = a["color"]

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None
        elif tag == "table":
            self.grid = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data


def place(grid, ws):
    """The sheet cell of each table cell, or None when no placement matches every text."""
    filled = {(c.row, c.column) for row in ws.iter_rows() for c in row if c.value is not None and str(c.value).strip()}
    shown = {k for k, v in grid.items() if v["text"].strip()}
    if not shown:
        return None
    rows = [r for r in range(1, ws.max_row + 40) if not ws.row_dimensions[r].hidden]
    cols = [c for c in range(1, ws.max_column + 20)
            if not ws.column_dimensions[openpyxl.utils.get_column_letter(c)].hidden]
    for r0 in range(min(30, len(rows))):
        for c0 in range(min(15, len(cols))):
            def at(k):
                i, j = r0 + k[0] - 1, c0 + k[1] - 1
                return (rows[i], cols[j]) if i < len(rows) and j < len(cols) else None
            if all(at(k) in filled for k in shown) and len(shown) == len(filled):
                return at
    return None


def main():
    out, books = sys.argv[1], sys.argv[2:]
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.abspath(out) + "/profile",
                    "--convert-to", "html", "--outdir", out] + books,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    for book in books:
        name = os.path.basename(book)
        parser = Tables()
        with open(os.path.join(out, os.path.splitext(name)[0] + ".html"), encoding="utf-8", errors="replace") as f:
            parser.feed(f.read())
        wb = openpyxl.load_workbook(book)
        visible = [i for i, ws in enumerate(wb.worksheets) if ws.sheet_state == "visible"]
        for grid, index in zip(parser.tables, visible):
            at = place(grid, wb.worksheets[index])
            if at is None:
                print("# unplaced\t%s\t%d" % (name, index))
                continue
            # LibreOffice draws conditional formats, which the grid leaves to the spreadsheet programs.
            ruled = set()
            for rng in wb.worksheets[index].conditional_formatting:
                for cells in rng.sqref.ranges:
                    ruled.update((r, c) for r in range(cells.min_row, cells.max_row + 1)
                                 for c in range(cells.min_col, cells.max_col + 1))
            for k, v in sorted(grid.items()):
                if v["text"].strip():
                    r, c = at(k)
                    if (r, c) in ruled:
                        continue
                    print("%s\t%d\t%d\t%d\t%s\t%s" % (name, index, r, c, v["fg"] or "-", v["bg"] or "-"))


if __name__ == "__main__":
    main()
