#!/usr/bin/env bash
# Writes what the formula produces for the demonstration data bank and a county-scale bank, so
# that two builds can be compared byte for byte after a change that must not alter any result:
#
#   scripts/formula-outputs.sh OLD/sendrilo-cli /tmp/before
#   scripts/formula-outputs.sh NEW/sendrilo-cli /tmp/after
#   scripts/formula-outputs.sh --compare /tmp/before /tmp/after
#
# Per variant: JSON lines and exit status (both banks), the readable text (demonstration bank),
# the documents' word/document.xml and the village summary's sheets and strings (the
# demonstration bank, and one township of the county).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --compare ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --compare BEFORE AFTER" >&2; exit 2; }
    n=0; bad=0
    while IFS= read -r f; do
        n=$((n + 1))
        cmp -s "$2/$f" "$3/$f" || { bad=$((bad + 1)); echo "differs: $f"; }
    done < <(cd "$2" && find . -type f \( -name '*.jsonl' -o -name '*.txt' -o -name '*.status' \
                 -o -name '*.document.xml' -o -name '*.sheet.xml' \) ! -path './data/*' | sort)
    after=$(cd "$3" && find . -type f \( -name '*.jsonl' -o -name '*.txt' -o -name '*.status' \
                 -o -name '*.document.xml' -o -name '*.sheet.xml' \) ! -path './data/*' | wc -l)
    echo "$n files compared ($after in the second folder), $bad differ"
    [ "$bad" -eq 0 ] && [ "$n" -eq "$after" ]
    exit
fi

[ $# -eq 2 ] || { echo "usage: $0 SENDRILO-CLI OUTDIR" >&2; exit 2; }
cli=$(realpath "$1"); out=$2
rm -rf "$out"; mkdir -p "$out/data/demo" "$out/data/county"
export HOME=$out/data/home; mkdir -p "$HOME"
cp "$here/assets/data_bank_施肥(begin).txt" "$out/data/demo/data_bank_施肥.txt"
python3 "$here/bench/make-bench-data.py" "$out/data/county" --records 20000 --snapshots 0 >/dev/null

# JSON lines and exit status of one run: json NAME DATA-DIR FORMULA-ARGUMENTS...
json() {
    local name=$1 dir=$2
    shift 2
    "$cli" --data-dir "$dir" formula "$@" --json >"$out/$name.jsonl" 2>/dev/null
    echo $? >"$out/$name.status"
}

variants=(
    "precise|--kind precise"
    "quick|--kind quick"
    "liquid|--kind precise --form 液态肥"
    "liquid-quick|--kind quick --form 液态肥"
    "mg-shared|--kind precise --pick 镁肥=钙镁磷肥 --pick 磷肥=钙镁磷肥"
    "mg-shared-quick|--kind quick --pick 镁肥=钙镁磷肥 --pick 钙肥=钙镁磷肥"
    "bad-yield|--kind precise --set 目标产量=abc"
    "compound|--kind precise --pick 氮肥=花生专用肥 --pick 磷肥=花生专用肥 --pick 钾肥=花生专用肥 --set 目标产量=600"
    "nodules|--kind precise --pick 特种肥料=根瘤菌 --pick 钙肥=过磷酸钙 --spacing 0.3,0.1"
    "litre|--kind precise --pick 养分含量=克/升"
    "zero-n|--kind precise --set N_有效=N:0"
    "wrong-nutrient|--kind precise --set P_有效=K₂O:10"
)
for v in "${variants[@]}"; do
    name=${v%%|*}; read -r -a args <<<"${v#*|}"
    demo=$out/data/demo; county=$out/data/county
    json "demo-$name" "$demo" --all "${args[@]}"
    "$cli" --data-dir "$demo" formula --all "${args[@]}" >"$out/demo-$name.txt" 2>/dev/null
    json "county-$name" "$county" --all "${args[@]}"
    "$cli" --data-dir "$demo" formula --all "${args[@]}" --out "$out/docs-demo-$name" \
        --summary "$out/docs-demo-$name.xlsx" >/dev/null 2>&1
    "$cli" --data-dir "$county" formula --where 县=第1县 --where 乡=第2乡镇 "${args[@]}" \
        --out "$out/docs-county-$name" --summary "$out/docs-county-$name.xlsx" >/dev/null 2>&1
done
# The cheapest choice: every fertiliser priced in the demonstration bank, two in three in the
# county bank (the rest unpriced), each at its own price.
for bank in demo county; do
    mkdir -p "$out/data/$bank-priced"
    cp "$out/data/$bank/data_bank_施肥.txt" "$out/data/$bank-priced/"
    python3 - "$out/data/$bank-priced/data_bank_施肥.txt" "$out/data/$bank-prices.csv" "$bank" <<'PY'
import json, sys
bank = json.load(open(sys.argv[1], encoding="utf-8"))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    k = 0
    for kind, catalogue in bank["肥料养分"].items():
        for name in catalogue:
            if sys.argv[3] == "demo" or k % 3:
                out.write(f"{name},{1 + (k * 37 % 61) / 10},{kind}\n")
            k += 1
PY
    "$cli" --data-dir "$out/data/$bank-priced" prices import "$out/data/$bank-prices.csv" >/dev/null
done
cheapest=(
    "cheapest|--kind precise --cheapest"
    "cheapest-quick|--kind quick --cheapest"
    "cheapest-liquid|--kind precise --form 液态肥 --cheapest"
    "cheapest-liquid-quick|--kind quick --form 液态肥 --cheapest"
    "cheapest-picked|--kind precise --pick 氮肥=尿素 --pick 镁肥=钙镁磷肥 --cheapest"
)
for v in "${cheapest[@]}"; do
    name=${v%%|*}; read -r -a args <<<"${v#*|}"
    demo=$out/data/demo-priced; county=$out/data/county-priced
    json "demo-$name" "$demo" --all "${args[@]}"
    json "county-$name" "$county" --where 县=第1县 "${args[@]}"
    "$cli" --data-dir "$demo" formula --all "${args[@]}" --out "$out/docs-demo-$name" \
        --summary "$out/docs-demo-$name.xlsx" >/dev/null 2>&1
done
find "$out" -name '*.docx' -print0 | while IFS= read -r -d '' f; do
    unzip -p "$f" word/document.xml >"$f.document.xml"
done
# The workbook's sheets and shared strings; its properties hold the time of writing.
find "$out" -name '*.xlsx' -print0 | while IFS= read -r -d '' f; do
    for part in $(unzip -Z1 "$f" | grep -E '^xl/(worksheets/sheet[0-9]+|sharedStrings|workbook)\.xml$'); do
        unzip -p "$f" "$part" >"$f.$(basename "$part" .xml).sheet.xml"
    done
done
echo "written to $out"
