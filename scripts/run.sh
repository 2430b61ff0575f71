#!/usr/bin/env bash
# Builds the launcher and starts it in a demo distribution folder under Wine, with a
# generated sample disc and the demo build script. With a display the window is yours to
# use; without one it runs on a virtual display, walks the whole road by itself and leaves
# a screenshot of each stage in build/run-screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
B=$ROOT/build
bash scripts/deps.sh
mkdir -p "$B"
echo "run: building the launcher (log: $B/win.build.log)"
cmake -S "$ROOT" -B "$B/win" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >"$B/win.configure.log" 2>&1
cmake --build "$B/win" -j "$(nproc)" >"$B/win.build.log" 2>&1 ||
  { tail -30 "$B/win.build.log"; exit 1; }

DEMO=$B/demo
rm -rf "$DEMO"
bash scripts/mkdist.sh "$B/win" "$DEMO" --demo
DISC=$B/sample-disc
bash scripts/demodisc.sh "$B/win" "$DISC" --big-mb 64 >/dev/null
echo "run: the sample disc is $DISC/disc.gdi (in the file dialog: Z:${DISC//\//\\}\\disc.gdi)"

if [[ -n ${DISPLAY:-} ]]; then
  source scripts/winenv.sh
  winenv_start "$B/wineprefix-run" 1366x768
  trap winenv_stop EXIT
  echo "run: starting $DEMO/Quorvantel2.exe"
  set +e
  (cd "$DEMO" && wine ./Quorvantel2.exe)
  rc=$?
  echo "run: the launcher exited with code $rc"
  exit 0
fi

# No display: walk the road on a virtual one and keep a screenshot of each stage.
bash scripts/walk.sh "$B/win" "$DEMO" "$DISC" "$B/run-screenshots" "$B/wineprefix-run"
