#!/usr/bin/env bash
# The whole road in a launcher folder whose path holds characters beyond ASCII and spaces
# ("Jogos/Música Ω/Quorvantel 2"), with the disc in a sibling folder reached from the
# dialog by a relative name: the track path in launcher.ini, the folder given to the build
# script and every file written keep those characters; Enter starts the demo game.
#   bash unicode_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
gui_init e2e-unicode "$BUILD" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
unset QV2_DEMO_FAIL
export QV2_DEMO_FAST=1

W=$(realpath -m "$GUI_WORK")
TOP="$W/Jogos/Música Ω"
D="$TOP/Quorvantel 2"
DISC="$TOP/disc dump"
# 2048-byte sectors here; the road test reads the raw format.
e2e_disc "$DISC" --big-mb 8 --folders 300 --2048
NFILES=$(find "$DISC/tree" -type f | wc -l)
gui_dist "$D" --demo
A=$D/launcher/assets

# The file dialog opens in the folder it last showed to this program, which Wine keeps
# in the prefix; on a player's first start it is the current folder, the launcher's.
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32\LastVisitedMRU' /f \
  >/dev/null 2>&1
gui_launch "$D"
gui_window || gui_done
gui_shot unicode-0-waiting
gui_check "a fresh start in '$D' waits for a disc" gui_like "$E2E_WAITING_SHOWN" "$(gui_status)"
# The dialog opens in the launcher folder; Wine's keyboard mapping types only ASCII.
E2E_TAG=unicode
e2e_hold "$D" "$DISC/track03.bin"
e2e_road '..\disc dump\disc.gdi'
echo "road:$E2E_SEQ"
gui_check "the extraction was shown" test $((E2E_VERIFY + E2E_NEXT)) -ge 1
e2e_end_text "$E2E_READY_BUILT" normal
gui_check "Ready: PLAY enabled" gui_button "$A/play.raw" 624 175 "$A/play_off.raw"
e2e_check_disc "$D" "$DISC"
e2e_check_ini "$D" "$DISC/track03.bin"
e2e_check_build "$D" "$DISC"
e2e_play "$NFILES"
gui_done
