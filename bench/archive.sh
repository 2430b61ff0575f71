#!/usr/bin/env bash
# Archive extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/archive.sh [BUILD_DIR] [MB]
#
# Makes the sample disc as a .gdi set (sampledisc --big-mb MB, default 600: a data track of
# about 700 MB in raw sectors), packs the set into a zip (deflate, zip -6) and a 7z (LZMA2,
# 7z's defaults), then measures with hyperfine, in one run:
#   qv2disc extract set.zip DEST       against  unzip -p set.zip track03.bin >/dev/null
#                                               + qv2disc extract disc.gdi DEST (the bare set)
#   qv2disc extract set.7z DEST        against  7z x set.7z (the set to a folder)
#                                               + qv2disc extract disc.gdi DEST
# (the launcher unpacks the dump into DEST/disc_import.tmp and extracts from there, so the
# composite is what a player would do by hand), and the decoders alone, to a pipe:
#   arcx x set.zip track03.bin -       against  unzip -p
#   arcx x set.7z track03.bin -        against  7z x -so (two threads where LZMA2 allows;
#                                               "-mmt=1" is the one-thread figure beside it)
# with the peak resident memory of each qv2disc and reader run (/usr/bin/time -f %M).
# Everything is read from the page cache. BUILD_DIR (default build/native) is configured
# and the programs built in it; the run needs about 5 GB free below ${TMPDIR:-/tmp}.
# QV2_BENCH_RUNS sets the runs per command (default 3; the 7z rows take about a minute each).
# With QV2_BENCH_OUT set, the two extraction ratios and the larger peak memory are also
# appended to that file ("arc_zip R", "arc_7z R", "arc_rss_kib K").
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-600}
RUNS=${QV2_BENCH_RUNS:-3}
bash scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 2 --target arcx sampledisc qv2disc >/dev/null
BUILD=$(cd "$BUILD" && pwd)
ARCX=$BUILD/bench/arcx
QV2DISC=$BUILD/qv2disc

W=$(mktemp -d "${TMPDIR:-/tmp}/qv2arcbench.XXXXXX")
trap 'rm -rf "$W"' EXIT
cd "$W"

echo "== generating the sample disc's .gdi set (--big-mb $MB) and its archives"
"$BUILD/sampledisc" disc --big-mb "$MB" >/dev/null
rm -rf disc/2048
mapfile -t members < <(cd disc && ls)
(cd disc && zip -q -6 ../set.zip "${members[@]}" && 7z a -bd -y ../set.7z "${members[@]}" >/dev/null)
ln disc/track03.bin track03.bin
size=$(stat -c %s track03.bin)
printf 'set: %s; track03.bin %s bytes; set.zip %s bytes; set.7z %s bytes (%s)\n' "${members[*]}" \
  "$size" "$(stat -c %s set.zip)" "$(stat -c %s set.7z)" \
  "$(7z l -slt set.7z | awk -F' = ' '/^Method/ { print $2; exit }')"

# Each reader's output is checked once against the track, and each extraction's listing
# against the bare set's, so the work measured is real.
want=$(sha1sum <track03.bin | cut -d' ' -f1)
for cmd in "'$ARCX' x set.zip track03.bin -" "unzip -p set.zip track03.bin" \
  "'$ARCX' x set.7z track03.bin -" "7z x -so set.7z track03.bin"; do
  got=$(eval "$cmd" 2>/dev/null | sha1sum | cut -d' ' -f1)
  [[ $got == "$want" ]] || { echo "archive.sh: $cmd gives other bytes" >&2; exit 1; }
done
"$QV2DISC" extract disc/disc.gdi bare >/dev/null
for a in set.zip set.7z; do
  rm -rf out && "$QV2DISC" extract "$a" out >/dev/null
  cmp -s bare/out/disc_filelist.txt out/out/disc_filelist.txt && cmp -s bare/disc/IP.BIN out/disc/IP.BIN &&
    [[ ! -e out/disc_import.tmp ]] || { echo "archive.sh: qv2disc extract $a differs from the bare set" >&2; exit 1; }
done
rm -rf bare out

