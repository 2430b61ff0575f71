#!/usr/bin/env bash
# Lays out a distribution folder from a Windows build: the release files
# (Quorvantel2.exe, launcher/assets/*.raw with the plates of each language in
# launcher/assets/<tag>/, VERSION.txt, the players' guide README.txt with one in each
# language beside it (README.<tag>.txt), LICENSES.txt: what the release archive holds) and,
# with --demo, the demo build script and demo game that stand in for the recompilation's
# own.
#   mkdist.sh WIN_BUILD_DIR DEST [--demo]
set -euo pipefail
build=$1 dest=$2
mkdir -p "$dest"
cmake --install "$build" --prefix "$dest" >/dev/null
if [[ ${3:-} == --demo ]]; then
  cmake --install "$build" --prefix "$dest" --component demo >/dev/null
fi
