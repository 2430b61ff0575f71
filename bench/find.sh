#!/usr/bin/env bash
# The dump finder's time and files opened (prints figures; it is not a test and never
# fails on a time).
#
#   bench/find.sh [NATIVE_BUILD_DIR] [WIN_BUILD_DIR]
#
# Lays out two download folders and searches each with findbench (bench/find/findbench.cpp:
# the launcher's own search, disc_import/find.h), natively and as findbench.exe under Wine
# (a prefix of its own, WIN_BUILD_DIR/wineprefix-find, with its wineserver kept running):
#   downloads  20,000 files: 19,000 of every kind at the top (pictures, documents, music,
#              installers, archives whose names say nothing of the game), 50 folders of 20
#              files, and a title folder with the sample disc's .gdi set
#   worst      the most a search opens: 300 sheets named after the game, each naming a
#              track03.bin that is there but holds no volume, so that every check opens two
#              files until the bound on files opened ends the checks
#   archives   the most a search reads: 64 zips named after the game, each of 10,000 members
#              with long names and none a dump form (tests/support/crowd.py --zips), so that
#              every check reads as much of a central directory as it may until the bound
#              on bytes ends the checks
# Each prints the finder's own count of the bytes its checks read and, natively, the
# system's count of the process's reads (/proc/self/io).
# The folders lie in the page cache (they were just written): the figures are a warm search.
# The build folders default to build/native and build/win; the programs are built there.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
NATIVE=${1:-build/native}
WIN=${2:-build/win}
bash scripts/deps.sh
cmake -S . -B "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$NATIVE" -j 2 --target findbench sampledisc >/dev/null
cmake -S . -B "$WIN" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WIN" -j 2 --target findbench >/dev/null
NATIVE=$(cd "$NATIVE" && pwd)
WIN=$(cd "$WIN" && pwd)

source scripts/winenv.sh
W=$(mktemp -d "${TMPDIR:-/tmp}/qv2find.XXXXXX")
cleanup() {
  winenv_stop
  rm -rf "$W"
}
trap cleanup EXIT

echo "== laying out the folders"
python3 "$ROOT/tests/support/crowd.py" "$W/downloads"
python3 "$ROOT/tests/support/crowd.py" --zips 64 10000 "$W/archives"
python3 - "$W" <<'PY'
import os, sys
w = sys.argv[1]
worst = os.path.join(w, "worst")
os.makedirs(worst)
with open(os.path.join(worst, "track03.bin"), "wb") as f:
    f.write(bytes(64 * 1024))
for i in range(300):
    with open(os.path.join(worst, "Quorvantel 2 part %03d.gdi" % i), "wb") as f:
        f.write(b"1\r\n3 45000 4 2048 track03.bin 0\r\n")
PY
"$NATIVE/sampledisc" "$W/sd" >/dev/null
mkdir "$W/downloads/Quorvantel 2 (USA)"
mv "$W/sd/disc.gdi" "$W/sd/track0"* "$W/downloads/Quorvantel 2 (USA)/"
rm -rf "$W/sd"

winenv_start "$WIN/wineprefix-find"
wineserver -p
wine "$WIN/findbench.exe" --runs 1 "Z:\\" >/dev/null 2>&1 || true
zpath() { local p=$1; echo "Z:${p//\//\\}"; }
for layout in downloads worst archives; do
  echo "== $layout: native"
  "$NATIVE/findbench" "$W/$layout"
  echo "== $layout: under Wine"
  wine "$WIN/findbench.exe" "$(zpath "$W/$layout")" | tr -d '\r'
done
