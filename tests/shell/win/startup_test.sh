#!/usr/bin/env bash
# Start-up of the real exe: the message box and exit code 1 when an image is missing, and
# the first state that each launcher.ini leads to (Ready with PLAY enabled, or Waiting for
# a disc, or a build that cannot start), with the cursor and Enter in those states.
#   bash startup_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# Each case is a test of its own in CTest (the line below): the dozen start-ups in one test
# took 8 minutes at a load of 11, and a start-up took over a minute at 17. Without a case
# all are walked in turn.
# ctest cases: boxes ini-lf ini-crlf ini-ok-after-track ini-two-tracks-last-good
# ctest cases: ini-two-tracks-last-missing ini-wrong-case ini-space ini-empty-track
# ctest cases: ini-no-ip-bin ini-no-boot-file ini-cut-boot-file build
set -u
BUILD=$1 SRC=$2
CASES=${3:-$(sed -n 's/^# ctest cases: *//p' "$0")}
source "$SRC/tests/support/gui.sh"
gui_init "startup${3:+-$3}" "$BUILD" "$SRC" 1366x768

D=$GUI_WORK/dist
gui_dist "$D"
A=$D/launcher/assets

# message_box NAME PATTERN: the launcher shows a message box and no main window; its text
# (OCR) matches PATTERN once painted; Return closes it and the launcher exits with 1.
message_box() {
  local box= i t0 w x y ww wh bx by bw bh gx=${GUI_X:-0} gy=${GUI_Y:-0}
  text= # what the box read, for the caller's checks: nothing when no box came
  for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
    while read -r w x y ww wh; do
      [[ -n $w ]] || continue
      if [[ $ww == "$GUI_CW" && $wh == "$GUI_CH" ]]; then gui_fail "$1: a main window appeared"; fi
      box=$w
    done < <(gui_named)
    [[ -z $box ]] || break
    if ! kill -0 "$GUI_PID" 2>/dev/null; then
      gui_lost_start && continue
      gui_fail "$1: the launcher ended (exit code $GUI_RC) without a message box"
      return
    fi
    sleep 0.1
  done
  if [[ -z $box ]]; then
    gui_fail "$1: no message box"
    return
  fi
  read -r bx by bw bh < <(gui_geom_of "$box")
  GUI_X=$bx GUI_Y=$by
  # Read until the box has painted its text. It is dark on a light face: read it without
  # the negation too.
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    gui_shot "msgbox-$1"
    text=$(gui_ocr 0 0 "$bw" "$bh")
    convert "$GUI_SHOT" -crop "${bw}x$bh+$bx+$by" +repage -resize 300% -colorspace Gray "$GUI_WORK/box.png"
    text="$text $(tesseract "$GUI_WORK/box.png" - --psm 6 2>/dev/null | tr '\n' ' ')"
    grep -Eq "$2" <<<"$text" && break
    sleep 0.2
  done
  GUI_X=$gx GUI_Y=$gy
  gui_check "$1: the message box reads '$2' ('$text')" grep -Eq "$2" <<<"$text"
  gui_check "$1: no main window next to the message box" test -z "$(gui_named | awk -v w="$GUI_CW" -v h="$GUI_CH" '$4 == w && $5 == h')"
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  gui_wait_exit && gui_check "$1: exit code 1 after the message box" test "$GUI_RC" = 1
}

