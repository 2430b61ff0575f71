// The ISO 9660 walk over hand-made directory extents: record stepping, names, depth and
// size limits, the order of the list, and long names on real images.
#include "disc_import/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/state.h"
#include "support/discfix.h"

namespace {

using fx::bytes;
using fx::rec;

struct result {
    int r;
    std::vector<std::string> lines; // "lba size path"
};

// Walks the extent (lba, size) of the saved image `d`.
result walk(const fx::disc &d, uint32_t lba, uint32_t size) {
    fx::tmpdir tmp;
    d.save(tmp / "t.bin", false);
    lc_disc t{};
    t.fp = fopen((tmp / "t.bin").c_str(), "rb");
    unsigned char pvd[2048];
    EXPECT_EQ(lc_probe(&t, pvd), 0);
    lc_list l{};
    result res;
    res.r = lc_walk(&t, &l, lba, size, "", 0);
    for (int i = 0; i < l.count; i++)
        res.lines.push_back(std::to_string(l.items[i].lba) + " " + std::to_string(l.items[i].size) +
                            " " + l.items[i].path);
    free(l.items);
    fclose(t.fp);
    return res;
}

using lines = std::vector<std::string>;

} // namespace

TEST(Walk, NamesAndOrderDepthFirst) {
    fx::disc d;
    bytes sub = fx::dir_extent({rec("FILE.BIN;1", 46001, 7, false)});
    uint32_t sublba = d.add(sub);
    bytes data = fx::dir_extent({rec("FILE.BIN;1", 46002, 8, false),
                                 rec("SUB", sublba, (uint32_t)sub.size(), true),
                                 rec("Z.BIN;1", 46003, 9, false)});
    uint32_t datalba = d.add(data);
    bytes root = fx::dir_extent({
        rec("1ST_READ.BIN;1", 46000, 5, false),
        rec("A;B;1", 46010, 1, false),
        rec("README.;1", 46011, 2, false), // the separator of an empty extension goes
        rec("TWO..;1", 46023, 1, false),   // only one dot is that separator
        rec(";1", 46012, 3, false),        // nothing before the version: skipped
        rec("DATA", datalba, (uint32_t)data.size(), true),
        rec("SAME;1", 46013, 4, false),
        rec("SAME;2", 46014, 5, false),
        rec(std::string(222, 'L'), 46015, 6, false), // the longest a record can hold
        rec("lower.bin;1", 46016, 0, false),
        rec("A/B", 46017, 1, false), // never a path of its own
        rec("A\\B", 46018, 1, false),
        rec(".", 46019, 1, false),
        rec("..", 46020, 1, false),
        rec(std::string("\0X", 2), 46021, 1, false), // ends at its first zero byte
        // 250 characters cannot fit the 255-byte record: skipped as malformed.
        [] {
            bytes r = rec(std::string(250, 'M'), 46022, 1, false, 255);
            r.resize(255);
            return r;
        }(),
    });
    uint32_t rootlba = d.add(root);
    result r = walk(d, rootlba, (uint32_t)root.size());
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.lines, (lines{
                           "46000 5 1ST_READ.BIN",
                           "46010 1 A",
                           "46011 2 README",
                           "46023 1 TWO.",
                           "46002 8 DATA/FILE.BIN",
                           "46001 7 DATA/SUB/FILE.BIN",
                           "46003 9 DATA/Z.BIN",
                           "46013 4 SAME",
                           "46014 5 SAME",
                           "46015 6 " + std::string(222, 'L'),
                           "46016 0 lower.bin",
                       }));
}

TEST(Walk, EmptyRootGivesAnEmptyList) {
    fx::disc d;
    result r = walk(d, 45017, 0);
    EXPECT_EQ(r.r, 0);
    EXPECT_TRUE(r.lines.empty());
}

