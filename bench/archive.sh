#!/usr/bin/env bash
# Archive extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/archive.sh [BUILD_DIR] [MB]
#
# Makes the sample disc's data track (sampledisc --big-mb MB, default 600: about 700 MB of
# raw sectors), packs it into a zip (deflate, zip -6) and a 7z (LZMA2, 7z's defaults), then
# measures with hyperfine, in one run, the extraction of that one member to a pipe:
#   arcx x A.zip track03.bin -        the launcher's reader       against  unzip -p
#   arcx x A.7z track03.bin -         the launcher's reader       against  7z x -so
# (7z decodes LZMA2 with two threads where the stream allows it; "7z x -so -mmt=1" is the
# one-thread figure beside it), and the peak resident memory of each (/usr/bin/time -f %M).
# Everything is read from the page cache. BUILD_DIR (default build/native) is configured
# and the programs built in it; the run needs about 2.5 GB free below ${TMPDIR:-/tmp}.
# QV2_BENCH_RUNS sets the runs per command (default 3; the 7z rows take about a minute each).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-600}
RUNS=${QV2_BENCH_RUNS:-3}
bash scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 2 --target arcx sampledisc >/dev/null
BUILD=$(cd "$BUILD" && pwd)
ARCX=$BUILD/bench/arcx

W=$(mktemp -d "${TMPDIR:-/tmp}/qv2arcbench.XXXXXX")
trap 'rm -rf "$W"' EXIT
cd "$W"

echo "== generating the sample disc's track (--big-mb $MB) and its archives"
"$BUILD/sampledisc" disc --big-mb "$MB" >/dev/null
mv disc/track03.bin track03.bin
rm -rf disc
zip -q -6 a.zip track03.bin
7z a -bd -y a.7z track03.bin >/dev/null
size=$(stat -c %s track03.bin)
printf 'track03.bin %s bytes; a.zip %s bytes; a.7z %s bytes (%s)\n' "$size" \
  "$(stat -c %s a.zip)" "$(stat -c %s a.7z)" "$(7z l -slt a.7z | awk -F' = ' '/^Method/ { print $2; exit }')"

# Each reader's output is checked once against the track, so the work measured is real.
want=$(sha1sum <track03.bin | cut -d' ' -f1)
for cmd in "'$ARCX' x a.zip track03.bin -" "unzip -p a.zip track03.bin" \
  "'$ARCX' x a.7z track03.bin -" "7z x -so a.7z track03.bin"; do
  got=$(eval "$cmd" 2>/dev/null | sha1sum | cut -d' ' -f1)
  [[ $got == "$want" ]] || { echo "archive.sh: $cmd gives other bytes" >&2; exit 1; }
done

echo "== hyperfine ($RUNS runs each)"
hyperfine --runs "$RUNS" --export-json h.json \
  -n "qv2 zip" "'$ARCX' x a.zip track03.bin - >/dev/null" \
  -n "unzip -p" "unzip -p a.zip track03.bin >/dev/null" \
  -n "qv2 7z" "'$ARCX' x a.7z track03.bin - >/dev/null" \
  -n "7z x -so" "7z x -so a.7z track03.bin >/dev/null 2>&1" \
  -n "7z x -so -mmt=1" "7z x -so -mmt=1 a.7z track03.bin >/dev/null 2>&1"

rss() { # command... -> peak resident set in KiB
  /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1
  cat rss.txt
}
r_qz=$(rss "$ARCX" x a.zip track03.bin -)
r_uz=$(rss unzip -p a.zip track03.bin)
r_q7=$(rss "$ARCX" x a.7z track03.bin -)
r_7z=$(rss 7z x -so a.7z track03.bin)
r_71=$(rss 7z x -so -mmt=1 a.7z track03.bin)

python3 - "$r_qz" "$r_uz" "$r_q7" "$r_7z" "$r_71" "$size" <<'PY'
import json, sys
rq, ru, r7q, r7, r71, size = (int(x) for x in sys.argv[1:])
res = {r["command"]: r for r in json.load(open("h.json"))["results"]}
t = {k: v["mean"] for k, v in res.items()}
cpu = {k: v["user"] + v["system"] for k, v in res.items()}
mb = size / 1e6
print()
print(f"zip (deflate): qv2 {t['qv2 zip']:.2f} s ({mb / t['qv2 zip']:.0f} MB/s), "
      f"unzip -p {t['unzip -p']:.2f} s: ratio {t['qv2 zip'] / t['unzip -p']:.2f}x; "
      f"peak memory qv2 {rq / 1024:.1f} MiB, unzip {ru / 1024:.1f} MiB")
print(f"7z (LZMA2):    qv2 {t['qv2 7z']:.2f} s ({mb / t['qv2 7z']:.0f} MB/s), "
      f"7z x -so {t['7z x -so']:.2f} s (CPU {cpu['7z x -so']:.2f} s), "
      f"-mmt=1 {t['7z x -so -mmt=1']:.2f} s: ratio {t['qv2 7z'] / t['7z x -so']:.2f}x wall, "
      f"{t['qv2 7z'] / t['7z x -so -mmt=1']:.2f}x against one thread; "
      f"peak memory qv2 {r7q / 1024:.1f} MiB, 7z {r7 / 1024:.1f} MiB ({r71 / 1024:.1f} MiB -mmt=1)")
PY
