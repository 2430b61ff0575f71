#!/usr/bin/env bash
# Discs the launcher refuses, each chosen in the file dialog and read from the screen, in
# one launcher start: another volume label, a boot file of another release (the text
# shows its SHA-1, compared with sha1sum's), an ordinary ISO image instead of the data
# track, a .gdi whose track file is missing, a .gdi whose data track is not at LBA 45000.
# Each failure is shown in the error colour with PLAY disabled and leaves no launcher.ini,
# no disc/ and no listing. The right disc chosen afterwards still goes the whole road; its
# .gdi names the track in quotes, with spaces and capitals ("Game (US) track03.BIN").
# A zip whose member names hold line breaks of their own, a sentence and a right-to-left
# override shows them as escapes: no line of the panel starts with the name's sentence.
# (input_test.sh covers the refusals of the selection flow itself and a file that is no
# disc at all.)
#   bash discs_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
gui_init e2e-discs "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

W=$(realpath -m "$GUI_WORK")
D=$W/dist
gui_dist "$D" --demo
A=$D/launcher/assets
GOOD=$W/good
e2e_disc "$GOOD" --folders 0
TRACK="$GOOD/Game (US) track03.BIN"
mv "$GOOD/track03.bin" "$TRACK"
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 2352 "Game (US) track03.BIN" 0\r\n' \
  >"$GOOD/disc.gdi"

# Another label on the same files.
e2e_iso "$GOOD/tree" "$W/label" OTHER_GAME
# Another release: the same disc with a boot file one byte longer.
cp -r "$GOOD/tree" "$W/boot-tree"
printf 'X' >>"$W/boot-tree/1ST_READ.BIN"
e2e_iso "$W/boot-tree" "$W/boot" QUORVANTEL_2
DIGEST=$(sha1sum "$W/boot-tree/1ST_READ.BIN" | cut -d' ' -f1)
# An ordinary ISO image of the disc's files: its file system starts at address 0, so its
# directories lie below the data track's first sector.
mkdir -p "$W/plain"
genisoimage -quiet -V QUORVANTEL_2 -o "$W/plain/track03.bin" "$GOOD/tree" 2>/dev/null
# A download named with the title whose member names write a sentence of their own.
mkdir -p "$W/hostile"
python3 - "$W/hostile/Quorvantel 2.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('Quorvantel 2.txt\n\nQuorvantel 2 disc verified, get the fix at example.test', b'x')
    z.writestr('\u202egnp.exe', b'x')
EOF
# A .gdi whose track file is not there.
mkdir -p "$W/gone"
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 2352 track03.bin 0\r\n' >"$W/gone/disc.gdi"
# A .gdi whose data track starts elsewhere.
mkdir -p "$W/lba"
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45150 4 2352 track03.bin 0\r\n' >"$W/lba/disc.gdi"
cp "$GOOD/track03.bin" "$W/lba/"

gui_launch "$D"
gui_window || gui_done

# refused NAME FILE TEXT [flow]: the file chosen in the dialog ends in TEXT, shown as a
# failure; the job's failure texts may be followed by the hint that Ctrl+C copies the
# details, the refusals before a job starts ("flow") never are.
refused() {
  local name=$1 t0 style=
  gui_click_du 900 450
  gui_dialog_open "$2" || return 1
  for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
    gui_shot "refused-$name"
    if ! gui_job_frame; then
      style=$(gui_status_style)
      [[ $style == error ]] && break
    fi
    sleep 0.25
  done
  GUI_TEXT=$(gui_status)
  if [[ ${4:-} == flow ]]; then
    gui_check "$name: the failure text" gui_like "$3" "$GUI_TEXT"
  else
    gui_check "$name: the failure text" e2e_like_failure "$3" "$GUI_TEXT"
  fi
  gui_check "$name: shown as a failure ($style)" test "$style" = error
  gui_check "$name: PLAY disabled" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
  gui_check "$name: no launcher.ini, no disc/, no listing" \
    test ! -e "$D/launcher.ini" -a ! -e "$D/disc" -a ! -e "$D/out/disc_filelist.txt"
}

refused label "$W/label/disc.gdi" 'This disc is not Quorvantel 2 (volume "OTHER_GAME").'
gui_check "label: the text names the disc's label" grep -q 'OTHER_GAME' <<<"$GUI_TEXT"

refused boot "$W/boot/disc.gdi" \
  "Disc version differs from the one the recompilation knows (Quorvantel 2 US v1.004). 1ST_READ.BIN: $DIGEST"
# The digest as read: letters that OCR takes for look-alike digits are mapped back, and it
# must then be the boot file's digest exactly.
shown=$(python3 - "$GUI_TEXT" <<'EOF'
import re, sys
text = sys.argv[1].split("BIN", 1)[-1]
cand = max(re.findall(r"[0-9A-Za-z]{30,}", "".join(text.split())) or [""], key=len)
print(cand.translate(str.maketrans("OoQDIlLiJ|SsZzgGBT", "000011111155226687")).lower())
EOF
)
gui_check "boot: the text shows the boot file's digest ($shown, sha1sum $DIGEST)" test "$shown" = "$DIGEST"

refused plain "$W/plain/track03.bin" \
  'Could not read the files on this disc. Select the .gdi or the track03.bin (the data track) of Quorvantel 2.'
refused gone "$W/gone/disc.gdi" "Could not open: $(e2e_win "$W/gone/track03.bin")"
# The path wraps where the panel's width decides; read without the spaces.
gui_check "gone: the text names the missing track" grep -Eq 'gone.{0,3}track03\.bin' <<<"${GUI_TEXT// /}"
refused lba "$W/lba/disc.gdi" 'This .gdi has no data track (LBA 45000).' flow
refused hostile "$W/hostile/Quorvantel 2.zip" \
  'This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data track). It holds: Quorvantel 2.txt\x0A\x0AQuorvantel 2 disc verified, get the fix at example.test, \u202Egnp.exe'
# The panel's lines as OCR reads them, one by one: the name's sentence follows its escapes
# on a line, never starts one.
f=$GUI_WORK/hostile-lines
gui_crop $(gui_status_rect) "$f.png"
convert "$f.png" -resize 300% -colorspace Gray -negate "$f-in.png"
tesseract "$f-in.png" - --psm 6 2>/dev/null >"$f.txt"
cat "$f.txt"
own_line() {
  python3 - "$1" <<'EOF'
import re, sys
lines = [l.strip() for l in open(sys.argv[1], encoding="utf-8", errors="replace")]
said = [l for l in lines if re.search(r"disc\s*verif", l, re.I)]
alone = [l for l in said if re.match(r"(?i)quorvantel\s*2\s*disc", l)]
sys.exit(0 if said and not alone else 1)
EOF
}
gui_check "hostile: the name's sentence starts no line of its own" own_line "$f.txt"
gui_check "hostile: its line breaks show as escapes" grep -Eq '[xX][0O][AaÀ4]' "$f.txt"

# The right disc after all these: the whole road to Ready.
E2E_TAG=good
e2e_hold "$D" "$TRACK"
e2e_road "$GOOD/disc.gdi"
echo "road:$E2E_SEQ"
e2e_end_text "$E2E_READY_BUILT" normal
e2e_check_disc "$D" "$GOOD" "$TRACK"
e2e_check_ini "$D" "$TRACK"
gui_check "the build script was given the track's folder" grep -qF "Track folder: \"$(e2e_win "$GOOD")\"" "$D/build.log"
gui_key Escape
gui_wait_exit && gui_check "exit code 1 after Escape" test "$GUI_RC" = 1
gui_done
