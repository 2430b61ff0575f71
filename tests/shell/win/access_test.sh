#!/usr/bin/env bash
# What a screen reader in another process finds in the launcher's window, read with
# tools/accprobe (MSAA, as Narrator and NVDA reach it), with the real exe:
#   states  the client's children (Play, Select files, the status panel): names, roles,
#           states, default actions, the focus, in each state of the launcher: waiting
#           for a disc, extracting (held in a file), building (held at a step), Ready, and
#           after a refused disc; the default action of Select files opens the dialog, of
#           a locked Play it fails, and nothing can be pressed during a job
#   events  a hook out of context (for every process, filtered by window) hears the focus
#           move with Tab and Shift+Tab, the buttons' states change, and the status
#           announced at most once for each ten of the extraction's percentage, each build
#           step and the end; the same hook for the launcher's process alone, skipping its
#           own, hears nothing under Wine 8 (shown, not checked)
#   bash access_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# ctest cases: states events
set -u
BUILD=$1 SRC=$2 CASE=${3:-states}
source "$SRC/tests/support/gui.sh"
gui_init "access-$CASE" "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
source "$SRC/tests/shell/win/focus.sh"
export QV2_DEMO_FAST=1
unset QV2_DEMO_FAIL

W=$(realpath -m "$GUI_WORK")
D=$W/dist
source "$SRC/tests/shell/win/reader.sh"
BUILD_LINE='Building the game from your disc. The first time takes a few minutes - please wait.'

