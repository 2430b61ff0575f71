"""A crowded Downloads folder: what a player's holds beside a dump, for the finder's test and
its benchmark. Empty files of the kinds a Downloads collects, with names that only look like
a dump's part (a track01, zips of other things), 50 folders of 20 files, and loose files up to
N in all.

    python3 crowd.py DIR [N]      (N: 20000)

With --zips Z M, DIR gets Z zips named after the game instead, each of M empty members
with long names (none a dump form), the most a search has to list without finding:

    python3 crowd.py --zips 64 10000 DIR
"""
import os
import sys

KINDS = ["IMG_%05d.jpg", "Invoice %05d.pdf", "song %05d.mp3", "backup %05d.zip", "setup %05d.exe",
         "notes %05d.txt", "track01 %05d.bin", "movie %05d.mkv"]


def crowd(dl, total):
    os.makedirs(dl, exist_ok=True)
    n = 0
    for d in range(50):
        sub = os.path.join(dl, "folder %02d" % d)
        os.mkdir(sub)
        for f in range(20):
            open(os.path.join(sub, "file %02d.txt" % f), "wb").close()
            n += 1
    while n < total:
        open(os.path.join(dl, KINDS[n % len(KINDS)] % n), "wb").close()
        n += 1


def zips(dl, count, members):
    import zipfile
    os.makedirs(dl, exist_ok=True)
    for z in range(count):
        with zipfile.ZipFile(os.path.join(dl, "Quorvantel 2 extras %02d.zip" % z), "w") as f:
            for m in range(members):
                name = "Quorvantel 2 fan art collection/%s/picture %05d.txt" % ("x" * 180, m)
                f.writestr(name, b"")


if __name__ == "__main__":
    if sys.argv[1] == "--zips":
        zips(sys.argv[4], int(sys.argv[2]), int(sys.argv[3]))
    else:
        crowd(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20000)
