// Disc names that must never be opened for writing on Windows.
#include "disc_import/names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TEST(UnsafeName, Cases) {
    const char *unsafe[] = {
        "CON",
        "con",
        "Con.txt",
        "PRN",
        "AUX",
        "NUL",
        "nul.tar.gz",
        "COM1",
        "com9.bin",
        "LPT1",
        "lpt9",
        "CONIN$",
        "conout$.x",
        "COM\xC2\xB9",
        "LPT\xC2\xB2.txt",
        "CON .TXT",
        "NUL ",
        "DATA/CON",
        "aux/FILE.BIN",
        "A/B/lpt3.dat",
        "DATA\\CON",
        "A:B",
        "FILE.BIN:stream",
        "C:",
        "TAB\tX",
        "NL\nX",
        "DEL\x7fX",
        "\x01",
        "DATA/x:y/FILE",
        ".",
        "..",
        "...",
        ".. ",
        " ",
        "DATA/../X",
        "DATA/. /X",
        "",
        "DATA//X",
        // What Windows cannot create, or would write under another name.
        "A<B",
        "A>B",
        "SAY\"HI\"",
        "PIPE|X",
        "WHAT?",
        "STAR*.BIN",
        "DATA/WILD*/X",
        "1ST_READ.BIN.",
        "1ST_READ.BIN ",
        "1ST_READ.BIN. .",
        "DIR /FILE",
        "DIR./FILE",
        "README.",
        // Bytes that are not UTF-8: a stray continuation, a lead byte without its
        // continuation, an overlong form, a surrogate, a code point above U+10FFFF.
        "\x80" "ABC",
        "A\xC3",
        "A\xC3X",
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xFF",
    };
    for (const char *p : unsafe) EXPECT_EQ(lc_unsafe_name(p), 1) << p;
    const char *safe[] = {
        "1ST_READ.BIN",
        "DATA/SUB/FILE.BIN",
        "CONSOLE",
        "CON_1",
        "CONX.TXT",
        "ACON",
        "NULL.BIN",
        "COM",
        "COM0",
        "COM10",
        "LPT",
        "LPTA",
        "AUXILIARY/FILE",
        "README",
        ".hidden",
        "a..b",
        "DATA/COMMON/NULLS.BIN",
        "\xC3\xA9t\xC3\xA9.txt",
        "COM\xC2\xB4",
        "space name.bin",
        "\xF0\x9F\x8E\xAE.BIN",
        "\xE6\x97\xA5\xE6\x9C\xAC/\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA",
    };
    for (const char *p : safe) EXPECT_EQ(lc_unsafe_name(p), 0) << p;
}

TEST(Fold, NamesWindowsTakesForOne) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"1ST_READ.BIN", "1st_read.bin", true},
        {"DATA/File.Bin", "data/FILE.BIN", true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},             // été, ÉTÉ
        {"\xC3\xBF", "\xC5\xB8", true},                                // ÿ, Ÿ
        {"\xC4\x8D", "\xC4\x8C", true},                                // č, Č
        {"\xC5\xBA", "\xC5\xB9", true},                                // ź, Ź
        {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3", true},                // ας, ΑΣ
        {"\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA", "\xD0\x94\xD0\x98\xD0\xA1\xD0\x9A", true}, // диск
        {"\xD1\x91", "\xD0\x81", true},                                // ё, Ё
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                        // ａ, Ａ
        {"A", "B", false},
        {"\xC3\xA9", "E", false},
        {"\xE6\x97\xA5", "\xE6\x97\xA6", false},
        {"SS", "\xC3\x9F", false}, // ß has no simple upper case
    };
    for (auto &c : cases) {
        char fa[64], fb[64];
        lc_fold(c.a, fa, sizeof fa);
        lc_fold(c.b, fb, sizeof fb);
        EXPECT_EQ(strcmp(fa, fb) == 0, c.same) << c.a << " / " << c.b;
    }
    // The result is cut at a whole character.
    char small[4];
    lc_fold("A\xE6\x97\xA5", small, sizeof small);
    EXPECT_STREQ(small, "A");
}

namespace {

// The first path of `paths` that must not be written, or -1; a leading "+" marks an
// entry that continues the file before it.
int32_t first_unsafe(std::vector<std::string> paths) {
    std::vector<lc_ent> e(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
        e[i].cont = paths[i][0] == '+';
        snprintf(e[i].path, sizeof e[i].path, "%s", paths[i].c_str() + e[i].cont);
    }
    lc_list l = {e.data(), (int32_t)e.size(), (int32_t)e.size()};
    return lc_first_unsafe(&l);
}

} // namespace

TEST(FirstUnsafe, EntriesThatWindowsWouldMergeOrCannotWrite) {
    const struct {
        std::vector<std::string> paths;
        int32_t first;
    } cases[] = {
        {{"1ST_READ.BIN", "DATA/A.BIN", "DATA/B.BIN"}, -1},
        // The exact same path twice: the later data wins, as on the disc.
        {{"1ST_READ.BIN", "A.BIN", "A.BIN"}, -1},
        {{"1ST_READ.BIN", "1st_read.bin"}, 1},
        {{"ABC.BIN", "X", "abc.bin"}, 2},
        {{"DATA/A.BIN", "data/b.bin"}, -1}, // one folder on Windows, two files in it
        {{"DATA/A.BIN", "data/a.bin"}, 1},
        {{"\xC3\xA9T\xC3\xA9.BIN", "\xC3\x89T\xC3\x89.BIN"}, 1},
        // A file and a folder of one name, either way round.
        {{"A", "A/B.BIN"}, 1},
        {{"A/B.BIN", "A"}, 1},
        {{"1ST_READ.BIN", "1ST_READ.BIN/X"}, 1},
        {{"DATA/SUB/X", "data/sub"}, 1},
        {{"DATA/SUB/X", "DATA/SUBX"}, -1},
        // The system area's own name at the root, in any case; elsewhere it is a file.
        {{"1ST_READ.BIN", "IP.BIN"}, 1},
        {{"ip.bin"}, 0},
        {{"DATA/IP.BIN"}, -1},
        // Names that cannot be written at all, at their turn.
        {{"A", "B?", "C"}, 1},
        {{"A", "B.", "C"}, 1},
        // Continuing extents are parts of a file, not files.
        {{"A.BIN", "+A.BIN", "+A.BIN", "B"}, -1},
    };
    for (auto &c : cases) {
        std::string all;
        for (auto &p : c.paths) all += p + " ";
        EXPECT_EQ(first_unsafe(c.paths), c.first) << all;
    }
}
