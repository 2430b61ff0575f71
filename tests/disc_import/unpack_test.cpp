// A dump inside a .zip or .7z: the one dump it holds is found whatever the wrapping (a .gdi
// set, a .cue set, a CHD, a lone track; zip stored or deflate, 7z solid LZMA2, packed
// headers), unpacked, and extracted exactly as the bare dump; archives with no dump or
// several are refused naming what they hold; the unpack folder is gone on every way out.
#include "disc_import/unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc_import/gdi.h"
#include "disc_import/job.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

namespace fs = std::filesystem;
using fx::bytes;
using fx::quote;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

std::map<std::string, bytes> tree(const std::string &root) {
    std::map<std::string, bytes> m;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) m[fs::relative(e.path(), root).string()] = fx::get(e.path());
    return m;
}

struct run {
    int stage;
    std::string msg;
    std::map<std::string, bytes> files;
    std::string listing;
    bool tmp_gone;
};

// The job on `src` (a .gdi resolved first, as its callers do), unpacking into its own
// folder below `t`.
run job(const fx::tmpdir &t, std::string src, const std::string &name) {
    if (is_gdi(src.c_str())) {
        char track[1024];
        const char *err = nullptr;
        EXPECT_EQ(gdi_resolve(src.c_str(), track, &err), 0);
        src = track;
    }
    std::string dst = t / (name + "/disc"), list = t / (name + "/list.txt"),
                tmp = t / (name + "/unpack.tmp");
    fs::create_directories(t / name);
    core_job_inputs(&g_core, src.c_str(), dst.c_str(), list.c_str(), "", tmp.c_str());
    lc_job();
    run r{g_core.stage.load(), g_core.msg, tree(dst), "", !fx::exists(tmp)};
    bytes l = fx::get(list);
    r.listing.assign(l.begin(), l.end());
    return r;
}

// The sample disc as a .gdi set, an archival .cue set and a CHD, made once.
struct Sets : ::testing::Test {
    static fx::tmpdir *tmp;
    static std::string dir;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        dir = *tmp / "sets";
        ASSERT_EQ(fx::sh(quote(SAMPLEDISC) + " " + quote(*tmp / "sample") + " >/dev/null"), 0);
        ASSERT_EQ(fx::discset(*tmp / "sample/track03.bin", dir, {{"disc", "gdi", "-c cdzl"}}), 0);
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override {
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
};
fx::tmpdir *Sets::tmp;
std::string Sets::dir;

} // namespace

TEST_F(Sets, EveryWrappingGivesTheBareDisc) {
    fx::tmpdir t;
    run bare = job(t, fx::set_gdi(dir), "bare");
    ASSERT_EQ(bare.stage, STAGE_DONE) << bare.msg;
    ASSERT_GT(bare.files.size(), 10u);
    std::string g = quote(dir + "/gdi"), cu = quote(dir + "/cue");
    // `dump`: what the job reads of the unpacked dump (the .gdi's data track, the .cue...).
    const struct {
        const char *what, *cmd, *dump;
    } cases[] = {
        {"a zipped .gdi set (deflate)", "cd %G && zip -q -r %A .", "/track03.bin"},
        {"a zipped .gdi set in a folder, stored", "cd %S && zip -q -0 -r %A gdi",
         "/gdi/track03.bin"},
        {"a 7-zipped .cue set (solid LZMA2, packed headers)",
         "cd %C && 7z a -bd -mhc=on %A . >/dev/null", "/Quorvantel 2 (USA).cue"},
        {"a 7-zipped .cue set (LZMA, headers not packed)",
         "cd %C && 7z a -bd -m0=LZMA -mhc=off %A . >/dev/null", "/Quorvantel 2 (USA).cue"},
        {"a zipped CHD", "cd %S && zip -q %A disc.chd", "/disc.chd"},
        {"a 7-zipped lone track under another name",
         "cp %S/gdi/track03.bin %T/DISC.BIN && cd %T && 7z a -bd %A DISC.BIN >/dev/null",
         "/DISC.BIN"},
        {"a zipped lone track in 2048-byte sectors",
         "cp %R %T/data.iso && cd %T && zip -q %A data.iso", "/data.iso"},
    };
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "w" + std::to_string(k++);
        std::string arc =
            t / (name + (std::string(c.cmd).find("7z") != std::string::npos ? ".7z" : ".zip"));
        std::string cmd = c.cmd;
        auto sub = [&](const std::string &from, const std::string &to) {
            for (size_t at; (at = cmd.find(from)) != std::string::npos;)
                cmd.replace(at, from.size(), to);
        };
        sub("%G", g);
        sub("%C", cu);
        sub("%S", quote(dir));
        sub("%A", quote(arc));
        sub("%T", quote(t.path));
        sub("%R", quote(*tmp / "sample/2048/track03.bin"));
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        EXPECT_TRUE(is_archive(arc.c_str()));
        std::string probe = t / (name + ".probe");
        char dump[1024], err[512];
        ASSERT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), 0) << err;
        EXPECT_EQ(std::string(dump), probe + c.dump);
        lc_rmtree(probe.c_str());
        run r = job(t, arc, name);
        EXPECT_EQ(r.stage, STAGE_DONE) << r.msg;
        EXPECT_EQ(r.files, bare.files);
        EXPECT_EQ(r.listing, bare.listing);
        EXPECT_TRUE(r.tmp_gone);
    }
}

