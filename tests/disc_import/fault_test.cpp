// Faults from outside the program: a track cut short at each stage of the job, a
// destination that is read-only or fills up, long destination paths, and a tree whose
// records point back into it. Each ends with its exact text, and whatever was done before
// the fault stays: finished files whole, the listing closed with whole lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "disc_import/job.h"
#include "disc_import/walk.h"
#include "shell/state.h"
#include "disc_import/texts.h"
#include "support/discfix.h"

namespace fs = std::filesystem;
using fx::bytes;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

// A file system mounted for one test and unmounted at the end of the scope.
struct mounted {
    std::string at;
    bool ok = false;
    mounted(const std::string &dir, unsigned long flags, const char *opts,
            const char *bind_from = nullptr)
        : at(dir) {
        fs::create_directories(dir);
        if (bind_from) {
            // A read-only bind takes two steps: the bind, then its remount read-only.
            ok = mount(bind_from, dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
            if (ok && mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                            nullptr) != 0) {
                umount(dir.c_str());
                ok = false;
            }
        } else {
            ok = mount("qv2", dir.c_str(), "tmpfs", flags, opts) == 0;
        }
    }
    ~mounted() {
        if (ok) umount(at.c_str());
    }
};

// The listing as written: the volume line and one "path" per file line. Fails the test
// when the file does not end with a line feed (a line cut short).
struct listing {
    bool whole = false;
    std::string head;
    std::vector<std::string> paths;
};
listing read_listing(const std::string &path) {
    bytes b = fx::get(path);
    std::string s(b.begin(), b.end());
    listing l;
    l.whole = !s.empty() && s.back() == '\n';
    for (size_t p = 0; p < s.size();) {
        size_t e = s.find('\n', p);
        if (e == std::string::npos) e = s.size();
        std::string line = s.substr(p, e - p);
        if (p == 0)
            l.head = line;
        else
            l.paths.push_back(line.size() > 19 ? line.substr(19) : "");
        p = e + 1;
    }
    return l;
}

// Every listed file is complete and equal to the tree's copy.
void expect_complete(const listing &l, const std::string &dst, const std::string &tree) {
    for (const std::string &rel : l.paths)
        EXPECT_EQ(fx::get(dst + "/" + rel), fx::get(tree + "/" + rel)) << rel;
}

// One generated sample disc with its tree, for the suite.
class SampleFaults : public ::testing::Test {
  protected:
    static fx::tmpdir *tmp;
    static std::string dir, tree;
    static std::vector<std::string> files; // "%7u %10u %s" lines from isoinfo
    static uint32_t root_lba, last_dir_lba;

    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        dir = *tmp / "sample";
        tree = dir + "/tree";
        ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + dir + "' --tree '" + tree + "' >/dev/null"), 0);
        std::string img = dir + "/2048/track03.bin";
        files = fx::isoinfo_files(img);
        bytes d = fx::get(img);
        const unsigned char *r = &d[16 * 2048 + 156];
        root_lba = r[2] | r[3] << 8 | r[4] << 16 | (uint32_t)r[5] << 24;
        // The highest directory extent that isoinfo shows ("[  45026 02]").
        std::string l = fx::sh_out("isoinfo -N 45000 -l -i '" + img + "' | grep '^d'");
        for (size_t p = 0; (p = l.find("[", p)) != std::string::npos; p++)
            last_dir_lba = std::max(last_dir_lba, (uint32_t)strtoul(&l[p + 1], nullptr, 10));
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override {
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
    // LBA and size of the file at `path` on the disc.
    static std::pair<uint32_t, uint32_t> where(const std::string &path) {
        for (const std::string &f : files)
            if (f.substr(19) == path)
                return {(uint32_t)std::stoul(f.substr(0, 7)),
                        (uint32_t)std::stoul(f.substr(8, 10))};
        ADD_FAILURE() << path << " is not on the sample disc";
        return {0, 0};
    }
    static std::string largest() {
        std::string best;
        uint32_t size = 0;
        for (const std::string &f : files)
            if (std::stoul(f.substr(8, 10)) > size)
                size = std::stoul(f.substr(8, 10)), best = f.substr(19);
        return best;
    }
};
fx::tmpdir *SampleFaults::tmp;
std::string SampleFaults::dir, SampleFaults::tree;
std::vector<std::string> SampleFaults::files;
uint32_t SampleFaults::root_lba, SampleFaults::last_dir_lba;

} // namespace

