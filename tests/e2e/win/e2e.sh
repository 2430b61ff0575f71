# Shared by the end-to-end tests (tests/e2e/win/*_test.sh), sourced after
# tests/support/gui.sh and gui_init:
#
#   e2e_disc OUT [demodisc options]   a sample disc with its file tree (scripts/demodisc.sh)
#   e2e_iso TREE OUT LABEL            a data track of 2048-byte sectors from TREE
#   e2e_hold DIST TRACK               the next road's copy stalls in the middle of a file
#                                     of TRACK until its frames have been read
#   e2e_road TYPED                    SELECT FILES, types TYPED into the dialog and watches
#                                     the screen frame by frame to the end of the build
#   e2e_check_disc DIST DISC [TRACK]  disc/, IP.BIN and out/disc_filelist.txt
#   e2e_check_ini DIST TRACK          launcher.ini, byte for byte
#   e2e_check_build DIST TRACKDIR     build.log's markers and what the script was given
#   e2e_play NFILES                   Enter starts the demo game; the launcher exits 0
#   e2e_game_opens, e2e_game_closes   the demo game's window opens (E2E_GAME); Escape
#                                     closes it
#   e2e_end_text TEXT STYLE           the status panel reads TEXT (OCR) in STYLE
#   e2e_like_failure TEXT GOT         GOT reads as the job's failure TEXT, with the hint
#                                     after it or, where both do not fit, without
#
# Texts on the screen are read by OCR and compared with gui_like, which tolerates OCR
# noise but not another sentence.

# The build's step labels and base percentages, in the order of their markers in build.log.
E2E_LABELS=("STARTING..." "ANALYZING GAME CODE..." "DOWNLOADING PYTHON (first time only)..."
  "PREPARING TOOLS..." "DOWNLOADING COMPILER (first time only)..." "UNPACKING COMPILER..."
  "PREPARING TOOLS..." "MAPPING FUNCTIONS..." "TRANSLATING CODE..." "PREPARING TO COMPILE..."
  "COMPILING GAME..." "LINKING...")
E2E_BASES=(2 3 4 8 9 14 16 18 22 28 30 96)

E2E_READY_BUILT='Game ready! Click PLAY.'
E2E_READY_START='Game ready. Click PLAY (or SELECT FILES to choose another disc).'
# The waiting text, whole: too long for the panel in the large font, it shows in the small
# one.
E2E_WAITING_SHOWN='Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 disc. PLAY unlocks after the extraction.'
E2E_BUILD_FAILED='The build failed. Open build.log (in the game folder) to see why, then try SELECT FILES again.'
E2E_NO_TOOLCHAIN='Could not download the compiler/Python. Check your internet connection and try SELECT FILES again (details in build.log).'
# What follows a failure text on the panel where both fit (src/shell/win/details.h): after
# the two build failures, and after any other failure of a job.
E2E_HINT_BUILD='Press L to open build.log, R to build again, Ctrl+C to copy the details.'
E2E_HINT_COPY='Ctrl+C copies the details.'

# Wine turns file names into UTF-8 only under a UTF-8 locale.
export LC_ALL=C.UTF-8

# Windows form of a Linux path as Wine shows it: Z: and backslashes.
e2e_win() { local p=$1; echo "Z:${p//\//\\}"; }

e2e_disc() {
  bash "$GUI_SRC/scripts/demodisc.sh" "$GUI_BUILD" "$@" >/dev/null || gui_fail "demodisc $*"
}

# e2e_iso TREE OUT LABEL: OUT/track03.bin (2048-byte sectors at disc address 45000, volume
# label LABEL) and OUT/disc.gdi.
e2e_iso() {
  mkdir -p "$2"
  genisoimage -quiet -C 0,45000 -V "$3" -o "$2/track03.bin" "$1" 2>/dev/null ||
    gui_fail "genisoimage for $2"
  printf '1\r\n3 45000 4 2048 track03.bin 0\r\n' >"$2/disc.gdi"
}

