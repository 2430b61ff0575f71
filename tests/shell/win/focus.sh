# Shared by the keyboard, pad and screen-reader tests (tests/shell/win/{keys,pad,access}_test.sh),
# sourced after tests/support/gui.sh, gui_init and tests/e2e/win/e2e.sh:
#
#   focus_nocues                 the prefix's keyboard cues hidden until a key is used (as on
#                                Windows; Wine's own default shows them always)
#   focus_ready_dist DIST        a demo distribution that starts in Ready: a saved extraction
#                                and the demo game built as qv2.exe
#   focus_rings                  "play=S sel=S" for the last screenshot, S being "on" when the
#                                focus ring is drawn around that button (a white line with black
#                                edges all round its plate), "off" when none of it is there
#   focus_ring_is PLAY SEL [SECONDS]  takes screenshots until focus_rings reads "play=PLAY
#                                sel=SEL" (default 60 s); 1 when it never does
#   focus_panel_as REF           the status panel of the last screenshot is exactly as in the
#                                screenshot REF
#   focus_no_dialog              no file dialog is open
#   focus_game_started           the demo game's window opens (the launcher has ended)
#   focus_held_build             the demo build waits at each step for a file "go" in STEP
#   focus_clip_state STATE       Ctrl+C, then the clipboard's report says "State: STATE"
#                                (every key sent before it has been handled by then)

# The cues bit (0x20 of the first byte) of the user's preferences mask cleared.
focus_nocues() {
  wine reg add 'HKCU\Control Panel\Desktop' /v UserPreferencesMask /t REG_BINARY \
    /d 1000028012000000 /f >/dev/null 2>&1 || gui_fail "could not clear the keyboard cues"
}

focus_ready_dist() {
  local d=$1 w
  gui_dist "$d" --demo || return 1
  w=$(realpath -m "$GUI_WORK/saved")
  mkdir -p "$d/disc" "$w"
  "$GUI_BUILD/sampledisc" --boot "$d/disc/1ST_READ.BIN" || gui_fail "sampledisc --boot"
  head -c 32768 /dev/zero >"$d/disc/IP.BIN"
  mkdir -p "$d/out"
  printf 'VOLUME QUORVANTEL_2 | created\n' >"$d/out/disc_filelist.txt"
  echo track >"$w/track03.bin"
  printf 'ok=1\ntrack=%s\n' "$(e2e_win "$w/track03.bin")" >"$d/launcher.ini"
  cp "$d/launcher/demo/qv2demo.exe" "$d/qv2.exe"
  cp "$d/VERSION.txt" "$d/qv2.ver"
}

# The plates' rings (tests/shell/win/rings.py): PLAY's and SELECT FILES' as in
# src/presentation/ring.h.
focus_rings() {
  python3 "$GUI_SRC/tests/shell/win/rings.py" "$GUI_SHOT.rgb" "$GUI_SW" "$GUI_X" "$GUI_Y" \
    "$GUI_SC" play:632,181,1195,371,34 sel:720,404,1244,504,22
}

# focus_lang_ring_is on|off: the language control's ring (PLATE_LANG).
focus_lang_ring_is() {
  local t0 got
  for ((t0 = SECONDS; SECONDS - t0 < ${2:-60}; )); do
    gui_shot rings
    got=$(python3 "$GUI_SRC/tests/shell/win/rings.py" "$GUI_SHOT.rgb" "$GUI_SW" "$GUI_X" "$GUI_Y" \
      "$GUI_SC" lang:1124,734,1348,768,0)
    [[ $got == "lang=$1" ]] && return 0
    sleep 0.2
  done
  echo "  the language control's ring reads '$got', not 'lang=$1'"
  return 1
}

focus_ring_is() {
  local want="play=$1 sel=$2" t0 got
  for ((t0 = SECONDS; SECONDS - t0 < ${3:-60}; )); do
    gui_shot rings
    got=$(focus_rings)
    [[ $got == "$want" ]] && return 0
    sleep 0.2
  done
  echo "  the rings read '$got', not '$want'"
  return 1
}

focus_panel_as() {
  local x0 y0 x1 y1 a=$GUI_WORK/panel-a.png b=$GUI_WORK/panel-b.png ref=$GUI_SHOT
  x0=$(gui_p 700) y0=$(gui_p 528) x1=$(gui_p 1262) y1=$(gui_p 640)
  gui_crop "$x0" "$y0" $((x1 - x0)) $((y1 - y0)) "$a"
  GUI_SHOT=$1 gui_crop "$x0" "$y0" $((x1 - x0)) $((y1 - y0)) "$b"
  GUI_SHOT=$ref
  test "$(compare -metric AE "$a" "$b" null: 2>&1)" = 0
}

focus_no_dialog() { ! xdotool search --onlyvisible --name "$GUI_DIALOG_TITLE" >/dev/null 2>&1; }

focus_game_started() {
  gui_wait_exit && gui_check "the launcher exits with 0 after PLAY" test "$GUI_RC" = 0
  e2e_game_opens && e2e_game_closes
}

# focus_held_build: the demo build started from here on waits at each step for the file
# "go" in STEP (the folder $GUI_WORK/step), and takes it away.
focus_held_build() {
  STEP=$(realpath -m "$GUI_WORK/step")
  mkdir -p "$STEP"
  export QV2_DEMO_STEP
  QV2_DEMO_STEP=$(e2e_win "$STEP")
}

focus_clip_state() {
  local t0 clip=$GUI_WORK/clip.txt
  command -v xclip >/dev/null 2>&1 || { echo "  (no xclip: not read)"; return 0; }
  gui_key ctrl+c
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$clip"
    grep -q "^State: $1\$" "$clip" && return 0
    sleep 0.3
  done
  echo "  the clipboard holds: $(head -c 300 "$clip")"
  return 1
}