// ---------------------------------------------------------------------------------------
// A track cut short: before the descriptor, inside a directory extent, inside the boot
// file, inside a later file; in both sector formats.

TEST_F(SampleFaults, TrackCutShortAtEachStage) {
    auto [boot_lba, boot_size] = where("1ST_READ.BIN");
    std::string big = largest();
    auto [big_lba, big_size] = where(big);
    ASSERT_GT(last_dir_lba, root_lba);
    ASSERT_LT(last_dir_lba, boot_lba) << "the sample's directories lie before its files";
    struct cut {
        const char *where;
        uint64_t sector; // track sector the cut falls in, and the user bytes kept of it
        uint32_t into;
        const char *text;
    } cuts[] = {
        {"before the descriptor", 16, 100, T_LOOK},
        {"inside the root directory", root_lba - 45000, 1000, T_CUT},
        {"inside the last directory", last_dir_lba - 45000, 40, T_CUT},
        {"inside the boot file", boot_lba - 45000 + boot_size / 2048 / 2, 1500, T_CUT},
        {"inside a later file", big_lba - 45000 + big_size / 2048 / 2, 7, T_CUT},
    };
    bytes raw = fx::get(dir + "/track03.bin"), user = fx::get(dir + "/2048/track03.bin");
    for (const cut &c : cuts) {
        for (bool is_raw : {false, true}) {
            SCOPED_TRACE(std::string(c.where) + (is_raw ? ", raw" : ", 2048"));
            fx::tmpdir t;
            const bytes &img = is_raw ? raw : user;
            size_t keep = is_raw ? c.sector * 2352 + 16 + c.into : c.sector * 2048 + c.into;
            ASSERT_LT(keep, img.size());
            fx::put(t / "track03.bin", bytes(img.begin(), img.begin() + (long)keep));
            fs::create_directories(t / "out");
            EXPECT_EQ(fx::run_job(t / "track03.bin", t / "disc", t / "out/list.txt"), -1);
            // Each cut is told before anything is copied (the track's length against what
            // its directories and files need), never as a read that fails part-way.
            EXPECT_EQ(std::string(g_core.msg).rfind(c.text, 0), 0u) << g_core.msg;
            if (c.text == T_CUT) {
                EXPECT_STREQ(g_core.why, "cut");
                // What the track still holds, in whole MB.
                std::string held = std::to_string(c.sector * 2048 >> 20) + " MB of the ";
                EXPECT_NE(std::string(g_core.msg).find(held), std::string::npos) << g_core.msg;
            }
            EXPECT_FALSE(fx::exists(t / "disc"));
            EXPECT_FALSE(fx::exists(t / "out/list.txt"));
            EXPECT_EQ(g_core.total.load(), 0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Read-only and full destinations. We run as root, so permission bits would not stop a
// write: the read-only places are read-only mounts.

TEST_F(SampleFaults, ReadOnlyDestination) {
    fx::tmpdir t;
    fx::put(t / "track03.bin", fx::get(dir + "/track03.bin"));
    fs::create_directories(t / "out");
    // Room enough, so the refusal is the mount's.
    mounted ro(t / "ro", MS_RDONLY, "size=64m");
    if (!ro.ok) GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(fx::run_job(t / "track03.bin", t / "ro/disc", t / "out/list.txt"), -1);
    EXPECT_STREQ(g_core.msg, T_DST);
    EXPECT_EQ(g_core.done.load(), 0);
    listing l = read_listing(t / "out/list.txt");
    EXPECT_TRUE(l.whole);
    EXPECT_TRUE(l.paths.empty());
    EXPECT_FALSE(fx::exists(t / "ro/disc"));

    // The listing on the read-only mount as well: it is silently not written, and the
    // failure is the destination's.
    EXPECT_EQ(fx::run_job(t / "track03.bin", t / "ro/disc", t / "ro/list.txt"), -1);
    EXPECT_STREQ(g_core.msg, T_DST);
    EXPECT_FALSE(fx::exists(t / "ro/list.txt"));
}

TEST_F(SampleFaults, ReadOnlyFolderInsideTheDestination) {
    // TEXT is the root's last folder: every other file comes before its file.
    fx::tmpdir t;
    fx::put(t / "track03.bin", fx::get(dir + "/2048/track03.bin"));
    fs::create_directories(t / "out");
    fs::create_directories(t / "empty");
    mounted ro(t / "disc/TEXT", 0, nullptr, (t / "empty").c_str());
    if (!ro.ok) GTEST_SKIP() << "cannot make a read-only bind mount here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(fx::run_job(t / "track03.bin", t / "disc", t / "out/list.txt"), -1);
    EXPECT_STREQ(g_core.msg, T_DST);
    listing l = read_listing(t / "out/list.txt");
    EXPECT_TRUE(l.whole);
    EXPECT_EQ(l.paths.size(), files.size() - 1);
    for (const std::string &p : l.paths) EXPECT_NE(p.rfind("TEXT/", 0), 0u) << p;
    expect_complete(l, t / "disc", tree);
    EXPECT_FALSE(fx::exists(t / "disc/TEXT/README.TXT"));
}

// A destination without room for the whole extraction: refused before anything is written,
// with the megabytes needed and free; the files already there count as room, since the
// extraction writes over them.
TEST_F(SampleFaults, DestinationWithoutRoomIsRefusedBeforeWriting) {
    fx::tmpdir t;
    fx::put(t / "track03.bin", fx::get(dir + "/track03.bin"));
    fs::create_directories(t / "out");
    mounted small(t / "small", 0, "size=4m");
    if (!small.ok) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    int64_t total = 32768;
    for (const std::string &f : files) total += (int64_t)std::stoul(f.substr(8, 10));
    ASSERT_GT(total, 4 << 20) << "the sample disc must not fit the small file system";
    std::string ini = t / "launcher.ini";
    fx::put(ini, bytes{'o', 'k', '=', '1', '\n'});
    EXPECT_EQ(fx::run_job(t / "track03.bin", t / "small/disc", t / "out/list.txt", ini), -1);
    char want[200];
    snprintf(want, sizeof want, "%s%lld MB, the destination folder's drive has 4 MB free.", T_SPACE,
             (long long)((total + 1048575) >> 20));
    EXPECT_STREQ(g_core.msg, want);
    EXPECT_FALSE(fx::exists(t / "small/disc"));
    EXPECT_FALSE(fx::exists(t / "out/list.txt"));
    EXPECT_TRUE(fx::exists(ini)) << "nothing was written, so the saved state stands";

    // The same disc already extracted there but for its largest file, on a disk with room
    // for little more than that file: the files it overwrites count as room.
    mounted big(t / "big", 0, "size=64m");
    ASSERT_TRUE(big.ok);
    ASSERT_EQ(fx::run_job(t / "track03.bin", t / "big/disc", t / "out/list.txt"), 3) << g_core.msg;
    std::string big_one = largest();
    int64_t missing = (int64_t)where(big_one).second;
    ASSERT_LT(missing, total - missing) << "the rest of the disc must not fit in the room left";
    fs::remove(t / "big/disc/" + big_one);
    struct statvfs vs;
    ASSERT_EQ(statvfs((t / "big").c_str(), &vs), 0);
    int64_t room = (int64_t)vs.f_bavail * (int64_t)vs.f_frsize;
    fx::put(t / "big/filler", bytes((size_t)(room - missing - (256 << 10)), 'f'));
    EXPECT_EQ(fx::run_job(t / "track03.bin", t / "big/disc", t / "out/list.txt"), 3) << g_core.msg;
    EXPECT_EQ(fx::get(t / "big/disc/" + big_one), fx::get(tree + "/" + big_one));
}

// The disk fills up while the copy runs (another program wrote to it, say): the failure
// is the write's, and what was copied before stays whole and listed.
TEST_F(SampleFaults, DiskFillingUpDuringTheCopy) {
    fx::tmpdir t;
    fx::put(t / "track03.bin", fx::get(dir + "/track03.bin"));
    fs::create_directories(t / "out");
    mounted small(t / "small", 0, "size=64m");
    if (!small.ok) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    // The copy is held on a named pipe in the place of a file in the middle of the disc,
    // large enough that the copy stalls in its first write until the pipe is drained.
    std::string held;
    for (const std::string &f : files)
        if (held.empty() && std::stoul(f.substr(8, 10)) > 262144 && f.substr(19) != largest())
            held = f.substr(19);
    ASSERT_FALSE(held.empty());
    fs::create_directories(fs::path(t / "small/disc/" + held).parent_path());
    ASSERT_EQ(mkfifo((t / "small/disc/" + held).c_str(), 0600), 0);
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", (t / "track03.bin").c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", (t / "small/disc").c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", (t / "out/list.txt").c_str());
    g_core.stage.store(1);
    std::thread job(lc_job);
    for (;;) {
        char cur[260];
        core_get_cur(&g_core, cur, sizeof cur);
        if (held == cur) break;
        int st = g_core.stage.load();
        ASSERT_TRUE(st == 1 || st == 2) << g_core.msg;
        std::this_thread::yield();
    }
    int fd = open((t / "small/disc/" + held).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Now the disk fills up: a file takes every block left.
    {
        FILE *fp = fopen((t / "small/filler").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::vector<char> block(1 << 16, 'f');
        while (fwrite(block.data(), 1, block.size(), fp) == block.size()) {
        }
        fclose(fp);
    }
    bytes drained;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        drained.insert(drained.end(), buf, buf + n);
    close(fd);
    job.join();
    EXPECT_EQ(g_core.stage.load(), -1);
    EXPECT_STREQ(g_core.msg, T_WRITE);
    // The held file went whole through the pipe; it takes its place as a file.
    EXPECT_EQ(drained, fx::get(tree + "/" + held));
    fs::remove(t / "small/filler");
    fs::remove(t / "small/disc/" + held);
    fx::put(t / "small/disc/" + held, drained);
    listing l = read_listing(t / "out/list.txt");
    EXPECT_TRUE(l.whole);
    ASSERT_FALSE(l.paths.empty());
    ASSERT_LT(l.paths.size(), files.size());
    expect_complete(l, t / "small/disc", tree);
    // The file that met the full disk holds a beginning of its data and is not listed.
    int64_t listed = 32768;
    for (const std::string &p : l.paths) listed += (int64_t)fx::get(tree + "/" + p).size();
    std::vector<std::string> unlisted;
    for (auto &e : fs::recursive_directory_iterator(t / "small/disc")) {
        std::string rel = fs::relative(e.path(), t / "small/disc").string();
        if (e.is_regular_file() && rel != "IP.BIN" &&
            std::find(l.paths.begin(), l.paths.end(), rel) == l.paths.end())
            unlisted.push_back(rel);
    }
    ASSERT_EQ(unlisted.size(), 1u);
    std::string next = unlisted[0];
    bytes part = fx::get(t / "small/disc/" + next), whole = fx::get(tree + "/" + next);
    EXPECT_LT(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
    EXPECT_EQ(g_core.done.load(), listed + (int64_t)(part.size() / 131072 * 131072));
}

// ---------------------------------------------------------------------------------------
// Long destination paths: a launcher folder near and over 260 characters with the longest
// disc paths below it (259 bytes), and one whose folders pass the 1099 bytes that folder
// creation accepts.

TEST(LongPaths, DestinationNearAndOver260Characters) {
    std::string a(100, 'a'), b(100, 'b'), c(51, 'c');
    std::string deep = a + "/" + b + "/" + c;
    fx::disc d;
    std::vector<std::pair<std::string, bytes>> want = {{"1ST_READ.BIN", fx::boot_file()}};
    uint32_t boot = d.add(fx::boot_file());
    bytes leaf_data = fx::pattern(5000, 1);
    uint32_t leaf = d.add(leaf_data);
    bytes lc = fx::dir_extent({fx::rec("F.BIN;1", leaf, 5000, false)});
    uint32_t lc_lba = d.add(lc);
    bytes lb = fx::dir_extent({fx::rec(c, lc_lba, (uint32_t)lc.size(), true)});
    uint32_t lb_lba = d.add(lb);
    bytes la = fx::dir_extent({fx::rec(b, lb_lba, (uint32_t)lb.size(), true)});
    uint32_t la_lba = d.add(la);
    bytes root = fx::dir_extent({fx::rec("1ST_READ.BIN;1", boot, 262267, false),
                                 fx::rec(a, la_lba, (uint32_t)la.size(), true)});
    d.root(d.add(root), (uint32_t)root.size());
    std::string path = deep + "/F.BIN"; // 259 bytes, the longest the walk takes
    ASSERT_EQ(path.size(), 259u);
    std::string kept = path;

    for (size_t len : {250, 259, 261, 300, 700}) {
        SCOPED_TRACE(len);
        fx::tmpdir t;
        // A launcher folder of `len` bytes, in parts of at most 200.
        std::string folder = t.path;
        while (folder.size() < len) {
            size_t n = std::min<size_t>(200, len - folder.size() - 1);
            folder += "/" + std::string(n ? n : 1, 'L');
        }
        folder.resize(len);
        if (folder.back() == '/') folder.back() = 'L';
        ASSERT_EQ(folder.size(), len);
        d.save(t / "track03.bin", true);
        fs::create_directories(folder + "/out");
        EXPECT_EQ(fx::run_job(t / "track03.bin", folder + "/disc", folder + "/out/list.txt"), 3)
            << g_core.msg;
        listing l = read_listing(folder + "/out/list.txt");
        ASSERT_EQ(l.paths.size(), 2u);
        EXPECT_EQ(l.paths[1], kept);
        EXPECT_EQ(fx::get(folder + "/disc/" + kept), leaf_data);
    }

    // Folders past 1099 bytes are not created, so the file cannot be: refused with a text
    // of its own, with the files before it kept and listed.
    fx::tmpdir t;
    std::string folder = t.path;
    while (folder.size() < 900) folder += "/" + std::string(150, 'L');
    d.save(t / "track03.bin", false);
    fs::create_directories(folder + "/out");
    EXPECT_EQ(fx::run_job(t / "track03.bin", folder + "/disc", folder + "/out/list.txt"), -1);
    EXPECT_EQ(std::string(g_core.msg),
              "A file's path in the destination folder would be too long (" +
                  std::to_string(folder.size() + 6 + path.size()) + " bytes): " + path +
                  "\nA folder with a shorter path is needed.");
    listing l = read_listing(folder + "/out/list.txt");
    EXPECT_TRUE(l.whole);
    ASSERT_EQ(l.paths.size(), 1u);
    EXPECT_EQ(fx::get(folder + "/disc/1ST_READ.BIN"), fx::boot_file());
}

// ---------------------------------------------------------------------------------------
// A tree whose directory records point back into it many times over: each of 10 levels
// holds 3 records of the next level, 3^10 directories to walk in 11 sectors. (With the 50
// records a sector holds and 16 levels, a walk would never end.) The walk gives up once it
// has read more directory sectors than the track holds.

TEST(ReusedExtents, WalkFailsInsteadOfExploding) {
    fx::disc d;
    const int levels = 10;
    uint32_t first = 45000 + (uint32_t)(d.d.size() / 2048);
    for (int k = 0; k < levels; k++) {
        std::vector<bytes> recs;
        for (int i = 0; i < 3; i++)
            recs.push_back(
                fx::rec(std::string(1, (char)('A' + i)), first + (uint32_t)k + 1, 2048, true));
        d.add(fx::dir_extent(recs));
    }
    d.add(fx::dir_extent({fx::rec("1ST_READ.BIN;1", 45000, 0, false)}));
    d.root(first, 2048);

    fx::tmpdir t;
    d.save(t / "t.bin", false);
    lc_disc track{fopen((t / "t.bin").c_str(), "rb"), 2048, 0};
    ASSERT_NE(track.fp, nullptr);
    lc_list l{};
    EXPECT_EQ(lc_walk(&track, &l, first, 2048, "", 0), -1);
    EXPECT_LT(l.count, 100);
    free(l.items);
    fclose(track.fp);

    // Through the job: the walk's text, and nothing written.
    EXPECT_EQ(fx::run_job(t / "t.bin", t / "disc", t / "list.txt"), -1);
    EXPECT_STREQ(g_core.msg, T_WALK);
    EXPECT_FALSE(fx::exists(t / "disc"));
    EXPECT_FALSE(fx::exists(t / "list.txt"));
}

// Found by fuzzing the job: an empty file may record any LBA, and a number wider than its
// column moves the rest of the listing line instead of being cut.
TEST(ListingLine, WideNumbersMoveTheRest) {
    lc_ent e[3] = {};
    lc_list l = {e, 1, 3};
    e[0].lba = 4294967295u;
    e[0].size = 0;
    snprintf(e[0].path, sizeof e[0].path, " LEADING SPACE");
    char line[300];
    lc_list_line(&l, 0, line, sizeof line);
    EXPECT_STREQ(line, "4294967295          0  LEADING SPACE\n");
    e[0].lba = 45000;
    e[0].size = 4294967295u;
    lc_list_line(&l, 0, line, sizeof line);
    EXPECT_STREQ(line, "  45000 4294967295  LEADING SPACE\n");
    // A file in two extents of nearly 4 GiB each: its whole size, in 64 bits.
    e[1] = e[0];
    e[1].cont = 1;
    e[1].lba = 47000;
    l.count = 3;
    lc_list_line(&l, 0, line, sizeof line);
    EXPECT_STREQ(line, "  45000 8589934590  LEADING SPACE\n");
}
