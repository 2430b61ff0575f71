#!/usr/bin/env bash
# The dump found without the file dialog, as a player meets it: the launcher started on a
# prefix whose Downloads, Desktop and Documents are folders of the test (Wine makes them
# links at its first boot; the test points them elsewhere), read from the screen.
#   offer  a zipped set in Downloads is offered by name below the waiting text; a click on
#          the offer unpacks, extracts and builds it to Ready, launcher.ini naming the zip
#   two    a .gdi set in Downloads and a newer CHD on the Desktop: "1 of 2", the CHD first;
#          the click takes the one shown
#   crowd  20,000 unrelated files in Downloads (and a title folder with a set, and a sheet
#          that is a named pipe held open): while the search runs the window still paints
#          (a drop of a text file shows its refusal); the pipe is never opened, and the set
#          alone is offered, below the failure text, which stays as it was
#   keys   the keyboard: the ring on the offer first (a .gdi set in Downloads and a newer
#          CHD on the Desktop), Right and Left choose between them, Up leaves for SELECT
#          FILES and Down comes back to the first; Enter takes the one shown to Ready
#   pad    the road by pad alone (the stand-in xinput1_4.dll): the set offered, A takes
#          it, B during the extraction (held in a file) does nothing, Ready with the ring
#          on PLAY, Start starts the game and the launcher exits with 0
#   reader a screen reader finds the offer as a fourth child, a focused push button
#          named after the offer; its default action takes it, and at Ready it is gone
#   bash finder_test.sh WIN_BUILD_DIR SOURCE_DIR [offer|two|crowd|keys|pad|reader]
# ctest cases: offer two crowd keys pad reader
set -u
BUILD=$1 SRC=$2 CASE=${3:-offer}
# A prefix of its own: its known folders are pointed at the test's below, which must not
# reach the prefixes that the other suites share.
GUI_PREFIX=$(realpath -m "$BUILD/wine-finder-$CASE")
source "$SRC/tests/support/gui.sh"
gui_init "finder-$CASE" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
source "$SRC/tests/shell/win/focus.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

# The pipe's writer (crowd) ends with the test, however it ends.
FINDER_HOLD=
trap '[[ -n $FINDER_HOLD ]] && kill "$FINDER_HOLD" 2>/dev/null; gui_cleanup' EXIT

W=$(realpath -m "$GUI_WORK")
DL=$W/Downloads DESK=$W/Desktop DOCS=$W/Documents

source "$SRC/tests/disc_import/win/found.sh"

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
  sets_for_two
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
  python3 "$GUI_SRC/tests/support/crowd.py" "$DL"
  cp -r "$DISC" "$DL/Quorvantel 2 (USA)"
  rm -rf "$DL/Quorvantel 2 (USA)/tree"
  # A sheet that is a named pipe, held open by a writer: a search that opened it would
  # wait there for data (Wine opens a pipe at once, a read waits for the last writer). The
  # finder opens regular files only, so it goes past it. The writer is a process of its
  # own, whose descriptor no Wine process inherits.
  mkfifo "$DL/Quorvantel 2 (hold).gdi"
  python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
open(sys.argv[2], "w").close()
time.sleep(3600)' "$DL/Quorvantel 2 (hold).gdi" "$W/holding" &
  FINDER_HOLD=$!
  until [[ -e $W/holding ]]; do sleep 0.05; done
  gui_launch "$D"
  gui_window || gui_done
  # Whether the launcher ever has the pipe open, watched until the offer comes.
  rm -f "$W/pipe-opened"
  (while kill -0 "$GUI_PID" 2>/dev/null; do
    ls -l /proc/"$GUI_PID"/fd 2>/dev/null | grep -q 'Quorvantel 2 (hold).gdi' && touch "$W/pipe-opened"
    sleep 0.05
  done) &
  local watch=$!
  gui_shot searching
  e2e_end_text "$E2E_WAITING_SHOWN" normal
  # The search of the 20,000 files runs on its own thread: the window takes a drop and
  # paints its refusal meanwhile.
  mkdir -p "$W/drop"
  echo "not a disc" >"$W/drop/notes.txt"
  local before=$GUI_WORK/searching.png
  gui_check "the window takes a drop while the search runs" gui_drop "$W/drop/notes.txt"
  gui_check "the window paints the refusal" gui_wait_status 'must be named track03' 60
  gui_check "the screen changed" eval '! cmp -s "$before.rgb" "$GUI_SHOT.rgb"'
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 ?\(USA\)'
  gui_check "with the pipe still held, the set is offered ('$FINDER_TEXT')" test $? = 0
  kill "$watch" 2>/dev/null
  wait "$watch" 2>/dev/null
  gui_check "the sheet that is a pipe was never opened" test ! -e "$W/pipe-opened"
  gui_check "and nothing else: no place among several ('$FINDER_TEXT')" \
    eval '! grep -q " of " <<<"$FINDER_TEXT"'
  e2e_like_failure 'The data track file must be named track03.bin (as listed in the .gdi).' \
    "$(gui_status)" || gui_fail "the failure text stays as it was ('$(gui_status)')"
  kill "$FINDER_HOLD"
  wait "$FINDER_HOLD" 2>/dev/null
  FINDER_HOLD=
  gui_key Escape
  gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
}

