#!/usr/bin/env bash
# Every benchmark of the launcher in one run, each figure as a ratio to its reference
# program or to its target. It prints figures; it is not a test and never fails on a time.
#
#   bench/all.sh [NATIVE_BUILD_DIR] [WIN_BUILD_DIR] [MB]
#
#   extraction   qv2disc extract of a sample disc of about MB megabytes (default 700), in
#                raw and in 2048-byte sectors, against bsdtar -xf of the same tree as a
#                plain ISO and against cp -r (bench/extract.sh, the commands in turns),
#                targets <= 1.00 x bsdtar for raw sectors with every EDC checked, <= 0.90 x
#                bsdtar for 2048-byte ones, and <= 1.25 x cp; the EDC check alone in GB/s
#   memory       peak resident set of that extraction (/usr/bin/time -v) against
#                32 MiB plus the disc's largest directory extent, target <= 1.00
#   Wine         qv2disc.exe extract under Wine against the native qv2disc on the same
#                disc (bench/wine_extract.sh, a wineserver kept running), target <= 3.00
#   CHD          qv2disc extract of a ~600 MB sample disc from its CHD (chdman's default
#                codecs) against chdman extractcd of the same CHD (bench/chd.sh),
#                target <= 1.20, peak memory <= 64 MiB
#   archives     qv2disc extract of the sample disc's .gdi set from a zip and from a 7z
#                against unpacking by hand (unzip -p, 7z x) plus the bare extraction
#                (bench/archive.sh), targets <= 1.30, peak memory within the README's
#                bound for the cores used: 64 MiB plus one dictionary and a 2 MiB slice per LZMA2 worker
#   LZMA         the launcher's LZMA/LZMA2 decoder against liblzma on the same streams
#                (bench/lzma.sh, CPU times), target <= 1.50
#   SHA-1        the launcher's SHA-1 against sha1sum on 256 MB (bench/sha1.sh,
#                hyperfine), target <= 1.20
#   paint        one full paint of the 1372 x 784 window under Wine (paintbench, the
#                median of 300 paints in its slowest state) against 10 ms, target <= 1.00
#
# The build folders default to build/native and build/win; both are configured and the
# programs measured are built in them. The extraction needs about 6 GB free below
# ${TMPDIR:-/tmp}; the Wine runs each have a Wine prefix of their own, the paint a virtual
# display as well.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
NATIVE=${1:-build/native}
WIN=${2:-build/win}
MB=${3:-700}
bash scripts/deps.sh

QV2_BENCH_OUT=$(mktemp "${TMPDIR:-/tmp}/qv2bench-all.XXXXXX")
export QV2_BENCH_OUT
W=$(mktemp -d "${TMPDIR:-/tmp}/qv2paint.XXXXXX")
source scripts/winenv.sh
cleanup() {
  winenv_stop
  rm -rf "$W" "$QV2_BENCH_OUT"
}
trap cleanup EXIT

