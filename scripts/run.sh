#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs `mirvel run`.
# Extra arguments are passed on to `mirvel run`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Compiler cache keyed on paths relative to the checkout, so clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# JOBS=N: build jobs at once (default: every core).
JOBS="${JOBS:-$(nproc)}"
cmake --preset release
cmake --build --preset release -j "$JOBS" --target mirvel
./build/release/src/host/mirvel run "$@"
