// Disc names that must never be opened for writing on Windows, the one case rule for disc
// files and archive members, and the file system's own word: two paths that open one file.
#include "disc_import/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/casefold.h"
#include "disc_import/archive/archive.h"
#include "shell/state.h"
#include "support/discfix.h"

namespace fs = std::filesystem;
using fx::bytes;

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
        "\x80"
        "ABC",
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
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true}, // été, ÉTÉ
        {"\xC3\xBF", "\xC5\xB8", true},                   // ÿ, Ÿ
        {"\xC4\x8D", "\xC4\x8C", true},                   // č, Č
        {"\xC5\xBA", "\xC5\xB9", true},                   // ź, Ź
        {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3", true},   // ας, ΑΣ
        {"\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA", "\xD0\x94\xD0\x98\xD0\xA1\xD0\x9A", true}, // диск
        {"\xD1\x91", "\xD0\x81", true},                                                 // ё, Ё
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                                         // ａ, Ａ
        {"A", "B", false},
        {"\xC3\xA9", "E", false},
        {"\xE6\x97\xA5", "\xE6\x97\xA6", false},
        {"SS", "\xC3\x9F", false},              // ß has no simple upper case
        {"\xC6\x83", "\xC6\x82", true},         // ƃ, Ƃ
        {"\xE1\xBC\x80", "\xE1\xBC\x88", true}, // ἀ, Ἀ
        {"\xD5\xA1", "\xD4\xB1", true},         // Armenian ա, Ա
        {"\xCE\xAC", "\xCE\x86", true},         // ά, Ά
        {"\xC7\x86", "\xC7\x84", true},         // ǆ, Ǆ
        {"\xC7\x85", "\xC7\x84", true},         // the title case ǅ folds too
        {"\xC9\x90", "\xE2\xB1\xAF", true},     // ɐ, Ɐ: two bytes become three
        {"\xE2\x85\xB0", "\xE2\x85\xA0", true}, // ⅰ, Ⅰ
        {"\xE2\x93\x90", "\xE2\x92\xB6", true}, // ⓐ, Ⓐ
        {"\xE1\x8F\xB8", "\xE1\x8F\xB0", true}, // Cherokee ᏸ, Ᏸ
        {"\xEA\xAD\xB0", "\xE1\x8E\xA0", true}, // Cherokee ꭰ, Ꭰ
        {"\xC4\xB1", "I", true},                // ı folds to I
        {"\xC4\xB0", "i", false},               // İ has no simple upper case but itself
        {"\xE2\x84\xAA", "k", false},           // the Kelvin sign is upper case already
        // Beyond the Basic Multilingual Plane NTFS folds nothing: Deseret 𐐨, 𐐀.
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},
    };
    for (auto &c : cases) {
        char fa[64], fb[64];
        lc_fold(c.a, fa, sizeof fa);
        lc_fold(c.b, fb, sizeof fb);
        EXPECT_EQ(strcmp(fa, fb) == 0, c.same) << c.a << " / " << c.b;
    }
    // The result is cut at a whole character, and says so.
    char small[4];
    EXPECT_EQ(lc_fold("A\xE6\x97\xA5", small, sizeof small), 0);
    EXPECT_STREQ(small, "A");
    EXPECT_EQ(lc_fold("\xE6\x97\xA5", small, sizeof small), 1);
}

// The committed table is Unicode's simple upper case (UnicodeData.txt's field 12) for every
// code point of the Basic Multilingual Plane, and nothing beyond it folds.
TEST(Fold, TableIsUnicodesSimpleUpperCase) {
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    if (!in) GTEST_SKIP() << "UnicodeData.txt (Debian's unicode-data) is not installed";
    std::vector<uint32_t> want(0x10000);
    for (uint32_t c = 0; c < 0x10000; c++) want[c] = c;
    std::string line;
    int mapped = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
        if (f.size() < 13 || f[12].empty()) continue;
        uint32_t c = (uint32_t)std::stoul(f[0], nullptr, 16),
                 u = (uint32_t)std::stoul(f[12], nullptr, 16);
        if (c < 0x10000 && u < 0x10000) want[c] = u, mapped += u != c;
    }
    EXPECT_GT(mapped, 1000);
    int wrong = 0;
    for (uint32_t c = 0; c < 0x10000; c++)
        if (lc_upper(c) != want[c] && ++wrong <= 10) ADD_FAILURE() << std::hex << "U+" << c;
    EXPECT_EQ(wrong, 0);
    for (uint32_t c : {0x10428u, 0x1E922u, 0x10FFFFu, 0x110000u}) EXPECT_EQ(lc_upper(c), c);
}

