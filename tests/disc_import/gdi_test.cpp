// Resolving a .gdi to its data track, and the name rule for the track file.
#include "disc_import/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/discfix.h"

namespace {

// Resolves a .gdi holding `text`; the track path relative to the .gdi's folder, or
// "ERR:" and the failure text.
std::string resolve(const std::string &text) {
    fx::tmpdir tmp;
    fx::put(tmp / "disc.gdi", fx::bytes(text.begin(), text.end()));
    char track[1024];
    const char *err = nullptr;
    if (gdi_resolve((tmp / "disc.gdi").c_str(), track, &err) != 0) return std::string("ERR:") + err;
    std::string t = track, dir = tmp.path + "/";
    EXPECT_EQ(t.compare(0, dir.size(), dir), 0) << t;
    return t.substr(dir.size());
}

const std::string NODATA = "ERR:This .gdi has no data track (LBA 45000).";
const std::string LONG =
    "ERR:The path of the data track named in this .gdi is too long (over 1023 bytes as UTF-8).";

} // namespace

TEST(Gdi, Resolves) {
    struct {
        const char *what;
        std::string text, want;
    } cases[] = {
        {"plain",
         "3\n1 0 4 2352 track01.bin 0\n2 600 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n",
         "track03.bin"},
        {"CRLF", "3\r\n1 0 4 2352 track01.bin 0\r\n3 45000 4 2352 track03.bin 0\r\n",
         "track03.bin"},
        {"CRLF, name last on the line", "3\r\n3 45000 4 2352 track03.bin\r\n", "track03.bin"},
        {"aligned columns",
         "3\n 1     0 4 2352 track01.bin 0\n 2   756 0 2352 track02.raw 0\n 3 45000 4 2352 "
         "track03.bin 0\n",
         "track03.bin"},
        {"tabs", "3\n3\t45000\t4\t2352\ttrack03.bin\t0\n", "track03.bin"},
        {"quoted with a space", "3\n3 45000 4 2352 \"my track03.bin\" 0\n", "my track03.bin"},
        {"quoted, closing quote missing", "3\n3 45000 4 2352 \"my track03.bin\n", "my track03.bin"},
        {"quoted, closing quote missing, CRLF", "3\r\n3 45000 4 2352 \"my track03.bin\r\n",
         "my track03.bin"},
        {"other name", "1\n3 45000 4 2352 track03.iso 0\n", "track03.iso"},
        {"first of two", "3 45000 4 2352 first.bin 0\n3 45000 4 2352 second.bin 0\n", "first.bin"},
        {"type 0 is not data", "3 45000 0 2352 audio.raw 0\n3 45000 4 2048 data.bin 0\n",
         "data.bin"},
        {"empty name passed over", "3 45000 4 2352 \"\" 0\n3 45000 4 2352 next.bin 0\n",
         "next.bin"},
        {"no name passed over", "3 45000 4 2352\n3 45000 4 2352 next.bin\n", "next.bin"},
        {"subfolder name", "3 45000 4 2352 sub/track03.bin 0\n", "sub/track03.bin"},
        {"no final line feed", "3 45000 4 2352 track03.bin 0", "track03.bin"},
        {"no data line", "2\n1 0 4 2352 track01.bin 0\n2 600 0 2352 track02.raw 0\n", NODATA},
        {"empty file", "", NODATA},
        {"data track elsewhere", "3 45001 4 2352 track03.bin 0\n", NODATA},
        {"three numbers only", "45000 4 2352 track03.bin 0\n", NODATA},
        // A number that does not fit 32 bits matches nothing, where it would wrap round.
        {"address past 32 bits", "3 4295012296 4 2352 fake.bin 0\n3 45000 4 2352 track03.bin 0\n",
         "track03.bin"},
        {"type past 32 bits", "3 45000 4294967300 2352 fake.bin 0\n", NODATA},
        {"track number past 32 bits", "99999999999 45000 4 2352 fake.bin 0\n", NODATA},
        {"the largest numbers that fit", "2147483647 45000 4 -2147483648 track03.bin\n",
         "track03.bin"},
    };
    for (auto &c : cases) EXPECT_EQ(resolve(c.text), c.want) << c.what;
}

