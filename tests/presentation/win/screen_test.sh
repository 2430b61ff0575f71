#!/usr/bin/env bash
# The launcher's one screen at three screen sizes, read back from screenshots of the real
# exe: the client size, the buttons and the darkened status panel where the layout puts
# them at that scale, the status text's colour and its whole text, and a live extraction
# of a sample disc ("VERIFYING DISC..." with an empty bar, a deep file's path cut in its
# middle before the megabyte counts, then "EXTRACTING GAME...  N%" with the striped fill
# growing) that ends with launcher.ini written and the files in disc/; then a build held
# at its longest step: the label cut before its percentage, and the second line's two
# sentences in turn.
#   bash screen_test.sh WIN_BUILD_DIR SOURCE_DIR [SIZE]
# Each size is a whole road: CTest runs one test per size (the line below), each within
# its own time; without SIZE every size is walked in turn (or those of QV2_GUI_SIZES).
# ctest cases: 1920x1080 1366x768 1024x768
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
SIZES=${3:-${QV2_GUI_SIZES:-$(sed -n 's/^# ctest cases: *//p' "$0")}}

UP=255,205,40 LO=240,140,0 ST=30,20,0 IN=20,20,20 PEN=255,200,30

# near A B TOL: two colours within TOL on every channel.
near() {
  local IFS=, a b c d
  a=($1) b=($2)
  for c in 0 1 2; do
    d=$((a[c] - b[c]))
    ((d < 0)) && d=$((-d))
    ((d <= $3)) || return 1
  done
}

# darkened IN OUT: IN is OUT with every channel times 105/255 (the panel's black at 150).
darkened() {
  local IFS=, o
  o=($2)
  near "$1" "$((o[0] * 105 / 255)),$((o[1] * 105 / 255)),$((o[2] * 105 / 255))" 3 || return 1
  # A background too dark to tell the difference proves nothing either way.
  ((o[0] + o[1] + o[2] >= 30)) || { echo "  (background too dark at this point)"; return 0; }
  ! near "$1" "$2" 3
}

is() { [[ $(gui_cpx "$1" "$2") == "$3" ]]; }
isnt() { [[ $(gui_cpx "$1" "$2") != "$3" ]]; }
# any_of X0 Y0 DX DY N COLOUR: one of N pixels stepping by (DX, DY) has the colour.
any_of() {
  local i
  for ((i = 0; i < $5; i++)); do is $(($1 + i * $3)) $(($2 + i * $4)) "$6" && return 0; done
  return 1
}

geometry() {
  X0=$(gui_p 700) Y0=$(gui_p 528) X1=$(gui_p 1262) Y1=$(gui_p 640)
  I4=$(gui_p 4) I8=$(gui_p 8) I12=$(gui_p 12) I44=$(gui_p 44) I48=$(gui_p 48) I78=$(gui_p 78)
  I82=$(gui_p 82)
  BL=$((X0 + I12)) BT=$((Y0 + I48)) BR=$((X1 - I12)) BB=$((Y0 + I78))
  FL=$((BL + 3)) TOP=$((BT + 3)) BOT=$((BB - 3)) MID=$(((BT + BB) / 2)) IW=$((BR - BL - 6))
  S=$(((I78 - I48 - 6) / 2))
  ((S < 5)) && S=4
}

panel_edges() {
  local x y ok=0 bad=0
  for x in $((X0 + 2)) $(((X0 + X1) / 2)) $((X1 - 3)); do
    darkened "$(gui_cpx $x $Y0)" "$(gui_cpx $x $((Y0 - 1)))" && ok=$((ok + 1)) || { ((bad++)); echo "  top edge at x $x"; }
    darkened "$(gui_cpx $x $((Y1 - 1)))" "$(gui_cpx $x $Y1)" && ok=$((ok + 1)) || { ((bad++)); echo "  bottom edge at x $x"; }
  done
  for y in $((Y0 + 2)) $(((Y0 + Y1) / 2)) $((Y1 - 3)); do
    darkened "$(gui_cpx $X0 $y)" "$(gui_cpx $((X0 - 1)) $y)" && ok=$((ok + 1)) || { ((bad++)); echo "  left edge at y $y"; }
    darkened "$(gui_cpx $((X1 - 1)) $y)" "$(gui_cpx $X1 $y)" && ok=$((ok + 1)) || { ((bad++)); echo "  right edge at y $y"; }
  done
  ((bad == 0))
}