case $CASE in
  states)
    e2e_disc "$W/disc" --folders 0
    mkdir -p "$W/label-tree"
    "$GUI_BUILD/sampledisc" --boot "$W/label-tree/1ST_READ.BIN"
    e2e_iso "$W/label-tree" "$W/label" OTHER_GAME
    gui_dist "$D" --demo
    focus_held_build
    gui_launch "$D"
    gui_window || gui_done
    gui_key Up # the window in front; the focus stays on Select files (PLAY is locked)
    tree
    gui_check "waiting: the client" child_is 0 10 "$(hex $FOCUSABLE)" "Quorvantel 2" ""
    gui_check "waiting: Play locked, without an action" child_is 1 43 "$(hex $UNAVAILABLE)" Play ""
    gui_check "waiting: Select files focusable and focused" \
      child_is 2 43 "$(hex $((FOCUSABLE | FOCUSED)))" "Select files" Press
    gui_check "waiting: the status panel reads the waiting text" \
      child_is 3 41 "$(hex $READONLY)" "$E2E_WAITING_SHOWN" ""
    gui_check "waiting: the focus is on Select files" focus_is 2
    gui_check "waiting: the keys are named" test "$(field 1 key) $(field 2 key)" = "Enter Ctrl+O"
    hr=$(reader_do Play)
    gui_check "waiting: Play's default action fails ($hr)" test -n "$hr" -a "$hr" != 0x00000000
    gui_check "waiting: and opens no dialog" focus_no_dialog
    hr=$(reader_do "Select files")
    gui_check "waiting: Select files' default action succeeds ($hr)" test "$hr" = 0x00000000
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    if gui_check "waiting: Select files' default action opens the dialog" gui_dialog_wait; then
      gui_dialog_open "$W/disc/disc.gdi" nowait
    fi
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      tree
      gui_check "extracting: Play locked" child_is 1 43 "$(hex $UNAVAILABLE)" Play ""
      gui_check "extracting: Select files locked" child_is 2 43 "$(hex $UNAVAILABLE)" "Select files" ""
      gui_check "extracting: the panel's name is the title with its percentage" \
        grep -Eq '^EXTRACTING GAME\.\.\.  [0-9]+%$' <<<"$(field 3 name)"
      gui_check "extracting: its value the file and the counts" \
        grep -Eq "^$HOLD   \([0-9]+ / [0-9]+ MB\)\$" <<<"$(field 3 value)"
      gui_check "extracting: the focus on no element" focus_is 0
      hr=$(reader_do "Select files")
      gui_check "extracting: Select files' default action fails ($hr)" test -n "$hr" -a "$hr" != 0x00000000
      gui_release "$D/disc" "$HOLD" "$W/held.bin"
      # The build stops at its first step, the copy once ended.
      for ((t0 = SECONDS; SECONDS - t0 < 300; )); do
        tree >/dev/null
        [[ $(field 3 name) == *%* && $(field 3 value) == "$BUILD_LINE" ]] && break
        sleep 0.5
      done
      tree
      gui_check "building: the panel's name is the step with its percentage" \
        grep -Eq '^[A-Z .()]+  [0-9]+%$' <<<"$(field 3 name)"
      gui_check "building: its value the build's sentence" test "$(field 3 value)" = "$BUILD_LINE"
      gui_check "building: both buttons locked" \
        test "$(field 1 state) $(field 2 state)" = "$(hex $UNAVAILABLE) $(hex $UNAVAILABLE)"
      (while [[ ! -e $STEP/end ]]; do [[ -e $STEP/go ]] || : >"$STEP/go"; sleep 0.2; done) &
      goer=$!
      gui_wait_status "Game ready" 600
      : >"$STEP/end"
      wait "$goer"
      tree
      gui_check "ready: Play focusable, focused and the default" \
        child_is 1 43 "$(hex $((FOCUSABLE | FOCUSED | DEFAULT)))" Play Press
      gui_check "ready: Select files focusable" child_is 2 43 "$(hex $FOCUSABLE)" "Select files" Press
      gui_check "ready: the panel" child_is 3 41 "$(hex $READONLY)" "$E2E_READY_BUILT" ""
      gui_check "ready: the focus on Play" focus_is 1
      # A refused disc: its failure text, with the hint as the description.
      reader_do "Select files" >/dev/null
      gui_dialog_open "$W/label/disc.gdi"
      gui_wait_status "not Quorvantel"
      for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
        tree >/dev/null
        [[ $(field 3 name) == "This disc is not"* ]] && break
        sleep 0.5
      done
      tree
      gui_check "refused: the panel reads the failure" \
        test "$(field 3 name)" = 'This disc is not Quorvantel 2 (volume "OTHER_GAME").'
      gui_check "refused: its description the keys that help" test "$(field 3 desc)" = "$E2E_HINT_COPY"
      gui_check "refused: Play locked again" child_is 1 43 "$(hex $UNAVAILABLE)" Play ""
      gui_check "refused: the focus back on Select files" focus_is 2
    fi
    gui_key Escape
    gui_wait_exit
    ;;

  events)
    # A disc with files of 8 MiB (about an eighth of it each): one of them is held and
    # then let go slowly, so its copy spans a dozen percentage points over many ticks. The
    # build is held at each step until its announcement has been heard.
    gui_sampledisc "$W/disc" 64
    focus_ready_dist "$D"
    focus_held_build
    gui_launch "$D"
    gui_window || gui_done
    gui_key Tab # the window in front; the focus now on Select files
    LOG=$W/events.txt OWN=$W/events-own.txt
    (cd "$W" && exec wine "$PROBE" events "$(e2e_win "$LOG")" "$(e2e_win "$W/stop")") 2>/dev/null &
    P1=$!
    (cd "$W" && exec wine "$PROBE" events-own "$(e2e_win "$OWN")" "$(e2e_win "$W/stop")") 2>/dev/null &
    P2=$!
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      grep -q hooked "$LOG" 2>/dev/null && grep -q hooked "$OWN" 2>/dev/null && break
      sleep 0.2
    done
    gui_check "the hooks are set" grep -q hooked "$LOG"
    gui_key shift+Tab
    gui_check "Shift+Tab: a focus event for Play" \
      bash -c "for ((i = 0; i < 300; i++)); do grep -q '^focus child=1 .* name=Play$' '$LOG' && exit 0; sleep 0.2; done; exit 1"
    gui_key Tab
    gui_check "Tab: a focus event for Select files" \
      bash -c "for ((i = 0; i < 300; i++)); do grep -q '^focus child=2 .* name=Select files$' '$LOG' && exit 0; sleep 0.2; done; exit 1"
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    # The percentages at which the held file's copy starts and ends.
    read -r FROM TO < <(gui_listing "$W/disc/track03.bin" | python3 -c '
import sys
rows = [l.split(None, 2) for l in sys.stdin.read().splitlines()[1:]]
total = 32768 + sum(int(r[1]) for r in rows)
done = 32768
for lba, size, path in rows:
    if path == sys.argv[1]:
        print(done * 100 // total, (done + int(size)) * 100 // total)
    done += int(size)
' "$HOLD")
    gui_key space
    gui_dialog_open "$W/disc/disc.gdi" nowait
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      t1=$SECONDS
      # At most 64 KiB every 20 ms: at least 2.5 s for the file, some 60 ticks.
      python3 -c '
import sys, time
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as out:
    while True:
        b = src.read(65536)
        if not b:
            break
        out.write(b)
        time.sleep(0.02)
' "$D/disc/$HOLD" "$W/held.bin" &
      GUI_DRAINS+=($!)
      # Each step is let on once the log has a status event more than before (or after a
      # minute without one), until the build ends.
      heard=0
      for ((t0 = SECONDS; SECONDS - t0 < 900; )); do
        n=$(grep -c '^name child=3 ' "$LOG")
        if [[ ! -e $STEP/go ]] && ((n > heard || SECONDS - t1 > 60)); then
          heard=$n t1=$SECONDS
          : >"$STEP/go"
        fi
        grep -q '^name child=3 .*name=Game ready' "$LOG" && break
        sleep 0.2
      done
      gui_check "the job goes on to the end of the build" gui_wait_status "Game ready" 120
      gui_check "at Ready: the focus event for Play" \
        bash -c "for ((i = 0; i < 300; i++)); do grep -q '^focus child=1 ' <(sed -n '/EXTRACTING/,\$p' '$LOG') && exit 0; sleep 0.2; done; exit 1"
    fi
    : >"$W/stop"
    for p in $P1 $P2; do
      for ((t0 = SECONDS; SECONDS - t0 < 60; )); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
      kill $p 2>/dev/null
      wait $p 2>/dev/null
    done
    sed 's/^/  | /' "$LOG"
    gui_check "the status events in order, each ten at most once" python3 - "$LOG" "$FROM" "$TO" <<'EOF'
import re, sys
names = [l.split(" name=", 1)[1].rstrip("\n") for l in open(sys.argv[1], encoding="utf-8")
         if l.startswith("name child=3 ")]
# Each event's name is read when the probe hears it, so it may be a little ahead of what
# was announced: the verification's own announcement may read as the extraction. One for
# each ten of the extraction's percentage and the verification's give at most 12. While
# the held file was let go slowly, the percentage went through every point from FROM to
# TO over many ticks: at most one announcement for each ten it crossed.
ext = [n for n in names if n.startswith("EXTRACTING GAME")]
pcts = [int(re.search(r"(\d+)%$", n).group(1)) for n in ext]
lo, hi = int(sys.argv[2]), int(sys.argv[3])
ok = True
if not 2 <= len(ext) <= 12:
    print("  %d extraction announcements" % len(ext)); ok = False
if [p // 10 for p in pcts] != sorted(p // 10 for p in pcts):
    print("  the percentages go back: %s" % pcts); ok = False
slow = [p for p in pcts if lo < p <= hi]
if len(slow) > (hi - lo) // 10 + 2:
    print("  %d announcements while the copy went from %d to %d %%: %s" % (len(slow), lo, hi, slow))
    ok = False
print("  the held file from %d to %d %%: %d announcements (%s)" % (lo, hi, len(slow), slow))
steps = [n for n in names if re.match(r"^[A-Z .()]+  \d+%$", n) and not n.startswith("EXTRACTING")
         and not n.startswith("VERIFYING")]
if len(set(re.sub(r"  \d+%$", "", n) for n in steps)) < 5:
    print("  too few build steps announced: %s" % steps); ok = False
if not names or names[-1] != "Game ready! Click PLAY.":
    print("  the last announcement: %s" % (names[-1:] or "none")); ok = False
print("  %d announcements, %d of the extraction" % (len(names), len(ext)))
sys.exit(0 if ok else 1)
EOF
    gui_check "the buttons' state changes are told" grep -q '^state child=2 ' "$LOG"
    echo "  the hook for the launcher's process alone, skipping its own, heard $(grep -vc hooked "$OWN") events"
    gui_key Escape
    gui_wait_exit
    ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
