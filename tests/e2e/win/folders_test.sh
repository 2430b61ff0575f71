#!/usr/bin/env bash
# The real launcher (demo distribution) where paths and disks are hard on it:
#  - run from a folder whose name is not ASCII, and from one of 228 characters (the disc's
#    deepest file then lies past 300): it starts and shows its window, extracts a sample
#    disc, writes launcher.ini with the track's path, builds the demo game and is Ready;
#    the next start finds the saved state;
#  - run from a folder past 260 characters: the same up to the build, which cannot start
#    there (a process's current folder is limited to 260 characters), so the launcher
#    says the folder's path is too long, at the end of the extraction and again at the
#    next start (not that run.bat is missing; and it does not hand Wine such a folder);
#  - with a destination that cannot take the files: disc read-only (the failure text in
#    the failure colour, the earlier launcher.ini withdrawn since the new extraction had
#    begun to write, the listing closed with whole lines and every listed file complete);
#    disc on a file system too small for the disc (refused before any write with the
#    megabytes needed and free, launcher.ini kept).
# The read-only and full destinations are mounts (we run as root, so permission bits would
# not stop a write); where mounting is not allowed those two parts are skipped.
#   bash folders_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# Each folder is a whole road: CTest runs one test per case (the line below), each within
# its own time; without CASE all are walked in turn.
# ctest cases: unicode near260 past260 readonly full
set -u
BUILD=$1 SRC=$2
CASES=${3:-$(sed -n 's/^# ctest cases: *//p' "$0")}
source "$SRC/tests/support/gui.sh"
gui_init "folders${3:+-$3}" "$BUILD" "$SRC" 1366x768
# A mount made below must not outlive the test, whatever ends it.
MOUNTED=
trap '[[ -n $MOUNTED ]] && umount "$MOUNTED"; gui_cleanup' EXIT
export QV2_DEMO_FAST=1

# The sample disc, with 8 MB more for the full disk, and a small one whose deepest file
# lies 71 characters below its root.
S=$(realpath -m "$GUI_WORK/sample")
mkdir -p "$S"
gui_sampledisc "$S" 8 || gui_done
DEEP=$(realpath -m "$GUI_WORK/deep")
deep=DATA/LEVELS_AND_STAGES_0001/TEXTURES_HIGH_DETAIL/WORLD_MAP_TEXTURES.BIN
mkdir -p "$DEEP/root/${deep%/*}"
"$GUI_BUILD/sampledisc" --boot "$DEEP/root/1ST_READ.BIN" || { gui_fail "sampledisc --boot failed"; gui_done; }
head -c 300000 /dev/urandom >"$DEEP/root/$deep"
genisoimage -quiet -iso-level 2 -C 0,45000 -V QUORVANTEL_2 -o "$DEEP/track03.bin" "$DEEP/root" 2>/dev/null ||
  { gui_fail "genisoimage failed"; gui_done; }
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 2048 track03.bin 0\r\n' >"$DEEP/disc.gdi"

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

READY='Game ready! Click PLAY'
READY_AGAIN='Game ready. Click PLAY'
NO_START='Could not start the build: the game folder.s path is too long'

