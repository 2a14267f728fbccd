#!/usr/bin/env bash
# The first screen after loading in the real program: starts korvata-designer on the large
# generated archive (offscreen) with KORVATA_LOAD_TIMING=1, which logs the end of loading and the
# next paint of the tree, and prints the wait between them for each run, also as a share of the
# loading time of the same run. Needs the release build: ./scripts/build.sh release
# Usage: firstpaint.sh [data folder [program]] (the program defaults to the release build's).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
program=${2:-$bin/korvata-designer}
[ -f "$data/plans.zip" ] || "$bin/korvata-gen" --preset large --out "$data" >/dev/null
# Own settings and runtime folders: default settings, and no other running window takes the file.
XDG_CONFIG_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen KORVATA_LOAD_TIMING=1
for i in 1 2 3 4 5; do
    log=$(mktemp)
    # The window stays open: it is stopped once the paint was logged (or after 60 s).
    "$program" "$data/plans.zip" 2>"$log" >/dev/null &
    pid=$!
    for _ in $(seq 600); do
        grep -q "first tree paint" "$log" && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ended=$(sed -n 's/^load timing: loading ended at \([0-9.]*\) ms$/\1/p' "$log" | head -1)
    waited=$(sed -n 's/.*(\([0-9.]*\) ms after the end of loading)$/\1/p' "$log" | head -1)
    rm -f "$log"
    echo "run $i: loading ended after ${ended} ms, first tree paint ${waited} ms later" \
        "($(echo "scale=4; $waited / $ended" | bc) of the loading time)"
done