echo "== hyperfine ($RUNS runs each)"
hyperfine --runs "$RUNS" --export-json h.json --prepare 'rm -rf out sevenz' \
  -n "qv2disc zip" "'$QV2DISC' extract set.zip out >/dev/null" \
  -n "unzip -p + bare" "unzip -p set.zip track03.bin >/dev/null && '$QV2DISC' extract disc/disc.gdi out >/dev/null" \
  -n "qv2disc 7z" "'$QV2DISC' extract set.7z out >/dev/null" \
  -n "7z x + bare" "7z x -bd -y -osevenz set.7z >/dev/null && '$QV2DISC' extract disc/disc.gdi out >/dev/null" \
  -n "qv2 zip" "'$ARCX' x set.zip track03.bin - >/dev/null" \
  -n "unzip -p" "unzip -p set.zip track03.bin >/dev/null" \
  -n "qv2 7z" "'$ARCX' x set.7z track03.bin - >/dev/null" \
  -n "7z x -so" "7z x -so set.7z track03.bin >/dev/null 2>&1" \
  -n "7z x -so -mmt=1" "7z x -so -mmt=1 set.7z track03.bin >/dev/null 2>&1"
rm -rf out sevenz

rss() { # command... -> peak resident set in KiB
  /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1
  cat rss.txt
}
r_ez=$(rss "$QV2DISC" extract set.zip out)
rm -rf out
r_e7=$(rss "$QV2DISC" extract set.7z out)
rm -rf out
r_qz=$(rss "$ARCX" x set.zip track03.bin -)
r_uz=$(rss unzip -p set.zip track03.bin)
r_q7=$(rss "$ARCX" x set.7z track03.bin -)
r_7z=$(rss 7z x -so set.7z track03.bin)
r_71=$(rss 7z x -so -mmt=1 set.7z track03.bin)

python3 - "$r_ez" "$r_e7" "$r_qz" "$r_uz" "$r_q7" "$r_7z" "$r_71" "$size" <<'PY'
import json, os, sys
rez, re7, rq, ru, r7q, r7, r71, size = (int(x) for x in sys.argv[1:])
res = {r["command"]: r for r in json.load(open("h.json"))["results"]}
t = {k: v["mean"] for k, v in res.items()}
cpu = {k: v["user"] + v["system"] for k, v in res.items()}
mb = size / 1e6
print()
print(f"extraction from a zip: qv2disc {t['qv2disc zip']:.2f} s, unzip -p + bare "
      f"{t['unzip -p + bare']:.2f} s: ratio {t['qv2disc zip'] / t['unzip -p + bare']:.2f}x "
      f"(target <= 1.3); peak memory {rez / 1024:.1f} MiB (target <= 64)")
print(f"extraction from a 7z:  qv2disc {t['qv2disc 7z']:.2f} s, 7z x + bare "
      f"{t['7z x + bare']:.2f} s: ratio {t['qv2disc 7z'] / t['7z x + bare']:.2f}x "
      f"(target <= 1.3); peak memory {re7 / 1024:.1f} MiB (target <= 64)")
print(f"zip (deflate) reader: {t['qv2 zip']:.2f} s ({mb / t['qv2 zip']:.0f} MB/s), "
      f"unzip -p {t['unzip -p']:.2f} s: ratio {t['qv2 zip'] / t['unzip -p']:.2f}x; "
      f"peak memory {rq / 1024:.1f} MiB, unzip {ru / 1024:.1f} MiB")
print(f"7z (LZMA2) reader:    {t['qv2 7z']:.2f} s ({mb / t['qv2 7z']:.0f} MB/s), "
      f"7z x -so {t['7z x -so']:.2f} s (CPU {cpu['7z x -so']:.2f} s), "
      f"-mmt=1 {t['7z x -so -mmt=1']:.2f} s: ratio {t['qv2 7z'] / t['7z x -so']:.2f}x wall, "
      f"{t['qv2 7z'] / t['7z x -so -mmt=1']:.2f}x against one thread; "
      f"peak memory {r7q / 1024:.1f} MiB, 7z {r7 / 1024:.1f} MiB ({r71 / 1024:.1f} MiB -mmt=1)")
if os.environ.get("QV2_BENCH_OUT"):
    with open(os.environ["QV2_BENCH_OUT"], "a") as f:
        f.write(f"arc_zip {t['qv2disc zip'] / t['unzip -p + bare']:.4f}\n"
                f"arc_7z {t['qv2disc 7z'] / t['7z x + bare']:.4f}\narc_rss_kib {max(rez, re7)}\n")
PY