# good_run NAME DIST [END [AGAIN]]: the road from a fresh distribution in DIST through the
# extraction of the deep sample disc to the status END (default: Ready), then a second
# start to AGAIN.
good_run() {
  local name=$1 D=$2 want=${3:-$READY} again=${4:-$READY_AGAIN} text
  local wtrack="Z:${DEEP//\//\\}\\track03.bin"
  gui_dist "$D" --demo || return
  gui_log "$name: launcher folder of ${#D} characters: $D"
  gui_launch "$D"
  gui_window || return
  gui_shot "$name-start"
  text=$(gui_status)
  gui_check "$name: starts waiting for a disc ('$text')" grep -q "SELECT FILES and choose" <<<"$text"
  gui_click_du 900 450
  gui_dialog_open "$DEEP/disc.gdi" || return
  if gui_wait_status "$want" 600; then
    echo "ok: $name: after the extraction: '$GUI_TEXT'"
  else
    gui_fail "$name: after the extraction: '$GUI_TEXT', not '$want'"
  fi
  gui_check "$name: launcher.ini holds the track" test "$(cat "$D/launcher.ini")" = "$(printf 'ok=1\ntrack=%s' "$wtrack")"
  gui_check "$name: IP.BIN and 1ST_READ.BIN extracted" test -s "$D/disc/IP.BIN" -a -s "$D/disc/1ST_READ.BIN"
  gui_check "$name: listing of whole lines" test "$(listing_lines "$D/out/disc_filelist.txt")" -gt 1
  gui_check "$name: every listed file complete" listed_complete "$D"
  gui_check "$name: the deepest file whole" cmp -s "$D/disc/$deep" "$DEEP/root/$deep"
  gui_key Escape
  gui_wait_exit && gui_check "$name: closing gives exit code 1" test "$GUI_RC" = 1
  gui_launch "$D"
  gui_window || return
  if gui_wait_status "$again"; then
    echo "ok: $name: the next start: '$GUI_TEXT'"
  else
    gui_fail "$name: the next start: '$GUI_TEXT', not '$again'"
  fi
  gui_key Escape
  gui_wait_exit
}

# A folder of LEN characters below the work folder, in parts of 60.
folder_of() {
  local f=$GUI_WORK/$2
  while ((${#f} + 61 < $1)); do f+=/$(printf 'q%.0s' $(seq 1 60)); done
  while ((${#f} < $1)); do f+=q; done
  echo "$f"
}


# bad_run NAME MOUNT_FLAGS MOUNT_OPTS TEXT_PATTERN: a destination that fails the copy.
bad_run() {
  local name=$1 flags=$2 opts=$3 want=$4 D=$GUI_WORK/$1 before style text
  gui_dist "$D" --demo || return
  mkdir -p "$D/disc"
  if ! mount -t tmpfs -o "$flags,$opts" qv2 "$D/disc" 2>/dev/null; then
    echo "skipped: $name (cannot mount a tmpfs here)"
    return
  fi
  MOUNTED=$D/disc
  # A saved state from before, which must not outlive the new extraction's first write.
  printf 'ok=1\ntrack=Z:\\earlier\\track03.bin\n' >"$D/launcher.ini"
  gui_launch "$D"
  if gui_window; then
    gui_click_du 900 450
    gui_dialog_open "$S/disc.gdi"
    if gui_wait_status "$want" 600; then
      echo "ok: $name: '$GUI_TEXT'"
      style=$(gui_status_style)
      gui_check "$name: shown as a failure ($style)" test "$style" = error
    else
      gui_fail "$name: status '$GUI_TEXT' does not match '$want'"
    fi
    if [[ $name == readonly ]]; then
      gui_check "$name: the earlier launcher.ini withdrawn" test ! -e "$D/launcher.ini"
      gui_check "$name: listing of whole lines" test "$(listing_lines "$D/out/disc_filelist.txt")" -ge 1
      gui_check "$name: every listed file complete" listed_complete "$D"
    else
      gui_check "$name: nothing written, the earlier launcher.ini kept" \
        test -z "$(ls -A "$D/disc")" -a ! -e "$D/out/disc_filelist.txt" -a -e "$D/launcher.ini"
    fi
    gui_key Escape
    gui_wait_exit
  fi
  umount "$D/disc" && MOUNTED=
}

for c in $CASES; do
  case $c in
    unicode) good_run unicode "$GUI_WORK/Jogo Ünïcødé 日本 диск" ;;
    near260) good_run near260 "$(folder_of 228 near)" ;;
    past260) good_run past260 "$(folder_of 300 past)" "$NO_START" "$NO_START" ;;
    readonly) bad_run readonly ro size=64m 'Could not write to the destination folder' ;;
    full) bad_run full rw size=1m 'Not enough free space for the extraction: it needs [0-9]+ MB, the destination folder.s drive has 1 MB free' ;;
    *) gui_fail "no case '$c'" ;;
  esac
done

gui_done
