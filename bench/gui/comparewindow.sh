#!/usr/bin/env bash
# The comparison in the window on the two large snapshots of bench/cli/compare.sh (made there
# when the folder lacks them): compare, painting, the changed filter and sorting by a change,
# each against its baseline in the same run (bench_comparewindow).
# Needs the release build: ./scripts/build.sh release korvata-designer korvata-gen bench_comparewindow
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$(mktemp -d)}
[ -f "$data/newer.zip" ] || "$root/bench/cli/compare.sh" "$data" >/dev/null
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
"$root/build/release/bin/bench_comparewindow" "$data/plans.zip" "$data/newer.zip"
