/*
 * Checks the SHA-1 code against fixed digests and against the system's sha1sum tool, an
 * independent reference for inputs with no digest written here. Each test works on a state copied
 * from lc_sha_fresh, feeds it with lc_sha_add and finishes with lc_sha_hex, directly or through
 * the sha helper. Lengths and piece sizes vary around the 64-byte block, because the digest must
 * depend on the joined bytes alone and not on how they were fed.
 */
#include "core/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

static std::string sha(const std::string &m) {
    lc_sha st = lc_sha_fresh;
    lc_sha_add(&st, m.data(), m.size());
    // 40 hex digits and the terminator.
    char out[41];
    lc_sha_hex(&st, out);
    return out;
}

// Digest of `data` by the system's sha1sum, through a temporary file.
static std::string sha1sum(const std::vector<unsigned char> &data) {
    // mkstemp writes the final name over the X's, so this must be a writable array.
    char path[] = "/tmp/qv2shaXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE *fp = fdopen(fd, "wb");
    if (!data.empty()) fwrite(data.data(), 1, data.size(), fp);
    // Closing flushes the stdio buffer; it has to come before sha1sum runs, or the tool could read
    // a short file.
    fclose(fp);
    std::string cmd = std::string("sha1sum ") + path;
    FILE *p = popen(cmd.c_str(), "r");
    char line[128] = {};
    EXPECT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    remove(path);
    // The tool prints the digest first and the file name after it, so the first 40 characters are
    // enough.
    return std::string(line, 40);
}

TEST(Sha1, StandardExamples) {
    struct {
        std::string msg, hex;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (auto &c : cases) EXPECT_EQ(sha(c.msg), c.hex) << c.msg.size() << " bytes";
}

TEST(Sha1, EmptyFeedsGiveEmptyDigest) {
    lc_sha st = lc_sha_fresh;
    lc_sha_add(&st, "x", 0);
    lc_sha_add(&st, nullptr, 0);
    char out[41];
    lc_sha_hex(&st, out);
    EXPECT_STREQ(out, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// The padding either fits the last block (55), spills into a second one (56..63) or takes
// a block of its own (64); each must match the reference.
TEST(Sha1, PaddingBoundaries) {
    // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 = 64 just fits, 56 does
    // not. 119 and 120 are the same edge one block later.
    for (size_t n : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128}) {
        std::vector<unsigned char> m(n);
        for (size_t i = 0; i < n; i++) m[i] = (unsigned char)(i * 37 + 11);
        EXPECT_EQ(sha(std::string(m.begin(), m.end())), sha1sum(m)) << n << " bytes";
    }
}

TEST(Sha1, PiecewiseFeedingGivesSameDigest) {
    std::mt19937 rng(7);
    std::vector<unsigned char> m(100003);
    for (auto &b : m) b = (unsigned char)rng();
    std::string whole = sha(std::string(m.begin(), m.end()));

    lc_sha bytewise = lc_sha_fresh;
    for (unsigned char b : m) lc_sha_add(&bytewise, &b, 1);
    lc_sha mixed = lc_sha_fresh;
    size_t pos = 0, step = 0;
    // The first four feeds bring the total to 1, 64, 128 and 193 bytes: a block completed exactly,
    // a whole block on an empty remainder, then one byte left over. The 0 must change nothing.
    const size_t steps[] = {1, 63, 64, 65, 0, 4096, 7, 65536};
    while (pos < m.size()) {
        // The last piece is cut to what remains: in the second round 65536 is asked for at 74128,
        // where 25875 bytes are left.
        size_t n = std::min(steps[step++ % 8], m.size() - pos);
        lc_sha_add(&mixed, m.data() + pos, n);
        pos += n;
    }
    char a[41], b[41];
    lc_sha_hex(&bytewise, a);
    lc_sha_hex(&mixed, b);
    EXPECT_EQ(whole, a);
    EXPECT_EQ(whole, b);
    EXPECT_EQ(whole.size(), 40u);
    for (char c : whole) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
}

TEST(Sha1, RandomInputsMatchSha1sum) {
    std::mt19937_64 rng(2026);
    for (size_t n : {1u, 333u, 4095u, 65536u, 1000001u}) {
        std::vector<unsigned char> m(n);
        for (auto &b : m) b = (unsigned char)rng();
        EXPECT_EQ(sha(std::string(m.begin(), m.end())), sha1sum(m)) << n << " bytes";
    }
}

// One input of 100 MiB, fed in 64 KiB pieces as the extraction job does.
TEST(Sha1, HundredMegabytesMatchSha1sum) {
    std::vector<unsigned char> m(100u << 20);
    std::mt19937_64 rng(99);
    for (size_t i = 0; i < m.size(); i += 8) {
        uint64_t v = rng();
        memcpy(&m[i], &v, 8);
    }
    lc_sha st = lc_sha_fresh;
    // 100 MiB is exactly 1600 pieces of 65536 bytes, so no piece reaches past the end.
    for (size_t i = 0; i < m.size(); i += 65536) lc_sha_add(&st, &m[i], 65536);
    char out[41];
    lc_sha_hex(&st, out);
    EXPECT_EQ(std::string(out), sha1sum(m));
}
