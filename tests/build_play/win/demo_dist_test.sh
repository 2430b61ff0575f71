#!/usr/bin/env bash
# The demo distribution: mkdist.sh --demo installs the demo build script as launcher/run.bat
# (with CR LF line ends) and the demo game beside it; a release layout has neither. The
# installed script then builds under Wine's cmd.exe: qv2.exe is the demo game and qv2.ver
# equals VERSION.txt.
#   demo_dist_test.sh WIN_BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
command -v wine >/dev/null || exit 77
[[ -n ${WINEPREFIX:-} ]] || { echo "WINEPREFIX is not set"; exit 77; }
export WINEDEBUG=${WINEDEBUG:--all}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bash "$src/scripts/mkdist.sh" "$build" "$tmp/release"
[[ -f $tmp/release/Quorvantel2.exe ]] || fail "release layout has no Quorvantel2.exe"
[[ ! -e $tmp/release/launcher/run.bat ]] || fail "release layout has the demo script"
[[ ! -e $tmp/release/launcher/demo ]] || fail "release layout has the demo game"

d="$tmp/demo dist"
bash "$src/scripts/mkdist.sh" "$build" "$d" --demo
for f in Quorvantel2.exe VERSION.txt launcher/run.bat launcher/demo/qv2demo.exe; do
  [[ -f $d/$f ]] || fail "demo layout lacks $f"
done
lines=$(wc -l <"$d/launcher/run.bat")
crlf=$(grep -c $'\r$' "$d/launcher/run.bat" || true)
((lines > 20 && crlf == lines)) || fail "run.bat has $crlf CR LF line ends of $lines lines"

# A build run as the launcher makes it, on the installed layout with an extracted disc.
mkdir -p "$d/disc" "$d/out"
echo boot >"$d/disc/1ST_READ.BIN"
printf 'VOLUME QUORVANTEL_2 | created 2026121700000000\n  45100          5 1ST_READ.BIN\n' \
  >"$d/out/disc_filelist.txt"
win=$(winepath -w "$d/")
rc=0
(cd "$d" && QV2_SKIP_EXTRACT=1 QV2_BUILD_ONLY=1 QV2_DEMO_FAST=1 \
  wine cmd.exe /c "${win}launcher\\run.bat" 'Z:\dumps' >"$tmp/build.log" 2>&1) || rc=$?
((rc == 0)) || { cat "$tmp/build.log"; fail "the build run ended with $rc"; }
grep -q 'ligando qv2.exe' "$tmp/build.log" || fail "no link line in the build output"
cmp -s "$d/qv2.exe" "$d/launcher/demo/qv2demo.exe" || fail "qv2.exe is not the demo game"
cmp -s "$d/qv2.ver" "$d/VERSION.txt" || fail "qv2.ver differs from VERSION.txt"
echo "demo distribution OK"
