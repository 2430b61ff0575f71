#!/usr/bin/env bash
# What a player can do after a failure, with the real exe: Ctrl+C copies a report of the
# details (read back from the X clipboard, field by field), L opens build.log in Notepad
# after a failed build, R builds again on the extraction already made; and the failure
# texts with the keys after them, read whole on the panel at three screen sizes.
#   copy       Ctrl+C while waiting for a disc (L and R do nothing then), and after a disc
#              of another release (a system area with other regions and version)
#   log        a build that fails (QV2_DEMO_FAIL=plain): Ctrl+C copies build.log's last 40
#              lines with the rest; L opens a Notepad window titled after build.log
#   retry      a toolchain failure, then R: the build runs again (Ctrl+C while it is held
#              at its first step) and reaches Ready, with nothing in disc/, out/ or
#              launcher.ini written again
#   WxH        at that screen size, from a saved extraction: the toolchain failure, R when
#              the extraction can no longer be used, the plain failure, and a disc refused
#              by the job, each with its keys after it
# The report's line ends are CR LF on the Windows clipboard; Wine hands text to X with LF,
# so the native test (tests/shell/report_test.cpp) checks them.
#   bash details_test.sh WIN_BUILD_DIR SOURCE_DIR [CASE]
# ctest cases: copy log retry 1920x1080 1366x768 1024x768
set -u
BUILD=$1 SRC=$2 CASE=${3:-copy}
SIZE=1366x768
[[ $CASE == *x* ]] && SIZE=$CASE
source "$SRC/tests/support/gui.sh"
command -v xclip >/dev/null 2>&1 || { echo "details: xclip is missing; skipped"; exit 77; }
gui_init "details-$CASE" "$BUILD" "$SRC" "$SIZE"
source "$SRC/tests/e2e/win/e2e.sh"
export QV2_DEMO_FAST=1
unset QV2_DEMO_FAIL

W=$(realpath -m "$GUI_WORK")
D=$W/dist
CLIP=$W/clip.txt
NOT_USABLE='The extracted disc can no longer be used (launcher.ini or the disc folder has changed). Click SELECT FILES to extract it again.'
LABEL_TEXT='This disc is not Quorvantel 2 (volume "OTHER_GAME").'

# clip_wait PATTERN: waits until the X clipboard holds a report with a line matching
# PATTERN (grep -E), and keeps it in $CLIP without carriage returns.
clip_wait() {
  local t0
  for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
    timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$CLIP"
    if grep -q '^Quorvantel 2 Launcher - details$' "$CLIP" && grep -Eq "$1" "$CLIP"; then
      sed 's/^/  | /' "$CLIP"
      return 0
    fi
    sleep 0.3
  done
  gui_fail "no report with a line '$1' on the clipboard (it holds: $(head -c 300 "$CLIP"))"
  return 1
}

# copy PATTERN: Ctrl+C in the window, then clip_wait PATTERN.
copy() {
  gui_key ctrl+c
  clip_wait "$1"
}

# field NAME: the value of the report's line "NAME: value".
field() { sed -n "s/^$1: //p" "$CLIP" | head -1; }

# is_field NAME VALUE
is_field() {
  local got
  got=$(field "$1")
  [[ $got == "$2" ]] || { echo "  '$1' is '$got', not '$2'"; return 1; }
}

