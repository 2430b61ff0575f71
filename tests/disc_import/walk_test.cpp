// The ISO 9660 walk over hand-made directory extents: record stepping, names, depth and
// size limits, and the order of the list.
#include "disc_import/walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
        rec("README.;1", 46011, 2, false),
        rec(";1", 46012, 3, false), // nothing before the version: skipped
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
                           "46011 2 README.",
                           "46002 8 DATA/FILE.BIN",
                           "46001 7 DATA/SUB/FILE.BIN",
                           "46003 9 DATA/Z.BIN",
                           "46013 4 SAME",
                           "46014 5 SAME",
                           "46015 6 " + std::string(200, 'L'),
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

TEST(Walk, JoinedPathIsCutTo259Bytes) {
    fx::disc d;
    std::string a(200, 'A'), b(200, 'B'), c(30, 'C');
    bytes in = fx::dir_extent({rec(c, 46000, 1, false)});
    uint32_t inlba = d.add(in);
    bytes mid = fx::dir_extent({rec(b, inlba, (uint32_t)in.size(), true)});
    uint32_t midlba = d.add(mid);
    bytes root = fx::dir_extent({rec(a, midlba, (uint32_t)mid.size(), true)});
    uint32_t rootlba = d.add(root);
    result r = walk(d, rootlba, (uint32_t)root.size());
    EXPECT_EQ(r.r, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "46000 1 " + (a + "/" + b + "/" + c).substr(0, 259));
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
    EXPECT_EQ(lc_walk(&t, &l, rootlba, 2048, "", 0), -1);
    ASSERT_EQ(l.count, 1);
    EXPECT_STREQ(l.items[0].path, "A");
    free(l.items);
    fclose(t.fp);
    // The root extent itself unreadable, below the track.
    EXPECT_EQ(walk(d, 100, 2048).r, -1);
}

TEST(Walk, ListGrowsPastItsFirstBlock) {
    fx::disc d;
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