# e2e_label TITLE [FROM]: "ROW CUT PCT" for an OCR'd build title: ROW indexes E2E_LABELS
# (at or after row FROM, since "PREPARING TOOLS..." stands in two rows), -1 when the title
# reads like no label followed by a percentage; CUT is 1 when the label was too wide and
# only its start shows, cut by an ellipsis before the percentage; PCT is the percentage.
e2e_label() {
  python3 - "$1" "${2:-0}" "${E2E_LABELS[@]}" <<'EOF'
import difflib, re, sys
title, start, labels = "".join(sys.argv[1].split()), int(sys.argv[2]), sys.argv[3:]
m = re.search(r"([0-9]+)%$", title)
if not m:
    print(-1, 0, -1)
    sys.exit()
text = title[:m.start()].rstrip(".…")
ratio = lambda a, b: difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
best, score, cut = -1, 0.0, 0
for i, l in enumerate(labels):
    l = "".join(l.split()).rstrip(".…")
    whole = ratio(l, text)
    start_of = ratio(l[:len(text)], text) if len(text) < len(l) else 0.0
    r, c = (whole, 0) if whole >= start_of else (start_of, 1)
    if r > score + 1e-9 or (abs(r - score) < 1e-9 and best < start <= i):
        best, score, cut = i, r, c
# A cut label must still show enough of itself to tell it.
ok = score >= 0.85 and (not cut or len(text) >= 12)
print(best if ok else -1, cut, m.group(1))
EOF
}

