#!/usr/bin/env bash
# `korvata-designer print -o` at 50k and 100k rows (a tenth of the generator's large preset and
# twice that), in one run: peak memory (/usr/bin/time -v's maximum resident size) and time, 100k
# against 50k, for this build with its rows written ahead, for the same build printing the whole
# tree it read ("Print/SpoolRows" false) and, with BASELINE=/path/to/korvata-designer, for an
# older build. The PDFs of each program are compared by their text (pdftotext -layout).
# Each figure is the median of RUNS runs (default 3). Needs the release build:
#   ./scripts/build.sh release korvata-designer korvata-gen
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
runs=${RUNS:-3}
plans=${PLANS:-1000}
for n in 1 2; do
    [ -f "$data/p$n/plans.zip" ] ||
        "$bin/korvata-gen" --preset large --plans $((plans * n / 10)) --out "$data/p$n" >/dev/null
done

# Settings, caches and the runtime folder of a fresh user for every run; spool=false turns the
# rows written ahead off.
fresh_user() {
    local home
    home=$(mktemp -d)
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
    export XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
    mkdir -p "$XDG_CONFIG_HOME/Brightfold" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    if [ "$1" = false ]; then
        printf '[Print]\nSpoolRows=false\n' >"$XDG_CONFIG_HOME/Brightfold/Korvata Designer.ini"
    fi
}
ratio() { echo "scale=2; $1 / $2" | bc; }
median() { tr ' ' '\n' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# measure LABEL PROGRAM SPOOL
measure() {
    local label=$1 program=$2 spool=$3
    declare -A wall peak
    for n in 1 2; do
        cd "$data/p$n"
        local walls="" peaks="" tmp
        for _ in $(seq "$runs"); do
            fresh_user "$spool"
            tmp=$(mktemp)
            /usr/bin/time -v -o "$tmp" "$program" print -o "$label.pdf" plans.zip >/dev/null 2>&1
            walls+="$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
                      for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s}' "$tmp") "
            peaks+="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp") "
            rm -f "$tmp"
        done
        wall[$n]=$(echo "$walls" | median)
        peak[$n]=$(echo "$peaks" | median)
        pdftotext -layout "$label.pdf" "$label.txt"
        echo "$label p$n: pages=$(pdfinfo "$label.pdf" | awk '/^Pages:/ {print $2}')" \
             "wall=${wall[$n]}s peak=${peak[$n]}KiB"
    done
    echo "$label 100k/50k: time=$(ratio "${wall[2]}" "${wall[1]}")" \
         "peak=$(ratio "${peak[2]}" "${peak[1]}")"
    eval "${label}_wall2=${wall[2]} ${label}_peak2=${peak[2]}"
}

measure after "$bin/korvata-designer" true
measure whole "$bin/korvata-designer" false
labels="whole"
if [ -n "${BASELINE:-}" ]; then
    measure before "$BASELINE" true
    labels+=" before"
fi
for label in $labels; do
    for n in 1 2; do
        if cmp -s "$data/p$n/after.txt" "$data/p$n/$label.txt"; then same=same; else same=DIFFERENT; fi
        echo "p$n text of after and $label: $same"
    done
    w=${label}_wall2 p=${label}_peak2
    echo "100k after/$label: time=$(ratio "$after_wall2" "${!w}") peak=$(ratio "$after_peak2" "${!p}")"
done
