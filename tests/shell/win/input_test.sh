#!/usr/bin/env bash
# Input and the SELECT FILES flow, driven as a person would: the cursor over the buttons
# and exactly at their edges, a cancelled dialog, the three refusals of the flow and the
# worker's own failure in the error colour, clicks and the cursor during an extraction, the
# end of an extraction chosen through a .gdi, and closing during an extraction.
#   bash input_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
gui_init input "$BUILD" "$SRC" 1366x768

W=$(realpath -m "$GUI_WORK")
D=$W/dist
gui_dist "$D"
A=$D/launcher/assets
# The project's sample disc (raw 2352-byte sectors) with about 200 MB, so that the checks
# during the extraction have time; its files also as a folder tree to compare with.
[[ -x $GUI_BUILD/sampledisc ]] || { gui_fail "no sampledisc in $GUI_BUILD"; gui_done; }
"$GUI_BUILD/sampledisc" "$W/sd" --big-mb 192 --tree "$W/tree" >/dev/null || gui_fail "sampledisc"
rm -rf "$W/sd/2048"
mv "$W/sd/disc.gdi" "$W/sd/DISC.GDI"
NFILES=$(find "$W/tree" -type f | wc -l)

# Pixel edges of the hit regions at this scale: the first pixel whose design value is at
# least the left/top edge, and the last one whose value is below the right/bottom edge.
read -r SL SR ST SB < <(awk -v s="$GUI_SC" 'BEGIN {
  x = 0; while (x / s < 714) x++; l = x
  while ((x + 1) / s < 1250) x++; r = x
  y = 0; while (y / s < 399) y++; t = y
  while ((y + 1) / s < 514) y++; b = y
  print l, r, t, b }')

# cursor_is X Y SIG: the pointer moved to client pixel (X, Y) gets the cursor SIG. The
# checks alternate between the hand and the arrow, so a cursor left from the position
# before never passes for the new one.
cursor_is() {
  xdotool mousemove $((GUI_X + $1)) $((GUI_Y + $2))
  gui_cursor_becomes "$3"
}

# no_dialog: every click before has been handled and none opened the file dialog: the
# hand over SELECT FILES shows that the window takes input again (a dialog would have
# disabled it), and no dialog is on the screen.
no_dialog() {
  gui_cursor_at "$MX" "$MY" "$hand" 120 &&
    ! xdotool search --onlyvisible --name "$GUI_DIALOG_TITLE" >/dev/null 2>&1
}

gui_launch "$D"
gui_window || gui_done
gui_shot start
START_TEXT=$(gui_status)

# --- Cursor while waiting for a disc.
MY=$(((ST + SB) / 2)) MX=$(((SL + SR) / 2))
gui_check "waiting: the hand over SELECT FILES, the arrow beside it" gui_cursors
arrow=$GUI_ARROW hand=$GUI_HAND
gui_check "waiting: the arrow over the disabled PLAY" cursor_is "$(gui_p 900)" "$(gui_p 280)" "$arrow"
gui_check "edge: x $SL (design >= 714) is inside" cursor_is $SL $MY "$hand"
gui_check "edge: x $((SL - 1)) is outside" cursor_is $((SL - 1)) $MY "$arrow"
gui_check "edge: x $SR is inside" cursor_is $SR $MY "$hand"
gui_check "edge: x $((SR + 1)) (design >= 1250) is outside" cursor_is $((SR + 1)) $MY "$arrow"
gui_check "edge: y $ST (design >= 399) is inside" cursor_is $MX $ST "$hand"
gui_check "edge: y $((ST - 1)) is outside" cursor_is $MX $((ST - 1)) "$arrow"
gui_check "edge: y $SB is inside" cursor_is $MX $SB "$hand"
gui_check "edge: y $((SB + 1)) (design >= 514) is outside" cursor_is $MX $((SB + 1)) "$arrow"

# --- Clicks that do nothing: the background, the disabled PLAY, just right of SELECT FILES.
xdotool mousemove $((GUI_X + SR + 1)) $((GUI_Y + MY)) click 1
gui_click_du 300 700
gui_click_du 900 280
gui_check "clicks beside the buttons open no dialog" no_dialog

# --- A cancelled dialog changes nothing.
gui_click_du 900 450
gui_dialog_cancel
# The pointer where it was for the first screenshot, and the window taking input again.
cursor_is 20 20 "$arrow"
unchanged() {
  gui_shot cancelled
  test "$(compare -metric AE "$GUI_WORK/start.png" "$GUI_SHOT" null: 2>&1)" = 0
}
for ((t0 = SECONDS; SECONDS - t0 < 60; )); do unchanged && break; sleep 0.2; done
gui_check "cancelled dialog: the screen is unchanged" unchanged
gui_check "cancelled dialog: no launcher.ini, no out/" test ! -e "$D/launcher.ini" -a ! -e "$D/out"

