#!/usr/bin/env bash
# The whole road from the other dump forms players keep: a CHD made by chdman from the
# disc's .gdi set, chosen in the dialog; and the archival .cue/.bin set of the same disc in
# a folder whose name is not ASCII, dropped on the window. Each extracts the same files,
# IP.BIN and listing as the bare track, launcher.ini names what a later start opens (the
# .chd; the .cue's data track file), and the build script is given that file's folder.
#   bash dumps_test.sh WIN_BUILD_DIR SOURCE_DIR [chd|cue]
# Each form is a whole road: CTest runs one test per form (the line below), each within its
# own time; without a form both are walked in turn.
# ctest cases: chd cue
set -u
BUILD=$1 SRC=$2 FORMS=${3:-chd cue}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-dumps${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1
command -v chdman >/dev/null || { gui_fail "chdman is missing (mame-tools)"; gui_done; }

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --folders 0 --big-mb 8
NFILES=$(find "$DISC/tree" -type f | wc -l)
SETS=$W/sets
QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" "$DISC/track03.bin" "$SETS" --chd disc gdi "" >/dev/null ||
  gui_fail "discset"
CUEDIR="$W/Jogos Ω/dump"
mkdir -p "$(dirname "$CUEDIR")"
mv "$SETS/cue" "$CUEDIR"
CUE="$CUEDIR/Quorvantel 2 (USA).cue"
CUETRACK="$CUEDIR/Quorvantel 2 (USA) (Track 3).bin"

# --- The CHD, chosen in the dialog.
chd_form() {
  D=$W/dist-chd
  gui_dist "$D" --demo
  gui_launch "$D"
  gui_window || gui_done
  E2E_TAG=chd
  e2e_hold "$D" "$DISC/track03.bin"
  e2e_road "$SETS/disc.chd"
  echo "chd:$E2E_SEQ"
  gui_check "chd: the extraction was shown" test "$E2E_NEXT" -ge 1
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  e2e_check_ini "$D" "$SETS/disc.chd"
  e2e_check_build "$D" "$SETS"
  gui_key Escape
  gui_wait_exit && gui_check "chd: exit code 1 after Escape" test "$GUI_RC" = 1
}

# --- The .cue set in a folder beyond ASCII, dropped on the window.
cue_form() {
  D=$W/dist-cue
  gui_dist "$D" --demo
  gui_launch "$D"
  gui_window || gui_done
  E2E_TAG=cue
  e2e_hold "$D" "$DISC/track03.bin"
  gui_check "cue: the window takes the dropped sheet" gui_drop "$CUE"
  if gui_check "cue: the copy runs (held at $E2E_HOLD_FILE)" gui_held "$D/disc" "$E2E_HOLD_FILE"; then
    gui_shot cue-extracting
    gui_check "cue: 'EXTRACTING GAME...  N%' while the copy runs ('$(gui_title)')" \
      grep -q EXTRACTING <<<"$(gui_title)"
  fi
  gui_release "$D/disc" "$E2E_HOLD_FILE" "$GUI_WORK/held.bin"
  gui_shot frame
  E2E_SEQ=
  e2e_watch_build
  e2e_unhold
  echo "cue:$E2E_SEQ"
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  e2e_check_ini "$D" "$CUETRACK"
  e2e_check_build "$D" "$CUEDIR"
  e2e_play "$NFILES"
}

for form in $FORMS; do
  case $form in
    chd) chd_form ;;
    cue) cue_form ;;
    *) gui_fail "no dump form '$form'" ;;
  esac
done
gui_done