# --- launcher.ini cases. A saved track and the extracted disc files, and a built game
# whose version matches, so that a usable state means Ready.
T=$(realpath -m "$GUI_WORK/dump")
mkdir -p "$T" "$D/disc"
echo track >"$T/track03.bin"
"$GUI_BUILD/sampledisc" --boot "$D/disc/1ST_READ.BIN" || gui_fail "sampledisc --boot"
head -c 32768 /dev/zero >"$D/disc/IP.BIN"
mkdir -p "$D/out"
printf 'VOLUME QUORVANTEL_2 | created\n%7u %10u 1ST_READ.BIN\n' 45100 "$(stat -c %s "$D/disc/1ST_READ.BIN")" >"$D/out/disc_filelist.txt"
# A boot file cut short, for the case that the saved state no longer matches the disc.
head -c 13 "$D/disc/1ST_READ.BIN" >"$GUI_WORK/cut-boot"
echo game >"$D/qv2.exe"
cp "$D/VERSION.txt" "$D/qv2.ver"
WT="Z:${T//\//\\}\\track03.bin"
MISSING="Z:${T//\//\\}\\gone\\track03.bin"
# The same, with each backslash doubled for printf %b, which writes the ini texts below.
WTB=${WT//\\/\\\\} MISSINGB=${MISSING//\\/\\\\}

READY='Game ready'
WAITING='SELECT FILES and choose'

# first_state NAME INI_TEXT EXPECT(ready|waiting) [REMOVE]
first_state() {
  local name=$1 ini=$2 want=$3 rm=${4:-} style text play
  printf '%b' "$ini" >"$D/launcher.ini"
  [[ -n $rm ]] && mv "$D/$rm" "$GUI_WORK/held"
  gui_launch "$D"
  if gui_window; then
    gui_shot "ini-$name"
    text=$(gui_status)
    style=$(gui_status_style)
    if [[ $want == ready ]]; then
      gui_check "ini $name: Ready ('$text')" grep -q "$READY" <<<"$text"
      gui_check "ini $name: PLAY enabled" gui_button "$A/play.raw" 624 175 "$A/play_off.raw"
    else
      gui_check "ini $name: Waiting for a disc ('$text')" grep -q "$WAITING" <<<"$text"
      gui_check "ini $name: PLAY disabled" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
    fi
    gui_check "ini $name: status in the normal style ($style)" test "$style" = normal
    [[ $name == lf ]] && ready_checks
    gui_key Escape
    gui_wait_exit && gui_check "ini $name: exit code 1 after Escape" test "$GUI_RC" = 1
  fi
  [[ -n $rm ]] && mv "$GUI_WORK/held" "$D/$rm"
}

# In Ready the hand shows over both buttons; the arrow elsewhere.
ready_checks() {
  gui_check "Ready: hand over SELECT FILES, the arrow beside it" gui_cursors
  gui_check "Ready: hand over PLAY" gui_cursor_at_du 900 300 "$GUI_HAND"
}

# --- Start-ups that end in a message box.
boxes_case() {
  # --- Only select.raw missing: the message box, no window, exit code 1.
  mv "$A/select.raw" "$GUI_WORK/select.raw"
  gui_launch "$D"
  message_box images "Could not find the images"
  gui_check "images: the box names all four files" grep -Eq "bg ?\.raw.*play.*play_off.*select\.ra" <<<"$text"
  gui_check "launcher.ini was not touched" test ! -e "$D/launcher.ini"
  mv "$GUI_WORK/select.raw" "$A/select.raw"

  # --- A launcher folder whose UTF-8 form is longer than 1099 bytes (400 characters of
  # three bytes each): every path built on it would be cut, so the launcher says so and ends.
  LONG=$GUI_WORK/long
  for ((i = 0; i < 5; i++)); do LONG+=/$(printf '日%.0s' $(seq 1 80)); done
  gui_dist "$LONG"
  gui_launch "$LONG"
  message_box long-folder "too long"
  gui_check "long folder: the box says to move the launcher to a shorter path" grep -qi "shorter" <<<"$text"
  gui_check "long folder: launcher.ini was not written" test ! -e "$LONG/launcher.ini"
  rm -rf "$GUI_WORK/long"
}

# --- The first state that each launcher.ini leads to (case ini-NAME).
ini_case() {
  case $1 in
    lf) first_state lf "ok=1\ntrack=$WTB\n" ready ;;
    crlf) first_state crlf "ok=1\r\ntrack=$WTB\r\n" ready ;;
    ok-after-track) first_state ok-after-track "track=$WTB\nok=1\n" ready ;;
    two-tracks-last-good) first_state two-tracks-last-good "ok=1\ntrack=$MISSINGB\ntrack=$WTB\n" ready ;;
    two-tracks-last-missing) first_state two-tracks-last-missing "ok=1\ntrack=$WTB\ntrack=$MISSINGB\n" waiting ;;
    wrong-case) first_state wrong-case "OK=1\ntrack=$WTB\n" waiting ;;
    space) first_state space "ok=1 \ntrack=$WTB\n" waiting ;;
    empty-track) first_state empty-track "ok=1\ntrack=\n" waiting ;;
    no-ip-bin) first_state no-ip-bin "ok=1\ntrack=$WTB\n" waiting disc/IP.BIN ;;
    no-boot-file) first_state no-boot-file "ok=1\ntrack=$WTB\n" waiting disc/1ST_READ.BIN ;;
    cut-boot-file)
      cp "$D/disc/1ST_READ.BIN" "$GUI_WORK/whole-boot"
      cp "$GUI_WORK/cut-boot" "$D/disc/1ST_READ.BIN"
      first_state cut-boot-file "ok=1\ntrack=$WTB\n" waiting
      cp "$GUI_WORK/whole-boot" "$D/disc/1ST_READ.BIN"
      ;;
    *) gui_fail "no launcher.ini case '$1'" ;;
  esac
}

