#!/usr/bin/python3
"""Workbooks of random formulas over random values, for comparing the engine with LibreOffice.

Writes oracle_N.xlsx without cached results (openpyxl), then has LibreOffice open and save each
(`soffice --headless --convert-to xlsx`), which calculates every formula and stores the results.
Where LibreOffice's semantics are not the spreadsheet application's, the values stay out of the
grid: no boolean cells (LibreOffice keeps them as the numbers 0 and 1, so COUNT, SUMIF and
MAX count them) and dates only in column E, read only by the date functions (LibreOffice has
no 1900-02-29, so serials before March 1900 and negative ones give other dates).
The saved files are checked in; run this again only to make a new set:
    tests/spreadsheet/calc/oracle/make_oracle_books.py tests/spreadsheet/calc/oracle
"""
import datetime
import os
import random
import subprocess
import sys
import tempfile

import openpyxl

ROWS, COLS = 12, 5
FUNCTIONS = [
    "SUM({r})", "AVERAGE({r})", "COUNT({r})", "COUNTA({r})", "COUNTBLANK({r})", "MAX({r})", "MIN({r})",
    "PRODUCT({r})", "MEDIAN({r})", "SUMPRODUCT({r},{r2})", "COUNTIF({r},{crit})", "SUMIF({r},{crit},{r2})",
    "AVERAGEIF({r},{crit})", "ROUND({c},{n})", "ROUNDUP({c},{n})", "ROUNDDOWN({c},{n})", "INT({c})",
    "MOD({c},{c2})", "ABS({c})", "SIGN({c})", "{c}+{c2}", "{c}-{c2}", "{c}*{c2}", "{c}/{c2}", "{c}&{c2}",
    "{c}={c2}", "{c}<{c2}", "{c}>={c2}", "IF({c}>{k},{c},{c2})", "IFERROR({c}/{c2},\"e\")", "ISNUMBER({c})",
    "ISTEXT({c})", "ISBLANK({c})", "ISERROR({c})", "AND({c},{c2})", "OR({c},{c2})", "NOT({c})",
    "LEN({c})", "LEFT({c},2)", "RIGHT({c},2)", "MID({c},2,3)", "UPPER({c})", "TRIM({c})", "VALUE({c})",
    "TEXT({c},\"0.00\")", "TEXT({d},\"yyyy-mm-dd\")", "YEAR({d})", "MONTH({d})", "DAY({d})", "WEEKDAY({d})",
    "N({c})", "T({c})", "VLOOKUP({c},{r},2,FALSE)", "MATCH({c},{col},0)", "INDEX({r},2,2)",
    "CONCATENATE({c},\"-\",{c2})", "SUBSTITUTE({c},\"1\",\"x\")", "EXACT({c},{c2})", "MAX({c},{c2})",
    "LARGE({r},2)", "SMALL({r},2)", "STDEV({r})", "SUM({c},{c2})", "DATE(2020,{n}+1,{n}+1)", "EDATE({d},1)", "DATEDIF({d},{d2},\"M\")", "EOMONTH({d},{n})",
]
CRITERIA = ['">1"', '"<>0"', '"a*"', '1', '""', '"<=10"', '"=b"']


def value():
    kind = random.random()
    if kind < 0.12:
        return None
    if kind < 0.45:
        return random.choice([random.randint(-20, 100), round(random.uniform(-50, 50), 3)])
    if kind < 0.6:
        return random.choice([" 12 ", "1,000", "3.5", "-2", "1e3", "50%", "abc", "a1", "b", "TRUE"])
    if kind < 0.78:
        return random.choice(["#N/A", "#DIV/0!", "#VALUE!"])
    return random.choice(["", "Ab", "ab", "x y"])


def cell():
    return f"{'ABCD'[random.randrange(COLS - 1)]}{random.randint(1, ROWS)}"


def date_cell():
    return f"E{random.randint(1, ROWS)}"


def area():
    c1, c2 = sorted(random.sample(range(COLS - 1), 2))
    r1 = random.randint(1, ROWS - 3)
    return f"{'ABCDE'[c1]}{r1}:{'ABCDE'[c2]}{r1 + 3}"


