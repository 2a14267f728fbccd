#!/usr/bin/env bash
# Memory that follows the data, in one run:
# - the window's resident size after opening the generator's large plan archive at 1x, 2x and 4x
#   its plans, against the documents' bytes (and the window on no file, the start-up cost);
# - `korvata-designer print -o` at 50k and 100k rows: peak memory and time, 100k against 50k,
#   and the peak of reading alone (a --selected path that no plan has ends the command right
#   after reading), so that what printing adds on top of the tree shows.
# The window is the program a user starts (offscreen, a fresh user's settings): once it has read
# the archive and used no CPU for two seconds, its resident size is taken and it is ended with
# SIGTERM. With BASELINE=/path/to/korvata-designer the same figures are taken for that program
# too (an older build), in the same run. Needs the release build:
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
# The print runs: a tenth of the large preset's plans (50k rows) and twice that.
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
ratio() { echo "scale=2; $1 / $2" | bc; }

# window_rss PROGRAM [FILE]: starts the window, waits until it used no CPU for two seconds in a
# row (the archive read, the tree shown), prints its resident KiB and ends it.
window_rss() {
    fresh_user
    QT_QPA_PLATFORM=offscreen "$1" "${@:2}" >/dev/null 2>&1 &
    local pid=$! last=-2 idle=0 now
    while [ $idle -lt 4 ]; do
        sleep 0.5
        now=$(cpu_ticks $pid)
        [ "$now" = -1 ] && { echo "the window ended early" >&2; exit 1; }
        if [ "$now" = "$last" ]; then idle=$((idle + 1)); else idle=0; fi
        last=$now
    done
    awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"
    kill -TERM $pid
    wait $pid || true
}

# timed PROGRAM ARGS...: "seconds peak-KiB" of one run (its exit code does not matter).
timed() {
    local tmp
    tmp=$(mktemp)
    /usr/bin/time -o "$tmp" -f '%e %M' "$@" >/dev/null 2>&1 || true
    tail -1 "$tmp"
    rm -f "$tmp"
}

measure() { # label program
    local label=$1 program=$2
    declare -A rss docs wall peak read rows
    for n in 1 2 4; do
        docs[$n]=$(unzip -l "$data/x$n/plans.zip" | tail -1 | awk '{print $1}')
        rss[$n]=$(window_rss "$program" "$data/x$n/plans.zip")
        echo "$label window x$n: documents=${docs[$n]}B rss=${rss[$n]}KiB" \
             "rss/documents=$(ratio "${rss[$n]} * 1024" "${docs[$n]}")"
    done
    local empty
    empty=$(window_rss "$program")
    echo "$label window without a file: rss=${empty}KiB; above it per document byte:" \
         "x1=$(ratio "(${rss[1]} - $empty) * 1024" "${docs[1]}")" \
         "x4=$(ratio "(${rss[4]} - $empty) * 1024" "${docs[4]}")"
    for n in 1 2; do
        cd "$data/p$n"
        fresh_user
        rows[$n]=$("$program" export plans.zip | wc -l)
        read -r wall[$n] peak[$n] < <(timed "$program" print -o tree.pdf plans.zip)
        local pages
        pages=$(pdfinfo tree.pdf | awk '/^Pages:/ {print $2}')
        rm -f tree.pdf
        read -r _ read[$n] < <(timed "$program" print --selected 999999999 -o tree.pdf plans.zip)
        echo "$label print p$n: rows=${rows[$n]} pages=$pages wall=${wall[$n]}s" \
             "peak=${peak[$n]}KiB reading-alone-peak=${read[$n]}KiB" \
             "print/reading=$(ratio "${peak[$n]}" "${read[$n]}")"
    done
    echo "$label print 100k/50k: rows=$(ratio "${rows[2]}" "${rows[1]}")" \
         "time=$(ratio "${wall[2]}" "${wall[1]}") peak=$(ratio "${peak[2]}" "${peak[1]}")" \
         "reading-alone-peak=$(ratio "${read[2]}" "${read[1]}")"
}

measure after "$bin/korvata-designer"
if [ -n "${BASELINE:-}" ]; then
    measure before "$BASELINE"
fi
