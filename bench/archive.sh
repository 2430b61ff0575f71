#!/usr/bin/env bash
# Archive extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/archive.sh [BUILD_DIR] [MB]
#
# Makes the sample disc as a .gdi set (sampledisc --big-mb MB, default 600: a data track of
# about 700 MB in raw sectors, whose files pack the way a game's do), packs the set into a zip
# (deflate, zip -6) and a solid 7z (LZMA2, 7z a -mx5 -mmt=on, as a player's 7-Zip writes it),
# then measures with hyperfine, on each CPU set of QV2_BENCH_CPUS (default "0 0-3": one core
# and four, by taskset, the reference programs held to the same cores):
#   qv2disc extract set.zip DEST       against  unzip -p set.zip track03.bin >/dev/null
#                                               + qv2disc extract disc.gdi DEST (the bare set)
#   qv2disc extract set.7z DEST        against  7z x set.7z (the set to a folder)
#                                               + qv2disc extract disc.gdi DEST
#   qv2disc verify set.7z              against  7z t set.7z
# (the launcher unpacks the dump into DEST/disc_import.tmp and extracts from there, so the
# composite is what a player would do by hand), and the decoders alone, to a pipe:
#   arcx x set.zip track03.bin -       against  unzip -p
#   arcx x set.7z track03.bin -        against  7z x -so
# with the peak resident memory of each qv2disc and reader run (/usr/bin/time -f %M), and
# prints the table of ratios per CPU set. Everything is read from the page cache. BUILD_DIR
# (default build/native) is configured and the programs built in it; the run needs about
# 5 GB free below ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets the runs per command (default 3).
# With QV2_BENCH_OUT set, the last CPU set's two extraction ratios, the larger peak memory
# and the bound the README states for it on that many cores (64 MiB, plus one dictionary
# and a 2 MiB slice per LZMA2 worker, from the block's dictionary) are also appended to that file
# ("arc_zip R", "arc_7z R", "arc_rss_kib K", "arc_rss_limit_kib K").
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-600}
RUNS=${QV2_BENCH_RUNS:-3}
CPUSETS=${QV2_BENCH_CPUS:-0 0-3}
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
(cd disc && zip -q -6 ../set.zip "${members[@]}" && 7z a -bd -y -mx5 -mmt=on ../set.7z "${members[@]}" >/dev/null)
chunks=$(python3 "$ROOT/bench/lzma2_chunks.py" set.7z --largest || true)
grep -v '^largest run' <<<"$chunks" || true
# The block's dictionary, from 7-Zip's "LZMA2:25" (2^25 bytes) or "LZMA2:48m".
dict=$(7z l -slt set.7z | awk -F' = ' '/^Method/ { print $2; exit }' | python3 -c '
import re, sys
m = re.search(r"LZMA2?:(\d+)([km]?)", sys.stdin.read())
n, u = (int(m.group(1)), m.group(2)) if m else (0, "")
print(n << 10 if u == "k" else n << 20 if u == "m" else 1 << n if n else 0)')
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

rss() { # cpus command... -> peak resident set in KiB
  local c=$1
  shift
  taskset -c "$c" /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1
  cat rss.txt
}

# The same archives measured on each CPU set (taskset: the reference programs are held to
# the same cores), so the figures show what the cores buy.
for cpus in $CPUSETS; do
  n=$(taskset -c "$cpus" nproc)
  echo "== hyperfine ($RUNS runs each) on $n core(s) ($cpus)"
  taskset -c "$cpus" hyperfine --runs "$RUNS" --export-json "h$n.json" --prepare 'rm -rf out sevenz' \
    -n "qv2disc zip" "'$QV2DISC' extract set.zip out >/dev/null" \
    -n "unzip -p + bare" "unzip -p set.zip track03.bin >/dev/null && '$QV2DISC' extract disc/disc.gdi out >/dev/null" \
    -n "qv2disc 7z" "'$QV2DISC' extract set.7z out >/dev/null" \
    -n "7z x + bare" "7z x -bd -y -osevenz set.7z >/dev/null && '$QV2DISC' extract disc/disc.gdi out >/dev/null" \
    -n "qv2disc verify 7z" "'$QV2DISC' verify set.7z >/dev/null" \
    -n "7z t" "7z t set.7z >/dev/null" \
    -n "qv2 zip" "'$ARCX' x set.zip track03.bin - >/dev/null" \
    -n "unzip -p" "unzip -p set.zip track03.bin >/dev/null" \
    -n "qv2 7z" "'$ARCX' x set.7z track03.bin - >/dev/null" \
    -n "7z x -so" "7z x -so set.7z track03.bin >/dev/null 2>&1"
  rm -rf out sevenz
  r_ez=$(rss "$cpus" "$QV2DISC" extract set.zip out)
  rm -rf out
  r_e7=$(rss "$cpus" "$QV2DISC" extract set.7z out)
  rm -rf out
  r_v7=$(rss "$cpus" "$QV2DISC" verify set.7z)
  r_q7=$(rss "$cpus" "$ARCX" x set.7z track03.bin -)
  r_7z=$(rss "$cpus" 7z x -so set.7z track03.bin)
  python3 - "$n" "$r_ez" "$r_e7" "$r_v7" "$r_q7" "$r_7z" "$size" "${dict:-0}" <<'PY'
import json, os, sys
n, rez, re7, rv7, rq7, r7, size, dict_ = (int(x) for x in sys.argv[1:])
# The README's bound: the reader's own 64 MiB, and on several cores one dictionary and one
# chunk's 2 MiB slice per worker (as many as the cores, at most 8).
limit = 64 * 1024 + (min(n, 8) * (dict_ + (2 << 20)) // 1024 if n > 1 else 0)
res = {r["command"]: r for r in json.load(open(f"h{n}.json"))["results"]}
t = {k: v["mean"] for k, v in res.items()}
mb = size / 1e6
print()
print(f"| dump ({n} core{'s' if n > 1 else ''}) | launcher | the other way | ratio |")
print("|---|---|---|---|")
def row(what, a, b):
    print(f"| {what} | {t[a]:.2f} s | {b}: {t[b]:.2f} s | {t[a] / t[b]:.2f}x |")
row("solid .7z of the .gdi set, extract", "qv2disc 7z", "7z x + bare")
row("the same .7z, verify", "qv2disc verify 7z", "7z t")
row(".zip (deflate), extract", "qv2disc zip", "unzip -p + bare")
row("7z (LZMA2) reader to a pipe", "qv2 7z", "7z x -so")
row("zip reader to a pipe", "qv2 zip", "unzip -p")
print(f"peak memory: extract .zip {rez / 1024:.1f} MiB, extract .7z {re7 / 1024:.1f} MiB, "
      f"verify .7z {rv7 / 1024:.1f} MiB, 7z reader {rq7 / 1024:.1f} MiB (7z x -so {r7 / 1024:.1f} MiB); "
      f"7z reader {mb / t['qv2 7z']:.0f} MB/s; bound {limit / 1024:.0f} MiB")
if os.environ.get("QV2_BENCH_OUT"):  # the last CPU set's figures stand in the summary
    with open(os.environ["QV2_BENCH_OUT"], "a") as f:
        f.write(f"arc_zip {t['qv2disc zip'] / t['unzip -p + bare']:.4f}\n"
                f"arc_7z {t['qv2disc 7z'] / t['7z x + bare']:.4f}\narc_rss_kib {max(rez, re7)}\n"
                f"arc_rss_limit_kib {limit}\n")
PY
done
