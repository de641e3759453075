#!/usr/bin/env bash
# Fails when the README's fuzzing section names a reader's target that
# fuzz/CMakeLists.txt does not build (or whose source is missing), or when a
# target is built that the README does not name.
set -euo pipefail
cd "$(dirname "$0")/.."

named="$(sed -n '/^### Fuzzing/,/^## /p' README.md | sed -n 's/^| `\([a-z0-9_]*\)` |.*/\1/p' | sort)"
built="$(grep -o 'mirvel_fuzzer([a-z0-9_]* [A-Za-z0-9]*\.cpp' fuzz/CMakeLists.txt | sed 's/mirvel_fuzzer(//' | sort)"
builtNames="$(printf '%s\n' "$built" | cut -d' ' -f1)"

status=0
if [ -z "$named" ]; then
  echo "check-fuzz-list: the README's fuzzing section names no reader"
  exit 1
fi
for name in $(comm -23 <(printf '%s\n' "$named") <(printf '%s\n' "$builtNames")); do
  echo "check-fuzz-list: the README names \`$name\` but fuzz/CMakeLists.txt builds no such target"
  status=1
done
for name in $(comm -13 <(printf '%s\n' "$named") <(printf '%s\n' "$builtNames")); do
  echo "check-fuzz-list: fuzz/CMakeLists.txt builds \`$name\`, which the README's fuzzing section does not name"
  status=1
done
while read -r name source; do
  [ -f "fuzz/$source" ] || { echo "check-fuzz-list: target \`$name\` has no source fuzz/$source"; status=1; }
done <<< "$built"
[ "$status" -eq 0 ] && echo "check-fuzz-list: $(printf '%s\n' "$named" | wc -l) readers, each with its target"
exit "$status"
