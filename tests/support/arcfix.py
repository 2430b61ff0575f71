#!/ usr / bin / env python3
"""Hand-made .zip and .7z archives for the archive reader's tests: the ones no archiver
writes on purpose (code-page names, names that climb out, lying headers, bombs, sparse
zip64, crafted 7z headers). Each command writes OUT (and for `cp437` the expected names,
one per line, to OUT.names).

  arcfix.py cp437 OUT               names in CP437, the Unicode path field, Unix bytes
  arcfix.py names OUT NAME...       stored members with the given UTF-8 names
  arcfix.py method OUT N [NAME]     a member (track03.bin) whose method field is N
  arcfix.py bomb OUT                1 GiB of zeros, deflated, declared as such
  arcfix.py liar OUT                8 MiB of zeros, deflated, declared as 1000 bytes
  arcfix.py many OUT N              N empty members
  arcfix.py overlap OUT             two central entries sharing one member's bytes
  arcfix.py multidisk OUT           an end record on disk 1
  arcfix.py badlocal OUT            a local header whose name is not the central one
  arcfix.py oddlocal OUT            a CP437 central name with a Unicode path field, the local
                                    header's name in UTF-8
  arcfix.py localmethod OUT         a local header whose method is not the central one
  arcfix.py cdenc OUT               a zip whose central directory is encrypted
  arcfix.py sparse OUT              zip64: a stored 4 GiB + 64 KiB member of zeros (a hole
                                    in the file) and a small member after it
  arcfix.py pyzip OUT DIR MODE      python's zipfile over DIR; MODE plain, zip64 (zip64
                                    fields on every member) or descriptor (data descriptors)
  arcfix.py 7z-names OUT NAME...    a 7z, copy coder, with the given names
  arcfix.py 7z-many OUT N           a 7z of N empty files
  arcfix.py 7z-dict OUT [MIB]       a 7z whose LZMA block of junk asks for a 4 GiB dictionary
                                    (1600 MiB block), or with MIB a 64 MiB one (MIB MiB block)
  arcfix.py 7z-bigdict OUT SRC      SRC in LZMA2 whose property claims a 1536 MiB dictionary
  arcfix.py 7z-bomb OUT             a 7z of 64 MiB of zeros in LZMA2
"""
import io
import lzma
import os
import struct
import sys
import zipfile
import zlib

ZEROS = bytes(1 << 20)

#-- -- zip -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -

class Member:
    def __init__(self, name, data, size=None, crc=None, method=0, flags=0, host=0,
                 extra=b""):
        self.name = name  # bytes as stored
        self.data = data  # the packed bytes (or a length for a hole)
        self.size = size if size is not None else len(data)
        self.crc = crc if crc is not None else zlib.crc32(data)
        self.method = method
        self.flags = flags
        self.host = host
        self.extra = extra
        self.offset = 0


def write_zip(path, members, zip64=False, disk=0, local_names=None, central_extra=None):
    """Local headers, data, central directory and end records; `zip64` puts the sizes and
    offsets into zip64 fields and writes the zip64 end records. A member whose data is an
    int is a hole of that many zero bytes."""
    with open(path, "wb") as f:
        for i, m in enumerate(members):
            m.offset = f.tell()
            packed = m.data if isinstance(m.data, bytes) else None
            plen = len(packed) if packed is not None else m.data
            name = local_names[i] if local_names else m.name
            if zip64:
                extra = struct.pack("<HHQQ", 1, 16, m.size, plen) + m.extra
                sizes = (0xFFFFFFFF, 0xFFFFFFFF)
            else:
                extra = m.extra
                sizes = (plen, m.size)
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if zip64 else 20, m.flags,
                                m.method, 0, 0x21, m.crc, sizes[0], sizes[1], len(name),
                                len(extra)))
            f.write(name + extra)
            if packed is not None:
                f.write(packed)
            else:
                f.seek(plen, 1)
        cd = f.tell()
        for m in members:
            plen = len(m.data) if isinstance(m.data, bytes) else m.data
            if zip64:
                extra = struct.pack("<HHQQQ", 1, 24, m.size, plen, m.offset) + m.extra
                fields = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
            else:
                extra = m.extra
                fields = (plen, m.size, m.offset)
            if central_extra:
                extra += central_extra
            f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, m.host << 8 | 20,
                                45 if zip64 else 20, m.flags, m.method, 0, 0x21, m.crc,
                                fields[0], fields[1], len(m.name), len(extra), 0, 0, 0, 0,
                                fields[2]))
            f.write(m.name + extra)
        end = f.tell()
        n = len(members)
        if zip64:
            f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, n, n, end - cd, cd))
            f.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
            f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                                0xFFFFFFFF, 0))
        else:
            f.write(struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, n, n, end - cd, cd, 0))


