#!/usr/bin/env bash
# The whole road from the other dump forms players keep: a CHD made by chdman from the
# disc's .gdi set, chosen in the dialog; and the archival .cue/.bin set of the same disc in
# a folder whose name is not ASCII, dropped on the window. Each extracts the same files,
# IP.BIN and listing as the bare track, launcher.ini names what a later start opens (the
# .chd; the .cue's data track file), and the build script is given that file's folder.
# A larger CHD (workers), whose hunks the worker threads decode ahead of the copy, keeps the
# window painting the extraction as it goes, and Escape there ends the launcher.
#   bash dumps_test.sh WIN_BUILD_DIR SOURCE_DIR [chd|cue|workers]
# Each form is a whole road: CTest runs one test per form (the line below), each within its
# own time; without a form both are walked in turn.
# ctest cases: chd cue workers
set -u
BUILD=$1 SRC=$2 FORMS=${3:-chd cue workers}
source "$SRC/tests/support/gui.sh"
gui_init "e2e-dumps${3:+-$3}" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1
command -v chdman >/dev/null || { gui_fail "chdman is missing (mame-tools)"; gui_done; }

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --folders 0 --big-mb 8
NFILES=$(find "$DISC/tree" -type f | wc -l)
SETS=$W/sets
QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" "$DISC/track03.bin" "$SETS" --chd disc gdi "" >/dev/null ||
  gui_fail "discset"
CUEDIR="$W/Jogos Ω/dump"
mkdir -p "$(dirname "$CUEDIR")"
mv "$SETS/cue" "$CUEDIR"
CUE="$CUEDIR/Quorvantel 2 (USA).cue"
CUETRACK="$CUEDIR/Quorvantel 2 (USA) (Track 3).bin"

# --- The CHD, chosen in the dialog.
chd_form() {
  D=$W/dist-chd
  gui_dist "$D" --demo
  gui_launch "$D"
  gui_window || gui_done
  E2E_TAG=chd
  e2e_hold "$D" "$DISC/track03.bin"
  e2e_road "$SETS/disc.chd"
  echo "chd:$E2E_SEQ"
  gui_check "chd: the extraction was shown" test "$E2E_NEXT" -ge 1
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  e2e_check_ini "$D" "$SETS/disc.chd"
  e2e_check_build "$D" "$SETS"
  gui_key Escape
  gui_wait_exit && gui_check "chd: exit code 1 after Escape" test "$GUI_RC" = 1
}

# --- The .cue set in a folder beyond ASCII, dropped on the window.
cue_form() {
  D=$W/dist-cue
  gui_dist "$D" --demo
  gui_launch "$D"
  gui_window || gui_done
  E2E_TAG=cue
  e2e_hold "$D" "$DISC/track03.bin"
  gui_check "cue: the window takes the dropped sheet" gui_drop "$CUE"
  if gui_check "cue: the copy runs (held at $E2E_HOLD_FILE)" gui_held "$D/disc" "$E2E_HOLD_FILE"; then
    gui_shot cue-extracting
    gui_check "cue: 'EXTRACTING GAME...  N%' while the copy runs ('$(gui_title)')" \
      grep -q EXTRACTING <<<"$(gui_title)"
  fi
  gui_release "$D/disc" "$E2E_HOLD_FILE" "$GUI_WORK/held.bin"
  gui_shot frame
  E2E_SEQ=
  e2e_watch_build
  e2e_unhold
  echo "cue:$E2E_SEQ"
  e2e_end_text "$E2E_READY_BUILT" normal
  e2e_check_disc "$D" "$DISC"
  e2e_check_ini "$D" "$CUETRACK"
  e2e_check_build "$D" "$CUEDIR"
  e2e_play "$NFILES"
}

# --- A CHD of a 40 MB disc (chdman's default codecs), read through the hunk workers. The
# copy's largest file is a named pipe drained at about 300 KB/s, so the extraction lasts
# while the workers decode ahead of the copy; the window must paint it going on (three
# different percentages in the title), then Escape ends the launcher with exit code 1.
workers_form() {
  local big=$W/bigdisc sets=$W/bigsets pcts= p t0 hold
  e2e_disc "$big" --folders 0 --big-mb 40
  QV2_SAMPLEDISC="$GUI_BUILD/sampledisc" bash "$GUI_SRC/tests/support/discset.sh" "$big/track03.bin" "$sets" --chd disc gdi "" >/dev/null ||
    gui_fail "discset"
  hold=$(gui_listing "$big/track03.bin" | python3 -c '
import sys
rows = [l.split(None, 2) for l in sys.stdin.read().splitlines()[1:]]
print(max(rows, key=lambda r: int(r[1]))[2] if rows else "")')
  [[ -n $hold ]] || { gui_fail "workers: no file to hold"; return; }
  D=$W/dist-workers
  gui_dist "$D" --demo
  gui_hold "$D/disc" "$hold"
  gui_launch "$D"
  gui_window || gui_done
  gui_click_du 900 450
  gui_dialog_open "$sets/disc.chd" nowait
  if gui_check "workers: the copy reaches the held file $hold" gui_held "$D/disc" "$hold"; then
    python3 - "$D/disc/$hold" <<'PY' &
import sys, time
with open(sys.argv[1], "rb") as f:
    while f.read(16 << 10):
        time.sleep(0.05)
PY
    GUI_DRAINS+=($!)
    for ((t0 = SECONDS; SECONDS - t0 < 240; )); do
      gui_shot workers-extracting
      p=$(gui_title | grep -Eo '[0-9]+ ?%' | tr -d ' %' | head -1)
      [[ -n $p && " $pcts " != *" $p "* ]] && pcts="$pcts $p"
      (($(wc -w <<<"$pcts") >= 3)) && break
      kill -0 "${GUI_DRAINS[-1]}" 2>/dev/null || break
    done
    gui_check "workers: the window painted the extraction going on (percentages:$pcts)" \
      test "$(wc -w <<<"$pcts")" -ge 3
    gui_check "workers: still extracting ('$(gui_title)')" grep -q EXTRACTING <<<"$(gui_title)"
    gui_key Escape
    gui_wait_exit && gui_check "workers: Escape while extracting gives exit code 1" test "$GUI_RC" = 1
  fi
  gui_check "workers: the held file was closed" gui_released
  gui_check "workers: no launcher.ini after the Escape" test ! -e "$D/launcher.ini"
}

for form in $FORMS; do
  case $form in
    chd) chd_form ;;
    cue) cue_form ;;
    workers) workers_form ;;
    *) gui_fail "no dump form '$form'" ;;
  esac
done
gui_done
