#!/usr/bin/env bash
# The whole road as a player walks it, in a fresh demo distribution: SELECT FILES, the
# .gdi typed into the dialog, "VERIFYING DISC...", "EXTRACTING GAME...  N%", the demo
# build's steps with their percentages and bars, "Game ready! Click PLAY.", Enter, the demo
# game; then what the road left behind (disc/, the listing, launcher.ini, build.log), and
# the later starts: straight to Ready, a rebuild without a click when VERSION.txt changed,
# back to waiting for a disc when disc/IP.BIN is gone.
#   bash road_test.sh WIN_BUILD_DIR SOURCE_DIR [road|later]
# The road with the second start, and the later starts (from the state a road leaves,
# made here without one), are each a test of their own in CTest (the line below): all in
# one test took over 900 s at a load of 20. Without a case both are walked in turn.
# ctest cases: road later
set -u
BUILD=$1 SRC=$2 CASES=${3:-road later}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-road${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL QV2_DEMO_FAST

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --big-mb 32
NFILES=$(find "$DISC/tree" -type f | wc -l)

road_case() {
  D=$W/dist
  gui_dist "$D" --demo
  A=$D/launcher/assets

  # --- The first start: the road, the demo build waiting at each of its steps until the
  # test has read its frame (the script takes the switch from the launcher's environment).
  E2E_STEP=$W/step E2E_STEP_DIST=$D
  mkdir -p "$E2E_STEP"
  export QV2_DEMO_STEP
  QV2_DEMO_STEP=$(e2e_win "$E2E_STEP")
  gui_launch "$D"
  unset QV2_DEMO_STEP
  gui_window || gui_done
  gui_shot road-0-waiting
  gui_check "a fresh start waits for a disc" gui_like "$E2E_WAITING_SHOWN" "$(gui_status)"
  e2e_hold "$D" "$DISC/track03.bin"
  E2E_LINES=$GUI_WORK/build-lines.txt
  e2e_road "$DISC/disc.gdi"
  E2E_STEP=
  echo "road:$E2E_SEQ"
  gui_check "the build's second line was read whole, its sentences in turn" e2e_build_line_read "$E2E_LINES"
  E2E_LINES=
  gui_check "'VERIFYING DISC...' was shown" test "$E2E_VERIFY" -ge 1
  gui_check "'EXTRACTING GAME...  N%' was shown" test "$E2E_NEXT" -ge 1
  gui_check "every step that the demo build waits at was shown ($E2E_ROWS)" test "$E2E_ROWS" -ge 10
  e2e_end_text "$E2E_READY_BUILT" normal
  gui_check "Ready: PLAY enabled" gui_button "$A/play.raw" 624 175 "$A/play_off.raw"
  e2e_check_disc "$D" "$DISC"
  e2e_check_ini "$D" "$DISC/track03.bin"
  e2e_check_build "$D" "$DISC"
  e2e_play "$NFILES"

  # --- A second start goes straight to Ready and builds nothing.
  export QV2_DEMO_FAST=1
  sum=$(md5sum <"$D/build.log")
  gui_launch "$D"
  if gui_window; then
    gui_shot second-start
    e2e_end_text "$E2E_READY_START" normal
    gui_check "second start: PLAY enabled" gui_button "$A/play.raw" 624 175 "$A/play_off.raw"
    # Ready is decided before the window shows; a build started at start-up would have
    # emptied the log before it.
    gui_check "second start: no build ran" test "$(md5sum <"$D/build.log")" = "$sum"
    gui_key Escape
    gui_wait_exit && gui_check "second start: exit code 1 after Escape" test "$GUI_RC" = 1
  fi
}

later_case() {
  # What a road leaves: the disc extracted with its listing, launcher.ini naming the track,
  # the demo game built for this VERSION.txt and its build.log.
  D=$W/dist-later
  gui_dist "$D" --demo
  A=$D/launcher/assets
  mkdir -p "$D/out"
  cp -r "$DISC/tree" "$D/disc"
  cp "$DISC/ip.bin" "$D/disc/IP.BIN"
  e2e_listing "$DISC/track03.bin" >"$D/out/disc_filelist.txt"
  printf 'ok=1\ntrack=%s\n' "$(e2e_win "$DISC/track03.bin")" >"$D/launcher.ini"
  cp "$D/launcher/demo/qv2demo.exe" "$D/qv2.exe"
  cp "$D/VERSION.txt" "$D/qv2.ver"
  echo "an earlier build" >"$D/build.log"
  export QV2_DEMO_FAST=1

  # --- Another VERSION.txt: the start rebuilds at once, without a click, and ends Ready.
  # The build waits at each step until its frame has been read, as on the first road: on a
  # busy machine a free build can end before the window first shows.
  echo "2.0-e2e" >"$D/VERSION.txt"
  E2E_STEP=$W/step E2E_STEP_DIST=$D
  mkdir -p "$E2E_STEP"
  rm -f "$E2E_STEP/go"
  export QV2_DEMO_STEP
  QV2_DEMO_STEP=$(e2e_win "$E2E_STEP")
  gui_launch "$D"
  unset QV2_DEMO_STEP
  if gui_window; then
    E2E_TAG=rebuild E2E_SEQ= E2E_ROWS=0
    gui_shot rebuild-0
    e2e_watch_build
    E2E_STEP=
    echo "rebuild:$E2E_SEQ"
    gui_check "changed version: the build ran at start-up (build frames: $E2E_ROWS)" test "$E2E_ROWS" -ge 1
    e2e_end_text "$E2E_READY_BUILT" normal
    gui_check "changed version: qv2.ver follows VERSION.txt" cmp -s "$D/qv2.ver" "$D/VERSION.txt"
    gui_check "changed version: build.log is the new run's" grep -q "ligando qv2.exe" "$D/build.log"
    gui_key Escape
    gui_wait_exit && gui_check "changed version: exit code 1 after Escape" test "$GUI_RC" = 1
  fi

  # --- disc/IP.BIN gone: the saved state is not usable; waiting for a disc again.
  rm "$D/disc/IP.BIN"
  gui_launch "$D"
  if gui_window; then
    gui_shot no-ip-bin
    e2e_end_text "$E2E_WAITING_SHOWN" normal
    gui_check "no IP.BIN: PLAY disabled" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
    gui_key Escape
    gui_wait_exit && gui_check "no IP.BIN: exit code 1 after Escape" test "$GUI_RC" = 1
  fi
}

for c in $CASES; do
  case $c in
    road) road_case ;;
    later) later_case ;;
    *) gui_fail "no case '$c'" ;;
  esac
done
gui_done