# The facts that hold in every report of this build and machine.
common_fields() {
  local want free df_mb
  want=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
  gui_check "Launcher version is the project's ($want)" is_field "Launcher version" "$want"
  gui_check "Game build version is VERSION.txt's" is_field "Game build version" "$(tr -d '\r\n' <"$D/VERSION.txt")"
  want=$(sed -n 's/^#define QV2_RELEASE_SHA1 "\(.*\)"/\1/p' "$BUILD/generated/release.h")
  gui_check "Expected SHA-1 is the build's release digest" is_field "Expected SHA-1" "$want"
  free=$(field "Free space on the game's drive")
  df_mb=$(df -BM --output=avail "$D" | tail -1 | tr -dc 0-9)
  gui_check "Free space '$free' is about df's $df_mb MB" \
    awk -v a="${free% MB}" -v b="$df_mb" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a ~ /^[0-9]+$/ && d <= 1024 + b / 20) }'
  gui_check "Windows version '$(field "Windows version")' is major.minor.build" \
    grep -Eq '^Windows version: [0-9]+\.[0-9]+\.[0-9]+' "$CLIP"
  want=$(wine --version | sed 's/^wine-\([^ ]*\).*/\1/')
  gui_check "Wine version is wine's own ($want)" is_field "Wine version" "$want"
  gui_check "the fields in their order" python3 - "$CLIP" <<'EOF'
import sys
names = ["Launcher version", "Game build version", "State", "Status", "Dump", "Dump form",
         "Volume label", "Boot file SHA-1", "Expected SHA-1", "System area",
         "Free space on the game's drive", "Windows version", "Wine version"]
got = [l.split(": ", 1)[0] for l in open(sys.argv[1], encoding="utf-8").read().splitlines()[1:14]]
if got != names:
    print("  fields: %s" % got)
    sys.exit(1)
EOF
}

# header_words IP: what the system area's header says, one field a line (title, product,
# version, date as YYYY-MM-DD, each region letter), read from its fixed offsets.
header_words() {
  python3 - "$1" <<'EOF'
import sys
h = open(sys.argv[1], "rb").read(256)
def f(at, n):
    return h[at:at + n].decode("ascii", "replace").strip()
d = f(0x50, 16)
print(f(0x80, 128)); print(f(0x40, 10)); print(f(0x4A, 6))
print("%s-%s-%s" % (d[0:4], d[4:6], d[6:8]))
for c in f(0x30, 8).replace(" ", ""):
    print(c)
EOF
}

# about_has IP: the report's system-area line names every word of IP's header.
about_has() {
  local line w ok=0
  line=$(field "System area")
  while read -r w; do
    [[ -n $w && $line == *"$w"* ]] || { echo "  '$w' not in '$line'"; ok=1; }
  done < <(header_words "$1")
  return $ok
}

# no_window NAME: no visible window's name matches NAME.
no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# The state of a finished extraction, as start-up finds it: launcher.ini naming a track,
# and disc/ with the boot file and the system area.
saved_state() {
  gui_dist "$1" --demo || return 1
  mkdir -p "$1/disc" "$W/saved"
  "$GUI_BUILD/sampledisc" --boot "$1/disc/1ST_READ.BIN" || gui_fail "sampledisc --boot"
  head -c 32768 /dev/zero >"$1/disc/IP.BIN"
  mkdir -p "$1/out"
  printf 'VOLUME QUORVANTEL_2 | created\n' >"$1/out/disc_filelist.txt"
  echo track >"$W/saved/track03.bin"
  printf 'ok=1\ntrack=%s\n' "$(e2e_win "$W/saved/track03.bin")" >"$1/launcher.ini"
}

# failed_end: waits (at most 10 minutes) for the status text in the error style.
failed_end() {
  local t0
  for ((t0 = SECONDS; SECONDS - t0 < 600; )); do
    gui_shot failed
    ! gui_job_frame && [[ $(gui_status_style) == error ]] && return 0
    sleep 0.3
  done
  gui_fail "no failure text within 10 minutes"
  return 1
}

# reads_whole TEXT WHAT: the panel of the last screenshot reads TEXT whole, in the error style.
reads_whole() {
  gui_check "$SIZE: $2 reads whole, keys and all" gui_like "$1" "$(gui_status)"
  gui_check "$SIZE: $2 in the error style" test "$(gui_status_style)" = error
}

