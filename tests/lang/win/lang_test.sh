#!/usr/bin/env bash
# The player's language with the real exe, as a player meets it:
#   ocr      one start per language with the locale set to it (LC_ALL, as Wine reads it):
#            the waiting text read from the screen by tesseract's model for that language
#            is that language's translation, and reads unlike the English
#   control  the language control steps through all eleven languages, from the keys (Tab,
#            Space), the pad's stand-in is not needed: the screen reader's view names the
#            buttons, the panel and the control in each language; the choice is saved in
#            launcher.ini and wins at the next start under another locale; a click and the
#            reader's default action step it too
#   ru1024, ja1024   at 1024x768: a refused disc's failure text (whole, through the screen
#            reader's view, and every part of it read from the screen) and the extraction's
#            title held at a file, in Russian or Japanese
#   bash lang_test.sh WIN_BUILD_DIR SOURCE_DIR CASE
# ctest cases: ocr control ru1024 ja1024
set -u
BUILD=$1 SRC=$2 CASE=${3:-ocr}
SIZE=1366x768
[[ $CASE == *1024 ]] && SIZE=1024x768
source "$SRC/tests/support/gui.sh"
gui_init "lang-$CASE" "$BUILD" "$SRC" "$SIZE"
source "$SRC/tests/e2e/win/e2e.sh"
W=$(realpath -m "$GUI_WORK")
D=$W/dist
source "$SRC/tests/shell/win/reader.sh"
LANGDIR=$SRC/launcher/lang

# Each language: its tag, its catalogue, the locale it is started under, its tesseract model
# (with the English one beside it where a model alone reads the Latin names as its own
# script).
LANGS=(
  "en - C eng"
  "pt-BR pt_BR pt_BR.UTF-8 por"
  "es es es_ES.UTF-8 spa"
  "fr fr fr_FR.UTF-8 fra"
  "de de de_DE.UTF-8 deu"
  "it it it_IT.UTF-8 ita"
  "ru ru ru_RU.UTF-8 rus+eng"
  "pl pl pl_PL.UTF-8 pol"
  "ja ja ja_JP.UTF-8 jpn"
  "zh-CN zh_CN zh_CN.UTF-8 chi_sim"
  "ko ko ko_KR.UTF-8 kor+eng"
)
WAITING="Click SELECT FILES and choose the .gdi (or track03.bin) of your Quorvantel 2 disc. PLAY unlocks after the extraction."

# tr PO MSGID: the catalogue's translation (the msgid itself for English or when missing);
# "name" as MSGID gives the language's own name.
po_tr() {
  python3 - "$1" "$2" <<'EOF'
import re, sys
po, want = sys.argv[1], sys.argv[2]
if po == "-":
    print("English" if want == "name" else want)
    sys.exit()
text = open(po, encoding="utf-8").read()
def unq(parts):
    s = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', parts))
    return s.replace('\\n', '\n').replace('\\"', '"').replace('\\\\', '\\')
if want == "name":
    print(re.search(r'X-Language-Name: ([^\\]*)\\n', text).group(1))
    sys.exit()
for block in text.split("\n\n"):
    if block.lstrip().startswith("#~"):
        continue
    m = re.search(r'^msgid ((?:".*"\n?)+)(?:msgid_plural (?:".*"\n?)+)?msgstr(?:\[0\])? ((?:".*"\n?)+)', block, re.M)
    if m and unq(m.group(1)) == want:
        print(unq(m.group(2)) or want)
        sys.exit()
print(want)
EOF
}
po_of() { [[ $1 == - ]] && echo - || echo "$LANGDIR/$1.po"; }

# like TEXT WANT OTHER [has]: how the OCR'd TEXT reads against WANT and OTHER, spaces and
# punctuation left out (CJK comes out of tesseract with spaces between characters):
# prints both ratios; true when it reads as WANT (at least 0.6) and closer to it. With
# "has", the ratio is how much of WANT the TEXT holds (a text read several times, in its
# parts, with the hint after it).
like() {
  python3 - "$1" "$2" "$3" "${4:-}" <<'EOF'
import difflib, sys, unicodedata
def norm(s):
    return "".join(c for c in s.lower() if unicodedata.category(c)[0] in "LN")
t, a, b = (norm(x) for x in sys.argv[1:4])
has = sys.argv[4] == "has"
def r(x):
    m = difflib.SequenceMatcher(None, t, x, autojunk=False)
    return sum(k.size for k in m.get_matching_blocks()) / max(len(x), 1) if has else m.ratio()
ra, rb = r(a), r(b)
print("  read %.2f like the text, %.2f like the other" % (ra, rb))
sys.exit(0 if ra >= 0.6 and (a == b or ra > rb) else 1)
EOF
}

