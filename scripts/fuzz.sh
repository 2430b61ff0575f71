#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 10), starting
# from its seed corpus in build/fuzz/corpus/<target> (made from the sample disc and small
# hand-made inputs). Crashes are kept in build/fuzz/crashes/ and fail the run. QV2_FUZZ_DIR
# builds elsewhere than build/fuzz. The fuzz build takes the digest of no input as the
# release digest, so that the job target reaches the copy loop with an empty boot file.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
B=${QV2_FUZZ_DIR:-$ROOT/build/fuzz}
secs=${1:-10}
shift || true
bash scripts/deps.sh || exit 1
mkdir -p "$(dirname "$B")"
cmake --preset fuzz -B "$B" >"$B.configure.log" 2>&1 || { tail -20 "$B.configure.log"; exit 1; }
cmake --build "$B" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$B.build.log" 2>&1 || { tail -30 "$B.build.log"; exit 1; }
bash fuzz/seeds.sh "$B/corpus" "$B/sampledisc" >/dev/null 2>&1 || true
mkdir -p "$B/crashes"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do n=$(basename "$f" .cpp); targets+=("$n"); done
fi
fail=0 passed=0 failed=0
for t in "${targets[@]}"; do
  mkdir -p "$B/corpus/$t"
  log=$B/$t.log
  if "$B/fuzz/$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$B/crashes/$t-" "$B/corpus/$t" >"$log" 2>&1; then
    echo "fuzz $t: $(grep -E '^#[0-9]+.*DONE|Done [0-9]+ runs' "$log" | tail -1)"
    passed=$((passed + 1))
  else
    echo "fuzz $t: FAILED (log $log, artifacts in $B/crashes)"
    grep -E 'ERROR|SUMMARY' "$log" | head -5
    fail=1 failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $fail
