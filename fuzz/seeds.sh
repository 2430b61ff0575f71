#!/usr/bin/env bash
# Seed corpora for the fuzz targets:  seeds.sh CORPUS_DIR SAMPLEDISC
# The disc targets start from the generated sample disc (SAMPLEDISC is the built
# generator) and from a small genisoimage disc
# whose boot file is empty, the one the fuzz build's release digest accepts. A disc seed
# is one format byte (1: raw sectors) and the track from its descriptor sector on.
set -euo pipefail
out=$1
gen=$2
here=$(cd "$(dirname "$0")" && pwd)
w=$(mktemp -d "${TMPDIR:-/tmp}/qv2seeds.XXXXXX")
trap 'rm -rf "$w"' EXIT
mkdir -p "$out"/{sha1_fuzz,walk_fuzz,job_fuzz,gdi_fuzz,logscan_fuzz,ini_fuzz,raw_fuzz,lzma_fuzz,cue_fuzz,chd_fuzz,zip_fuzz,sevenz_fuzz}

printf '\x05abc' >"$out/sha1_fuzz/abc"

"$gen" "$w/sample" >/dev/null

# seed NAME FORMAT TRACK2048 SECTORS: the descriptor and the sectors after it.
seed() {
  local name=$1 fmt=$2 img=$3 n=$4
  { printf "\\x0$fmt"; dd if="$img" bs=2048 skip=16 count="$n" status=none; } >"$name"
}
# The sample disc: descriptor, path tables and every directory, cut after 32 sectors; the
# whole small disc, files included.
for fmt in 0 1; do
  seed "$out/walk_fuzz/sample-$fmt" $fmt "$w/sample/2048/track03.bin" 32
done

mkdir -p "$w/tree/DATA/SUB" "$w/tree/ZZZ"
: >"$w/tree/1ST_READ.BIN"
: >"$w/tree/DATA/EMPTY.BIN"
head -c 3000 /dev/zero | tr '\0' 'a' >"$w/tree/A.BIN"
head -c 5000 /dev/zero | tr '\0' 'b' >"$w/tree/DATA/SUB/B.BIN"
printf 'last\n' >"$w/tree/ZZZ/C.TXT"
genisoimage -quiet -iso-level 2 -no-pad -C 0,45000 -V QUORVANTEL_2 -o "$w/small.iso" "$w/tree" 2>/dev/null
sectors=$(($(stat -c %s "$w/small.iso") / 2048 - 16))
for fmt in 0 1; do
  seed "$out/job_fuzz/small-$fmt" $fmt "$w/small.iso" $sectors
  seed "$out/walk_fuzz/small-$fmt" $fmt "$w/small.iso" $sectors
done

# The small disc as the sets players keep (tests/support/discset.sh): the archival .cue
# sheets, and CHDs of every codec the reader takes, in both sector formats, with and
# without a pregap before the data track. They are a kilobyte or two: the empty frames of
# the single-density area are references to one hunk.
"$gen" --wrap "$w/small.iso" "$w/small.raw" --ecc
sets=$here/../tests/support/discset.sh
export QV2_SAMPLEDISC=$gen
bash "$sets" "$w/small.raw" "$w/raw" --chd gdi-cdzl gdi "-c cdzl -hs 9792" \
  --chd cue-cdlz cue "-c cdlz" --chd gdi-default gdi "" --chd cue-zlib cue "-c zlib,lzma"
