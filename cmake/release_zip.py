"""Writes a zip archive of a folder whose bytes depend only on the files in it.

    release_zip.py FOLDER EPOCH OUT.zip

Members are the folder's files (no folder entries) in the byte order of their paths, with
'/' separators. Each gets the time EPOCH (seconds since 1970, stored as UTC and kept
within what the format can hold), the mode 0755 when its owner may execute it and 0644
otherwise, no owner and no extra fields, and is compressed with deflate at level 9.
"""

import os
import sys
import time
import zipfile


def main():
    folder, epoch, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    # The format counts from 1980 to 2107, in two-second steps.
    epoch = min(max(epoch, 315532800), 4354819198)
    stamp = time.gmtime(epoch)[:6]
    names = []
    for top, dirs, files in os.walk(folder):
        for f in files:
            path = os.path.join(top, f)
            names.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    names.sort(key=lambda n: n.encode("utf-8"))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in names:
            path = os.path.join(folder, *name.split("/"))
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            mode = 0o755 if os.stat(path).st_mode & 0o100 else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
