#!/usr/bin/env bash
# Opening the generator's large plan archive in the window (offscreen, until the tree is shown)
# against the headless export of the same archive, in one run: time and peak memory of each
# process and their ratios. Needs the release build: ./scripts/build.sh release bench_windowopen
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
[ -f "$data/plans.zip" ] || "$bin/korvata-gen" --preset large --out "$data" >/dev/null
cd "$data"
# Default settings for both programs (a developer's settings may show panels).
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
measure() { # label command...: prints "label seconds peak-KiB"
    local out tmp
    tmp=$(mktemp)
    # time writes to its own file: the program's output and messages are dropped.
    /usr/bin/time -o "$tmp" -f '%e %U %S %M' "${@:2}" >/dev/null 2>/dev/null
    out=$(tail -1 "$tmp")
    rm -f "$tmp"
    set -- "$1" $out
    echo "$1 wall=$2s cpu=$(echo "$3 + $4" | bc)s peak=$5KiB"
}
for i in 1 2 3; do
    measure export "$bin/korvata-designer" export plans.zip
    measure window "$bin/bench_windowopen" plans.zip
done
echo "documents' bytes: $(unzip -l plans.zip | tail -1 | awk '{print $1}')"