# e2e_log_step LOG: "ROW BASE" of the step that build.log has reached, as the launcher reads
# it: ROW indexes E2E_LABELS (the furthest marker; the compile lines count in row 10) and
# BASE is that step's base percentage.
e2e_log_step() {
  python3 - "$1" <<'EOF'
import sys
try:
    log = open(sys.argv[1], "rb").read()
except OSError:
    log = b""
marks = [(b"[1/3] Gerando", 1, 3), (b"[toolchain] Baixando o Python", 2, 4),
         (b"[toolchain] Python pronto", 3, 8), (b"[toolchain] Baixando o compilador", 4, 9),
         (b"[toolchain] Extraindo", 5, 14), (b"[toolchain] Compilador pronto", 6, 16),
         (b"[2/5]", 7, 18), (b"[3/5]", 8, 22), (b"[4/5]", 9, 28), (b"[2/3] Compilando", 10, 30)]
at, row, base = -1, 0, 2
for m, r, b in marks:
    k = log.find(m)
    if k > at:
        at, row, base = k, r, b
if b"ligando qv2.exe" in log[at:]:
    row, base = 11, 96
else:
    n = log.count(b"\ncompilando ")
    if n and (row == 10 or log.rfind(b"\ncompilando ") > at):
        row, base = 10, 30 + min(65 * n // 14, 65)
print(row, base)
EOF
}

# e2e_hold DIST TRACK: a file about a third into TRACK is held (gui_hold) in DIST's disc/
# folder, so that the extraction cannot end before e2e_road has read its frames, however
# fast the machine; e2e_road lets it go on afterwards and puts the file's bytes in place.
e2e_hold() {
  E2E_HOLD_DIST=$1 E2E_HOLD_FILE=$(gui_hold_pick "$2")
  [[ -n $E2E_HOLD_FILE ]] || { gui_fail "no file of $2 to hold"; return 1; }
  gui_hold "$1/disc" "$E2E_HOLD_FILE"
}

# e2e_unhold: waits for the held file's drain and puts its bytes where the launcher wrote
# them, in place of the pipe.
e2e_unhold() {
  [[ -n ${E2E_HOLD_FILE:-} ]] || return 0
  gui_released || gui_fail "the held file $E2E_HOLD_FILE was never closed"
  rm -f "$E2E_HOLD_DIST/disc/$E2E_HOLD_FILE"
  mv "$GUI_WORK/held.bin" "$E2E_HOLD_DIST/disc/$E2E_HOLD_FILE"
  E2E_HOLD_FILE= E2E_HOLD_DIST=
}

# e2e_road TYPED: clicks SELECT FILES, types TYPED (a Linux path, or a name relative to the
# folder the dialog opens in when it starts with ..) and presses Return with the launcher
# stopped; then lets it run in short slices and reads every frame: "VERIFYING DISC...",
# "EXTRACTING GAME...  N%" with its fill, then each build step's label, percentage and fill,
# until the status text comes back. Frames are kept in the work folder as road-*.png (or
# with E2E_TAG in place of "road").
# Sets E2E_SEQ (what was seen, in order), E2E_UNPACK (frames of an archive's unpacking),
# E2E_VERIFY (frames of the verification),
# E2E_NEXT (extraction frames), E2E_ROWS (distinct build rows seen) and E2E_END (the
# status text at the end, by OCR).
e2e_road() {
  local typed=$1 i slice=0.002 title n f lo hi last_n=-1 seen=0
  E2E_SEQ= E2E_VERIFY=0 E2E_NEXT=0 E2E_ROWS=0 E2E_END= E2E_UNPACK=0
  gui_job_geometry
  gui_click_du 900 450
  if [[ $typed == ..* ]]; then gui_dialog_text "$typed"; else gui_dialog_type "$typed"; fi || return 1
  gui_shot ${E2E_TAG:-road}-1-dialog
  gui_dialog_return_stopped
  # The extraction, in slices: a few milliseconds while it verifies, longer once it copies.
  # A slice is wall-clock time, of which a busy machine gives the launcher a small part:
  # the wait for the job's first frame is bounded by many slices, not by a few seconds.
  for ((i = 0; i < 1500; i++)); do
    gui_step "$slice" || break
    gui_shot frame
    if ! gui_job_frame; then
      ((seen)) && break  # the job ended with a failure text
      ((i > 40)) && slice=0.02
      ((i > 1000)) && break  # about 20 s of slices and still no job
      continue
    fi
    seen=1
    title=$(gui_title)
    if [[ $title == *UNPACKING*ARCHIVE* ]]; then
      ((E2E_UNPACK++)) || E2E_SEQ+=" UNPACKING"
      slice=0.01
      # A few frames show the unpacking; the rest of it runs freely, watched until its
      # frame has gone. Each frame read costs a screenshot and a reading, and on a busy
      # machine a slice gets little of the processor: read slice by slice, a 7z's
      # unpacking took hundreds of frames, and the test's time grew with the load.
      ((E2E_UNPACK > 3)) && { e2e_unpacked || break; }
    elif [[ $title == *VERIFYING* ]]; then
      ((E2E_VERIFY++)) || cp "$GUI_SHOT" "$GUI_WORK/${E2E_TAG:-road}-2-verifying.png"
      ((E2E_VERIFY == 1)) && E2E_SEQ+=" VERIFYING"
      slice=0.01
      gui_check "verifying: the bar is empty" test "$(gui_fill)" = 0
    elif [[ $title =~ EXTRACTING\ GAME.*\ ([0-9]+)% ]]; then
      n=${BASH_REMATCH[1]}
      E2E_SEQ+=" EXTRACTING:$n%"
      E2E_NEXT=$((E2E_NEXT + 1))
      cp "$GUI_SHOT" "$GUI_WORK/${E2E_TAG:-road}-3-extracting-$n.png"
      f=$(gui_fill) lo=$((GUI_IW * n / 100)) hi=$((GUI_IW * (n + 1) / 100 + 1))
      gui_check "extracting at $n%: fill $f within $lo..$hi of $GUI_IW" test "$f" -ge $lo -a "$f" -le $hi
      gui_check "extracting: $n% does not go back (was $last_n%)" test "$n" -ge "$last_n"
      last_n=$n slice=0.05
      # A few frames tell the progress; the rest of the copy may run freely.
      ((E2E_NEXT >= 4)) && break
    else
      break  # a build frame: the build has started
    fi
  done
  [[ -n ${E2E_HOLD_FILE:-} ]] && gui_release "$E2E_HOLD_DIST/disc" "$E2E_HOLD_FILE" "$GUI_WORK/held.bin"
  kill -CONT "$GUI_PID" 2>/dev/null
  ((seen)) || { gui_fail "no frame of the extraction was seen"; e2e_unhold; return 1; }
  e2e_watch_build
  e2e_unhold
}

# e2e_unpacked: lets the stopped launcher run until its frame no longer shows the unpacking
# (the job went on, or ended), then stops it again; 1 when that did not come in 15 minutes.
e2e_unpacked() {
  local t0=$SECONDS
  kill -CONT "$GUI_PID" 2>/dev/null
  while ((SECONDS - t0 < 900)); do
    sleep 0.5
    gui_shot frame
    if ! gui_job_frame || [[ $(gui_title) != *UNPACKING*ARCHIVE* ]]; then
      kill -STOP "$GUI_PID" 2>/dev/null
      return 0
    fi
  done
  gui_fail "the unpacking did not end within 15 minutes"
  return 1
}

# e2e_watch_build: reads the running launcher's frames (one paint each) while a build
# runs, checking each build frame's label, percentage and fill, until the status text
# returns (or, when no build frame comes within 10 s, reads the status text then). Starts
# from the last screenshot. Adds to E2E_SEQ and E2E_ROWS; sets E2E_END. With E2E_LINES
# naming a file, the second line of each build frame is added to it (by OCR). With
# E2E_STEP naming the folder given to the demo script as QV2_DEMO_STEP (and E2E_STEP_DIST
# the distribution folder that holds the build's build.log), the build waits at
# each of its steps until its frame has been read (and, with E2E_LINES, until both
# sentences of the second line have been read at the first), so every step shows at any
# speed.
e2e_watch_build() {
  local t0=$SECONDS title row n f last_row=0 last_pct=-1 k=0 seen=${seen:-0} lrow lbase
  [[ -n ${GUI_BL:-} ]] || gui_job_geometry
  while ((SECONDS - t0 < 180)); do
    if ! gui_job_frame; then
      if ((seen || SECONDS - t0 > 10)); then
        E2E_END=$(gui_status)
        E2E_SEQ+=" END"
        cp "$GUI_SHOT" "$GUI_WORK/${E2E_TAG:-road}-5-end.png"
        return 0
      fi
    else
      seen=1
      title=$(gui_title)
      f=$(gui_fill)
      [[ $title == *VERIFYING* || $title == *EXTRACTING* || $title == *UNPACKING*ARCHIVE* ]] &&
        { sleep 0.2; gui_shot frame; continue; }
      read -r row cut n < <(e2e_label "$title" "$last_row")
      [[ -n ${E2E_LINES:-} ]] && gui_line2 >>"$E2E_LINES"
      if ((row < 0)); then
        gui_fail "build frame: title '$title' is no step label with a percentage"
      else
        if ((row != last_row || k == 0)); then
          k=$((k + 1)) E2E_ROWS=$((E2E_ROWS + 1))
          cp "$GUI_SHOT" "$GUI_WORK/${E2E_TAG:-road}-4-build-$k.png"
          E2E_SEQ+=" ${E2E_LABELS[row]}:$n%"
        fi
        gui_check "build '${E2E_LABELS[row]}' at $n%: fill $f = $GUI_IW x $n / 100" \
          test "$f" = $((GUI_IW * n / 100))
        gui_check "build: step '${E2E_LABELS[row]}' comes at or after the last one" test "$row" -ge "$last_row"
        # Until the first tick the percentage is the 0 that the build started with.
        gui_check "build: $n% at least the step's base ${E2E_BASES[row]}% (or 0 at the start) and below 100" \
          test \( "$n" -ge "${E2E_BASES[row]}" -o "$n$row" = 00 \) -a "$n" -le 99
        gui_check "build: $n% does not go back (was $last_pct%)" test "$n" -ge "$last_pct"
        last_row=$row last_pct=$n
        # The next step, once this one has been read: the script has taken the last "go"
        # and the frame shows the step that build.log has reached.
        if [[ -n ${E2E_STEP:-} && ! -e $E2E_STEP/go ]]; then
          read -r lrow lbase < <(e2e_log_step "$E2E_STEP_DIST/build.log")
          if ((row == lrow && n >= lbase)) &&
            { [[ -z ${E2E_LINES:-} ]] || e2e_build_line_read "$E2E_LINES" >/dev/null; }; then
            : >"$E2E_STEP/go"
            t0=$SECONDS
          fi
        fi
      fi
    fi
    kill -0 "$GUI_PID" 2>/dev/null || break
    sleep 0.2
    gui_shot frame
  done
  gui_fail "the road did not come back to a status text (seen:$E2E_SEQ)"
  return 1
}

# The two sentences of the build's second line; a line too narrow for both shows them in
# turn.
E2E_BUILD_PARTS=("Building the game from your disc." "The first time takes a few minutes - please wait.")

# e2e_build_line_read FILE: each sentence of the build's second line was read (OCR, one
# text a line in FILE) in some frame, alone or with the other.
e2e_build_line_read() {
  python3 - "$1" "${E2E_BUILD_PARTS[@]}" <<'EOF'
import difflib, sys
lines = ["".join(l.split()) for l in open(sys.argv[1], encoding="utf-8", errors="replace")]
ok = True
for part in sys.argv[2:]:
    p = "".join(part.split())
    best = 0.0
    for l in lines:
        for at in range(0, max(1, len(l) - len(p) + 1)):
            best = max(best, difflib.SequenceMatcher(None, p, l[at:at + len(p)], autojunk=False).ratio())
    print("  '%s': best reading %.3f" % (part, best))
    ok = ok and best >= 0.9
sys.exit(0 if ok else 1)
EOF
}

# e2e_end_text TEXT STYLE: the status panel of the last screenshot reads TEXT in STYLE
# (normal or error).
e2e_end_text() {
  local got style
  got=$(gui_status)
  style=$(gui_status_style)
  gui_check "status reads '$1'" gui_like "$1" "$got"
  gui_check "status in the $2 style ($style)" test "$style" = "$2"
}

# e2e_like_failure TEXT GOT: GOT (OCR) reads as TEXT followed by E2E_HINT_COPY, or as TEXT
# alone: the hint is left out where it would not fit beside a long text.
e2e_like_failure() {
  gui_like "$1 $E2E_HINT_COPY" "$2" || gui_like "$1" "$2"
}

# e2e_check_disc DIST DISC [TRACK]: disc/ holds every file of DISC/tree byte for byte and
# IP.BIN (the track's system area); out/disc_filelist.txt lists the disc as the track
# (DISC/track03.bin unless named) itself says: its volume line, then one line per file in
# the order of the directory records.
e2e_check_disc() {
  local dist=$1 disc=$2 track=${3:-$2/track03.bin} diff
  diff=$(diff -r "$disc/tree" "$dist/disc" 2>&1)
  gui_check "disc/ holds the disc's files byte for byte, and IP.BIN" \
    test "$diff" = "Only in $dist/disc: IP.BIN"
  [[ $diff == "Only in $dist/disc: IP.BIN" ]] || head -5 <<<"$diff"
  gui_check "disc/IP.BIN is the track's system area" cmp -s "$disc/ip.bin" "$dist/disc/IP.BIN"
  e2e_listing "$track" >"$GUI_WORK/listing.expected"
  gui_check "out/disc_filelist.txt lists the disc, the files in the order of their records" \
    cmp "$GUI_WORK/listing.expected" "$dist/out/disc_filelist.txt"
  gui_check "the listing names every file of the disc" test "$(cut -c20- "$GUI_WORK/listing.expected" |
    sed 1d | LC_ALL=C sort)" = "$(cd "$disc/tree" && find . -type f | cut -c3- | LC_ALL=C sort)"
}

