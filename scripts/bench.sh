#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks (not part of CI).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target mirvel_bench
./build/release/bench/mirvel_bench "$@"
