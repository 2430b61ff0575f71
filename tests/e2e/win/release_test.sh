#!/usr/bin/env bash
# The release archive as a player gets it: Quorvantel2-<launcher version>-win64.zip (made
# by cpack in the build folder, anew for every run) holds exactly the program, its artwork,
# VERSION.txt, the players' guide (in English and in each language of the catalogues) and
# the licence notices, nothing of the demo, in a fixed order with one time and no owner.
# Unpacked into a fresh folder with spaces and characters beyond ASCII, with the demo build
# script and game added (cmake --install --component demo) in place of the recompilation's
# own, it walks the whole road under Wine: SELECT FILES, the extraction, the build, Ready, PLAY.
#   bash release_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
for t in unzip zipinfo python3; do
  command -v $t >/dev/null 2>&1 || { echo "release: $t is missing; skipped"; exit 77; }
done
source "$SRC/tests/support/gui.sh"
gui_init e2e-release "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

# The launcher's own version, as the project states it (not VERSION.txt, the game's).
VER=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$GUI_BUILD/CMakeCache.txt")
ZIP=$GUI_BUILD/Quorvantel2-$VER-win64.zip
gui_check "the launcher's version is known ('$VER')" grep -Eq '^[0-9]+(\.[0-9]+)+$' <<<"$VER"
# Made anew every time: a zip left by an earlier run may carry another commit's release
# time, which no file date tells.
rm -f "$ZIP"
(cd "$GUI_BUILD" && cpack >"$GUI_WORK/cpack.log" 2>&1) || { gui_fail "cpack failed (see $GUI_WORK/cpack.log)"; gui_done; }
gui_check "cpack made $(basename "$ZIP")" test -f "$ZIP"
[[ -f $ZIP ]] || gui_done
echo "release: $(basename "$ZIP"), $(stat -c %s "$ZIP") bytes"

# --- The members: exactly these, sorted, with the release time and no extra fields: the
# program, the texts, the artwork, and for every language the build lists
# (cmake/lang.cmake) its plates in a folder named by its tag and its guide beside the
# English one.
TAGS=$(sed -n '/^set(QV2_LANGS$/,/^)$/p' "$GUI_SRC/cmake/lang.cmake" | sed '1d;$d' | tr -d ' ' | tr _ -)
GUIDES=$(for tag in $TAGS; do echo "README.$tag.txt"; done)
gui_check "the build lists the languages' guides" test "$(wc -w <<<"$GUIDES")" -ge 10
WANT=$({
  printf '%s\n' LICENSES.txt Quorvantel2.exe README.txt VERSION.txt $GUIDES
  for a in bg play play_off select; do echo "launcher/assets/$a.raw"; done
  for tag in $TAGS; do
    for a in play play_off select; do echo "launcher/assets/$tag/$a.raw"; done
  done
} | LC_ALL=C sort)
gui_check "the build lists its languages' plates" grep -q "launcher/assets/ja/play.raw" <<<"$WANT"
got=$(zipinfo -1 "$ZIP")
gui_check "the archive holds exactly the release files, nothing of the demo" test "$got" = "$WANT"
[[ $got == "$WANT" ]] || diff <(echo "$WANT") <(echo "$got")
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
  epoch=$SOURCE_DATE_EPOCH
else
  epoch=$(git -C "$GUI_SRC" log -1 --format=%ct 2>/dev/null)
fi
gui_check "members: one time (the release's, ${epoch:-unknown}), no extra fields, fixed modes" \
  python3 - "$ZIP" "${epoch:-}" <<'EOF'
import sys, time, zipfile
z = zipfile.ZipFile(sys.argv[1])
ok = True
stamps = {i.date_time for i in z.infolist()}
if len(stamps) != 1:
    print("  times: %s" % sorted(stamps)); ok = False
if sys.argv[2]:
    t = time.gmtime(int(sys.argv[2]))
    want = t[:5] + (t[5] // 2 * 2,)
    if stamps != {want}:
        print("  times %s, the release time is %s" % (sorted(stamps), want)); ok = False
for i in z.infolist():
    mode = i.external_attr >> 16
    want = 0o100755 if i.filename.endswith(".exe") else 0o100644
    if i.extra or mode != want:
        print("  %s: extra %r, mode %o" % (i.filename, i.extra, mode)); ok = False
sys.exit(0 if ok else 1)
EOF

# --- Unpacked into a fresh folder, its path short and fixed in form.
T=$(mktemp -d /tmp/qv2-rel.XXXX)
trap 'gui_cleanup; ((GUI_FAILS)) || rm -rf "$T"' EXIT
D="$T/Jogos Ω/Quorvantel 2"
mkdir -p "$D"
gui_check "unzip unpacks the archive" unzip -q "$ZIP" -d "$D"
gui_check "the unpacked exe is the one built" cmp "$D/Quorvantel2.exe" "$GUI_BUILD/Quorvantel2.exe"
for f in README.txt $GUIDES LICENSES.txt; do
  gui_check "$f has CR LF line ends" test "$(grep -c $'\r$' "$D/$f")" = "$(wc -l <"$D/$f")"
done
for f in $GUIDES; do
  gui_check "$f is UTF-8 with a byte order mark, for Notepad" \
    test "$(head -c 3 "$D/$f" | od -An -tx1 | tr -d ' ')" = efbbbf
done
for w in "nothing of the game" ".cue" ".chd" ".7z" "build.log" "This disc is not Quorvantel 2" "Ctrl+O" \
  "Controller" "Screen readers"; do
  gui_check "the guide speaks of '$w'" grep -qiF "$w" "$D/README.txt"
done
for w in "mingw-w64" "winpthreads" "GCC RUNTIME LIBRARY EXCEPTION" "Jean-loup Gailly and Mark Adler"; do
  gui_check "the notices name '$w'" grep -qF "$w" "$D/LICENSES.txt"
done

# The recompilation's build script would come with a real distribution; the demo's
# stands in for it here.
cmake --install "$GUI_BUILD" --prefix "$D" --component demo >/dev/null ||
  gui_fail "could not add the demo component"

# --- The road from the unpacked folder.
DISC=$T/disc
e2e_disc "$DISC" --big-mb 8 --folders 20
NFILES=$(find "$DISC/tree" -type f | wc -l)
A=$D/launcher/assets
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32\LastVisitedMRU' /f \
  >/dev/null 2>&1
gui_launch "$D"
gui_window || gui_done
gui_shot release-0-waiting
gui_check "a fresh start from the archive waits for a disc" gui_like "$E2E_WAITING_SHOWN" "$(gui_status)"
E2E_TAG=release
e2e_road "$DISC/disc.gdi"
echo "road:$E2E_SEQ"
gui_check "the extraction was shown" test $((E2E_VERIFY + E2E_NEXT)) -ge 1
e2e_end_text "$E2E_READY_BUILT" normal
gui_check "Ready: PLAY enabled" gui_button "$A/play.raw" 624 175 "$A/play_off.raw"
e2e_check_disc "$D" "$DISC"
e2e_check_ini "$D" "$DISC/track03.bin"
e2e_check_build "$D" "$DISC"
e2e_play "$NFILES"
gui_done
