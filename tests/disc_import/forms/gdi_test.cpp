// Resolving a .gdi to its data track, and the name rule for the track file.
#include "disc_import/forms/gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/discfix.h"

namespace {

// The .gdi `text` parsed in memory, as an archive's sheet is: the data track's name, or
// "ERR:" and the failure text.
std::string parse(const std::string &text) {
    char name[1000];
    const char *err = nullptr;
    if (lc_gdi_parse(text.data(), text.size(), name, nullptr, nullptr, &err) != 0)
        return std::string("ERR:") + err;
    return name;
}

// Resolves a .gdi holding `text`; the track path relative to the .gdi's folder, or
// "ERR:" and the failure text. The same text read from memory must say the same.
std::string resolve(const std::string &text) {
    fx::tmpdir tmp;
    fx::put(tmp / "disc.gdi", fx::bytes(text.begin(), text.end()));
    char track[1024];
    const char *err = nullptr;
    std::string r;
    if (lc_gdi_resolve((tmp / "disc.gdi").c_str(), track, &err) != 0) {
        r = std::string("ERR:") + err;
    } else {
        std::string t = track, dir = tmp.path + "/";
        EXPECT_EQ(t.compare(0, dir.size(), dir), 0) << t;
        r = t.substr(dir.size());
    }
    EXPECT_EQ(parse(text), r) << "from memory";
    return r;
}

const std::string NODATA = "ERR:This .gdi has no data track (LBA 45000).";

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
    // A name longer than 999 bytes is refused, never cut (999 bytes still pass).
    std::string longname(1000, 'n');
    EXPECT_EQ(resolve("3 45000 4 2352 " + longname + "\n"),
              "ERR:The file name of the data track in this .gdi is too long (over 999 bytes).");
    EXPECT_EQ(resolve("3 45000 4 2352 " + longname.substr(1) + "\n"), longname.substr(1));
}

TEST(Gdi, FolderAndFailures) {
    fx::tmpdir tmp;
    std::string text = "3 45000 4 2352 track03.bin 0\n";
    fx::put(tmp / "a b/ü/disc.gdi", fx::bytes(text.begin(), text.end()));
    char track[1024];
    const char *err = nullptr;
    ASSERT_EQ(lc_gdi_resolve((tmp / "a b/ü/disc.gdi").c_str(), track, &err), 0);
    EXPECT_EQ(std::string(track), tmp / "a b/ü/track03.bin");
    EXPECT_EQ(lc_gdi_resolve((tmp / "missing.gdi").c_str(), track, &err), -1);
    EXPECT_STREQ(err, "Could not open the .gdi file.");
    // A joined path over 1023 bytes is refused, never cut.
    std::string deep = tmp.path + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                       std::string(200, 'f');
    std::string name(900, 'n');
    std::string t2 = "3 45000 4 2352 " + name + "\n";
    fx::put(deep + "/x.gdi", fx::bytes(t2.begin(), t2.end()));
    ASSERT_EQ(lc_gdi_resolve((deep + "/x.gdi").c_str(), track, &err), -1);
    EXPECT_STREQ(err, "The path of the data track named in this .gdi is too long (over 1023 bytes "
                      "as UTF-8): move the set to a shorter path.");
    EXPECT_STREQ(track, "");
    // One byte shorter, it fits.
    std::string fits(1023 - deep.size() - 1, 'n');
    std::string t3 = "3 45000 4 2352 " + fits + "\n";
    fx::put(deep + "/y.gdi", fx::bytes(t3.begin(), t3.end()));
    ASSERT_EQ(lc_gdi_resolve((deep + "/y.gdi").c_str(), track, &err), 0);
    EXPECT_EQ(std::string(track), deep + "/" + fits);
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

// A sheet in memory names every track's file, each as it spells it; the data track is the
// first at LBA 45000.
TEST(Gdi, ParseNamesEveryTrack) {
    const struct {
        const char *what;
        std::string text, data;
        std::vector<std::string> files;
    } cases[] = {
        {"plain names, CRLF",
         "3\r\n1 0 4 2352 track01.bin 0\r\n2 450 0 2352 track02.raw 0\r\n3 45000 4 2352 "
         "track03.bin 0\r\n",
         "track03.bin",
         {"track01.bin", "track02.raw", "track03.bin"}},
        {"Redump's quoted names",
         "3\r\n1 0 4 2352 \"Q (USA) (Track 1).bin\" 0\r\n2 450 0 2352 \"Q (USA) (Track 2).bin\" "
         "0\r\n3 45000 4 2352 \"Q (USA) (Track 3).bin\" 0\r\n",
         "Q (USA) (Track 3).bin",
         {"Q (USA) (Track 1).bin", "Q (USA) (Track 2).bin", "Q (USA) (Track 3).bin"}},
        {"tracks after the data track, no count line, no last line end",
         "1 0 4 2352 a.bin 0\n3 45000 4 2352 c.bin 0\n4 50000 0 2352 d.raw 0\n5 60000 4 2352 e.bin "
         "0",
         "c.bin",
         {"a.bin", "c.bin", "d.raw", "e.bin"}},
        {"no data track",
         "2\n1 0 4 2352 a.bin 0\n2 600 0 2352 b.raw 0\n",
         "ERR",
         {"a.bin", "b.raw"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        char name[1000];
        const char *err = nullptr;
        int r = lc_gdi_parse(
            c.text.data(), c.text.size(), name,
            [](void *ctx, const char *n) { ((std::vector<std::string> *)ctx)->push_back(n); }, &got,
            &err);
        EXPECT_EQ(r == 0 ? std::string(name) : std::string("ERR"), c.data);
        EXPECT_EQ(got, c.files);
    }
}
