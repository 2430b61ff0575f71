#!/usr/bin/env bash
# The build's two failure texts, each reached from a real extraction in a fresh demo
# distribution: the demo script failing plainly (QV2_DEMO_FAIL=plain) and failing to get
# its toolchain ("[toolchain] ERRO", QV2_DEMO_FAIL=toolchain). The text is read from the
# screen, in the error colour with the keys that help after it (L, R, Ctrl+C), and is not
# the other failure's text; PLAY stays disabled;
# the extraction is remembered in launcher.ini, and no game was made.
#   bash failures_test.sh WIN_BUILD_DIR SOURCE_DIR [plain|toolchain]
# Each failure is a whole road: CTest runs one test per failure (the line below), each
# within its own time; without one both are walked in turn.
# ctest cases: plain toolchain
set -u
BUILD=$1 SRC=$2 MODES=${3:-plain toolchain}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-failures${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
export QV2_DEMO_FAST=1

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --folders 0

unlike() { ! gui_like "$@" >/dev/null; }
lacks() { ! grep -q "$@"; }

# fails MODE TEXT OTHER_TEXT LOG_PATTERN
fails() {
  local mode=$1 D=$W/dist-$1 got
  gui_dist "$D" --demo
  export QV2_DEMO_FAIL=$mode
  gui_launch "$D"
  gui_window || return 1
  E2E_TAG=$mode
  e2e_hold "$D" "$DISC/track03.bin"
  e2e_road "$DISC/disc.gdi"
  echo "$mode:$E2E_SEQ"
  e2e_end_text "$2 $E2E_HINT_BUILD" error
  got=$(gui_status)
  gui_check "$mode: not the other failure's text" unlike "$3" "$got"
  gui_check "$mode: PLAY disabled" gui_button "$D/launcher/assets/play_off.raw" 624 175 "$D/launcher/assets/play.raw"
  e2e_check_ini "$D" "$DISC/track03.bin"
  gui_check "$mode: build.log holds '$4'" grep -q "$4" "$D/build.log"
  gui_check "$mode: no game was made" test ! -e "$D/qv2.exe"
  gui_key Escape
  gui_wait_exit && gui_check "$mode: exit code 1 after Escape" test "$GUI_RC" = 1
}

for mode in $MODES; do
  case $mode in
    plain)
      fails plain "$E2E_BUILD_FAILED" "$E2E_NO_TOOLCHAIN" 'failed on purpose'
      gui_check "plain: no toolchain failure in build.log" lacks '\[toolchain\] ERRO' "$W/dist-plain/build.log"
      ;;
    toolchain) fails toolchain "$E2E_NO_TOOLCHAIN" "$E2E_BUILD_FAILED" '\[toolchain\] ERRO' ;;
    *) gui_fail "no failure '$mode'" ;;
  esac
done
gui_done
