// The EDC of raw Mode 1 sectors: the table-driven CRC against a bit-by-bit one written from
// the polynomial, the check of a sector's recorded code, and every sector of a sample disc
// whose EDC sampledisc filled.
#include "core/edc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "disc_import/iso9660.h"
#include "support/discfix.h"

namespace {

using fx::bytes;

// One bit at a time, least significant first: (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1)
// multiplied out is x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, whose bits 0-31 taken
// in reverse give 0xD8018001.
uint32_t reference(const unsigned char *p, size_t n) {
    uint32_t poly = 0;
    for (int e : {31, 16, 15, 4, 3, 1, 0}) poly |= 1u << (31 - e);
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ poly : crc >> 1;
    }
    return crc;
}

bytes noise(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    bytes b(n);
    for (auto &c : b) c = (unsigned char)r();
    return b;
}

// A raw Mode 1 sector with `data`, its EDC recorded as `edc`.
bytes sector(const bytes &data, uint32_t edc, unsigned char mode = 1) {
    bytes s(RAW_SECTOR, 0);
    std::copy(RAW_SYNC, RAW_SYNC + sizeof RAW_SYNC, s.begin());
    s[RAW_ADDRESS] = 0x00, s[RAW_ADDRESS + 1] = 0x02, s[RAW_ADDRESS + 2] = 0x00, s[RAW_MODE] = mode;
    std::copy(data.begin(), data.end(), s.begin() + RAW_MODE1_DATA);
    for (int i = 0; i < 4; i++) s[RAW_MODE1_EDC + i] = (unsigned char)(edc >> (8 * i));
    return s;
}

} // namespace

TEST(Edc, MatchesTheBitwiseCodeForEveryLengthAndSplit) {
    bytes b = noise(5003, 1); // room for the lengths from 3 bytes in
    std::vector<size_t> lengths = {RAW_MODE1_EDC, 4097, 5000};
    for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        uint32_t want = reference(b.data(), n);
        EXPECT_EQ(lc_edc(b.data(), n), want);
        EXPECT_EQ(lc_edc_table(b.data(), n), want);
        // From a start that is not the buffer's, and from a register that is not 0.
        EXPECT_EQ(lc_edc(b.data() + 3, n, 0x12345678u), lc_edc_table(b.data() + 3, n, 0x12345678u));
        // Continued in two pieces, at a point inside and outside the 16-byte steps.
        for (size_t k : {(size_t)0, n / 3, n / 2 + 1, n}) {
            if (n > 320 && k != n / 2 + 1) continue;
            if (k > n) continue;
            EXPECT_EQ(lc_edc(b.data() + k, n - k, lc_edc(b.data(), k)), want) << "split " << k;
        }
    }
    // A known value: the code of nothing is the starting value.
    EXPECT_EQ(lc_edc(b.data(), 0), 0u);
}

TEST(Edc, SectorCheckTellsMatchDamageAndNoCode) {
    bytes data = noise(2048, 2);
    bytes good = sector(data, 0);
    uint32_t edc = reference(good.data(), RAW_MODE1_EDC);
    ASSERT_NE(edc, 0u);
    good = sector(data, edc);
    EXPECT_EQ(lc_edc_check(good.data()), LC_EDC_OK);
    for (size_t at : {(size_t)3, (size_t)13, (size_t)16, (size_t)1000, (size_t)RAW_MODE1_EDC - 1}) {
        bytes bad = good;
        bad[at] ^= 0x10;
        EXPECT_EQ(lc_edc_check(bad.data()), LC_EDC_BAD) << at;
    }
    bytes wrong = good;
    wrong[RAW_MODE1_EDC + 2] ^= 1; // the recorded code itself
    EXPECT_EQ(lc_edc_check(wrong.data()), LC_EDC_BAD);
    // A zero field (an image made from 2048-byte sectors) and a sector of another mode
    // carry nothing to check, whatever their data.
    bytes zero = sector(noise(2048, 3), 0);
    EXPECT_EQ(lc_edc_check(zero.data()), LC_EDC_NONE);
    bytes mode2 = sector(data, edc ^ 1, 2);
    EXPECT_EQ(lc_edc_check(mode2.data()), LC_EDC_NONE);
}

// sampledisc --ecc fills each sector's EDC with a loop of its own: every sector of its data
// track checks out, and the code over sync, header and data is what it recorded.
TEST(Edc, EverySectorOfASampleDiscWithItsCodeChecksOut) {
    fx::tmpdir t;
    ASSERT_EQ(fx::sh("'" + std::string(QV2_SAMPLEDISC) + "' '" + t.path + "/s' --ecc >/dev/null"),
              0);
    bytes raw = fx::get(t / "s/track03.bin");
    ASSERT_EQ(raw.size() % 2352, 0u);
    ASSERT_GT(raw.size(), 1000u * 2352);
    size_t ok = 0;
    for (size_t at = 0; at < raw.size(); at += 2352) {
        const unsigned char *s = &raw[at];
        uint32_t field = le32(s + RAW_MODE1_EDC);
        ASSERT_EQ(lc_edc(s, RAW_MODE1_EDC), field) << "sector " << at / 2352;
        ASSERT_EQ(lc_edc_check(s), LC_EDC_OK) << "sector " << at / 2352;
        ok++;
    }
    EXPECT_EQ(ok, raw.size() / 2352);
}
