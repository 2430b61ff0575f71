#!/usr/bin/env bash
# Lays out one GD-ROM data track as the disc sets players keep: a .gdi set, an archival
# Redump-style .cue/.bin set and CHDs made from either by chdman. For the disc import
# tests, the fuzz seeds, the CHD benchmark and the Windows tests' fixture.
#
#   QV2_SAMPLEDISC=path/to/sampledisc discset.sh TRACK OUTDIR [--2048] [--pregap N]
#                                                [--chd NAME FROM ARGS]...
#
# TRACK is the data track at LBA 45000 (raw 2352-byte sectors; --2048: 2048-byte ones).
# The single-density area is as a dump has it: track 1 a small ISO 9660 volume of its own
# (a readme) in raw sectors with their EDC and parity, track 2 audio that is not silence;
# both made by sampledisc (QV2_SAMPLEDISC, else `sampledisc` on the PATH).
# Writes:
#   OUTDIR/gdi/disc.gdi      track01.bin (301 frames at 0), track02.raw (1001 frames at
#                            451) and track03.bin (TRACK at 45000): every track file
#                            exists, as chdman needs
#   OUTDIR/named/Quorvantel 2 (USA).gdi   the same tracks under Redump's names in double
#                            quotes, "Quorvantel 2 (USA) (Track N).bin"
#   OUTDIR/cue/Quorvantel 2 (USA).cue   with "Quorvantel 2 (USA) (Track N).bin", the REM
#                            area lines, CRLF line ends and INDEX 00/01 as a dump has them;
#                            --pregap N puts N empty sectors before the data track's INDEX
#                            01 (INDEX 00 at 00:00:00), so LBA 45000 is N sectors into its
#                            file
#   OUTDIR/NAME.chd          for each --chd: `chdman createcd` from a .gdi or the .cue
#                            (FROM is gdi, named or cue) with ARGS, one word list ("-c cdzl -hs 9792")
set -euo pipefail
track=$1 out=$2
shift 2
secsz=2352 mode=MODE1/2352 pregap=0
chds=()
while (($#)); do
  case $1 in
  --2048) secsz=2048 mode=MODE1/2048 ;;
  --pregap) pregap=$2; shift ;;
  --chd) chds+=("$2" "$3" "$4"); shift 3 ;;
  *) echo "discset: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -f $track ]] || { echo "discset: no track $track" >&2; exit 1; }
tool=${QV2_SAMPLEDISC:-$(command -v sampledisc || true)}
[[ -x $tool ]] || { echo "discset: set QV2_SAMPLEDISC to the sampledisc tool" >&2; exit 1; }

zeros() { head -c "$1" /dev/zero; }
mkdir -p "$out/gdi" "$out/cue" "$out/named"
"$tool" --track1 301 "$out/gdi/track01.bin"
"$tool" --audio 1001 "$out/gdi/track02.raw"
cp "$track" "$out/gdi/track03.bin"
printf '3\r\n1 0 4 2352 track01.bin 0\r\n2 451 0 2352 track02.raw 0\r\n3 45000 4 %s track03.bin 0\r\n' \
  "$secsz" >"$out/gdi/disc.gdi"

name="Quorvantel 2 (USA)"
for n in 1 2 3; do
  f=track0$n.bin
  ((n == 2)) && f=track02.raw
  ln -f "$out/gdi/$f" "$out/named/$name (Track $n).bin" 2>/dev/null ||
    cp "$out/gdi/$f" "$out/named/$name (Track $n).bin"
done
printf '3\r\n1 0 4 2352 "%s (Track 1).bin" 0\r\n2 451 0 2352 "%s (Track 2).bin" 0\r\n3 45000 4 %s "%s (Track 3).bin" 0\r\n' \
  "$name" "$name" "$secsz" "$name" >"$out/named/$name.gdi"

cp "$out/gdi/track01.bin" "$out/cue/$name (Track 1).bin"
{ zeros $((150 * 2352)); cat "$out/gdi/track02.raw"; } >"$out/cue/$name (Track 2).bin"
{ zeros $((pregap * secsz)); cat "$track"; } >"$out/cue/$name (Track 3).bin"
index3="    INDEX 01 00:00:00"
if ((pregap > 0)); then
  index3=$(printf '    INDEX 00 00:00:00\r\n    INDEX 01 %02d:%02d:%02d' \
    $((pregap / 4500)) $((pregap / 75 % 60)) $((pregap % 75)))
fi
{
  printf 'REM SINGLE-DENSITY AREA\r\n'
  printf 'FILE "%s (Track 1).bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n' "$name"
  printf 'FILE "%s (Track 2).bin" BINARY\r\n  TRACK 02 AUDIO\r\n' "$name"
  printf '    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n'
  printf 'REM HIGH-DENSITY AREA\r\n'
  printf 'FILE "%s (Track 3).bin" BINARY\r\n  TRACK 03 %s\r\n%s\r\n' "$name" "$mode" "$index3"
} >"$out/cue/$name.cue"

for ((i = 0; i < ${#chds[@]}; i += 3)); do
  chd=${chds[i]} from=${chds[i + 1]}
  read -r -a args <<<"${chds[i + 2]}"
  case $from in
  gdi) src=$out/gdi/disc.gdi ;;
  named) src=$out/named/$name.gdi ;;
  cue) src=$out/cue/$name.cue ;;
  *) echo "discset: FROM is gdi, named or cue, not $from" >&2; exit 2 ;;
  esac
  chdman createcd -i "$src" -o "$out/$chd.chd" -f "${args[@]}" >"$out/$chd.log" 2>&1 ||
    { cat "$out/$chd.log" >&2; exit 1; }
  rm -f "$out/$chd.log"
done
