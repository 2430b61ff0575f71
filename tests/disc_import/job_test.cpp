// The extraction job end to end on real images (genisoimage) and on hand-made ones: the
// extracted tree, the listing, every failure text and what stays behind after it.
#include "disc_import/job.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/sha1.h"
#include "release.h"
#include "shell/state.h"
#include "disc_import/texts.h"
#include "support/discfix.h"

namespace fs = std::filesystem;
using fx::bytes;

namespace {

std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

using fx::sha_hex;

// A file or folder of a hand-made disc; folders hold their children in record order.
struct node {
    std::string name;
    bytes data;
    std::vector<node> kids;
    bool dir = false;
    uint32_t lba = 0;  // when set, the record points here instead of at the data
    int64_t size = -1; // when set, the record's size instead of the data's
    bool more = false; // the multi-extent flag: the next record of this name continues it
    std::string id;    // when set, the record's identifier as it stands (else name + ";1")
};

node file(const std::string &name, const bytes &data) {
    node n;
    n.name = name;
    n.data = data;
    return n;
}
node folder(const std::string &name, std::vector<node> kids) {
    node n;
    n.name = name;
    n.kids = std::move(kids);
    n.dir = true;
    return n;
}

// Lays out hand-made discs: directory extents go to an area reserved right after the
// descriptor and file data after it, so cutting the track inside a file keeps every
// directory readable, as on a real disc.
struct builder {
    fx::disc d;
    uint32_t dircur, dirend;
    builder() : dircur(d.add(bytes(32 * 2048, 0))), dirend(dircur + 32) {}

    uint32_t put_dir(const bytes &e) {
        uint32_t lba = dircur;
        dircur += (uint32_t)((e.size() + 2047) / 2048);
        EXPECT_LE(dircur, dirend) << "directory area too small for the test disc";
        if (dircur <= dirend) std::copy(e.begin(), e.end(), d.d.begin() + (lba - 45000) * 2048);
        return lba;
    }
    // Lays out folder `n`; gives its extent's LBA and size.
    std::pair<uint32_t, uint32_t> lay(const node &n) {
        std::vector<bytes> recs;
        for (const node &k : n.kids) {
            if (k.dir) {
                auto [lba, size] = lay(k);
                recs.push_back(fx::rec(k.name, lba, size, true));
            } else {
                uint32_t lba = d.add(k.data);
                recs.push_back(fx::rec(k.id.empty() ? k.name + ";1" : k.id, k.lba ? k.lba : lba,
                                       k.size >= 0 ? (uint32_t)k.size : (uint32_t)k.data.size(),
                                       false, 0, k.more ? 0x80 : 0));
            }
        }
        bytes e = fx::dir_extent(recs);
        return {put_dir(e), (uint32_t)e.size()};
    }
};

fx::disc make(std::vector<node> root) {
    builder b;
    auto [lba, size] = b.lay(folder("", std::move(root)));
    b.d.root(lba, size);
    return b.d;
}

struct jobrun {
    fx::tmpdir tmp;
    std::string src, dst, list;
    int stage = 0;
    jobrun() : src(tmp / "track03.bin"), dst(tmp / "out/disc"), list(tmp / "out/list.txt") {
        fs::create_directories(tmp / "out");
    }
    int run(const fx::disc &d, bool raw) {
        d.save(src, raw);
        return stage = fx::run_job(src, dst, list);
    }
    std::string msg() const { return g_core.msg; }
    std::vector<std::string> listing() const { return read_lines(list); }
    bytes out(const std::string &rel) const { return fx::get(dst + "/" + rel); }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Real images made by genisoimage, in both sector formats.

class RealDisc : public ::testing::Test {
  protected:
    static fx::tmpdir *tmp;
    static std::string tree, img;
    static bytes ip;

    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        tree = *tmp / "tree";
        img = *tmp / "track03.iso";
        ip = fx::pattern(32768, 99);
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        const std::pair<const char *, size_t> files[] = {
            {"EMPTY.BIN", 0},
            {"ONE.BIN", 1},
            {"S2047.BIN", 2047},
            {"S2048.BIN", 2048},
            {"S2049.BIN", 2049},
            {"DATA/B131072.BIN", 131072},
            {"DATA/B131073.BIN", 131073},
            {"DATA/SUB/DEEP/BIG.BIN", 3 * 1024 * 1024 + 5},
            {"DATA/SUB/NOTE.TXT", 300},
            {"ZZZ/LAST.BIN", 4096},
        };
        uint32_t seed = 1;
        for (auto &f : files) fx::put(tree + "/" + f.first, fx::pattern(f.second, seed++));
        ASSERT_EQ(fx::mkiso(tree, ip, img), 0) << "genisoimage is needed (scripts/deps.sh)";
    }
    static void TearDownTestSuite() { delete tmp; }
};
fx::tmpdir *RealDisc::tmp;
std::string RealDisc::tree, RealDisc::img;
bytes RealDisc::ip;

TEST_F(RealDisc, ExtractsTheWholeTreeInBothFormats) {
    bytes iso = fx::get(img);
    ASSERT_FALSE(iso.empty());
    std::vector<std::string> want = fx::isoinfo_files(img);
    ASSERT_EQ(want.size(), 11u) << "isoinfo -l should list every file";
    int64_t sum = 32768;
    for (auto &e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file()) sum += (int64_t)e.file_size();

    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw 2352" : "2048");
        jobrun j;
        fx::put(j.src, raw ? fx::to_raw(iso) : iso);
        ASSERT_EQ(fx::run_job(j.src, j.dst, j.list), 3) << g_core.msg;
        EXPECT_EQ(g_core.total.load(), sum);
        EXPECT_EQ(g_core.done.load(), sum);
        EXPECT_STREQ(g_core.msg, "");

        // Every input file, byte for byte, and nothing else but IP.BIN.
        size_t n = 0;
        for (auto &e : fs::recursive_directory_iterator(tree)) {
            if (!e.is_regular_file()) continue;
            std::string rel = fs::relative(e.path(), tree).string();
            EXPECT_EQ(j.out(rel), fx::get(e.path())) << rel;
            n++;
        }
        size_t got = 0;
        for (auto &e : fs::recursive_directory_iterator(j.dst)) got += e.is_regular_file();
        EXPECT_EQ(got, n + 1);
        EXPECT_EQ(j.out("IP.BIN"), ip);

        // The listing: the volume line, then what isoinfo reads from the same image.
        std::vector<std::string> lines = j.listing();
        ASSERT_FALSE(lines.empty());
        std::string created(reinterpret_cast<const char *>(&iso[16 * 2048 + 813]), 16);
        EXPECT_EQ(lines[0], "VOLUME QUORVANTEL_2 | created " + created);
        std::vector<std::string> files(lines.begin() + 1, lines.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, want);
        // Lines end in a single line feed.
        bytes raw_list = fx::get(j.list);
        EXPECT_EQ(std::count(raw_list.begin(), raw_list.end(), '\r'), 0);
    }
}

