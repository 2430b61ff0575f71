#!/usr/bin/env bash
# A dump inside an archive, with the real exe: a zipped .gdi set chosen in the dialog shows
# "UNPACKING ARCHIVE...  N%" with the member and its megabytes while its track is unpacked,
# and Escape there ends the launcher with the unpack folder gone and nothing saved; a
# 7-zipped .cue set goes the whole road to Ready, launcher.ini naming the archive; the next
# start goes straight to Ready, and a start after the archive changed waits for a disc.
# A self-extracting zip (sfx) is chosen by its .exe name and goes the whole road too. A 7z
# whose block the LZMA2 workers decode (workers) keeps the window painting the unpacking as
# it goes, and Escape there leaves nothing unpacked.
#   bash archive_test.sh WIN_BUILD_DIR SOURCE_DIR [zip|7z|sfx|workers]
# Each archive form is a test of its own in CTest (the line below), so that each has the
# whole time; without a form both are walked in turn.
# ctest cases: zip 7z sfx workers
set -u
BUILD=$1 SRC=$2 FORMS=${3:-zip 7z sfx workers}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-archive${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1
command -v 7z >/dev/null || { gui_fail "7z is missing (p7zip-full)"; gui_done; }

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --folders 0 --big-mb 8
SETS=$W/sets
QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" "$DISC/track03.bin" "$SETS" >/dev/null || gui_fail "discset"

# --- The zipped .gdi set: its track is held while it is unpacked (a named pipe where the
# launcher writes it), so the unpacking frame is read and Escape comes during it.
zip_form() {
  (cd "$SETS/gdi" && zip -q -r "$W/set.zip" .) || gui_fail "zip"
  D=$W/dist-zip
  gui_dist "$D" --demo
  gui_hold "$D/disc_import.tmp" track03.bin
  gui_launch "$D"
  gui_window || gui_done
  gui_click_du 900 450
  gui_dialog_open "$W/set.zip"
  if gui_check "zip: the track is being unpacked" gui_held "$D/disc_import.tmp" track03.bin; then
    gui_shot unpacking
    title=$(gui_title) line=$(gui_line2)
    gui_check "zip: the title reads 'UNPACKING ARCHIVE...  N%' ('$title')" \
      grep -Eq 'UNPACKING ARCHIVE.*[0-9]+ ?%' <<<"$title"
    mb=$(( $(stat -c %s "$SETS/gdi/track03.bin") >> 20 ))
    gui_check "zip: the second line names the member and its megabytes ('$line')" \
      grep -Eq "track[0O]3\\.bin.*\\(0 ?/ ?$mb MB\\)" <<<"$line"
    gui_key Escape
    gui_release "$D/disc_import.tmp" track03.bin /dev/null
    gui_wait_exit && gui_check "zip: Escape while unpacking gives exit code 1" test "$GUI_RC" = 1
  fi
  gui_released
  # Wine deletes no named pipe: the test's own stays, everything the launcher unpacked is gone.
  gui_check "zip: nothing unpacked is left" \
    test -z "$(find "$D/disc_import.tmp" -mindepth 1 ! -name track03.bin 2>/dev/null)"
  rm -rf "$D/disc_import.tmp"
  gui_check "zip: no launcher.ini, nothing extracted" test ! -e "$D/launcher.ini" -a ! -e "$D/disc"
}

# --- The 7-zipped .cue set, the whole road.
sevenzip_form() {
  (cd "$SETS/cue" && 7z a -bd "$W/set.7z" . >/dev/null) || gui_fail "7z"
  D=$W/dist-7z
  gui_dist "$D" --demo
  # What a launcher that was ended while unpacking left behind goes at the next start.
  mkdir -p "$D/disc_import.tmp/sub"
  echo left >"$D/disc_import.tmp/sub/track03.bin"
  gui_launch "$D"
  gui_window || gui_done
  gui_check "a leftover unpack folder is gone at start-up" test ! -e "$D/disc_import.tmp"
  # The copy after the unpacking is held at a file, so that its frames are read at any speed.
  e2e_hold "$D" "$DISC/track03.bin"
  E2E_TAG=7z
  e2e_road "$W/set.7z"
  echo "7z:$E2E_SEQ"
  gui_check "7z: the archive was unpacked, then verified and extracted" \
    grep -q "UNPACKING.*EXTRACTING" <<<"$E2E_SEQ"
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  gui_check "7z: launcher.ini names the archive with its size and time" test "$(cat "$D/launcher.ini")" = \
    "$(printf 'ok=1\ntrack=%s\nstamp=%s %s' "$(e2e_win "$W/set.7z")" "$(stat -c %s "$W/set.7z")" "$(stat -c %Y "$W/set.7z")")"
  gui_check "7z: the unpack folder is gone" test ! -e "$D/disc_import.tmp"
  gui_key Escape
  gui_wait_exit

  # --- The next start finds the archive as it was: Ready.
  gui_launch "$D"
  gui_window || gui_done
  gui_wait_status "Game ready"
  e2e_end_text "$E2E_READY_START" normal
  gui_key Escape
  gui_wait_exit

  # --- The archive changed (another download of the same name): waiting for a disc.
  touch -d '2 days ago' "$W/set.7z"
  gui_launch "$D"
  gui_window || gui_done
  gui_wait_status "SELECT FILES and choose"
  e2e_end_text "$E2E_WAITING_SHOWN" normal
  gui_key Escape
  gui_wait_exit && gui_check "exit code 1 after Escape" test "$GUI_RC" = 1
}

# --- A self-extracting zip of the .gdi set (a program in front, its offsets adjusted by
# zip -A), chosen by its .exe name: known by its end record, unpacked and extracted.
sfx_form() {
  D=$W/dist-sfx
  gui_dist "$D" --demo
  (cd "$SETS/gdi" && zip -q -r "$W/sfx.zip" .) || gui_fail "zip"
  { head -c 60000 "$GUI_BUILD/Quorvantel2.exe" && cat "$W/sfx.zip"; } >"$W/set.exe" && zip -q -A "$W/set.exe" ||
    gui_fail "zip -A"
  gui_launch "$D"
  gui_window || gui_done
  e2e_hold "$D" "$DISC/track03.bin"
  E2E_TAG=sfx
  e2e_road "$W/set.exe"
  echo "sfx:$E2E_SEQ"
  gui_check "sfx: the self-extractor was unpacked, then verified and extracted" \
    grep -q "UNPACKING.*EXTRACTING" <<<"$E2E_SEQ"
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  gui_check "sfx: the unpack folder is gone" test ! -e "$D/disc_import.tmp"
  gui_key Escape
  gui_wait_exit
}

# --- A 7z of a set whose track's block is decoded on the worker threads: 7z -mx1 -mmt=on
# writes runs that reset the dictionary, and the block is past the size the workers take.
# The unpacked track is a named pipe drained at a few MB/s, so the unpacking lasts while the
# workers decode ahead of it; the window must paint it going on (the title's percentage
# seen to change from frame to frame), then Escape ends the launcher with nothing left.
workers_form() {
  local big=$W/bigdisc sets=$W/bigsets pcts= p t0 resets
  e2e_disc "$big" --folders 0 --big-mb 40
  QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" "$big/track03.bin" "$sets" >/dev/null ||
    gui_fail "discset"
  (cd "$sets/gdi" && 7z a -bd -mx1 -mmt=on "$W/big.7z" . >/dev/null) || gui_fail "7z"
  resets=$(python3 "$GUI_SRC/bench/lzma2_chunks.py" "$W/big.7z" | sed -n 's/.* \([0-9]*\) with a dictionary reset.*/\1/p' | sort -n | tail -1)
  gui_check "workers: the track's block has runs for the workers (${resets:-no} resets)" test "${resets:-0}" -gt 4
  D=$W/dist-workers
  gui_dist "$D" --demo
  gui_hold "$D/disc_import.tmp" track03.bin
  gui_launch "$D"
  gui_window || gui_done
  gui_click_du 900 450
  gui_dialog_open "$W/big.7z"
  if gui_check "workers: the track is being unpacked" gui_held "$D/disc_import.tmp" track03.bin; then
    python3 - "$D/disc_import.tmp/track03.bin" <<'PY' &
import sys, time
with open(sys.argv[1], "rb") as f:
    while f.read(128 << 10):
        time.sleep(0.05)
PY
    GUI_DRAINS+=($!)
    # Frames until three different percentages were painted (a bound only for a launcher
    # that never paints again).
    for ((t0 = SECONDS; SECONDS - t0 < 240; )); do
      gui_shot workers-unpacking
      p=$(gui_title | grep -Eo '[0-9]+ ?%' | tr -d ' %' | head -1)
      [[ -n $p && " $pcts " != *" $p "* ]] && pcts="$pcts $p"
      (($(wc -w <<<"$pcts") >= 3)) && break
      kill -0 "${GUI_DRAINS[-1]}" 2>/dev/null || break
    done
    gui_check "workers: the window painted the unpacking going on (percentages:$pcts)" \
      test "$(wc -w <<<"$pcts")" -ge 3
    gui_check "workers: still unpacking ('$(gui_title)')" grep -q UNPACKING <<<"$(gui_title)"
    gui_key Escape
    gui_wait_exit && gui_check "workers: Escape while unpacking gives exit code 1" test "$GUI_RC" = 1
  fi
  gui_released
  gui_check "workers: nothing unpacked is left" \
    test -z "$(find "$D/disc_import.tmp" -mindepth 1 ! -name track03.bin 2>/dev/null)"
  rm -rf "$D/disc_import.tmp"
  gui_check "workers: no launcher.ini, nothing extracted" test ! -e "$D/launcher.ini" -a ! -e "$D/disc"
}

for form in $FORMS; do
  case $form in
    zip) zip_form ;;
    7z) sevenzip_form ;;
    sfx) sfx_form ;;
    workers) workers_form ;;
    *) gui_fail "no archive form '$form'" ;;
  esac
done
gui_done
