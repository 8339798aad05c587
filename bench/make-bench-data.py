#!/usr/bin/env python3
"""Writes a county-scale data folder for the start-up and saving benchmark.

  bench/make-bench-data.py [FOLDER] [--records N] [--snapshots N]

FOLDER (default /tmp/sendrilo-bench) receives data_bank_施肥.txt with N soil records (20,000:
about 15 MB) on top of the seed, 当前记录位置备份.txt, and data_bank_施肥备份.txt holding N
snapshots of that data bank (61: about 1 GB) in the plain file form an older history has.
Never point it into the repository.
"""

import argparse
import json
import pathlib
import random

here = pathlib.Path(__file__).resolve().parent
ap = argparse.ArgumentParser()
ap.add_argument("folder", nargs="?", default="/tmp/sendrilo-bench")
ap.add_argument("--records", type=int, default=20000)
ap.add_argument("--snapshots", type=int, default=61)
args = ap.parse_args()

seed = json.loads((here.parent / "assets" / "data_bank_施肥(begin).txt").read_text(encoding="utf-8"))
rng = random.Random(7)
provinces = ["山东省", "河南省", "河北省", "辽宁省", "广东省", "广西壮族自治区"]
records = []
for i in range(args.records):
    def v(lo, hi, digits=3):
        return round(rng.uniform(lo, hi), digits)

    records.append({
        "省": provinces[i % len(provinces)], "市": f"第{i % 17 + 1}市", "县": f"第{i % 23 + 1}县",
        "乡": f"第{i % 41 + 1}乡镇", "村": f"第{i % 97 + 1}行政村", "屯": f"第{i % 7 + 1}村民小组",
        "地块": f"{'东西南北'[i % 4]}{['大沟', '河滩', '岭坡', '老井', '公路'][i % 5]}边第{i + 1}号地块",
        "氮": v(40, 160), "磷": v(5, 60), "钾": v(50, 250), "钙": v(1, 20), "镁": v(0.2, 3),
        "硫": v(5, 50), "硼": v(0.1, 1.2), "钼": v(0.02, 0.3), "铁": v(2, 50), "锌": v(0.2, 3),
        "铜": v(0.2, 3), "锰": v(2, 40), "氯": v(0.01, 0.3, 3), "钴": v(0.02, 0.5),
        "硅": v(50, 400, 1), "硒": v(0.05, 0.5), "钠": v(20, 400, 1), "有机质": v(5, 30),
        "pH": v(4.8, 8.6, 1),
    })
seed["土壤养分"] = records

folder = pathlib.Path(args.folder)
folder.mkdir(parents=True, exist_ok=True)
text = json.dumps(seed, ensure_ascii=True)
(folder / "data_bank_施肥.txt").write_text(text, encoding="ascii")
(folder / "当前记录位置备份.txt").write_text("[0]", encoding="ascii")
with open(folder / "data_bank_施肥备份.txt", "w", encoding="ascii") as out:
    out.write("{")
    for n in range(args.snapshots):
        if n:
            out.write(", ")
        out.write(f'"2026-01-01T{8 + n // 60:02d}:{n % 60:02d}:00.123456": ')
        out.write(text)
    out.write("}")
print(f"{folder}: data bank {len(text) / 1e6:.1f} MB, history {args.snapshots} snapshots "
      f"{(folder / 'data_bank_施肥备份.txt').stat().st_size / 1e9:.2f} GB")
