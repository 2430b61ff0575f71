#!/usr/bin/env bash
# Seed corpora for the fuzz targets:  seeds.sh CORPUS_DIR SAMPLEDISC
# The disc targets start from the generated sample disc (SAMPLEDISC is the built
# generator) and from a small genisoimage disc
# whose boot file is empty, the one the fuzz build's release digest accepts. A disc seed
# is one format byte (1: raw sectors) and the track from its descriptor sector on.
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
gen=$2
here=$(cd "$(dirname "$0")" && pwd)
w=$(mktemp -d "${TMPDIR:-/tmp}/qv2seeds.XXXXXX")
trap 'rm -rf "$w"' EXIT
mkdir -p "$out"/{sha1_fuzz,walk_fuzz,job_fuzz,gdi_fuzz,logscan_fuzz,ini_fuzz,raw_fuzz,lzma_fuzz,cue_fuzz,chd_fuzz,zip_fuzz,sevenz_fuzz,lang_fuzz}
mkdir -p "$out"/{sysarea_fuzz,ver_fuzz,report_fuzz,unpack_fuzz,find_fuzz}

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
# Raw sectors also with a valid EDC in every sector (3), and with one damaged (7; sector
# 20 by the upper bits: 0xa7), so that the check of the EDC runs.
for fmt in 0 1 3 7; do
  seed "$out/job_fuzz/small-$fmt" $fmt "$w/small.iso" $sectors
done
{ printf '\xa7'; dd if="$w/small.iso" bs=2048 skip=16 count="$sectors" status=none; } >"$out/job_fuzz/small-damaged"
for fmt in 0 1; do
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

# Language tags: a saved choice, then preferred UI languages as Windows lists them.
printf 'pt-BR\nzh-Hant-TW\nde-AT\nsr-Latn-RS\nen-US\n' >"$out/lang_fuzz/list"
printf 'de-CH-1901-u-co-phonebk-x-private\nzh-yue-HK\nes-419\n' >"$out/lang_fuzz/long"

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

