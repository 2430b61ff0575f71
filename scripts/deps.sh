#!/usr/bin/env bash
# Installs, from Debian's registry, every package the build and the tests need that is
# not on the machine yet. Runs `apt-get update` at most once, and only when something is
# missing. Root is needed only when something has to be installed.
set -euo pipefail

# command-or-file  package
need=(
  "cmake cmake"
  "g++ g++"
  "make make"
  "/usr/src/googletest/CMakeLists.txt googletest"
  "/usr/include/gtest/gtest.h libgtest-dev"
  "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
  "wine wine"
  "/usr/lib/wine/wine64 wine64"
  "Xvfb xvfb"
  "xdotool xdotool"
  "xclip xclip"
  "pgrep procps"
  "xwininfo x11-utils"
  "/usr/bin/convert imagemagick"
  "rsvg-convert librsvg2-bin"
  "genisoimage genisoimage"
  "isoinfo genisoimage"
  "bsdtar libarchive-tools"
  "hyperfine hyperfine"
  "tesseract tesseract-ocr"
  "clang clang"
  "/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev"
  "python3 python3"
  "/usr/bin/time time"
  "sha1sum coreutils"
  "xxd xxd"
  "unzip unzip"
  "zipinfo unzip"
  "faketime faketime"
  "/usr/include/X11/Xlib.h libx11-dev"
  "/usr/include/X11/extensions/Xfixes.h libxfixes-dev"
  "cc gcc"
  "pkg-config pkg-config"
  "/usr/include/lzma.h liblzma-dev"
  "xz xz-utils"
  "/usr/include/zlib.h zlib1g-dev"
  "/usr/x86_64-w64-mingw32/lib/libz.a libz-mingw-w64-dev"
  "chdman mame-tools"
  "zip zip"
  "unzip unzip"
  "7z p7zip-full"
  "/usr/share/unicode/UnicodeData.txt unicode-data"
  "msgfmt gettext"
  "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc fonts-noto-cjk"
  "/usr/share/fonts/opentype/noto/NotoSansCJK-Black.ttc fonts-noto-cjk-extra"
  "/usr/share/fonts/truetype/noto/NotoSans-Black.ttf fonts-noto-extra"
  "/usr/lib/python3/dist-packages/fontTools/__init__.py python3-fonttools"
  "hb-shape libharfbuzz-bin"
  "/usr/share/tesseract-ocr/5/tessdata/por.traineddata tesseract-ocr-por"
  "/usr/share/tesseract-ocr/5/tessdata/spa.traineddata tesseract-ocr-spa"
  "/usr/share/tesseract-ocr/5/tessdata/fra.traineddata tesseract-ocr-fra"
  "/usr/share/tesseract-ocr/5/tessdata/deu.traineddata tesseract-ocr-deu"
  "/usr/share/tesseract-ocr/5/tessdata/ita.traineddata tesseract-ocr-ita"
  "/usr/share/tesseract-ocr/5/tessdata/rus.traineddata tesseract-ocr-rus"
  "/usr/share/tesseract-ocr/5/tessdata/pol.traineddata tesseract-ocr-pol"
  "/usr/share/tesseract-ocr/5/tessdata/jpn.traineddata tesseract-ocr-jpn"
  "/usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata tesseract-ocr-chi-sim"
  "/usr/share/tesseract-ocr/5/tessdata/kor.traineddata tesseract-ocr-kor"
)
missing=()
for row in "${need[@]}"; do
  what=${row% *}
  pkg=${row##* }
  if [[ $what == /* ]]; then [[ -e $what ]] && continue
  else command -v "$what" >/dev/null 2>&1 && continue; fi
  [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  SUDO=
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