TEST(Walk, ZeroLengthRecordMovesToTheNextSector) {
    fx::disc d;
    bytes e = fx::dir_extent({rec("A", 46000, 1, false)});
    e.push_back(0); // a zero length byte mid-sector...
    bytes hidden = rec("HIDDEN", 46001, 1, false);
    e.insert(e.end(), hidden.begin(), hidden.end()); // ...hides what follows in the sector
    e.resize(2048, 0);
    bytes b = rec("B", 46002, 1, false);
    e.insert(e.end(), b.begin(), b.end());
    e.push_back(0); // in the last sector it ends the directory
    e.insert(e.end(), hidden.begin(), hidden.end());
    uint32_t lba = d.add(e);
    result r = walk(d, lba, 4096);
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.lines, (lines{"46000 1 A", "46002 1 B"}));
}

TEST(Walk, ShortOrOverlongRecordEndsTheDirectoryWithSuccess) {
    for (int len : {20, 33, 0xFF}) {
        SCOPED_TRACE(len);
        fx::disc d;
        bytes e = fx::dir_extent({rec("A", 46000, 1, false), rec("BAD", 46001, 1, false, len),
                                  rec("C", 46002, 1, false)});
        uint32_t lba = d.add(e);
        // For the overlong case the extent ends inside the bad record.
        uint32_t size = len == 0xFF ? (uint32_t)(e.size() - 40) : 2048;
        result r = walk(d, lba, size);
        EXPECT_EQ(r.r, 0);
        EXPECT_EQ(r.lines, (lines{"46000 1 A"}));
    }
}

TEST(Walk, IdentifierLongerThanItsRecordIsSkipped) {
    fx::disc d;
    bytes bad = rec("LONGNAME", 46001, 1, false);
    bad[32] = 40; // n + 33 > record length
    bytes e = fx::dir_extent({rec("A", 46000, 1, false), bad, rec("C", 46002, 1, false)});
    uint32_t lba = d.add(e);
    result r = walk(d, lba, 2048);
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.lines, (lines{"46000 1 A", "46002 1 C"}));
}

// A chain of `levels` directories below the root, the last one holding one file.
static result chain(int levels, bool file) {
    fx::disc d;
    bytes inner =
        fx::dir_extent(file ? std::vector<bytes>{rec("F", 46000, 1, false)} : std::vector<bytes>{});
    uint32_t lba = d.add(inner);
    uint32_t size = (uint32_t)inner.size();
    for (int i = levels - 1; i >= 0; i--) {
        bytes e = fx::dir_extent({rec("D" + std::to_string(i + 1), lba, size, true)});
        lba = d.add(e);
        size = (uint32_t)e.size();
    }
    return walk(d, lba, size);
}

TEST(Walk, SixteenLevelsAreWalkedSeventeenFail) {
    result ok = chain(16, true);
    EXPECT_EQ(ok.r, 0);
    ASSERT_EQ(ok.lines.size(), 1u);
    EXPECT_EQ(ok.lines[0], "46000 1 D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/D13/D14/D15/D16/F");
    EXPECT_EQ(chain(17, false).r, -1);
}

TEST(Walk, ExtentOf64MiBIsReadOneByteMoreFails) {
    fx::disc d;
    uint32_t lba = d.add(fx::dir_extent({rec("A", 46000, 1, false)}));
    // The sectors of the extent exist in the file, so only the size can make it fail.
    d.d.resize(d.d.size() + 67108864 + 2048, 0);
    result ok = walk(d, lba, 67108864);
    EXPECT_EQ(ok.r, 0);
    EXPECT_EQ(ok.lines, (lines{"46000 1 A"}));
    EXPECT_EQ(walk(d, lba, 67108865).r, -1);
}

