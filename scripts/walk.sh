#!/usr/bin/env bash
# Walks the launcher's whole road on a virtual display of its own, as a player would, and
# keeps a screenshot of each stage in SHOT_FOLDER: the start, the disc's .gdi typed into
# the file dialog, the verification, the extraction, the demo build's steps, "Game ready!
# Click PLAY.", and the demo game that Enter starts.
#   walk.sh WIN_BUILD_DIR DIST_FOLDER SAMPLE_DISC_FOLDER SHOT_FOLDER [WINE_PREFIX]
# DIST_FOLDER is a fresh demo distribution (scripts/mkdist.sh --demo) and
# SAMPLE_DISC_FOLDER a disc from scripts/demodisc.sh. Exits 1 when the road fails; the
# frames it read are then in SHOT_FOLDER/frames.
set -uo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
build=$1 dist=$2 disc=$3 shots=$4
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/*.png
export GUI_WORK_DIR=$shots/frames GUI_PREFIX=${5:-$build/wineprefix-walk}
source "$SRC/tests/support/gui.sh"
gui_init walk "$build" "$SRC" 1366x768
source "$SRC/tests/e2e/win/e2e.sh"
GUI_QUIET=1
# The demo build's pauses let each of its steps be seen.
unset QV2_DEMO_FAST QV2_DEMO_FAIL

keep() { # FRAME NAME
  [[ -f $1 ]] || return 1
  cp "$1" "$shots/$2.png" && echo "run: screenshot $shots/$2.png"
}

gui_launch "$dist"
gui_window || gui_done
gui_shot start
keep "$GUI_SHOT" 01-waiting
E2E_TAG=walk
# The dialog takes only ASCII from the keyboard: the disc is typed through a short link.
link=$(mktemp -d /tmp/qv2-walk.XXXXXX)
ln -s "$(cd "$disc" && pwd)" "$link/disc"
e2e_hold "$dist" "$disc/track03.bin"
e2e_road "$link/disc/disc.gdi"
rm -rf "$link"
F=$GUI_WORK
keep "$F/walk-1-dialog.png" 02-file-dialog
keep "$F/walk-2-verifying.png" 03-verifying || echo "run: (the verification passed too quickly to be shown)"
# The extraction frame furthest along, short of its end.
pick= best=-1
for f in "$F"/walk-3-extracting-*.png; do
  n=${f##*-} n=${n%.png}
  [[ $n =~ ^[0-9]+$ ]] && ((n < 100 && n > best)) && pick=$f best=$n
done
keep "$pick" 04-extracting
for ((k = 1; k < 100; k++)); do
  keep "$F/walk-4-build-$k.png" "05-build-$k" || break
done
keep "$F/walk-5-end.png" 06-ready
e2e_play "$(find "$disc/tree" -type f | wc -l)"
keep "$F/walk-6-game.png" 07-demo-game
echo "run: road walked:$E2E_SEQ"
if ((GUI_FAILS)); then
  echo "run: the walk failed; the frames it read are in $F"
  exit 1
fi
rm -rf "$F"
echo "run: the launcher started the demo game and exited with code 0"
exit 0
