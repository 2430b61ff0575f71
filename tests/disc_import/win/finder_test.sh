#!/usr/bin/env bash
# The dump found without the file dialog, as a player meets it: the launcher started on a
# prefix whose Downloads, Desktop and Documents are folders of the test (Wine makes them
# links at its first boot; the test points them elsewhere), read from the screen.
#   offer  a zipped set in Downloads is offered by name below the waiting text; a click on
#          the offer unpacks, extracts and builds it to Ready, launcher.ini naming the zip
#   two    a .gdi set in Downloads and a newer CHD on the Desktop: "1 of 2", the CHD first;
#          the click takes the one shown
#   crowd  20,000 unrelated files in Downloads (and a title folder with a set): while the
#          search is held at a sheet that is a named pipe, the window still paints (a drop
#          of a text file shows its refusal) and nothing is offered; once let go, the set
#          alone is offered, below the failure text, which stays as it was
#   bash finder_test.sh WIN_BUILD_DIR SOURCE_DIR [offer|two|crowd]
# ctest cases: offer two crowd
set -u
BUILD=$1 SRC=$2 CASE=${3:-offer}
# A prefix of its own: its known folders are pointed at the test's below, which must not
# reach the prefixes that the other suites share.
GUI_PREFIX=$(realpath -m "$BUILD/wine-finder-$CASE")
source "$SRC/tests/support/gui.sh"
gui_init "finder-$CASE" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

# The pipe's writer (crowd) ends with the test, however it ends.
FINDER_HOLD=
trap '[[ -n $FINDER_HOLD ]] && kill "$FINDER_HOLD" 2>/dev/null; gui_cleanup' EXIT

W=$(realpath -m "$GUI_WORK")
DL=$W/Downloads DESK=$W/Desktop DOCS=$W/Documents

# The prefix's Downloads, Desktop and Documents become the test's folders.
finder_folders() {
  local home f
  home=$(ls -d "$WINEPREFIX"/drive_c/users/*/Downloads 2>/dev/null | grep -v '/Public/' | head -1)
  home=${home%/Downloads}
  [[ -n $home ]] || { gui_fail "the prefix has no user folder with Downloads"; return 1; }
  for f in Downloads Desktop Documents; do
    mkdir -p "$W/$f"
    rm -rf "${home:?}/$f"
    ln -s "$W/$f" "$home/$f"
  done
  # What the launcher is told these folders are.
  FINDER_HOME="C:\\users\\${home##*/}"
}

# finder_check_ini DIST WINPATH: launcher.ini names WINPATH (as the launcher was given it)
# as the track, after "ok=1".
finder_check_ini() {
  gui_check "launcher.ini names $2" test "$(sed -n 1,2p "$1/launcher.ini" 2>/dev/null)" = \
    "$(printf 'ok=1\ntrack=%s' "$2")"
}

# The offer's text rectangle in client pixels, inside its frame: "X Y W H".
finder_rect() {
  local x0 y0 x1 y1 i4 i12
  x0=$(gui_p 700) y0=$(gui_p 652) x1=$(gui_p 1262) y1=$(gui_p 716) i4=$(gui_p 4) i12=$(gui_p 12)
  echo "$((x0 + i12)) $((y0 + i4)) $((x1 - x0 - 2 * i12)) $((y1 - y0 - 2 * i4))"
}

# finder_offer: the offer's text in the last screenshot, by OCR ("" when none shows: the
# frame's colour is not there).
finder_offer() {
  local x0 y0 x1 y1
  x0=$(gui_p 700) y0=$(gui_p 652) x1=$(gui_p 1262) y1=$(gui_p 716)
  if (($(gui_count_colour "$x0" "$y0" $((x1 - x0)) $((y1 - y0)) 255,200,30) < 50)); then
    echo ""
    return
  fi
  gui_ocr $(finder_rect)
}

# finder_wait_offer PATTERN [SECONDS]: waits until the offer reads PATTERN (grep -E); its
# text in FINDER_TEXT.
finder_wait_offer() {
  local t0=$SECONDS
  while ((SECONDS - t0 < ${2:-180})); do
    gui_shot offer
    FINDER_TEXT=$(finder_offer)
    grep -Eq "$1" <<<"$FINDER_TEXT" && return 0
    sleep 0.3
  done
  return 1
}

# Clicks the offer; then follows the job to Ready.
finder_take() {
  gui_click_du 980 684
  gui_check "the click on the offer starts the job" finder_wait_job
  gui_check "the job reaches Ready" gui_wait_status 'Game ready' 600
  gui_shot ready
  e2e_end_text "$E2E_READY_BUILT" normal
  gui_check "at Ready no offer shows ('$(finder_offer)')" test -z "$(finder_offer)"
}

# finder_wait_job: a frame of the job layout comes within the bound (the launcher runs freely;
# a job that ends before a frame was read shows its end instead, which the caller checks).
finder_wait_job() {
  local t0=$SECONDS
  while ((SECONDS - t0 < 120)); do
    gui_shot job
    gui_job_frame && return 0
    grep -q 'Game ready' <<<"$(gui_status)" && return 0
    sleep 0.1
  done
  return 1
}

DISC=$W/disc
e2e_disc "$DISC" --folders 0 --big-mb 2
NFILES=$(find "$DISC/tree" -type f | wc -l)
D=$W/dist
gui_dist "$D" --demo
finder_folders || gui_done

