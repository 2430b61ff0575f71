/*
 * Checks that hidden characters and broken UTF-8 come out of lc_visible as readable escapes, that
 * a short buffer cuts the text between whole units, and that the shown text stands for one input
 * only. Tables of inputs go through small wrappers around the calls, and read_back undoes the
 * escaping by its own code, so the round trip does not lean on the code under test. lc_visible
 * doubles backslashes that would read as an escape; lc_visible_again leaves them as they are.
 */
#include "core/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer starts full of 0xAA, so a missing terminator would show as extra bytes at the end of
// the result.
std::string vis(const std::string &s, size_t cap = 256) {
    std::string out(cap, '\xAA');
    lc_visible(s.data(), s.size(), out.data(), cap);
    return std::string(out.c_str());
}

std::string again(const std::string &s) {
    char out[256];
    lc_visible_again(s.data(), s.size(), out, sizeof out);
    return out;
}

struct vis_case {
    const char *name;
    std::string in, want;
};

TEST(Visible, EveryClassOfHiddenCharacterShowsAsAnEscape) {
    const vis_case cases[] = {
        {"plain ASCII", "QUORVANTEL_2 track03.bin", "QUORVANTEL_2 track03.bin"},
        {"Cyrillic and Japanese",
         "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
         "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},
        {"a four-byte character", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"line feed and carriage return", "a\nb\rc", "a\\x0Ab\\x0Dc"},
        {"escape and bell", "\x1B[2J\x07", "\\x1B[2J\\x07"},
        {"tab", "a\tb", "a\\x09b"},
        {"unit separator", "\x1F", "\\x1F"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"C1: U+0080", "\xC2\x80", "\\u0080"},
        {"C1: next line U+0085", "a\xC2\x85z", "a\\u0085z"},
        {"C1: U+009F", "\xC2\x9F", "\\u009F"},
        {"U+00A0 is a character", "\xC2\xA0", "\xC2\xA0"},
        {"Arabic letter mark", "\xD8\x9C", "\\u061C"},
        {"left-to-right mark", "\xE2\x80\x8E", "\\u200E"},
        {"right-to-left mark", "\xE2\x80\x8F", "\\u200F"},
        {"embedding U+202A", "\xE2\x80\xAA", "\\u202A"},
        {"right-to-left override", "2_LETNAVROUQ\xE2\x80\xAE", "2_LETNAVROUQ\\u202E"},
        {"override U+202D", "\xE2\x80\xAD", "\\u202D"},
        {"isolate U+2066", "\xE2\x81\xA6", "\\u2066"},
        {"pop isolate U+2069", "\xE2\x81\xA9", "\\u2069"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\u2028b"},
        {"paragraph separator", "\xE2\x80\xA9", "\\u2029"},
        {"U+2027 and U+202F are characters", "\xE2\x80\xA7\xE2\x80\xAF",
         "\xE2\x80\xA7\xE2\x80\xAF"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"a byte that starts nothing", "\xFF\xFE", "\\xFF\\xFE"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"an overlong NUL in three bytes", "\xE0\x80\x80", "\\xE0\\x80\\x80"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a sequence cut by the end of the text", "ab\xE2\x82", "ab\\xE2\\x82"},
        {"a Windows path", "C:\\Users\\x\\Downloads\\game", "C:\\Users\\x\\Downloads\\game"},
        {"a backslash before an escape", "a\\\x1B", "a\\\\\\x1B"},
        {"a backslash before text that reads like one", "\\x1B", "\\\\x1B"},
        {"and before a \\u form", "\\u202E", "\\\\u202E"},
        {"a run of backslashes before one", "\\\\u202E", "\\\\\\\\u202E"},
        {"\\x without two hex digits", "\\xbox", "\\xbox"},
        {"\\u without four", "\\u20G0", "\\u20G0"},
    };
    for (const vis_case &c : cases) EXPECT_EQ(vis(c.in), c.want) << c.name;
}

TEST(Visible, AShortBufferEndsBeforeWhatDoesNotFitWhole) {
    struct cut_case {
        const char *name;
        std::string in;
        size_t cap;
        std::string want;
        // Counts input bytes, not bytes written: a euro sign and "!" take 4, an escape that did
        // not fit takes none.
        size_t taken;
    };
    // The terminator counts towards cap: "ab" and a three-byte character need 6 bytes, so with 5
    // the text ends after "ab".
    const cut_case cases[] = {
        {"a character across the end",
         "ab\xE2\x82\xAC"
         "cd",
         5, "ab", 2},
        {"a character that fits", "\xE2\x82\xAC!", 5, "\xE2\x82\xAC!", 4},
        {"an escape across the end", "abc\x1B", 6, "abc", 3},
        {"a \\u escape across the end", "ab\xE2\x80\xAE", 7, "ab", 2},
        {"a doubled backslash across the end", "abc\\\x1B", 5, "abc", 3},
        {"all that fits", "abcdef", 4, "abc", 3},
        {"a one-byte buffer", "abc", 1, "", 0},
    };
    for (const cut_case &c : cases) {
        // Eight spare bytes follow the cap, so the byte just past it can be read and compared.
        std::string out(c.cap + 8, '\xAA');
        size_t taken = lc_visible(c.in.data(), c.in.size(), out.data(), c.cap);
        EXPECT_EQ(std::string(out.c_str()), c.want) << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(out[c.cap], '\xAA') << c.name; // nothing past the buffer
    }
}

// Reads a shown text back: an odd run of backslashes before an escape ends in the escape,
// any other run is literal, halved before text that reads like an escape.
std::string read_back(const std::string &v) {
    // Right for 0-9 and capital A-F only, the digits the escapes are written with.
    auto hexv = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    auto looks = [&](size_t at) {
        if (at >= v.size()) return false;
        size_t d = v[at] == 'x' ? 2 : v[at] == 'u' ? 4 : 0;
        // The last digit is at + d and must lie inside the text, so \x4 at the end is no escape.
        if (!d || at + d >= v.size()) return false;
        for (size_t k = 1; k <= d; k++)
            if (!isxdigit((unsigned char)v[at + k])) return false;
        return true;
    };
    std::string out;
    for (size_t i = 0; i < v.size();) {
        if (v[i] != '\\') {
            out += v[i++];
            continue;
        }
        // The whole run is counted first, because its parity decides what the letter after it
        // means.
        size_t k = 0;
        while (i + k < v.size() && v[i + k] == '\\') k++;
        size_t after = i + k;
        if (!looks(after)) {
            out.append(k, '\\');
            i = after;
            continue;
        }
        // Three backslashes before x1B give one literal backslash and then the escape; two give
        // one, and x1B is copied as plain text by the next turns.
        out.append(k / 2, '\\');
        i = after;
        if (k % 2 == 0) continue;
        if (v[i] == 'x') {
            out += (char)(hexv(v[i + 1]) * 16 + hexv(v[i + 2]));
            i += 3;
        } else {
            uint32_t c = 0;
            for (int d = 1; d <= 4; d++) c = c * 16 + (uint32_t)hexv(v[i + d]);
            // The two-byte form holds from 0x80 to 0x7FF: 0x85 gives C2 85. From 0x800 on, these
            // two bytes are taken off again and three written, so 0x202E gives E2 80 AE.
            out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 0x3F));
            if (c >= 0x800)
                out = out.substr(0, out.size() - 2), out += (char)(0xE0 | c >> 12),
                out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
            i += 5;
        }
    }
    return out;
}

// Two texts with the same shown form could not both read back right. The close pairs are here: a
// typed \x1B shows with two backslashes, a backslash before a real escape byte with three.
TEST(Visible, TheShownTextReadsBackOneWayOnly) {
    const std::string texts[] = {
        "\\x1B",
        "\\\x1B",
        "\\\\x1B",
        "\\\\\x1B",
        "C:\\x41\\u202E",
        "a\\\\b",
        "\\\\server",
        "\\",
        "x\\",
        "\\\xE2\x80\xAE\\u2028\xE2\x80\xA8",
        "\\\xFF",
        "\\xZZ\\x4",
        "\\u12",
        "\xC2\x85\\u0085",
    };
    for (const std::string &t : texts) EXPECT_EQ(read_back(vis(t)), t) << vis(t);
}

TEST(Visible, AgainLeavesBackslashesAsTheyAre) {
    // lc_visible would double the backslash before u202E; text that was already shown once must
    // not change again.
    EXPECT_EQ(again("volume \"\\u202E\" at C:\\x41"), "volume \"\\u202E\" at C:\\x41");
    EXPECT_EQ(again("a\xE2\x80\xAE"
                    "b\x1B"),
              "a\\u202Eb\\x1B");
    char buf[16];
    EXPECT_STREQ(lc_vis("a\x1B", buf, sizeof buf), "a\\x1B");
}

} // namespace
