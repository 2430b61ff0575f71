#!/usr/bin/env bash
# SHA-1 of the launcher against sha1sum on the same 256 MB file, in one run, as a ratio.
#   bench/sha1.sh [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-build/native}
bash scripts/deps.sh
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$B" -j "$(nproc)" --target sha1file >/dev/null
f=$B/bench-sha1-256M.bin
[[ -f $f ]] || head -c 268435456 /dev/urandom >"$f"
ours=$("$B/bench/sha1file" "$f" | cut -c1-40)
ref=$(sha1sum "$f" | cut -c1-40)
[[ $ours == "$ref" ]] || { echo "digests differ: $ours vs $ref"; exit 1; }
hyperfine -N -w 1 -r 5 --export-json "$B/bench-sha1.json" \
  -n qv2 "$B/bench/sha1file $f" -n sha1sum "sha1sum $f"
python3 - "$B/bench-sha1.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"SHA-1 256 MB: qv2 {r['qv2']:.3f} s, sha1sum {r['sha1sum']:.3f} s, ratio {r['qv2'] / r['sha1sum']:.2f}x (target <= 1.2x)")
PY