def same_shape(a):
    first, last = a.split(":")
    shift = random.choice([0, 1]) if first[0] != "A" else 1
    return f"{chr(ord(first[0]) - shift if shift and first[0] != 'A' else ord(first[0]))}{first[1:]}:{chr(ord(last[0]) - shift if shift and first[0] != 'A' else ord(last[0]))}{last[1:]}"


def formula():
    t = random.choice(FUNCTIONS)
    r = area()
    col = f"A1:A{ROWS}"
    return "=" + t.format(r=r, r2=same_shape(r), c=cell(), c2=cell(), d=date_cell(), d2=date_cell(), k=random.randint(0, 20), n=random.randint(0, 3),
                          crit=random.choice(CRITERIA), col=col)


def make(path, seed):
    random.seed(seed)
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, ROWS + 1):
        for c in range(1, COLS):
            v = value()
            if v is not None:
                ws.cell(r, c, v)
        ws.cell(r, COLS, datetime.datetime(2020, 1, 1) + datetime.timedelta(days=random.randint(0, 2000)))
    for r in range(1, 41):
        for c in range(7, 10):
            ws.cell(r, c, formula())
    wb.save(path)


# DGET, DSTDEV and DVAR(P) stay out: LibreOffice gives other errors than the application (several
# records: #VALUE! for #NUM!; too few numbers: #NUM! for #DIV/0!). The corpus checks them.
DATABASE_FUNCTIONS = ["DSUM", "DAVERAGE", "DCOUNT", "DCOUNTA", "DMAX", "DMIN", "DPRODUCT"]
LABELS = ["Name", "Region", "Qty", "Price"]
# No bare texts: LibreOffice matches them against whole cells, the application against the
# beginnings of cells ("a" takes "ab" there).
DATABASE_CRITERIA = [None, None, ">5", "<=10", "<>3", "=4", 7, "=a", "=b", "=ab", "<b", "=x*", "<>Ab", ">=0"]


def database_value(col):
    if random.random() < 0.1:
        return None
    if col < 2:
        return random.choice(["a", "ab", "Ab", "b", "ba", "x y", "abc"])
    return random.choice([random.randint(0, 12), random.randint(0, 12), "3", "n"])


def make_database(path, seed):
    """A table A1:D15 with labels, criteria blocks of two or three rows to its right, D-functions over them."""
    random.seed(seed)
    wb = openpyxl.Workbook()
    ws = wb.active
    for c, label in enumerate(LABELS, start=1):
        ws.cell(1, c, label)
    for r in range(2, 16):
        for c in range(1, 5):
            v = database_value(c - 1)
            if v is not None:
                ws.cell(r, c, v)
    for block in range(10):
        top = 1 + block * 4
        labels = random.sample(LABELS, 2)
        for k, label in enumerate(labels):
            ws.cell(top, 6 + k, label)
            for r in (1, 2):
                crit = random.choice(DATABASE_CRITERIA)
                if crit is not None:
                    cell = ws.cell(top + r, 6 + k, crit)
                    if isinstance(crit, str):
                        cell.data_type = "s"  # "=a" is a criterion text, not a formula
        rows = random.choice([1, 2])
        criteria = f"F{top}:G{top + rows}"
        for k in range(4):
            fn = random.choice(DATABASE_FUNCTIONS)
            field = random.choice(['"Qty"', '"price"', "3", "4", '"Name"'])
            ws.cell(top + k, 10, f"={fn}(A1:D15,{field},{criteria})")
    wb.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for i in range(1, 4):
            p = os.path.join(tmp, f"oracle_{i}.xlsx")
            make(p, 1000 + i)
            sources.append(p)
        p = os.path.join(tmp, "oracle_4.xlsx")
        make_database(p, 1004)
        sources.append(p)
        subprocess.run(["soffice", "--headless", "--calc", "--convert-to", "xlsx", "--outdir", out] + sources, check=True,
                       stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
