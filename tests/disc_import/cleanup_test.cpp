// What a job removes, and where: only an unpack folder that the job made itself, at a path
// that was never cut. A launcher folder at and past the length where the job's paths stop
// fitting, qv2disc with a temporary folder of that length, an unpack folder that was there
// before the job; and a root folder named IP.BIN, refused like a root file of that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc_import/job.h"
#include "disc_import/texts.h"
#include "disc_import/archive/unpack.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

namespace fs = std::filesystem;
using fx::bytes;
using fx::quote;

namespace {

const std::string QV2DISC = std::string(QV2_QV2DISC);

// `base` followed by folders, exactly `len` bytes in all, its last part `last` when given.
std::string folder_of_length(const std::string &base, size_t len, const std::string &last = "") {
    std::string p = base;
    size_t tail = last.empty() ? 0 : last.size() + 1;
    while (len - tail - p.size() > 150) p += "/" + std::string(100, 'd');
    p += "/" + std::string(len - tail - p.size() - 1, 'e');
    if (!last.empty()) p += "/" + last;
    EXPECT_EQ(p.size(), len);
    return p;
}

std::string parent(const std::string &p) {
    return p.substr(0, p.find_last_of('/'));
}

// A small disc made by genisoimage (2048-byte track) with the sample boot file, plain and
// zipped as a lone track, and a zip that holds no dump; made once.
struct Dumps : ::testing::Test {
    static fx::tmpdir *tmp;
    static std::string track, zipped, nodump;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        std::string tree = *tmp / "tree";
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        fx::put(tree + "/DATA/A.BIN", fx::pattern(70000, 1));
        fx::put(tree + "/Z.BIN", fx::pattern(3000, 2));
        track = *tmp / "track03.bin";
        ASSERT_EQ(fx::mkiso(tree, fx::pattern(32768, 3), track), 0) << "genisoimage is needed";
        zipped = *tmp / "set.zip";
        nodump = *tmp / "notes.zip";
        fx::put(*tmp / "notes/readme.txt", bytes(100, 'r'));
        ASSERT_EQ(fx::sh("cd " + quote(tmp->path) + " && zip -q " + quote(zipped) +
                         " track03.bin && cd notes && zip -q " + quote(nodump) + " readme.txt"),
                  0);
    }
    static void TearDownTestSuite() { delete tmp; }
};
fx::tmpdir *Dumps::tmp;
std::string Dumps::track, Dumps::zipped, Dumps::nodump;

// The jobs a launcher runs, archive or not, that succeed or fail; `done` when it succeeds
// with the sample release.
struct kind {
    const char *what;
    std::string src;
    bool done, archive;
};
std::vector<kind> kinds() {
    return {{"a track", Dumps::track, fx::release_is_sample(), false},
            {"a zipped track", Dumps::zipped, fx::release_is_sample(), true},
            {"a zip without a dump", Dumps::nodump, false, true},
            {"a file that is missing", Dumps::tmp->path + "/none.bin", false, false}};
}

// Sentinel files in `dir`, its parent and the parent's parent; all still there.
void plant(const std::string &dir) {
    for (std::string d = dir; const char *name : {"in.txt", "beside.txt", "above.txt"}) {
        fx::put(d + "/" + name, bytes(3, 's'));
        d = parent(d);
    }
}
void expect_planted(const std::string &dir) {
    std::string d = dir;
    for (const char *name : {"in.txt", "beside.txt", "above.txt"}) {
        EXPECT_EQ(fx::get(d + "/" + name), bytes(3, 's')) << d << "/" << name;
        d = parent(d);
    }
}

struct exedir_saved {
    char was[sizeof g_exedir];
    exedir_saved() { memcpy(was, g_exedir, sizeof was); }
    ~exedir_saved() { memcpy(g_exedir, was, sizeof was); }
};

} // namespace