// A track cut inside BIG.BIN, the largest file (a download that stopped): refused before
// anything is written, with what the track holds and what its files need in MB.
TEST_F(RealDisc, TruncatedTrackIsRefusedBeforeCopying) {
    bytes iso = fx::get(img);
    uint32_t big_lba = 0;
    uint64_t need = 0; // sectors of the track up to the end of its furthest file
    for (auto &l : fx::isoinfo_files(img)) {
        uint32_t lba = (uint32_t)std::stoul(l.substr(0, 7));
        uint64_t size = std::stoull(l.substr(8, 10));
        if (l.find("BIG.BIN") != std::string::npos) big_lba = lba;
        need = std::max<uint64_t>(need, lba - 45000 + (size + 2047) / 2048);
    }
    ASSERT_NE(big_lba, 0u);
    uint64_t keep = big_lba - 45000 + 100;
    ASSERT_LT(keep, need);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw 2352" : "2048");
        jobrun j;
        bytes cut(iso.begin(), iso.begin() + (size_t)keep * 2048);
        fx::put(j.src, raw ? fx::to_raw(cut) : cut);
        ASSERT_EQ(fx::run_job(j.src, j.dst, j.list), -1);
        EXPECT_EQ(j.msg(), cut_text((long long)(keep * 2048 >> 20),
                                    (long long)((need * 2048 + 1048575) >> 20)));
        EXPECT_STREQ(g_core.why, "cut");
        EXPECT_FALSE(fx::exists(j.dst));
        EXPECT_TRUE(j.listing().empty());
        EXPECT_EQ(g_core.done.load(), 0);
    }
}

TEST_F(RealDisc, ListingThatCannotBeCreatedDoesNotStopTheJob) {
    jobrun j;
    fx::put(j.src, fx::get(img));
    ASSERT_EQ(fx::run_job(j.src, j.dst, j.tmp / "no/such/folder/list.txt"), 3) << g_core.msg;
    EXPECT_EQ(j.out("DATA/SUB/DEEP/BIG.BIN"), fx::get(tree + "/DATA/SUB/DEEP/BIG.BIN"));
    EXPECT_FALSE(fx::exists(j.tmp / "no"));
    // An empty listing path means no listing at all.
    jobrun k;
    fx::put(k.src, fx::get(img));
    ASSERT_EQ(fx::run_job(k.src, k.dst, ""), 3) << g_core.msg;
    EXPECT_EQ(k.out("1ST_READ.BIN"), fx::boot_file());
}

TEST_F(RealDisc, ExistingFilesAreOverwritten) {
    jobrun j;
    fx::put(j.src, fx::get(img));
    fx::put(j.dst + "/ONE.BIN", bytes(5000, 'x'));
    fx::put(j.dst + "/KEEP.ME", bytes(3, 'k'));
    ASSERT_EQ(fx::run_job(j.src, j.dst, j.list), 3) << g_core.msg;
    EXPECT_EQ(j.out("ONE.BIN"), fx::get(tree + "/ONE.BIN"));
    EXPECT_EQ(j.out("KEEP.ME"), bytes(3, 'k')); // nothing is deleted
}

