#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test suite:
# native, ASan+UBSan, TSan, the fuzz targets, and the Windows build under Wine (unit and
# end-to-end). The configurations are the presets of CMakePresets.json. Prints each suite's
# summary and ends with "tests: N passed, N failed"; exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
B=$PWD/build
bash scripts/deps.sh || exit 1
ncpu=$(nproc)
user_build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-} user_test_jobs=${CTEST_PARALLEL_LEVEL:-}
fail=0 npass=0 nfail=0
summary=()
mkdir -p "$B"

# build PRESET: configure and build, the logs kept in build/PRESET.*.log.
build() {
  cmake --preset "$1" >"$B/$1.configure.log" 2>&1 &&
    cmake --build --preset "$1" >"$B/$1.build.log" 2>&1 ||
    { echo "BUILD FAILED: $1 (see $B/$1.*.log)"; tail -40 "$B/$1.build.log" 2>/dev/null || tail -40 "$B/$1.configure.log"; return 1; }
}

# count PASSED FAILED: adds a suite's counts and its line to the summary.
count() { # name passed failed ok
  npass=$((npass + $2)) nfail=$((nfail + $3))
  if (($4)); then summary+=("PASS $1: $2 passed, $3 failed"); else summary+=("FAIL $1: $2 passed, $3 failed"); fail=1; fi
}

# tally PRESET RC: adds the preset's counts, read from CTest's JUnit report, to the summary.
tally() {
  local p f
  read -r p f < <(python3 - "$B/$1/junit.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError):
    print(0, 1)
    sys.exit()
passed = failed = 0
for c in cases:
    if c.get("status") == "run" and c.find("failure") is None:
        passed += 1
    elif c.get("status") not in ("notrun", "disabled") or c.find("failure") is not None:
        failed += 1
print(passed, failed)
PY
  )
  count "$1" "$p" "$f" $(($2 == 0))
}

# suite PRESET: the preset's tests, shown as they run.
suite() {
  echo "=== $1"
  rm -f "$B/$1/junit.xml"
  ctest --preset "$1" 2>&1 | tee "$B/ctest-$1.log"
  tally "$1" "${PIPESTATUS[0]}"
}

# The Windows suites run one at a time (they share the prefix and the display) and spend
# most of their time waiting on Wine and the screen, about one core's worth. They are the
# longest road: Wine starts in the background while the Windows build has the machine, the
# suites follow as soon as the build is done, and the native configurations build and run
# beside them. The Windows log is shown when it ends. The subshell keeps Wine's environment
# to itself; the build's exit code reaches it in build/win.built.
echo "=== win: Wine starts in the background, the suites follow the build (log: $B/ctest-win.log)"
rm -f "$B/win/junit.xml" "$B/ctest-win.rc" "$B/win.built"
(
  source scripts/winenv.sh
  trap winenv_stop EXIT
  QV2_OWN_DISPLAY=1 winenv_start "$B/wineprefix" 1366x768 || { echo "winenv: no Wine environment"; exit 1; }
  until [[ -s $B/win.built ]]; do sleep 1; done
  [[ $(<"$B/win.built") == 0 ]] || { echo "no Windows build"; exit 1; }
  CTEST_PARALLEL_LEVEL=1 ctest --preset win
  echo $? >"$B/ctest-win.rc"
) >"$B/ctest-win.log" 2>&1 </dev/null &
winjob=$!
# A background job of a script ignores Ctrl-C, and so do the programs it starts: when this
# script is interrupted, stop the job's whole tree (its trap then ends Wine and the display).
tree() { # PID: the process and all its descendants
  local c
  echo "$1"
  for c in $(pgrep -P "$1"); do tree "$c"; done
}
stopwin() {
  kill -0 "$winjob" 2>/dev/null || return 0
  kill -TERM $(tree "$winjob") 2>/dev/null
  wait "$winjob" 2>/dev/null
}
trap 'stopwin; exit 130' INT
trap 'stopwin; exit 143' TERM

# share: the jobs for the next native step. The Windows suites keep one core while they
# run: beside native work on every core they took 1,622 s instead of 1,158, and they are
# the longest road. Once they have ended, the native work has the whole machine. What the
# caller set in CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL stands.
share() {
  local n=$ncpu
  if [[ ${1:-} != all ]] && kill -0 "$winjob" 2>/dev/null && ((n > 1)); then n=$((n - 1)); fi
  export CMAKE_BUILD_PARALLEL_LEVEL=${user_build_jobs:-$n} CTEST_PARALLEL_LEVEL=${user_test_jobs:-$n}
}

share all
build win
echo $? >"$B/win.built"

for p in native asan tsan; do
  share
  build $p || fail=1
done
for p in native asan tsan; do
  share
  suite $p
done

share
echo "=== fuzz (${QV2_FUZZ_SECONDS:-10} s per target)"
bash scripts/fuzz.sh "${QV2_FUZZ_SECONDS:-10}" | tee "$B/fuzz-summary.log"
frc=${PIPESTATUS[0]}
if [[ $(tail -1 "$B/fuzz-summary.log") =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
  count fuzz "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" $((frc == 0))
else
  count fuzz 0 1 0
fi

wait "$winjob"
echo "=== win"
cat "$B/ctest-win.log"
tally win "$(cat "$B/ctest-win.rc" 2>/dev/null || echo 1)"

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
((fail && nfail == 0)) && nfail=1
echo "tests: $npass passed, $nfail failed"
exit $fail
