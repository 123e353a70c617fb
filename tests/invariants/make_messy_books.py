#!/usr/bin/python3
"""Builds the messy office workbooks of books/ the way people make them: merged title lines,
department cells merged down a data column, SUM footers and per-row formulas, comments, a
picture and a chart over the table, conditional formats, a validation list, hidden rows and
columns, a default font other than a new workbook's, dates, codes with leading zeros and
18-digit identity numbers kept as text. Some go through LibreOffice so that their formulas carry
cached results as a saved file's do.

    /usr/bin/python3 tests/invariants/make_messy_books.py    (needs python3-openpyxl, python3-pil, soffice)

The books are checked in; the tests do not run this."""
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils.indexed_list import IndexedList
from openpyxl.worksheet.datavalidation import DataValidation
from PIL import Image as PilImage

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "books")
THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
CENTER = Alignment(horizontal="center", vertical="center")


def new_book(font_name, font_size):
    """A workbook whose default font (style 0, the Normal style) is the given one."""
    wb = Workbook()
    default = Font(name=font_name, sz=font_size)
    wb._fonts = IndexedList([default])
    wb._named_styles["Normal"].font = default
    return wb


def font(wb, **kw):
    base = wb._fonts[0]
    return Font(name=base.name, sz=kw.pop("sz", None) or base.sz, **kw)


def title_lines(ws, wb, lines, width):
    for r, text in enumerate(lines, start=1):
        ws.cell(r, 1, text)
        ws.merge_cells(start_row=r, start_column=1, end_row=r, end_column=width)
        ws.cell(r, 1).font = font(wb, sz=16 if r == 1 else None, bold=r == 1)
        ws.cell(r, 1).alignment = CENTER if r == 1 else Alignment(horizontal="right")


def header(ws, wb, row, names):
    for c, name in enumerate(names, start=1):
        cell = ws.cell(row, c, name)
        cell.font = font(wb, bold=True)
        cell.fill = PatternFill("solid", fgColor="DDEBF7")
        cell.border = BOX
        cell.alignment = CENTER


def merge_down(ws, col, groups, first_row):
    """Writes each (value, count) group into `col` and merges it over its rows, as people do."""
    r = first_row
    for value, count in groups:
        ws.cell(r, col, value).alignment = CENTER
        if count > 1:
            ws.merge_cells(start_row=r, start_column=col, end_row=r + count - 1, end_column=col)
        r += count


def picture():
    data = io.BytesIO()
    PilImage.new("RGB", (64, 40), (200, 40, 40)).save(data, format="PNG")
    data.seek(0)
    return Image(data)


PEOPLE = [
    # 工号, 姓名, 身份证号, 入职日期, 岗位, 基本工资, 绩效奖金, 党员
    ("007", "张伟", "110101198503071234", datetime.date(2015, 3, 1), "经理", 12000, 3500.5, True),
    ("012", "王芳", "11010119900214202X", datetime.date(2018, 7, 16), "职员", 6800, 800, False),
    ("015", "李娜", "320102199212310023", datetime.date(2020, 1, 6), "职员", 6500, 0, False),
    ("021", "刘洋", "440106198811115678", datetime.date(2016, 9, 1), "主管", 9000, 1200, True),
    ("030", "陈静", "510104199505050041", datetime.date(2021, 4, 12), "职员", 5800, 650.25, False),
    ("031", "杨帆", "330106198709093312", datetime.date(2012, 11, 20), "经理", 15000, 5000, True),
    ("044", "赵磊", "210102199301010017", datetime.date(2019, 2, 25), "主管", 8800, 1100, False),
    ("045", "黄丽", "350102199608080028", datetime.date(2022, 8, 1), "职员", 5600, 300, False),
    ("052", "周杰", "420106199109092211", datetime.date(2017, 5, 8), "职员", 7200, 900, True),
    ("060", "吴敏", "120101198902022220", datetime.date(2014, 10, 10), "职员", 7000, 750, False),
]
DEPARTMENTS = [("销售部", 3), ("财务部", 2), ("技术部", 4), ("行政部", 1)]