# sets_for_two: a .gdi set in Downloads (two days old) and a CHD of the same disc on the
# Desktop, the newer: offered as "1 of 2", the CHD first.
sets_for_two() {
  QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" \
    "$DISC/track03.bin" "$W/sets" --chd disc gdi "" >/dev/null || gui_fail "discset"
  cp -r "$W/sets/gdi" "$DL/Quorvantel 2 (USA)"
  cp "$W/sets/disc.chd" "$DESK/Quorvantel 2.chd"
  touch -d '2 days ago' "$DL/Quorvantel 2 (USA)"/*
}

keys_case() {
  sets_for_two
  gui_launch "$D"
  gui_window || gui_done
  finder_wait_offer 'Use Quorvantel 2\.chd from Desktop.*1 of 2'
  gui_check "two dumps offered, the CHD first ('$FINDER_TEXT')" test $? = 0
  # Wine shows the keyboard cues always: the ring is there from the start.
  gui_check "the first focus is the offer" finder_ring_is on
  gui_check "and not a button" test "$(focus_rings)" = "play=off sel=off"
  gui_key Right
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 ?\(USA\).*2 of 2' 60
  gui_check "Right shows the second ('$FINDER_TEXT')" test $? = 0
  # Right at the last stays there: one Left then shows the first (had it gone round to
  # the first, Left would show the second).
  gui_key Right
  gui_key Left
  finder_wait_offer '1 of 2' 60
  gui_check "Right stops at the last, Left shows the first again ('$FINDER_TEXT')" test $? = 0
  gui_key Up
  gui_check "Up: the ring on SELECT FILES" focus_ring_is off on
  gui_check "Up: none round the offer" finder_ring_is off
  gui_key Down
  gui_check "Down: the ring on the offer again" finder_ring_is on
  gui_key Right
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 ?\(USA\).*2 of 2' 60
  gui_check "Right again: the set in Downloads ('$FINDER_TEXT')" test $? = 0
  gui_key Return
  gui_check "Enter on the offer starts the job" finder_wait_job
  gui_check "the job reaches Ready" gui_wait_status 'Game ready' 600
  finder_check_ini "$D" "$FINDER_HOME\\Downloads\\Quorvantel 2 (USA)\\track03.bin"
  gui_check "ready: the ring on PLAY" focus_ring_is on off
  gui_key Escape
  gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
}

pad_case() {
  source "$GUI_SRC/tests/shell/win/pad.sh"
  dist_with_pad "$D"
  cp -r "$DISC" "$DL/Quorvantel 2 (USA)"
  rm -rf "$DL/Quorvantel 2 (USA)/tree"
  HOLD=$(gui_hold_pick "$DISC/track03.bin")
  gui_hold "$D/disc" "$HOLD"
  gui_launch "$D"
  gui_window || gui_done
  front
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 ?\(USA\)'
  gui_check "the set is offered ('$FINDER_TEXT')" test $? = 0
  gui_check "the ring on the offer" finder_ring_is on
  pad $A
  if gui_check "A takes the offer: the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
    pad 0
    front
    press $B
    gui_shot after-b
    gui_check "B during the extraction: the job's frame shows" gui_job_frame
    gui_release "$D/disc" "$HOLD" "$W/held.bin"
    gui_check "the job goes on to the end of the build" gui_wait_status "Game ready" 600
    gui_check "ready: the ring on PLAY" focus_ring_is on off
    finder_check_ini "$D" "$FINDER_HOME\\Downloads\\Quorvantel 2 (USA)\\track03.bin"
    pad_last $START
    focus_game_started
  fi
}

reader_case() {
  source "$GUI_SRC/tests/shell/win/reader.sh"
  cp -r "$DISC" "$DL/Quorvantel 2 (USA)"
  rm -rf "$DL/Quorvantel 2 (USA)/tree"
  gui_launch "$D"
  gui_window || gui_done
  finder_wait_offer 'Use disc\.gdi from Downloads.Quorvantel 2 ?\(USA\)'
  gui_check "the set is offered ('$FINDER_TEXT')" test $? = 0
  gui_key Tab # the window in front
  gui_key shift+Tab
  local name='Use disc.gdi from Downloads\Quorvantel 2 (USA)' t0
  # The keys reach the window apart from the probe's calls: wait until both have landed.
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    tree >/dev/null && grep -q '^child=4 ' "$W/tree.txt" && focus_is 4 && break
    sleep 0.5
  done
  tree
  gui_check "the offer: a focused push button named after it" \
    child_is 4 43 "$(hex $((FOCUSABLE | FOCUSED)))" "$name" Press
  gui_check "the focus on the offer" focus_is 4
  gui_check "Select files still there, not focused" \
    child_is 2 43 "$(hex $FOCUSABLE)" "Select files" Press
  hr=$(reader_do "$name")
  gui_check "the offer's default action succeeds ($hr)" test "$hr" = 0x00000000
  gui_check "and starts the job" finder_wait_job
  gui_check "the job reaches Ready" gui_wait_status 'Game ready' 600
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    tree >/dev/null
    grep -q '^child=4 ' "$W/tree.txt" || break
    sleep 0.5
  done
  tree
  # The offer keeps its child number (the language control follows it) but is invisible,
  # as a screen reader skips it.
  gui_check "at Ready the offer is gone from the tree" \
    eval 'grep -q "^child=4 role=43 state=0x0000800. name= " "$W/tree.txt"'
  gui_check "the focus on Play" focus_is 1
  gui_key Escape
  gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
}

case $CASE in
  offer) offer_case ;;
  two) two_case ;;
  crowd) crowd_case ;;
  keys) keys_case ;;
  pad) pad_case ;;
  reader) reader_case ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
