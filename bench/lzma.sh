#!/usr/bin/env bash
# LZMA and LZMA2 decoding of the launcher against the system's liblzma on the same streams
# (text, binary, noise, long repeats; one call and 64 KiB pieces), as a ratio of CPU times.
#   bench/lzma.sh [NATIVE_BUILD_DIR] [MB]
# With QV2_BENCH_OUT set, the ratios are also appended to that file as
# "lzma_vs_liblzma R" (all streams) and "lzma_worst R" (the slowest stream).
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-build/native}
MB=${2:-100}
bash scripts/deps.sh
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$B" -j 2 --target lzmabench >/dev/null
out=$(mktemp "${TMPDIR:-/tmp}/qv2lzma.XXXXXX")
trap 'rm -f "$out"' EXIT
"$B/bench/lzmabench" "$MB" | tee "$out"
python3 - "$out" "$MB" <<'PY'
import os, re, sys
m = re.search(r"total: qv2 ([\d.]+) s, liblzma ([\d.]+) s, ratio ([\d.]+)x, worst stream ([\d.]+)x",
              open(sys.argv[1]).read())
ours, ref, ratio, worst = (float(x) for x in m.groups())
print(f"LZMA decode {sys.argv[2]} MB: qv2 {ours:.3f} s, liblzma {ref:.3f} s, ratio {ours / ref:.2f}x, "
      f"worst stream {worst:.2f}x (target <= 1.5x)")
if os.environ.get("QV2_BENCH_OUT"):
    with open(os.environ["QV2_BENCH_OUT"], "a") as f:
        f.write(f"lzma_vs_liblzma {ours / ref:.4f}\nlzma_worst {worst:.4f}\n")
PY
