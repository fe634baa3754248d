#!/bin/bash
# run_tests.sh PROGRAM SHARD SHARDS [FILTER]
# Runs one shard of a test program: every SHARDS-th case from SHARD on
# (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), all in one process, shuffled. A
# case that passes only after another ran first, or only alone, fails here
# in some order; the seed is printed so that order can be replayed.
# KEZ_TEST_SEED (0..99999) sets the seed; without it the day's date does,
# so a day's runs agree and each day tries another order. FILTER is a
# --gtest_filter pattern.
set -uo pipefail
program="$1" shard="$2" shards="$3" filter="${4:-}"

seed="${KEZ_TEST_SEED:-$(( $(date -u +%Y%m%d) % 99999 + 1 ))}"
args=(--gtest_shuffle "--gtest_random_seed=$seed")
[ -n "$filter" ] && args+=("--gtest_filter=$filter")
replay="GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard $program ${args[*]}"
echo "run_tests: shard $shard of $shards, seed $seed; replay: (cd $(pwd) && $replay)"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" "$program" "${args[@]}" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  # Name the case: gtest lists its failures; a crash or a sanitizer report
  # ends the process inside the last case started.
  failed=$(grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$out" | sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u)
  if [ -z "$failed" ] && grep -qE '^\[  PASSED  \] ' "$out"; then
    failed="(every case passed: a report at the end, a leak say, above)"
  elif [ -z "$failed" ]; then
    failed=$(grep -E '^\[ RUN      \] ' "$out" | tail -1 | sed -E 's/^\[ RUN      \] //')
    if [ -n "$failed" ]; then failed="$failed (the process ended in it)"; else failed="(before any case ran)"; fi
  fi
  echo "run_tests: FAILED $(basename "$program") shard $shard of $shards (exit status $status, seed $seed):"
  printf '%s\n' "$failed" | sed 's/^/  /'
fi
exit "$status"
