#!/usr/bin/env bash
# `korvata-designer edit --reset` of one path in every plan of the generator's large archive
# against `korvata-designer export` of the same archive, side by side in one run: time and peak
# memory of each process and the ratio of their times. The path is the second argument: "/" (the
# default) is each plan's top node, so that every plan is reset and written again; "-" takes the
# first folder of the first plan. Needs the release build:
#   ./scripts/build.sh release korvata-designer korvata-gen
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
path=${2:-/}
[ -f "$data/plans.zip" ] || "$bin/korvata-gen" --preset large --out "$data" >/dev/null
cd "$data"
if [ "$path" = "-" ]; then
    # The first folder below the first plan's top node (head ends the pipes early, which
    # pipefail would count as a failure).
    first=$(unzip -Z1 plans.zip | grep -i '\.xml$' | head -1 || true)
    path=$(unzip -p plans.zip "$first" | grep -o '<folder[^>]* ID="[0-9]*"' | head -1 |
        sed 's/.* ID="\([0-9]*\)"/\1/' || true)
fi
measure() { # label command...: prints "label wall cpu peak" and keeps the wall time in $wall
    /usr/bin/time -o /tmp/editreset.time -f '%e %U %S %M' "${@:2}" >/dev/null 2>/tmp/editreset.err
    set -- "$1" $(tail -1 /tmp/editreset.time)
    wall=$2
    echo "$1 wall=$2s cpu=$(echo "$3 + $4" | bc)s peak=$5KiB"
}
echo "path: $path"
for i in 1 2 3; do
    measure export "$bin/korvata-designer" export plans.zip
    exportWall=$wall
    rm -f reset.zip
    measure edit-reset "$bin/korvata-designer" edit plans.zip -o reset.zip --reset "$path"
    [ -f reset.zip ] || { echo "edit wrote nothing:"; head -3 /tmp/editreset.err; exit 1; }
    echo "ratio edit/export: $(echo "scale=2; $wall / $exportWall" | bc)"
done
