#!/usr/bin/env bash
# Checks that the release is reproducible: clones the repository's committed HEAD twice,
# into a short folder and into a long one with spaces and characters beyond ASCII, builds
# the release archive in each (Release build, then cpack) in another time zone and, with
# faketime, on another day, and compares Quorvantel2.exe, the artwork and the archive
# byte for byte. Prints the SHA-256 digests of both builds and where they were made; exits
# non-zero when anything differs or when a build path shows in the exe. The folders are
# removed afterwards unless something differed.
#   scripts/repro.sh [REPOSITORY]     (default: this checkout)
set -uo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
REPO=${1:-$SRC}
REV=$(git -C "$REPO" rev-parse HEAD) || exit 1
export LC_ALL=C.UTF-8
T=$(mktemp -d /tmp/qv2-repro.XXXX)
DIRS=("$T/a" "$T/Área de construção Ω/um nome bem mais comprido/Quorvantel 2 checkout")
ZONES=("UTC" "Pacific/Kiritimati")
# The second build runs three days and five hours ahead of the clock.
FAKE=("" "+77h")
t0=$SECONDS

build() { # index
  local d=${DIRS[$1]} fake=()
  if [[ -n ${FAKE[$1]} ]]; then
    if command -v faketime >/dev/null; then
      fake=(faketime -f "${FAKE[$1]}")
    else
      echo "repro: no faketime; build $(($1 + 1)) runs on the same day"
    fi
  fi
  mkdir -p "$(dirname "$d")"
  git clone -q --no-checkout "$REPO" "$d" && git -C "$d" checkout -q --detach "$REV" || return 1
  echo "repro: build $(($1 + 1)) in '$d' (TZ=${ZONES[$1]}${fake:+, clock ${FAKE[$1]}}, day $(
    TZ=${ZONES[$1]} "${fake[@]}" date +%F))"
  local t=$SECONDS
  (
    cd "$d" && export TZ=${ZONES[$1]} &&
      "${fake[@]}" cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$d/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release &&
      "${fake[@]}" cmake --build build -j 2 &&
      cd build && "${fake[@]}" cpack
  ) >"$T/build-$(($1 + 1)).log" 2>&1 || { tail -30 "$T/build-$(($1 + 1)).log"; return 1; }
  echo "repro: build $(($1 + 1)) took $((SECONDS - t)) s"
}

fail=0
for i in 0 1; do
  build $i || { echo "repro: build $((i + 1)) failed (log: $T/build-$((i + 1)).log)"; exit 1; }
done

VER=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${DIRS[0]}/build/CMakeCache.txt")
NAME=Quorvantel2-$VER-win64.zip
echo "repro: commit $REV, launcher version $VER"
for f in Quorvantel2.exe assets/qv2.ico assets/bg.raw assets/play.raw assets/play_off.raw \
  assets/select.raw assets/ja/play.raw assets/ru/select.raw "$NAME"; do
  a=$(sha256sum <"${DIRS[0]}/build/$f" | cut -d' ' -f1)
  b=$(sha256sum <"${DIRS[1]}/build/$f" | cut -d' ' -f1)
  if [[ $a == "$b" ]]; then
    echo "  $f: same"
  else
    echo "  $f: DIFFERS"
    fail=1
  fi
  echo "    1: $a"
  echo "    2: $b"
done
for i in 0 1; do
  echo "  build $((i + 1)): ${DIRS[$i]}/build/$NAME"
done

# No build folder, source folder or user name may show in the program.
for i in 0 1; do
  leaks=$(strings -a "${DIRS[$i]}/build/Quorvantel2.exe" | grep -F -e "$T" -e "$SRC" -e "/tmp/" \
    -e "/home/" -e "/work/" -e "/build/" | head -5)
  if [[ -n $leaks ]]; then
    echo "repro: build $((i + 1)): paths in Quorvantel2.exe:"
    echo "$leaks" | sed 's/^/    /'
    fail=1
  fi
done

echo "repro: $((SECONDS - t0)) s"
if ((fail)); then
  echo "repro: the builds differ; both are kept in $T"
  exit 1
fi
rm -rf "$T"
echo "repro: the two builds are byte-identical"
