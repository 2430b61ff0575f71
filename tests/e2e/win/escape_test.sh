#!/usr/bin/env bash
# Escape in the middle of the road, in a fresh demo distribution. During the extraction:
# exit code 1, "Cancelled." kept nowhere, no launcher.ini, and what was copied stays: IP.BIN
# and every file the listing names, each complete, nothing else; the next start waits for
# a disc. Then, after a whole extraction, during the build: the stop command names the
# build's own process (as Wine lists it), runs hidden, and the build's process tree is
# gone: its log stops, no game appears; exit code 1.
# (input_test.sh covers the exit code and the missing launcher.ini of a close
# during an extraction; startup_test.sh a close during a build at start-up.)
#   bash escape_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
gui_init e2e-escape "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL QV2_DEMO_FAST

W=$(realpath -m "$GUI_WORK")
DISC=$W/disc
e2e_disc "$DISC" --big-mb 96 --folders 0
NFILES=$(find "$DISC/tree" -type f | wc -l)
e2e_listing "$DISC/track03.bin" >"$W/listing.full"
D=$W/dist
gui_dist "$D" --demo
# Wine's taskkill has no /T: the stand-in in the system folder records the stop command and
# ends the tree.
gui_taskkill_standin
export QV2_STANDIN_LOG
QV2_STANDIN_LOG=$(e2e_win "$W/taskkill.log")

# --- Escape during the extraction, while the copy is held in a file a third into the disc
# (a named pipe in its place); the file is then let go and the worker stops after it.
HOLD=$(gui_hold_pick "$DISC/track03.bin")
gui_hold "$D/disc" "$HOLD"
gui_launch "$D"
gui_window || gui_done
gui_click_du 900 450
gui_dialog_open "$DISC/disc.gdi" nowait
if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
  gui_shot escape-extracting
  GUI_TEXT=$(gui_title)
  gui_check "the extraction is under way ('$GUI_TEXT')" grep -q EXTRACTING <<<"$GUI_TEXT"
  gui_key Escape
  gui_release "$D/disc" "$HOLD" "$W/held.bin"
  gui_wait_exit && gui_check "Escape during the extraction ('$GUI_TEXT'): exit code 1" test "$GUI_RC" = 1
fi
gui_check "the held file was closed" gui_released
rm -f "$D/disc/$HOLD"
mv "$W/held.bin" "$D/disc/$HOLD"
gui_check "no launcher.ini after the Escape" test ! -e "$D/launcher.ini"
gui_check "'Cancelled.' is kept in no file the launcher wrote" \
  test -z "$(grep -rl --exclude=Quorvantel2.exe --exclude-dir=disc --exclude-dir=launcher Cancelled "$D")"
gui_check "the copy stopped after the held file ($(($(wc -l <"$D/out/disc_filelist.txt") - 1)) of $NFILES files listed)" \
  test "$(tail -n 1 "$D/out/disc_filelist.txt" | cut -c20-)" = "$HOLD"
gui_check "the listing so far is the start of the whole listing" \
  test "$(cat "$D/out/disc_filelist.txt")" = "$(head -n "$(wc -l <"$D/out/disc_filelist.txt")" "$W/listing.full")"
gui_check "IP.BIN kept" cmp -s "$DISC/ip.bin" "$D/disc/IP.BIN"
# Every listed file is there in full; no other file was begun.
kept() {
  local path bad=0
  while read -r path; do
    cmp -s "$DISC/tree/$path" "$D/disc/$path" || { echo "  $path differs"; bad=1; }
  done < <(sed 1d "$D/out/disc_filelist.txt" | cut -c20-)
  [[ $(cd "$D/disc" && find . -type f ! -name IP.BIN | cut -c3- | LC_ALL=C sort) == \
    "$(sed 1d "$D/out/disc_filelist.txt" | cut -c20- | LC_ALL=C sort)" ]] || { echo "  unlisted files"; bad=1; }
  return $bad
}
gui_check "the listed files are kept whole, and only they" kept

# The build waits at its first step (QV2_DEMO_STEP names a folder where no "go" comes)
# until the Escape, at any speed.
mkdir -p "$W/step"
export QV2_DEMO_STEP
QV2_DEMO_STEP=$(e2e_win "$W/step")
gui_launch "$D"
unset QV2_DEMO_STEP
gui_window || gui_done
gui_shot after-cancel
e2e_end_text "$E2E_WAITING_SHOWN" normal

# --- The same disc again, whole this time; then Escape during its build.
gui_click_du 900 450
gui_dialog_open "$DISC/disc.gdi" nowait
# The build's first line, and its frame on the screen.
for ((t0 = SECONDS; SECONDS - t0 < 600; )); do
  grep -q 'Gerando' "$D/build.log" 2>/dev/null && break
  sleep 0.2
done
for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
  gui_shot escape-building
  GUI_TEXT=$(gui_title)
  gui_job_frame && (($(e2e_label "$GUI_TEXT" | cut -d' ' -f1) >= 0)) && break
  sleep 0.3
done
gui_check "the build runs ('$GUI_TEXT')" test "$(e2e_label "$GUI_TEXT" | cut -d' ' -f1)" -ge 0
# The build's process as Wine lists it: the cmd.exe right under the launcher in the tree
# of "info proc", whose child marker "\_" stands where its parent's name begins.
lacks_link() { ! grep -q "ligando qv2.exe" "$D/build.log"; }
build_pid() {
  winedbg --command "info proc" 2>/dev/null | python3 -c '
import re, sys
at = None
for line in sys.stdin:
    m = re.match(r"^.([0-9a-f]{8}) +[0-9]+ +", line)
    if not m:
        continue
    if "Quorvantel2.exe" in line:
        at = line.index(chr(39))
    elif at is not None and line.find("\\_ " + chr(39) + "cmd.exe") == at:
        print(int(m.group(1), 16))
        break
'
}
BPID=$(build_pid)
gui_check "Wine lists the build's cmd.exe under the launcher (pid ${BPID:-none})" test -n "$BPID"
rm -f "$W/taskkill.log"
gui_key Escape
gui_wait_exit && gui_check "Escape during the build: exit code 1" test "$GUI_RC" = 1
# The launcher waits a few seconds for taskkill, which may outlast that on a busy machine:
# its log is read once the line is there.
for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
  log=$(tr -d '\r' <"$W/taskkill.log" 2>/dev/null)
  [[ $log =~ window=[01] ]] && break
  sleep 0.2
done
gui_check "the stop command names the build's process: '$log'" \
  grep -qF "cmd=\"C:\\windows\\system32\\taskkill.exe\" /PID $BPID /T /F|" <<<"$log"
gui_check "the stop command ran once, hidden" test "$(grep -c 'window=0' <<<"$log")" = 1
# Nothing of the build runs on, so its log can grow no further; it never reached the link.
left_of_build() { winedbg --command "info proc" 2>/dev/null | grep -E "'(cmd|ping|conhost|Quorvantel2)\.exe'"; }
for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
  left=$(left_of_build)
  [[ -z $left ]] && break
  sleep 0.2
done
gui_check "no process of the build is left ('$left')" test -z "$left"
gui_check "the build stopped before its end" lacks_link
gui_check "no game was made" test ! -e "$D/qv2.exe"
e2e_check_ini "$D" "$DISC/track03.bin"
e2e_check_disc "$D" "$DISC"
gui_done
