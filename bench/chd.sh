#!/usr/bin/env bash
# CHD extraction benchmark (prints figures; it is not a test and never fails on a time).
#
#   bench/chd.sh [BUILD_DIR] [MB]
#
# Generates a sample disc of about MB megabytes (default 600) with real sector parity, as a
# dump has it, and files that pack the way a game's do, makes its CHD with chdman's default
# codecs (from the .gdi), then measures with hyperfine, on each CPU set of QV2_BENCH_CPUS
# (default "0 0-3": one core and four, by taskset, chdman held to the same cores):
#   qv2disc extract disc.chd        the launcher's CHD reader under its extraction job
#   chdman extractcd -o disc.gdi    chdman writing the same CHD back to a .gdi set
#   qv2disc verify disc.chd         against chdman verify
# and the peak resident memory of the CHD extraction (/usr/bin/time -f %M). BUILD_DIR (default build/native)
# is configured and the two programs built in it; the run needs about 3 GB free below
# ${TMPDIR:-/tmp}. QV2_BENCH_RUNS sets the runs per command (default 5). With QV2_BENCH_OUT
# set, the figures are also appended to that file as "chd_vs_chdman R" and "chd_rss_kib K".
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build/native}
MB=${2:-600}
RUNS=${QV2_BENCH_RUNS:-5}
CPUSETS=${QV2_BENCH_CPUS:-0 0-3}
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

# The output is checked against the tree (IP.BIN aside), so the work measured was real.
"$BUILD/qv2disc" extract disc.chd o1 >/dev/null
diff -r -x IP.BIN tree o1/disc >/dev/null || { echo "chd.sh: qv2disc output differs" >&2; exit 1; }
rm -rf o1

# The same CHD measured on each CPU set (taskset: chdman is held to the same cores).
for cpus in $CPUSETS; do
  n=$(taskset -c "$cpus" nproc)
  echo "== hyperfine ($RUNS runs each) on $n core(s) ($cpus)"
  taskset -c "$cpus" hyperfine --runs "$RUNS" --warmup 1 --export-json "h$n.json" \
    --prepare "rm -rf o1 o2; mkdir o2; sync" \
    -n "qv2disc extract" "'$BUILD/qv2disc' extract disc.chd o1" \
    -n "chdman extractcd" "chdman extractcd -i disc.chd -o o2/disc.gdi -f" \
    -n "qv2disc verify" "'$BUILD/qv2disc' verify disc.chd" \
    -n "chdman verify" "chdman verify -i disc.chd"
  rm -rf o1 o2
  rss=$(taskset -c "$cpus" /usr/bin/time -f %M "$BUILD/qv2disc" extract disc.chd o1 2>&1 >/dev/null | tail -1)
  rm -rf o1
  python3 - "$n" "$rss" <<'PY'
import json, os, sys
n, rss = int(sys.argv[1]), int(sys.argv[2])
r = {x["command"]: x for x in json.load(open(f"h{n}.json"))["results"]}
print(f"== figures on {n} core(s) (the machine is shared: the median is the steadier figure)")
print(f"{'':18s} {'mean':>9s} {'median':>9s} {'user+sys':>9s}")
for c in ("qv2disc extract", "chdman extractcd", "qv2disc verify", "chdman verify"):
    x = r[c]
    print(f"{c:18s} {x['mean'] * 1000:6.1f} ms {x['median'] * 1000:6.1f} ms "
          f"{(x['user'] + x['system']) * 1000:6.1f} ms")
m = r["qv2disc extract"]["median"] / r["chdman extractcd"]["median"]
v = r["qv2disc verify"]["median"] / r["chdman verify"]["median"]
print(f"| CHD (chdman createcd, default codecs), {n} core(s) | qv2disc extract "
      f"{r['qv2disc extract']['median']:.2f} s | chdman extractcd {r['chdman extractcd']['median']:.2f} s "
      f"| {m:.2f}x |")
print(f"| the same CHD, verify, {n} core(s) | qv2disc verify {r['qv2disc verify']['median']:.2f} s "
      f"| chdman verify {r['chdman verify']['median']:.2f} s | {v:.2f}x |")
print(f"peak RSS qv2disc extract {rss / 1024:8.1f} MiB")
if os.environ.get("QV2_BENCH_OUT"):  # the last CPU set's figures stand in the summary
    with open(os.environ["QV2_BENCH_OUT"], "a") as f:
        f.write(f"chd_vs_chdman {m:.4f}\nchd_rss_kib {rss}\n")
PY
done
