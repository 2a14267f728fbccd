#!/usr/bin/env bash
# Configures and builds one flavour: "release" (optimised, for running the benchmarks) or "asan"
# (tests under AddressSanitizer and UndefinedBehaviorSanitizer; the benchmarks are built too, so
# that they keep compiling, but never run). Extra arguments are ninja targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true

case "$flavour" in
release) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATA_SANITIZE=OFF) ;;
asan) opts=(-DCMAKE_BUILD_TYPE=Debug -DKORVATA_SANITIZE=ON -DKORVATA_BENCH=ON) ;;
fuzz) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATA_FUZZ=ON -DKORVATA_BENCH=OFF
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
*) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

build="$root/build/$flavour"
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja "${opts[@]}"
fi
jobs=${KORVATA_JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs" -- "$@"
