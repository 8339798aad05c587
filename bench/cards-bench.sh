#!/usr/bin/env bash
# 一户一卡 at a county programme's scale: 54 sampled plots and 4,500 households without a test
# of their own (phones and areas), all cards at 4 to a page with the .docx and the short
# messages, on two cores. Prints the time and the peak memory beside the anchor (30 s).
#   bench/cards-bench.sh [path/to/sendrilo-cli]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/app/sendrilo-cli}")
seed="assets/data_bank_施肥(begin).txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work"

python3 - "$seed" "$work" <<'PY'
import json, os, random, sys
seed, work = sys.argv[1], sys.argv[2]
bank = json.load(open(seed, encoding="utf-8"))
rnd = random.Random(37)
keys = {"氮": (40, 160), "磷": (5, 60), "钾": (50, 250), "钙": (2, 20), "镁": (0.5, 4),
        "硫": (5, 40), "硼": (0.1, 1.2), "钼": (0.05, 0.3), "铁": (2, 40), "锌": (0.3, 3),
        "铜": (0.2, 3), "锰": (3, 40), "氯": (0.01, 0.3), "钴": (0.05, 1), "硅": (50, 300),
        "有机质": (5, 30), "pH": (4.8, 8.6)}
def place(v, t, plot):
    return {"省": "山东省", "市": "临沂市", "县": "莒南县", "乡": "乡%d" % (v % 6),
            "村": "村%d" % v, "屯": "%d组" % t, "地块": plot}
records = []
for v in range(18):          # 18 villages, 3 samples each: 54
    for t in range(3):
        r = place(v, t, "样地%d" % t)
        r["样品编号"] = "LW-2026-%04d" % len(records)
        for k, (lo, hi) in keys.items():
            r[k] = round(rnd.uniform(lo, hi), 2)
        records.append(r)
for h in range(4500):
    v = h % 18
    r = place(v, rnd.randrange(5), "%d号地" % h)
    r["户主"] = "农户%d" % h
    r["联系电话"] = "138%08d" % h
    r["面积"] = round(rnd.uniform(0.5, 8), 1)
    records.append(r)
bank["土壤养分"] = records
os.makedirs(os.path.join(work, "data"))
with open(os.path.join(work, "data", "data_bank_施肥.txt"), "w", encoding="utf-8") as f:
    json.dump(bank, f, ensure_ascii=False)
PY

cd "$work"
start=$(date +%s.%N)
/usr/bin/time -f "%M" -o mem.txt taskset -c 0,1 "$cli" --data-dir data cards --all --per-page 4 \
    --out 建议卡.pdf --docx --sms 短信.csv --office 县农技站 --phone 1234567 >out.txt || true
end=$(date +%s.%N)
grep -E "已生成|未生成" out.txt
pages=$(pdfinfo 建议卡.pdf 2>/dev/null | awk '/^Pages:/ {print $2}')
printf '4,500 households + 54 samples, 4 per page, PDF + .docx + SMS, two cores: %.1f s (anchor: 30 s), %s pages, PDF %s MB, peak memory %s MB\n' \
    "$(echo "$end - $start" | bc)" "${pages:-?}" "$(du -m 建议卡.pdf | cut -f1)" "$(( $(cat mem.txt) / 1024 ))"
