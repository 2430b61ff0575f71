#!/usr/bin/env bash
# The idle launcher's CPU use (prints figures; it is not a test and never fails on a time).
#
#   bench/idle_cpu.sh [WIN_BUILD_DIR] [SECONDS]
#
# Starts Quorvantel2.exe under Wine in Ready, its window in front, and measures for
# SECONDS (default 60) the CPU time of the launcher's process (all its threads) and of the
# prefix's wineserver, which carries Wine's side of every timer tick and message, as a
# percentage of one core. Three runs:
#   pad      a pad connected: the test stand-in xinput1_4.dll beside the exe
#            (tools/xinput-standin), read every 30 ms
#   no pad   Wine's own xinput1_4 and no pad: every slot is probed every 3 s
#   no DLL   XInput disabled: the launcher without a pad reader, for comparison
# The target for the first two: under 0.5 % of one core. The Windows build is configured
# and built in WIN_BUILD_DIR (default build/win); with QV2_BENCH_OUT set, the figures are
# appended to that file as "name value" lines (bench/all.sh).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
WIN=${1:-build/win}
SECS=${2:-60}
bash scripts/deps.sh
cmake -S . -B "$WIN" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WIN" -j 2 >/dev/null
WIN=$(cd "$WIN" && pwd)

export GUI_WORK_DIR GUI_PREFIX=$WIN/wineprefix-idle
GUI_WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv2-idle.XXXXXX")
source tests/support/gui.sh
gui_init idle "$WIN" "$ROOT" 1366x768
trap 'gui_cleanup; rm -rf "$GUI_WORK_DIR"' EXIT
source tests/e2e/win/e2e.sh
source tests/shell/win/focus.sh
BASE_OVERRIDES=$WINEDLLOVERRIDES
TICK=$(getconf CLK_TCK)

# cpu_of PID: its user and system time so far, in clock ticks (all threads).
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# The prefix's wineserver: the process whose current folder is the prefix's server folder,
# named after the prefix's device and inode (below a temporary folder of Wine's choice).
server_pid() {
  local dir p
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for p in /proc/[0-9]*; do
    [[ $(readlink "$p/cwd" 2>/dev/null) == */"$dir" ]] && { echo "${p#/proc/}"; return; }
  done
}

# run NAME: the launcher idle in Ready for SECS seconds.
run() {
  local d=$GUI_WORK/dist-${1// /-} srv c0 c1 s0 s1
  focus_ready_dist "$d"
  [[ $1 == pad ]] && cp "$WIN/tools/xinput-standin/xinput1_4.dll" "$d/"
  gui_launch "$d"
  gui_window || { echo "$1: no window"; return 1; }
  xdotool windowfocus --sync "$GUI_WID" 2>/dev/null
  sleep 5 # the start-up's own work ends
  srv=$(server_pid)
  c0=$(cpu_of "$GUI_PID") s0=$(cpu_of "${srv:-0}")
  sleep "$SECS"
  c1=$(cpu_of "$GUI_PID") s1=$(cpu_of "${srv:-0}")
  awk -v n="$1" -v l=$((c1 - c0)) -v s=$((s1 - s0)) -v t="$TICK" -v d="$SECS" 'BEGIN {
    printf "%-7s launcher %.2f %% of one core, wineserver %.2f %% (%d s)\n", n, 100 * l / t / d, 100 * s / t / d, d }'
  [[ -n ${QV2_BENCH_OUT:-} ]] && awk -v n="${1// /_}" -v l=$((c1 - c0)) -v t="$TICK" -v d="$SECS" \
    'BEGIN { printf "idle_cpu_%s %.3f\n", n, 100 * l / t / d }' >>"$QV2_BENCH_OUT"
  gui_key Escape
  gui_wait_exit 60
}

# The stand-in's pad holds nothing; its reads are not recorded (that costs a file's open
# and close each, which a real pad's read does not).
export QV2_PAD_STATE
QV2_PAD_STATE=$(e2e_win "$GUI_WORK/pad.txt")
unset QV2_PAD_LOG
printf '0 1 0 0 0\n' >"$GUI_WORK/pad.txt"
echo "Idle launcher in Ready, window in front, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
WINEDLLOVERRIDES="$BASE_OVERRIDES;xinput1_4=n,b" run pad
WINEDLLOVERRIDES="$BASE_OVERRIDES" run "no pad"
WINEDLLOVERRIDES="$BASE_OVERRIDES;xinput1_4,xinput1_3,xinput9_1_0=d" run "no DLL"
echo "target: under 0.5 % of one core with a pad and without"
