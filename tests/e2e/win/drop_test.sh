#!/usr/bin/env bash
# The other ways a dump reaches the launcher, each going the road of a file chosen in the
# dialog: a .gdi set dropped on the window (Wine's X drag and drop, driven by an XDND source
# like a file manager's), a drop during the job (ignored), a file that is no dump (the usual
# refusal); a dump given on the command line (as Explorer passes a file dropped on the exe's
# icon), alone or among other files, and one that is not there; and the file dialog, which
# opens in the folder of the last chosen dump.
#   bash drop_test.sh WIN_BUILD_DIR SOURCE_DIR [drop|argument]
# The dropped set and the command line are each a whole road: CTest runs one test per way
# (the line below), each within its own time; without one both are walked in turn.
# ctest cases: drop argument
set -u
BUILD=$1 SRC=$2 WAYS=${3:-drop argument}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-drop${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --folders 0 --big-mb 8
NFILES=$(find "$DISC/tree" -type f | wc -l)
: >"$DISC/track01.bin"
: >"$DISC/track02.raw"
echo "not a disc" >"$W/notes.txt"
NAME_RULE='The data track file must be named track03.bin (as listed in the .gdi).'

# ready_after_road NAME DIST: the road ends Ready with the disc extracted from DISC's track.
ready_after_road() {
  local text
  if gui_wait_status "Game ready" 600; then :; fi
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$2" "$DISC"
  e2e_check_ini "$2" "$DISC/track03.bin"
}

# --- A .gdi set dropped on the window: every file of the set at once, the track first.
drop_way() {
  D=$W/dist-drop
  gui_dist "$D" --demo
  HOLD=$(gui_hold_pick "$DISC/track03.bin")
  gui_hold "$D/disc" "$HOLD"
  gui_launch "$D"
  gui_window || gui_done
  gui_check "the window takes the dropped set" gui_drop "$DISC/track01.bin" "$DISC/disc.gdi" \
    "$DISC/track02.raw" "$DISC/track03.bin"
  gui_check "the copy of the dropped disc runs (held at $HOLD)" gui_held "$D/disc" "$HOLD"
  # A drop while the job runs is ignored, like a click on SELECT FILES.
  gui_drop "$W/notes.txt"
  gui_shot during-drop
  gui_check "during the job a drop changes nothing ('$(gui_title)')" gui_job_frame
  gui_release "$D/disc" "$HOLD" "$W/held.bin"
  gui_released
  rm -f "$D/disc/$HOLD"
  mv "$W/held.bin" "$D/disc/$HOLD"
  ready_after_road drop "$D"
  gui_check "the drop during the job left no refusal" test "$(gui_status_style)" = normal

  # --- A file that is no dump: the usual refusal, in the error colour.
  gui_drop "$W/notes.txt"
  gui_wait_status "must be named"
  e2e_end_text "$NAME_RULE" error

  # --- The dialog opens where the last dump was chosen: a bare name there is enough. (Wine
  # keeps the folder a program's dialog showed last; this launcher's dialog has shown none.)
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32\LastVisitedMRU' /f \
    >/dev/null 2>&1
  gui_click_du 900 450
  gui_dialog_text disc.gdi
  gui_dialog_return
  gui_check "the dialog opened in the dump's folder: the bare name was found" \
    gui_wait_status "Game ready" 600
  gui_key Escape
  gui_wait_exit && gui_check "exit code 1 after Escape" test "$GUI_RC" = 1
}

# --- The dump on the command line, among other files as Explorer passes a dropped set.
argument_way() {
  D=$W/dist-arg
  gui_dist "$D" --demo
  gui_launch "$D" "$(e2e_win "$DISC/track01.bin")" "$(e2e_win "$DISC/disc.gdi")"
  gui_window || gui_done
  ready_after_road argument "$D"
  gui_key Escape
  gui_wait_exit && gui_check "argument: exit code 1 after Escape" test "$GUI_RC" = 1

  # --- A dump on the command line that is not there: the usual refusal, no crash.
  D=$W/dist-gone
  gui_dist "$D" --demo
  gui_launch "$D" "$(e2e_win "$W/gone/disc.gdi")"
  gui_window || gui_done
  gui_wait_status "Could not open"
  e2e_end_text "Could not open the .gdi file." error
  gui_check "no launcher.ini" test ! -e "$D/launcher.ini"
  gui_key Escape
  gui_wait_exit && gui_check "missing argument: exit code 1 after Escape" test "$GUI_RC" = 1
}

for way in $WAYS; do
  case $way in
    drop) drop_way ;;
    argument) argument_way ;;
    *) gui_fail "no way '$way'" ;;
  esac
done
gui_done
