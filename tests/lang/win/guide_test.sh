#!/usr/bin/env bash
# The release folder that scripts/mkdist.sh lays out (what the release archive holds)
# carries the players' guide in each language of the catalogues beside the English one:
# README.<tag>.txt, the same bytes as in launcher/release/ (UTF-8 with a byte order mark,
# CR LF), no guide for a language without a catalogue, and each guide in the English one's
# form with the catalogue's labels (tests/lang/guides.py). Needs no Wine.
#   bash guide_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
command -v python3 >/dev/null || { echo "guide: python3 is missing; skipped"; exit 77; }
T=$(mktemp -d /tmp/qv2guide.XXXX)
trap 'rm -rf "$T"' EXIT
D="$T/Jogos Ω/Quorvantel 2"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

bash "$SRC/scripts/mkdist.sh" "$BUILD" "$D" || { echo "FAIL: mkdist"; exit 1; }

# The languages as the build lists them (cmake/lang.cmake), named by their tags.
tags=$(sed -n '/^set(QV2_LANGS$/,/^)$/p' "$SRC/cmake/lang.cmake" | sed '1d;$d' | tr -d ' ' | tr _ -)
n=$(wc -w <<<"$tags")
((n >= 10)) || fail "the build lists $n languages"
for t in $tags; do
  g=README.$t.txt
  if [[ ! -f $D/$g ]]; then
    fail "the release folder has no $g"
  elif ! cmp -s "$D/$g" "$SRC/launcher/release/$g"; then
    fail "$g differs from launcher/release/$g"
  else
    echo "ok: $g ($(stat -c %s "$D/$g") bytes)"
  fi
done
# Nothing else called README: no guide of a language the launcher does not offer.
extra=$(cd "$D" && ls README*.txt | grep -vxF -e README.txt $(printf -- '-e README.%s.txt ' $tags))
[[ -z $extra ]] || fail "guides without a catalogue: $extra"
cmp -s "$D/README.txt" "$SRC/launcher/release/README.txt" || fail "README.txt is not the English guide"

out=$(python3 "$SRC/tests/lang/guides.py" "$D" $tags --po "$SRC/launcher/lang" 2>&1) ||
  fail "the guides in the release folder:"$'\n'"$out"
((fails)) && exit 1
echo "guide: $n guides beside the English one, each in its form"
