#!/usr/bin/env bash
# Printing the fully expanded tree of the generator's large plan archive into a PDF file with
# `korvata-designer print`, against an archive with twice the plans, in one run: rows, pages,
# time and peak memory of each process and their ratios (2x rows should take at most 2.2x time).
# Needs the release build: ./scripts/build.sh release korvata-designer korvata-gen
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
plans=${PLANS:-1000} # the large preset's plans; PLANS=100 gives a tenth of its rows
for n in 1 2; do
    [ -f "$data/x$n/plans.zip" ] ||
        "$bin/korvata-gen" --preset large --plans $((plans * n)) --out "$data/x$n" >/dev/null
done

declare -A wall peak rows pages
for n in 1 2; do
    cd "$data/x$n"
    # The rows printed: one CSV line of the export per node of the expanded tree.
    rows[$n]=$("$bin/korvata-designer" export plans.zip | wc -l)
    /usr/bin/time -o time.txt -f '%e %M' "$bin/korvata-designer" print -o tree.pdf plans.zip \
        >/dev/null 2>&1
    read -r wall[$n] peak[$n] <time.txt
    pages[$n]=$(pdfinfo tree.pdf | awk '/^Pages:/ {print $2}')
    echo "x$n: rows=${rows[$n]} pages=${pages[$n]} bytes=$(stat -c %s tree.pdf)" \
         "wall=${wall[$n]}s peak=${peak[$n]}KiB"
    rm -f tree.pdf time.txt
done
echo "ratios 2x/1x: rows=$(echo "scale=2; ${rows[2]} / ${rows[1]}" | bc)" \
     "pages=$(echo "scale=2; ${pages[2]} / ${pages[1]}" | bc)" \
     "time=$(echo "scale=2; ${wall[2]} / ${wall[1]}" | bc)" \
     "peak=$(echo "scale=2; ${peak[2]} / ${peak[1]}" | bc)"
