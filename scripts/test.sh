#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (sanitizers on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Compiler cache keyed on paths relative to the checkout, so clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# JOBS=N: build and test jobs at once (default: every core).
JOBS="${JOBS:-$(nproc)}"
cmake --preset dev
cmake --build --preset dev -j "$JOBS"
# Every shipped scenario, as mirvel runs a folder of them (one line each and a total).
./build/dev/src/host/mirvel run --scenario resources/scenarios/ --quiet
ctest --preset dev -j "$JOBS"