# ocr_status MODEL: the status panel of the last screenshot read with tesseract's MODEL.
ocr_status() {
  local f=$W/ocr-$RANDOM
  gui_crop $(gui_status_rect) "$f.png"
  convert "$f.png" -resize 300% -colorspace Gray -negate "$f-in.png"
  tesseract "$f-in.png" - -l "$1" --psm 6 2>/dev/null | tr '\n' ' '
}

# The locales the starts use, made for the test (a fresh machine has none but C): Wine
# takes its languages from LC_ALL either way, and the launcher's folder then stays
# readable under its own name.
LOCS=$W/locales
mkdir -p "$LOCS"
for row in "${LANGS[@]}"; do
  read -r _ _ loc _ <<<"$row"
  [[ $loc == C ]] && continue
  localedef -i "${loc%.UTF-8}" -f UTF-8 "$LOCS/$loc" 2>/dev/null || gui_log "localedef $loc failed"
done
export LOCPATH=$LOCS

# start LOCALE [ARGS...]: the launcher under that locale, its window up.
start() {
  local loc=$1
  shift
  if [[ $loc == C ]]; then export LC_ALL=C; else export LC_ALL=$loc; fi
  gui_launch "$D" "$@"
  unset LC_ALL
  gui_window
}
stop() {
  gui_key Escape
  gui_wait_exit 60 >/dev/null 2>&1 || kill "$GUI_PID" 2>/dev/null
}