def deflate_zeros(mib):
    """Raw deflate of `mib` MiB of zeros. After the first MiB the compressor's state repeats
    itself, so the middle is one flushed piece written again and again."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = c.compress(ZEROS) + c.flush(zlib.Z_SYNC_FLUSH)
    second = c.compress(ZEROS) + c.flush(zlib.Z_SYNC_FLUSH)
    third = c.compress(ZEROS) + c.flush(zlib.Z_SYNC_FLUSH)
    assert second == third
    return first + second * (mib - 1) + c.flush(zlib.Z_FINISH)


def crc_zeros(n):
    crc = 0
    while n:
        k = min(n, len(ZEROS))
        crc = zlib.crc32(ZEROS[:k], crc)
        n -= k
    return crc


def unicode_field(header_name, utf8):
    body = b"\x01" + struct.pack("<I", zlib.crc32(header_name)) + utf8
    return struct.pack("<HH", 0x7075, len(body)) + body


def cmd_cp437(out):
    members, names = [], []
    for raw in (b"caf\x82.txt", bytes(range(0x80, 0xC0)) + b".bin",
                bytes(range(0xC0, 0x100)) + b".bin", b"\x9c10 \xe1eta.txt"):
        members.append(Member(raw, raw))
        names.append(raw.decode("cp437"))
#The Unicode path field over a header name in CP437.
    hdr = b"na?ve.txt"
    members.append(Member(hdr, b"naive", extra=unicode_field(hdr, "naïve.txt".encode())))
    names.append("naïve.txt")
#Written on Unix : UTF - 8 bytes stay UTF - 8; bytes that are not UTF - 8 are CP437.
    members.append(Member("über.txt".encode(), b"u", host=3))
    names.append("über.txt")
    members.append(Member(b"\x81ber2.txt", b"u2", host=3))
    names.append(b"\x81ber2.txt".decode("cp437"))
    write_zip(out, members)
    with open(out + ".names", "w", encoding="utf-8") as f:
        f.write("\n".join(names) + "\n")


def cmd_names(out, *names):
    members = []
    for n in names:
        raw = n.encode("utf-8", "surrogateescape")
        members.append(Member(raw, raw, flags=0x800 if any(b > 127 for b in raw) else 0))
    write_zip(out, members)


def cmd_method(out, n, name="track03.bin"):
    data = b"some data " * 10
    raw = name.encode("utf-8", "surrogateescape")
    write_zip(out, [Member(raw, data, method=int(n), flags=0x800)])


def cmd_bomb(out):
    write_zip(out, [Member(b"track03.bin", deflate_zeros(1024), size=1 << 30,
                           crc=crc_zeros(1 << 30), method=8)])


def cmd_liar(out):
    write_zip(out, [Member(b"track03.bin", deflate_zeros(8), size=1000, crc=crc_zeros(1000),
                           method=8)])


def cmd_many(out, n):
    write_zip(out, [Member(b"f%05d.bin" % i, b"") for i in range(int(n))])


def cmd_overlap(out):
    m = Member(b"a.bin", b"x" * 1000)
    write_zip(out, [m])
#A second central entry for the same bytes, and the end record counting two.
    with open(out, "rb") as f:
        z = bytearray(f.read())
    end = z.rfind(b"PK\x05\x06")
    cd = struct.unpack_from("<I", z, end + 16)[0]
    entry = bytes(z[cd:end])
    z[end:end] = entry
    end += len(entry)
    struct.pack_into("<HHI", z, end + 8, 2, 2, len(entry) * 2)
    with open(out, "wb") as f:
        f.write(z)


def cmd_multidisk(out):
    write_zip(out, [Member(b"a.bin", b"abc")], disk=1)


def cmd_badlocal(out):
    write_zip(out, [Member(b"a.bin", b"abc"), Member(b"b.bin", b"def")],
              local_names=[b"a.bin", b"c.bin"])


def cmd_oddlocal(out):
    """The Info-ZIP Unicode path field on a CP437 central name, and the local header naming
    the member otherwise (in UTF-8, so of another length): the central name is the name."""
    cen = b"caf\x82 track.bin"
    data = bytes((i * 13 + 5) & 0xFF for i in range(3000))
    write_zip(out, [Member(b"readme.txt", b"hello\n"),
                    Member(cen, data, extra=unicode_field(cen, "café track.bin".encode()))],
              local_names=[b"readme.txt", "caf\u00e9 track.bin".encode()])


def cmd_localmethod(out):
    """A local header whose method is not its central entry's."""
    write_zip(out, [Member(b"a.bin", b"abc")])
    with open(out, "r+b") as f:
        f.seek(8)
        f.write(struct.pack("<H", 8))


