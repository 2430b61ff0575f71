#!/usr/bin/env bash
# Extraction under Wine against the native build (prints figures; it is not a test and
# never fails on a time).
#
#   bench/wine_extract.sh [NATIVE_BUILD_DIR] [WIN_BUILD_DIR] [MB]
#
# Generates a sample disc of about MB megabytes (default 700) and measures, the commands
# taking turns (bench/interleave.py), qv2disc extract natively and qv2disc.exe extract
# under Wine on the same disc, in raw and in 2048-byte sectors, and the start of
# qv2disc.exe alone (--help), which the Wine figures include. Wine runs in a prefix of its
# own (WIN_BUILD_DIR/wineprefix-extract, scripts/winenv.sh) with a wineserver kept running
# between the runs, so its own start is not counted. The Windows program is the path every
# player's extraction takes. The build folders default to build/native and build/win;
# both are configured and the programs built in them. Needs about 4 GB free below
# ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets the runs per command (default 7); with QV2_BENCH_OUT
# set, the figures are appended to that file as "name value" lines (bench/all.sh).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
NATIVE=${1:-build/native}
WIN=${2:-build/win}
MB=${3:-700}
RUNS=${QV2_BENCH_RUNS:-7}
bash scripts/deps.sh
cmake -S . -B "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$NATIVE" -j 2 --target qv2disc sampledisc >/dev/null
cmake -S . -B "$WIN" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WIN" -j 2 --target qv2disc >/dev/null
NATIVE=$(cd "$NATIVE" && pwd)
WIN=$(cd "$WIN" && pwd)
STEP="$ROOT/bench/interleave.py"

source scripts/winenv.sh
W=$(mktemp -d "${TMPDIR:-/tmp}/qv2wine.XXXXXX")
cleanup() {
  winenv_stop
  rm -rf "$W"
}
trap cleanup EXIT
cd "$W"

echo "== generating a sample disc of about $MB MB"
"$NATIVE/sampledisc" disc --big-mb "$MB" --tree tree >/dev/null
find disc -type f -print0 | xargs -0 python3 "$STEP" settle

winenv_start "$WIN/wineprefix-extract"
wineserver -p
exe=$(printf '%q' "$WIN/qv2disc.exe")
nat=$(printf '%q' "$NATIVE/qv2disc")
wine "$WIN/qv2disc.exe" --help >/dev/null

echo "== in turns ($RUNS runs each after a warm-up round)"
python3 "$STEP" run --runs "$RUNS" --json times.json --prepare "rm -rf o1 o2 o3 o4; sync" \
  "native raw=$nat extract disc/disc.gdi o1" \
  "wine raw=wine $exe extract disc/disc.gdi o2" \
  "native 2048=$nat extract disc/2048/disc.gdi o3" \
  "wine 2048=wine $exe extract disc/2048/disc.gdi o4" \
  "wine start=wine $exe --help"
rm -rf o2
wine "$WIN/qv2disc.exe" extract disc/disc.gdi o2 >/dev/null
diff -r -x IP.BIN tree o2/disc >/dev/null || { echo "wine_extract.sh: qv2disc.exe output differs" >&2; exit 1; }

python3 - <<'PY'
import json, os, statistics
t = json.load(open("times.json"))
med = {k: statistics.median(v["wall"]) for k, v in t.items()}
print("== Wine against native, ratio of the medians (Wine's own start included; target <= 3.00)")
for form in ("raw", "2048"):
    r = med[f"wine {form}"] / med[f"native {form}"]
    print(f"{form:4s}  wine {med[f'wine {form}'] * 1000:6.1f} ms  native {med[f'native {form}'] * 1000:6.1f} ms"
          f"  ratio {r:5.2f} ({'met' if r <= 3 else 'missed'})")
print(f"start of qv2disc.exe alone under Wine: {med['wine start'] * 1000:.1f} ms")
out = os.environ.get("QV2_BENCH_OUT")
if out:
    with open(out, "a") as f:
        f.write(f"wine_vs_native {med['wine raw'] / med['native raw']:.4f}\n")
        f.write(f"wine2048_vs_native {med['wine 2048'] / med['native 2048']:.4f}\n")
        f.write(f"wine_ms {med['wine raw'] * 1000:.1f}\nwine_start_ms {med['wine start'] * 1000:.1f}\n")
PY
