#!/usr/bin/env bash
# The language Windows gives a process follows its locale environment (under Wine: LC_ALL,
# as on a handheld in its game mode, where programs added from outside the store start
# with an English locale): GetUserPreferredUILanguages, matched to a catalogue, for one
# locale per case of the matching (a region the catalogue lacks, Traditional Chinese, a
# language not offered, no locale at all). Runs the Windows test program's LangUi cases
# once per locale, each told the catalogue it must come to.
#   bash uilang_test.sh WIN_BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
source "$SRC/scripts/winenv.sh"
PREFIX=$BUILD/gui/uilang/prefix
mkdir -p "$(dirname "$PREFIX")"
QV2_OWN_DISPLAY=1 winenv_start "$PREFIX" || exit 1
# Under a locale that glibc lacks (and under C), Wine turns Unix paths into Windows ones as
# ASCII, and a build folder with other characters could not be opened: the test program
# runs from a copy in a folder of ASCII.
RUN=$(mktemp -d /tmp/qv2uilang.XXXXXX)
cp "$BUILD/qv2_wintests.exe" "$RUN/" || exit 1
trap 'winenv_stop; rm -rf "$RUN"' EXIT

fail=0
while read -r loc want; do
  out=$(cd "$RUN" && env -u LANG -u LANGUAGE LC_ALL="$loc" QV2_WANT_LANG="$want" \
    wine ./qv2_wintests.exe --gtest_filter='LangUi.*' --gtest_color=no 2>&1)
  if grep -q '^\[  PASSED  \] 2 tests' <<<"$out" && ! grep -q SKIPPED <<<"$out"; then
    echo "ok: LC_ALL=$loc gives $want"
  else
    echo "FAIL: LC_ALL=$loc should give $want:"
    tail -25 <<<"$out"
    fail=1
  fi
done <<'CASES'
C en
pt_BR.UTF-8 pt-BR
pt_PT.UTF-8 pt-BR
de_AT.UTF-8 de
ru_RU.UTF-8 ru
pl_PL.UTF-8 pl
ja_JP.UTF-8 ja
ko_KR.UTF-8 ko
zh_CN.UTF-8 zh-CN
zh_SG.UTF-8 zh-CN
zh_TW.UTF-8 en
sr_RS.UTF-8 en
sv_SE.UTF-8 en
CASES
exit $fail
