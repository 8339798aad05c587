#!/usr/bin/python3
"""Writes the lab table fixtures: a lab system's workbook with a cover and a methods sheet
before the table, a two-row header with merged group names and a units row, a village merged
over its rows, a hidden re-test row, statistics and signature lines; LibreOffice's .ods and .xls copies and
a SpreadsheetML 2003 copy written the way lab systems write it (element by element); a table
whose plot numbers the spreadsheet took for dates and whose organic matter is a percentage
cell, in the same four forms; a table with a hidden column, in the four forms.

Run from anywhere: /usr/bin/python3 tests/data/make_lab_tables.py (needs soffice).
"""
import os
import shutil
import subprocess
import tempfile

import datetime
import xml.etree.ElementTree as ET

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

UPPER = ["样品编号", "采样地点", None, None, "户主", "大量元素", None, None, "交换性钙", "有机质",
         "pH(H₂O)", "pH(KCl)", "碳酸钙", "经度", "纬度", "铜", "镉"]
LOWER = [None, "乡镇", "村", "组", None, "碱解氮", "有效磷", "速效钾"]
UNITS = [None, None, None, None, None, "mg/kg", "mg/kg", "mg/kg", "mg/kg", "%", "无量纲", "无量纲",
         "g/kg", None, None, "mg/kg", "mg/kg"]
ROWS = [
    ["ZY-001", "熊寨镇", "大刘庄村", "一组", "张三", 85.5, "22.8a", 145, 2004, 1.25, 6.4, 5.1, 12.3,
     "114°23′15.6″", 32.5, 25, 0.12],
    ["ZY-002", None, None, "二组", "李四", 90, "1O4", "1,230", 1603.2, 2.0, 61, 5.5, 10, 114.4, 32.6,
     30, 0.2],
    ["ZY-002", None, None, "二组", "李四", 91, 20, 150, 1603.2, 2.0, 6.1, 5.5, 10, 114.4, 32.6, 30, 0.2],
    ["ZY-003", None, None, "三组", "王五", "<0.05", "0.39±0.02", "#DIV/0!", 1002, 1.8, 7.2, 6.8, 8,
     114.5, 32.7, 28, 0.1],
]


def write_book(path):
    wb = openpyxl.Workbook()
    cover = wb.active
    cover.title = "封面"
    cover.append(["正阳县耕地土壤检测报告"])
    cover.append(["委托单位：正阳县农业农村局"])
    notes = wb.create_sheet("说明")
    notes.append(["检测方法"])
    notes.append(["有效磷：碳酸氢钠浸提－钼锑抗比色法"])
    ws = wb.create_sheet("检测结果")
    ws.append(["正阳县耕地土壤检测结果"])
    ws.merge_cells("A1:Q1")
    ws.append(["委托单位：正阳县农业农村局", None, None, None, None, None, "检测日期：2024-05-01"])
    ws.append(UPPER)
    ws.append(LOWER)
    for col in "AEIJKLMNOPQ":
        ws.merge_cells(f"{col}3:{col}4")  # names merged down over both header rows
    ws.merge_cells("B3:D3")
    ws.merge_cells("F3:H3")
    ws.append(UNITS)
    for row in ROWS:
        ws.append(row)
    ws.merge_cells("B6:B9")  # the township and village written once for the block
    ws.merge_cells("C6:C9")
    ws.row_dimensions[7].hidden = True  # the first run of ZY-002, put away after the re-test
    ws.append(["平均值", None, None, None, None, 88.8, 21.4, 147.5, 1553.1, 1.76, 6.6])
    ws.append(["第 1 页 共 1 页"])
    ws.append(["审核：赵六", None, None, None, None, None, "批准：钱七"])
    wb.active = 0
    wb.save(path)


def convert(xlsx, path, target):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["soffice", "--headless", "--convert-to", target, "--outdir", tmp, xlsx],
                       check=True, capture_output=True)
        produced = [f for f in os.listdir(tmp) if not f.endswith(".xlsx")][0]
        shutil.move(os.path.join(tmp, produced), path)


