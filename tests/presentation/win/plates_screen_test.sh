#!/usr/bin/env bash
# The plates in the player's language on the real window: a saved lang=ja shows the
# Japanese plates at start-up, the language control brings the next language's plates
# (简体中文) at once, and a language whose folder of plates is missing (한국어, its folder
# removed) shows the English plates, while the rest of the window is that language's.
#   bash plates_screen_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/tests/support/gui.sh"
gui_init plates_screen "$BUILD" "$SRC" 1366x768

D=$GUI_WORK/dist
gui_dist "$D"
A=$D/launcher/assets
for t in ja zh-CN ko; do
  [[ -f $A/$t/select.raw ]] || gui_fail "the release has no plates for $t"
done

# shows WHAT TAG OTHER: within a few seconds the screen shows the plates of TAG ("" for
# English's) rather than those of OTHER: PLAY disabled (no game yet) and SELECT FILES.
shows() {
  local what=$1 dir=${2:+$2/} other=${3:+$3/} i
  for ((i = 0; i < 20; i++)); do
    gui_shot "plates-$what"
    gui_button "$A/${dir}play_off.raw" 624 175 "$A/${other}play_off.raw" >/dev/null &&
      gui_button "$A/${dir}select.raw" 714 399 "$A/${other}select.raw" >/dev/null && break
    sleep 0.3
  done
  gui_check "$what: PLAY disabled in ${2:-English}" gui_button "$A/${dir}play_off.raw" 624 175 "$A/${other}play_off.raw"
  gui_check "$what: SELECT FILES in ${2:-English}" gui_button "$A/${dir}select.raw" 714 399 "$A/${other}select.raw"
}

printf 'lang=ja\r\n' >"$D/launcher.ini"
gui_launch "$D"
if gui_window; then
  shows "saved ja" ja ""
  # The language control: the language after 日本語 is 简体中文.
  gui_click_du 1236 751
  shows "the control from ja" zh-CN ja
  gui_key Escape
  gui_wait_exit
fi

# Korean without its plates: English's, not the Korean ones kept aside.
mkdir -p "$GUI_WORK/ko"
mv "$A/ko/"*.raw "$GUI_WORK/ko/" && rmdir "$A/ko"
mkdir -p "$A/kept" && cp "$GUI_WORK/ko/"*.raw "$A/kept/"
printf 'lang=ko\r\n' >"$D/launcher.ini"
gui_launch "$D"
if gui_window; then
  shows "ko without its folder" "" kept
  gui_key Escape
  gui_wait_exit
fi
gui_done
