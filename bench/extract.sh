#!/usr/bin/env bash
# Extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/extract.sh [BUILD_DIR] [MB]
#
# Generates a sample disc of about MB megabytes (default 700: raw 2352-byte sectors, a few
# hundred files) with the build's sampledisc, then measures with hyperfine, in one run:
#   qv2disc extract DISC.gdi       the launcher's own extraction job
#   bsdtar -xf plain.iso           the same tree as an ordinary ISO 9660 image
#   cp -r tree                     the same tree as plain files
# and the peak resident memory of each extraction (/usr/bin/time -v). Everything is read
# from the page cache, which is what the comparison is about: the work done per byte.
# BUILD_DIR (default build/native) is configured and the two programs built in it; the
# run needs about 6 GB free below ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets the runs per
# command (default 5).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-700}
RUNS=${QV2_BENCH_RUNS:-5}
bash scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 2 --target qv2disc sampledisc >/dev/null
BUILD=$(cd "$BUILD" && pwd)

W=$(mktemp -d "${TMPDIR:-/tmp}/qv2bench.XXXXXX")
trap 'rm -rf "$W"' EXIT
cd "$W"

echo "== generating a sample disc of about $MB MB"
"$BUILD/sampledisc" disc --big-mb "$MB" --tree tree
# The largest directory extent bounds the memory the walk may need beyond the fixed part.
largest=$(isoinfo -N 45000 -l -i disc/2048/track03.bin |
  awk '/^d/ { if ($5 > m) m = $5 } END { print m + 0 }')
rm -rf disc/2048
genisoimage -quiet -iso-level 2 -o plain.iso tree
printf 'track03.bin %s bytes, plain.iso %s bytes, tree %s\n' "$(stat -c %s disc/track03.bin)" \
  "$(stat -c %s plain.iso)" "$(du -sh tree | cut -f1)"

echo "== hyperfine ($RUNS runs each)"
hyperfine --runs "$RUNS" --warmup 1 --export-json h.json \
  --prepare "rm -rf o1 o2 o3; mkdir o2; sync" \
  -n "qv2disc extract" "'$BUILD/qv2disc' extract disc/disc.gdi o1" \
  -n "bsdtar -xf" "bsdtar -xf plain.iso -C o2" \
  -n "cp -r" "cp -r tree o3"

rss() { # command... -> peak resident set in KiB
  rm -rf o1 o2; mkdir o2; sync
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
# Each output is checked against the tree (IP.BIN aside), so the work measured was real.
rss_q=$(rss "$BUILD/qv2disc" extract disc/disc.gdi o1)
diff -r -x IP.BIN tree o1/disc >/dev/null || { echo "extract.sh: qv2disc output differs" >&2; exit 1; }
rss_b=$(rss bsdtar -xf plain.iso -C o2)
diff -r tree o2 >/dev/null || { echo "extract.sh: bsdtar output differs" >&2; exit 1; }

python3 - "$rss_q" "$rss_b" "$largest" <<'PY'
import json, sys
rss_q, rss_b, largest = (int(x) for x in sys.argv[1:4])
r = {x["command"]: x for x in json.load(open("h.json"))["results"]}
names = ("qv2disc extract", "bsdtar -xf", "cp -r")
print("== figures (the machine is shared: the median is the steadier figure)")
print(f"{'':18s} {'mean':>9s} {'median':>9s} {'user+sys':>9s}")
for n in names:
    x = r[n]
    print(f"{n:18s} {x['mean'] * 1000:6.1f} ms {x['median'] * 1000:6.1f} ms "
          f"{(x['user'] + x['system']) * 1000:6.1f} ms")
def ratio(a, b, key):
    return r[a][key] / r[b][key]
for a, b in (("qv2disc extract", "bsdtar -xf"), ("qv2disc extract", "cp -r"), ("bsdtar -xf", "cp -r")):
    m = ratio(a, b, "median")
    extra = f"   (target <= 1.00: {'met' if m <= 1 else 'missed'})" if b == "bsdtar -xf" else ""
    print(f"{a.split()[0]} / {b.split()[0]:8s} median {m:5.2f}  mean {ratio(a, b, 'mean'):5.2f}{extra}")
limit = 32 * 1024 + (largest + 1023) // 1024
print(f"peak RSS qv2disc   {rss_q / 1024:8.1f} MiB (target <= 32 MiB + largest directory extent "
      f"{largest} bytes: {'met' if rss_q <= limit else 'missed'})")
print(f"peak RSS bsdtar    {rss_b / 1024:8.1f} MiB")
PY
