#!/usr/bin/env python3
# Counts the LZMA2 chunks of a 7z archive's first block and those that reset the
# dictionary (the runs that decode on their own, on a core each), reading the chunk
# headers from the first packed stream (right after the 32-byte start header):
#   bench/lzma2_chunks.py ARCHIVE.7z
import sys

data = open(sys.argv[1], "rb").read()
q, chunks, resets, run, runs = 32, 0, 0, 0, []
while q < len(data) and data[q] != 0:
    c = data[q]
    if c in (1, 2):
        us = (data[q + 1] << 8 | data[q + 2]) + 1
        ln = 3 + us
    elif c >= 0x80:
        us = ((c & 0x1F) << 16 | data[q + 1] << 8 | data[q + 2]) + 1
        ln = (6 if c >= 0xC0 else 5) + (data[q + 3] << 8 | data[q + 4]) + 1
    else:
        sys.exit(f"no chunk starts at {q} (0x{c:02x})")
    if c == 1 or c >= 0xE0:
        resets += 1
        if run:
            runs.append(run)
        run = 0
    chunks += 1
    run += us
    q += ln
runs.append(run)
print(f"{chunks} chunks, {resets} with a dictionary reset; runs of "
      f"{min(runs) / 2**20:.1f}-{max(runs) / 2**20:.1f} MiB")