status_colours() {
  local white err
  white=$(gui_count_colour $((X0 + I12)) $((Y0 + I8)) $((X1 - X0 - 2 * I12)) $((Y1 - Y0 - 2 * I8)) 255,255,255)
  err=$(gui_count_colour $((X0 + I12)) $((Y0 + I8)) $((X1 - X0 - 2 * I12)) $((Y1 - Y0 - 2 * I8)) 255,140,120)
  echo "  status pixels: $white white, $err in the error colour"
  ((white > 40 && err == 0))
}

verify_frame() {
  is $((FL + 2)) $MID $IN && is $((BR - 5)) $MID $IN && is $(((BL + BR) / 2)) $TOP $IN &&
    any_of $((BL - 2)) $MID 1 0 4 $PEN && any_of $((BR - 2)) $MID 1 0 4 $PEN &&
    any_of $(((BL + BR) / 2)) $((BT - 2)) 0 1 4 $PEN && any_of $(((BL + BR) / 2)) $((BB - 2)) 0 1 4 $PEN
}

# fill_frame N: the fill of an extraction at N percent, band by band and stripe by stripe.
fill_frame() {
  local n=$1 f=0 lo hi h=$((S / 2))
  while is $((FL + f)) $((BOT - 1)) $LO; do ((f++)); done
  lo=$((IW * n / 100)) hi=$((IW * (n + 1) / 100 + 1))
  echo "  fill $f pixels at $n% (expected $lo..$hi of $IW)"
  ((f >= lo && f <= hi)) || return 1
  isnt $((FL - 1)) $((BOT - 1)) $LO || { echo "  fill starts left of $FL"; return 1; }
  ((f > 3 * S)) || { echo "  fill too short to check the stripes"; return 0; }
  is $((FL + h)) $TOP $ST && is $((FL + h)) $((TOP + S - 1)) $ST || { echo "  first stripe"; return 1; }
  isnt $((FL + h)) $((TOP + S)) $ST && isnt $((FL + h)) $((TOP - 1)) $ST || { echo "  stripe height"; return 1; }
  is $((FL + 2 * S)) $TOP $ST && is $((FL + 2 * S - 1)) $TOP $UP || { echo "  stripe period"; return 1; }
  is $((FL + S + h)) $((MID - 1)) $UP && is $((FL + S + h)) $MID $LO || { echo "  band boundary at $MID"; return 1; }
  is $((FL + S + h)) $TOP $UP && isnt $((FL + S + h)) $((TOP - 1)) $UP || { echo "  upper band top $TOP"; return 1; }
  is $((FL + h)) $((BOT - 1)) $LO && isnt $((FL + h)) $BOT $LO || { echo "  lower band bottom $BOT"; return 1; }
  if ((f < IW - 4)); then is $((BR - 5)) $MID $IN || { echo "  interior right of the fill"; return 1; }; fi
  any_of $((BL - 2)) $((BOT - 1)) 1 0 4 $PEN && any_of $((BR - 2)) $MID 1 0 4 $PEN || { echo "  frame sides"; return 1; }
}

# The sample disc, typed into the dialog at every size: short and ASCII (see gui_init).
DISC=$(mktemp -d /tmp/qv2-screen-disc.XXXXXX)
WAITING='Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 disc. PLAY unlocks after the extraction.'
source "$SRC/tests/e2e/win/e2e.sh"

# counts_at TRACK FILE: the megabyte counts that the second line shows while FILE is
# copied: "DONE TOTAL" (IP.BIN and the files before FILE; everything).
counts_at() {
  gui_listing "$1" | python3 -c '
import sys
rows = [l.split(None, 2) for l in sys.stdin.read().splitlines()[1:]]
done, total = 32768, 32768 + sum(int(r[1]) for r in rows)
for lba, size, path in rows:
    if path == sys.argv[1]:
        break
    done += int(size)
print(done >> 20, total >> 20)' "$2"
}

# A build script that reaches the longest step label and waits there for go.txt.
held_build() {
  printf '%s\r\n' '@echo off' 'echo [toolchain] Baixando o compilador' ':wait' \
    'if exist "%~dp0go.txt" exit /b 1' 'ping -n 1 127.0.0.1 >nul' 'goto wait' >"$1/launcher/run.bat"
}