# failure_reads WANT: the failure text on the panel is WANT, with or without its hint. A
# text too long for the panel shows in two parts that take turns every few seconds: then
# both are read (a second reading unlike the first) and joined in either order.
failure_reads() {
  local a b t0
  a=$(gui_status)
  e2e_like_failure "$1" "$a" && return 0
  for ((t0 = SECONDS; SECONDS - t0 < 40; )); do
    gui_shot status
    b=$(gui_status)
    if ! gui_like "$a" "$b" 0.8 >/dev/null; then
      e2e_like_failure "$1" "$a $b" || e2e_like_failure "$1" "$b $a"
      return
    fi
    sleep 0.5
  done
  return 1
}

# A disc of another release: the sample's files with a boot file one byte longer, and a
# system area whose header says other regions ("E") and another version.
another_release() {
  e2e_disc "$W/good" --folders 0
  cp -r "$W/good/tree" "$W/boot-tree"
  printf 'X' >>"$W/boot-tree/1ST_READ.BIN"
  cp "$W/good/ip.bin" "$W/boot-ip.bin"
  printf 'E       ' | dd of="$W/boot-ip.bin" bs=1 seek=$((0x30)) conv=notrunc status=none
  printf 'V1.001' | dd of="$W/boot-ip.bin" bs=1 seek=$((0x4A)) conv=notrunc status=none
  mkdir -p "$W/boot"
  genisoimage -quiet -C 0,45000 -V QUORVANTEL_2 -G "$W/boot-ip.bin" -o "$W/boot/track03.bin" \
    "$W/boot-tree" 2>/dev/null || gui_fail "genisoimage for the other release"
  printf '1\r\n3 45000 4 2048 track03.bin 0\r\n' >"$W/boot/disc.gdi"
  DIGEST=$(sha1sum "$W/boot-tree/1ST_READ.BIN" | cut -d' ' -f1)
}

