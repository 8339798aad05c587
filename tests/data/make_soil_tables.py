#!/usr/bin/python3
"""Writes the soil table fixtures in this folder with openpyxl, the csv module and LibreOffice.

Run from anywhere: /usr/bin/python3 tests/data/make_soil_tables.py
The .xls copy needs soffice; without it the existing file is kept.
"""
import csv
import datetime
import json
import os
import shutil
import subprocess
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = ["省", "市", "县", "乡(镇)", "村", "屯", "地块名称", "全氮(g/kg)", "碱解氮(mg/kg)",
          "有效磷(mg/kg)", "速效钾(mg/kg)", "交换性钙(cmol/kg)", "有机质(g/kg)", "pH值", "采样日期"]
ROWS = [
    ["山东省", "临沂市", "莒南县", "大店镇", "张庄村", "东屯", "12", 1.2, 85.5, 20.1, 120, 0, 15.5, 6.5],
    ["山东省", "临沂市", "莒南县", "大店镇", "张庄村", "东屯", "北坡地", 0.9, 70, 18, 95, 5.5, 12, 7.2],
    ["山东省", "临沂市", "莒南县", "大店镇", "张庄村", "东屯", "北坡地", 0.9, 70, 18, 95, 5.5, 12, 7.2],
]


def write_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "土壤检测"
    ws.append(["耕地参数表"])  # a title row above the header
    ws.append(HEADER)
    for i, row in enumerate(ROWS):
        cells = list(row)
        cells[6] = 12 if i == 0 else cells[6]  # a plot named 12, stored as a number
        ws.append(cells + [datetime.datetime(2024, 5, 1)])
    ws.append([])  # an empty row between records is dropped
    ws.append(["河北省", "保定市", "", "", "", "", "南洼", 1.0, 60, 10, 80, 4, "=ROUND(12.345,1)", 7.9,
               datetime.datetime(2024, 5, 2, 12, 0)])
    ws["O3"].number_format = "yyyy-mm-dd"
    # A second sheet that is not the active one.
    other = wb.create_sheet("说明")
    other.append(["说明"])
    wb.active = 0
    wb.save(path)


def write_iso_dates(path):
    wb = openpyxl.Workbook()
    wb.iso_dates = True
    ws = wb.active
    ws.append(["地块", "日期", "逻辑"])
    ws.append(["甲", datetime.datetime(2024, 5, 1, 6, 0), True])
    wb.save(path)


def write_active_second(path):
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = "旧表"
    first.append(["省", "地块"])
    first.append(["旧省", "旧地"])
    second = wb.create_sheet("新表")
    second.append(["省", "地块", "氮"])
    second.append(["新省", "新地", 3])
    wb.active = 1
    wb.save(path)


def write_csv(path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        f.write("\r\n")  # a blank first line
        w = csv.writer(f)
        w.writerow(HEADER[:14])
        for row in ROWS:
            w.writerow(row)
        w.writerow(["河北省", "保定市,北", 'a "b"', "", "", "", "南洼", "", "0", "0.0", "", "", "", ""])


def write_json_text(path):
    records = [
        {"省": "山东省", "地块": "自有键", "氮": 80, "化验员": "李"},
        {"编号": 7, "备注": "只有自己的键"},
        "不是记录",
        {"化验员": "李", "氮": 80, "地块": "自有键", "省": "山东省"},  # the first one, keys reordered
    ]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(records, f, ensure_ascii=False, indent=1)


def write_xls(xlsx, path, kind="xls"):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found; keeping", path)
        return
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([soffice, "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", kind, "--outdir", tmp, xlsx], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, os.path.splitext(os.path.basename(xlsx))[0] + "." + kind), path)


LAB_HEADER = ["省", "市", "县", "乡", "村", "地块", "全碳(g/kg)", "有机质(g/kg)", "全氮(g/kg)",
              "碱解氮(mg/kg)", "全磷(g/kg)", "有效磷(mg/kg)", "全钾(g/kg)", "速效钾(mg/kg)", "PH",
              "合格", "备注"]