# e2e_listing TRACK: the listing that the track calls for (gui_listing).
e2e_listing() { gui_listing "$1"; }

# e2e_check_ini DIST TRACK: launcher.ini is exactly "ok=1\ntrack=<TRACK>\n" (TRACK the
# Linux path of the track file, written as Wine names it).
e2e_check_ini() {
  local want
  want=$(printf 'ok=1\ntrack=%s\n.' "$(e2e_win "$2")")
  gui_check "launcher.ini is 'ok=1\\ntrack=$(e2e_win "$2")\\n'" \
    test "$(cat "$1/launcher.ini" 2>/dev/null; echo .)" = "$want"
}

# e2e_check_build DIST TRACKDIR: build.log holds every marker of the demo build in order,
# fourteen compile lines and the link line; the script ran as a build run (both switches
# set) and was given the track's folder (as its console code page wrote it).
e2e_check_build() {
  gui_check "build.log: the markers in order, the compile lines, the switches and the track folder" \
    python3 - "$1/build.log" "$(e2e_win "$2")" <<'EOF'
import sys
log = open(sys.argv[1], "rb").read()
marks = [b"[1/3] Gerando", b"[toolchain] Baixando o Python", b"[toolchain] Python pronto",
         b"[toolchain] Baixando o compilador", b"[toolchain] Extraindo", b"[toolchain] Compilador pronto",
         b"[2/5]", b"[3/5]", b"[4/5]", b"[2/3] Compilando"] + [b"\ncompilando "] * 14 + [b"ligando qv2.exe"]
at, ok = 0, True
for m in marks:
    k = log.find(m, at)
    if k < 0:
        print("  build.log: %r missing after byte %d" % (m, at))
        ok = False
        break
    at = k + 1
if log.count(b"\ncompilando ") != 14:
    print("  build.log: %d compile lines" % log.count(b"\ncompilando "))
    ok = False
if b"Options: QV2_SKIP_EXTRACT=[1] QV2_BUILD_ONLY=[1]" not in log:
    print("  build.log: the script did not see both switches")
    ok = False
want = ('Track folder: "%s"' % sys.argv[2]).encode
found = False
for cp in ("utf-8", "cp437", "cp850", "cp1252"):
    try:
        if want(cp) in log:
            found = True
    except UnicodeEncodeError:
        pass
if not found:
    print("  build.log: no line 'Track folder: \"%s\"'" % sys.argv[2])
    ok = False
sys.exit(0 if ok else 1)
EOF
  gui_check "qv2.exe is the demo game" cmp -s "$1/qv2.exe" "$1/launcher/demo/qv2demo.exe"
  gui_check "qv2.ver equals VERSION.txt" cmp -s "$1/qv2.ver" "$1/VERSION.txt"
}

