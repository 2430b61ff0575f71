# Drives Quorvantel2.exe under Wine on a private Xvfb screen the way a person would, for the
# script tests. Source it from a test run as `bash SCRIPT WIN_BUILD_DIR SOURCE_DIR`:
#
#   source "$SRC/tests/support/gui.sh"
#   gui_init NAME WIN_BUILD_DIR SOURCE_DIR WxH   own screen, own prefix, work folder, cleanup
#                               (the work folder GUI_WORK is /tmp/qv2-NAME.XXXXXX, removed at
#                               the end; after a failed check its screenshots and logs are
#                               kept in WIN_BUILD_DIR/gui/NAME. GUI_WORK_DIR and GUI_PREFIX,
#                               when set, name the work folder and the prefix instead of that
#                               and WIN_BUILD_DIR/wine-WxH; scripts outside the tests use them)
#   gui_dist DIR [--demo]       fresh distribution folder (scripts/mkdist.sh)
#   gui_launch DIR [ARG...]     starts the launcher in DIR in the background (GUI_PID)
#   gui_window [SECONDS]        waits for the main window; sets GUI_WID GUI_X GUI_Y GUI_W GUI_H
#   gui_lost_start              after the launcher ended without a window or a box: when
#                               the end was Wine's, starts it again (once a start) and is 0
#   gui_p V                     design units to pixels at the scale of this screen
#   gui_click_du X Y            left click at design units (X, Y) of the client area
#   gui_move_du X Y             moves the pointer there
#   gui_key KEY                 a key press sent to the main window (Return, Escape, ...)
#   gui_dialog_open PATH        types a Linux path into the file dialog and presses Return
#   gui_dialog_type PATH        only types it (gui_dialog_return presses Return later)
#   gui_dialog_text TEXT        types TEXT as it is (a relative name, say)
#   gui_dialog_return [nowait]  presses Return in the dialog; waits for it to close
#   gui_dialog_return_stopped   Return with the launcher stopped; steps it until the dialog
#                               has gone and leaves it stopped
#   gui_dialog_cancel           closes the file dialog with Escape
#   gui_shot NAME               screenshot of the screen into $GUI_WORK/NAME.png (GUI_SHOT)
#   gui_painted                 the last screenshot shows a painted client area
#   gui_px X Y                  "r,g,b" of screen pixel (X, Y) of the last screenshot
#   gui_cpx X Y                 the same for client pixel (X, Y)
#   gui_ocr X Y W H             text of a client region of the last screenshot
#   gui_job_geometry            the job layout's bar and title line in client pixels
#   gui_title                   the title line of a running job by OCR (gui_line2: its
#                               second line)
#   gui_job_frame               the last screenshot shows the job layout (the bar's frame)
#   gui_fill                    filled width of the progress bar in pixels
#   gui_like EXPECTED TEXT      OCR text reads as the expected text (similarity ratio)
#   gui_step SECONDS            lets a stopped launcher run that long, then stops it again
#   gui_count_colour X Y W H R,G,B   pixels of exactly that colour in a client region
#   gui_cursor                  signature of the X cursor shown now
#   gui_cursor_becomes SIG      waits until the X cursor's signature is SIG
#   gui_cursor_changed_from SIG waits until the cursor is another one and prints it
#   gui_cursors                 GUI_ARROW and GUI_HAND, the launcher's arrow and hand
#   gui_cursor_at X Y SIG       the pointer, coming from off the window to client pixel
#                               (X, Y), gets the cursor SIG (gui_cursor_at_du: design units)
#   gui_hold DIR FILE           makes DIR/FILE a named pipe: the launcher's copy of that disc
#                               file (over 64 KiB) stalls in its first write to it
#   gui_held DIR FILE [SECONDS] waits until the copy stalls there (the pipe is full)
#   gui_release DIR FILE OUT    drains the pipe into OUT in the background; the copy goes on
#   gui_released                waits for the drains to end (the launcher closed the files)
#   gui_drop FILE...            drops files on the window (X drag and drop)
#   gui_wait_exit [SECONDS]     waits for the launcher to end; sets GUI_RC
#   gui_wait_status PATTERN [SECONDS]  waits until the status text matches
#   gui_check WHAT COMMAND...   records a failure when COMMAND fails (GUI_QUIET=1: prints
#                               failures only)
#   gui_fail MESSAGE            records a failure (artifacts are kept)
#
# Every wait is for a positive sign, bounded by wall-clock time far beyond what it takes on
# an idle machine: the suites run beside other work (a load of 6 to 9 on two cores), where
# a start, a dialog or an exit can take many times as long. A bound only ends a wait that
# would never end; it costs nothing when the sign comes.
#   gui_done                    prints the result and exits 0 or 1
#
# Only processes started here are ever stopped: the launcher (by its pid), this prefix's
# wineserver and the Xvfb that winenv_start made.

GUI_FAILS=0
GUI_PID=
GUI_RC=
GUI_SHOT=
GUI_WID=

gui_log() { echo "[gui ${GUI_NAME:-}] $*" >&2; }

