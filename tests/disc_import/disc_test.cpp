// Sector access: format detection and the LBA mapping of both dump formats.
#include "disc_import/disc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/discfix.h"

namespace {

// A track whose every sector carries its own LBA in its first four data bytes.
fx::bytes numbered(int nsec) {
    fx::disc d;
    while (d.d.size() < (size_t)nsec * 2048) d.add(fx::bytes(2048, 0xEE));
    for (int i = 0; i < nsec; i++)
        if (i != 16) {
            uint32_t lba = 45000 + (uint32_t)i;
            memcpy(&d.d[(size_t)i * 2048], &lba, 4);
        }
    return d.d;
}

struct track {
    lc_disc t{};
    unsigned char pvd[2048];
    int probe;
    explicit track(const std::string &path) {
        t.fp = fopen(path.c_str(), "rb");
        probe = t.fp ? lc_probe(&t, pvd) : -2;
    }
    ~track() {
        if (t.fp) fclose(t.fp);
    }
};

uint32_t first4(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

TEST(Sectors, BothFormatsMapLbaToTheirOffsets) {
    fx::tmpdir tmp;
    fx::bytes img = numbered(40);
    fx::put(tmp / "u.bin", img);
    fx::put(tmp / "r.bin", fx::to_raw(img));
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "user data");
        track t(tmp / (raw ? "r.bin" : "u.bin"));
        ASSERT_EQ(t.probe, 0);
        EXPECT_EQ(t.t.secsz, raw ? 2352 : 2048);
        EXPECT_EQ(t.t.dataoff, raw ? 16 : 0);
        EXPECT_EQ(memcmp(t.pvd + 1, "CD001", 5), 0);
        unsigned char buf[5 * 2048];
        ASSERT_EQ(lc_sec(&t.t, 45017, 5, buf), 0);
        for (int i = 0; i < 5; i++) EXPECT_EQ(first4(buf + i * 2048), 45017u + i);
        // The descriptor itself, read by address, is what the probe gave.
        ASSERT_EQ(lc_sec(&t.t, 45016, 1, buf), 0);
        EXPECT_EQ(memcmp(buf, t.pvd, 2048), 0);
        // Below the track, past its end, and a run that crosses the end.
        EXPECT_EQ(lc_sec(&t.t, 44999, 1, buf), -1);
        EXPECT_EQ(lc_sec(&t.t, 0, 1, buf), -1);
        EXPECT_EQ(lc_sec(&t.t, 45040, 1, buf), -1);
        EXPECT_EQ(lc_sec(&t.t, 45038, 3, buf), -1);
        EXPECT_EQ(lc_sec(&t.t, 0xFFFFFFFFu, 2, buf), -1);
        // Nothing at all: no read, no failure.
        EXPECT_EQ(lc_sec(&t.t, 1, 0, nullptr), 0);
        // The stream stays usable after a failure.
        ASSERT_EQ(lc_sec(&t.t, 45039, 1, buf), 0);
        EXPECT_EQ(first4(buf), 45039u);
    }
}

TEST(Sectors, RawOffsetsOfTheDescriptorAndTheNextSector) {
    fx::tmpdir tmp;
    fx::bytes raw = fx::to_raw(numbered(20));
    // Mark the bytes at the documented offsets, to prove where the reads land.
    memcpy(&raw[40000], "NEXT", 4);
    fx::put(tmp / "r.bin", raw);
    track t(tmp / "r.bin");
    ASSERT_EQ(t.probe, 0);
    unsigned char buf[2048];
    ASSERT_EQ(lc_sec(&t.t, 45017, 1, buf), 0);
    EXPECT_EQ(memcmp(buf, "NEXT", 4), 0);
    EXPECT_EQ(memcmp(t.pvd, &raw[37648], 2048), 0);
}

TEST(Sectors, ProbeLooksOnlyAtTheIdentifier) {
    fx::tmpdir tmp;
    fx::bytes img = numbered(17);
    img[16 * 2048] = 0x42;     // any descriptor type
    img[16 * 2048 + 6] = 0x99; // any version
    fx::put(tmp / "any.bin", img);
    EXPECT_EQ(track(tmp / "any.bin").probe, 0);

    img[16 * 2048 + 3] = 'X';
    fx::put(tmp / "bad.bin", img);
    EXPECT_EQ(track(tmp / "bad.bin").probe, -1);
    fx::put(tmp / "empty.bin", {});
    EXPECT_EQ(track(tmp / "empty.bin").probe, -1);
    fx::put(tmp / "rawbad.bin", fx::to_raw(img));
    EXPECT_EQ(track(tmp / "rawbad.bin").probe, -1);
}

TEST(Sectors, RawIsTriedFirst) {
    fx::tmpdir tmp;
    // A user-data image long enough to reach the raw probe offset, with "CD001" planted
    // there as well: raw wins.
    fx::bytes img = numbered(20);
    memcpy(&img[37648 + 1], "CD001", 5);
    fx::put(tmp / "both.bin", img);
    track t(tmp / "both.bin");
    ASSERT_EQ(t.probe, 0);
    EXPECT_EQ(t.t.secsz, 2352);
    // A user-data image shorter than the raw probe's end is decided by the second probe.
    fx::bytes shortimg = numbered(18);
    ASSERT_LT(shortimg.size(), 37648u + 2048u);
    fx::put(tmp / "short.bin", shortimg);
    track s(tmp / "short.bin");
    ASSERT_EQ(s.probe, 0);
    EXPECT_EQ(s.t.secsz, 2048);
}

TEST(Sectors, AnyOrderOfReadsLandsOnTheMappedOffsets) {
    fx::tmpdir tmp;
    fx::bytes img = numbered(120);
    fx::put(tmp / "u.bin", img);
    fx::put(tmp / "r.bin", fx::to_raw(img));
    // Forward by one sector (inside the buffer), backward, a long jump, the same sector
    // twice, and a read right after a failure at the end of the track.
    const uint32_t order[] = {45020, 45021, 45022, 45019, 45100, 45100, 45017, 45119, 45120, 45118};
    for (bool raw : {false, true}) {
        for (size_t bufsz : {(size_t)0, (size_t)4096, (size_t)1 << 20}) {
            SCOPED_TRACE(std::string(raw ? "raw " : "user ") + std::to_string(bufsz));
            track t(tmp / (raw ? "r.bin" : "u.bin"));
            ASSERT_EQ(t.probe, 0);
            std::vector<char> sbuf(bufsz ? bufsz : 1);
            if (bufsz) setvbuf(t.t.fp, sbuf.data(), _IOFBF, bufsz);
            unsigned char buf[2048];
            for (uint32_t lba : order) {
                int r = lc_sec(&t.t, lba, 1, buf);
                if (lba >= 45120) {
                    EXPECT_EQ(r, -1) << lba;
                } else {
                    ASSERT_EQ(r, 0) << lba;
                    EXPECT_EQ(first4(buf), lba);
                }
            }
            // A run of many sectors crosses the stream's buffer boundaries.
            std::vector<unsigned char> run(100 * 2048);
            ASSERT_EQ(lc_sec(&t.t, 45018, 100, run.data()), 0);
            for (int i = 0; i < 100; i++) EXPECT_EQ(first4(&run[i * 2048]), 45018u + i);
            fclose(t.t.fp);
            t.t.fp = nullptr;
        }
    }
}
