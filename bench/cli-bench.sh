#!/usr/bin/env bash
# The command-line program at county scale: formula documents per second over 2,000 plots,
# records --json, export and import over 20,000. Prints the figures.
#   bench/cli-bench.sh [path/to/sendrilo-cli]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/app/sendrilo-cli}")
seed="assets/data_bank_施肥(begin).txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work"

# Data banks: the shipped catalogue and coefficients with generated plots.
python3 - "$seed" "$work" <<'EOF'
import json, os, random, sys
seed, work = sys.argv[1], sys.argv[2]
bank = json.load(open(seed, encoding="utf-8"))
keys = ["氮", "磷", "钾", "钙", "镁", "硫", "硼", "钼", "铁", "锌", "铜", "锰", "氯", "钴", "硅",
        "硒", "钠", "有机质", "pH"]
ranges = {"氮": (40, 160), "磷": (5, 60), "钾": (50, 250), "钙": (2, 20), "镁": (0.5, 4),
          "硫": (5, 40), "硼": (0.1, 1.2), "钼": (0.05, 0.3), "铁": (2, 40), "锌": (0.3, 3),
          "铜": (0.2, 3), "锰": (3, 40), "氯": (0.01, 0.3), "钴": (0.05, 1), "硅": (50, 300),
          "硒": (0.1, 0.5), "钠": (10, 200), "有机质": (5, 30), "pH": (4.8, 8.6)}
def plots(n, salt):
    rnd = random.Random(salt)
    out = []
    for i in range(n):
        r = {"省": "山东省", "市": "市%d" % (i % 7), "县": "县%d" % (i % 23), "乡": "乡%d" % (i % 97),
             "村": "村%d" % (i % 499), "屯": "%d组" % (i % 5), "地块": "%d-%d号地" % (salt, i)}
        for k in keys:
            lo, hi = ranges[k]
            r[k] = round(rnd.uniform(lo, hi), 2)
        out.append(r)
    return out
for name, n, salt in (("formula", 2000, 1), ("county", 20000, 2), ("other", 20000, 3)):
    os.makedirs(os.path.join(work, name))
    bank["土壤养分"] = plots(n, salt)
    with open(os.path.join(work, name, "data_bank_施肥.txt"), "w", encoding="utf-8") as f:
        json.dump(bank, f, ensure_ascii=True)
EOF

# The cheapest choice's banks, before the imports below add to the county: 20,000 plots, and the
# 2,000 of the documents.
cp -r "$work/county" "$work/cheapest"
cp -r "$work/formula" "$work/cheapest-documents"

# Figures go to fd 3, so that redirecting a timed command's output does not swallow them.
exec 3>&1
seconds() { date +%s.%N; }
timed() {  # label, count, unit, command...
    local label=$1 count=$2 unit=$3
    shift 3
    local t0 t1
    t0=$(seconds)
    "$@"
    t1=$(seconds)
    python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); n=int(sys.argv[3]); \
print('%-44s %8.2f s  %9.0f %s/s' % (sys.argv[4], t, n / t, sys.argv[5]))" \
        "$t0" "$t1" "$count" "$label" "$unit" >&3
    last_seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$t0" "$t1")
}

timed "formula --all --out (2,000 plots)" 2000 documents \
    "$cli" --data-dir "$work/formula" formula --all --out "$work/docs" >/dev/null
echo "  documents written: $(find "$work/docs" -name '*.docx' | wc -l)"
timed "formula --all --json, no documents (2,000)" 2000 formulas \
    "$cli" --data-dir "$work/formula" formula --all --json >/dev/null
timed "records --json (20,000)" 20000 records \
    "$cli" --data-dir "$work/county" records --json >"$work/records.jsonl"
echo "  output: $(wc -l <"$work/records.jsonl") lines, $(du -h "$work/records.jsonl" | cut -f1)"
timed "export (20,000, save with backup first)" 20000 records \
    "$cli" --data-dir "$work/county" export "$work/export" >/dev/null
timed "import 20,000 new into 20,000 (and save)" 20000 records \
    "$cli" --data-dir "$work/other" import "$work/export/耕地参数表.xlsx" >/dev/null
timed "import 20,000 duplicates (nothing to save)" 20000 records \
    "$cli" --data-dir "$work/county" import "$work/export/耕地参数表.xlsx" >/dev/null

# Prices and the village summary: what --summary adds to a county batch.
"$cli" --data-dir "$work/county" price 尿素 2.6 >/dev/null
"$cli" --data-dir "$work/county" price 硫酸钾 4.2 >/dev/null
timed "formula --all --json, priced (20,000)" 20000 formulas \
    "$cli" --data-dir "$work/county" formula --all --json >/dev/null
timed "the same with --summary (20,000)" 20000 formulas \
    "$cli" --data-dir "$work/county" formula --all --json --summary "$work/汇总.xlsx" >/dev/null
echo "  summary: $(du -h "$work/汇总.xlsx" | cut -f1)"

# The cheapest choice: every fertiliser priced, the batch with and without --cheapest. The machine
# may be shared: the JSON batches take the quickest of three runs each. With two processors or
# more the JSON batch searches ahead on a second one.
python3 - "$work/cheapest/data_bank_施肥.txt" "$work/prices.csv" <<'PY'
import json, sys
bank = json.load(open(sys.argv[1], encoding="utf-8"))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    k = 0
    for kind, catalogue in bank["肥料养分"].items():
        for name in catalogue:
            out.write(f"{name},{1 + (k * 37 % 61) / 10},{kind}\n")
            k += 1
PY
for bank in cheapest cheapest-documents; do
    "$cli" --data-dir "$work/$bank" prices import "$work/prices.csv" >/dev/null
done
quickest() {  # label, count, unit, command...: the quickest of three runs
    local best=""
    for _ in 1 2 3; do
        timed "$@" 3>/dev/null
        best=$(python3 -c "import sys; print(min(float(a) for a in sys.argv[1:] if a))" \
            "$last_seconds" "$best")
    done
    python3 -c "import sys; t=float(sys.argv[1]); n=int(sys.argv[2]); \
print('%-44s %8.2f s  %9.0f %s/s' % (sys.argv[3], t, n / t, sys.argv[4]))" \
        "$best" "$2" "$1" "$3" >&3
    last_seconds=$best
}
ratio() {  # plain seconds, cheapest seconds
    python3 -c "import sys; print('  --cheapest takes %.2f times the plain batch, wall time (anchor: at most 2)' % \
(float(sys.argv[2]) / float(sys.argv[1])))" "$1" "$2" >&3
}
quickest "formula --all --json, all priced (20,000)" 20000 formulas \
    "$cli" --data-dir "$work/cheapest" formula --all --json >/dev/null
plain_seconds=$last_seconds
quickest "the same with --cheapest (20,000)" 20000 formulas \
    "$cli" --data-dir "$work/cheapest" formula --all --json --cheapest >/dev/null
ratio "$plain_seconds" "$last_seconds"
timed "formula --all --out, all priced (2,000)" 2000 documents \
    "$cli" --data-dir "$work/cheapest-documents" formula --all --out "$work/docs-plain" >/dev/null
plain_seconds=$last_seconds
timed "the same with --cheapest (2,000)" 2000 documents \
    "$cli" --data-dir "$work/cheapest-documents" formula --all --cheapest --out "$work/docs-cheapest" \
    >/dev/null
ratio "$plain_seconds" "$last_seconds"