// A file system too small for the disc: refused before a byte is written (the faults of a
// disk that fills up during the copy are in fault_test.cpp).
TEST_F(RealDisc, FileSystemTooSmallIsRefusedBeforeWriting) {
    jobrun j;
    std::string mnt = j.tmp / "small";
    fs::create_directories(mnt);
    if (mount("qv2", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    fx::put(j.src, fx::get(img));
    int stage = fx::run_job(j.src, mnt + "/disc", mnt + "/list.txt");
    bool wrote = fx::exists(mnt + "/disc") || fx::exists(mnt + "/list.txt");
    umount(mnt.c_str());
    EXPECT_EQ(stage, -1);
    EXPECT_EQ(std::string(g_core.msg).rfind(T_SPACE, 0), 0u) << g_core.msg;
    EXPECT_NE(std::string(g_core.msg).find("drive has 1 MB free."), std::string::npos)
        << g_core.msg;
    EXPECT_FALSE(wrote);
}

// ---------------------------------------------------------------------------------------
// Verification failures, with hand-made discs.

TEST(Job, EveryVerificationFailureHasItsText) {
    jobrun j;
    EXPECT_EQ(fx::run_job(j.tmp / "missing/track03.bin", j.dst, j.list), -1);
    EXPECT_EQ(j.msg(), "Could not open:\n" + j.tmp / "missing/track03.bin");

    fx::put(j.src, fx::pattern(200000, 3));
    EXPECT_EQ(fx::run_job(j.src, j.dst, j.list), -1);
    EXPECT_STREQ(g_core.msg, T_LOOK);

    for (bool raw : {false, true}) {
        fx::disc unreadable = make({file("1ST_READ.BIN", fx::boot_file())});
        unreadable.root(47000, 2048);
        EXPECT_EQ(j.run(unreadable, raw), -1);
        EXPECT_STREQ(g_core.msg, T_WALK);

        EXPECT_EQ(j.run(make({}), raw), -1);
        EXPECT_STREQ(g_core.msg, T_NOBOOT);
        EXPECT_EQ(j.run(make({folder("BOOT", {file("1ST_READ.BIN", fx::boot_file())})}), raw), -1);
        EXPECT_STREQ(g_core.msg, T_NOBOOT);
        EXPECT_EQ(j.run(make({file("1st_read.bin", fx::boot_file())}), raw), -1);
        EXPECT_STREQ(g_core.msg, T_NOBOOT);

        // A boot file past the track's end: the track is shorter than its files need.
        node far = file("1ST_READ.BIN", fx::boot_file());
        far.lba = 46000;
        EXPECT_EQ(j.run(make({far}), raw), -1);
        EXPECT_EQ(std::string(g_core.msg).rfind(T_CUT, 0), 0u) << g_core.msg;
        EXPECT_STREQ(g_core.why, "cut");

        bytes other = fx::boot_file();
        other.back() ^= 1;
        EXPECT_EQ(j.run(make({file("1ST_READ.BIN", other)}), raw), -1);
        EXPECT_EQ(j.msg(), "Disc version differs from the one the recompilation knows "
                           "(Quorvantel 2 US v1.004).\n1ST_READ.BIN: " +
                               sha_hex(other));
        // A boot file of size 0 hashes to the digest of no input.
        EXPECT_EQ(j.run(make({file("1ST_READ.BIN", {})}), raw), -1);
        EXPECT_NE(j.msg().find("1ST_READ.BIN: da39a3ee5e6b4b0d3255bfef95601890afd80709"),
                  std::string::npos);
    }
    // None of these wrote anything.
    EXPECT_FALSE(fx::exists(j.dst));
    EXPECT_FALSE(fx::exists(j.list));
    EXPECT_EQ(g_core.total.load(), 0);
}

TEST(Job, VolumeLabel) {
    struct {
        bytes label;
        const char *shown; // nullptr: accepted
    } cases[] = {
        {bytes{'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2'}, nullptr},
        {[] {
             bytes b(32, 0);
             memcpy(b.data(), "QUORVANTEL_2", 12);
             return b;
         }(),
         nullptr},
        {[] {
             bytes b(32, ' ');
             memcpy(b.data(), "QUORVANTEL_2", 12);
             b[14] = 0;
             return b;
         }(),
         nullptr},
        {bytes{'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2', 'X'}, "QUORVANTEL_2X"},
        {bytes{'q', 'u', 'o', 'r', 'v', 'a', 'n', 't', 'e', 'l', '_', '2'}, "quorvantel_2"},
        {bytes{' ', 'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2'}, " QUORVANTEL_2"},
        {bytes(32, ' '), ""},
        {bytes(32, 0), ""},
        // Written backwards after a right-to-left override, it would read as the game's
        // label; the override shows as an escape, a line break as well.
        {bytes{0xE2, 0x80, 0xAE, '2', '_', 'L', 'E', 'T', 'N', 'A', 'V', 'R', 'O', 'U', 'Q'},
         "\\u202E2_LETNAVROUQ"},
        {bytes{'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2', '\n', 'o', 'k'},
         "QUORVANTEL_2\\x0Aok"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "accepted");
        jobrun j;
        fx::disc d = make({file("1ST_READ.BIN", fx::boot_file())});
        d.label(c.label);
        int stage = j.run(d, false);
        if (!c.shown) {
            EXPECT_EQ(stage, 3) << g_core.msg;
        } else {
            EXPECT_EQ(stage, -1);
            EXPECT_EQ(j.msg(),
                      std::string("This disc is not Quorvantel 2 (volume \"") + c.shown + "\").");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Extraction on hand-made discs.

TEST(Job, CountsAndListsEveryEntryInWalkOrder) {
    jobrun j;
    bytes first = fx::pattern(3000, 1), second = fx::pattern(10, 2);
    fx::disc d = make({
        file("1ST_READ.BIN", fx::boot_file()),
        file("EMPTY", {}),
        folder("DATA", {folder("SUB", {file("FILE.BIN", fx::pattern(5000, 4))})}),
        file("TWICE", first),
        file("TWICE", second),
    });
    for (bool raw : {false, true}) {
        ASSERT_EQ(j.run(d, raw), 3) << g_core.msg;
        EXPECT_EQ(g_core.total.load(), 32768 + 262267 + 0 + 5000 + 3000 + 10);
        EXPECT_EQ(g_core.done.load(), g_core.total.load());
        std::vector<std::string> lines = j.listing();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "VOLUME QUORVANTEL_2 | created 2024010112000000");
        const char *paths[] = {"1ST_READ.BIN", "EMPTY", "DATA/SUB/FILE.BIN", "TWICE", "TWICE"};
        const int sizes[] = {262267, 0, 5000, 3000, 10};
        for (int i = 0; i < 5; i++) {
            char want[300];
            snprintf(want, sizeof want, "%10d %s", sizes[i], paths[i]);
            EXPECT_EQ(lines[i + 1].substr(8), want);
            EXPECT_GE(std::stoul(lines[i + 1].substr(0, 7)), 45018u);
        }
        EXPECT_TRUE(fx::exists(j.dst + "/EMPTY"));
        EXPECT_TRUE(j.out("EMPTY").empty());
        EXPECT_EQ(j.out("TWICE"), second); // the later entry's data remains
        EXPECT_EQ(j.out("IP.BIN"), bytes(d.d.begin(), d.d.begin() + 32768));
        EXPECT_EQ(j.out("DATA/SUB/FILE.BIN"), fx::pattern(5000, 4));
    }
}

TEST(Job, VerifyAloneFindsTheListAndWritesNothing) {
    jobrun j;
    fx::disc d = make({file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(7, 1))});
    d.save(j.src, true);
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", j.src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", j.dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", j.list.c_str());
    lc_found f;
    lc_job_verify(&f);
    ASSERT_EQ(g_core.stage.load(), 3) << g_core.msg;
    EXPECT_EQ(g_core.total.load(), 32768 + 262267 + 7);
    EXPECT_EQ(g_core.done.load(), 0);
    EXPECT_STREQ(f.head, "VOLUME QUORVANTEL_2 | created 2024010112000000\n");
    ASSERT_EQ(f.list.count, 2);
    char line[300];
    lc_list_line(&f.list, 1, line, sizeof line);
    EXPECT_EQ(std::string(line).substr(7), std::string("          7 A\n"));
    free(f.list.items);
    EXPECT_FALSE(fx::exists(j.dst));
    EXPECT_FALSE(fx::exists(j.list));

    // A failed verification leaves nothing to free.
    fx::put(j.src, bytes(100, 0));
    lc_job_verify(&f);
    EXPECT_EQ(g_core.stage.load(), -1);
    EXPECT_STREQ(g_core.msg, T_LOOK);
    EXPECT_EQ(f.list.items, nullptr);
    EXPECT_EQ(f.list.count, 0);
}

// A disc with three files after the boot file, for the failures of the copy loop.
static fx::disc three(bytes b = fx::pattern(300000, 2)) {
    return make({file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(5000, 1)),
                 file("B", b), file("C", fx::pattern(100, 3))});
}

// The listing holds the volume line and exactly the files named, and they are complete.
static void expect_listed(const jobrun &j, std::vector<std::string> names) {
    std::vector<std::string> lines = j.listing();
    ASSERT_EQ(lines.size(), names.size() + 1);
    EXPECT_EQ(lines[0].substr(0, 20), "VOLUME QUORVANTEL_2 ");
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(lines[i + 1].substr(19), names[i]);
        EXPECT_EQ(j.out(names[i]).size(), std::stoul(lines[i + 1].substr(8, 10)));
    }
}

TEST(Job, ReadErrorsAtTheirTurn) {
    for (bool raw : {false, true}) {
        // B's extent lies below the track; A before it is extracted and listed.
        jobrun j;
        fx::disc d = make({file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(5000, 1)),
                           [] {
                               node n = file("B", fx::pattern(10, 2));
                               n.lba = 44990;
                               return n;
                           }(),
                           file("C", fx::pattern(100, 3))});
        EXPECT_EQ(j.run(d, raw), -1);
        EXPECT_STREQ(g_core.msg, T_READ);
        expect_listed(j, {"1ST_READ.BIN", "A"});
        EXPECT_FALSE(fx::exists(j.dst + "/C"));

        // The track ends inside B: refused as cut short before anything is written.
        jobrun k;
        fx::disc t = three();
        ASSERT_EQ(k.run(t, raw), 3) << g_core.msg;
        std::vector<std::string> lines = k.listing();
        uint32_t blba = (uint32_t)std::stoul(lines[3].substr(0, 7));
        t.d.resize((size_t)(blba - 45000) * 2048 + 100 * 2048);
        jobrun m;
        EXPECT_EQ(m.run(t, raw), -1);
        EXPECT_EQ(std::string(g_core.msg).rfind(T_CUT, 0), 0u) << g_core.msg;
        EXPECT_FALSE(fx::exists(m.dst));
        EXPECT_EQ(g_core.done.load(), 0);
    }
}

