#include "core/lc_file.h"
#include "core/path_cases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

TEST(Dirname, Cases) {
    for (const auto &c : dirname_cases) {
        char out[1200];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(lc_dirname(c.path, out, c.cap), c.whole) << c.path << " cap " << c.cap;
        EXPECT_STREQ(out, c.want) << c.path << " cap " << c.cap;
    }
}

TEST(TrackDir, Cases) {
    for (const auto &c : track_dir_cases) {
        char out[1200];
        EXPECT_EQ(track_dir(c.path, out), 1) << c.path;
        EXPECT_STREQ(out, c.want) << c.path;
    }
}

// A folder of 1198 bytes (1199 with its separator) is the longest kept; past it nothing
// is, rather than a cut folder that would name a folder above the track's.
TEST(TrackDir, RefusesPast1199Bytes) {
    for (size_t at : {1198u, 1199u, 1300u}) {
        std::string p(1500, 'a');
        p[at] = '/';
        char out[1200];
        memset(out, 'x', sizeof out);
        int whole = track_dir(p.c_str(), out);
        EXPECT_EQ(whole, at < 1199 ? 1 : 0) << at;
        EXPECT_EQ(strlen(out), at < 1199 ? at : 0u) << at;
    }
}

static bool is_dir(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Mkdirs : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        char t[] = "/tmp/qv2mkXXXXXX";
        root = mkdtemp(t);
    }
    void TearDown() override { (void)!system(("rm -rf '" + root + "'").c_str()); }
};

TEST_F(Mkdirs, CreatesEveryLevelAndToleratesExisting) {
    // Only the call that made the folder says so.
    EXPECT_EQ(lc_mkdir1((root + "/a").c_str()), 0);
    EXPECT_EQ(lc_mkdir1((root + "/a").c_str()), -1);
    EXPECT_EQ(lc_mkdir1((root + "/none/a").c_str()), -1);
    lc_mkdirs((root + "/a/b/c").c_str());
    EXPECT_TRUE(is_dir(root + "/a/b/c"));
    lc_mkdirs((root + "/x\\y/z/").c_str()); // a backslash is a separator here too
    EXPECT_TRUE(is_dir(root + "/x\\y/z") || is_dir(root + "/x/y/z"));
}

// 1099 bytes is the longest path that is created; one byte more and nothing is.
TEST_F(Mkdirs, LengthLimit) {
    for (size_t len : {1099u, 1100u}) {
        std::string base = root + "/L" + std::to_string(len);
        std::string p = path_of_length(base, len);
        ASSERT_EQ(p.size(), len);
        lc_mkdirs(p.c_str());
        EXPECT_EQ(is_dir(p), len == 1099) << len;
        EXPECT_EQ(is_dir(base), len == 1099) << len;
    }
}

TEST_F(Mkdirs, FopenReadsWhatWasWritten) {
    std::string p = root + "/Música/ディスク/f.bin";
    lc_mkdirs((root + "/Música/ディスク").c_str());
    FILE *fp = lc_fopen(p.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("data", fp);
    fclose(fp);
    fp = lc_fopen(p.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char b[8] = {};
    EXPECT_EQ(fread(b, 1, 8, fp), 4u);
    fclose(fp);
    EXPECT_EQ(lc_fopen((root + "/missing").c_str(), "rb"), nullptr);
}