def write_spreadsheet_2003(path):
    ss = "urn:schemas-microsoft-com:office:spreadsheet"
    ET.register_namespace("ss", ss)
    q = lambda name: "{%s}%s" % (ss, name)
    book = ET.Element(q("Workbook"))
    excel = ET.SubElement(book, "{urn:schemas-microsoft-com:office:excel}ExcelWorkbook")
    ET.SubElement(excel, "{urn:schemas-microsoft-com:office:excel}ActiveSheet").text = "0"
    cover = ET.SubElement(book, q("Worksheet"), {q("Name"): "封面"})
    row = ET.SubElement(ET.SubElement(cover, q("Table")), q("Row"))
    ET.SubElement(ET.SubElement(row, q("Cell")), q("Data"), {q("Type"): "String"}).text = "检测报告"
    sheet = ET.SubElement(book, q("Worksheet"), {q("Name"): "检测结果"})
    table = ET.SubElement(sheet, q("Table"))

    def put(values, hidden=False, merges=None):
        r = ET.SubElement(table, q("Row"), {q("Hidden"): "1"} if hidden else {})
        skip = False
        for i, v in enumerate(values):
            if v is None:
                skip = True
                continue
            attrs = {q("Index"): str(i + 1)} if skip else {}
            skip = False
            if merges and i in merges:
                attrs.update(merges[i])
            c = ET.SubElement(r, q("Cell"), attrs)
            kind = "Number" if isinstance(v, (int, float)) else "String"
            ET.SubElement(c, q("Data"), {q("Type"): kind}).text = str(v)

    down = {i: {q("MergeDown"): "1"} for i in (0, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16)}
    down[1] = {q("MergeAcross"): "2"}
    down[5] = {q("MergeAcross"): "2"}
    put(UPPER, merges=down)
    put(LOWER)
    put(UNITS)
    for k, values in enumerate(ROWS):
        merges = {1: {q("MergeDown"): "3"}, 2: {q("MergeDown"): "3"}} if k == 0 else None
        put(values, hidden=k == 1, merges=merges)
    put(["平均值", None, None, None, None, 88.8])
    ET.ElementTree(book).write(path, encoding="utf-8", xml_declaration=True)


def write_dated_plots(path):
    """A village office's table whose plot numbers "3-1" and "12-5" the spreadsheet took for
    dates (shown 3月1日), beside a real sampling date and a soil value typed as a date; plot 7
    shown 007 by a "000" format; organic matter typed "1.52%" into a cell, which holds 0.0152
    formatted as a percentage."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "化验结果"
    ws.append(["县", "村", "地块编号", "采样日期", "有效磷", "速效钾", "pH", "有机质(%)"])
    ws.append(["正阳县", "大刘庄村", datetime.datetime(2026, 3, 1), datetime.datetime(2024, 5, 1),
               20.5, 120, 6.5, 0.0152])
    ws.append(["正阳县", "大刘庄村", 7, datetime.datetime(2024, 5, 1), 22, 130, 6.8, 1.6])
    ws.append(["正阳县", "大刘庄村", datetime.datetime(2026, 12, 5), datetime.datetime(2024, 5, 2),
               datetime.datetime(1900, 3, 18), 125, 7.0, 0.017])
    for row in ws.iter_rows(min_row=2):
        for c in row:
            if isinstance(c.value, datetime.datetime):
                c.number_format = "yyyy-mm-dd" if c.column == 4 else 'm"月"d"日"'
    ws["C3"].number_format = "000"  # plot 007
    ws["H2"].number_format = "0.00%"
    ws["H4"].number_format = "0.0%"
    wb.save(path)


def write_dated_plots_2003(path):
    ss = "urn:schemas-microsoft-com:office:spreadsheet"
    ET.register_namespace("ss", ss)
    q = lambda name: "{%s}%s" % (ss, name)
    book = ET.Element(q("Workbook"))
    styles = ET.SubElement(book, q("Styles"))
    style = ET.SubElement(styles, q("Style"), {q("ID"): "s21"})
    ET.SubElement(style, q("NumberFormat"), {q("Format"): 'm"月"d"日"'})
    style = ET.SubElement(styles, q("Style"), {q("ID"): "s22"})
    ET.SubElement(style, q("NumberFormat"), {q("Format"): "Percent"})
    style = ET.SubElement(styles, q("Style"), {q("ID"): "s23"})
    ET.SubElement(style, q("NumberFormat"), {q("Format"): "000"})
    table = ET.SubElement(ET.SubElement(book, q("Worksheet"), {q("Name"): "化验结果"}), q("Table"))
    for values in (["县", "村", "地块编号", "有效磷", "有机质(%)"],
                   ["正阳县", "大刘庄村", "2026-03-01T00:00:00.000", 20.5, 0.0152],
                   ["正阳县", "大刘庄村", 7, 22, 1.6],
                   ["正阳县", "大刘庄村", "2026-12-05T00:00:00.000", 25, 0.017]):
        r = ET.SubElement(table, q("Row"))
        for i, v in enumerate(values):
            dated = isinstance(v, str) and v.startswith("2026-")
            style = ({q("StyleID"): "s21"} if dated
                     else {q("StyleID"): "s22"} if i == 4 and isinstance(v, float) and v < 1
                     else {q("StyleID"): "s23"} if i == 2 and v == 7 else {})
            c = ET.SubElement(r, q("Cell"), style)
            kind = "DateTime" if dated else "Number" if isinstance(v, (int, float)) else "String"
            ET.SubElement(c, q("Data"), {q("Type"): kind}).text = str(v)
    ET.ElementTree(book).write(path, encoding="utf-8", xml_declaration=True)


def write_hidden_column(path):
    """A lab's table keeping the first run of a re-tested value in a column it hid."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["地块", "速效钾(复测前)", "速效钾", "有效磷"])
    ws.append(["1", 300, 120, 20])
    ws.append(["2", 310, 130, 21])
    ws.column_dimensions["B"].hidden = True
    wb.save(path)


