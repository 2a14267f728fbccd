#!/usr/bin/env bash
# Installs the node packages the tests use (tests/gradebook/node: pinned versions with their
# checksums in the lock file) into build/node-tools, when they are missing. For tests only;
# nothing the program ships. Install scripts of the packages are never run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/tests/gradebook/node"
dest="${KORVATA_NODE_TOOLS:-$root/build/node-tools}"
if [ -f "$dest/package-lock.json" ] && cmp -s "$src/package-lock.json" "$dest/package-lock.json" &&
    [ -d "$dest/node_modules/xapi-validation" ]; then
    exit 0
fi
mkdir -p "$dest"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
npm ci --prefix "$dest" --ignore-scripts --no-audit --no-fund --loglevel=error
