#!/usr/bin/env bash
# Installs what is missing, builds the designer optimised and starts it on the demo course and
# the demo plan archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
bin="$root/build/release/bin"
demo="$root/build/release/examples/demo"
files=()
[ -f "$demo/demo.bag" ] && files+=("$demo/demo.bag")
[ -f "$demo/plans.zip" ] && files+=("$demo/plans.zip")
exec "$bin/korvata-designer" "${files[@]}" "$@"
