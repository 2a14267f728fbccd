#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted by the project's .clang-format; prints the
# files that differ. Run by the test suite; `clang-format -i FILE` mends a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" > /dev/null; then
    echo "check-format: $formatter not found (scripts/setup.sh installs it)" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench fuzz tools examples -name '*.cpp' -o -name '*.h')
fi
differ=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    if ! "$formatter" --dry-run -Werror "$file" > /dev/null 2>&1; then
        differ+=("$file")
    fi
done
if ((${#differ[@]})); then
    printf 'not formatted: %s\n' "${differ[@]}" >&2
    exit 1
fi