# --- Start-ups that build.
build_case() {
  # --- Usable state but no built game: the build is started at once; in this folder there
  # is no build script, so its failure text shows without any user action.
  rm "$D/qv2.exe"
  printf 'ok=1\ntrack=%s\n' "$WT" >"$D/launcher.ini"
  gui_launch "$D"
  if gui_window; then
    # The build starts, finds no script and fails, with no click.
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      gui_shot needs-build
      style=$(gui_status_style)
      [[ $style == error ]] && break
      sleep 0.2
    done
    text=$(gui_status)
    gui_check "needs a build without a script: failure text ('$text')" grep -qi "build" <<<"$text"
    gui_check "needs a build without a script: error style ($style)" test "$style" = error
    gui_check "needs a build without a script: PLAY disabled" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
    # Enter while PLAY is disabled presses the focused button, SELECT FILES (the first
    # focus while waiting): the dialog, cancelled, changes nothing. The cursors read
    # afterwards show that the window went on taking input after it.
    before=$(gui_status)
    gui_key Return
    gui_check "Enter while waiting opens the file dialog (SELECT FILES has the focus)" gui_dialog_wait
    gui_dialog_cancel
    gui_check "Enter while waiting: the window takes input after it" gui_cursors
    gui_shot after-enter
    gui_check "Enter while waiting changes nothing" test "$(gui_status)" = "$before"
    gui_check "Enter while waiting keeps the launcher running" kill -0 "$GUI_PID"
    gui_key Escape
    gui_wait_exit && gui_check "exit code 1 after Escape" test "$GUI_RC" = 1
  fi

  # --- The demo distribution with a usable saved state and no built game: the build starts
  # at start-up and shows its progress; closing the window then stops the build's process
  # tree with taskkill (the stand-in in the system folder records how it was called). The build
  # waits at its first step (QV2_DEMO_STEP names a folder where no "go" ever comes) until the
  # test has seen it running and closed the window: on a busy machine the window once
  # appeared only after a free-running build had ended.
  DD=$GUI_WORK/demo
  gui_dist "$DD" --demo
  mkdir -p "$DD/disc" "$GUI_WORK/step"
  "$GUI_BUILD/sampledisc" --boot "$DD/disc/1ST_READ.BIN" || gui_fail "sampledisc --boot"
  head -c 32768 /dev/zero >"$DD/disc/IP.BIN"
  mkdir -p "$DD/out"
  printf 'VOLUME QUORVANTEL_2 | created\n' >"$DD/out/disc_filelist.txt"
  printf 'ok=1\ntrack=%s\n' "$WT" >"$DD/launcher.ini"
  gui_taskkill_standin
  export QV2_STANDIN_LOG="Z:${DD//\//\\}\\taskkill.log" QV2_DEMO_STEP="Z:${GUI_WORK//\//\\}\\step"
  gui_launch "$DD"
  unset QV2_DEMO_STEP
  # The processes of the build still running in this prefix, as Wine lists them.
  left_of_build() { winedbg --command "info proc" 2>/dev/null | grep -E "'(cmd|ping)\.exe'"; }
  if gui_window; then
    building() { gui_shot building; GUI_TEXT=$(gui_status); grep -q "Building the game" <<<"$GUI_TEXT"; }
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do building && break; sleep 0.5; done
    gui_check "demo: the build runs at start-up ('$GUI_TEXT')" grep -q "Building the game" <<<"$GUI_TEXT"
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do grep -q Gerando "$DD/build.log" 2>/dev/null && break; sleep 0.2; done
    gui_check "demo: the build reached its first step, where it waits" grep -q Gerando "$DD/build.log"
    gui_key Escape
    gui_wait_exit && gui_check "closed during the build: exit code 1" test "$GUI_RC" = 1
    # The launcher waits a few seconds for taskkill, which may outlast that on a busy machine:
    # its log is read once the line is there.
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      log=$(tr -d '\r' <"$DD/taskkill.log" 2>/dev/null)
      [[ $log =~ window=[01] ]] && break
      sleep 0.2
    done
    gui_check "closed during the build: taskkill stopped the build's tree ('$log')" \
      grep -Eq '^cmd="C:\\windows\\system32\\taskkill.exe" /PID [0-9]+ /T /F\|' <<<"$log"
    gui_check "closed during the build: taskkill ran hidden" grep -q "window=0" <<<"$log"
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      left=$(left_of_build)
      [[ -z $left ]] && break
      sleep 0.5
    done
    gui_check "closed during the build: nothing of the build runs on ('$left')" test -z "$left"
  fi
  # A build that was not stopped would wait for ever: it goes with this prefix's processes.
  [[ -n $(left_of_build) ]] && wineserver -k
  unset QV2_STANDIN_LOG

  # --- Ready in the demo distribution: Enter, and a click on PLAY, start the game exactly
  # alike; the launcher ends with exit code 0 and the demo game's window opens.
  cp "$DD/launcher/demo/qv2demo.exe" "$DD/qv2.exe"
  cp "$DD/VERSION.txt" "$DD/qv2.ver"
  for how in enter click; do
    gui_launch "$DD"
    gui_window || continue
    gui_shot "ready-$how"
    gui_check "demo $how: Ready ('$(gui_status)')" grep -q "$READY" <<<"$(gui_status)"
    if [[ $how == enter ]]; then gui_key Return; else gui_click_du 900 280; fi
    gui_wait_exit && gui_check "demo $how: the game started, exit code 0" test "$GUI_RC" = 0
    game=
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      game=$(xdotool search --onlyvisible --name 'demo game' 2>/dev/null | head -1)
      [[ -n $game ]] && break
      sleep 0.2
    done
    gui_check "demo $how: the game's window opened" test -n "$game"
    if [[ -n $game ]]; then
      xdotool windowfocus "$game" key alt+F4 2>/dev/null
      for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
        xdotool search --onlyvisible --name 'demo game' >/dev/null 2>&1 || break
        sleep 0.1
      done
    fi
  done
}

for c in $CASES; do
  case $c in
    boxes) boxes_case ;;
    ini-*) ini_case "${c#ini-}" ;;
    build) build_case ;;
    *) gui_fail "no case '$c'" ;;
  esac
done
gui_done
