#!/usr/bin/env bash
# Comparing two snapshots of the generator's large plan archive (1,000 plans of 500 nodes) with
# `korvata-designer compare` against `export` of the newer one, and the compare's peak memory
# against the window's for the newer archive (opened, shown), in one run: wall time, peak
# resident size and their ratios, three rounds. The newer snapshot is made from the older one
# here: results raised, time added, exercises reset, plans dropped, added and renamed.
# Needs the release build: ./scripts/build.sh release korvata-designer korvata-gen bench_windowopen
# With EARLIER_DESIGNER naming another build of korvata-designer (a copy made before a change),
# each round also times that build's compare, so that both stand against the same export.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/release/bin"
data=${1:-$(mktemp -d)}
[ -f "$data/plans.zip" ] || "$bin/korvata-gen" --preset large --out "$data" >/dev/null
cd "$data"
[ -f newer.zip ] || /usr/bin/python3 - plans.zip newer.zip <<'PY'
import random, re, sys, zipfile
random.seed(7)
scored = re.compile(r'ContentResultSum="(\d+)"')
elapsed = re.compile(r'Elapsed="(\d+)"')
def change(text):
    lines = text.split('\n')
    for i, line in enumerate(lines):
        if not line.startswith('<exercise'):
            continue
        r = random.random()
        if r < 0.05:  # a better attempt with time spent
            line = scored.sub(lambda m: 'ContentResultSum="%d"' % min(100, int(m.group(1)) + 20), line)
            line = elapsed.sub(lambda m: 'Elapsed="%d"' % (int(m.group(1)) + 60), line)
        elif r < 0.07:  # a reset
            line = re.sub(r' (States|ContentAvailableCount|ContentResultCount|ContentResultSum|Date|Elapsed)="[^"]*"', '', line)
        elif r < 0.10 and 'ContentResultSum' not in line and line.endswith('/>'):  # newly done
            line = line[:-2] + ' States="[npsReadOnly,npsTestable,npsDone]" ContentAvailableCount="1" ContentResultCount="1" ContentResultSum="75" Date="02.01.2027 10:00:00" Elapsed="120"/>'
        lines[i] = line
    return '\n'.join(lines)
with zipfile.ZipFile(sys.argv[1]) as older, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as newer:
    names = older.namelist()
    for n, name in enumerate(names):
        text = older.read(name).decode('latin-1')
        if n % 50 == 0:
            continue  # gone
        if n % 50 == 1:
            name = 'renamed-' + name  # matched by learner and course
        newer.writestr(name, change(text).encode('latin-1'))
        if n % 50 == 2:  # a new learner
            newer.writestr('new-' + name, re.sub(r'UserName="[^"]*"', 'UserName="newcomer%d"' % n, text, count=1).encode('latin-1'))
PY
# Default settings for both programs (a developer's settings may show panels).
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
measure() { # command...: prints "seconds peak-KiB"
    local tmp
    tmp=$(mktemp)
    /usr/bin/time -o "$tmp" -f '%e %M' "$@" >/dev/null 2>/dev/null
    tail -1 "$tmp"
    rm -f "$tmp"
}
for i in 1 2 3; do
    read -r ex_s ex_k < <(measure "$bin/korvata-designer" export newer.zip)
    read -r cmp_s cmp_k < <(measure "$bin/korvata-designer" compare plans.zip newer.zip)
    read -r win_s win_k < <(measure "$bin/bench_windowopen" newer.zip)
    echo "round $i: export ${ex_s}s ${ex_k}KiB, compare ${cmp_s}s ${cmp_k}KiB, window ${win_s}s ${win_k}KiB;" \
        "time compare/export $(echo "scale=2; $cmp_s / $ex_s" | bc)," \
        "memory compare/window $(echo "scale=2; $cmp_k / $win_k" | bc)"
    if [ -n "${EARLIER_DESIGNER:-}" ]; then
        read -r old_s old_k < <(measure "$EARLIER_DESIGNER" compare plans.zip newer.zip)
        echo "  earlier build: compare ${old_s}s ${old_k}KiB;" \
            "time compare/export $(echo "scale=2; $old_s / $ex_s" | bc)," \
            "memory compare/window $(echo "scale=2; $old_k / $win_k" | bc)"
    fi
done
"$bin/korvata-designer" compare --summary plans.zip newer.zip 2>&1 >/dev/null | awk '
    /new plan/ {n++} /gone plan/ {g++} {l++} END {print l " learners, " n " with a new plan, " g " with a gone plan"}'