offer_case() {
  echo "readme" >"$DISC/readme.txt"
  (cd "$DISC" && md5sum disc.gdi track0* >"Quorvantel 2 (USA).md5" &&
    zip -q "$DL/Quorvantel 2 (USA).zip" disc.gdi track01.bin track02.raw track03.bin readme.txt \
      "Quorvantel 2 (USA).md5") || gui_fail "zip"
  echo "unrelated" >"$DL/invoice 2024.pdf"
  echo "unrelated" >"$DL/holiday.jpg"
  gui_launch "$D"
  gui_window || gui_done
  finder_wait_offer 'Use Quorvantel 2 \(USA\)\.zip from Downloads'
  gui_check "the zip in Downloads is offered by name ('$FINDER_TEXT')" test $? = 0
  gui_check "alone: no place among several ('$FINDER_TEXT')" eval '! grep -q " of " <<<"$FINDER_TEXT"'
  e2e_end_text "$E2E_WAITING_SHOWN" normal
  gui_cursors || gui_fail "the launcher's cursors could not be told"
  gui_check "the hand over the offer" gui_cursor_at_du 980 684 "$GUI_HAND"
  finder_take
  e2e_check_disc "$D" "$DISC"
  finder_check_ini "$D" "$FINDER_HOME\\Downloads\\Quorvantel 2 (USA).zip"
  e2e_play "$NFILES"
}

two_case() {
  QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" \
    "$DISC/track03.bin" "$W/sets" --chd disc gdi "" >/dev/null || gui_fail "discset"
  cp -r "$W/sets/gdi" "$DL/Quorvantel 2 (USA)"
  cp "$W/sets/disc.chd" "$DESK/Quorvantel 2.chd"
  touch -d '2 days ago' "$DL/Quorvantel 2 (USA)"/*
  gui_launch "$D"
  gui_window || gui_done
  finder_wait_offer 'Use Quorvantel 2\.chd from Desktop.*1 of 2'
  gui_check "two dumps: the newer, the CHD on the Desktop, first, as 1 of 2 ('$FINDER_TEXT')" \
    test $? = 0
  finder_take
  finder_check_ini "$D" "$FINDER_HOME\\Desktop\\Quorvantel 2.chd"
  gui_key Escape
  gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
}

crowd_case() {
  python3 - "$DL" <<'EOF'
import os, sys
dl = sys.argv[1]
kinds = ["IMG_%05d.jpg", "Invoice %05d.pdf", "song %05d.mp3", "backup %05d.zip", "setup %05d.exe",
         "notes %05d.txt", "track01 %05d.bin", "movie %05d.mkv"]
n = 0
for d in range(50):
    sub = os.path.join(dl, "folder %02d" % d)
    os.mkdir(sub)
    for f in range(20):
        open(os.path.join(sub, "file %02d.txt" % f), "wb").close()
        n += 1
while n < 20000:
    open(os.path.join(dl, kinds[n % len(kinds)] % n), "wb").close()
    n += 1
EOF
  cp -r "$DISC" "$DL/Quorvantel 2 (USA)"
  rm -rf "$DL/Quorvantel 2 (USA)/tree"
  # The search is held at this sheet, a named pipe, while a writer keeps it open: Wine
  # opens a pipe at once, and a read waits for data or for the last writer to go. The
  # writer is a process of its own, whose descriptor no Wine process inherits (a
  # descriptor of this shell would be a writer in Wine itself, and the pipe never ends).
  mkfifo "$DL/Quorvantel 2 (hold).gdi"
  python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
open(sys.argv[2], "w").close()
time.sleep(3600)' "$DL/Quorvantel 2 (hold).gdi" "$W/holding" &
  FINDER_HOLD=$!
  until [[ -e $W/holding ]]; do sleep 0.05; done
  gui_launch "$D"
  gui_window || gui_done
  local t0=$SECONDS held=
  while ((SECONDS - t0 < 300)); do
    ls -l /proc/"$GUI_PID"/fd 2>/dev/null | grep -q 'Quorvantel 2 (hold).gdi' && { held=1; break; }
    sleep 0.2
  done
  gui_check "the search reaches the held sheet past the 20,000 files" test -n "$held"
  gui_shot held
  e2e_end_text "$E2E_WAITING_SHOWN" normal
  gui_check "while it searches, nothing is offered" test -z "$(finder_offer)"
  mkdir -p "$W/drop"
  echo "not a disc" >"$W/drop/notes.txt"
  local before=$GUI_WORK/held.png
  gui_check "the window takes a drop while the search is held" gui_drop "$W/drop/notes.txt"
  gui_check "the window paints the refusal while the search is held" \
    gui_wait_status 'must be named track03' 60
  gui_check "the screen changed" eval '! cmp -s "$before.rgb" "$GUI_SHOT.rgb"'
  kill "$FINDER_HOLD"
  wait "$FINDER_HOLD" 2>/dev/null
  FINDER_HOLD=
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 \(USA\)'
  gui_check "once let go, the set is offered ('$FINDER_TEXT')" test $? = 0
  gui_check "and nothing else: no place among several ('$FINDER_TEXT')" \
    eval '! grep -q " of " <<<"$FINDER_TEXT"'
  e2e_like_failure 'The data track file must be named track03.bin (as listed in the .gdi).' \
    "$(gui_status)" || gui_fail "the failure text stays as it was ('$(gui_status)')"
  gui_key Escape
  gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
}

case $CASE in
  offer) offer_case ;;
  two) two_case ;;
  crowd) crowd_case ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
