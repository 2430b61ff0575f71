// The archive reader under Windows (Wine): a zip with a stored and a deflated member,
// written here by hand (zlib, linked statically, does the deflate), in a folder whose name
// needs UTF-16 to be spelt; opened, extracted byte for byte beside it, and a member with
// a wrong CRC leaves no file behind.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_import/archive/archive.h"
#include "support/wide.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<unsigned char>;
using fx::u8p;
using fx::utf8;

// Gives an empty vector when the file cannot be opened, so a missing file shows up as a mismatch
// against non-empty expected data. The wide open takes the path's own UTF-16 form.
bytes slurp(const fs::path &p) {
    bytes b;
    FILE *fp = _wfopen(p.c_str(), L"rb");
    if (!fp) return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(fp);
    return b;
}

// Low byte first, as zip stores its numbers; bits above the sixteenth are dropped. With put32,
// 0x04034b50 comes out as 50 4B 03 04, the "PK" mark of a local header.
void put16(bytes &b, unsigned v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void put32(bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct member {
    std::string name; // UTF-8
    bytes data;
    bool deflate;
    // Makes the recorded CRC disagree with data that is itself intact.
    bool bad_crc;
};

// A plain zip: local headers, data, central directory, end record; UTF-8 names flagged.
bytes make_zip(const std::vector<member> &ms) {
    // The central directory grows in its own buffer beside the members, because it has to follow
    // all of them yet records where each one starts.
    bytes z, cd;
    for (const member &m : ms) {
        bytes packed = m.data;
        if (m.deflate) {
            z_stream s{};
            // Negative window bits give a raw deflate stream without zlib's header and trailer,
            // which is what method 8 in a zip means.
            deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            // Room for the worst case lets a single Z_FINISH call complete the stream without a
            // loop; the buffer is then cut to the bytes really produced.
            packed.resize(deflateBound(&s, (uLong)m.data.size()));
            s.next_in = const_cast<unsigned char *>(m.data.data());
            s.avail_in = (uInt)m.data.size();
            s.next_out = packed.data();
            s.avail_out = (uInt)packed.size();
            deflate(&s, Z_FINISH);
            packed.resize(s.total_out);
            deflateEnd(&s);
        }
        // The CRC covers the unpacked data, whatever the method. Flipping one bit is enough to
        // make it wrong, and both headers get the same wrong value, so they still agree with each
        // other.
        uint32_t crc = (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size());
        if (m.bad_crc) crc ^= 1;
        // Taken before the local header is appended, since the central record must point at that
        // header and not at the data behind it.
        const uint32_t off = (uint32_t)z.size();
        const unsigned method = m.deflate ? 8 : 0;
        put32(z, 0x04034b50);
        // Flag 0x800 declares the name as UTF-8. The date 0x21 is 1 January 1980 in DOS form: year
        // 0, month 1 in the bits from 5 up, day 1.
        put16(z, 20), put16(z, 0x800), put16(z, method), put16(z, 0), put16(z, 0x21);
        put32(z, crc), put32(z, (uint32_t)packed.size()), put32(z, (uint32_t)m.data.size());
        put16(z, (unsigned)m.name.size()), put16(z, 0);
        z.insert(z.end(), m.name.begin(), m.name.end());
        z.insert(z.end(), packed.begin(), packed.end());
        put32(cd, 0x02014b50);
        put16(cd, 20), put16(cd, 20), put16(cd, 0x800), put16(cd, method), put16(cd, 0);
        put16(cd, 0x21);
        put32(cd, crc), put32(cd, (uint32_t)packed.size()), put32(cd, (uint32_t)m.data.size());
        put16(cd, (unsigned)m.name.size()), put16(cd, 0), put16(cd, 0), put16(cd, 0), put16(cd, 0);
        put32(cd, 0), put32(cd, off);
        cd.insert(cd.end(), m.name.begin(), m.name.end());
    }
    const uint32_t at = (uint32_t)z.size();
    z.insert(z.end(), cd.begin(), cd.end());
    put32(z, 0x06054b50);
    put16(z, 0), put16(z, 0), put16(z, (unsigned)ms.size()), put16(z, (unsigned)ms.size());
    put32(z, (uint32_t)cd.size()), put32(z, at), put16(z, 0);
    return z;
}

} // namespace

TEST(ArchiveWin, ZipInAUnicodeFolder) {
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    // The process id keeps runs side by side out of each other's folder; the removal below clears
    // what an earlier run with the same id may have left.
    const std::string dir =
        utf8(tmp) + "qv2arc \u00c1\u03a9\u4e2d " + std::to_string(GetCurrentProcessId());
    fs::remove_all(u8p(dir));
    fs::create_directories(u8p(dir + "/out"));

    bytes track(300000), text;
    uint32_t x = 12345;
    // Blocks of 512 bytes alternate: even ones repeat their block number, odd ones hold
    // pseudo-random bytes. Bytes 0 to 511 are 0, 512 to 1023 are noise, 1024 to 1535 are 2, so
    // deflate meets both runs and data it can hardly shrink. The fixed seed makes each run alike.
    for (size_t i = 0; i < track.size(); i++) {
        x = x * 1103515245u + 12345u;
        track[i] = (i / 512) % 2 ? (unsigned char)(x >> 16) : (unsigned char)(i / 512);
    }
    const std::string gdi = "3\r\n1 0 4 2352 track01.bin 0\r\n";
    text.assign(gdi.begin(), gdi.end());
    const std::vector<member> ms = {
        {"disc.gdi", text, false, false},
        {"Dump \u00fc/track03.bin", track, true, false},
        {"bad.bin", text, false, true},
    };
    const bytes zip = make_zip(ms);
    const std::string arc = dir + "/Jogo \u03a9.zip";
    FILE *fp = _wfopen(u8p(arc).c_str(), L"wb");
    ASSERT_NE(fp, nullptr);
    fwrite(zip.data(), 1, zip.size(), fp);
    fclose(fp);

    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.fsize, zip.size());
    EXPECT_STREQ(a.m[1].name, "Dump \u00fc/track03.bin");
    // A local header is 30 bytes, followed by the 8 of "disc.gdi" and no extra field, and this
    // member is the first in the archive. The deflated one has no plain bytes to point at, hence
    // -1 below.
    EXPECT_EQ(a.m[0].offset, 30 + 8); // the stored .gdi can be read in place
    EXPECT_EQ(a.m[1].offset, -1);
    // Only the two good members; the second lies in a folder of its own, so the parent is made
    // before extracting. The counter starts anew for each and must end at the unpacked size,
    // 300000 for the track.
    for (int32_t i = 0; i < 2; i++) {
        char path[1200];
        ASSERT_EQ(lc_arc_path(&a, i, (dir + "/out").c_str(), path, sizeof path), 0);
        fs::create_directories(u8p(path).parent_path());
        std::atomic<int64_t> done{0};
        ASSERT_EQ(lc_arc_extract(&a, i, path, &done, nullptr, err, sizeof err), 0) << err;
        EXPECT_EQ(slurp(u8p(path)), ms[(size_t)i].data);
        EXPECT_EQ((size_t)done.load(), ms[(size_t)i].data.size());
    }
    // The wrong CRC is found at the end; the partial file goes.
    const std::string bad = dir + "/out/bad.bin";
    EXPECT_EQ(lc_arc_extract(&a, 2, bad.c_str(), nullptr, nullptr, err, sizeof err), -1);
    EXPECT_STREQ(err, "Disc read error.");
    EXPECT_FALSE(fs::exists(u8p(bad)));
    // Closed before the folder is removed, as Windows can refuse to delete a file that is still
    // open.
    lc_arc_close(&a);
    fs::remove_all(u8p(dir));
}
