// Memory that runs out is never a damaged disc: each allocation that the job and its
// readers make (the walk, the CHD reader, the zip and 7z readers, the LZMA decoder) is made
// to fail in turn, over a job on a realistic dump in each of its forms, and each such job
// ends with the memory text, nothing else (under ASan, with nothing leaked).
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "disc_import/job.h"
#include "disc_import/texts.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

using fx::quote;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

// The sample disc with its EDC as a raw track, its CHD, and the .gdi set zipped and 7-zipped.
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
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override {
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
};
fx::tmpdir *NoMemory::tmp;
std::string NoMemory::dir;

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
    };
    for (const auto &d : dumps) {
        SCOPED_TRACE(d.what);
        uint64_t calls;
        {
            fx::tmpdir t;
            uint64_t before = lc_alloc_calls();
            ASSERT_EQ(job(t, d.src), 3) << g_core.msg;
            calls = lc_alloc_calls() - before;
        }
        ASSERT_GT(calls, 0u);
        for (uint64_t k = 1; k <= calls; k++) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls));
            fx::tmpdir t;
            uint64_t failed = lc_alloc_failures();
            lc_alloc_fail_at(k);
            int st = job(t, d.src);
            lc_alloc_fail_at(0);
            ASSERT_EQ(lc_alloc_failures(), failed + 1);
            EXPECT_EQ(st, -1);
            EXPECT_STREQ(g_core.msg, T_MEM);
            EXPECT_STREQ(g_core.why, "memory");
            // The unpack folder goes on this way out too.
            EXPECT_FALSE(fx::exists(t / "tmp"));
        }
    }
}