def cmd_cdenc(out):
    """PKWARE's central directory encryption: the local header flagged (encrypted, strong,
    directory encrypted) with its fields masked and the strong encryption header in its
    extra field; the directory and the data are ciphertext, and the end record counts an
    entry that no entry on this disk holds."""
    noise = lambda n, k: bytes((i * 151 + k) & 0xFF for i in range(n))
    strong = struct.pack("<HHHHHH", 0x0017, 8, 2, 0x660E, 128, 1)
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 62, 0x2041, 99, 0, 0, 0, 0, 0, 8,
                            len(strong)))
        f.write(b"\0" * 8 + strong + noise(400, 3))
        cd = f.tell()
        f.write(noise(120, 9))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 1, 120, cd, 0))


def cmd_sparse(out):
    big = (4 << 30) + (64 << 10)
    tail = bytes((i * 7 + 3) & 0xFF for i in range(5000))
    write_zip(out, [Member(b"hole.bin", big, size=big, crc=crc_zeros(big)),
                    Member(b"tail.bin", tail)], zip64=True)


class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def cmd_pyzip(out, top, mode):
    """python's zipfile over the tree `top`: mode "zip64" forces zip64 fields on every
    member, "descriptor" writes to a stream it cannot seek (so with data descriptors)."""
    raw = open(out, "wb")
    z = zipfile.ZipFile(Unseekable(raw) if mode == "descriptor" else raw, "w",
                        zipfile.ZIP_DEFLATED)
    for d, dirs, files in sorted(os.walk(top)):
        rel = os.path.relpath(d, top)
        if rel != ".":
            z.writestr(zipfile.ZipInfo(rel + "/"), b"")
        for n in sorted(files):
            name = n if rel == "." else rel + "/" + n
            with open(os.path.join(d, n), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=(mode == "zip64")) as w:
                w.write(data)
    z.close()
    raw.close()

#-- -- 7z -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --

def num(v):
    """The 7z number: leading one bits of the first byte count the low bytes after it."""
    for k in range(8):
        if v < 1 << (7 * (k + 1)):
            first = (0xFF00 >> k) & 0xFF | (v >> (8 * k))
            return bytes([first & 0xFF]) + v.to_bytes(8, "little")[:k]
    return b"\xff" + v.to_bytes(8, "little")


def bitfield(bits):
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        if b:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def write_7z(path, files, folders):
    """files: (name, has_stream, is_dir); folders: (coder id bytes, props, packed, size,
    crc, substream sizes, substream crcs), one after another in the packed area."""
    packed = b"".join(f[2] for f in folders)
    h = bytearray(b"\x01")  # kHeader
    if folders:
        h += b"\x04\x06" + num(0) + num(len(folders)) + b"\x09"  # kMainStreamsInfo, kPackInfo
        for f in folders:
            h += num(len(f[2]))
        h += b"\x00\x07\x0b" + num(len(folders)) + b"\x00"  # kEnd, kUnPackInfo, kFolder
        for cid, props, *_ in folders:
            flags = len(cid) | (0x20 if props else 0)
            h += num(1) + bytes([flags]) + cid + (num(len(props)) + props if props else b"")
        h += b"\x0c"  # kCodersUnPackSize
        for f in folders:
            h += num(f[3])
        h += b"\x0a\x01" + b"".join(struct.pack("<I", f[4]) for f in folders) + b"\x00"
        h += b"\x08\x0d" + b"".join(num(len(f[5])) for f in folders) + b"\x09"
        for f in folders:
            for s in f[5][:-1]:
                h += num(s)
