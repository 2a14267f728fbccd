#!/usr/bin/env bash
# Times `korvata-designer export --format FORM` of the generator's large plan archive (1,000
# plans naming a generated course) for each form, one run of the real program each, against
# the plain `export` of the same archive in the same run, and prints each form's wall time and
# peak resident size as ratios against the plain export's (target: time at most 1.2x).
# Run after `./scripts/build.sh release korvata-designer korvata-gen`:
#   [RUNS=N] bench/gradebook/bench_gradebook.sh [BUILD_DIR]   (default build/release)
# With RUNS above 1 every round measures the plain export again, and the last lines give each
# form's smallest, middle and largest time ratio over the rounds (a shared machine varies).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="${1:-$root/build/release}/bin"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$bin/korvata-gen" --preset large --out "$data" >/dev/null
cd "$data"

# One run: wall seconds and peak KiB of the command, its output to /dev/null.
run() {
    /usr/bin/time -f "%e %M" -o "$data/time.txt" "$@" >/dev/null 2>"$data/err.txt" || {
        echo "failed: $*" >&2
        cat "$data/err.txt" >&2
        exit 1
    }
    cat "$data/time.txt"
}

# A first plain run warms the page cache and the course; it is not counted.
run "$bin/korvata-designer" export plans.zip >/dev/null
runs=${RUNS:-1}
: >"$data/ratios.txt"
for ((round = 1; round <= runs; round++)); do
    [ "$runs" -gt 1 ] && echo "round $round"
    read -r base_s base_kib < <(run "$bin/korvata-designer" export plans.zip)
    printf '%-8s %8s %9s %10s %9s\n' form seconds ratio peak_KiB ratio
    printf '%-8s %8.2f %9s %10d %9s\n' export "$base_s" 1.00 "$base_kib" 1.00
    for form in table moodle canvas xapi; do
        read -r s kib < <(run "$bin/korvata-designer" export --format "$form" plans.zip)
        awk -v f="$form" -v s="$s" -v k="$kib" -v bs="$base_s" -v bk="$base_kib" \
            'BEGIN { printf "%-8s %8.2f %9.2f %10d %9.2f\n", f, s, s / bs, k, k / bk }'
        awk -v f="$form" -v s="$s" -v bs="$base_s" 'BEGIN { printf "%s %.4f\n", f, s / bs }' \
            >>"$data/ratios.txt"
    done
done
if [ "$runs" -gt 1 ]; then
    printf '%-8s %9s %9s %9s\n' form min median max
    for form in table moodle canvas xapi; do
        awk -v f="$form" '$1 == f { print $2 }' "$data/ratios.txt" | sort -n |
            awk -v f="$form" '{ r[NR] = $1 }
                END { printf "%-8s %9.2f %9.2f %9.2f\n", f, r[1], r[int((NR + 1) / 2)], r[NR] }'
    done
fi