def write_hidden_column_2003(path):
    ss = "urn:schemas-microsoft-com:office:spreadsheet"
    ET.register_namespace("ss", ss)
    q = lambda name: "{%s}%s" % (ss, name)
    book = ET.Element(q("Workbook"))
    table = ET.SubElement(ET.SubElement(book, q("Worksheet"), {q("Name"): "Sheet1"}), q("Table"))
    ET.SubElement(table, q("Column"), {q("Index"): "2", q("Hidden"): "1"})
    for values in (["地块", "速效钾(复测前)", "速效钾", "有效磷"], ["1", 300, 120, 20], ["2", 310, 130, 21]):
        r = ET.SubElement(table, q("Row"))
        for v in values:
            c = ET.SubElement(r, q("Cell"))
            ET.SubElement(c, q("Data"), {q("Type"): "Number" if isinstance(v, int) else "String"}).text = str(v)
    ET.ElementTree(book).write(path, encoding="utf-8", xml_declaration=True)


FULL_HEADER = ["地块编号", "碱解氮", "有效磷", "速效钾", "交换性钙", "交换性镁", "有效硫", "有效硼",
               "有效钼", "有效铁", "有效锌", "有效铜", "有效锰", "氯离子", "有效钴", "有机质", "pH"]
FULL_UNITS = [None, "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg",
              "mg/kg", "mg/kg", "mg/kg", "mg/kg", "mg/kg", "%", "无量纲"]
FULL_ROWS = [
    ["1-1", 85.5, "22.8a", 145, 801.6, 243, 18, 0.45, 0.12, 25, 1.1, 1.5, 12, 50, 0.3, 1.52, 6.5],
    ["1-2", 52, 8.5, 70, 200.4, 60.75, 9, 0.2, "<0.05", 4, 0.4, 0.15, 4, 120, "ND", 0.8, 7.9],
]


def write_full_lab(path):
    """Every soil value the formula reads, in a lab's units: mg/kg for calcium, magnesium and
    chloride, % for organic matter; a trailing letter and detection limits."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "检测结果"
    ws.append(FULL_HEADER)
    ws.append(FULL_UNITS)
    for row in FULL_ROWS:
        ws.append(row)
    wb.save(path)


if __name__ == "__main__":
    hidden = os.path.join(HERE, "soil_hidden_column.xlsx")
    write_hidden_column(hidden)
    convert(hidden, os.path.join(HERE, "soil_hidden_column.ods"), "ods")
    convert(hidden, os.path.join(HERE, "soil_hidden_column.xls"), "xls")
    write_hidden_column_2003(os.path.join(HERE, "soil_hidden_column_2003.xls"))
    write_full_lab(os.path.join(HERE, "soil_full_lab.xlsx"))
    dated = os.path.join(HERE, "soil_dated_plots.xlsx")
    write_dated_plots(dated)
    convert(dated, os.path.join(HERE, "soil_dated_plots.ods"), "ods")
    convert(dated, os.path.join(HERE, "soil_dated_plots.xls"), "xls")
    write_dated_plots_2003(os.path.join(HERE, "soil_dated_plots_2003.xls"))
    book = os.path.join(HERE, "soil_lab_report.xlsx")
    write_book(book)
    convert(book, os.path.join(HERE, "soil_lab_report.ods"), "ods")
    convert(book, os.path.join(HERE, "soil_lab_report.xls"), "xls")
    write_spreadsheet_2003(os.path.join(HERE, "soil_lab_report_2003.xls"))
