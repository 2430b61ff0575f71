// The one UTF-8 decoder, encoder and cut that the name rules, the archive readers, the walk
// and the report share.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

// A sequence is refused when it is longer than its value needs, as C0 AF for 0x2F, which fits in
// one byte, or when its value is no scalar value: F4 90 80 80 would give 0x110000, one past the
// last.
TEST(Utf8, NextTakesOnlyShortestFormsOfScalarValues) {
    struct kase {
        const char *what;
        std::string bytes;
        int32_t cp; // -1: refused
        int len;
    };
    const kase cases[] = {
        {"ASCII", "A", 'A', 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"the last scalar value", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"past U+10FFFF", "\xF4\x90\x80\x80", -1, 0},
        {"lead byte past F4", "\xF5\x80\x80\x80", -1, 0},
        {"overlong two bytes (C0)", "\xC0\xAF", -1, 0},
        {"overlong three bytes", "\xE0\x80\xAF", -1, 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", -1, 0},
        {"a surrogate", "\xED\xA0\x80", -1, 0},
        {"a stray continuation byte", "\x80", -1, 0},
        {"a missing continuation byte",
         "\xC3"
         "A",
         -1, 0},
        {"cut by the end", "\xE2\x82", -1, 0},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        int len = 0;
        EXPECT_EQ(utf8_next((const unsigned char *)c.bytes.data(), c.bytes.size(), &len), c.cp);
        // The length is compared for accepted rows only; the 0 in a refused row is not checked.
        if (c.cp >= 0) {
            EXPECT_EQ(len, c.len);
        }
    }
}

TEST(Utf8, PutWritesWhatNextReads) {
    // The values sit at the steps in length: 0x7F is the last of one byte, 0x80 the first of two,
    // 0x800 the first of three and 0x10000 the first of four.
    for (uint32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        SCOPED_TRACE(c);
        char b[4];
        int n = utf8_put(c, b);
        int len = 0;
        EXPECT_EQ(utf8_next((const unsigned char *)b, (size_t)n, &len), (int32_t)c);
        EXPECT_EQ(len, n);
    }
}