def payroll():
    """A month's payroll in 宋体 12: merged titles, departments merged down column A, a SUM footer."""
    wb = new_book("宋体", 12)
    ws = wb.active
    ws.title = "工资表"
    names = ["部门", "工号", "姓名", "身份证号", "入职日期", "岗位", "基本工资", "绩效奖金", "应发合计", "党员"]
    title_lines(ws, wb, ["某某科技有限公司2024年1月工资表", "单位：元"], len(names))
    header(ws, wb, 3, names)
    first = 4
    merge_down(ws, 1, DEPARTMENTS, first)
    for i, (code, name, ident, start, post, base, bonus, member) in enumerate(PEOPLE):
        r = first + i
        for c, value in enumerate([code, name, ident, start, post, base, bonus], start=2):
            ws.cell(r, c, value)
        ws.cell(r, 9, f"=G{r}+H{r}")
        ws.cell(r, 10, member)
        ws.cell(r, 2).number_format = "@"
        ws.cell(r, 4).number_format = "@"
        ws.cell(r, 5).number_format = "yyyy-mm-dd"
        for c in (7, 8, 9):
            ws.cell(r, c).number_format = "#,##0.00"
        for c in range(1, len(names) + 1):
            ws.cell(r, c).border = BOX
    last = first + len(PEOPLE) - 1
    footer = last + 1
    ws.cell(footer, 1, "合计")
    ws.merge_cells(start_row=footer, start_column=1, end_row=footer, end_column=6)
    for c, col in ((7, "G"), (8, "H"), (9, "I")):
        ws.cell(footer, c, f"=SUM({col}{first}:{col}{last})").number_format = "#,##0.00"
    ws.cell(footer + 1, 1, "制表人：王会计        审核：李经理")
    ws.merge_cells(start_row=footer + 1, start_column=1, end_row=footer + 1, end_column=len(names))

    ws["C5"].comment = Comment("试用期已满", "人事")
    ws["H7"].comment = Comment("含年中奖", "财务")
    ws.row_dimensions[first + 6].hidden = True
    ws.column_dimensions["D"].hidden = True
    ws.column_dimensions["D"].width = 22
    ws.conditional_formatting.add(f"H{first}:H{last}", CellIsRule(operator="greaterThan", formula=["1000"],
                                                                   fill=PatternFill("solid", bgColor="FFC7CE")))
    posts = DataValidation(type="list", formula1='"职员,主管,经理"', allow_blank=True)
    ws.add_data_validation(posts)
    posts.add(f"F{first}:F{last}")
    ws.add_image(picture(), "K5")
    chart = BarChart()
    chart.title = "基本工资"
    chart.add_data(Reference(ws, min_col=7, min_row=3, max_row=last), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=3, min_row=first, max_row=last))
    ws.add_chart(chart, "L10")
    return wb


EXPENSES = {
    "一月": [("2024-01-03", "销售部", "差旅费", 1280.5, "张伟"), ("2024-01-05", "销售部", "招待费", 860, "刘洋"),
             ("2024-01-09", "财务部", "办公用品", 215.8, "王芳"), ("2024-01-15", "技术部", "设备维修", 3200, "周杰"),
             ("2024-01-22", "技术部", "软件服务", 4999, "周杰"), ("2024-01-29", "行政部", "水电费", 1533.27, "吴敏")],
    "二月": [("2024-02-02", "销售部", "差旅费", 2210, "杨帆"), ("2024-02-18", "财务部", "审计费", 8000, "王芳"),
             ("2024-02-19", "财务部", "快递费", 96.5, "李娜"), ("2024-02-26", "行政部", "物业费", 2600, "吴敏")],
    "三月": [("2024-03-01", "技术部", "云服务器", 5400, "赵磊"), ("2024-03-08", "技术部", "培训费", 1800, "黄丽"),
             ("2024-03-12", "销售部", "广告费", 12000, "杨帆"), ("2024-03-20", "销售部", "差旅费", 932.4, "陈静"),
             ("2024-03-27", "行政部", "办公用品", 455, "吴敏")],
}


