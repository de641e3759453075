#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks (not part of CI).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Compiler cache keyed on paths relative to the checkout, so clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# JOBS=N: build jobs at once (default: every core).
JOBS="${JOBS:-$(nproc)}"
cmake --preset release
cmake --build --preset release -j "$JOBS" --target mirvel_bench
./build/release/bench/mirvel_bench "$@"
