// Listing a folder: every file and folder once with its kind, size and time, names beyond
// ASCII as they are, hidden names told, links followed, things that are neither file nor
// folder counted but not passed, and the bound on what is read kept exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/lc_file.h"
#include "support/discfix.h"

namespace fs = std::filesystem;

namespace {

// What the callback was told about one entry; the name is the key in the map of `listing`.
struct seen {
    int dir, hidden;
    int64_t size, mtime;
};

// `n` is the return value of lc_dir_list: the entries read, or -1 on failure. It can exceed the
// size of `e`, because some entries are counted but not passed.
struct listing {
    int n;
    std::map<std::string, seen> e;
};

int keep(void *ctx, const lc_dirent *e) {
    auto *m = (std::map<std::string, seen> *)ctx;
    // Checked before the assignment, which would silently overwrite the first entry of that name.
    EXPECT_EQ(m->count(e->name), 0u) << e->name << " passed twice";
    (*m)[e->name] = {e->dir, e->hidden, e->size, e->mtime};
    // Zero asks for the next entry; another value stops the listing.
    return 0;
}

listing list(const std::string &dir, int max = 1 << 20) {
    listing l;
    l.n = lc_dir_list(dir.c_str(), max, keep, &l.e);
    return l;
}

} // namespace

TEST(DirList, FilesFoldersAndLinksWithTheirKindSizeAndTime) {
    fx::tmpdir t;
    std::string d = t / "Jogos Ω/Downloads";
    fx::put(d + "/Quorvantel 2 (USA) (Track 3).bin", fx::pattern(5000, 1));
    fx::put(d + "/readme.txt", fx::pattern(3, 2));
    fx::put(d + "/.hidden.gdi", fx::pattern(10, 3));
    fx::put(d + "/Quorvantel 2 (USA)/disc.gdi", fx::pattern(89, 4));
    fs::create_directories(d + "/.cache");
    fs::create_symlink(d + "/Quorvantel 2 (USA)", d + "/link to set");
    fs::create_symlink(d + "/readme.txt", d + "/link to readme");
    // A link can be made without its target, so this one points at nothing.
    fs::create_symlink(d + "/gone", d + "/dangling");
    // The .gdi ending makes the pipe look like a wanted file by name, so only its kind can keep it
    // out.
    ASSERT_EQ(mkfifo((d + "/pipe.gdi").c_str(), 0600), 0);
    // Two days back, so the time of the file differs from that of the link made just now, and the
    // link's entry shows whose time was reported.
    fs::last_write_time(d + "/readme.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    struct stat st;
    ASSERT_EQ(stat((d + "/readme.txt").c_str(), &st), 0);

    listing l = list(d);
    // Nine entries read; the pipe and the dangling link are not passed.
    EXPECT_EQ(l.n, 9);
    ASSERT_EQ(l.e.size(), 7u);
    EXPECT_EQ(l.e.count("pipe.gdi"), 0u);
    EXPECT_EQ(l.e.count("dangling"), 0u);
    // A failed ASSERT leaves only this lambda, so the remaining names are still checked. The count
    // comes first because l.e[name] would create a zeroed entry for a missing name.
    auto is = [&](const char *name, int dir, int hidden, int64_t size) {
        SCOPED_TRACE(name);
        ASSERT_EQ(l.e.count(name), 1u);
        EXPECT_EQ(l.e[name].dir, dir);
        EXPECT_EQ(l.e[name].hidden, hidden);
        EXPECT_EQ(l.e[name].size, size);
    };
    is("Quorvantel 2 (USA) (Track 3).bin", 0, 0, 5000);
    is("readme.txt", 0, 0, 3);
    is(".hidden.gdi", 0, 1, 10);
    is("Quorvantel 2 (USA)", 1, 0, 0);
    // Hidden and folder are independent flags: both are set here.
    is(".cache", 1, 1, 0);
    is("link to set", 1, 0, 0);
    // The target's 3 bytes, not the length of the path stored in the link.
    is("link to readme", 0, 0, 3);
    EXPECT_EQ(l.e["readme.txt"].mtime, (int64_t)st.st_mtime);
    EXPECT_EQ(l.e["link to readme"].mtime, (int64_t)st.st_mtime);
}

TEST(DirList, ReadsAtMostTheBoundAndStopsWhenTold) {
    fx::tmpdir t;
    for (int i = 0; i < 50; i++) fx::put(t / ("f" + std::to_string(i)), fx::bytes{1});
    EXPECT_EQ(list(t.path).n, 50);
    listing l = list(t.path, 7);
    EXPECT_EQ(l.n, 7);
    EXPECT_EQ(l.e.size(), 7u);
    // A bound of 0 reads nothing and is still a success, unlike the -1 of a folder that cannot be
    // listed.
    EXPECT_EQ(list(t.path, 0).n, 0);
    int calls = 0;
    // Counts through `ctx` and returns 1 on the third call. The entry that stops the listing is
    // included in the result, hence 3 of the 50.
    auto third = [](void *ctx, const lc_dirent *) { return ++*(int *)ctx == 3 ? 1 : 0; };
    EXPECT_EQ(lc_dir_list(t.path.c_str(), 100, third, &calls), 3);
    EXPECT_EQ(calls, 3);
}

TEST(DirList, AMissingFolderOrAFileCannotBeListed) {
    fx::tmpdir t;
    fx::put(t / "file", fx::bytes{1});
    fs::create_directories(t / "empty");
    EXPECT_EQ(list(t / "missing").n, -1);
    EXPECT_EQ(list(t / "file").n, -1);
    // An empty folder gives 0, so callers can tell it from a failure.
    EXPECT_EQ(list(t / "empty").n, 0);
}

TEST(PathFid, OneFolderUnderTwoNamesIsOneFolder) {
    fx::tmpdir t;
    fs::create_directories(t / "Downloads");
    fs::create_directories(t / "Desktop");
    fs::create_symlink(t / "Downloads", t / "Documents");
    fx::put(t / "Downloads/a.gdi", fx::bytes{1});
    lc_fid a, b, c, f;
    ASSERT_EQ(lc_path_fid((t / "Downloads").c_str(), &a), 0);
    ASSERT_EQ(lc_path_fid((t / "Documents").c_str(), &b), 0);
    ASSERT_EQ(lc_path_fid((t / "Desktop").c_str(), &c), 0);
    ASSERT_EQ(lc_path_fid((t / "Downloads/a.gdi").c_str(), &f), 0);
    // Both halves must match, since a file number identifies a file only within its volume.
    EXPECT_TRUE(a.vol == b.vol && a.file == b.file);
    EXPECT_FALSE(a.vol == c.vol && a.file == c.file);
    EXPECT_FALSE(a.vol == f.vol && a.file == f.file);
    // A file's identity is the one its open stream gives.
    FILE *fp = lc_fopen((t / "Documents/a.gdi").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    lc_fid s;
    // The stream was opened through the Documents link while `f` came from the Downloads path, so
    // equal identities show that the route taken does not matter.
    ASSERT_EQ(lc_fid_of(fp, &s), 0);
    fclose(fp);
    EXPECT_TRUE(s.vol == f.vol && s.file == f.file);
    EXPECT_EQ(lc_path_fid((t / "missing").c_str(), &a), -1);
}