#CRCs only for the streams of folders with several : a single stream has the
#folder's CRC.
        crcs = [c for f in folders if len(f[5]) != 1 for c in f[6]]
        if crcs:
            h += b"\x0a\x01" + b"".join(struct.pack("<I", c) for c in crcs)
        h += b"\x00\x00"  # kEnd of SubStreamsInfo, kEnd of StreamsInfo
    h += b"\x05" + num(len(files))
    empty = [not f[1] for f in files]
    if any(empty):
        bf = bitfield(empty)
        h += b"\x0e" + num(len(bf)) + bf
        ef = bitfield([not f[2] for f in files if not f[1]])
        h += b"\x0f" + num(len(ef)) + ef
    names = b"\x00" + b"".join(f[0].encode("utf-16-le", "surrogatepass") + b"\x00\x00"
                               for f in files)
    h += b"\x11" + num(len(names)) + names + b"\x00\x00"  # kName, end of properties, kEnd
    start = struct.pack("<QQI", len(packed), len(h), zlib.crc32(h))
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start)
        f.write(packed)
        f.write(h)


def copy_folder(data):
    return (b"\x00", b"", data, len(data), zlib.crc32(data), [len(data)], [zlib.crc32(data)])


def cmd_7z_names(out, *names):
    files, folders = [], []
    for n in names:
        raw = n.encode("utf-8", "surrogateescape")
        files.append((n, True, False))
        folders.append(copy_folder(raw))
    write_7z(out, files, folders)


def cmd_7z_many(out, n):
    write_7z(out, [("f%05d.bin" % i, False, False) for i in range(int(n))], [])


def cmd_7z_dict(out, mib=None):
    """An LZMA block of junk: with MIB, a MIB MiB block whose dictionary is 64 MiB; without,
    a 1600 MiB block whose dictionary is 4 GiB - 1, in an archive large enough (a hole of
    84 MiB) for the bomb rule to pass it."""
    junk = bytes((i * 131 + 7) & 0xFF for i in range(4 << 20))
    if mib is not None:
        size, dictsize, packed = int(mib) << 20, 64 << 20, junk
    else:
        size, dictsize, packed = 1600 << 20, 0xFFFFFFFF, junk + bytes(80 << 20)
    props = bytes([0x5D]) + struct.pack("<I", dictsize)
    write_7z(out, [("track03.bin", True, False)],
             [(b"\x03\x01\x01", props, packed, size, 0, [size], [0])])


def cmd_7z_bigdict(out, src):
    """The file SRC in one LZMA2 block whose property claims a 1536 MiB dictionary (7-Zip's
    largest); the stream itself is made with a 1 MiB one, which is all it refers to."""
    data = open(src, "rb").read()
    c = lzma.LZMACompressor(format=lzma.FORMAT_RAW,
                            filters=[{"id": lzma.FILTER_LZMA2, "preset": 6, "dict_size": 1 << 20}])
    packed = c.compress(data) + c.flush()
    crc = zlib.crc32(data)
    write_7z(out, [(os.path.basename(src), True, False)],
             [(b"\x21", bytes([37]), packed, len(data), crc, [len(data)], [crc])])


def cmd_7z_bomb(out):
    c = lzma.LZMACompressor(format=lzma.FORMAT_RAW,
                            filters=[{"id": lzma.FILTER_LZMA2, "preset": 1, "dict_size": 1 << 20}])
    data = b"".join(c.compress(ZEROS) for _ in range(64)) + c.flush()
    size = 64 << 20
    write_7z(out, [("track03.bin", True, False)],
             [(b"\x21", bytes([16]), data, size, crc_zeros(size), [size], [crc_zeros(size)])])


if __name__ == "__main__":
    globals()["cmd_" + sys.argv[1].replace("-", "_")](*sys.argv[2:])