TEST_F(Sets, ArchivesWithoutOneDumpAreRefused) {
    fx::tmpdir t;
    std::string g = quote(dir + "/gdi");
    fx::put(t / "notes/readme.txt", bytes{'h', 'i'});
    const struct {
        const char *what, *cmd, *text;
    } cases[] = {
        {"no dump", "cd %N && zip -q %A readme.txt",
         "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data track). It "
         "holds: readme.txt"},
        {"a .gdi without its track", "cd %G && zip -q %A disc.gdi",
         "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data track). It "
         "holds: disc.gdi"},
        {"two dumps", "cd %S && zip -q -r %A gdi disc.chd",
         "This archive holds more than one disc dump (gdi/disc.gdi, disc.chd): unpack it and "
         "choose one."},
        {"not an archive", "cp %N/readme.txt %A", "This file is not a .zip or .7z archive."},
    };
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "r" + std::to_string(k++), arc = t / (name + ".zip");
        std::string cmd = c.cmd;
        auto sub = [&](const std::string &from, const std::string &to) {
            for (size_t at; (at = cmd.find(from)) != std::string::npos;)
                cmd.replace(at, from.size(), to);
        };
        sub("%G", g);
        sub("%S", quote(dir));
        sub("%N", quote(t / "notes"));
        sub("%A", quote(arc));
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        // A file that is no archive goes to the job as a track: the job's own text.
        std::string src = arc;
        std::string dst = t / (name + "/disc"), tmpd = t / (name + "/unpack.tmp");
        fs::create_directories(t / name);
        core_job_inputs(&g_core, src.c_str(), dst.c_str(), "", "", tmpd.c_str());
        char err[512];
        char dump[1024];
        int rc = lc_unpack(src.c_str(), tmpd.c_str(), dump, err, sizeof err);
        EXPECT_EQ(rc, -1);
        EXPECT_STREQ(err, c.text);
        lc_rmtree(tmpd.c_str());
        EXPECT_FALSE(fx::exists(dst));
    }
}

// The unpack folder goes also when the job fails after the unpacking (another release)
// and when it is cancelled while unpacking.
TEST_F(Sets, UnpackFolderGoesOnEveryWayOut) {
    fx::tmpdir t;
    std::string arc = t / "set.zip";
    ASSERT_EQ(fx::sh("cd " + quote(dir + "/gdi") + " && zip -q -r " + quote(arc) + " ."), 0);
    std::string dst = t / "x/disc", tmpd = t / "x/unpack.tmp";
    fs::create_directories(t / "x");
    core_job_inputs(&g_core, arc.c_str(), dst.c_str(), "", "", tmpd.c_str());
    g_core.cancel.store(1);
    lc_job();
    EXPECT_EQ(g_core.stage.load(), STAGE_FAILED);
    EXPECT_STREQ(g_core.msg, "Cancelled.");
    EXPECT_FALSE(fx::exists(tmpd));
    EXPECT_FALSE(fx::exists(dst));
    // Without an unpack folder, an archive is no dump: the job reads it as a track.
    core_job_inputs(&g_core, arc.c_str(), dst.c_str(), "", "", "");
    lc_job();
    EXPECT_EQ(g_core.stage.load(), STAGE_FAILED);
    EXPECT_EQ(std::string(g_core.msg).rfind("This file does not look like the data track", 0), 0u);
}
