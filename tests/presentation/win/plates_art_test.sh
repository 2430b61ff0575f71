#!/usr/bin/env bash
# The plates in the player's language, as the build made them and as their generator makes
# them (no Wine needed):
# - plates_art.py: every language's plates, pixel by pixel against English's and against
#   the plates without a word (size, word whole inside its room, not the English word);
# - the generator (tools/plates/plates.py) run from a copy of the sources in a folder with
#   spaces and non-ASCII characters gives the build's bytes, with no path in them; a
#   translator's change reaches the plate; a fuzzy entry gives the English drawing; a
#   character the face lacks, a word too long to stay legible and a control character are
#   refused with the catalogue's name.
#   bash plates_art_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
PY=$(cache QV2_PLATE_PYTHON) LATIN=$(cache QV2_PLATE_LATIN) CJK=$(cache QV2_PLATE_CJK)
[[ -n $PY && -n $LATIN && -n $CJK ]] || { echo "FAIL: the build knows no plate generator"; exit 1; }
A=$BUILD/assets
fail=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }

python3 "$SRC/tests/presentation/win/plates_art.py" "$A" "$SRC" || fail=1

T=$(mktemp -d /tmp/qv2plates.XXXXXX)
trap 'rm -rf "$T"' EXIT
W="$T/Jogos/Música Ω/src"
mkdir -p "$W/tools" "$W/launcher"
cp -r "$SRC/tools/plates" "$SRC/tools/lang" "$W/tools/"
cp -r "$SRC/launcher/art" "$SRC/launcher/lang" "$W/launcher/"
gen() { (cd "$T" && "$PY" "$W/tools/plates/plates.py" "$@" "$LATIN" "$CJK" out.svg) 2>"$T/err"; }

# The same bytes from another folder, with no path in them.
for case in "fr play PLAY" "ja select SELECT FILES" "ru play_off PLAY"; do
  read -r l p word <<<"$case"
  tag=${l/_/-}
  if gen "$W/launcher/art/$p.svg" "$W/launcher/lang/$l.po" "$word" && cmp -s "$T/out.svg" "$A/$tag/$p.svg"; then
    ok "$tag/$p.svg: the same bytes from a folder named 'Jogos/Música Ω'"
  else
    bad "$tag/$p.svg differs when made from another folder: $(cat "$T/err")"
  fi
  if grep -qE "$T|$SRC|$BUILD|/usr/|/tmp" "$T/out.svg"; then bad "$tag/$p.svg names a path"; fi
done
python3 - "$A/fr/play.svg" <<'EOF' || bad "fr/play.svg carries a date or a path"
import re, sys
s = open(sys.argv[1], encoding="utf-8").read()
sys.exit(1 if re.search(r"20\d\d-\d\d-\d\d|[A-Za-z]:\\|/home/|/root/", s) else 0)
EOF

# A translator's change reaches the plate; a fuzzy entry gives the English drawing.
po=$W/launcher/lang/fr.po
sed 's/^msgstr "JOUER"$/msgstr "LANCER"/' "$SRC/launcher/lang/fr.po" >"$po"
if gen "$W/launcher/art/play.svg" "$po" PLAY && ! cmp -s "$T/out.svg" "$A/fr/play.svg"; then
  ok "a changed translation gives another plate"
else
  bad "a changed translation left the plate as it was: $(cat "$T/err")"
fi
awk '/^msgid "PLAY"$/ { print "#, fuzzy" } { print }' "$SRC/launcher/lang/fr.po" >"$po"
if gen "$W/launcher/art/play.svg" "$po" PLAY && cmp -s "$T/out.svg" "$SRC/launcher/art/play.svg"; then
  ok "a fuzzy translation gives the English plate"
else
  bad "a fuzzy translation did not give the English plate: $(cat "$T/err")"
fi

# Refusals: exit 1, a message that names the catalogue, no plate written.
refuse() { # what lang msgid replacement-msgstr expected-words
  local what=$1 l=$2 id=$3 str=$4 want=$5
  local po=$W/launcher/lang/$l.po
  python3 - "$SRC/launcher/lang/$l.po" "$po" "$id" "$str" <<'EOF'
import sys
src, dst, msgid, s = sys.argv[1:]
t = open(src, encoding="utf-8").read().split("\n")
i = t.index(f'msgid "{msgid}"')
t[i + 1] = f'msgstr "{s}"'
open(dst, "w", encoding="utf-8").write("\n".join(t))
EOF
  rm -f "$T/out.svg"
  local p=play
  [[ $id == "SELECT FILES" ]] && p=select
  gen "$W/launcher/art/$p.svg" "$po" "$id"
  local rc=$?
  if [[ $rc == 1 && ! -e $T/out.svg ]] && grep -q "$l.po" "$T/err" && grep -q "$want" "$T/err"; then
    ok "refused: $what ($(head -c 120 "$T/err"))"
  else
    bad "$what: exit $rc, $(cat "$T/err")"
  fi
}
refuse "a letter the Japanese face lacks" ja PLAY "PLAŻA" "lacks"
refuse "a Cyrillic word far too long" ru "SELECT FILES" "ВЫБРАТЬ ФАЙЛЫ ДЛЯ УСТАНОВКИ ИГРЫ С ДИСКА НА КОМПЬЮТЕР" "too long"
refuse "a tab in the word" de PLAY 'SPIE\tLEN' "control"
refuse "a leading space" it PLAY " GIOCA" "outer space"
exit $fail
