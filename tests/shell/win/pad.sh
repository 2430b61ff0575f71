# The game pad for the Windows tests, through the stand-in xinput1_4.dll beside the launcher
# (tools/xinput-standin), whose pad a test moves by writing its state file; the stand-in
# records every read, so each press is held until the launcher has read it. Sourced after
# tests/support/gui.sh, gui_init and tests/e2e/win/e2e.sh, with W the test's work folder
# (a Linux path):
#
#   dist_with_pad DIR          the stand-in beside the launcher in DIR, a pad holding nothing
#   pad BUTTONS [LX LY [S]]    the pad holds BUTTONS and the stick; waits for two reads
#   pad_last BUTTONS           the same for a press after which the launcher reads no more
#   press BIT [S]              the button down, then up again
#   front                      the launcher's window in front
#   UP DOWN START BACK A B     XInput's button bits

STANDIN=$GUI_BUILD/tools/xinput-standin/xinput1_4.dll
[[ -f $STANDIN ]] || { gui_fail "no $STANDIN (the build makes it)"; gui_done; }
# Wine loads a DLL beside the program in place of its builtin only when told to.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4=n,b"
export QV2_PAD_STATE QV2_PAD_LOG
QV2_PAD_STATE=$(e2e_win "$W/pad.txt") QV2_PAD_LOG=$(e2e_win "$W/pad.log")
: >"$W/pad.log"
SERIAL=0

# pad BUTTONS [LX LY [SECONDS]]: the pad in slot 0 now holds BUTTONS (XInput's bits) and
# the stick; waits until the launcher has read that state twice (within SECONDS, default
# 60), so it has surely acted on the first reading.
pad() {
  pad_set "$1" "${2:-0}" "${3:-0}"
  pad_reads 2 "${4:-60}"
}
# pad_last BUTTONS: the same for a press after which the launcher reads no more (it plays,
# or closes): waits for one reading.
pad_last() {
  pad_set "$1" 0 0
  pad_reads 1 60
}
pad_set() {
  SERIAL=$((SERIAL + 1))
  printf '0 %d %d %d %d\n' "$SERIAL" "$1" "$2" "$3" >"$W/pad.tmp"
  mv "$W/pad.tmp" "$W/pad.txt"
}
# pad_reads N SECONDS: the launcher has read the current state N times.
pad_reads() {
  local t0
  for ((t0 = SECONDS; SECONDS - t0 < $2; )); do
    (($(grep -c "^0 $SERIAL\$" "$W/pad.log") >= $1)) && return 0
    sleep 0.1
  done
  gui_fail "the launcher did not read the pad's state $SERIAL $1 time(s) within $2 s"
  return 1
}
# press BIT [SECONDS]: the button down, then up again.
press() {
  pad "$1" 0 0 "${2:-60}" && pad 0 0 0 "${2:-60}"
}
# The XInput bits.
UP=1 DOWN=2 START=16 BACK=32 A=4096 B=8192

# dist_with_pad DIR: the stand-in beside the launcher, with a pad that holds nothing.
dist_with_pad() {
  cp "$STANDIN" "$1/"
  printf '0 0 0 0 0\n' >"$W/pad.txt"
}

# front: the launcher's window in front. Without a window manager the X focus decides,
# except that once another Wine window has been in front, Wine gives the launcher the
# front again only for a click: one on the background, where it does nothing.
front() {
  gui_click_du 300 700
  xdotool windowfocus --sync "$GUI_WID" 2>/dev/null || xdotool windowfocus "$GUI_WID"
}