TEST(Job, SizeCloseTo4GiBIsReadInChunksUntilTheTrackEnds) {
    for (bool boot : {false, true}) {
        SCOPED_TRACE(boot ? "boot file" : "copied file");
        jobrun j;
        node huge = file(boot ? "1ST_READ.BIN" : "HUGE", fx::pattern(300000, 9));
        huge.size = 0xFFFFFFF0;
        std::vector<node> root = {file("A", fx::pattern(5000, 1)), huge};
        if (!boot) root.insert(root.begin(), file("1ST_READ.BIN", fx::boot_file()));
        EXPECT_EQ(j.run(make(root), true), -1);
        EXPECT_STREQ(g_core.msg, T_READ);
        if (boot) continue;
        // The total is a 64-bit sum; the chunks before the end of the track were copied.
        EXPECT_EQ(g_core.total.load(), 32768 + 262267 + 5000 + (int64_t)0xFFFFFFF0);
        expect_listed(j, {"1ST_READ.BIN", "A"});
        bytes part = j.out("HUGE");
        EXPECT_EQ(part.size() % 131072, 0u);
        EXPECT_GE(part.size(), 131072u);
        bytes data = fx::pattern(300000, 9);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 131072, part.begin()));
    }
}

TEST(Job, WriteFailuresKeepEarlierFiles) {
    // A destination that is a regular file: IP.BIN cannot be created.
    {
        jobrun j;
        fx::put(j.dst, bytes(1, 'f'));
        EXPECT_EQ(j.run(three(), false), -1);
        EXPECT_STREQ(g_core.msg, T_DST);
        expect_listed(j, {});
        EXPECT_EQ(g_core.done.load(), 0);
    }
    // A folder of the disc that is a regular file in the destination.
    {
        jobrun j;
        fx::put(j.dst + "/DATA", bytes(1, 'f'));
        fx::disc d =
            make({file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(5000, 1)),
                  folder("DATA", {file("X", fx::pattern(10, 5))}), file("Z", fx::pattern(10, 6))});
        EXPECT_EQ(j.run(d, false), -1);
        EXPECT_STREQ(g_core.msg, T_DST);
        expect_listed(j, {"1ST_READ.BIN", "A"});
        EXPECT_FALSE(fx::exists(j.dst + "/Z"));
    }
    // A disc file whose output is a full device, written in whole chunks or as a single
    // byte: either is reported, never taken for success.
    for (size_t size : {(size_t)300000, (size_t)1}) {
        SCOPED_TRACE(size);
        jobrun j;
        fs::create_directories(j.dst);
        fs::create_symlink("/dev/full", j.dst + "/B");
        EXPECT_EQ(j.run(three(fx::pattern(size, 2)), false), -1);
        EXPECT_STREQ(g_core.msg, T_WRITE);
        expect_listed(j, {"1ST_READ.BIN", "A"});
        EXPECT_FALSE(fx::exists(j.dst + "/C"));
    }
    // A listing on a full device.
    {
        jobrun j;
        three().save(j.src, false);
        EXPECT_EQ(fx::run_job(j.src, j.dst, "/dev/full"), -1);
        EXPECT_STREQ(g_core.msg, T_WRITE);
        EXPECT_FALSE(fx::exists(j.dst + "/IP.BIN"));
    }
}