# e2e_play NFILES: Enter in Ready starts the game through the script; the launcher exits
# with 0 and the demo game's window shows the extracted disc (its label and NFILES files).
e2e_play() {
  local game t0 text
  gui_key Return
  gui_wait_exit && gui_check "Enter in Ready: the launcher exits with 0" test "$GUI_RC" = 0
  e2e_game_opens || return 1
  game=$E2E_GAME
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$game")"
  # Read until the window has painted its text: dark on light, enlarged and grey.
  for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
    gui_shot "${E2E_TAG:-road}-6-game"
    convert "$GUI_SHOT" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage -resize 300% -colorspace Gray "$GUI_WORK/game.png"
    text=$(tesseract "$GUI_WORK/game.png" - --psm 6 2>/dev/null | tr '\n' ' ')
    grep -q "Files extracted" <<<"$text" && break
    sleep 0.2
  done
  gui_check "the game shows the disc's label ('$text')" grep -q "Disc volume: QUORVANTEL_2" <<<"$text"
  gui_check "the game shows $1 extracted files" grep -q "Files extracted: $1\b" <<<"$text"
  e2e_game_closes
}

# e2e_game_opens: waits for the demo game's window (E2E_GAME); a failed check when none
# comes.
e2e_game_opens() {
  local t0
  E2E_GAME=
  for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
    E2E_GAME=$(xdotool search --onlyvisible --name '^Quorvantel 2 \(demo game\)$' 2>/dev/null | head -1)
    [[ -n $E2E_GAME ]] && break
    sleep 0.2
  done
  gui_check "the demo game's window opened" test -n "$E2E_GAME"
}

# e2e_game_closes: Escape in the demo game's window E2E_GAME; it closes.
e2e_game_closes() {
  local t0
  xdotool windowfocus --sync "$E2E_GAME" 2>/dev/null
  xdotool key Escape
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    xdotool search --onlyvisible --name 'demo game' >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  gui_fail "the demo game did not close on Escape"
}