TEST(Gdi, LongLinesArriveInPieces) {
    // A 1300-byte line: its first 1199 bytes are examined, then the rest as a line of
    // its own. Here the rest happens to be a track line.
    std::string pad(1199 - 10, 'x');
    std::string text = "9 9 9 9 y " + pad + "3 45000 4 2352 tail.bin 0\n";
    EXPECT_EQ(resolve(text), "tail.bin");
    // A name of 1000 bytes or more is refused: its part would name another file. So is a
    // name that runs to the end of a piece (the line goes on past it), however short.
    for (size_t len : {999u, 1000u, 1100u}) {
        std::string name(len, 'n');
        std::string r = resolve("3 45000 4 2352 " + name + "\n");
        EXPECT_EQ(r, len < 1000 ? name : LONG) << len;
    }
    std::string spaced = "3 45000 4 2352" + std::string(700, ' ') + std::string(600, 'n') + "\n";
    EXPECT_EQ(resolve(spaced), LONG);
    std::string quoted = "3 45000 4 2352" + std::string(700, ' ') + "\"" + std::string(400, 'n') +
                         "\" 0" + std::string(200, ' ') + "\n";
    EXPECT_EQ(resolve(quoted), std::string(400, 'n'));
}

TEST(Gdi, FolderAndFailures) {
    fx::tmpdir tmp;
    std::string text = "3 45000 4 2352 track03.bin 0\n";
    fx::put(tmp / "a b/ü/disc.gdi", fx::bytes(text.begin(), text.end()));
    char track[1024];
    const char *err = nullptr;
    ASSERT_EQ(gdi_resolve((tmp / "a b/ü/disc.gdi").c_str(), track, &err), 0);
    EXPECT_EQ(std::string(track), tmp / "a b/ü/track03.bin");
    EXPECT_EQ(gdi_resolve((tmp / "missing.gdi").c_str(), track, &err), -1);
    EXPECT_STREQ(err, "Could not open the .gdi file.");
    // A joined path of 1023 bytes is the longest taken; one byte more is refused, never cut
    // (cut, it names another file).
    std::string deep = tmp.path + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                       std::string(200, 'f');
    for (size_t extra : {0u, 1u}) {
        std::string name(1023 - deep.size() - 1 + extra, 'n');
        std::string t2 = "3 45000 4 2352 " + name + "\n";
        fx::put(deep + "/x.gdi", fx::bytes(t2.begin(), t2.end()));
        memset(track, 'x', sizeof track);
        if (extra == 0) {
            ASSERT_EQ(gdi_resolve((deep + "/x.gdi").c_str(), track, &err), 0);
            EXPECT_EQ(std::string(track), deep + "/" + name);
        } else {
            ASSERT_EQ(gdi_resolve((deep + "/x.gdi").c_str(), track, &err), -1);
            EXPECT_EQ(std::string("ERR:") + err, LONG);
            EXPECT_STREQ(track, "");
        }
    }
}

TEST(Gdi, KindAndNameRule) {
    EXPECT_TRUE(is_gdi("disc.gdi"));
    EXPECT_TRUE(is_gdi("C:\\x\\DISC.GDI"));
    EXPECT_TRUE(is_gdi("a.GdI"));
    EXPECT_TRUE(is_gdi(".gdi"));
    EXPECT_FALSE(is_gdi("gdi"));
    EXPECT_FALSE(is_gdi("disc.gdi.bak"));
    EXPECT_FALSE(is_gdi("track03.bin"));

    EXPECT_TRUE(track_name_ok("track03.bin"));
    EXPECT_TRUE(track_name_ok("/x/TRACK03.BIN"));
    EXPECT_TRUE(track_name_ok("C:\\x/y\\Track03.Bin"));
    EXPECT_TRUE(track_name_ok("/x/mytrack03.bin"));
    EXPECT_TRUE(track_name_ok("/x/my track03.bin"));
    EXPECT_FALSE(track_name_ok("/x/track03.bin.bak"));
    EXPECT_FALSE(track_name_ok("/x/track03.iso"));
    EXPECT_FALSE(track_name_ok("/track03.bin/x"));
    EXPECT_FALSE(track_name_ok("rack03.bin"));
    EXPECT_FALSE(track_name_ok(""));
}