// Archive members meet under the same rule: the later of two members that fold alike is
// not safe to write.
TEST(Fold, ArchiveMembersMeetUnderTheSameRule) {
    const struct {
        const char *a, *b;
        bool apart;
    } cases[] = {
        {"\xC6\x83.BIN", "\xC6\x82.BIN", false},
        {"\xE1\xBC\x80.BIN", "\xE1\xBC\x88.BIN", false},
        {"\xD5\xA1.BIN", "\xD4\xB1.BIN", false},
        {"\xC3\xA9.BIN", "E.BIN", true},
        {"\xF0\x90\x90\xA8.BIN", "\xF0\x90\x90\x80.BIN", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        fx::tmpdir tmp;
        fx::put(tmp / c.a, fx::pattern(10, 1));
        fx::put(tmp / c.b, fx::pattern(10, 2));
        ASSERT_EQ(fx::sh("cd '" + tmp.path + "' && zip -q a.zip '" + c.a + "' '" + c.b + "'"), 0);
        lc_arc a;
        char err[300];
        ASSERT_EQ(lc_arc_open((tmp / "a.zip").c_str(), &a, err, sizeof err), 0) << err;
        ASSERT_EQ(a.count, 2);
        EXPECT_EQ(a.m[0].safe, 1);
        EXPECT_EQ(a.m[1].safe, c.apart ? 1 : 0);
        lc_arc_close(&a);
    }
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

// ---------------------------------------------------------------------------------------
// The file system's word: whatever made two disc paths open one file (here links in the
// destination, on Windows also case and short 8.3 names), the later is refused with the
// unsafe-name text before anything of the earlier is lost.

TEST(FileIdentity, TwoPathsThatOpenOneFileAreRefused) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build takes another release";
    const bytes ip = fx::pattern(32768, 7), da = fx::pattern(5000, 1), db = fx::pattern(6000, 2);
    const struct {
        const char *what;
        std::vector<std::pair<std::string, bytes>> files; // besides 1ST_READ.BIN
        // Made in the destination before the job: a hard link ("=") or a symbolic link
        // ("->") at the first path to the second.
        std::string at, kind, to;
        std::string refused; // the path named in the text; empty: the job succeeds
        std::string kept;    // a file that must hold what was written to it first
        bytes kept_data;
    } cases[] = {
        {"a hard link",
         {{"A.BIN", da}, {"B.BIN", db}},
         "B.BIN",
         "=",
         "A.BIN",
         "B.BIN",
         "A.BIN",
         da},
        {"a symbolic link",
         {{"A.BIN", da}, {"B.BIN", db}},
         "B.BIN",
         "->",
         "A.BIN",
         "B.BIN",
         "A.BIN",
         da},
        {"a folder that links to its parent",
         {{"A.BIN", da}, {"SUB/A.BIN", db}},
         "SUB",
         "->",
         ".",
         "SUB/A.BIN",
         "A.BIN",
         da},
        {"a link to the system area",
         {{"X.BIN", db}},
         "X.BIN",
         "=",
         "IP.BIN",
         "X.BIN",
         "IP.BIN",
         ip},
        // Files of their own that were there before are simply written over.
        {"plain files there before",
         {{"A.BIN", da}, {"B.BIN", db}},
         "B.BIN",
         "",
         "",
         "",
         "B.BIN",
         db},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        fx::tmpdir tmp;
        std::string tree = tmp / "tree", img = tmp / "track03.bin", dst = tmp / "out/disc";
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        for (auto &f : c.files) fx::put(tree + "/" + f.first, f.second);
        ASSERT_EQ(fx::mkiso(tree, ip, img), 0) << "genisoimage is needed";
        fs::create_directories(dst);
        // What the links point at exists already, longer than what the job writes there.
        fx::put(dst + "/A.BIN", fx::pattern(9000, 9));
        if (!c.to.empty() && c.to != ".") fx::put(dst + "/" + c.to, fx::pattern(9000, 9));
        if (c.kind == "=") fs::create_hard_link(dst + "/" + c.to, dst + "/" + c.at);
        if (c.kind == "->") fs::create_symlink(c.to, dst + "/" + c.at);
        if (c.kind.empty()) fx::put(dst + "/" + c.at, fx::pattern(9000, 9));
        int stage = fx::run_job(img, dst, tmp / "out/list.txt");
        if (c.refused.empty()) {
            EXPECT_EQ(stage, STAGE_DONE) << g_core.msg;
            for (auto &f : c.files) EXPECT_EQ(fx::get(dst + "/" + f.first), f.second) << f.first;
        } else {
            EXPECT_EQ(stage, STAGE_FAILED);
            EXPECT_EQ(std::string(g_core.msg), "Unsafe file name on the disc: " + c.refused);
        }
        EXPECT_EQ(fx::get(dst + "/" + c.kept), c.kept_data);
        EXPECT_EQ(fx::get(dst + "/1ST_READ.BIN"), fx::boot_file());
    }
}

// The exact same path twice on the disc is one file on purpose: the later data wins.
TEST(FileIdentity, TheSamePathTwiceStaysAllowed) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build takes another release";
    fx::disc d;
    bytes boot = fx::boot_file(), one = fx::pattern(3000, 1), two = fx::pattern(2000, 2);
    std::vector<bytes> recs;
    for (auto &f : std::vector<std::pair<std::string, const bytes *>>{
             {"1ST_READ.BIN;1", &boot}, {"SAME.BIN;1", &one}, {"SAME.BIN;1", &two}}) {
        uint32_t lba = d.add(*f.second);
        recs.push_back(fx::rec(f.first, lba, (uint32_t)f.second->size(), false));
    }
    bytes root = fx::dir_extent(recs);
    d.root(d.add(root), (uint32_t)root.size());
    fx::tmpdir tmp;
    d.save(tmp / "track03.bin", false);
    ASSERT_EQ(fx::run_job(tmp / "track03.bin", tmp / "disc", tmp / "list.txt"), STAGE_DONE)
        << g_core.msg;
    EXPECT_EQ(fx::get(tmp / "disc/SAME.BIN"), two);
}

