#!/bin/sh
# Makes launcher/lang/quorvantel2.pot from the sources, and brings every catalogue up to
# it (msgmerge: a changed English text turns its translation fuzzy, which the build leaves
# out, so English shows until a translator has looked). Run after changing a player text;
# the tests compare the committed template with a fresh one.
#
#   tools/lang/extract.sh [--check]    --check: print the fresh template, change nothing
#
# Texts are marked where they are written: tr/trn/trw/trnw where they are shown, N_ where a
# constant is defined or passed on (set_status, end_job, refuse), and the format of the
# functions that make failure texts (say, sayn, arc_fail, the job's fail). Texts without a letter ("%s\n%s")
# are no texts of their own and are left out.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
files=$(find src -name '*.cpp' -o -name '*.h' | grep -v '^src/lang/' | LC_ALL=C sort)
fresh=$(mktemp)
trap 'rm -f "$fresh" "$fresh.2"' EXIT
# shellcheck disable=SC2086
xgettext --from-code=UTF-8 --language=C++ --no-wrap --sort-by-file --add-location=file --add-comments=TRANSLATORS: \
  --package-name="Quorvantel 2 Launcher" --msgid-bugs-address= \
  --keyword= --keyword=tr --keyword=trw --keyword=trn:1,2 --keyword=trnw:1,2 --keyword=N_ \
  --keyword=say:3 --keyword=sayn:3,4 --keyword=arc_fail:3 --keyword=fail:3 \
  --flag=say:3:c-format --flag=sayn:3:c-format --flag=sayn:4:c-format \
  --flag=arc_fail:3:c-format --flag=fail:3:c-format \
  -o "$fresh" $files
# No date, and the charset the catalogues use: the template is reproducible.
sed -e '/^"POT-Creation-Date:/d' -e 's/charset=CHARSET/charset=UTF-8/' "$fresh" > "$fresh.2"
msggrep --no-wrap --sort-by-file --msgid -E -e '[A-Za-z]' -o "$fresh" "$fresh.2"
# The template's own header in place of xgettext's (the lines up to the first blank one),
# then the entries.
{
  cat <<'HEADER'
# The launcher's texts: the template of every catalogue in this folder.
# English is the msgid itself; each language has its <language>.po beside this file.
#
# Keep every conversion (%d, %s, %lld ...) of a text, in the same order: the program
# formats them with the C library's printf, which has no positional arguments (%1$s).
#
#, fuzzy
msgid ""
msgstr ""
"Project-Id-Version: Quorvantel 2 Launcher\n"
"Report-Msgid-Bugs-To: \n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
"Language-Team: LANGUAGE <LL@li.org>\n"
"Language: \n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\n"
"X-Language-Name: \n"
HEADER
  echo
  sed '1,/^$/d' "$fresh"
} > "$fresh.2"
mv "$fresh.2" "$fresh"
if [ "${1:-}" = --check ]; then
  cat "$fresh"
  exit 0
fi
cp "$fresh" launcher/lang/quorvantel2.pot
for po in launcher/lang/*.po; do
  msgmerge --quiet --no-wrap --sort-by-file --add-location=file --no-fuzzy-matching --update --backup=off "$po" launcher/lang/quorvantel2.pot
done
