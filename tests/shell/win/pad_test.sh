#!/usr/bin/env bash
# The game pad, with the real exe and a stand-in xinput1_4.dll beside it
# (tools/xinput-standin) whose pad the test moves by writing its state file; the stand-in
# records every read, so each press is held until the launcher has read it.
#   road   waiting for a disc: A presses SELECT FILES; during the extraction B does
#          nothing; Ready at the end with the ring on PLAY; Start starts the game (exit 0).
#          Slots without a pad are read rarely
#   ready  Ready: the stick and the D-pad move the ring, A on SELECT FILES opens the
#          dialog, A on PLAY starts the game
#   back   Back during an extraction closes the launcher as Escape does (exit 1, no
#          launcher.ini); B while waiting closes it too
#   front  with Notepad in front, A does nothing; once the launcher is in front, a new A
#          starts the game
#   bash pad_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# ctest cases: road ready back front
set -u
BUILD=$1 SRC=$2 CASE=${3:-road}
source "$SRC/tests/support/gui.sh"
gui_init "pad-$CASE" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
source "$SRC/tests/shell/win/focus.sh"
export QV2_DEMO_FAST=1
unset QV2_DEMO_FAIL

W=$(realpath -m "$GUI_WORK")
D=$W/dist
source "$SRC/tests/shell/win/pad.sh"

case $CASE in
  road)
    e2e_disc "$W/disc" --folders 0
    gui_dist "$D" --demo
    dist_with_pad "$D"
    gui_launch "$D"
    gui_window || gui_done
    T0=$SECONDS
    front
    gui_check "waiting: the ring on SELECT FILES" focus_ring_is off on
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    pad $A
    gui_check "A presses SELECT FILES: the dialog opens" gui_dialog_wait
    pad 0
    gui_dialog_open "$W/disc/disc.gdi" nowait
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      front
      press $B
      # Had B closed the window, the job would end there; it reaches Ready below.
      gui_shot after-b
      gui_check "B during the extraction: the job's frame shows" gui_job_frame
      gui_release "$D/disc" "$HOLD" "$W/held.bin"
      gui_check "the job goes on to the end of the build" gui_wait_status "Game ready" 600
      gui_check "ready: the ring on PLAY" focus_ring_is on off
      ELAPSED=$((SECONDS - T0))
      # An empty slot is read about every 3 s (start-up's first read besides): over
      # ELAPSED seconds at most ELAPSED / 2.97 + 2 reads each, however slow the machine.
      for s in 1 2 3; do
        n=$(grep -c "^$s -1\$" "$W/pad.log")
        gui_check "slot $s without a pad: $n reads in ${ELAPSED} s" \
          awk -v n="$n" -v t="$ELAPSED" 'BEGIN { exit !(n >= 1 && n <= t / 2.97 + 2) }'
      done
      echo "  slot 0 (the pad): $(grep -c '^0 ' "$W/pad.log") reads in ${ELAPSED} s"
      pad_last $START
      focus_game_started
    fi
    ;;

  ready)
    focus_ready_dist "$D"
    dist_with_pad "$D"
    gui_launch "$D"
    gui_window || gui_done
    front
    gui_check "ready: the ring on PLAY" focus_ring_is on off
    # Each move is let go before its ring is looked at: held past the repeat delay, it
    # would go on to the language control below SELECT FILES.
    pad 0 0 -20000
    pad 0 0 0
    gui_check "the stick down moves the ring to SELECT FILES" focus_ring_is off on
    pad $UP
    pad 0
    gui_check "the D-pad up moves it to PLAY" focus_ring_is on off
    pad $DOWN
    pad 0
    gui_check "the D-pad down moves it to SELECT FILES" focus_ring_is off on
    pad $A
    if gui_check "A on SELECT FILES opens the dialog" gui_dialog_wait; then
      pad 0
      gui_dialog_cancel
    fi
    front
    pad 0 0 25000
    pad 0 0 0
    gui_check "the stick up moves the ring to PLAY" focus_ring_is on off
    # The language control, last in the order: A steps the language.
    pad $DOWN
    pad 0
    pad $DOWN
    pad 0
    gui_check "the D-pad down twice: the language control" focus_lang_ring_is on
    pad $A
    pad 0
    gui_check "A on the language control: the next language, saved" \
      bash -c "for ((i = 0; i < 100; i++)); do grep -qx 'lang=pt-BR' '$D/launcher.ini' && exit 0; sleep 0.2; done; exit 1"
    pad $UP
    pad 0
    pad $UP
    pad 0
    gui_check "the D-pad up twice: PLAY again" focus_ring_is on off
    pad_last $A
    focus_game_started
    ;;

  back)
    e2e_disc "$W/disc" --folders 0
    gui_dist "$D" --demo
    dist_with_pad "$D"
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    gui_launch "$D"
    gui_window || gui_done
    front
    pad $A
    gui_dialog_wait
    pad 0
    gui_dialog_open "$W/disc/disc.gdi" nowait
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      front
      pad_last $BACK
      gui_release "$D/disc" "$HOLD" /dev/null
      gui_wait_exit && gui_check "Back during the extraction: exit code 1" test "$GUI_RC" = 1
      gui_check "Back during the extraction: no launcher.ini" test ! -e "$D/launcher.ini"
    fi
    pad_set 0 0 0
    rm -f "$D/disc/$HOLD"
    gui_launch "$D"
    gui_window || gui_done
    front
    pad_last $B
    gui_wait_exit && gui_check "B while waiting: exit code 1" test "$GUI_RC" = 1
    ;;

  front)
    focus_ready_dist "$D"
    dist_with_pad "$D"
    gui_launch "$D"
    gui_window || gui_done
    (cd "$W" && exec wine notepad.exe) >/dev/null 2>&1 &
    NOTEPAD=$!
    note=
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      note=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -1)
      [[ -n $note ]] && break
      sleep 0.3
    done
    if gui_check "Notepad opened" test -n "$note"; then
      xdotool windowfocus --sync "$note" 2>/dev/null
      # Behind another window the pad is read rarely: the presses wait long for it.
      press $A 120
      gui_check "A with Notepad in front: the launcher's window is still there" \
        grep -q "^$GUI_WID " <(gui_named)
      front
      pad 0 0 0 120
      pad_last $A
      focus_game_started
      xdotool windowfocus --sync "$note" 2>/dev/null
      xdotool key alt+F4
    fi
    for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
      kill -0 "$NOTEPAD" 2>/dev/null || break
      sleep 0.3
    done
    kill "$NOTEPAD" 2>/dev/null
    wait "$NOTEPAD" 2>/dev/null
    ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
