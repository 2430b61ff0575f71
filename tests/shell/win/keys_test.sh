#!/usr/bin/env bash
# The keyboard, with the real exe and no XInput at all (all three DLLs disabled: the
# launcher goes on without a pad): the focus ring read from the screen around each button.
#   WxH   at that screen size, Ready, with the cues hidden until a key is used (as Windows
#         has it): no ring at first; Tab, Shift+Tab and the arrows move it (Tab going round,
#         the arrows stopping at the ends) and the panel stays as it was; Space on SELECT
#         FILES and Ctrl+O open the file dialog; Enter in Ready plays with SELECT FILES
#         focused, and the game starts
#   cues  Wine's own setting shows the cues always: the ring on PLAY from the start in
#         Ready; Space on PLAY starts the game
#   job   waiting for a disc: the ring on SELECT FILES, Tab skips the locked PLAY, Enter
#         presses SELECT FILES; during the extraction no ring, and Tab, Space, Enter and
#         Ctrl+O press nothing; at the end of the build the ring is on PLAY
#   bash keys_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# ctest cases: 1920x1080 1366x768 1024x768 cues job
set -u
BUILD=$1 SRC=$2 CASE=${3:-1366x768}
SIZE=1366x768
[[ $CASE == *x* ]] && SIZE=$CASE
source "$SRC/tests/support/gui.sh"
# A prefix of its own where the cues are hidden, so the other tests keep Wine's setting.
[[ $CASE == *x* ]] && export GUI_PREFIX=$BUILD/wine-nocues-$SIZE
gui_init "keys-$CASE" "$BUILD" "$SRC" "$SIZE"
source "$SRC/tests/e2e/win/e2e.sh"
source "$SRC/tests/shell/win/focus.sh"
export QV2_DEMO_FAST=1
unset QV2_DEMO_FAIL
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4,xinput1_3,xinput9_1_0=d"

W=$(realpath -m "$GUI_WORK")
D=$W/dist

# key_ring KEY PLAY SEL WHAT: after KEY the rings read PLAY and SEL.
key_ring() {
  gui_key "$1"
  gui_check "$SIZE: $4 (ring on PLAY $2, on SELECT FILES $3)" focus_ring_is "$2" "$3"
}

# dialog_by KEY WHAT: KEY opens the file dialog, which is then cancelled.
dialog_by() {
  gui_key "$1"
  if gui_check "$SIZE: $2 opens the file dialog" gui_dialog_wait; then
    gui_dialog_cancel
  fi
}

case $CASE in
  *x*)
    focus_nocues
    focus_ready_dist "$D"
    gui_launch "$D"
    gui_window || gui_done
    gui_check "$SIZE: no ring before a key is used" focus_ring_is off off
    cp "$GUI_SHOT" "$W/plain.png"
    key_ring Tab off on "Tab from the first focus, PLAY"
    gui_check "$SIZE: the panel is as it was without a ring" focus_panel_as "$W/plain.png"
    key_ring Tab off off "Tab to the language control"
    gui_check "$SIZE: the ring on the language control" focus_lang_ring_is on
    key_ring Tab on off "Tab goes round to PLAY"
    gui_check "$SIZE: the language control's ring gone" focus_lang_ring_is off
    key_ring shift+Tab off off "Shift+Tab goes round to the language control"
    gui_check "$SIZE: the ring on the language control again" focus_lang_ring_is on
    key_ring shift+Tab off on "Shift+Tab to SELECT FILES"
    key_ring shift+Tab on off "Shift+Tab back to PLAY"
    gui_check "$SIZE: the panel is as it was with the ring on PLAY" focus_panel_as "$W/plain.png"
    key_ring Down off on "Down"
    # Down at the last element (the language control) does nothing: Shift+Tab then goes to
    # SELECT FILES (had Down gone round to PLAY, it would go to the language control).
    gui_key Down
    gui_key Down
    key_ring shift+Tab off on "Down stops at the language control"
    gui_key Up
    gui_key Up
    key_ring Tab off on "Up stops at PLAY"
    key_ring Left on off "Left"
    key_ring Right off on "Right"
    dialog_by space "Space on SELECT FILES"
    gui_check "$SIZE: after the dialog, the ring is on SELECT FILES again" focus_ring_is off on
    key_ring Up on off "Up to PLAY"
    dialog_by ctrl+o "Ctrl+O with PLAY focused"
    gui_check "$SIZE: after the dialog, the ring is on PLAY again" focus_ring_is on off
    key_ring Down off on "Down to SELECT FILES"
    gui_key Return
    focus_game_started
    ;;

  cues)
    focus_ready_dist "$D"
    gui_launch "$D"
    gui_window || gui_done
    gui_check "cues: the ring on PLAY from the start in Ready" focus_ring_is on off
    gui_key space
    focus_game_started
    ;;

  job)
    e2e_disc "$W/disc" --folders 0
    gui_dist "$D" --demo
    gui_launch "$D"
    gui_window || gui_done
    gui_check "waiting: the ring on SELECT FILES" focus_ring_is off on
    # Tab goes to the language control and Up back to SELECT FILES: the locked PLAY is
    # skipped. Ctrl+O follows them, so the dialog shows they were handled.
    gui_key Tab
    gui_key Up
    dialog_by ctrl+o "waiting: Ctrl+O after Tab and Up"
    gui_check "waiting: Tab and Up left the ring on SELECT FILES" focus_ring_is off on
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    gui_key Return
    gui_check "waiting: Enter presses SELECT FILES" gui_dialog_wait
    gui_dialog_open "$W/disc/disc.gdi" nowait
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      gui_check "extracting: no ring (nothing can be pressed)" focus_ring_is off off
      for k in Tab space Return ctrl+o Down; do gui_key $k; done
      gui_check "extracting: the keys were handled while extracting" focus_clip_state Extracting
      gui_check "extracting: no dialog opened" focus_no_dialog
      gui_release "$D/disc" "$HOLD" "$W/held.bin"
      gui_check "the job goes on to the end of the build" gui_wait_status "Game ready" 600
      gui_check "ready: the ring has moved to PLAY" focus_ring_is on off
      gui_check "no dialog came of the keys" focus_no_dialog
    fi
    gui_key Escape
    gui_wait_exit && gui_check "Escape: exit code 1" test "$GUI_RC" = 1
    ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