// No name or path is cut: a file whose path does not fit an entry fails the walk, with
// that path's length and its first bytes; a folder of such a path that holds no file is
// no file of its own.
TEST(Walk, PathLongerThanAnEntryHoldsFailsTheWalkUncut) {
    const struct {
        std::vector<std::string> dirs; // the folders, outermost first
        std::string file;              // the file in the innermost; none when empty
        int r;
    } cases[] = {
        {{std::string(200, 'A')}, std::string(58, 'C'), 0},            // 259 bytes
        {{std::string(200, 'A')}, std::string(59, 'C'), LC_WALK_LONG}, // 260
        {{std::string(200, 'A'), std::string(200, 'B')}, "", 0},
        {{std::string(200, 'A'), std::string(200, 'B')}, std::string(30, 'C'), LC_WALK_LONG},
        // Sixteen folders of 222 bytes: the longest path a walk can meet.
        {std::vector<std::string>(16, std::string(222, 'D')), "F", LC_WALK_LONG},
        {{}, std::string(220, 'E'), 0}, // with its ";1", the longest identifier
        // The shown start is cut before a character, not inside it.
        {{std::string(126, 'G') + "\xC3\xA9" + std::string(90, 'H')},
         std::string(50, 'F'),
         LC_WALK_LONG},
    };
    for (auto &c : cases) {
        std::string path;
        for (auto &d : c.dirs) path += d + "/";
        path += c.file;
        SCOPED_TRACE(path.size());
        fx::disc d;
        std::vector<bytes> recs;
        if (!c.file.empty()) recs.push_back(rec(c.file + ";1", 46000, 1, false));
        bytes e = fx::dir_extent(recs);
        uint32_t lba = d.add(e), size = (uint32_t)e.size();
        for (size_t k = c.dirs.size(); k-- > 0;) {
            e = fx::dir_extent({rec(c.dirs[k], lba, size, true)});
            lba = d.add(e);
            size = (uint32_t)e.size();
        }
        fx::tmpdir tmp;
        d.save(tmp / "t.bin", false);
        lc_disc t{};
        t.fp = fopen((tmp / "t.bin").c_str(), "rb");
        unsigned char pvd[2048];
        ASSERT_EQ(lc_probe(&t, pvd), 0);
        lc_list l{};
        lc_long lng{-1, "unset"};
        EXPECT_EQ(lc_walk(&t, &l, lba, size, "", 0, &lng), c.r);
        if (c.r == 0) {
            ASSERT_EQ(l.count, c.file.empty() ? 0 : 1);
            if (l.count) {
                EXPECT_EQ(std::string(l.items[0].path), path);
            }
            EXPECT_EQ(lng.len, -1);
        } else {
            EXPECT_EQ(l.count, 0);
            EXPECT_EQ(lng.len, (int32_t)path.size());
            std::string start = lng.start;
            EXPECT_EQ(path.compare(0, start.size(), start), 0) << start;
            // As much as fits, less a character that would not fit whole.
            EXPECT_GE(start.size(), sizeof lng.start - 4);
            EXPECT_LE(start.size(), sizeof lng.start - 1);
            EXPECT_NE((unsigned char)path[start.size()] & 0xC0, 0x80u);
        }
        free(l.items);
        fclose(t.fp);
        // The walk without a place to tell it fails alike.
        EXPECT_EQ(walk(d, lba, size).r, c.r);
    }
}

TEST(Walk, UnreadableDirectoryFailsTheWalkKeepingEarlierEntries) {
    fx::disc d;
    bytes root = fx::dir_extent({rec("A", 46000, 1, false), rec("GONE", 99999, 2048, true)});
    uint32_t rootlba = d.add(root);
    fx::tmpdir tmp;
    d.save(tmp / "t.bin", false);
    lc_disc t{};
    t.fp = fopen((tmp / "t.bin").c_str(), "rb");
    unsigned char pvd[2048];
    ASSERT_EQ(lc_probe(&t, pvd), 0);
    lc_list l{};
    // GONE lies past the track's end, where a longer track would hold it: the walk says so
    // and where that extent ends.
    uint64_t past = 0;
    EXPECT_EQ(lc_walk(&t, &l, rootlba, 2048, "", 0, nullptr, &past), LC_WALK_PAST);
    EXPECT_EQ(past, 100000u);
    ASSERT_EQ(l.count, 1);
    EXPECT_STREQ(l.items[0].path, "A");
    free(l.items);
    fclose(t.fp);
    // The root extent itself unreadable, below the track.
    EXPECT_EQ(walk(d, 100, 2048).r, -1);
}