// Launcher folders up to the longest whose job paths fit (1001 bytes and its separator),
// and past it: at exactly 1023 bytes (a cut unpack folder path was the launcher's folder),
// and with a separator at byte 1022 (a cut one was its parent). Past the limit the job is
// refused with nothing in the record; a job run all the same touches nothing.
TEST_F(Dumps, LauncherFolderNearTheLimitKeepsEverything) {
    exedir_saved keep;
    // `unpacks`: the unpacked dump's own path (below the unpack folder) fits as well.
    const struct {
        const char *what;
        size_t len;
        const char *last;
        bool fits, unpacks;
    } folders[] = {
        {"900 bytes", 900, "", true, true},
        {"1001 bytes", 1001, "", true, false},
        {"1002 bytes", 1002, "", false, false},
        {"1023 bytes", 1023, "", false, false},
        {"1026 bytes, a separator at byte 1022", 1026, "abc", false, false},
        {"1099 bytes", 1099, "", false, false},
    };
    for (auto &f : folders) {
        for (const kind &k : kinds()) {
            SCOPED_TRACE(std::string(f.what) + ", " + k.what);
            fx::tmpdir t;
            std::string dir = folder_of_length(t.path, f.len, f.last);
            if (f.last[0]) {
                ASSERT_EQ(dir[1022], '/');
            }
            fs::create_directories(dir);
            plant(dir);
            snprintf(g_exedir, sizeof g_exedir, "%s/", dir.c_str());
            int rc = lc_job_beside(k.src.c_str());
            EXPECT_EQ(rc, f.fits ? 0 : -1);
            if (!f.fits) {
                EXPECT_STREQ(g_core.tmp, "");
                EXPECT_STREQ(g_core.src, "");
                EXPECT_EQ(g_core.stage.load(), STAGE_IDLE);
            } else {
                EXPECT_EQ(std::string(g_core.tmp), dir + "/" + UNPACK_DIR);
                fs::create_directories(dir + "/out");
            }
            lc_job();
            bool done = f.fits && k.done && (f.unpacks || !k.archive);
            EXPECT_EQ(g_core.stage.load(), done ? STAGE_DONE : STAGE_FAILED) << g_core.msg;
            expect_planted(dir);
            EXPECT_FALSE(fx::exists(dir + "/" + UNPACK_DIR));
            if (done) {
                EXPECT_EQ(fx::get(dir + "/disc/DATA/A.BIN"), fx::pattern(70000, 1));
                EXPECT_TRUE(fx::exists(dir + "/out/disc_filelist.txt"));
            }
        }
    }
}

// A path cut by the record would have named an existing folder (here, the one whose
// name fills the field exactly): the record refuses it whole, and a job run all the same
// removes nothing.
TEST_F(Dumps, RecordRefusesEveryPathThatDoesNotFit) {
    fx::tmpdir t;
    std::string dir = folder_of_length(t.path, LC_PATH_CAP - 1);
    fs::create_directories(dir);
    plant(dir);
    std::string longer = dir + "/" + UNPACK_DIR, fine = t / "x";
    const struct {
        const char *what;
        std::string src, dst, list, tmp;
    } cases[] = {
        {"the unpack folder", zipped, fine + "/disc", "", longer},
        {"the dump", dir + "/track03.bin", fine + "/disc", "", fine + "/u"},
        {"the destination", zipped, dir + "/disc", "", fine + "/u"},
        {"the listing", track, fine + "/disc", dir + "/list.txt", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core_job_inputs(&g_core, c.src.c_str(), c.dst.c_str(), c.list.c_str(), "",
                                  c.tmp.c_str()),
                  -1);
        EXPECT_STREQ(g_core.src, "");
        EXPECT_STREQ(g_core.dst, "");
        EXPECT_STREQ(g_core.tmp, "");
        EXPECT_EQ(g_core.stage.load(), STAGE_IDLE);
        lc_job();
        EXPECT_EQ(g_core.stage.load(), STAGE_FAILED);
        expect_planted(dir);
    }
}

// An unpack folder that was there before the job (another's, or one a job could not
// remove) is used but not removed: the job removes only what it made.
TEST_F(Dumps, UnpackFolderThatWasThereStays) {
    for (const kind &k : kinds()) {
        SCOPED_TRACE(k.what);
        fx::tmpdir t;
        std::string tmpd = t / "unpack.tmp";
        fx::put(tmpd + "/mine.txt", bytes(3, 'm'));
        ASSERT_EQ(
            core_job_inputs(&g_core, k.src.c_str(), (t / "disc").c_str(), "", "", tmpd.c_str()), 0);
        lc_job();
        EXPECT_EQ(g_core.stage.load(), k.done ? STAGE_DONE : STAGE_FAILED) << g_core.msg;
        EXPECT_EQ(fx::get(tmpd + "/mine.txt"), bytes(3, 'm'));
        // Made by the job, the folder goes.
        lc_rmtree(tmpd.c_str());
        ASSERT_EQ(
            core_job_inputs(&g_core, k.src.c_str(), (t / "disc2").c_str(), "", "", tmpd.c_str()),
            0);
        lc_job();
        EXPECT_FALSE(fx::exists(tmpd));
        lc_found found{};
        ASSERT_EQ(core_job_inputs(&g_core, k.src.c_str(), "", "", "", tmpd.c_str()), 0);
        lc_job_verify(&found);
        free(found.list.items);
        EXPECT_EQ(g_core.stage.load(), k.done ? STAGE_DONE : STAGE_FAILED) << g_core.msg;
        EXPECT_FALSE(fx::exists(tmpd));
    }
}