// The saved state of an earlier extraction stays while the job only reads (every
// verification failure), and is withdrawn once the job starts writing, whether the new
// extraction then finishes, fails or is cancelled; without a saved state nothing is made.
TEST(Job, SavedStateWithdrawnAtTheFirstWrite) {
    const std::string saved = "ok=1\ntrack=/dumps/old/track03.bin\n";
    bytes other = fx::boot_file();
    other.back() ^= 1;
    const struct {
        const char *what;
        fx::disc disc;
        int stage;
        bool kept;
        bool blocked; // a regular file where the destination folder goes
    } cases[] = {
        {"another release", make({file("1ST_READ.BIN", other)}), -1, true, false},
        {"no boot file", make({}), -1, true, false},
        {"a finished extraction", three(), 3, false, false},
        {"a failed extraction", three(), -1, false, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        jobrun j;
        std::string ini = j.tmp / "launcher.ini";
        fx::put(ini, bytes(saved.begin(), saved.end()));
        if (c.blocked) fx::put(j.dst, bytes(1, 'f'));
        c.disc.save(j.src, false);
        EXPECT_EQ(fx::run_job(j.src, j.dst, j.list, ini), c.stage) << g_core.msg;
        if (c.kept) {
            EXPECT_EQ(fx::get(ini), bytes(saved.begin(), saved.end()));
        } else {
            EXPECT_FALSE(fx::exists(ini));
        }
    }
    // No saved state: none is made.
    jobrun j;
    three().save(j.src, false);
    EXPECT_EQ(fx::run_job(j.src, j.dst, j.list, j.tmp / "launcher.ini"), 3) << g_core.msg;
    EXPECT_FALSE(fx::exists(j.tmp / "launcher.ini"));
}

// A saved state that cannot be withdrawn (here a folder of that name that cannot be
// deleted or emptied) would go on claiming the files the job is about to overwrite: the
// job stops before its first write.
TEST(Job, SavedStateThatCannotBeWithdrawnStopsTheJob) {
    jobrun j;
    std::string ini = j.tmp / "launcher.ini";
    fx::put(ini + "/keep", bytes(1, 'k'));
    three().save(j.src, false);
    EXPECT_EQ(fx::run_job(j.src, j.dst, j.list, ini), -1);
    EXPECT_STREQ(g_core.msg, T_DST);
    EXPECT_FALSE(fx::exists(j.dst + "/IP.BIN"));
}

TEST(Job, UnsafeNamesStopTheJobBeforeThem) {
    struct {
        std::vector<node> tail;
        const char *shown;
    } cases[] = {
        {{file("CON.TXT", {1})}, "CON.TXT"},
        {{folder("DATA", {folder("aux", {file("X.BIN", {1})})})}, "DATA/aux/X.BIN"},
        {{file("A:B", {1})}, "A:B"},
        {{file("TAB\tNAME", {1})}, "TAB\\x09NAME"},
        {{file("lpt1", {1})}, "lpt1"},
        // The system area's file takes the name IP.BIN at the root, in any case.
        {{folder("IP.BIN", {file("X.BIN", {1})})}, "IP.BIN/X.BIN"},
        {{folder("Ip.bin", {folder("D", {file("X.BIN", {1})})})}, "Ip.bin/D/X.BIN"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<node> root = {file("1ST_READ.BIN", fx::boot_file()),
                                  file("A", fx::pattern(5000, 1))};
        root.insert(root.end(), c.tail.begin(), c.tail.end());
        root.push_back(file("Z", fx::pattern(10, 2)));
        jobrun j;
        EXPECT_EQ(j.run(make(root), false), -1);
        EXPECT_EQ(j.msg(), std::string("Unsafe file name on the disc: ") + c.shown);
        expect_listed(j, {"1ST_READ.BIN", "A"});
        EXPECT_EQ(j.out("A"), fx::pattern(5000, 1));
        // Nothing of the unsafe entry or after it reached the destination.
        size_t n = 0;
        for (auto &e : fs::recursive_directory_iterator(j.dst)) n += e.is_regular_file();
        EXPECT_EQ(n, 3u);
    }
}

// ---------------------------------------------------------------------------------------
// Cancel: a named pipe as one output file holds the job inside that file's copy for as
// long as the test wants, so the request arrives at a known point without any timing.

namespace {

struct held {
    jobrun j;
    std::thread th;
    bytes got;
    // Starts the job with the output of `name` replaced by a pipe and waits until the job
    // has opened it; `cancel_at_open` then asks the job to stop before draining the pipe.
    held(const fx::disc &d, const std::string &name) {
        d.save(j.src, false);
        fs::create_directories(j.dst);
        EXPECT_EQ(mkfifo((j.dst + "/" + name).c_str(), 0600), 0);
        core_clear(&g_core);
        snprintf(g_core.src, sizeof g_core.src, "%s", j.src.c_str());
        snprintf(g_core.dst, sizeof g_core.dst, "%s", j.dst.c_str());
        snprintf(g_core.list, sizeof g_core.list, "%s", j.list.c_str());
        g_core.stage.store(1);
        th = std::thread(lc_job);
    }
    ~held() {
        if (th.joinable()) th.join();
    }
    void drain(const std::string &name, bool cancel) {
        // Once the job shows the file as current it is bound to open the pipe (nothing
        // can fail between the two), so the blocking open below cannot wait for ever.
        for (;;) {
            char cur[260];
            core_get_cur(&g_core, cur, sizeof cur);
            if (name == cur) break;
            int st = g_core.stage.load();
            ASSERT_TRUE(st == 1 || st == 2) << g_core.msg;
            std::this_thread::yield();
        }
        int fd = open((j.dst + "/" + name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        if (cancel) g_core.cancel.store(1);
        unsigned char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
        close(fd);
        th.join();
    }
};

} // namespace

TEST(Cancel, DuringAMiddleFileStopsBeforeTheNext) {
    held h(three(), "B");
    h.drain("B", true);
    EXPECT_EQ(g_core.stage.load(), -1);
    EXPECT_STREQ(g_core.msg, "Cancelled.");
    EXPECT_EQ(h.got, fx::pattern(300000, 2)); // B was finished...
    std::vector<std::string> lines = h.j.listing();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(8), "    300000 B"); // ...and listed...
    EXPECT_FALSE(fx::exists(h.j.dst + "/C"));      // ...and C never started
}

TEST(Cancel, DuringTheLastFileHasNoEffect) {
    held h(three(), "C");
    h.drain("C", true);
    EXPECT_EQ(g_core.stage.load(), 3) << g_core.msg;
    EXPECT_EQ(h.got, fx::pattern(100, 3));
    EXPECT_EQ(g_core.done.load(), g_core.total.load());
    EXPECT_EQ(read_lines(h.j.list).size(), 5u);
}

TEST(Cancel, BeforeTheFirstFile) {
    jobrun j;
    three().save(j.src, false);
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", j.src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", j.dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", j.list.c_str());
    g_core.cancel.store(1);
    lc_job();
    EXPECT_EQ(g_core.stage.load(), -1);
    EXPECT_STREQ(g_core.msg, "Cancelled.");
    EXPECT_EQ(g_core.done.load(), 32768); // IP.BIN is written before the first file
    expect_listed(j, {});
    EXPECT_FALSE(fx::exists(j.dst + "/1ST_READ.BIN"));
}

// ---------------------------------------------------------------------------------------
// The job record read by another thread while a real worker fills it, the way the
// painting does every 40 ms. Run under ThreadSanitizer this proves the sharing race-free.

TEST(Concurrency, ReaderSeesConsistentProgress) {
    jobrun j;
    fx::disc d =
        make({file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(900000, 1)),
              folder("D", {file("B", fx::pattern(700000, 2))}), file("C", fx::pattern(500000, 3))});
    d.save(j.src, true);
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", j.src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", j.dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", j.list.c_str());
    g_core.stage.store(1);
    std::thread worker(lc_job);
    int64_t last_done = 0, reads = 0;
    int stage;
    bool bad = false;
    std::set<std::string> seen;
    do {
        stage = g_core.stage.load(std::memory_order_acquire);
        int64_t total = g_core.total.load(std::memory_order_relaxed);
        int64_t done = g_core.done.load(std::memory_order_relaxed);
        char cur[260];
        core_get_cur(&g_core, cur, sizeof cur);
        seen.insert(cur);
        if (stage == 2 && total != 32768 + 262267 + 900000 + 700000 + 500000) bad = true;
        if (done < last_done || (total && done > total)) bad = true;
        last_done = done;
        reads++;
    } while (stage != 3 && stage != -1);
    worker.join();
    EXPECT_EQ(stage, 3) << g_core.msg;
    EXPECT_FALSE(bad);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(g_core.done.load(), g_core.total.load());
    for (const std::string &s : seen)
        EXPECT_TRUE(s.empty() || s == "IP.BIN" || s == "1ST_READ.BIN" || s == "A" || s == "D/B" ||
                    s == "C")
            << s;
}

// ---------------------------------------------------------------------------------------
// Crafted discs: names that Windows would merge, write elsewhere or not at all, records
// that share or reuse what they point at, files in several extents, a head line's fields.

namespace {

node with_id(node n, const std::string &id) {
    n.id = id;
    return n;
}

} // namespace

// Each disc passes the verification with the genuine boot file, or fails it when the
// last file of that name is another; a file that must not be written stops the job at its
// turn with the unsafe-name text, the files before it written and listed. Never is the
// boot file in the destination another than the one whose digest was checked.
TEST(Crafted, NamesThatMustNotBeWritten) {
    bytes other = fx::pattern(262267, 77);
    const struct {
        const char *what;
        std::vector<node> root;
        const char *unsafe; // the path refused, or null when the verification fails
        std::vector<std::string> listed;
    } cases[] = {
        {"the boot file again with its separator dot",
         {file("1ST_READ.BIN", fx::boot_file()), with_id(file("X", other), "1ST_READ.BIN.;1")},
         nullptr,
         {}},
        {"the boot file again in lower case",
         {file("1ST_READ.BIN", fx::boot_file()), file("1st_read.bin", other)},
         "1st_read.bin",
         {"1ST_READ.BIN"}},
        {"the boot file again with a space",
         {file("1ST_READ.BIN", fx::boot_file()), with_id(file("X", other), "1ST_READ.BIN ;1")},
         "1ST_READ.BIN ",
         {"1ST_READ.BIN"}},
        {"the boot file again with dots and a space",
         {file("1ST_READ.BIN", fx::boot_file()), with_id(file("X", other), "1ST_READ.BIN. .;1")},
         "1ST_READ.BIN. ",
         {"1ST_READ.BIN"}},
        {"two names of one file",
         {file("1ST_READ.BIN", fx::boot_file()), file("ABC.BIN", fx::pattern(10, 1)),
          file("abc.bin", fx::pattern(10, 2))},
         "abc.bin",
         {"1ST_READ.BIN", "ABC.BIN"}},
        {"names that are not UTF-8",
         {file("1ST_READ.BIN", fx::boot_file()), file("\xFF", fx::pattern(10, 1)),
          file("\xFE", fx::pattern(10, 2))},
         "\\xFF", // as the text shows it
         {"1ST_READ.BIN"}},
        {"a folder whose name ends in a space",
         {file("1ST_READ.BIN", fx::boot_file()), folder("DIR ", {file("A", fx::pattern(10, 1))})},
         "DIR /A",
         {"1ST_READ.BIN"}},
        {"a folder whose name ends in a dot",
         {file("1ST_READ.BIN", fx::boot_file()), folder("DIR2.", {file("A", fx::pattern(10, 1))})},
         "DIR2./A",
         {"1ST_READ.BIN"}},
        {"a name Windows cannot create",
         {file("1ST_READ.BIN", fx::boot_file()), file("OK", fx::pattern(10, 1)),
          file("WHAT?", fx::pattern(10, 2))},
         "WHAT?",
         {"1ST_READ.BIN", "OK"}},
        {"the system area's name",
         {file("1ST_READ.BIN", fx::boot_file()), file("IP.BIN", fx::pattern(32768, 3))},
         "IP.BIN",
         {"1ST_READ.BIN"}},
        {"the system area's name in lower case",
         {file("1ST_READ.BIN", fx::boot_file()), file("ip.bin", fx::pattern(32768, 3))},
         "ip.bin",
         {"1ST_READ.BIN"}},
        {"a file, then a folder of its name",
         {file("1ST_READ.BIN", fx::boot_file()), file("A", fx::pattern(10, 1)),
          folder("A", {file("B.BIN", fx::pattern(10, 2))})},
         "A/B.BIN",
         {"1ST_READ.BIN", "A"}},
        {"a folder, then a file of its name",
         {file("1ST_READ.BIN", fx::boot_file()), folder("A", {file("B.BIN", fx::pattern(10, 2))}),
          file("A", fx::pattern(10, 1))},
         "A",
         {"1ST_READ.BIN", "A/B.BIN"}},
        {"a folder named like the boot file",
         {file("1ST_READ.BIN", fx::boot_file()),
          folder("1ST_READ.BIN", {file("X", fx::pattern(10, 2))})},
         "1ST_READ.BIN/X",
         {"1ST_READ.BIN"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        jobrun j;
        int stage = j.run(make(c.root), false);
        EXPECT_EQ(stage, -1);
        if (!c.unsafe) {
            EXPECT_EQ(j.msg().rfind("Disc version differs", 0), 0u) << j.msg();
            EXPECT_FALSE(fx::exists(j.dst));
            continue;
        }
        EXPECT_EQ(j.msg(), T_UNSAFE + std::string(c.unsafe));
        expect_listed(j, c.listed);
        EXPECT_EQ(j.out("1ST_READ.BIN"), fx::boot_file());
        fx::disc blank;
        EXPECT_EQ(j.out("IP.BIN"), bytes(blank.d.begin(), blank.d.begin() + 32768));
    }
}

// Records that point at one extent of a small track over and over would have the job
// write far more than the track holds: refused before anything is written. A few files
// sharing an extent, as a real disc may have, are extracted even from a small track.
TEST(Crafted, RecordsSharingOneExtent) {
    for (int n : {3000, 3}) {
        SCOPED_TRACE(n);
        fx::disc d;
        uint32_t boot = d.add(fx::boot_file());
        uint32_t data = d.add(fx::pattern(1 << 20, 5));
        std::vector<bytes> recs = {fx::rec("1ST_READ.BIN;1", boot, 262267, false)};
        for (int i = 0; i < n; i++)
            recs.push_back(fx::rec("F" + std::to_string(i) + ";1", data, 1 << 20, false));
        bytes root = fx::dir_extent(recs);
        d.root(d.add(root), (uint32_t)root.size());
        jobrun j;
        if (n == 3) {
            EXPECT_EQ(j.run(d, false), 3) << j.msg();
            EXPECT_EQ(j.out("F2"), fx::pattern(1 << 20, 5));
            continue;
        }
        EXPECT_EQ(j.run(d, false), -1);
        char want[200];
        snprintf(want, sizeof want, "%s%d MB of files on a data track of 1 MB", T_FANOUT, n);
        EXPECT_EQ(j.msg().rfind(want, 0), 0u) << j.msg();
        EXPECT_FALSE(fx::exists(j.dst));
        EXPECT_EQ(g_core.total.load(), 0);
    }
}

// Directories that point at each other: the verification ends at once with the walk's
// text instead of listing the same files level after level.
TEST(Crafted, DirectoriesThatHoldEachOther) {
    fx::disc d;
    uint32_t a = d.add(bytes(2048, 0)), b = d.add(bytes(2048, 0));
    uint32_t boot = d.add(fx::boot_file());
    for (auto [at, other] : {std::pair{a, b}, std::pair{b, a}}) {
        std::vector<bytes> recs = {fx::rec("1ST_READ.BIN;1", boot, 262267, false)};
        for (int i = 0; i < 47; i++)
            recs.push_back(fx::rec("F" + std::to_string(i) + ";1", boot, 1, false));
        recs.push_back(fx::rec("SUB", other, 2048, true));
        bytes e = fx::dir_extent(recs);
        e.resize(2048);
        std::copy(e.begin(), e.end(), d.d.begin() + (at - 45000) * 2048);
    }
    d.root(a, 2048);
    jobrun j;
    EXPECT_EQ(j.run(d, false), -1);
    EXPECT_STREQ(g_core.msg, T_WALK);
}

// A file recorded in several extents is one file: its bytes are its extents' in order, it
// is listed once with its first extent's address and its whole size, and a boot file so
// recorded is hashed whole.
TEST(Crafted, FilesInSeveralExtentsAreJoined) {
    bytes boot = fx::boot_file();
    bytes b1(boot.begin(), boot.begin() + 4096), b2(boot.begin() + 4096, boot.end());
    node boot1 = file("1ST_READ.BIN", b1), boot2 = file("1ST_READ.BIN", b2);
    boot1.more = true;
    node p1 = file("BIG.BIN", fx::pattern(6144, 1)), p2 = file("BIG.BIN", fx::pattern(2048, 2)),
         p3 = file("BIG.BIN", fx::pattern(777, 3));
    p1.more = p2.more = true;
    for (bool raw : {false, true}) {
        jobrun j;
        ASSERT_EQ(j.run(make({boot1, boot2, p1, p2, p3, file("Z", fx::pattern(5, 4))}), raw), 3)
            << j.msg();
        bytes big = fx::pattern(6144, 1), two = fx::pattern(2048, 2), three = fx::pattern(777, 3);
        big.insert(big.end(), two.begin(), two.end());
        big.insert(big.end(), three.begin(), three.end());
        EXPECT_EQ(j.out("BIG.BIN"), big);
        EXPECT_EQ(j.out("1ST_READ.BIN"), boot);
        std::vector<std::string> lines = j.listing();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1].substr(8), "    262267 1ST_READ.BIN");
        EXPECT_EQ(lines[2].substr(8), "      8969 BIG.BIN");
        EXPECT_EQ(lines[3].substr(8), "         5 Z");
        EXPECT_EQ(g_core.done.load(), 32768 + 262267 + 8969 + 5);
    }
}

// The listing's head line holds the volume's creation date as recorded, but only its
// printable characters: a line feed there would make up a line of its own.
TEST(Crafted, HeadLineKeepsToOneLine) {
    fx::disc d = make({file("1ST_READ.BIN", fx::boot_file())});
    memcpy(&d.d[16 * 2048 + 813], "2024\n12 VOLUME\x01X", 16);
    jobrun j;
    ASSERT_EQ(j.run(d, false), 3) << j.msg();
    std::vector<std::string> lines = j.listing();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "VOLUME QUORVANTEL_2 | created 202412 VOLUMEX");
}
