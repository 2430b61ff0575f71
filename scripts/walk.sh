#!/usr/bin/env bash
# Walks the launcher's road on the current (virtual) display and keeps a screenshot of
# each stage:  walk.sh DIST_FOLDER SAMPLE_DISC_FOLDER SHOT_FOLDER
set -uo pipefail
dist=$1 disc=$2 shots=$3
mkdir -p "$shots"
shot() { import -window root "$shots/$1.png" && echo "run: screenshot $shots/$1.png"; }
(cd "$dist" && exec wine ./Quorvantel2.exe) &
pid=$!
win=
for _ in $(seq 1 100); do
  win=$(xdotool search --name '^Quorvantel 2$' 2>/dev/null | head -1) && [[ -n $win ]] && break
  sleep 0.2
done
sleep 1
shot 1-start
[[ -n $win ]] && xdotool windowactivate --sync "$win" key Escape 2>/dev/null || kill $pid 2>/dev/null
wait $pid
echo "run: the launcher exited with code $?"