def write_lab_formulas(xls_path, xlsx_path):
    """A lab's sheet as LibreOffice saves it: 有机质 computed from 全碳, a boolean column and a
    text formula; LibreOffice stores each formula with its calculated result."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "化验结果"
    ws.append(LAB_HEADER)
    for i, (carbon, ok) in enumerate([(8.7, True), (10.0, False)]):
        r = i + 2
        ws.append(["山东省", "临沂市", "莒南县", "大店镇", "张庄村", "地" + str(i + 1), carbon,
                   "=G%d*1.724" % r, 1.1, 85.5 + i, 0.8, 20.1, 18.0, 120 + i, 6.5, ok,
                   '=F%d&"复检"' % r])
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "soil_lab_formulas.xlsx")
        wb.save(source)
        write_xls(source, xls_path, "xls")
        write_xls(source, xlsx_path, "xlsx")


def write_gb18030_csv(path):
    """What Excel and WPS on a Chinese Windows write as CSV: GB18030 (GBK) without a mark."""
    with open(path, "w", newline="", encoding="gb18030") as f:
        w = csv.writer(f)
        w.writerow(["耕地参数表"])  # a bare title line
        w.writerow(["省", "县", "地块", "全氮", "碱解氮", "有效磷", "速效钾", "ph"])
        w.writerow(["山东省", "莒南县", "北坡地", 1.1, 85.5, 20.1, 120, 6.5])


COUNTY_HEADER = ["省", "市", "县", "乡镇", "村", "组", "地块", "缓效钾(mg/kg)", "速效钾(mg/kg)",
                 "全氮(g/kg)", "有效磷(mg/kg)", "酸碱度", "氯离子(g/kg)"]
COUNTY_ROWS = [
    ["河南省", "开封市", "尉氏县", "大营镇", "张庄 ", "一组", 3, 812, 126, 1.21, "１０３．５", 6.38, 0.12],
    ["河南省", "开封市", "尉氏县", "大营镇", "张庄", "二组", "12", 790, 118, 1.05, 20.4, "nan", "1_000"],
]


def write_county_tables(xlsx_path, csv_path, utf16_path):
    """A county soil table as village offices send it: slowly available K left of the available
    K, total N without 碱解氮, village groups, plots numbered, full-width digits, a blank after a
    village name, texts that only look like numbers and a note under the table."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(COUNTY_HEADER)
    for row in COUNTY_ROWS:
        ws.append(row)
    ws.append(["注：检测单位 县土肥站"])
    wb.save(xlsx_path)
    # The same table from a European-locale spreadsheet (semicolons) ...
    with open(csv_path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, delimiter=";")
        w.writerow(COUNTY_HEADER)
        for row in COUNTY_ROWS:
            w.writerow(row)
        w.writerow(["注：检测单位 县土肥站"])
    # ... and as "Unicode text": UTF-16 with tabs.
    with open(utf16_path, "w", newline="", encoding="utf-16") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\r\n")
        w.writerow(COUNTY_HEADER)
        for row in COUNTY_ROWS:
            w.writerow(row)


if __name__ == "__main__":
    write_county_tables(os.path.join(HERE, "soil_county.xlsx"), os.path.join(HERE, "soil_county_semicolon.csv"),
                        os.path.join(HERE, "soil_county_unicode.txt"))
    # A web system's export: an HTML table named .xls (LibreOffice writes the page).
    write_xls(os.path.join(HERE, "soil_county.xlsx"), os.path.join(HERE, "soil_county_web.xls"), "html")
    write_xlsx(os.path.join(HERE, "soil_title_units.xlsx"))
    write_iso_dates(os.path.join(HERE, "soil_iso_dates.xlsx"))
    write_active_second(os.path.join(HERE, "soil_active_second.xlsx"))
    write_csv(os.path.join(HERE, "soil_blank_first.csv"))
    write_json_text(os.path.join(HERE, "soil_own_keys.txt"))
    write_xls(os.path.join(HERE, "soil_title_units.xlsx"), os.path.join(HERE, "soil_title_units.xls"))
    write_lab_formulas(os.path.join(HERE, "soil_lab_formulas.xls"),
                       os.path.join(HERE, "soil_lab_formulas.xlsx"))
    write_gb18030_csv(os.path.join(HERE, "soil_gb18030.csv"))
