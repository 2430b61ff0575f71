#!/usr/bin/env bash
# Seed corpora for the fuzz targets:  seeds.sh CORPUS_DIR
set -euo pipefail
out=$1
mkdir -p "$out/sha1_fuzz"
printf '\x05abc' >"$out/sha1_fuzz/abc"
