#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test suite:
# native, ASan+UBSan, TSan, and the Windows build under Wine (unit and end-to-end).
# Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
B=$ROOT/build
bash scripts/deps.sh || exit 1
JOBS=$(nproc)
fail=0
summary=()
npass=0
nfail=0

configure_build() { # dir, cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$B/$dir" -G "Unix Makefiles" "$@" >"$B/$dir.configure.log" 2>&1 &&
    cmake --build "$B/$dir" -j "$JOBS" >"$B/$dir.build.log" 2>&1 ||
    { echo "BUILD FAILED: $dir (see $B/$dir.*.log)"; tail -40 "$B/$dir.build.log" 2>/dev/null || tail -40 "$B/$dir.configure.log"; return 1; }
}

run_suite() { # name, ctest args...
  local name=$1; shift
  echo "=== $name"
  local log=$B/ctest-$name.log rc
  ctest "$@" --output-on-failure 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    nfail=$((nfail + BASH_REMATCH[1])); npass=$((npass + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  if ((rc == 0)) && [[ -n $line ]]; then summary+=("PASS $name: $line"); else summary+=("FAIL $name: ${line:-no tests ran}"); fail=1; fi
}

mkdir -p "$B"
configure_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo || fail=1
configure_build asan -DCMAKE_BUILD_TYPE=Debug -DQV2_SANITIZE=address || fail=1
configure_build tsan -DCMAKE_BUILD_TYPE=Debug -DQV2_SANITIZE=thread || fail=1
configure_build win -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release || fail=1

[[ -d $B/native ]] && run_suite native --test-dir "$B/native" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite asan --test-dir "$B/asan" -j "$JOBS" -LE slow
TSAN_OPTIONS=halt_on_error=1 run_suite tsan --test-dir "$B/tsan" -j "$JOBS" -LE slow

echo "=== fuzz (${QV2_FUZZ_SECONDS:-10} s per target)"
if bash scripts/fuzz.sh "${QV2_FUZZ_SECONDS:-10}" | tee "$B/fuzz-summary.log"; then
  summary+=("PASS fuzz: $(tail -1 "$B/fuzz-summary.log")")
else
  summary+=("FAIL fuzz: $(tail -1 "$B/fuzz-summary.log")"); fail=1
fi
if [[ $(tail -1 "$B/fuzz-summary.log") =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
  npass=$((npass + BASH_REMATCH[1])); nfail=$((nfail + BASH_REMATCH[2]))
fi

source scripts/winenv.sh
QV2_OWN_DISPLAY=1 winenv_start "$B/wineprefix" 1366x768 || fail=1
trap winenv_stop EXIT
# The Windows suites run one at a time: they share the prefix and the display. -V shows
# the Windows test program's own summary.
run_suite windows --test-dir "$B/win" -V
winenv_stop

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
((fail && nfail == 0)) && nfail=1
echo "tests: $npass passed, $nfail failed"
exit $fail
