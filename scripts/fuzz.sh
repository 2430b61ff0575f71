#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 10), starting
# from its seed corpus in build/fuzz/corpus/<target> (made from the sample disc and small
# hand-made inputs). Crashes are kept in build/fuzz/crashes/ and fail the run. QV2_FUZZ_DIR
# builds elsewhere than build/fuzz. The fuzz build takes the digest of no input as the
# release digest, so that the job target reaches the copy loop with an empty boot file.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# (two targets at a time; QV2_FUZZ_JOBS sets how many).
# A deep run: every target (or those named) on one core of CORES each, as many at once as
# there are cores, each for SECONDS or until it has run RUNS inputs, whichever comes first;
# logs in build/fuzz/deep/, and a table of each target's executions, rate and coverage.
#   scripts/fuzz.sh --cores 0-9 --time 1200 [--runs 10000000] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
B=${QV2_FUZZ_DIR:-$ROOT/build/fuzz}
cores="" secs=10 runs=0 targets=()
while (($#)); do
  case $1 in
  --cores) cores=$2; shift 2 ;;
  --time) secs=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  [0-9]*) secs=$1; shift ;;
  *) targets+=("$1"); shift ;;
  esac
done
bash scripts/deps.sh || exit 1
mkdir -p "$(dirname "$B")"
cmake --preset fuzz -B "$B" >"$B.configure.log" 2>&1 || { tail -20 "$B.configure.log"; exit 1; }
cmake --build "$B" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$B.build.log" 2>&1 || { tail -30 "$B.build.log"; exit 1; }
bash fuzz/seeds.sh "$B/corpus" "$B/sampledisc" >/dev/null 2>&1 || true
mkdir -p "$B/crashes"
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do n=$(basename "$f" .cpp); targets+=("$n"); done
fi

# run TARGET LOG [OPTION...]: one target over its corpus (on the cores of `pin`, when set);
# its exit status.
pin=()
run() {
  local t=$1 log=$2
  shift 2
  mkdir -p "$B/corpus/$t"
  "${pin[@]}" "$B/fuzz/$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$B/crashes/$t-" "$@" "$B/corpus/$t" >"$log" 2>&1
}

if [[ -z $cores ]]; then
  # Two targets at a time (QV2_FUZZ_JOBS), so that the test command's step stays as short
  # as it was with fewer targets; the results are printed in the targets' order.
  at_once=${QV2_FUZZ_JOBS:-2}
  one() {
    local t=$1 log=$B/$1.log
    if run "$t" "$log"; then
      echo "fuzz $t: $(grep -E '^#[0-9]+.*DONE|Done [0-9]+ runs' "$log" | tail -1)" >"$B/$t.result"
    else
      { echo "fuzz $t: FAILED (log $log, artifacts in $B/crashes)"; grep -E 'ERROR|SUMMARY' "$log" | head -5; } >"$B/$t.result"
    fi
  }
  for t in "${targets[@]}"; do
    rm -f "$B/$t.result"
    while (($(jobs -rp | wc -l) >= at_once)); do wait -n; done
    one "$t" &
  done
  wait
  fail=0 passed=0 failed=0
  for t in "${targets[@]}"; do
    cat "$B/$t.result" 2>/dev/null || echo "fuzz $t: FAILED (no result)"
    if grep -q "^fuzz $t: FAILED" "$B/$t.result" 2>/dev/null || [[ ! -f $B/$t.result ]]; then
      fail=1 failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  exit $fail
fi

# The deep run. The cores as a list ("0-3,8" gives 0 1 2 3 8); one worker per core takes
# the next target from a queue shared under a lock.
list=()
IFS=, read -ra parts <<<"$cores"
for p in "${parts[@]}"; do
  if [[ $p == *-* ]]; then for ((c = ${p%-*}; c <= ${p#*-}; c++)); do list+=("$c"); done; else list+=("$p"); fi
done
D=$B/deep
mkdir -p "$D"
rm -f "$D"/*.log "$D/queue" "$D/status"
printf '%s\n' "${targets[@]}" >"$D/queue"
opts=()
((runs > 0)) && opts+=(-runs="$runs")
worker() {
  local core=$1 t r
  pin=(taskset -c "$core")
  while :; do
    t=$(flock "$D/queue" sh -c 'head -1 "$0"; sed -i 1d "$0"' "$D/queue")
    [[ -n $t ]] || return 0
    echo "$(date -u +%H:%M:%S) core $core: $t"
    if run "$t" "$D/$t.log" "${opts[@]}" </dev/null; then r=0; else r=$?; fi
    echo "$t $r" >>"$D/status"
    echo "$(date -u +%H:%M:%S) core $core: $t ended ($r)"
  done
}
echo "fuzz: ${#targets[@]} targets on cores ${list[*]}, $secs s each$( ((runs > 0)) && echo " or $runs runs"); logs in $D"
for c in "${list[@]}"; do worker "$c" & done
wait

# The table: executions and rate from libFuzzer's final statistics, coverage (edges, and
# features) from its last status line.
fail=0
printf '%-14s %12s %9s %7s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
  log=$D/$t.log
  n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | tail -1 | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" 2>/dev/null | tail -1 | grep -o '[0-9]*$')
  cov=$(grep -oE 'cov: [0-9]+' "$log" 2>/dev/null | tail -1 | grep -o '[0-9]*$')
  ft=$(grep -oE 'ft: [0-9]+' "$log" 2>/dev/null | tail -1 | grep -o '[0-9]*$')
  r=$(awk -v t="$t" '$1 == t { print $2 }' "$D/status" 2>/dev/null | tail -1)
  res=ok
  [[ $r == 0 ]] || { res="FAILED (log $log)"; fail=1; }
  printf '%-14s %12s %9s %7s %8s  %s\n' "$t" "${n:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$res"
done
exit $fail
