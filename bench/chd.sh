#!/usr/bin/env bash
# CHD extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/chd.sh [BUILD_DIR] [MB]
#
# Generates a sample disc of about MB megabytes (default 600) with real sector parity, as a
# dump has it, makes its CHD with chdman's default codecs (from the .gdi), then measures
# with hyperfine, in one run:
#   qv2disc extract disc.chd        the launcher's CHD reader under its extraction job
#   chdman extractcd -o disc.gdi    chdman writing the same CHD back to a .gdi set
# (target: qv2disc at most 1.2 times chdman), and the peak resident memory of the CHD
# extraction (/usr/bin/time -f %M; target at most 64 MiB). BUILD_DIR (default build/native)
# is configured and the two programs built in it; the run needs about 3 GB free below
# ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets the runs per command (default 5). With QV2_BENCH_OUT
# set, the figures are also appended to that file as "chd_vs_chdman R" and "chd_rss_kib K".
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-600}
RUNS=${QV2_BENCH_RUNS:-5}
bash scripts/deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j 2 --target qv2disc sampledisc >/dev/null
BUILD=$(cd "$BUILD" && pwd)

W=$(mktemp -d "${TMPDIR:-/tmp}/qv2chdbench.XXXXXX")
trap 'rm -rf "$W"' EXIT
cd "$W"

echo "== generating a sample disc of about $MB MB and its CHD"
"$BUILD/sampledisc" disc --big-mb "$MB" --tree tree --ecc >/dev/null
rm -rf disc/2048
chdman createcd -i disc/disc.gdi -o disc.chd >/dev/null 2>&1
rm -f disc/track03.bin
chdman info -v -i disc.chd | grep -E '^ +[0-9,]+ +[0-9.]+%' || true
printf 'disc.chd %s bytes, tree %s\n' "$(stat -c %s disc.chd)" "$(du -sh tree | cut -f1)"

echo "== hyperfine ($RUNS runs each)"
hyperfine --runs "$RUNS" --warmup 1 --export-json h.json \
  --prepare "rm -rf o1 o2; mkdir o2; sync" \
  -n "qv2disc extract" "'$BUILD/qv2disc' extract disc.chd o1" \
  -n "chdman extractcd" "chdman extractcd -i disc.chd -o o2/disc.gdi -f"

# The output is checked against the tree (IP.BIN aside), so the work measured was real.
rm -rf o1 o2
rss=$(/usr/bin/time -f %M "$BUILD/qv2disc" extract disc.chd o1 2>&1 >/dev/null | tail -1)
diff -r -x IP.BIN tree o1/disc >/dev/null || { echo "chd.sh: qv2disc output differs" >&2; exit 1; }

python3 - "$rss" <<'PY'
import json, os, sys
rss = int(sys.argv[1])
r = {x["command"]: x for x in json.load(open("h.json"))["results"]}
print("== figures (the machine is shared: the median is the steadier figure)")
print(f"{'':18s} {'mean':>9s} {'median':>9s} {'user+sys':>9s}")
for n in ("qv2disc extract", "chdman extractcd"):
    x = r[n]
    print(f"{n:18s} {x['mean'] * 1000:6.1f} ms {x['median'] * 1000:6.1f} ms "
          f"{(x['user'] + x['system']) * 1000:6.1f} ms")
m = r["qv2disc extract"]["median"] / r["chdman extractcd"]["median"]
mean = r["qv2disc extract"]["mean"] / r["chdman extractcd"]["mean"]
print(f"qv2disc / chdman   median {m:5.2f}  mean {mean:5.2f}   (target <= 1.20: "
      f"{'met' if m <= 1.2 else 'missed'})")
print(f"peak RSS qv2disc   {rss / 1024:8.1f} MiB (target <= 64 MiB: "
      f"{'met' if rss <= 64 * 1024 else 'missed'})")
if os.environ.get("QV2_BENCH_OUT"):
    with open(os.environ["QV2_BENCH_OUT"], "a") as f:
        f.write(f"chd_vs_chdman {m:.4f}\nchd_rss_kib {rss}\n")
PY
