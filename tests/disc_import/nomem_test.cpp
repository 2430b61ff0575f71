// Memory that runs out is never a damaged disc: each allocation that the job and its
// readers make (the walk, the CHD reader, the zip and 7z readers, the LZMA decoder) is made
// to fail in turn, over a job on a realistic dump in each of its forms, and each such job
// ends with the memory text, nothing else (under ASan, with nothing leaked); so do the
// archive and CHD readers called on their own.
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "core/cores.h"
#include "core/lc_file.h"
#include "disc_import/archive/archive.h"
#include "disc_import/forms/chd.h"
#include "disc_import/job.h"
#include "disc_import/texts.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

using fx::quote;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

// The sample disc with its EDC as a raw track, its CHD, and the .gdi set zipped and 7-zipped
// (also under Redump's names).
struct NoMemory : ::testing::Test {
    static fx::tmpdir *tmp;
    static std::string dir;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        dir = *tmp / "sets";
        ASSERT_EQ(fx::sh(quote(SAMPLEDISC) + " " + quote(*tmp / "sample") + " --ecc >/dev/null"),
                  0);
        ASSERT_EQ(fx::discset(*tmp / "sample/track03.bin", dir, {{"disc", "gdi", "-c cdlz,cdzl"}}),
                  0);
        std::string g = quote(dir + "/gdi");
        ASSERT_EQ(fx::sh("cd " + g + " && zip -q -r " + quote(dir + "/disc.zip") + " ."), 0);
        ASSERT_EQ(fx::sh("cd " + g + " && 7z a -bd " + quote(dir + "/disc.7z") + " . >/dev/null"),
                  0);
        // Redump's names: 7-Zip puts the .gdi after the tracks, which are written out on the
        // way to it.
        ASSERT_EQ(fx::sh("cd " + quote(dir + "/named") + " && 7z a -bd -mx1 -mmt=on " +
                         quote(dir + "/named.7z") + " . >/dev/null"),
                  0);
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override {
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
};
fx::tmpdir *NoMemory::tmp;
std::string NoMemory::dir;

// What the job wrote into `t`: its listing and every file's digest.
std::string tree(const fx::tmpdir &t) {
    return fx::sh_out("cd " + quote(t.path) +
                      " && cat list.txt && find disc -type f -exec sha1sum {} + | sort");
}

// The job on this thread, an archive unpacked into `t`/tmp.
int job(const fx::tmpdir &t, const std::string &src) {
    core_job_inputs(&g_core, src.c_str(), (t / "disc").c_str(), (t / "list.txt").c_str(), "",
                    (t / "tmp").c_str());
    lc_job();
    return g_core.stage.load();
}

} // namespace

TEST_F(NoMemory, EveryFailedAllocationSaysSo) {
    const struct {
        const char *what;
        std::string src;
    } dumps[] = {
        {"raw track of a .gdi set", dir + "/gdi/track03.bin"},
        {"CHD", dir + "/disc.chd"},
        {"zipped .gdi set", dir + "/disc.zip"},
        {"7-zipped .gdi set", dir + "/disc.7z"},
        {"7-zipped Redump-named .gdi set, the sheet after its tracks", dir + "/named.7z"},
    };
    for (const auto &d : dumps) {
        SCOPED_TRACE(d.what);
        uint64_t calls;
        std::string list;
        {
            fx::tmpdir t;
            uint64_t before = lc_alloc_calls();
            ASSERT_EQ(job(t, d.src), 3) << g_core.msg;
            calls = lc_alloc_calls() - before;
            list = tree(t);
        }
        ASSERT_GT(calls, 0u);
        ASSERT_FALSE(list.empty());
        int spare = 0;
        for (uint64_t k = 1; k <= calls; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls));
            fx::tmpdir t;
            uint64_t failed = lc_alloc_failures();
            lc_alloc_fail_at(k);
            int st = job(t, d.src);
            lc_alloc_fail_at(0);
            if (lc_alloc_failures() == failed) {
                // One that workers would have held: the job goes on without them, to the
                // same files.
                spare++;
                EXPECT_EQ(st, 3) << g_core.msg;
                EXPECT_EQ(tree(t), list);
                continue;
            }
            ASSERT_EQ(lc_alloc_failures(), failed + 1);
            EXPECT_EQ(st, -1);
            EXPECT_STREQ(g_core.msg, T_MEM);
            EXPECT_STREQ(g_core.why, "memory");
            // The unpack folder goes on this way out too.
            EXPECT_FALSE(fx::exists(t / "tmp"));
        }
        // Only the CHD's workers start here (the archives' blocks are too small for them),
        // and only where the machine has more than one core.
        if (d.src != dir + "/disc.chd" || lc_cores() < 2) {
            EXPECT_EQ(spare, 0);
        } else {
            EXPECT_GT(spare, 0);
        }
    }
}