echo "=== extraction and memory"
bash bench/extract.sh "$NATIVE" "$MB"
echo
echo "=== extraction under Wine"
bash bench/wine_extract.sh "$NATIVE" "$WIN" "$MB"
echo
echo "=== CHD"
bash bench/chd.sh "$NATIVE"
echo
echo "=== archives"
bash bench/archive.sh "$NATIVE"
echo
echo "=== LZMA"
bash bench/lzma.sh "$NATIVE"
echo
echo "=== SHA-1"
bash bench/sha1.sh "$NATIVE"
echo
echo "=== paint under Wine"
if [[ -f tools/paintbench/paintbench.cpp ]]; then
  cmake -S . -B "$WIN" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$WIN" -j 2 --target paintbench qv2_assets >/dev/null
  WIN=$(cd "$WIN" && pwd)
  mkdir -p "$W/launcher/assets"
  cp "$WIN"/assets/*.raw "$W/launcher/assets/"
  # A screen large enough for the full design size (the scale is then 1), in a prefix of
  # its own: a prefix keeps the work area of the first screen it met.
  QV2_OWN_DISPLAY=1 winenv_start "$WIN/wineprefix-bench" 1920x1080
  wine "$WIN/tools/paintbench/paintbench.exe" "Z:$W" 300 | tr -d '\r' | tee "$W/paint.txt"
  awk '/median/ { for (i = 1; i < NF; i++) if ($i == "median") { v = $(i + 1); if (v > m) m = v } }
       END { if (m != "") print "paint_ms " m }' "$W/paint.txt" >>"$QV2_BENCH_OUT"
  winenv_stop
else
  echo "no paint benchmark in this tree (tools/paintbench)"
fi

echo
python3 - "$QV2_BENCH_OUT" <<'PY'
import sys
v = {}
for line in open(sys.argv[1]):
    k, x = line.split()
    v[k] = float(x)
rows = []
def row(what, ratio, target, note):
    verdict = "" if target is None else ("met" if ratio <= target else "MISSED")
    t = "" if target is None else f"<= {target:.2f}"
    rows.append(f"{what:34s} {ratio:6.2f}   {t:8s} {verdict:6s} {note}")
if "extract_vs_bsdtar" in v:
    row("extraction qv2disc / bsdtar -xf", v["extract_vs_bsdtar"], 1.0,
        "medians, raw sectors, every EDC checked")
    row("extraction qv2disc / cp -r", v["extract_vs_cp"], 1.25, "medians, raw sectors")
    row("extraction 2048 qv2disc / bsdtar", v["extract2048_vs_bsdtar"], 0.9, "medians, 2048-byte")
    row("extraction 2048 qv2disc / cp -r", v["extract2048_vs_cp"], 1.25, "medians, 2048-byte")
if "edc_gbs" in v:
    rows.append(f"{'EDC check alone':34s} {v['edc_gbs']:6.2f}   GB/s")
if "wine_vs_native" in v:
    row("extraction Wine / native", v["wine_vs_native"], 3.0,
        f"medians, raw; {v['wine_ms']:.0f} ms with Wine's start ({v['wine_start_ms']:.0f} ms)")
if "rss_kib" in v:
    row("peak RSS / (32 MiB + largest dir)", v["rss_kib"] / v["rss_limit_kib"], 1.0,
        f"{v['rss_kib'] / 1024:.1f} MiB of {v['rss_limit_kib'] / 1024:.1f} MiB")
if "chd_vs_chdman" in v:
    row("CHD qv2disc / chdman extractcd", v["chd_vs_chdman"], 1.2, "hyperfine medians, default codecs")
    row("CHD peak RSS / 64 MiB", v["chd_rss_kib"] / 65536, 1.0, f"{v['chd_rss_kib'] / 1024:.1f} MiB")
if "arc_zip" in v:
    row("zip qv2disc / unzip -p + bare", v["arc_zip"], 1.3, "hyperfine means, .gdi set")
    row("7z qv2disc / 7z x + bare", v["arc_7z"], 1.3, "hyperfine means, .gdi set")
    limit = v.get("arc_rss_limit_kib", 65536)
    row("archive peak RSS / stated bound", v["arc_rss_kib"] / limit, 1.0,
        f"{v['arc_rss_kib'] / 1024:.1f} MiB of {limit / 1024:.0f} MiB "
        "(64 MiB + a dictionary and a 2 MiB slice per worker), larger of two")
if "lzma_vs_liblzma" in v:
    row("LZMA qv2 / liblzma", v["lzma_vs_liblzma"], 1.5, f"CPU time, worst stream {v['lzma_worst']:.2f}")
if "sha1_vs_sha1sum" in v:
    row("SHA-1 qv2 / sha1sum", v["sha1_vs_sha1sum"], 1.2, "hyperfine medians, 256 MB")
if "paint_ms" in v:
    row("paint / 10 ms", v["paint_ms"] / 10.0, 1.0, f"median {v['paint_ms']:.3f} ms, slowest state")
print("=== summary (ratio, target)")
print("\n".join(rows))
PY
