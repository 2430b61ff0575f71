#!/usr/bin/env bash
# Writes the demo's sample disc: the files of the project's sample disc (tools/sampledisc,
# whose boot file has the build's default release digest) and FOLDERS small folders,
# packed by genisoimage at disc address 45000 with sampledisc's system area, in raw
# 2352-byte sectors (2048-byte ones with --2048), and a .gdi naming the track. The many
# folders make the verification's directory walk last long enough to be seen, as on a
# real disc.
#   demodisc.sh WIN_BUILD_DIR OUTDIR [--big-mb N] [--folders N] [--2048]
# Leaves OUTDIR/disc.gdi with its three tracks as a dump has them (track01.bin, a small
# ISO 9660 volume of its own; track02.raw, audio; track03.bin, raw sectors with their EDC
# and parity), OUTDIR/ip.bin (the system area) and OUTDIR/tree (every file as it lies on
# the disc, to compare an extraction with).
set -euo pipefail
build=$1 out=$2
shift 2
big=0 folders=600 format=raw
while (($#)); do
  case $1 in
    --big-mb) big=$2; shift ;;
    --folders) folders=$2; shift ;;
    --2048) format=2048 ;;
    *) echo "demodisc: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -x $build/sampledisc ]] || { echo "demodisc: no $build/sampledisc" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
"$build/sampledisc" "$out/sd" --big-mb "$big" --tree "$out/tree" >/dev/null
head -c 32768 "$out/sd/2048/track03.bin" >"$out/ip.bin"
rm -rf "$out/sd"
# Folder Z0000 holds F0000.TXT, and so on: one short distinct text each.
python3 - "$out/tree" "$folders" <<'EOF'
import os, sys
for d in range(int(sys.argv[2])):
    p = os.path.join(sys.argv[1], "Z%04d" % d)
    os.mkdir(p)
    with open(os.path.join(p, "F%04d.TXT" % d), "w") as f:
        f.write("folder %d of the demo disc\n" % d)
EOF
genisoimage -quiet -C 0,45000 -V QUORVANTEL_2 -G "$out/ip.bin" -o "$out/iso.bin" "$out/tree" 2>/dev/null
if [[ $format == 2048 ]]; then
  mv "$out/iso.bin" "$out/track03.bin"
else
  # Each 2048-byte sector becomes a raw Mode 1 sector, as sampledisc writes its own.
  "$build/sampledisc" --wrap "$out/iso.bin" "$out/track03.bin" --ecc
  rm "$out/iso.bin"
fi
# The single-density area: track 1 up to 450 (the gap before track 2 at 600), track 2.
"$build/sampledisc" --track1 450 "$out/track01.bin"
"$build/sampledisc" --audio 300 "$out/track02.raw"
size=2352
[[ $format == 2048 ]] && size=2048
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 600 0 2352 track02.raw 0\r\n3 45000 4 %d track03.bin 0\r\n' \
  "$size" >"$out/disc.gdi"
echo "demodisc: $out/disc.gdi ($(find "$out/tree" -type f | wc -l) files, $format sectors)"