for size in $SIZES; do
  gui_init "screen-$size" "$BUILD" "$SRC" "$size"
  trap 'gui_cleanup; rm -rf "$DISC"' EXIT
  [[ -f $DISC/track03.bin ]] || gui_sampledisc "$DISC" 96 800 deep
  geometry
  D=$GUI_WORK/dist
  gui_dist "$D"
  A=$D/launcher/assets
  # Two files, a third and two thirds into the disc, hold the copy there (named pipes in
  # their places) until their frames have been read.
  HOLD1=$(gui_hold_pick "$DISC/track03.bin" 0.3) HOLD2=$(gui_hold_pick "$DISC/track03.bin" 0.6)
  gui_hold "$D/disc" "$GUI_DEEP"
  gui_hold "$D/disc" "$HOLD1"
  gui_hold "$D/disc" "$HOLD2"
  held_build "$D"
  gui_launch "$D"
  if gui_window; then
    gui_check "$size: client area ${GUI_CW}x$GUI_CH centred on the screen" \
      awk -v x="$GUI_X" -v w="$GUI_W" -v s="$GUI_SW" 'BEGIN { d = x + w / 2 - s / 2; exit !(d > -12 && d < 12) }'
    gui_shot waiting
    gui_check "$size: panel ($X0,$Y0)-($X1,$Y1) darkens the background by 105/255" panel_edges
    gui_check "$size: SELECT FILES at ($(gui_p 714),$(gui_p 399))" gui_button "$A/select.raw" 714 399
    gui_check "$size: PLAY disabled at ($(gui_p 624),$(gui_p 175))" gui_button "$A/play_off.raw" 624 175 "$A/play.raw"
    gui_check "$size: waiting text in white" status_colours
    text=$(gui_ocr $((X0 + I12)) $((Y0 + I8)) $((X1 - X0 - 2 * I12)) $((Y1 - Y0 - 2 * I8)))
    gui_check "$size: the whole waiting text is read" gui_like "$WAITING" "$text"

    # The verification, stepped in slices of the launcher's own time (SIGSTOP in between)
    # from the moment the dialog closes, so that its frames are read whatever the speed:
    # first until the dialog has gone, then frame by frame.
    gui_click_du 900 450
    gui_dialog_type "$DISC/track03.bin"
    gui_dialog_return_stopped
    seq= seen_verify=0 n=
    t0=$SECONDS
    gui_job_geometry
    # A slice is wall-clock time, of which a busy machine gives the launcher a small part:
    # until the job's first frame the slices grow a little, and many are allowed.
    slice=0.003
    for ((i = 0; i < 1200 && seen_verify == 0; i++)); do
      gui_step $slice || break
      gui_shot frame
      if ! gui_job_frame; then
        ((i > 40)) && slice=0.01
        continue
      fi
      slice=0.003
      title=$(gui_ocr $((X0 + I12)) $((Y0 + I8)) $((X1 - X0 - 2 * I12)) $((I44 - I8)))
      seq+=" $(grep -Eo 'VERIFYING|[0-9]+%' <<<"$title" | head -1)"
      if [[ $title == *VERIFYING* ]]; then
        cp "$GUI_SHOT" "$GUI_WORK/verifying.png"
        line=$(gui_ocr $((X0 + I12)) $((Y0 + I82)) $((X1 - X0 - 2 * I12)) $((Y1 - I4 - Y0 - I82)))
        gui_check "$size: 'VERIFYING DISC...' with an empty bar frame" verify_frame
        gui_check "$size: verifying detail line '$line' shows 0 / 0 MB" grep -Eq "0 ?/ ?0 MB" <<<"$line"
        seen_verify=1
      elif [[ $title == *EXTRACTING* ]]; then
        break
      fi
    done
    kill -CONT "$GUI_PID"
    echo "  $i frames read in $((SECONDS - t0)) s:$seq"
    gui_check "$size: 'VERIFYING DISC...' was shown" test $seen_verify = 1

    # The deep file: its path cut in the middle, its name and the counts whole.
    if gui_check "$size: the copy reaches the deep file" gui_held "$D/disc" "$GUI_DEEP"; then
      gui_shot held-deep
      line=$(gui_line2)
      read -r mb_done mb_total < <(counts_at "$DISC/track03.bin" "$GUI_DEEP")
      gui_check "$size: the deep file's line '$line' ends in its counts ($mb_done / $mb_total MB)" \
        grep -Eq "\($mb_done ?/ ?$mb_total MB\) *$" <<<"$line"
      gui_check "$size: the deep file's line shows its name whole" grep -q 'WORLD_MAP_TEXTURES' <<<"${line// /}"
      gui_check "$size: the deep file's path is cut in its middle" grep -Eq '…|\.\.\.' <<<"$line"
      gui_release "$D/disc" "$GUI_DEEP" "$GUI_WORK/held-deep.bin"
    fi

    # The copy, at each held file: the percentage and the fill of that moment.
    last=-1
    for k in 1 2; do
      hold=HOLD$k
      if ! gui_check "$size: the copy reaches ${!hold}" gui_held "$D/disc" "${!hold}"; then
        break
      fi
      gui_shot "held-$k"
      title=$(gui_ocr $((X0 + I12)) $((Y0 + I8)) $((X1 - X0 - 2 * I12)) $((I44 - I8)))
      if [[ $title =~ EXTRACTING\ GAME.*\ ([0-9]+)% ]]; then
        n=${BASH_REMATCH[1]}
        cp "$GUI_SHOT" "$GUI_WORK/extracting-$n.png"
        gui_check "$size: extraction at $n% draws the bar" fill_frame "$n"
        gui_check "$size: the percentage grew from $last% to $n%" test "$n" -gt "$last"
        last=$n
      else
        gui_fail "$size: no 'EXTRACTING GAME...  N%' while the copy is held ('$title')"
      fi
      gui_release "$D/disc" "${!hold}" "$GUI_WORK/held-$k.bin"
    done
    # The end: launcher.ini names the chosen track, and the disc's files are in disc/.
    for ((t0 = SECONDS; SECONDS - t0 < 300; )); do
      [[ -f $D/launcher.ini ]] && break
      sleep 0.2
    done
    gui_check "$size: the held files were closed" gui_released
    for k in 1 2; do
      hold=HOLD$k
      [[ -f $GUI_WORK/held-$k.bin ]] && rm -f "$D/disc/${!hold}" && mv "$GUI_WORK/held-$k.bin" "$D/disc/${!hold}"
    done
    [[ -f $GUI_WORK/held-deep.bin ]] && rm -f "$D/disc/$GUI_DEEP" && mv "$GUI_WORK/held-deep.bin" "$D/disc/$GUI_DEEP"

    # The build, held at its longest label: the percentage always shows, and the second
    # line's sentences take turns when the whole does not fit.
    lines=$GUI_WORK/build-lines.txt
    : >"$lines"
    title= row=-1
    for ((t0 = SECONDS; SECONDS - t0 < 300; )); do
      gui_shot build
      if gui_job_frame; then
        title=$(gui_title)
        read -r row cut n < <(e2e_label "$title")
        if ((row == 4)); then
          gui_line2 >>"$lines"
          e2e_build_line_read "$lines" >/dev/null && break
        fi
      fi
      sleep 0.3
    done
    cp "$GUI_SHOT" "$GUI_WORK/build-held.png"
    gui_check "$size: the build title '$title' shows DOWNLOADING COMPILER and its percentage" \
      test "$row" = 4 -a "${n:--1}" -ge 9
    gui_check "$size: the build's second line was read whole, its sentences in turn" \
      e2e_build_line_read "$lines"
    : >"$D/launcher/go.txt"
    win_track="Z:${DISC//\//\\}\\track03.bin"
    gui_check "$size: launcher.ini written with the track" \
      test "$(cat "$D/launcher.ini" 2>/dev/null)" = "$(printf 'ok=1\ntrack=%s' "$win_track")"
    gui_check "$size: disc files extracted" test -s "$D/disc/IP.BIN" -a -s "$D/disc/1ST_READ.BIN" \
      -a "$(stat -c %s "$D/disc/DATA/PART6.BIN" 2>/dev/null)" = $((8 << 20))
    gui_key Escape
    gui_wait_exit && gui_check "$size: exit code 1 after closing" test "$GUI_RC" = 1
  fi
  gui_cleanup
done
gui_done
