#!/usr/bin/env bash
# Extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/extract.sh [BUILD_DIR] [MB]
#
# Generates a sample disc of about MB megabytes (default 700: a few hundred files) with the
# build's sampledisc, in raw 2352-byte sectors (each with its EDC, as a real dump has it,
# so that the job checks every sector it reads) and in 2048-byte ones, then measures in one
# run, the commands taking turns (bench/interleave.py):
#   qv2disc extract DISC.gdi       the launcher's own extraction job, raw sectors
#   qv2disc extract 2048/DISC.gdi  the same with 2048-byte sectors
#   bsdtar -xf plain.iso           the same tree as an ordinary ISO 9660 image
#   cp -r tree                     the same tree as plain files
# and the peak resident memory of each extraction (/usr/bin/time -v); first the EDC check's
# own speed in GB/s (bench/edcbench). Everything is read
# from the page cache, which is what the comparison is about: the work done per byte. Every
# input is first brought into the state a read from disk leaves it in (interleave.py
# settle says why). BUILD_DIR (default build/native) is configured and the two programs
# built in it; the run needs about 6 GB free below ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets
# the runs per command (default 11). With QV2_BENCH_OUT set, the figures are also appended
# to that file as "name value" lines (bench/all.sh reads them).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-700}
RUNS=${QV2_BENCH_RUNS:-11}
bash scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 2 --target qv2disc sampledisc edcbench >/dev/null
BUILD=$(cd "$BUILD" && pwd)
STEP="$ROOT/bench/interleave.py"

W=$(mktemp -d "${TMPDIR:-/tmp}/qv2bench.XXXXXX")
trap 'rm -rf "$W"' EXIT
cd "$W"

echo "== the EDC check alone"
"$BUILD/bench/edcbench"

echo "== generating a sample disc of about $MB MB"
"$BUILD/sampledisc" disc --big-mb "$MB" --tree tree --ecc
# The largest directory extent bounds the memory the walk may need beyond the fixed part.
largest=$(isoinfo -N 45000 -l -i disc/2048/track03.bin |
  awk '/^d/ { if ($5 > m) m = $5 } END { print m + 0 }')
genisoimage -quiet -iso-level 2 -o plain.iso tree
printf 'track03.bin %s bytes (2048: %s), plain.iso %s bytes, tree %s\n' \
  "$(stat -c %s disc/track03.bin)" "$(stat -c %s disc/2048/track03.bin)" \
  "$(stat -c %s plain.iso)" "$(du -sh tree | cut -f1)"
find disc tree plain.iso -type f -print0 | xargs -0 python3 "$STEP" settle

echo "== in turns ($RUNS runs each after a warm-up round)"
python3 "$STEP" run --runs "$RUNS" --json times.json --prepare "rm -rf o1 o2 o3 o4; mkdir o2; sync" \
  "qv2disc extract=$(printf '%q' "$BUILD/qv2disc") extract disc/disc.gdi o1" \
  "qv2disc 2048=$(printf '%q' "$BUILD/qv2disc") extract disc/2048/disc.gdi o4" \
  "bsdtar -xf=bsdtar -xf plain.iso -C o2" \
  "cp -r=cp -r tree o3"

rss() { # command... -> peak resident set in KiB
  rm -rf o1 o2 o4; mkdir o2; sync
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
# Each output is checked against the tree (IP.BIN aside), so the work measured was real.
rss_q=$(rss "$BUILD/qv2disc" extract disc/disc.gdi o1)
diff -r -x IP.BIN tree o1/disc >/dev/null || { echo "extract.sh: qv2disc output differs" >&2; exit 1; }
rss_u=$(rss "$BUILD/qv2disc" extract disc/2048/disc.gdi o4)
diff -r -x IP.BIN tree o4/disc >/dev/null || { echo "extract.sh: qv2disc 2048 output differs" >&2; exit 1; }
rss_b=$(rss bsdtar -xf plain.iso -C o2)
diff -r tree o2 >/dev/null || { echo "extract.sh: bsdtar output differs" >&2; exit 1; }

python3 - "$rss_q" "$rss_u" "$rss_b" "$largest" <<'PY'
import json, os, statistics, sys
rss_q, rss_u, rss_b, largest = (int(x) for x in sys.argv[1:5])
t = json.load(open("times.json"))
med = {k: statistics.median(v["wall"]) for k, v in t.items()}
def ratio(a, b):
    return med[a] / med[b]
print("== ratios of the medians (targets: raw, every EDC checked, <= 1.00 x bsdtar; 2048-byte "
      "<= 0.90 x bsdtar; <= 1.25 x cp)")
rows = (("qv2disc extract", "bsdtar -xf", 1.0), ("qv2disc extract", "cp -r", 1.25),
        ("qv2disc 2048", "bsdtar -xf", 0.9), ("qv2disc 2048", "cp -r", 1.25),
        ("bsdtar -xf", "cp -r", None))
for a, b, target in rows:
    m = ratio(a, b)
    verdict = f"   (target <= {target:.2f}: {'met' if m <= target else 'missed'})" if target else ""
    print(f"{a:15s} / {b:10s} {m:5.2f}{verdict}")
limit = 32 * 1024 + (largest + 1023) // 1024
for name, v in (("qv2disc", rss_q), ("qv2disc 2048", rss_u)):
    print(f"peak RSS {name:12s} {v / 1024:6.1f} MiB (target <= 32 MiB + largest directory "
          f"extent {largest} bytes: {'met' if v <= limit else 'missed'})")
print(f"peak RSS bsdtar       {rss_b / 1024:6.1f} MiB")
out = os.environ.get("QV2_BENCH_OUT")
if out:
    with open(out, "a") as f:
        f.write(f"extract_vs_bsdtar {ratio('qv2disc extract', 'bsdtar -xf'):.4f}\n")
        f.write(f"extract_vs_cp {ratio('qv2disc extract', 'cp -r'):.4f}\n")
        f.write(f"extract2048_vs_bsdtar {ratio('qv2disc 2048', 'bsdtar -xf'):.4f}\n")
        f.write(f"extract2048_vs_cp {ratio('qv2disc 2048', 'cp -r'):.4f}\n")
        f.write(f"rss_kib {max(rss_q, rss_u)}\nrss_limit_kib {limit}\nlargest_dir_bytes {largest}\n")
PY
