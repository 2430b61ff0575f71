# The offer of a dump found without the file dialog, for the Windows tests. Sourced after
# tests/support/gui.sh and gui_init (with GUI_PREFIX a prefix of the test's own: its known
# folders are pointed elsewhere), with W the test's work folder (a Linux path):
#
#   finder_folders             the prefix's Downloads, Desktop and Documents become $W/...
#                              (FINDER_HOME: the user's folder as the launcher names it)
#   finder_check_ini DIST WINPATH   launcher.ini names WINPATH as the track
#   finder_offer               the offer's text in the last screenshot by OCR ("" for none)
#   finder_wait_offer PATTERN [S]   waits until the offer reads PATTERN (in FINDER_TEXT)
#   finder_ring                "on" when the focus ring goes round the offer in the last
#                              screenshot, "off" when none of it is there
#   finder_ring_is on|off [S]  takes screenshots until finder_ring reads that

# The prefix's Downloads, Desktop and Documents become the test's folders.
finder_folders() {
  local home f
  home=$(ls -d "$WINEPREFIX"/drive_c/users/*/Downloads 2>/dev/null | grep -v '/Public/' | head -1)
  home=${home%/Downloads}
  [[ -n $home ]] || { gui_fail "the prefix has no user folder with Downloads"; return 1; }
  for f in Downloads Desktop Documents; do
    mkdir -p "$W/$f"
    rm -rf "${home:?}/$f"
    ln -s "$W/$f" "$home/$f"
  done
  # What the launcher is told these folders are.
  FINDER_HOME="C:\\users\\${home##*/}"
}

# finder_check_ini DIST WINPATH: launcher.ini names WINPATH (as the launcher was given it)
# as the track, after "ok=1".
finder_check_ini() {
  gui_check "launcher.ini names $2" test "$(sed -n 1,2p "$1/launcher.ini" 2>/dev/null)" = \
    "$(printf 'ok=1\ntrack=%s' "$2")"
}

# The offer's text rectangle in client pixels, inside its frame: "X Y W H".
finder_rect() {
  local x0 y0 x1 y1 i4 i12
  x0=$(gui_p 700) y0=$(gui_p 652) x1=$(gui_p 1262) y1=$(gui_p 716) i4=$(gui_p 4) i12=$(gui_p 12)
  echo "$((x0 + i12)) $((y0 + i4)) $((x1 - x0 - 2 * i12)) $((y1 - y0 - 2 * i4))"
}

# finder_offer: the offer's text in the last screenshot, by OCR ("" when none shows: the
# frame's colour is not there).
finder_offer() {
  local x0 y0 x1 y1
  x0=$(gui_p 700) y0=$(gui_p 652) x1=$(gui_p 1262) y1=$(gui_p 716)
  if (($(gui_count_colour "$x0" "$y0" $((x1 - x0)) $((y1 - y0)) 255,200,30) < 50)); then
    echo ""
    return
  fi
  gui_ocr $(finder_rect)
}

# finder_wait_offer PATTERN [SECONDS]: waits until the offer reads PATTERN (grep -E); its
# text in FINDER_TEXT.
finder_wait_offer() {
  local t0=$SECONDS
  while ((SECONDS - t0 < ${2:-180})); do
    gui_shot offer
    FINDER_TEXT=$(finder_offer)
    grep -Eq "$1" <<<"$FINDER_TEXT" && return 0
    sleep 0.3
  done
  return 1
}

# The ring round the offer: it goes round the offer's frame, 4 units inside its region
# (PLATE_FOUND in src/presentation/ring.h), read as the buttons' rings are
# (tests/shell/win/rings.py).
finder_ring() {
  python3 "$GUI_SRC/tests/shell/win/rings.py" "$GUI_SHOT.rgb" "$GUI_SW" "$GUI_X" "$GUI_Y" \
    "$GUI_SC" found:704,656,1258,712,0 | sed 's/^found=//'
}

finder_ring_is() {
  local t0 got
  for ((t0 = SECONDS; SECONDS - t0 < ${2:-60}; )); do
    gui_shot found-ring
    got=$(finder_ring)
    [[ $got == "$1" ]] && return 0
    sleep 0.2
  done
  echo "  the offer's ring reads '$got', not '$1'"
  return 1
}