// The readers' own answers, without the job to mend them: a failed allocation in opening
// or reading an archive says so (the dump finder calls the archive reader directly), and a
// CHD that runs out of memory is never a damaged hunk.
namespace {

int discard(void *, const unsigned char *, size_t) {
    return 0;
}

// Opens `path` and reads every member that can be read; the first failure text, "" when
// all went well.
std::string read_archive(const std::string &path) {
    lc_arc a;
    char err[600] = "";
    if (lc_arc_open(path.c_str(), &a, err, sizeof err) != 0) return err;
    std::string r;
    for (int32_t i = 0; i < a.count && r.empty(); i++)
        if (a.m[i].usable &&
            lc_arc_extract_to(&a, i, discard, nullptr, nullptr, nullptr, err, sizeof err) != 0)
            r = err;
    lc_arc_close(&a);
    return r;
}

// Opens the CHD and reads every sector of its track: 0, or the first failure (its text in
// `err`); the sectors' digest in `sha` when given.
int read_chd(const std::string &path, std::string *err, std::string *sha = nullptr) {
    FILE *fp = lc_fopen(path.c_str(), "rb");
    if (!fp) return -1;
    lc_chd *c = nullptr;
    char text[400] = "";
    int r = lc_chd_open(fp, &c, text, sizeof text);
    static unsigned char buf[64 * 2048];
    fx::bytes all;
    for (uint32_t s = 0; r == 0 && s < lc_chd_secs(c); s += 64) {
        uint32_t n = lc_chd_secs(c) - s < 64 ? lc_chd_secs(c) - s : 64;
        r = lc_chd_read(c, 45000 + s, n, buf);
        if (r == 0) all.insert(all.end(), buf, buf + (size_t)n * 2048);
    }
    lc_chd_close(c);
    fclose(fp);
    *err = text;
    if (sha) *sha = fx::sha_hex(all);
    return r;
}

} // namespace

TEST_F(NoMemory, ArchiveReadersSayMemory) {
    // The 7z behind the x86 filter: the filter's buffer is one allocation more.
    ASSERT_EQ(fx::sh("rm -f " + quote(dir + "/disc-bcj.7z") + " && cd " + quote(dir + "/gdi") +
                     " && 7z a -bd -mf=BCJ " + quote(dir + "/disc-bcj.7z") + " . >/dev/null"),
              0);
    for (const std::string &src : {dir + "/disc.zip", dir + "/disc.7z", dir + "/disc-bcj.7z"}) {
        SCOPED_TRACE(src);
        uint64_t before = lc_alloc_calls();
        ASSERT_EQ(read_archive(src), "");
        uint64_t calls = lc_alloc_calls() - before;
        ASSERT_GT(calls, 0u);
        for (uint64_t k = 1; k <= calls; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls));
            lc_alloc_fail_at(k);
            std::string r = read_archive(src);
            lc_alloc_fail_at(0);
            EXPECT_EQ(r, "Not enough memory to unpack the archive.");
        }
    }
}

TEST_F(NoMemory, ChdReaderNeverCallsItDamaged) {
    const std::string src = dir + "/disc.chd";
    std::string err;
    std::string want, sha;
    uint64_t before = lc_alloc_calls();
    ASSERT_EQ(read_chd(src, &err, &want), 0) << err;
    uint64_t calls = lc_alloc_calls() - before;
    ASSERT_GT(calls, 0u);
    for (uint64_t k = 1; k <= calls; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls));
        const uint64_t failed = lc_alloc_failures();
        lc_alloc_fail_at(k);
        int r = read_chd(src, &err, &sha);
        lc_alloc_fail_at(0);
        // Memory the workers would have held: the reader goes on alone, to the same
        // sectors. Opening says so in the job's memory text; a read fails as a plain read
        // error.
        if (lc_alloc_failures() == failed) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(sha, want);
        } else if (!err.empty())
            EXPECT_EQ(err, T_MEM);
        else
            EXPECT_EQ(r, -1);
    }
}