def expenses():
    """Three monthly sheets of one shape in Arial 10, for summarizing: departments merged where
    consecutive, a SUM footer merged over its first columns, a percentage column."""
    wb = new_book("Arial", 10)
    wb.remove(wb.active)
    names = ["日期", "部门", "项目", "金额", "占比", "经手人"]
    for month, rows in EXPENSES.items():
        ws = wb.create_sheet(month)
        title_lines(ws, wb, [f"2024年{month}部门费用明细"], len(names))
        header(ws, wb, 2, names)
        first, last = 3, 2 + len(rows)
        for i, (day, dept, item, amount, who) in enumerate(rows):
            r = first + i
            ws.cell(r, 1, datetime.date.fromisoformat(day)).number_format = "yyyy\"年\"m\"月\"d\"日\""
            for c, value in ((2, dept), (3, item), (4, amount), (6, who)):
                ws.cell(r, c, value)
            ws.cell(r, 4).number_format = "#,##0.00"
            ws.cell(r, 5, f"=D{r}/D${last + 1}").number_format = "0.0%"
        r = first
        while r <= last:  # one department's consecutive rows under one merged cell
            end = r
            while end < last and rows[end + 1 - first][1] == rows[r - first][1]:
                end += 1
            if end > r:
                ws.merge_cells(start_row=r, start_column=2, end_row=end, end_column=2)
            r = end + 1
        ws.cell(last + 1, 1, "合计")
        ws.merge_cells(start_row=last + 1, start_column=1, end_row=last + 1, end_column=3)
        ws.cell(last + 1, 4, f"=SUM(D{first}:D{last})").number_format = "#,##0.00"
        ws.cell(last + 1, 4).font = font(wb, bold=True)
        ws.conditional_formatting.add(f"D{first}:D{last}", CellIsRule(operator="greaterThan", formula=["3000"],
                                                                       font=Font(color="9C0006")))
        ws.column_dimensions["A"].width = 16
    wb["二月"]["C4"].comment = Comment("年度审计", "财务")
    return wb


def roster():
    """A staff roster in Calibri 12 (as a Mac Excel saves it), starting at A1 without titles,
    with phone numbers and identity numbers as text, true/false cells, a hidden column, a notes
    sheet without a table and an empty sheet."""
    wb = new_book("Calibri", 12)
    ws = wb.active
    ws.title = "花名册"
    names = ["序号", "工号", "姓名", "性别", "身份证号", "手机号", "出生日期", "在职", "部门", "备注"]
    header(ws, wb, 1, names)
    depts = ["销售部", "财务部", "技术部", "行政部"]
    for i in range(30):
        r = 2 + i
        p = PEOPLE[i % len(PEOPLE)]
        born = datetime.date(1980 + i % 20, 1 + i % 12, 1 + i % 28)
        values = [i + 1, f"{i + 1:04d}", p[1] + ("" if i < 10 else str(i // 10)), "女" if i % 3 == 1 else "男",
                  p[2][:14] + f"{i:03d}" + p[2][17], f"138{i:08d}", born, i % 7 != 3, depts[i % 4],
                  "调岗" if i == 12 else None]
        for c, value in enumerate(values, start=1):
            ws.cell(r, c, value)
        for c in (2, 5, 6):
            ws.cell(r, c).number_format = "@"
        ws.cell(r, 7).number_format = "yyyy/m/d"
    ws.column_dimensions["F"].hidden = True
    ws.freeze_panes = "A2"
    ws["C14"].comment = Comment("2024年3月调入", "人事")
    notes = wb.create_sheet("说明")
    notes["A1"] = "本表由人事部维护，每月5日前更新。"
    notes["A2"] = "身份证号、手机号请按文本填写。"
    wb.create_sheet("空表")
    return wb


def through_libreoffice(paths):
    """Saves each file again with LibreOffice, so that its formulas carry cached results."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile", "--convert-to",
                        "xlsx:Calc MS Excel 2007 XML", "--outdir", tmp] + paths, check=True, capture_output=True)
        for p in paths:
            shutil.move(os.path.join(tmp, os.path.basename(p)), p)


def main():
    os.makedirs(OUT, exist_ok=True)
    payroll().save(os.path.join(OUT, "工资表.xlsx"))  # as openpyxl writes it: no cached results
    saved = [os.path.join(OUT, name) for name in ("工资表-已计算.xlsx", "部门费用.xlsx")]
    payroll().save(saved[0])
    expenses().save(saved[1])
    roster().save(os.path.join(OUT, "花名册.xlsx"))
    through_libreoffice(saved)
    return 0


if __name__ == "__main__":
    sys.exit(main())
