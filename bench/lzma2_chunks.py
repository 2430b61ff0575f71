#!/usr/bin/env python3
# Counts the LZMA2 chunks of a 7z archive's blocks and those that reset the dictionary (the
# runs that decode on their own, on a core each), reading the chunk headers of the packed
# streams, which follow the 32-byte start header one after the other, each ended by its end
# byte, up to the archive's header (where no chunk starts):
#   bench/lzma2_chunks.py ARCHIVE.7z [--largest]
# With --largest it ends with "largest run BYTES", the largest run's unpacked size over all
# blocks (0 without any): the output window a worker takes for it.
import sys

data = open(sys.argv[1], "rb").read()
q, block, largest = 32, 0, 0
while q < len(data):
    start, chunks, resets, run, runs = q, 0, 0, 0, []
    while q < len(data) and data[q] != 0:
        c = data[q]
        if c in (1, 2) and q + 3 <= len(data):
            us = (data[q + 1] << 8 | data[q + 2]) + 1
            ln = 3 + us
        elif c >= 0x80 and q + 6 <= len(data):
            us = ((c & 0x1F) << 16 | data[q + 1] << 8 | data[q + 2]) + 1
            ln = (6 if c >= 0xC0 else 5) + (data[q + 3] << 8 | data[q + 4]) + 1
        else:
            break
        if c == 1 or c >= 0xE0:
            resets += 1
            if run:
                runs.append(run)
            run = 0
        elif chunks == 0:
            break  # a packed stream starts with a reset: this is the archive's header
        chunks += 1
        run += us
        q += ln
    if chunks == 0 or q >= len(data) or data[q] != 0:
        break
    q += 1
    runs.append(run)
    largest = max(largest, max(runs))
    print(f"block {block}: {chunks} chunks, {resets} with a dictionary reset; runs of "
          f"{min(runs) / 2**20:.1f}-{max(runs) / 2**20:.1f} MiB, {sum(runs) / 2**20:.1f} MiB in all")
    block += 1
if sys.argv[2:] == ["--largest"]:
    print(f"largest run {largest}")
