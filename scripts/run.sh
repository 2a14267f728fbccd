#!/usr/bin/env bash
# Installs what is missing, builds the designer optimised and starts it on the demo course and
# the demo plan archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Only what running needs: the designer, the tools and the demo data (benchmarks and tests build
# with the test command or on request).
"$root/scripts/build.sh" release korvata-designer korvata-bag korvata-gen demo
bin="$root/build/release/bin"
demo="$root/build/release/examples/demo"
# Files given by the caller keep naming what they named before the change of folder.
args=()
for a in "$@"; do
    if [ -e "$a" ]; then args+=("$(realpath -- "$a")"); else args+=("$a"); fi
done
# The plan archive opens the demo course's baggage as well; the dispatcher takes the first file
# whose ending it knows, so the archive goes first.
files=()
[ -f "$demo/plans.zip" ] && files+=("$demo/plans.zip")
[ -f "$demo/demo.bag" ] && files+=("$demo/demo.bag")
[ -d "$demo" ] && cd "$demo"
exec "$bin/korvata-designer" "${files[@]}" "${args[@]}"