# gui_init NAME BUILD SRC WxH
gui_init() {
  GUI_NAME=$1 GUI_BUILD=$(cd "$2" && pwd) GUI_SRC=$(cd "$3" && pwd) GUI_SIZE=${4:-1366x768}
  GUI_SW=${GUI_SIZE%x*} GUI_SH=${GUI_SIZE#*x}
  for t in Xvfb wine xdotool import convert; do
    command -v $t >/dev/null 2>&1 || { echo "gui: $t is missing; skipped"; exit 77; }
  done
  [[ -f $GUI_BUILD/Quorvantel2.exe ]] || { echo "gui: no Quorvantel2.exe in $GUI_BUILD"; exit 1; }
  GUI_KEEP=$GUI_BUILD/gui/$GUI_NAME
  rm -rf "$GUI_KEEP"
  if [[ -n ${GUI_WORK_DIR:-} ]]; then
    GUI_WORK=$GUI_WORK_DIR GUI_OWN_WORK=0
    rm -rf "$GUI_WORK"
    mkdir -p "$GUI_WORK"
  else
    # Paths below the work folder are typed into the file dialog, whose keyboard mapping
    # drops every character beyond ASCII, and some are read back from the screen, where a
    # longer path wraps elsewhere. So the folder is short, ASCII and of the same form
    # wherever the checkout lives.
    GUI_WORK=$(mktemp -d "/tmp/qv2-$GUI_NAME.XXXXXX") GUI_OWN_WORK=1
  fi
  # With no window manager the work area is the whole screen; the scale follows from it
  # and the design size that the launcher's layout names.
  read -r GUI_SC GUI_CW GUI_CH < <(awk -v w="$GUI_SW" -v h="$GUI_SH" '
    /DESIGN_W =/ { dw = $NF + 0 } /DESIGN_H =/ { dh = $NF + 0 }
    END {
      sw = w * 0.94 / dw; if (!(sw < 1.0)) sw = 1.0; sh = h * 0.88 / dh
      sc = (sh < sw) ? sh : sw
      printf "%.17g %d %d\n", sc, int(dw * sc + 0.5), int(sc * dh + 0.5) }' \
    "$GUI_SRC/src/presentation/layout.h")
  source "$GUI_SRC/scripts/winenv.sh"
  trap gui_cleanup EXIT
  # The work area follows the first screen a prefix's wineserver started on: one prefix
  # per screen size.
  QV2_OWN_DISPLAY=1 winenv_start "${GUI_PREFIX:-$GUI_BUILD/wine-$GUI_SIZE}" "$GUI_SIZE" || {
    echo "gui: could not start Wine"
    exit 1
  }
  gui_log "display $DISPLAY, prefix $WINEPREFIX, scale $GUI_SC, client ${GUI_CW}x$GUI_CH"
}

gui_cleanup() {
  local rc=$?
  if [[ -n $GUI_PID ]] && kill -0 "$GUI_PID" 2>/dev/null; then
    kill -CONT "$GUI_PID" 2>/dev/null
    kill "$GUI_PID" 2>/dev/null
    wait "$GUI_PID" 2>/dev/null
  fi
  GUI_PID=
  gui_released 5
  winenv_stop
  if [[ ${GUI_OWN_WORK:-0} == 1 && -d $GUI_WORK ]]; then
    # A failed check keeps what shows it (screenshots, logs, listings; not the discs).
    if ((GUI_FAILS)); then
      mkdir -p "$GUI_KEEP"
      (cd "$GUI_WORK" && find . -type f -size -4M -print0 | xargs -0 -r cp --parents -t "$GUI_KEEP")
    fi
    rm -rf "$GUI_WORK"
  fi
  return $rc
}

# The taskkill stand-in in the prefix's system folder, where the launcher runs taskkill
# from by its full path (Wine's own has no /T), with Wine told to load it rather than its
# builtin. It stops a tree as taskkill /T /F does, so later tests of the prefix lose nothing;
# every stop it makes is recorded in QV2_STANDIN_LOG.
gui_taskkill_standin() {
  cp "$GUI_BUILD/tools/taskkill-standin/taskkill.exe" "$WINEPREFIX/drive_c/windows/system32/taskkill.exe"
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v taskkill.exe /d native /f >/dev/null 2>&1
}

# gui_dist DIR [--demo]: a fresh distribution folder.
gui_dist() {
  rm -rf "$1"
  bash "$GUI_SRC/scripts/mkdist.sh" "$GUI_BUILD" "$1" ${2:-} || { gui_fail "mkdist failed"; return 1; }
}

# gui_launch DIR [ARG...]: starts the launcher in DIR with the arguments given (Windows
# paths); its output goes to $GUI_WORK/launcher-N.log.
gui_launch() {
  # When a prefix's last program has ended, its wineserver shuts the prefix down: the
  # desktop and the services are told to exit, and two seconds later whatever still runs
  # is killed with exit code 1. A launcher started in that moment ends without a window
  # or a line of output. So a start waits, for a while, until that server is gone (or
  # another program of the prefix keeps it running) whenever no launcher of this script
  # runs: after its last launcher, and at its first, since the previous test's programs
  # and a script's own `wine reg` have just ended.
  if [[ -z ${GUI_PID:-} ]] || ! kill -0 "$GUI_PID" 2>/dev/null; then
    timeout 60 wineserver -w 2>/dev/null
  fi
  GUI_N=$(( ${GUI_N:-0} + 1 ))
  GUI_LOG=$GUI_WORK/launcher-$GUI_N.log
  GUI_ARGS=("$@")
  # The launcher is started in its folder, as a player's click does, unless the folder is
  # too long to be a current folder (Z: and the path with its final backslash past 259
  # characters). Wine 8 then overruns a buffer in the new process ("could not open working
  # directory" with a garbled path): cmd.exe died of it, and a launcher once ended with
  # code 1 and no window. The launcher finds its folder from its own path, not this one;
  # Wine then gets the root (Z:\), which is short wherever the work folder lies.
  local cwd=$1 exe=./Quorvantel2.exe
  if (($(printf %s "$1" | iconv -f UTF-8 -t UTF-16LE | wc -c) / 2 + 3 > 259)); then
    cwd=/ exe=$1/Quorvantel2.exe
  fi
  (cd "$cwd" && exec wine "$exe" "${@:2}") >"$GUI_LOG" 2>&1 &
  GUI_PID=$!
  GUI_RC=
  GUI_WID=
  GUI_RELAUNCHED=
}

# gui_lost_start: the launcher has ended before it showed anything (GUI_RC is its code).
# Now and then, on a loaded machine, that end is Wine's and not the launcher's: the loader
# gives up on the program before it runs a line of it (nothing logged, code 1 or above 128),
# or one of the prefix's own services (winedevice.exe) crashes while the prefix starts and
# takes the start with it (only Wine's "wine: Unhandled ..." line, at an address outside the
# launcher). Such a start is made again, once for each start of a test, and 0 returned: a
# fault that lasts fails the second time too. The launcher itself never ends without its
# window or a message box, and its own crash stays on screen in Wine's "Program Error" box,
# so a wait for its window still fails.
gui_lost_start() {
  wait "$GUI_PID"
  GUI_RC=$?
  [[ -z ${GUI_RELAUNCHED:-} ]] || return 1
  if [[ -s $GUI_LOG ]]; then
    grep -qv '^wine: ' "$GUI_LOG" && return 1
    local a
    for a in $(sed -n 's/^wine: Unhandled .* at address \([0-9A-Fa-f]*\) .*/\1/p' "$GUI_LOG"); do
      gui_in_image "$a" && return 1
    done
    gui_log "a Wine service ended the start ($(head -c 200 "$GUI_LOG")); starting again"
  else
    gui_log "Wine ended the start without a window (code $GUI_RC); starting again"
  fi
  gui_launch "${GUI_ARGS[@]}"
  GUI_RELAUNCHED=1
}

# gui_in_image HEX: the address lies in Quorvantel2.exe as loaded at its preferred base
# (ImageBase and SizeOfImage of its PE32+ optional header).
gui_in_image() {
  local exe=$GUI_BUILD/Quorvantel2.exe pe base size
  pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  base=$(od -An -tu8 -j$((pe + 48)) -N8 "$exe" | tr -d ' ')
  size=$(od -An -tu4 -j$((pe + 80)) -N4 "$exe" | tr -d ' ')
  (( 16#$1 >= base && 16#$1 < base + size ))
}

# Prints "X Y W H" of an X window.
gui_geom_of() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Visible windows named exactly "Quorvantel 2", one "WID X Y W H" per line.
gui_named() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Quorvantel 2$' 2>/dev/null); do
    echo "$w $(gui_geom_of "$w")"
  done
}

# gui_window [SECONDS]: waits for the main window, told from a message box (which has the
# same title) by its size: the client area is exactly GUI_CW x GUI_CH; and for its first
# paint, which reaches the screen after the window is mapped.
gui_window() {
  local t=${1:-120} t0=$SECONDS line w x y ww wh
  while ((SECONDS - t0 < t)); do
    if [[ -z $GUI_WID ]]; then
      while read -r w x y ww wh; do
        [[ -n $w && $ww == "$GUI_CW" && $wh == "$GUI_CH" ]] || continue
        GUI_WID=$w GUI_X=$x GUI_Y=$y GUI_W=$ww GUI_H=$wh
      done < <(gui_named)
    fi
    if [[ -n $GUI_WID ]]; then
      gui_shot window
      gui_painted && return 0
    fi
    if ! kill -0 "$GUI_PID" 2>/dev/null; then
      gui_lost_start && continue
      gui_fail "the launcher ended before its window appeared (exit code $GUI_RC)"
      return 1
    fi
    sleep 0.1
  done
  gui_fail "no painted main window after ${t}s"
  return 1
}

gui_p() { awk -v v="$1" -v s="$GUI_SC" 'BEGIN { printf "%d\n", int(v * s + 0.5) }'; }

gui_move_du() {
  xdotool mousemove "$((GUI_X + $(gui_p "$1")))" "$((GUI_Y + $(gui_p "$2")))"
  sleep 0.2
}

gui_click_du() {
  gui_move_du "$1" "$2"
  xdotool click 1
}

# gui_key KEY: the key goes to the main window once it holds the keyboard focus.
gui_key() {
  local i
  for ((i = 0; i < 50; i++)); do
    xdotool windowfocus --sync "$GUI_WID" 2>/dev/null || xdotool windowfocus "$GUI_WID" 2>/dev/null
    [[ $(xdotool getwindowfocus 2>/dev/null) == "$GUI_WID" ]] && break
    sleep 0.2
  done
  sleep 0.1
  xdotool key "$1"
}

GUI_DIALOG_TITLE='^Select the \.gdi \(or track03\.bin\) of Quorvantel 2$'

gui_dialog_wait() {
  local t0=$SECONDS d
  while ((SECONDS - t0 < 120)); do
    d=$(xdotool search --onlyvisible --name "$GUI_DIALOG_TITLE" 2>/dev/null | head -1)
    if [[ -n $d ]]; then
      GUI_DLG=$d
      sleep 0.5  # the dialog fills its list and sets its focus
      return 0
    fi
    sleep 0.1
  done
  gui_fail "the file dialog did not open"
  return 1
}

# gui_dialog_open LINUX_PATH [nowait]: types the path as Wine sees it (Z:\...) and presses
# Return; then waits for the dialog to close unless told not to.
gui_dialog_open() {
  gui_dialog_type "$1" || return 1
  gui_dialog_return "${2:-}"
}

# gui_dialog_type LINUX_PATH: waits for the dialog and types the path into it.
gui_dialog_type() {
  local abs
  abs=$(realpath -ms "$1")
  gui_dialog_text "Z:${abs//\//\\}"
}

# gui_dialog_text TEXT: waits for the dialog and types TEXT as it is (a name relative to the
# folder the dialog shows, say). Wine's keyboard mapping drops characters beyond ASCII.
gui_dialog_text() {
  gui_dialog_wait || return 1
  xdotool windowfocus --sync "$GUI_DLG" 2>/dev/null || xdotool windowfocus "$GUI_DLG"
  sleep 0.2
  xdotool type --delay 5 "$1"
  sleep 0.2
}

# gui_dialog_return [nowait]: Return in the dialog, then waits for it to close unless told not to.
gui_dialog_return() {
  xdotool key Return
  [[ ${1:-} == nowait ]] || gui_dialog_gone
}

# gui_dialog_return_stopped: Return in the dialog with the launcher stopped (SIGSTOP), then
# lets it run in small steps, reading nothing from the screen, until the dialog has gone;
# the launcher is left stopped right after, before the job's first frames.
gui_dialog_return_stopped() {
  local i
  kill -STOP "$GUI_PID"
  gui_dialog_return nowait
  for ((i = 0; i < 1000; i++)); do
    xdotool search --onlyvisible --name "$GUI_DIALOG_TITLE" >/dev/null 2>&1 || return 0
    gui_step 0.005 || return 1
  done
  return 1
}

gui_dialog_cancel() {
  gui_dialog_wait || return 1
  xdotool windowfocus --sync "$GUI_DLG" 2>/dev/null || xdotool windowfocus "$GUI_DLG"
  sleep 0.2
  xdotool key Escape
  gui_dialog_gone
}

gui_dialog_gone() {
  local t0=$SECONDS
  while ((SECONDS - t0 < 120)); do
    xdotool search --onlyvisible --name "$GUI_DIALOG_TITLE" >/dev/null 2>&1 || { sleep 0.3; return 0; }
    sleep 0.1
  done
  gui_fail "the file dialog stayed open"
  return 1
}

# gui_shot NAME: the whole screen, plus its raw RGB bytes for fast pixel reads.
gui_shot() {
  GUI_SHOT=$GUI_WORK/$1.png
  import -window root "$GUI_SHOT"
  convert "$GUI_SHOT" -depth 8 "rgb:$GUI_SHOT.rgb"
}

# gui_painted: the client area of the last screenshot is no longer the blank of a window
# that has not painted yet: the background picture has many colours.
gui_painted() {
  local f=$GUI_WORK/painted.png
  gui_crop 0 0 "$GUI_CW" "$GUI_CH" "$f"
  convert "$f" -format '%[fx:standard_deviation > 0.02 ? 1 : 0]' info: | grep -q 1
}

gui_px() {
  od -An -tu1 -j $((($2 * GUI_SW + $1) * 3)) -N3 "$GUI_SHOT.rgb" | awk '{ printf "%d,%d,%d\n", $1, $2, $3 }'
}

gui_cpx() { gui_px $((GUI_X + $1)) $((GUI_Y + $2)); }

# gui_crop X Y W H OUT: a client region of the last screenshot.
gui_crop() { convert "$GUI_SHOT" -crop "$3x$4+$((GUI_X + $1))+$((GUI_Y + $2))" +repage "$5"; }

# gui_ocr X Y W H: light text on the dark panel, enlarged, grey and negated for tesseract.
gui_ocr() {
  command -v tesseract >/dev/null 2>&1 || { echo "(no tesseract)"; return 0; }
  local f=$GUI_WORK/ocr-$RANDOM
  gui_crop "$1" "$2" "$3" "$4" "$f.png"
  convert "$f.png" -resize 300% -colorspace Gray -negate "$f-in.png"
  tesseract "$f-in.png" - --psm 6 2>/dev/null | tr '\n' ' ' | tr -s ' '
  rm -f "$f.png" "$f-in.png"
}

gui_count_colour() {
  local f=$GUI_WORK/count-$RANDOM.png
  gui_crop "$1" "$2" "$3" "$4" "$f"
  convert "$f" -alpha off -fill black +opaque "rgb($5)" -fill white -opaque "rgb($5)" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
  rm -f "$f"
}

gui_cursor_tool() {
  GUI_XCURSOR=$GUI_BUILD/xcursor
  [[ -x $GUI_XCURSOR ]] || { gui_fail "no $GUI_XCURSOR (the build makes it)"; return 1; }
}

# gui_cursor: the cursor once it has stayed the same for a moment (Wine sets it when it has
# handled the pointer's last move).
gui_cursor() {
  gui_cursor_tool || return 1
  local a b i
  a=$("$GUI_XCURSOR")
  for ((i = 0; i < 50; i++)); do
    sleep 0.3
    b=$("$GUI_XCURSOR")
    [[ $a == "$b" ]] && break
    a=$b
  done
  echo "$a"
}

# gui_cursor_at X Y SIG [SECONDS]: the pointer moved over client pixel (X, Y) gets the
# cursor SIG within SECONDS (default 60). It first goes off the window, where X shows its
# own cursor, and waits for that, so that the cursor read afterwards is the one the
# launcher set for the new position; there it keeps moving a pixel and back.
gui_cursor_at() { # client pixel x y sig
  gui_cursor_tool || return 1
  local i
  xdotool mousemove 0 0
  for ((i = 0; i < 50; i++)); do
    [[ $("$GUI_XCURSOR") != "$3" ]] && break
    sleep 0.1
  done
  xdotool mousemove $((GUI_X + $1)) $((GUI_Y + $2))
  gui_cursor_becomes "$3" "${4:-60}" jiggle
}
gui_cursor_at_du() { gui_cursor_at "$(gui_p "$1")" "$(gui_p "$2")" "$3" "${4:-60}"; }

# gui_cursor_changed_from SIG: waits until the cursor is another than SIG, and prints it.
gui_cursor_changed_from() {
  local i c
  for ((i = 0; i < 150; i++)); do
    c=$(gui_cursor)
    [[ $c != "$1" ]] && break
    sleep 0.1
  done
  echo "$c"
}

# gui_cursors: GUI_ARROW and GUI_HAND, the launcher's two cursors, told by their changes:
# X's own cursor off the window turns into the arrow in the client area (design point
# 300, 700), and that into the hand over SELECT FILES. Wait for a disc or Ready first.
gui_cursors() {
  local off
  xdotool mousemove 0 0
  off=$(gui_cursor)
  gui_move_du 300 700
  GUI_ARROW=$(gui_cursor_changed_from "$off")
  gui_move_du 900 450
  GUI_HAND=$(gui_cursor_changed_from "$GUI_ARROW")
  [[ $GUI_HAND != "$GUI_ARROW" && $GUI_ARROW != "$off" ]]
}

# gui_cursor_becomes SIG [SECONDS [jiggle]]: waits until the X cursor is SIG (default 60 s);
# 1 after the time. The window sets its cursor when the pointer moves: with "jiggle" the pointer moves
# a pixel and back while it waits, so a change of the launcher's state shows too.
gui_cursor_becomes() {
  gui_cursor_tool || return 1
  local t=${2:-60} t0=$SECONDS
  while ((SECONDS - t0 < t)); do
    [[ $("$GUI_XCURSOR") == "$1" ]] && return 0
    if [[ ${3:-} == jiggle ]]; then
      xdotool mousemove_relative 1 0
      xdotool mousemove_relative -- -1 0
    fi
    sleep 0.1
  done
  return 1
}

# gui_drop FILE...: the files (Linux paths) dropped on the middle of the window through
# X drag and drop, as a file manager drops them; Wine turns that into the window's
# WM_DROPFILES. 1 when the window did not take the drop.
gui_drop() {
  local tool=$GUI_BUILD/xdnd
  [[ -x $tool ]] || { gui_fail "no $tool (the build makes it)"; return 1; }
  "$tool" "$GUI_WID" $((GUI_X + GUI_W / 2)) $((GUI_Y + GUI_H / 2)) "$@"
}

# gui_wait_exit [SECONDS]: GUI_RC is the launcher's exit code, or empty after the timeout.
gui_wait_exit() {
  local t=${1:-120} t0=$SECONDS
  while ((SECONDS - t0 < t)); do
    if ! kill -0 "$GUI_PID" 2>/dev/null; then
      wait "$GUI_PID"
      GUI_RC=$?
      GUI_PID=
      return 0
    fi
    sleep 0.1
  done
  gui_fail "the launcher did not end within ${t}s"
  # Ended here, so that the next start does not find its window.
  kill -CONT "$GUI_PID" 2>/dev/null
  kill -KILL "$GUI_PID" 2>/dev/null
  wait "$GUI_PID" 2>/dev/null
  GUI_RC= GUI_PID=
  return 1
}

# gui_hold DIR FILE: DIR/FILE (the place of a disc file in a distribution's disc/ folder)
# becomes a named pipe. Wine opens it at once, and the launcher's copy of a file of more
# than 64 KiB then stalls in its first write until the pipe is drained: the job stays in
# the middle of that file, with the window running, for as long as a test needs.
GUI_DRAINS=()
gui_hold() {
  mkdir -p "$(dirname "$1/$2")"
  rm -f "$1/$2"
  mkfifo "$1/$2"
}

# gui_held DIR FILE [SECONDS]: waits until the pipe is full, so the copy surely stalls in it
# (default 5 minutes: the copy may first verify and copy a large part of a disc).
gui_held() {
  python3 - "$1/$2" "${3:-300}" <<'EOF'
import fcntl, os, struct, sys, termios, time
path, end = sys.argv[1], time.time() + float(sys.argv[2])
fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
size = fcntl.fcntl(fd, 1032)  # F_GETPIPE_SZ
while time.time() < end:
    if struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0] >= size:
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
EOF
}

# gui_release DIR FILE OUT: drains the pipe into OUT in the background, which lets the copy
# go on; the drain ends when the launcher has closed the file.
gui_release() {
  cat "$1/$2" >"$3" &
  GUI_DRAINS+=($!)
}

# gui_released [SECONDS]: waits for every drain to end (default 5 minutes: the launcher
# closes a file when its copy is done); 1 when one did not.
gui_released() {
  local p t0 ok=0
  for p in "${GUI_DRAINS[@]}"; do
    for ((t0 = SECONDS; SECONDS - t0 < ${1:-300}; )); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$p" 2>/dev/null && { kill "$p" 2>/dev/null; ok=1; }
    wait "$p" 2>/dev/null
  done
  GUI_DRAINS=()
  return $ok
}

# gui_listing TRACK: the listing that a data track calls for, read from the track itself:
# the volume line from its descriptor, then "%7u %10u %s" (address, size, path) for each
# file in the order of the directory records, depth first.
gui_listing() {
  python3 - "$1" <<'EOF'
import struct, sys
f = open(sys.argv[1], "rb")
f.seek(37648 + 1)
size, off = (2352, 16) if f.read(5) == b"CD001" else (2048, 0)
def sec(lba, n=1):
    out = b""
    for i in range(n):
        f.seek((lba + i - 45000) * size + off)
        out += f.read(2048)
    return out
pvd = sec(45016)
label = pvd[40:72].rstrip(b" \0").decode()
date = pvd[813:829].split(b"\0")[0].decode()
print("VOLUME %s | created %s" % (label, date))
def walk(lba, length, prefix):
    data = sec(lba, (length + 2047) // 2048)
    p = 0
    while p < length:
        n = data[p]
        if n == 0:
            p = p // 2048 * 2048 + 2048
            continue
        rec = data[p:p + n]
        p += n
        ext, dlen = struct.unpack_from("<I", rec, 2)[0], struct.unpack_from("<I", rec, 10)[0]
        ident = rec[33:33 + rec[32]]
        if ident in (b"\0", b"\1"):
            continue
        path = (prefix + "/" if prefix else "") + ident.split(b";")[0].decode()
        if rec[25] & 2:
            walk(ext, dlen, path)
        else:
            print("%7u %10u %s" % (ext, dlen, path))
root = pvd[156:190]
walk(struct.unpack_from("<I", root, 2)[0], struct.unpack_from("<I", root, 10)[0], "")
EOF
}

# gui_hold_pick TRACK [FRACTION]: the path of a file of the track to hold, never the last
# one: the first file of more than 256 KiB whose copy starts at FRACTION (default 0.3) of
# the track's bytes or later; failing that, the first of more than 64 KiB.
gui_hold_pick() {
  gui_listing "$1" | python3 -c '
import sys
rows = [l.split(None, 2) for l in sys.stdin.read().splitlines()[1:]][:-1]
total = sum(int(r[1]) for r in rows)
done, late, early = 0, None, None
for lba, size, path in rows:
    if late is None and int(size) > 262144 and done >= float(sys.argv[1]) * total:
        late = path
    if early is None and int(size) > 65536:
        early = path
    done += int(size)
print(late or early or "")
' "${2:-0.3}"
}

gui_fail() {
  GUI_FAILS=$((GUI_FAILS + 1))
  echo "FAIL: $*"
  if [[ -d ${GUI_WORK:-} ]]; then
    local keep
    keep=$(gui_kept_dir)/fail-$GUI_FAILS.png
    mkdir -p "${keep%/*}"
    [[ -n ${DISPLAY:-} ]] && import -window root "$keep" 2>/dev/null && echo "  screenshot: $keep"
    [[ -n ${GUI_LOG:-} ]] && echo "  launcher log: $(gui_kept_dir)${GUI_LOG#"$GUI_WORK"}"
  fi
}

# gui_check DESCRIPTION COMMAND...: runs the command; a failure is recorded. With
# GUI_QUIET=1 only failures are printed.
gui_check() {
  local what=$1
  shift
  if "$@"; then
    [[ ${GUI_QUIET:-} == 1 ]] || echo "ok: $what"
  else
    gui_fail "$what"
    return 1
  fi
}

# Where the artifacts of a failed check are kept.
gui_kept_dir() { if [[ ${GUI_OWN_WORK:-0} == 1 ]]; then echo "$GUI_KEEP"; else echo "$GUI_WORK"; fi; }

gui_done() {
  if ((GUI_FAILS)); then
    echo "$GUI_NAME: $GUI_FAILS check(s) failed; artifacts in $(gui_kept_dir)"
    exit 1
  fi
  echo "$GUI_NAME: all checks passed"
  exit 0
}

# GUI_DEEP: the disc path of the deep file that gui_sampledisc adds with DEEP set.
GUI_DEEP=DATA/LEVELS_AND_STAGES_0001/TEXTURES_HIGH_DETAIL/WORLD_MAP_TEXTURES.BIN

# gui_sampledisc DIR [PAD_MB [FOLDERS [DEEP]]]: a sample data track DIR/track03.bin (2048-byte sectors at
# disc address 45000, label QUORVANTEL_2) whose 1ST_READ.BIN has the default release
# digest, with PAD_MB megabytes of further files so that an extraction lasts a while, and
# DIR/disc.gdi describing it.
gui_sampledisc() {
  local dir=$1 pad=${2:-0} root=$1/root i
  mkdir -p "$root/DATA"
  # A file with a long path (GUI_DEEP), needing the longer names of ISO level 2.
  if [[ -n ${4:-} ]]; then
    mkdir -p "$root/${GUI_DEEP%/*}"
    head -c 1048576 /dev/zero | tr '\0' 'D' >"$root/$GUI_DEEP"
  fi
  "$GUI_BUILD/sampledisc" --boot "$root/1ST_READ.BIN" || { gui_fail "sampledisc --boot failed"; return 1; }
  # Many small folders make the verification's directory walk last long enough to be seen;
  # they sort after DATA, so the big files are copied first.
  python3 -c '
import os, sys
for d in range(int(sys.argv[2])):
    os.mkdir(os.path.join(sys.argv[1], "Z%04d" % d))
    for f in range(2):
        open(os.path.join(sys.argv[1], "Z%04d" % d, "F%d.BIN" % f), "wb").close()
' "$root" "${3:-0}"
  for ((i = 1; i <= pad / 8; i++)); do
    # Part i is 8 MiB of the byte 64 + i.
    head -c $((8 << 20)) /dev/zero | tr '\0' "$(printf '\\%03o' $((64 + i)))" >"$root/DATA/PART$i.BIN"
  done
  echo "sample disc" >"$root/README.TXT"
  genisoimage -quiet -iso-level 2 -C 0,45000 -V QUORVANTEL_2 -o "$dir/track03.bin" "$root" 2>/dev/null ||
    { gui_fail "genisoimage failed"; return 1; }
  rm -rf "$root"
  printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 2048 track03.bin 0\r\n' >"$dir/disc.gdi"
}

# gui_template RAW W H OUT: the .raw image scaled to W x H as a PNG (area averaging).
gui_template() {
  local w h
  read -r w h < <(od -An -td4 -j4 -N8 "$1")
  tail -c +13 "$1" | convert -size "${w}x$h" -depth 8 bgra:- -filter box -resize "$2x$3!" \
    -alpha off "$4"
}

# gui_raw_size RAW: "W H" of a .raw image.
gui_raw_size() { od -An -td4 -j4 -N8 "$1" | awk '{ print $1, $2 }'; }

# Scaled size of an image side at this screen's scale (as the launcher scales its images).
gui_p_img() { gui_p "$1"; }

# gui_button RAW X_DU Y_DU [OTHER_RAW]: the opaque middle of the image scaled to this
# screen is found on the screen exactly at the button corner (X_DU, Y_DU) (searched within
# 4 pixels around it), and matches better there than OTHER_RAW would (say, PLAY enabled
# against PLAY disabled). Prints what it found.
gui_button() {
  local raw=$1 w h sw sh cx cy cw ch bx by m=4 out off rm ro other=${4:-} t=$GUI_WORK/btn
  read -r w h < <(gui_raw_size "$raw")
  sw=$(gui_p_img "$w") sh=$(gui_p_img "$h")
  gui_template "$raw" "$sw" "$sh" "$t-full.png"
  cx=$((sw / 4)) cy=$((sh / 4)) cw=$((sw / 2)) ch=$((sh / 2))
  convert "$t-full.png" -crop "${cw}x$ch+$cx+$cy" +repage "$t-tmpl.png"
  bx=$(gui_p "$2") by=$(gui_p "$3")
  gui_crop $((bx + cx - m)) $((by + cy - m)) $((cw + 2 * m)) $((ch + 2 * m)) "$t-region.png"
  out=$(compare -metric RMSE -subimage-search "$t-region.png" "$t-tmpl.png" null: 2>&1)
  off=${out##*@ } rm=${out#*(}
  rm=${rm%%)*}
  echo "  $(basename "$raw"): best match at offset $off (expected $m,$m), RMSE $rm"
  [[ $off == "$m,$m" ]] || return 1
  awk -v r="$rm" 'BEGIN { exit !(r < 0.06) }' || return 1
  [[ -n $other ]] || return 0
  gui_template "$other" "$sw" "$sh" "$t-other-full.png"
  convert "$t-other-full.png" -crop "${cw}x$ch+$cx+$cy" +repage "$t-other.png"
  gui_crop $((bx + cx)) $((by + cy)) "$cw" "$ch" "$t-here.png"
  ro=$(compare -metric RMSE "$t-here.png" "$t-other.png" null: 2>&1)
  ro=${ro#*(}
  ro=${ro%%)*}
  echo "  $(basename "$other") at the same place: RMSE $ro"
  awk -v a="$rm" -v b="$ro" 'BEGIN { exit !(a < b) }'
}

# The status panel's text rectangle in client pixels: "X Y W H".
gui_status_rect() {
  local x0 y0 x1 y1 i8 i12
  x0=$(gui_p 700) y0=$(gui_p 528) x1=$(gui_p 1262) y1=$(gui_p 640) i8=$(gui_p 8) i12=$(gui_p 12)
  echo "$((x0 + i12)) $((y0 + i8)) $((x1 - x0 - 2 * i12)) $((y1 - y0 - 2 * i8))"
}

# gui_status: the status text by OCR; gui_status_style: "error", "normal" or "none" by the
# colours of its pixels (255,140,120 for a failure, white otherwise).
gui_status() { gui_ocr $(gui_status_rect); }
gui_status_style() {
  local white err
  white=$(gui_count_colour $(gui_status_rect) 255,255,255)
  err=$(gui_count_colour $(gui_status_rect) 255,140,120)
  if ((err > 20 && white == 0)); then echo error
  elif ((white > 20 && err == 0)); then echo normal
  else echo "none ($white white, $err error-coloured pixels)"; fi
}

# gui_wait_status PATTERN [SECONDS]: waits until the status text matches (grep -E).
gui_wait_status() {
  local t=${2:-120} t0=$SECONDS
  while ((SECONDS - t0 < t)); do
    gui_shot status
    GUI_TEXT=$(gui_status)
    grep -Eq "$1" <<<"$GUI_TEXT" && return 0
    sleep 0.3
  done
  return 1
}

# gui_freeze_job [MAX_PERCENT [extracting]]: lets the launcher run in short slices until a frame shows
# a running extraction ("VERIFYING DISC..." or "EXTRACTING GAME...  N%" with N at most
# MAX_PERCENT), and leaves it stopped (SIGSTOP) there: input sent now is handled right
# after `kill -CONT $GUI_PID`, before any timer tick can end the job. GUI_TEXT holds the
# title. With "extracting", verification frames do not count. Returns 1 (the launcher
# running) when no such frame came.
gui_freeze_job() {
  local max=${1:-90} i x0 y0 x1 i8 i12 i44
  x0=$(gui_p 700) y0=$(gui_p 528) x1=$(gui_p 1262) i8=$(gui_p 8) i12=$(gui_p 12) i44=$(gui_p 44)
  for ((i = 0; i < 200; i++)); do
    kill -STOP "$GUI_PID" 2>/dev/null || return 1
    gui_shot frozen
    GUI_TEXT=$(gui_ocr $((x0 + i12)) $((y0 + i8)) $((x1 - x0 - 2 * i12)) $((i44 - i8)))
    if [[ $GUI_TEXT == *VERIFYING* && ${2:-} != extracting ]]; then return 0; fi
    if [[ $GUI_TEXT =~ EXTRACTING.*\ ([0-9]+)% ]] && ((BASH_REMATCH[1] <= max)); then return 0; fi
    kill -CONT "$GUI_PID"
    sleep 0.03
  done
  return 1
}

# The job layout in client pixels (panel corners and insets each converted by itself):
# GUI_BL GUI_BT GUI_BR GUI_BB the bar's frame, GUI_FL the fill's left edge, GUI_IW its
# inner width, GUI_BOT the fill's bottom, GUI_MID the band boundary; GUI_TITLE_RECT the
# title line and GUI_LINE2_RECT the second line as "X Y W H".
gui_job_geometry() {
  local x0 y0 x1 y1 i4 i8 i12 i44 i48 i78 i82
  x0=$(gui_p 700) y0=$(gui_p 528) x1=$(gui_p 1262) y1=$(gui_p 640)
  i4=$(gui_p 4) i8=$(gui_p 8) i12=$(gui_p 12) i44=$(gui_p 44) i48=$(gui_p 48) i78=$(gui_p 78)
  i82=$(gui_p 82)
  GUI_BL=$((x0 + i12)) GUI_BT=$((y0 + i48)) GUI_BR=$((x1 - i12)) GUI_BB=$((y0 + i78))
  GUI_FL=$((GUI_BL + 3)) GUI_BOT=$((GUI_BB - 3)) GUI_MID=$(((GUI_BT + GUI_BB) / 2))
  GUI_IW=$((GUI_BR - GUI_BL - 6))
  GUI_TITLE_RECT="$((x0 + i12)) $((y0 + i8)) $((x1 - x0 - 2 * i12)) $((i44 - i8))"
  GUI_LINE2_RECT="$((x0 + i12)) $((y0 + i82)) $((x1 - x0 - 2 * i12)) $((y1 - i4 - y0 - i82))"
}

# gui_title, gui_line2: the title line and the second line of the job layout in the last
# screenshot, by OCR.
gui_title() {
  [[ -n ${GUI_TITLE_RECT:-} ]] || gui_job_geometry
  gui_ocr $GUI_TITLE_RECT
}
gui_line2() {
  [[ -n ${GUI_LINE2_RECT:-} ]] || gui_job_geometry
  gui_ocr $GUI_LINE2_RECT
}

# gui_job_frame: the last screenshot shows the job layout: the bar's outline (255,200,30,
# 2 pixels wide) crosses the middle of its left side.
gui_job_frame() {
  [[ -n ${GUI_BL:-} ]] || gui_job_geometry
  local x
  for ((x = GUI_BL - 2; x <= GUI_BL + 1; x++)); do
    [[ $(gui_cpx $x $GUI_MID) == 255,200,30 ]] && return 0
  done
  return 1
}

# gui_fill: the filled width of the bar in the last screenshot, counted along the lower
# band (240,140,0), which the stripes never cover.
gui_fill() {
  [[ -n ${GUI_FL:-} ]] || gui_job_geometry
  python3 -c 'import sys
sw, x, y, n = (int(v) for v in sys.argv[2:])
with open(sys.argv[1], "rb") as f:
    f.seek((y * sw + x) * 3)
    row = f.read(n * 3)
k = 0
while k < len(row) // 3 and row[3 * k:3 * k + 3] == bytes((240, 140, 0)):
    k += 1
print(k)' "$GUI_SHOT.rgb" "$GUI_SW" $((GUI_X + GUI_FL)) $((GUI_Y + GUI_BOT - 1)) $((GUI_IW + 1))
}

# gui_like EXPECTED TEXT [MIN]: TEXT (read by OCR) is the expected text, within OCR noise:
# spaces are ignored and the similarity ratio of the rest (difflib, 0 to 1) must reach MIN
# (default 0.9). A different sentence of similar length scores far lower. A short text
# (30 characters or fewer), where one wrong character is a wrong text, must be exact.
# Prints the ratio.
gui_like() {
  python3 - "$1" "$2" "${3:-0.9}" <<'PY'
import difflib, sys
want, got, need = sys.argv[1], sys.argv[2], float(sys.argv[3])
norm = lambda s: "".join(s.split())
if len(norm(want)) <= 30:
    need = 1.0
r = difflib.SequenceMatcher(None, norm(want), norm(got), autojunk=False).ratio()
print("  similarity %.3f (at least %.2f): '%s'" % (r, need, " ".join(got.split())))
sys.exit(0 if r >= need else 1)
PY
}

# gui_step SECONDS: lets the stopped launcher run for that long and stops it again. The wait
# is bash's own (no program is started for it, which on a busy machine took a second a
# step), so a slice of a few milliseconds is that long. When a busy machine has not run the
# launcher at all in that time (its threads' run time, /proc/PID/task/*/schedstat, has not
# grown), it runs on until it has, for at most a second: each step moves it on.
gui_step() {
  local c0 k
  [[ -n ${GUI_SLEEP_FD:-} ]] || exec {GUI_SLEEP_FD}<> <(:)
  gui_cpu
  c0=$GUI_CPU
  kill -CONT "$GUI_PID" 2>/dev/null || return 1
  read -r -t "$1" -u "$GUI_SLEEP_FD"
  for ((k = 0; k < 200; k++)); do
    gui_cpu
    ((GUI_CPU > c0)) && break
    read -r -t 0.005 -u "$GUI_SLEEP_FD"
  done
  kill -STOP "$GUI_PID" 2>/dev/null
}

# gui_cpu: GUI_CPU is the launcher's run time so far in nanoseconds, all its threads.
gui_cpu() {
  local f a s=0
  for f in /proc/"$GUI_PID"/task/*/schedstat; do
    read -r a _ 2>/dev/null <"$f" && s=$((s + a))
  done
  GUI_CPU=$s
}
