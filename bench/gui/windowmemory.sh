#!/usr/bin/env bash
# The window's memory after opening the generator's large plan archive, at 1x, 2x and 4x its
# plans, against the documents' bytes, and the memory and time of `korvata-designer print -o` at
# 50k and 100k rows, all in one run. The window is the program a user starts (offscreen, its own
# settings): once it has read the archive and gone idle, its resident size is taken and it is
# ended with SIGTERM. Needs the release build:
#   ./scripts/build.sh release korvata-designer korvata-gen
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
plans=${PLANS:-1000} # the large preset's plans
for n in 1 2 4; do
    [ -f "$data/x$n/plans.zip" ] ||
        "$bin/korvata-gen" --preset large --plans $((plans * n)) --out "$data/x$n" >/dev/null
done
# The print runs: 50k and 100k rows (a tenth of the large preset's plans, and twice that).
for n in 1 2; do
    [ -f "$data/p$n/plans.zip" ] ||
        "$bin/korvata-gen" --preset large --plans $((plans * n / 10)) --out "$data/p$n" >/dev/null
done

# Settings, caches and the instance socket of a fresh user for every run.
fresh_user() {
    local home
    home=$(mktemp -d)
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
    export XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo -1; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# Starts the window on an archive, waits until it used no CPU for two seconds in a row (the
# archive read, the tree shown), prints its resident KiB and ends it.
window_rss() {
    fresh_user
    QT_QPA_PLATFORM=offscreen "$bin/korvata-designer" "$1" >/dev/null 2>&1 &
    local pid=$! last=-2 idle=0 now
    while [ $idle -lt 4 ]; do
        sleep 0.5
        now=$(cpu_ticks $pid)
        [ "$now" = -1 ] && { echo "the window ended early" >&2; exit 1; }
        if [ "$now" = "$last" ]; then idle=$((idle + 1)); else idle=0; fi
        last=$now
    done
    rss_kib $pid
    kill -TERM $pid
    wait $pid || true
}

declare -A rss docs
for n in 1 2 4; do
    docs[$n]=$(unzip -l "$data/x$n/plans.zip" | tail -1 | awk '{print $1}')
    rss[$n]=$(window_rss "$data/x$n/plans.zip")
    echo "window x$n: documents=${docs[$n]}B rss=${rss[$n]}KiB" \
         "rss/documents=$(echo "scale=2; ${rss[$n]} * 1024 / ${docs[$n]}" | bc)"
done
# The start-up cost: the window on no file.
empty=$(window_rss "")
echo "window without a file: rss=${empty}KiB; per document byte above it:" \
     "x1=$(echo "scale=2; (${rss[1]} - $empty) * 1024 / ${docs[1]}" | bc)" \
     "x4=$(echo "scale=2; (${rss[4]} - $empty) * 1024 / ${docs[4]}" | bc)"

declare -A wall peak rows pages
for n in 1 2; do
    cd "$data/p$n"
    fresh_user
    rows[$n]=$("$bin/korvata-designer" export plans.zip | wc -l)
    /usr/bin/time -o time.txt -f '%e %M' "$bin/korvata-designer" print -o tree.pdf plans.zip \
        >/dev/null 2>&1
    read -r wall[$n] peak[$n] <time.txt
    pages[$n]=$(pdfinfo tree.pdf | awk '/^Pages:/ {print $2}')
    echo "print p$n: rows=${rows[$n]} pages=${pages[$n]} bytes=$(stat -c %s tree.pdf)" \
         "wall=${wall[$n]}s peak=${peak[$n]}KiB"
    rm -f tree.pdf time.txt
done
echo "print 2x/1x: rows=$(echo "scale=2; ${rows[2]} / ${rows[1]}" | bc)" \
     "time=$(echo "scale=2; ${wall[2]} / ${wall[1]}" | bc)" \
     "peak=$(echo "scale=2; ${peak[2]} / ${peak[1]}" | bc)"
