#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, seeded from the
# fixtures and fuzz/corpus/. One line per target: its executions and result.
#
#   bash scripts/fuzz.sh                      every target, 10 s each (as CI does)
#   MIRVEL_FUZZ_SECONDS=900 bash scripts/fuzz.sh image database
#
# MIRVEL_FUZZ_SECONDS: seconds per target (default 10); MIRVEL_FUZZ_JOBS:
# targets run at once (default 4); JOBS=N: build jobs (default: every core).
# Targets of JSON and XML readers (fuzz/structured.txt in the build folder)
# take inputs up to 128 KiB, so a run can build nesting deep enough to reach
# a recursive parser or writer. Inputs found by a run stay in
# build/fuzz/corpus/<target>/ and seed the next run; a crashing input is
# written to build/fuzz/findings/<target>/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Compiler cache keyed on paths relative to the checkout, so clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

SECONDS_EACH="${MIRVEL_FUZZ_SECONDS:-10}"
RUNNING="${MIRVEL_FUZZ_JOBS:-4}"
BUILD=build/fuzz
if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  mapfile -t TARGETS < <(grep -v '^$' "$BUILD/fuzz/targets.txt")
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local name="$1" corpus="$BUILD/corpus/$1" findings="$BUILD/findings/$1" log="$BUILD/logs/$1.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  while IFS= read -r seed; do
    [ -n "$seed" ] && [ -f "$seed" ] && cp -n "$seed" "$corpus/" 2> /dev/null || true
  done < "$BUILD/fuzz/$name.seeds"
  local status=0 maxLen=()
  if grep -qx "$name" "$BUILD/fuzz/structured.txt" 2> /dev/null; then maxLen=(-max_len=131072); fi
  "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 "${maxLen[@]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" > "$log" 2>&1 || status=$?
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$status" -eq 0 ]; then
    printf 'fuzz %-22s %10s executions  ok\n' "$name" "${runs:-?}"
  else
    printf 'fuzz %-22s %10s executions  FAILED (exit %s; %s, input in %s)\n' "$name" "${runs:-?}" "$status" "$log" "$findings"
    return 1
  fi
}

failed=0
pids=()
names=()
for name in "${TARGETS[@]}"; do
  if [ ! -x "$BUILD/fuzz/fuzz_$name" ]; then
    echo "fuzz: no target named $name (see $BUILD/fuzz/targets.txt)"
    failed=1
    continue
  fi
  run_one "$name" &
  pids+=($!)
  names+=("$name")
  if [ "${#pids[@]}" -ge "$RUNNING" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: some targets failed"
  exit 1
fi
echo "fuzz: ${#names[@]} targets, ${SECONDS_EACH} s each, no failure"
