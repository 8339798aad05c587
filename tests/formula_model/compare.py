#!/usr/bin/env python3
"""Random plots through sendrilo-cli and a second, separately written model of the formula.

usage: compare.py CLI SEED_DATA_BANK N_PLOTS [RANDOM_SEED]; exits 1 on any disagreement."""
import json, random, subprocess, sys, os, tempfile
sys.path.insert(0, os.path.dirname(__file__))
import formula_model as M

cli, seed_path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
bank = json.load(open(seed_path, encoding="utf-8"))
recs = []
def val(lo, hi):
    r = rng.random()
    if r < 0.08: return ""
    if r < 0.12: return 0
    if r < 0.14: return 0.0
    return round(rng.uniform(lo, hi), rng.choice([0, 1, 2, 3]))
for i in range(n):
    r = {"省": "甲省", "市": "乙市", "县": "丙县", "乡": "丁乡", "村": "村%d" % (i % 7), "屯": "", "地块": str(i)}
    for k, lo, hi in [("氮", 10, 200), ("磷", 1, 80), ("钾", 20, 300), ("钙", 0.5, 30), ("镁", 0.1, 5), ("硫", 1, 60),
                      ("硼", 0.05, 2), ("钼", 0.01, 0.5), ("铁", 0.5, 30), ("锌", 0.1, 5), ("铜", 0.05, 3), ("锰", 0.5, 40),
                      ("氯", 0.01, 1), ("钴", 0.01, 1.5), ("硅", 10, 300), ("硒", 0, 1), ("钠", 0, 1), ("有机质", 2, 40), ("pH", 4.5, 9.5)]:
        r[k] = val(lo, hi)
    recs.append(r)
bank["土壤养分"] = recs
d = tempfile.mkdtemp()
open(os.path.join(d, "data_bank_施肥.txt"), "w", encoding="utf-8").write(json.dumps(bank))
bad = 0
for args in [[], ["--kind", "quick"], ["--form", "液态肥"], ["--form", "液态肥", "--kind", "quick"],
             ["--yield", "300", "--spacing", "0.45,0.10"], ["--yield", "900"]]:
    # Random plots lack values now and then; the model reads a missing value as 0.
    out = subprocess.run([cli, "--data-dir", d, "formula", "--all", "--json", "--allow-missing"] + args, capture_output=True, text=True).stdout
    got = [json.loads(l) for l in out.splitlines() if l.strip()]
    for i, g in enumerate(got):
        b2 = json.loads(json.dumps(bank))
        st = M.open_window(b2, i)
        o = dict(zip(args[::2], args[1::2]))
        if "--form" in o:
            st["form"]["肥料形态"] = o["--form"]
            st["form"]["养分含量"] = "百分比(%)" if "固态肥" in o["--form"] else "克/升"
            ph = M.fnum(st["form"]["pH"]); M.choose(st, st["form"]["肥料形态"], st["form"]["养分含量"], 6 if ph is None else ph)
        if "--yield" in o: st["form"]["目标产量"] = o["--yield"]
        if "--spacing" in o: st["form"]["行穴距"] = o["--spacing"]
        try:
            table, notes, tech, Y = M.formula(st, 1 if o.get("--kind") == "quick" else 0)
            exp = {"肥料配方": table, "注意事项": notes}
            if g.get("肥料配方") != table or g.get("注意事项") != notes:
                bad += 1
                if bad <= 5:
                    print("MISMATCH", args, i + 1)
                    for a, b in zip(g.get("肥料配方", []), table):
                        if a != b: print("  cli  ", a, "\n  model", b)
                    if len(g.get("肥料配方", [])) != len(table): print("  rows", g.get("肥料配方") or g, "\n  model", table)
                    if g.get("注意事项") != notes: print("  notes differ", repr(g.get("注意事项"))[-80:], repr(notes)[-80:])
        except M.Stop as s:
            if "提醒" not in g or g["提醒"]["标题"] != s.title:
                bad += 1
                if bad <= 5: print("STOP MISMATCH", args, i + 1, g.get("提醒"), s.title, s.text)
import shutil
shutil.rmtree(d, ignore_errors=True)
print("checked", n, "plots in 6 settings;", "%d passed, %d failed" % (6 * n - bad, bad))
sys.exit(1 if bad else 0)