case $CASE in
  copy)
    another_release
    gui_dist "$D" --demo
    gui_launch "$D"
    gui_window || gui_done
    # L and R do nothing while waiting for a disc: the copy that follows them shows that
    # they were handled, and nothing came of them.
    gui_key l
    gui_key r
    copy '^State: Waiting for a disc$'
    cp "$CLIP" "$W/clip-waiting.txt"
    gui_check "waiting: the status is the waiting text" is_field Status "$E2E_WAITING_SHOWN"
    gui_check "waiting: no dump, form, label or digest known" \
      test "$(field Dump)$(field "Dump form")$(field "Volume label")$(field "Boot file SHA-1")" = unknownunknownunknownunknown
    gui_check "waiting: nothing known of a system area" is_field "System area" unknown
    gui_check "waiting: no build.log part" test "$(grep -c '^build.log' "$CLIP")" = 0
    common_fields
    gui_check "waiting: L opened no Notepad" no_window 'build\.log'
    gui_check "waiting: R started no build" test ! -e "$D/build.log"

    gui_click_du 900 450
    gui_dialog_open "$W/boot/disc.gdi"
    failed_end
    gui_check "another release: the failure text and its hint" \
      failure_reads "Disc version differs from the one the recompilation knows (Quorvantel 2 US v1.004). 1ST_READ.BIN: $DIGEST This disc: QUORVANTEL 2, QV2-0001, V1.001, 2000-11-09, regions E"
    copy '^Status: Disc version differs'
    cp "$CLIP" "$W/clip-release.txt"
    gui_check "another release: still waiting for a disc" is_field State "Waiting for a disc"
    gui_check "another release: the status is the job's text, with the digest" \
      grep -q "^Status: Disc version differs from the one the recompilation knows (Quorvantel 2 US v1.004)\. 1ST_READ\.BIN: $DIGEST" "$CLIP"
    gui_check "another release: the dump as chosen" is_field Dump "$(e2e_win "$W/boot/disc.gdi")"
    common_fields
    # What the job found: the worker fills these fields (disc_import), the window only reads.
    gui_check "another release: the boot file's digest" is_field "Boot file SHA-1" "$DIGEST"
    gui_check "another release: the volume label" is_field "Volume label" QUORVANTEL_2
    gui_check "another release: the dump's form is said" test "$(field "Dump form")" != unknown -a -n "$(field "Dump form")"
    gui_check "another release: the system area's words (regions E, version V1.001)" about_has "$W/boot-ip.bin"
    gui_check "another release: nothing was extracted" test ! -e "$D/disc"
    gui_key Escape
    gui_wait_exit
    ;;

  log)
    e2e_disc "$W/good" --folders 0
    gui_dist "$D" --demo
    # Sixty lines before the demo script's own, so that the report's 40 are the log's end.
    mv "$D/launcher/run.bat" "$D/launcher/demo-run.bat"
    printf '%s\r\n' '@echo off' 'for /l %%i in (1,1,60) do echo early line %%i' \
      'call "%~dp0demo-run.bat" %*' 'exit /b %errorlevel%' >"$D/launcher/run.bat"
    export QV2_DEMO_FAIL=plain
    gui_launch "$D"
    gui_window || gui_done
    e2e_hold "$D" "$W/good/track03.bin"
    e2e_road "$W/good/disc.gdi"
    e2e_end_text "$E2E_BUILD_FAILED $E2E_HINT_BUILD" error
    copy '^build.log \(last [0-9]+ lines\):$'
    cp "$CLIP" "$W/clip-log.txt"
    gui_check "failed build: still waiting for a disc" is_field State "Waiting for a disc"
    gui_check "failed build: the status is the build's failure text" is_field Status "$E2E_BUILD_FAILED"
    gui_check "failed build: the dump as chosen" is_field Dump "$(e2e_win "$W/good/disc.gdi")"
    common_fields
    # Read by the job (disc_import fills it), or else from the extracted disc/IP.BIN.
    gui_check "failed build: the system area's words" about_has "$W/good/ip.bin"
    tail_want=$(tr -d '\r' <"$D/build.log" | tail -n 40)
    n=$(printf '%s\n' "$tail_want" | wc -l)
    gui_check "failed build: the log part is build.log's last $n lines" \
      test "$(sed -n '/^build.log (last [0-9]* lines):$/,$p' "$CLIP")" = "$(printf 'build.log (last %d lines):\n%s' "$n" "$tail_want")"
    gui_check "failed build: build.log has more than 40 lines, so the part is its end" \
      test "$(tr -d '\r' <"$D/build.log" | wc -l)" -gt 40 -a "$n" = 40
    gui_check "failed build: no Notepad before L" no_window 'build\.log'
    gui_key l
    note=
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      note=$(xdotool search --onlyvisible --name 'build\.log' 2>/dev/null | head -1)
      [[ -n $note ]] && break
      sleep 0.3
    done
    title=$([[ -n $note ]] && xdotool getwindowname "$note")
    gui_check "L: a Notepad window titled after build.log ('$title')" grep -Eq '^build\.log - Notepad$' <<<"$title"
    gui_shot notepad
    # Notepad closed again (it may cover the panel); the failure and its keys stay.
    if [[ -n $note ]]; then
      xdotool windowfocus --sync "$note" 2>/dev/null
      xdotool key alt+F4
      for ((t0 = SECONDS; SECONDS - t0 < 60; )); do
        no_window 'build\.log' && break
        sleep 0.3
      done
      gui_check "L: Notepad closes" no_window 'build\.log'
    fi
    gui_shot after-notepad
    gui_check "L: the launcher still shows the failure" gui_like "$E2E_BUILD_FAILED $E2E_HINT_BUILD" "$(gui_status)"
    # Keys go to the window Wine last brought to the front until the launcher is clicked
    # again, as a player would: on the background, where a click does nothing.
    gui_click_du 200 700
    gui_key Escape
    gui_wait_exit
    ;;

  retry)
    e2e_disc "$W/good" --folders 0
    gui_dist "$D" --demo
    # The build fails the first time only: the demo script under another name, called by a
    # script that sets the toolchain failure while fail-once is there.
    mv "$D/launcher/run.bat" "$D/launcher/demo-run.bat"
    printf '%s\r\n' '@echo off' 'if exist "%~dp0fail-once" (' '  del "%~dp0fail-once"' \
      '  set QV2_DEMO_FAIL=toolchain' ')' 'call "%~dp0demo-run.bat" %*' 'exit /b %errorlevel%' \
      >"$D/launcher/run.bat"
    : >"$D/launcher/fail-once"
    # Each step of the demo build waits for a "go" file: the first build is let on as its
    # frames are read, the second is held at its start for a copy of the details.
    E2E_STEP=$W/step E2E_STEP_DIST=$D
    mkdir -p "$E2E_STEP"
    export QV2_DEMO_STEP
    QV2_DEMO_STEP=$(e2e_win "$E2E_STEP")
    gui_launch "$D"
    unset QV2_DEMO_STEP
    gui_window || gui_done
    e2e_hold "$D" "$W/good/track03.bin"
    e2e_road "$W/good/disc.gdi"
    E2E_STEP=
    e2e_end_text "$E2E_NO_TOOLCHAIN $E2E_HINT_BUILD" error
    e2e_check_disc "$D" "$W/good"
    gui_check "toolchain failure: build.log says so" grep -q '\[toolchain\] ERRO' "$D/build.log"
    # Every file and folder of disc/ and launcher.ini by inode, change time and size: an
    # extraction would write them again (and withdraw launcher.ini first).
    stamp() { (cd "$D" && find disc launcher.ini out -printf '%p %i %C@ %T@ %s\n' | LC_ALL=C sort); }
    stamp >"$W/before.txt"
    rm -f "$W/step/go"
    gui_key r
    copy '^State: Building$'
    gui_check "Building: the status is the step shown with its percentage" \
      grep -Eq '^Status: [A-Z .()]+  [0-9]+%$' "$CLIP"
    gui_check "Building: what the job found is still known" is_field Dump "$(e2e_win "$W/good/disc.gdi")"
    gui_check "Building: no build.log part" test "$(grep -c '^build.log' "$CLIP")" = 0
    # The rest of the build runs freely: a "go" whenever the script has taken the last.
    (while [[ ! -e $W/step/end ]]; do [[ -e $W/step/go ]] || : >"$W/step/go"; sleep 0.2; done) &
    goer=$!
    if gui_wait_status "Game ready" 600; then :; fi
    : >"$W/step/end"
    wait "$goer"
    e2e_end_text "$E2E_READY_BUILT" normal
    stamp >"$W/after.txt"
    gui_check "R: disc/, out/ and launcher.ini untouched ($(wc -l <"$W/before.txt") entries)" \
      cmp "$W/before.txt" "$W/after.txt"
    gui_check "R: the second build ran to the end" grep -q 'ligando qv2.exe' "$D/build.log"
    gui_check "R: the second build had no toolchain failure" bash -c "! grep -q '\[toolchain\] ERRO' '$D/build.log'"
    e2e_check_build "$D" "$W/good"
    gui_check "R: PLAY enabled" gui_button "$D/launcher/assets/play.raw" 624 175 "$D/launcher/assets/play_off.raw"
    copy '^State: Ready$'
    gui_check "Ready: no build.log part" test "$(grep -c '^build.log' "$CLIP")" = 0
    gui_key Escape
    gui_wait_exit
    ;;

  *x*)
    saved_state "$D"
    export QV2_DEMO_FAIL=toolchain
    gui_launch "$D"
    gui_window || gui_done
    failed_end && reads_whole "$E2E_NO_TOOLCHAIN $E2E_HINT_BUILD" "the toolchain failure"
    cp "$GUI_SHOT" "$W/toolchain.png"
    # R when the saved extraction has gone: said so, and back to waiting for a disc.
    mv "$D/disc/IP.BIN" "$W/IP.BIN"
    log_was=$(stat -c '%i %y %s' "$D/build.log")
    gui_key r
    gui_wait_status "no longer"
    reads_whole "$NOT_USABLE $E2E_HINT_COPY" "R on an extraction that cannot be used"
    cp "$GUI_SHOT" "$W/not-usable.png"
    gui_check "$SIZE: no build started (build.log as it was)" test "$(stat -c '%i %y %s' "$D/build.log")" = "$log_was"
    gui_key Escape
    gui_wait_exit
    mv "$W/IP.BIN" "$D/disc/IP.BIN"
    export QV2_DEMO_FAIL=plain
    gui_launch "$D"
    gui_window || gui_done
    failed_end && reads_whole "$E2E_BUILD_FAILED $E2E_HINT_BUILD" "the build failure"
    gui_key Escape
    gui_wait_exit
    # A disc that the job refuses, given on the command line.
    mkdir -p "$W/label-tree"
    "$GUI_BUILD/sampledisc" --boot "$W/label-tree/1ST_READ.BIN"
    e2e_iso "$W/label-tree" "$W/label" OTHER_GAME
    # Without a saved state, so that the start-up does not build and the dump is taken.
    rm "$D/launcher.ini"
    gui_launch "$D" "$(e2e_win "$W/label/disc.gdi")"
    gui_window || gui_done
    failed_end && reads_whole "$LABEL_TEXT $E2E_HINT_COPY" "a refused disc"
    gui_key Escape
    gui_wait_exit
    # Another release: the digest text with what the disc says in its last line, the
    # longest text a disc can give.
    another_release
    gui_launch "$D" "$(e2e_win "$W/boot/disc.gdi")"
    gui_window || gui_done
    # (Its hint is shown only where there is room left for it.)
    failed_end && gui_check "$SIZE: another release reads whole, in its two parts" failure_reads \
      "Disc version differs from the one the recompilation knows (Quorvantel 2 US v1.004). 1ST_READ.BIN: $DIGEST This disc: QUORVANTEL 2, QV2-0001, V1.001, 2000-11-09, regions E"
    gui_key Escape
    gui_wait_exit
    # A raw dump with one changed byte in the boot file's second sector: the damaged text,
    # with the sector's address and the file.
    lines=$(gui_listing "$W/good/track03.bin" | tail -n +2)
    boot_lba=$(awk '$3 == "1ST_READ.BIN" { print $1 }' <<<"$lines")
    mkdir -p "$W/damaged"
    cp "$W/good/track03.bin" "$W/damaged/track03.bin"
    printf '\x5a' | dd of="$W/damaged/track03.bin" bs=1 seek=$(((boot_lba + 1 - 45000) * 2352 + 16 + 7)) \
      conv=notrunc status=none
    gui_launch "$D" "$(e2e_win "$W/damaged/track03.bin")"
    gui_window || gui_done
    failed_end && gui_check "$SIZE: the damaged text reads whole" failure_reads \
      "This disc image is damaged: the sector at disc address $((boot_lba + 1)) (in 1ST_READ.BIN) does not match its checksum. Dump the disc again, or copy the image again from where it came."
    gui_key Escape
    gui_wait_exit
    # The same track cut at its middle: the cut-download text, with what it holds and what
    # its files need in MB.
    need=$(awk '{ e = $1 - 45000 + int(($2 + 2047) / 2048); if (e > m) m = e } END { print m }' <<<"$lines")
    keep=$((need / 2))
    mkdir -p "$W/cut"
    head -c $((keep * 2352)) "$W/good/track03.bin" >"$W/cut/track03.bin"
    gui_launch "$D" "$(e2e_win "$W/cut/track03.bin")"
    gui_window || gui_done
    failed_end && gui_check "$SIZE: the cut-download text reads whole" failure_reads \
      "This image's data track holds $((keep * 2048 >> 20)) MB of the $(((need * 2048 + 1048575) >> 20)) MB its file system needs: the download or copy was cut short? Download or copy the image again."
    gui_key Escape
    gui_wait_exit
    ;;
  *) gui_fail "no case '$CASE'" ;;
esac
gui_done