# The intake: the same archives, a byte in front saying which kind; and a .gdi set and a
# .cue set of the small disc's track, zipped and 7-zipped, whose dump is unpacked.
for f in "$out"/zip_fuzz/*.zip; do { printf '\x00'; cat "$f"; } >"$out/unpack_fuzz/$(basename "$f")"; done
for f in "$out"/sevenz_fuzz/*.7z; do { printf '\x01'; cat "$f"; } >"$out/unpack_fuzz/$(basename "$f")"; done
mkdir -p "$w/set/gdi" "$w/set/cue"
cp "$w/small.iso" "$w/set/gdi/track03.bin"
printf '3\n1 0 4 2352 track01.bin 0\n2 600 0 2352 track02.raw 0\n3 45000 4 2048 track03.bin 0\n' >"$w/set/gdi/disc.gdi"
cp "$w/user/cue/"* "$w/set/cue/"
(cd "$w/set/gdi" && zip -q -X "$w/gdi.zip" disc.gdi track03.bin && 7z a -bd -y "$w/gdi.7z" . >/dev/null)
(cd "$w/set/cue" && zip -q -X -r "$w/cue.zip" . && 7z a -bd -y -m0=lzma "$w/cue.7z" . >/dev/null)
for k in gdi cue; do
  { printf '\x00'; cat "$w/$k.zip"; } >"$out/unpack_fuzz/set-$k.zip"
  { printf '\x01'; cat "$w/$k.7z"; } >"$out/unpack_fuzz/set-$k.7z"
done

# The system area: the sample disc's header, and one with every field at its longest.
head -c 256 "$w/sample/2048/track03.bin" >"$out/sysarea_fuzz/sample"
{ printf '%-48s' SEGA; printf 'JUEABCDF%-8s' ''; printf 'QV2-000001V1.004'; printf '%-16s' 20001109
  printf '%-32s' 1ST_READ.BIN; printf 'T%.0s' $(seq 128); } >"$out/sysarea_fuzz/longest"

# The version files: equal texts with an editor's line end, and two that differ.
printf '\x0f\x07v1.2.3\r\n' >"$out/ver_fuzz/same-crlf"
printf '\x07\x051.0.0\n1.0.1\n' >"$out/ver_fuzz/differ"

# The report: every fact and a build log with a long line, a cut read and CR LF ends.
{ printf '\x07\x0c1.0.0\0001.0.0\000Ready\000Ready to play.\000C:/Games/Quorvantel 2/disc.gdi\000'
  printf '.gdi set, raw sectors\000QUORVANTEL_2\000da39a3ee5e6b4b0d3255bfef95601890afd80709\000'
  printf 'da39a3ee5e6b4b0d3255bfef95601890afd80709\000"QUORVANTEL 2", product QV2-0001\000'
  printf 'disc\\IP.BIN\000Windows 10.0.19045\000wine-8.0\000'
  printf 'end of a line\r\n[1/3] Gerando codigo\r\n'; head -c 400 /dev/zero | tr '\0' x; printf '\n[2/3] Compilando\r\n'
} >"$out/report_fuzz/full"

# The finder: folders as players have them (find_fuzz.cpp draws the entries). A title
# folder with a .gdi set, a .cue set beside a copy of its track linked in, a CHD, a zipped
# set, a track of another label, a link to the title folder and one to nothing.
"$py" - "$out/find_fuzz" "$w/set/gdi/disc.gdi" "$w/user/cue/Quorvantel 2 (USA).cue" \
  "$out/chd_fuzz/raw-gdi-cdzl.chd" "$w/gdi.zip" <<'PY'
import sys
out, gdi, cue, chd, zipf = sys.argv[1:6]
def e(op, name, content=None, more=b""):
    b = bytes([op]) + bytes([len(name)]) + name.encode()
    if content is not None:
        b += len(content).to_bytes(2, "little") + content
    return b + more
rd = lambda p: open(p, "rb").read()
cuetext = rd(cue)
seeds = {
    "gdi-set": b"\0" + e(2, "Quorvantel 2 (USA)") + e(1, "track03.bin") + e(0, "disc.gdi", rd(gdi))
    + e(3, "_") + e(4, "title link", more=b"\0") + e(4, "dangling", more=b"\xf1"),
    "cue-set": b"\1" + e(0, "Quorvantel 2 (USA).cue", cuetext)
    + e(1 | 8, "Quorvantel 2 (USA) (Track 3).bin") + e(2, "copy") + e(5, "track03.bin", more=b"\1")
    + e(7, "_", more=b"\5"),
    "chd-zip": b"\0" + e(0, "game.chd", rd(chd)) + e(6, "_") + e(0, "Quorvantel 2 (USA).zip", rd(zipf))
    + e(1 | 16, "track03.bin") + e(2, "skip") + e(1, "track03.bin"),
    # Every open takes 5.9 s of the search's clock: the checks stop after the first.
    "slow-clock": bytes([2 | 60 << 2]) + e(2, "Quorvantel 2 a") + e(1, "track03.bin") + e(3, "_")
    + e(2, "Quorvantel 2 b") + e(1 | 8, "track03.bin") + e(3, "_") + e(0, "disc.gdi", rd(gdi)),
    # Runs: 1275 files beside a set in its folder, and 80 folders standing for that folder
    # (more than the subfolders looked into).
    "runs": b"\0" + e(2, "Quorvantel 2 (USA)") + e(1, "track03.bin") + e(0, "disc.gdi", rd(gdi))
    + e(0, "photo.jpg", b"x") + e(7 | 8, "photo.jpg", more=b"\xff") + e(3, "_")
    + e(2, "Quorvantel 2 (USA)") + e(3, "_") + e(7 | 8, "Quorvantel 2 (USA)", more=b"\x10"),
    # A zip behind 20 runs of zeros of more than a sheet each (1.3 MB), as a large download.
    "padded-zip": b"\0" + bytes([0 | 8, len("Quorvantel 2 (USA).zip")]) + b"Quorvantel 2 (USA).zip"
    + bytes([20]) + len(rd(zipf)).to_bytes(2, "little") + rd(zipf),
}
for k, v in seeds.items():
    open(f"{out}/{k}", "wb").write(v)
PY