// qv2disc unpacks an archive for verify and list into a folder of its own in the system's
// temporary folder. A temporary folder whose own folder's path would not fit is refused
// for an archive (cut, that path named the temporary folder itself) and left alone; one
// that fits is used, and only qv2disc's own folder goes.
TEST_F(Dumps, Qv2discWithALongTemporaryFolder) {
    const struct {
        size_t len;
        bool fits;
    } temps[] = {{980, true}, {1015, false}, {1022, false}, {1023, false}};
    for (auto &tc : temps) {
        for (const char *cmd : {"verify", "list"}) {
            for (const std::string &disc : {zipped, track}) {
                bool archive = disc == zipped;
                SCOPED_TRACE(std::to_string(tc.len) + " " + cmd + (archive ? " zip" : " track"));
                fx::tmpdir t;
                std::string dir = folder_of_length(t.path, tc.len);
                fs::create_directories(dir);
                plant(dir);
                int rc =
                    fx::sh("TMPDIR=" + quote(dir) + " " + quote(QV2DISC) + " " + cmd + " " +
                           quote(disc) + " >" + quote(t / "o.txt") + " 2>" + quote(t / "e.txt"));
                bytes err = fx::get(t / "e.txt");
                std::string e(err.begin(), err.end());
                bool refused = archive && !tc.fits;
                if (refused) {
                    EXPECT_EQ(rc, 1);
                    EXPECT_EQ(e.rfind("The temporary folder's path is too long for unpacking "
                                      "the archive (over 1023 bytes as UTF-8): " +
                                          dir + "/qv2disc-",
                                      0),
                              0u)
                        << e;
                } else if (fx::release_is_sample()) {
                    EXPECT_EQ(rc, 0) << e;
                }
                expect_planted(dir);
                size_t n = 0;
                for (auto &x : fs::directory_iterator(dir)) n += !x.path().empty();
                EXPECT_EQ(n, 1u) << "only the sentinel stays in the temporary folder";
            }
        }
    }
}

// A root folder named IP.BIN (any case): the system area's file takes that name, so the
// first file below it is refused at verification (qv2disc verify and list) and stops the
// extraction at its turn, with the files before it written, like a root file IP.BIN.
TEST_F(Dumps, RootFolderNamedIpBinIsRefused) {
    const struct {
        const char *folder;
        bool iso4; // genisoimage -iso-level 4 keeps the lower case
        bool refused;
    } cases[] = {
        {"IP.BIN", false, true},
        {"ip.bin", true, true},
        {"IP.BINS", false, false},
        {"DATA/IP.BIN", false, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.folder);
        fx::tmpdir t;
        std::string tree = t / "tree";
        fx::put(tree + "/1ST_READ.BIN", fx::boot_file());
        fx::put(tree + "/A.BIN", fx::pattern(5000, 1));
        fx::put(tree + "/" + c.folder + "/X.BIN", fx::pattern(100, 2));
        fx::put(tree + "/Z.BIN", fx::pattern(10, 3));
        std::string img = t / "track03.bin";
        if (c.iso4) {
            fx::put(t / "ip", fx::pattern(32768, 4));
            ASSERT_EQ(fx::sh("genisoimage -quiet -iso-level 4 -C 0,45000 -V QUORVANTEL_2 -G " +
                             quote(t / "ip") + " -o " + quote(img) + " " + quote(tree) +
                             " 2>/dev/null"),
                      0);
        } else {
            ASSERT_EQ(fx::mkiso(tree, fx::pattern(32768, 4), img), 0);
        }
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
        std::string shown = T_UNSAFE + std::string(c.folder) + "/X.BIN";

        fx::sh(quote(QV2DISC) + " verify " + quote(img) + " >" + quote(t / "o.txt") + " 2>" +
               quote(t / "e.txt"));
        bytes err = fx::get(t / "e.txt");
        EXPECT_EQ(std::string(err.begin(), err.end()), c.refused ? shown + "\n" : "");

        std::string dst = t / "dest/disc";
        EXPECT_EQ(fx::run_job(img, dst, t / "dest/list.txt"), c.refused ? STAGE_FAILED : STAGE_DONE)
            << g_core.msg;
        if (c.refused) {
            EXPECT_EQ(std::string(g_core.msg), shown);
            EXPECT_EQ(fx::get(dst + "/A.BIN"), fx::pattern(5000, 1));
            EXPECT_EQ(fx::get(dst + "/IP.BIN").size(), 32768u);
            EXPECT_FALSE(fx::exists(dst + "/" + c.folder + "/X.BIN"));
            // Level 4 sorts the lower-case folder after Z.BIN.
            EXPECT_EQ(fx::exists(dst + "/Z.BIN"), c.iso4);
        } else {
            EXPECT_EQ(fx::get(dst + "/" + c.folder + "/X.BIN"), fx::pattern(100, 2));
        }
    }
}
