#!/usr/bin/env bash
# The real launcher (demo distribution) where paths and disks are hard on it:
#  - run from a folder whose name is not ASCII, and from one whose path is past 260
#    characters: it starts and shows its window, extracts a sample disc, writes
#    launcher.ini with the track's path, builds the demo game and is Ready; the next start
#    finds the saved state;
#  - with a destination that cannot take the files (disc read-only; disc on a full file
#    system): the exact failure text in the failure colour, launcher.ini untouched, the
#    listing closed with whole lines and every listed file complete.
# The read-only and full destinations are mounts (we run as root, so permission bits would
# not stop a write); where mounting is not allowed those two parts are skipped.
#   bash folders_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
[[ -f $SRC/tests/support/gui.sh && -f $BUILD/Quorvantel2.exe ]] || { echo "no launcher window in this tree; skipped"; exit 77; }
source "$SRC/tests/support/gui.sh"
gui_init folders "$BUILD" "$SRC" 1366x768
export QV2_DEMO_FAST=1

S=$(realpath -m "$GUI_WORK/sample")
mkdir -p "$S"
gui_sampledisc "$S" 8 || gui_done
WTRACK="Z:${S//\//\\}\\track03.bin"

# Whole lines only: the file ends with a line feed; prints the number of lines.
listing_lines() {
  [[ -s $1 && $(tail -c 1 "$1" | od -An -tx1 | tr -d ' ') == 0a ]] || { echo -1; return; }
  wc -l <"$1"
}

# Every file line of the listing names a file of exactly the listed size under DIST/disc.
listed_complete() {
  local dist=$1 lba size path bad=0
  while read -r lba size path; do
    [[ $lba == VOLUME ]] && continue
    [[ $(stat -c %s "$dist/disc/$path" 2>/dev/null) == "$size" ]] || { echo "  incomplete: $path"; bad=1; }
  done <"$dist/out/disc_filelist.txt"
  return $bad
}

# good_run NAME DIST: the whole road from a fresh distribution in DIST to Ready and back.
good_run() {
  local name=$1 D=$2 text
  gui_dist "$D" --demo || return
  gui_log "$name: launcher folder of ${#D} characters: $D"
  gui_launch "$D"
  gui_window || return
  gui_shot "$name-start"
  text=$(gui_status)
  gui_check "$name: starts waiting for a disc ('$text')" grep -q "SELECT FILES and choose" <<<"$text"
  gui_click_du 900 450
  gui_dialog_open "$S/disc.gdi" || return
  if gui_wait_status 'Game ready' 120; then
    echo "ok: $name: extracted and built ('$GUI_TEXT')"
  else
    gui_fail "$name: not Ready after the extraction and build ('$GUI_TEXT')"
  fi
  gui_check "$name: launcher.ini holds the track" test "$(cat "$D/launcher.ini")" = "$(printf 'ok=1\ntrack=%s' "$WTRACK")"
  gui_check "$name: IP.BIN and 1ST_READ.BIN extracted" test -s "$D/disc/IP.BIN" -a -s "$D/disc/1ST_READ.BIN"
  gui_check "$name: listing of whole lines" test "$(listing_lines "$D/out/disc_filelist.txt")" -gt 1
  gui_check "$name: every listed file complete" listed_complete "$D"
  gui_key Escape
  gui_wait_exit 15 && gui_check "$name: closing gives exit code 1" test "$GUI_RC" = 1
  # The next start goes straight to Ready.
  gui_launch "$D"
  gui_window || return
  gui_shot "$name-again"
  text=$(gui_status)
  gui_check "$name: the next start is Ready ('$text')" grep -q "Game ready" <<<"$text"
  gui_key Escape
  gui_wait_exit 15
}

good_run unicode "$GUI_WORK/Jogo Ünïcødé 日本 диск"

LONG=$GUI_WORK/long
while ((${#LONG} < 290)); do LONG+=/$(printf 'q%.0s' $(seq 1 60)); done
good_run long "$LONG/Quorvantel 2"

# bad_run NAME MOUNT_FLAGS MOUNT_OPTS TEXT_PATTERN: a destination that fails the copy.
bad_run() {
  local name=$1 flags=$2 opts=$3 want=$4 D=$GUI_WORK/$1 before style text
  gui_dist "$D" --demo || return
  mkdir -p "$D/disc"
  if ! mount -t tmpfs -o "$flags,$opts" qv2 "$D/disc" 2>/dev/null; then
    echo "skipped: $name (cannot mount a tmpfs here)"
    return
  fi
  # A saved state from before, which no failure may touch.
  printf 'ok=1\ntrack=Z:\\earlier\\track03.bin\n' >"$D/launcher.ini"
  before=$(md5sum <"$D/launcher.ini")
  gui_launch "$D"
  if gui_window; then
    gui_click_du 900 450
    gui_dialog_open "$S/disc.gdi"
    if gui_wait_status "$want" 60; then
      echo "ok: $name: '$GUI_TEXT'"
      style=$(gui_status_style)
      gui_check "$name: shown as a failure ($style)" test "$style" = error
    else
      gui_fail "$name: status '$GUI_TEXT' does not match '$want'"
    fi
    gui_check "$name: launcher.ini untouched" test "$(md5sum <"$D/launcher.ini")" = "$before"
    gui_check "$name: listing of whole lines" test "$(listing_lines "$D/out/disc_filelist.txt")" -ge 1
    gui_check "$name: every listed file complete" listed_complete "$D"
    gui_key Escape
    gui_wait_exit 15
  fi
  umount "$D/disc"
}

bad_run readonly ro size=1m 'Could not write to the destination folder'
bad_run full rw size=1m 'Write error \(disk full'

gui_done