# --- Refusals of the flow, each in the error colour with PLAY disabled.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$W/unreadable.gdi"
printf '2\r\n1 0 4 2352 track01.bin 0\r\n2 45000 0 2352 track03.bin 0\r\n' >"$W/nodata.gdi"
printf '1\n3 45000 4 2352 track03.iso 0\n' >"$W/iso.gdi"
echo x >"$W/track03.iso"
echo x >"$W/game.bin"
mkdir -p "$W/bad"
echo "not a disc" >"$W/bad/track03.bin"

# refused FILE PATTERN NAME
refused() {
  gui_click_du 900 450
  gui_dialog_open "$1" || return
  gui_wait_status "$2"
  local style
  style=$(gui_status_style)
  gui_check "$3: '$GUI_TEXT'" grep -Eq "$2" <<<"$GUI_TEXT"
  gui_check "$3: shown as a failure ($style)" test "$style" = error
  gui_check "$3: PLAY disabled" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
}
refused "$W/unreadable.gdi" "Could not open the .gdi file" "a .gdi that cannot be opened"
refused "$W/nodata.gdi" "has no data track \(LBA 45000\)" "a .gdi without a data track"
refused "$W/iso.gdi" "must be named track03.bin" "a .gdi naming track03.iso"
refused "$W/game.bin" "must be named track03.bin" "a file not named track03.bin"
refused "$W/bad/track03.bin" "does not look like the data track" "a track03.bin that is no disc (the worker's failure)"
gui_check "no launcher.ini after the refusals" test ! -e "$D/launcher.ini"

# --- A disc chosen through its .gdi (capital letters). A file in the middle of the disc is
# held (a named pipe in its place), so the job surely runs while the checks are made.
HOLD=$(gui_hold_pick "$W/sd/track03.bin")
gui_hold "$D/disc" "$HOLD"
gui_click_du 900 450
gui_dialog_open "$W/sd/DISC.GDI" nowait
gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"
gui_shot during
GUI_TEXT=$(gui_title)
gui_check "during the job: the job's frame ('$GUI_TEXT')" gui_job_frame
gui_check "during the job ('$GUI_TEXT'): the arrow over SELECT FILES" gui_cursor_at $((MX + 3)) $MY "$arrow"
gui_check "during the job: the arrow over PLAY" gui_cursor_at "$(gui_p 900)" "$(gui_p 280)" "$arrow"
xdotool mousemove $((GUI_X + MX)) $((GUI_Y + MY)) click 1
gui_release "$D/disc" "$HOLD" "$W/held.bin"
for ((t0 = SECONDS; SECONDS - t0 < 300; )); do
  [[ -f $D/launcher.ini ]] && break
  sleep 0.1
done
gui_check "the held file was closed" gui_released
# The click during the job opened no dialog: once the job has ended the window takes
# input and no dialog is open.
gui_check "a click on SELECT FILES during the job opened no dialog" no_dialog
rm -f "$D/disc/$HOLD"
mv "$W/held.bin" "$D/disc/$HOLD"
track="Z:${W//\//\\}\\sd\\track03.bin"
gui_check "launcher.ini names the track next to the .gdi" \
  test "$(cat "$D/launcher.ini" 2>/dev/null)" = "$(printf 'ok=1\ntrack=%s' "$track")"
gui_check "the listing and IP.BIN are there" test -s "$D/out/disc_filelist.txt" -a -s "$D/disc/IP.BIN"
gui_check "every disc file extracted as it is on the disc" \
  test -z "$(diff -rq "$W/tree" "$D/disc" 2>&1 | grep -v "^Only in $D/disc: IP.BIN$")"
gui_key Escape
gui_wait_exit && gui_check "exit code 1 after closing" test "$GUI_RC" = 1

# --- Closing during a second extraction over the first: the worker is cancelled, exit 1,
# and launcher.ini no longer claims the extraction whose files were being overwritten. The
# Escape comes while the copy is held in a file; the file is then let go, and the worker
# stops before the next one.
rm -rf "$D/out"
gui_hold "$D/disc" "$HOLD"
gui_launch "$D"
gui_window || gui_done
# The saved state is usable, so the start-up builds, and fails without a build script.
for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
  gui_shot restart
  [[ $(gui_status_style) == error ]] && break
  sleep 0.2
done
gui_check "restart: the saved state is still claimed before the new extraction" grep -q '^ok=1$' "$D/launcher.ini"
gui_click_du 900 450
gui_dialog_open "$W/sd/track03.bin" nowait
if gui_check "the copy reaches the held file" gui_held "$D/disc" "$HOLD"; then
  gui_shot closing
  GUI_TEXT=$(gui_title)
  gui_key Escape
  t0=$SECONDS
  gui_release "$D/disc" "$HOLD" /dev/null
  gui_wait_exit && gui_check "closed during the extraction ('$GUI_TEXT'): exit code 1" test "$GUI_RC" = 1
  # How long the close took depends on the machine's load, so it is only shown.
  echo "  closed $((SECONDS - t0)) s after the Escape"
  gui_check "closed during the extraction: launcher.ini no longer claims an extraction" \
    test ! -e "$D/launcher.ini"
  gui_check "closed during the extraction: the copy stopped after the held file" \
    test "$(tail -n 1 "$D/out/disc_filelist.txt" | cut -c20-)" = "$HOLD"
fi
gui_done