case $CASE in
  ocr)
    gui_dist "$D"
    for row in "${LANGS[@]}"; do
      read -r tag po loc model <<<"$row"
      start "$loc" || continue
      want=$(po_tr "$(po_of "$po")" "$WAITING")
      gui_shot "waiting-$tag"
      text=$(ocr_status "$model")
      echo "  $tag ($loc): $text"
      gui_check "$tag: the waiting text in $tag (tesseract $model)" like "$text" "$want" "$WAITING"
      stop
    done
    ;;
  control)
    gui_dist "$D"
    start C || gui_done
    gui_key Up # the window in front; the focus stays on Select files (PLAY is locked)
    gui_key Tab
    tree >/dev/null
    gui_check "Tab: the language control has the focus" focus_is 5
    gui_check "the control is named and shows English" \
      child_is 5 43 "$(hex $((FOCUSABLE | FOCUSED)))" Language Press
    gui_check "its value is the language's own name" test "$(field 5 value)" = English
    for ((i = 1; i < ${#LANGS[@]}; i++)); do
      read -r tag po _ _ <<<"${LANGS[i]}"
      gui_key space
      p=$LANGDIR/$po.po
      name=$(po_tr "$p" name)
      for ((t0 = SECONDS; SECONDS - t0 < 20; )); do
        tree >/dev/null
        [[ $(field 5 value) == "$name" ]] && break
        sleep 0.2
      done
      gui_check "Space: $name" test "$(field 5 value)" = "$name"
      gui_check "$tag: the buttons named in $tag" \
        test "$(field 1 name)|$(field 2 name)" = "$(po_tr "$p" Play)|$(po_tr "$p" "Select files")"
      gui_check "$tag: the panel reads the waiting text in $tag" \
        test "$(field 3 name)" = "$(po_tr "$p" "$WAITING")"
      gui_check "$tag: the control's own name in $tag" test "$(field 5 name)" = "$(po_tr "$p" Language)"
      gui_check "$tag: saved in launcher.ini" grep -qx "lang=$tag" "$D/launcher.ini"
    done
    # Round to English, then on to Русский with a click and the reader's default action.
    gui_key space
    tree >/dev/null
    gui_check "Space after the last: English again" test "$(field 5 value)" = English
    for ((i = 1; i <= 5; i++)); do gui_click_du 1236 751; sleep 0.3; done
    reader_do "$(po_tr "$LANGDIR/it.po" Language)" >/dev/null
    for ((t0 = SECONDS; SECONDS - t0 < 20; )); do
      tree >/dev/null
      [[ $(field 5 value) == "Русский" ]] && break
      sleep 0.2
    done
    gui_check "five clicks and the reader's action: Русский" test "$(field 5 value)" = "Русский"
    gui_shot chosen-ru
    [[ -n ${QV2_KEEP_SHOTS:-} ]] && cp "$GUI_SHOT" "$QV2_KEEP_SHOTS/"
    stop
    gui_check "launcher.ini holds the choice alone (no extraction claimed)" \
      test "$(tr -d '\r' <"$D/launcher.ini")" = "lang=ru"
    # The choice wins over the locale at the next start.
    start de_DE.UTF-8 || gui_done
    tree >/dev/null
    gui_check "under de_DE the saved choice: Русский" test "$(field 5 value)" = "Русский"
    gui_check "the panel in Russian" test "$(field 3 name)" = "$(po_tr "$LANGDIR/ru.po" "$WAITING")"
    gui_shot restarted-ru
    text=$(ocr_status rus)
    echo "  read: $text"
    gui_check "the screen reads Russian" like "$text" "$(po_tr "$LANGDIR/ru.po" "$WAITING")" "$WAITING"
    stop
    # An extraction withdraws launcher.ini's record before it writes; closed while it runs,
    # the launcher writes the choice back.
    e2e_disc "$W/disc" --folders 0
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    start C "$(e2e_win "$W/disc/disc.gdi")" || gui_done
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      gui_check "launcher.ini withdrawn during the job, the choice with it" \
        eval '! grep -q "lang=" "$D/launcher.ini" 2>/dev/null'
      gui_release "$D/disc" "$HOLD" "$W/held.bin"
      kill -STOP "$GUI_PID"
      gui_key Escape
      kill -CONT "$GUI_PID"
      gui_wait_exit 60 >/dev/null
      gui_check "closed during the extraction: the choice still saved" \
        grep -qx "lang=ru" "$D/launcher.ini"
    fi
    ;;
  ru1024 | ja1024)
    tag=${CASE%1024}
    p=$LANGDIR/$tag.po
    model=rus+eng
    loc=ru_RU.UTF-8
    [[ $tag == ja ]] && model=jpn loc=ja_JP.UTF-8
    # A disc of another game: the label's failure text.
    mkdir -p "$W/tree"
    "$GUI_BUILD/sampledisc" --boot "$W/tree/1ST_READ.BIN"
    e2e_iso "$W/tree" "$W/other" OTHER_GAME
    gui_dist "$D" --demo
    start "$loc" "$(e2e_win "$W/other/disc.gdi")" || gui_done
    fmt=$(po_tr "$p" 'This disc is not Quorvantel 2 (volume "%s").')
    want=${fmt/\%s/OTHER_GAME}
    for ((t0 = SECONDS; SECONDS - t0 < 120; )); do
      tree >/dev/null
      [[ $(field 3 name) == "$want"* ]] && break
      sleep 0.5
    done
    gui_check "$tag: the failure text whole in the screen reader's view" \
      test "$(field 3 name)" = "$want"
    # Every part the panel shows in turn, read from the screen.
    seen=
    for ((k = 0; k < 3; k++)); do
      gui_shot "failure-$k"
      seen+=" $(ocr_status "$model")"
      sleep 5.2
    done
    echo "  read: $seen"
    gui_check "$tag: the failure text read from the screen" \
      like "$seen" "$want" 'This disc is not Quorvantel 2 (volume "OTHER_GAME").' has
    stop
    # The extraction's title, held at a file of the copy.
    e2e_disc "$W/disc" --folders 0
    HOLD=$(gui_hold_pick "$W/disc/track03.bin")
    gui_hold "$D/disc" "$HOLD"
    start "$loc" "$(e2e_win "$W/disc/disc.gdi")" || gui_done
    if gui_check "the copy reaches the held file $HOLD" gui_held "$D/disc" "$HOLD"; then
      tree >/dev/null
      title=$(po_tr "$p" "EXTRACTING GAME...")
      gui_check "$tag: the title whole in the screen reader's view" \
        grep -Eq "^$(sed 's/[.]/[.]/g' <<<"$title")  [0-9]+%$" <<<"$(field 3 name)"
      gui_shot title
      gui_job_geometry
      read -r x y w h <<<"$GUI_TITLE_RECT"
      f=$W/title
      gui_crop "$x" "$y" "$w" "$h" "$f.png"
      # The title's face is italic: set upright for tesseract, which reads slanted CJK badly.
      convert "$f.png" -resize 400% -background black -shear -10x0 -colorspace Gray -negate \
        "$f-in.png"
      read_title=$(tesseract "$f-in.png" - -l "$model" --psm 7 2>/dev/null)
      echo "  read: $read_title"
      gui_check "$tag: the title read from the screen" like "$read_title" "$title" "EXTRACTING GAME..."
      gui_release "$D/disc" "$HOLD" "$W/held.bin"
    fi
    kill "$GUI_PID" 2>/dev/null
    ;;
esac
gui_done