bash "$sets" "$w/small.iso" "$w/user" --2048 --pregap 150 --chd cue-cdzl cue "-c cdzl,cdlz"
for s in raw user; do
  cp "$w/$s/cue/Quorvantel 2 (USA).cue" "$out/cue_fuzz/$s.cue"
  for f in "$w/$s"/*.chd; do cp "$f" "$out/chd_fuzz/$s-$(basename "$f")"; done
done
printf 'REM HIGH-DENSITY AREA\rFILE t.bin BINARY\rTRACK 03 MODE1/2048\rINDEX 01 01:02:03\r' \
  >"$out/cue_fuzz/cr.cue"

cp "$w/sample/disc.gdi" "$out/gdi_fuzz/sample.gdi"
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 2352 "my track03.bin" 0\r\n' \
  >"$out/gdi_fuzz/quoted-crlf.gdi"
printf '2\n3\t45000\t4\t2048\ttrack03.iso 0\n3 45000 4 2352 track03.bin 0\n' >"$out/gdi_fuzz/two.gdi"

# A build log with every marker in the order the build script writes them.
{
  printf 'Quorvantel 2 build\r\n[1/3] Gerando codigo\r\n[toolchain] Baixando o Python\r\n'
  printf '[toolchain] Python pronto\r\n[toolchain] Baixando o compilador\r\n'
  printf '[toolchain] Extraindo o compilador\r\n[toolchain] Compilador pronto\r\n'
  printf '[2/5] Mapeando\r\n[3/5] Traduzindo\r\n[4/5] Preparando\r\n[2/3] Compilando\r\n'
  for f in main boot memory cpu; do printf 'compilando %s.c\r\n' $f; done
  printf 'ligando qv2.exe\r\n'
} >"$out/logscan_fuzz/full.log"
printf '[2/3] Compilando\ncompilando a.c\n[toolchain] ERRO\n' >"$out/logscan_fuzz/short.log"

printf 'ok=1\ntrack=C:/Games/Quorvantel 2/track03.bin\n' >"$out/ini_fuzz/plain.ini"
printf 'track=/a/track03.bin\r\nok=1\r\ntrack=/b/track03.bin\r\n' >"$out/ini_fuzz/crlf.ini"

# The .raw header: magic, width and height, and the first pixel.
printf 'QV2R\x02\x00\x00\x00\x01\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08' >"$out/raw_fuzz/2x1.raw"

# LZMA streams by xz over some text, noise and the text again. A seed is the flags byte
# (1: LZMA2), the property byte, the dictionary byte (LZMA1: 4 KiB << n), the output size
# (2 bytes, little-endian) and the piece seed, then the stream.
cat "$here"/*.cpp >"$w/lz.all"
head -c 12000 "$w/lz.all" >"$w/lz.txt"
cp "$w/lz.txt" "$w/lz.mix"
head -c 1500 /dev/urandom >>"$w/lz.mix"
head -c 9000 "$w/lz.txt" >>"$w/lz.mix"
lzseed() { # NAME FLAGS PROP DICT FILE XZ-FILTER
  local n
  n=$(stat -c %s "$5")
  { printf "\\x$2\\x$3\\x$4"; printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))\\x07"
    xz --format=raw "$6" -c "$5"; } >"$out/lzma_fuzz/$1"
}
lzseed lzma-text 00 5d 00 "$w/lz.txt" --lzma1=preset=6,lc=3,lp=0,pb=2,dict=4KiB
lzseed lzma-mix 00 5d 01 "$w/lz.mix" --lzma1=preset=6,lc=3,lp=0,pb=2,dict=8KiB
lzseed lzma-mix-lp 00 $(printf %02x $(((0 * 5 + 2) * 9 + 1))) 00 "$w/lz.mix" --lzma1=preset=1,lc=1,lp=2,pb=0,dict=4KiB
lzseed lzma2-text 01 00 00 "$w/lz.txt" --lzma2=preset=6,dict=4KiB
lzseed lzma2-mix 01 00 00 "$w/lz.mix" --lzma2=preset=6,dict=4KiB

# Archives of a small dump-shaped tree (a .gdi, two tracks of text and noise, an empty
# file, an empty folder, a non-ASCII name), a few KB each, made the ways the reader takes:
# zip stored, deflate, zip64 records and fields, data descriptors; 7z LZMA2 and LZMA, solid
# or not, packed header or not, copy.
a=$w/arc
mkdir -p "$a/sub/empty" "$a/Música"
printf '3\n1 0 4 2352 track01.bin 0\n3 45000 4 2352 track03.bin 0\n' >"$a/disc.gdi"
{ head -c 1200 "$w/lz.txt"; head -c 300 /dev/urandom; head -c 900 "$w/lz.txt"; } >"$a/track03.bin"
head -c 700 "$w/lz.mix" >"$a/sub/track01.bin"
: >"$a/sub/zero.bin"
printf 'nome\n' >"$a/Música/ü.txt"
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3
fix=$here/../tests/support/arcfix.py
(cd "$a" && zip -q -r -X "$out/zip_fuzz/deflate.zip" . &&
  zip -q -r -X -0 "$out/zip_fuzz/stored.zip" . &&
  zip -q -r -X -fz "$out/zip_fuzz/zip64-end.zip" .)
"$py" "$fix" pyzip "$out/zip_fuzz/zip64-fields.zip" "$a" zip64
"$py" "$fix" pyzip "$out/zip_fuzz/descriptor.zip" "$a" descriptor
"$py" "$fix" cp437 "$out/zip_fuzz/cp437.zip" && rm -f "$out/zip_fuzz/cp437.zip.names"
# A self-extractor: bytes in front that the offsets do not count.
{ head -c 3000 "$w/lz.mix" && cat "$out/zip_fuzz/deflate.zip"; } >"$out/zip_fuzz/sfx.zip"
for v in "lzma2 -m0=lzma2" "lzma2-plainheader -m0=lzma2 -mhc=off" "lzma -m0=lzma -ms=off" \
  "lzma-solid -m0=lzma -ms=on -mhc=off" "copy -m0=copy" "bcj -mf=BCJ -mhc=off" \
  "delta -mf=Delta:4 -mhc=off"; do
  set -- $v
  n=$1
  shift
  (cd "$a" && 7z a -bd -y "$@" "$out/sevenz_fuzz/$n.7z" . >/dev/null)
done