TEST(Walk, ListGrowsPastItsFirstBlock) {
    fx::disc d;
    // A track large enough for the list: it may take as much memory as the track is long.
    d.add(bytes(600 * sizeof(lc_ent), 0));
    std::vector<bytes> recs;
    for (int i = 0; i < 600; i++) recs.push_back(rec("F" + std::to_string(i), 46000 + i, i, false));
    bytes root = fx::dir_extent(recs);
    uint32_t lba = d.add(root);
    result r = walk(d, lba, (uint32_t)root.size());
    EXPECT_EQ(r.r, 0);
    ASSERT_EQ(r.lines.size(), 600u);
    for (int i = 0; i < 600; i++)
        EXPECT_EQ(r.lines[i],
                  std::to_string(46000 + i) + " " + std::to_string(i) + " F" + std::to_string(i));
}

// A file recorded in several extents (the multi-extent flag on every record but the last)
// is listed once per extent, the later ones marked as continuing it; a flag followed by
// another name leaves that file in the extents it had, and a directory flag is no file.
TEST(Walk, MultiExtentFilesAreJoinedInRecordOrder) {
    fx::disc d;
    bytes root = fx::dir_extent({
        rec("BIG.BIN;1", 46000, 2048, false, 0, 0x80),
        rec("BIG.BIN;1", 46010, 2048, false, 0, 0x80), rec("BIG.BIN;1", 46020, 5, false),
        rec("CUT.BIN;1", 46030, 2048, false, 0, 0x80),
        rec("OTHER.BIN;1", 46040, 3, false), // not a part of CUT.BIN
        rec("ONE.BIN;1", 46050, 4, false),
        rec("ONE.BIN;1", 46060, 4, false), // two versions, no flag: two files
    });
    uint32_t lba = d.add(root);
    fx::tmpdir tmp;
    d.save(tmp / "t.bin", false);
    lc_disc t{};
    t.fp = fopen((tmp / "t.bin").c_str(), "rb");
    unsigned char pvd[2048];
    ASSERT_EQ(lc_probe(&t, pvd), 0);
    lc_list l{};
    ASSERT_EQ(lc_walk(&t, &l, lba, (uint32_t)root.size(), "", 0), 0);
    std::vector<std::string> got;
    for (int i = 0; i < l.count; i++)
        got.push_back(std::string(l.items[i].cont ? "+" : "") + l.items[i].path + "@" +
                      std::to_string(l.items[i].lba));
    EXPECT_EQ(got, (lines{"BIG.BIN@46000", "+BIG.BIN@46010", "+BIG.BIN@46020", "CUT.BIN@46030",
                          "OTHER.BIN@46040", "ONE.BIN@46050", "ONE.BIN@46060"}));
    free(l.items);
    fclose(t.fp);
}

