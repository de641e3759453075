#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs `mirvel run`.
# Extra arguments are passed on to `mirvel run`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target mirvel
./build/release/src/app/mirvel run "$@"