// Real images with names that fold alike (genisoimage's level 4 records UTF-8 names as they
// are): refused at the second of each pair, before it is written.
TEST(FileIdentity, NamesThatFoldAlikeOnARealImageAreRefused) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build takes another release";
    fx::tmpdir tmp;
    std::string tree = tmp / "tree", img = tmp / "track03.bin";
    fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
    // ƃ Ƃ ἀ Ἀ: genisoimage sorts by bytes, so Ƃ (C6 82) comes before ƃ (C6 83).
    const char *names[] = {"\xC6\x83.BIN", "\xC6\x82.BIN", "\xE1\xBC\x80.BIN", "\xE1\xBC\x88.BIN"};
    uint32_t seed = 1;
    for (const char *n : names) fx::put(tree + "/" + n, fx::pattern(1000, seed++));
    ASSERT_EQ(fx::sh("genisoimage -quiet -iso-level 4 -C 0,45000 -V QUORVANTEL_2 -o '" + img +
                     "' '" + tree + "' 2>/dev/null"),
              0);
    EXPECT_EQ(fx::run_job(img, tmp / "disc", tmp / "list.txt"), STAGE_FAILED);
    EXPECT_EQ(std::string(g_core.msg), std::string("Unsafe file name on the disc: ") + names[0]);
    EXPECT_EQ(fx::get(tmp / "disc/\xC6\x82.BIN"), fx::pattern(1000, 2));
    EXPECT_FALSE(fx::exists(tmp / "disc/\xC6\x83.BIN"));
}

// Archive members alike: a member whose path opens a file that another member's path
// wrote is refused, and that file keeps its bytes; the same path again is allowed.
TEST(FileIdentity, ArchiveMembersThatOpenOneFileAreRefused) {
    fx::tmpdir tmp;
    const bytes da = fx::pattern(3000, 1), db = fx::pattern(4000, 2);
    fx::put(tmp / "in/A.BIN", da);
    fx::put(tmp / "in/B.BIN", db);
    ASSERT_EQ(fx::sh("cd '" + tmp / "in" + "' && zip -q ../a.zip A.BIN B.BIN"), 0);
    fs::create_directories(tmp / "out");
    fx::put(tmp / "out/A.BIN", fx::pattern(9000, 9));
    fs::create_hard_link(tmp / "out/A.BIN", tmp / "out/B.BIN");
    fs::create_symlink("A.BIN", tmp / "out/C.BIN");
    lc_arc a;
    char err[300] = "";
    ASSERT_EQ(lc_arc_open((tmp / "a.zip").c_str(), &a, err, sizeof err), 0) << err;
    ASSERT_EQ(lc_arc_extract(&a, 0, (tmp / "out/A.BIN").c_str(), nullptr, nullptr, err, sizeof err),
              0)
        << err;
    for (const char *alias : {"out/B.BIN", "out/C.BIN"}) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(lc_arc_extract(&a, 1, (tmp / alias).c_str(), nullptr, nullptr, err, sizeof err),
                  -1);
        EXPECT_STREQ(err, "Unsafe file name in the archive: B.BIN");
        EXPECT_EQ(fx::get(tmp / "out/A.BIN"), da);
    }
    EXPECT_EQ(lc_arc_extract(&a, 0, (tmp / "out/A.BIN").c_str(), nullptr, nullptr, err, sizeof err),
              0)
        << err;
    EXPECT_EQ(lc_arc_extract(&a, 1, (tmp / "out/D.BIN").c_str(), nullptr, nullptr, err, sizeof err),
              0)
        << err;
    EXPECT_EQ(fx::get(tmp / "out/D.BIN"), db);
    lc_arc_close(&a);
}