// Directories whose records point back at each other: the walk fails at the first
// directory sector it would read a second time, at once and with little memory, where it
// would otherwise list the same files over and over (50 a level, 16 levels deep).
TEST(Walk, ExtentsReadTwiceFailTheWalk) {
    fx::disc d;
    // Two directories that hold each other, and 48 files each.
    uint32_t a = d.add(bytes(2048, 0)), b = d.add(bytes(2048, 0));
    auto fill = [&](uint32_t at, uint32_t other) {
        std::vector<bytes> recs;
        for (int i = 0; i < 48; i++)
            recs.push_back(rec("F" + std::to_string(i) + ";1", 46000, 1, false));
        recs.push_back(rec("SUB", other, 2048, true));
        bytes e = fx::dir_extent(recs);
        e.resize(2048);
        std::copy(e.begin(), e.end(), d.d.begin() + (at - 45000) * 2048);
    };
    fill(a, b);
    fill(b, a);
    // The sectors where the loop would go again, had they been new: they are the same.
    result r = walk(d, a, 2048);
    EXPECT_EQ(r.r, -1);
    EXPECT_EQ(r.lines.size(), 96u) << "each directory's files once";

    // A directory that holds itself.
    fill(a, a);
    EXPECT_EQ(walk(d, a, 2048).r, -1);
    // Two folders of one extent, the second met after the first was walked whole.
    fx::disc e;
    bytes leaf = fx::dir_extent({rec("F;1", 46000, 1, false)});
    uint32_t c = e.add(leaf);
    bytes twice = fx::dir_extent(
        {rec("X", c, (uint32_t)leaf.size(), true), rec("Y", c, (uint32_t)leaf.size(), true)});
    uint32_t root = e.add(twice);
    result t = walk(e, root, (uint32_t)twice.size());
    EXPECT_EQ(t.r, -1);
    EXPECT_EQ(t.lines, (lines{"46000 1 X/F"}));
}

// The list may not take more memory than the track file is long: a short track whose
// records are all files fails once they outgrow it.
TEST(Walk, ListLongerThanTheTrackCanHoldFails) {
    fx::disc d;
    std::vector<bytes> recs;
    for (int i = 0; i < 1000; i++)
        recs.push_back(rec("F" + std::to_string(i) + ";1", 45000, 0, false));
    bytes root = fx::dir_extent(recs);
    uint32_t lba = d.add(root);
    size_t room = d.d.size() / sizeof(lc_ent);
    ASSERT_LT(room, 1000u);
    result r = walk(d, lba, (uint32_t)root.size());
    EXPECT_EQ(r.r, -1);
    EXPECT_EQ(r.lines.size(), std::max<size_t>(room, 256));
    // The same records on a track with room for them.
    d.add(bytes(1000 * sizeof(lc_ent), 0));
    EXPECT_EQ(walk(d, lba, (uint32_t)root.size()).r, 0);
}

// ---------------------------------------------------------------------------------------
// Long names on a real image: genisoimage's ISO 9660:1999 level (-iso-level 4) records
// names of up to 207 bytes in the primary volume. Two paths that differ only past where a
// cut would fall stay two files when they fit, and the disc is refused, with nothing
// written, when they do not.

namespace {

const char *const T_LONG_DISC = "A file's path on this disc is too long for the launcher (";

// A level-4 image of `tree` as a data track at LBA 45000 with a neutral system area.
int mkiso4(const std::string &tree, const std::string &out) {
    return fx::sh("genisoimage -quiet -iso-level 4 -C 0,45000 -V QUORVANTEL_2 -o '" + out + "' '" +
                  tree + "' 2>/dev/null");
}

} // namespace

TEST(WalkLongNames, PathsThatDifferLateStayApartOrAreRefused) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build takes another release";
    const std::string n205 = std::string(204, 'N'), dir150(150, 'A'), dir100(100, 'B');
    const struct {
        const char *what;
        std::string a, b; // two files whose paths differ in their last byte
        int len;          // the refused path's length, or 0 when both are written
    } cases[] = {
        {"two 205-byte names", n205 + "1", n205 + "2", 0},
        {"two 259-byte paths", dir150 + "/" + dir100 + "/" + std::string(6, 'F') + "1",
         dir150 + "/" + dir100 + "/" + std::string(6, 'F') + "2", 0},
        {"two 284-byte paths", dir150 + "/" + dir100 + "/" + std::string(31, 'F') + "1",
         dir150 + "/" + dir100 + "/" + std::string(31, 'F') + "2", 284},
        {"two 410-byte paths", n205 + "/" + n205 + "1", n205 + "/" + n205 + "2", 410},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.a.size(), c.b.size());
        fx::tmpdir tmp;
        std::string tree = tmp / "tree";
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        bytes da = fx::pattern(5000, 1), db = fx::pattern(7000, 2);
        fx::put(tree + "/" + c.a, da);
        fx::put(tree + "/" + c.b, db);
        ASSERT_EQ(mkiso4(tree, tmp / "track03.bin"), 0) << "genisoimage is needed";
        // What the image records, as another reader sees it.
        std::string listed = fx::sh_out("isoinfo -N 45000 -l -i '" + tmp / "track03.bin" + "'");
        ASSERT_NE(listed.find(c.a.substr(c.a.rfind('/') + 1)), std::string::npos);
        std::string dst = tmp / "out/disc";
        int stage = fx::run_job(tmp / "track03.bin", dst, tmp / "out/list.txt");
        std::string msg = g_core.msg;
        if (c.len == 0) {
            ASSERT_EQ(stage, STAGE_DONE) << msg;
            EXPECT_EQ(fx::get(dst + "/" + c.a), da);
            EXPECT_EQ(fx::get(dst + "/" + c.b), db);
            continue;
        }
        EXPECT_EQ(stage, STAGE_FAILED);
        std::string want = T_LONG_DISC + std::to_string(c.len) + " bytes): ";
        ASSERT_EQ(msg.rfind(want, 0), 0u) << msg;
        // The start of the path, whole characters of it, and an ellipsis.
        std::string shown = msg.substr(want.size());
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        shown.resize(shown.size() - 3);
        EXPECT_EQ(c.a.compare(0, shown.size(), shown), 0) << shown;
        // Refused at verification: nothing is written, so nothing can be merged.
        EXPECT_FALSE(fx::exists(dst));
    }
}

// A file whose path in the destination would be longer than the folders can be made for
// (1099 bytes of folder) is refused with a text of its own, never cut and written
// elsewhere; the files before it are written.
TEST(WalkLongNames, PathTooLongForTheDestinationIsRefused) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build takes another release";
    const std::string name(150, 'L');
    const struct {
        std::string file; // the second file, after 1ST_READ.BIN
        bool refused;
    } cases[] = {
        {name, false},                        // its folder is the destination itself
        {"SUB/" + name, false},               // a folder of 1004 bytes
        {std::string(100, 'S') + "/X", true}, // a folder of 1101 bytes
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        fx::tmpdir tmp;
        std::string tree = tmp / "tree";
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        fx::put(tree + "/" + c.file, fx::pattern(3000, 3));
        ASSERT_EQ(mkiso4(tree, tmp / "track03.bin"), 0) << "genisoimage is needed";
        // A destination of exactly 1000 bytes, in parts a file system takes.
        std::string dst = tmp.path;
        while (dst.size() < 1000) {
            size_t part = std::min<size_t>(200, 1000 - dst.size() - 1);
            dst += "/" + std::string(part, 'd');
        }
        ASSERT_EQ(dst.size(), 1000u);
        int stage = fx::run_job(tmp / "track03.bin", dst, tmp / "list.txt");
        std::string out = dst + "/" + c.file;
        if (!c.refused) {
            EXPECT_EQ(stage, STAGE_DONE) << g_core.msg;
            EXPECT_EQ(fx::get(out), fx::pattern(3000, 3));
            continue;
        }
        EXPECT_EQ(stage, STAGE_FAILED);
        EXPECT_EQ(std::string(g_core.msg),
                  "A file's path in the destination folder would be too long (" +
                      std::to_string(out.size()) + " bytes): " + c.file +
                      "\nA folder with a shorter path is needed.");
        EXPECT_EQ(fx::get(dst + "/1ST_READ.BIN"), fx::boot_file());
        EXPECT_FALSE(fx::exists(out));
    }
}
