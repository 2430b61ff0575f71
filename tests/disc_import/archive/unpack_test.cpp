// A dump inside a .zip or .7z: the one dump it holds is found whatever the wrapping (a .gdi
// set, a .cue set, a CHD, a lone track; zip stored or deflate, 7z solid LZMA2, packed
// headers), unpacked, and extracted exactly as the bare dump; archives with no dump or
// several are refused naming what they hold; the unpack folder is gone on every way out.
#include "disc_import/archive/unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "disc_import/archive/archive.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/iso9660.h"
#include "disc_import/job.h"
#include "shell/state.h"
#include "support/arcfix.h"
#include "support/discfix.h"
#include "support/discimg.h"
#include "support/discset.h"

namespace fs = std::filesystem;
using fx::bytes;
using fx::quote;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

// `cmd` with each key of `subs` replaced by its value, run by the shell.
int shell(std::string cmd, const std::map<std::string, std::string> &subs) {
    for (auto &kv : subs)
        for (size_t at; (at = cmd.find(kv.first)) != std::string::npos;)
            cmd.replace(at, kv.first.size(), kv.second);
    return fx::sh(cmd);
}

// The bytes of every file below `root`.
uint64_t bytes_below(const std::string &root) {
    uint64_t n = 0;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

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
        EXPECT_EQ(lc_gdi_resolve(src.c_str(), track, &err), 0);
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
        ASSERT_EQ(fx::sh(quote(SAMPLEDISC) + " " + quote(*tmp / "sample") + " --ecc >/dev/null"),
                  0);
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
        // Some tools write the marker of a zip that was meant to span disks before the
        // first member; it is a zip all the same, told as one by its first bytes.
        {"a zipped .gdi set behind the span marker PK00",
         "cd %G && zip -q -r %T/plain.zip . && (printf PK00 && cat %T/plain.zip) >%A",
         "/track03.bin"},
        {"a 7-zipped lone track under another name",
         "cp %S/gdi/track03.bin %T/DISC.BIN && cd %T && 7z a -bd %A DISC.BIN >/dev/null",
         "/DISC.BIN"},
        {"a zipped lone track in 2048-byte sectors",
         "cp %R %T/data.iso && cd %T && zip -q %A data.iso", "/data.iso"},
        {"a 7-zipped .gdi set, x86 BCJ filter", "cd %G && 7z a -bd -mf=BCJ %A . >/dev/null",
         "/track03.bin"},
        {"a 7-zipped .gdi set, Delta:4 filter", "cd %G && 7z a -bd -mf=Delta:4 %A . >/dev/null",
         "/track03.bin"},
        {"a 7-zipped .gdi set, -mx1", "cd %G && 7z a -bd -mx1 %A . >/dev/null", "/track03.bin"},
        {"a 7-zipped .gdi set, -mx9", "cd %G && 7z a -bd -mx9 %A . >/dev/null", "/track03.bin"},
        // An extra file that the launcher cannot unpack, in a block of its own: the dump
        // does not need it.
        {"a 7-zipped .gdi set with a readme in PPMd",
         "cd %G && 7z a -bd %A . >/dev/null && echo hi >%T/readme.txt && cd %T && "
         "7z a -bd -m0=PPMd %A readme.txt >/dev/null",
         "/track03.bin"},
        {"a zipped .gdi set with a readme in bzip2",
         "cd %G && zip -q %A . -r && echo hi >%T/readme.txt && cd %T && zip -q -Z bzip2 %A "
         "readme.txt",
         "/track03.bin"},
        {"a self-extracting zip (a program in front, offsets left as zip wrote them)",
         "head -c 90000 /bin/ls >%T/stub && cd %G && zip -q -r %T/p.zip . && cat %T/stub "
         "%T/p.zip >%A",
         "/track03.bin"},
        {"a self-extracting zip adjusted by zip -A",
         "head -c 90000 /bin/ls >%T/stub && cd %G && zip -q -r %T/q.zip . && cat %T/stub "
         "%T/q.zip >%A && zip -q -A %A",
         "/track03.bin"},
        {"a .gdi set by bsdtar --format zip", "cd %G && bsdtar --format zip -cf %A *",
         "/track03.bin"},
        {"a .gdi set by bsdtar --format 7zip (LZMA)", "cd %G && bsdtar --format 7zip -cf %A *",
         "/track03.bin"},
        {"a .gdi set by bsdtar --format 7zip (LZMA2)",
         "cd %G && bsdtar --format 7zip --options 7zip:compression=lzma2 -cf %A *", "/track03.bin"},
        {"a 7-Zip self-extractor (7z a -sfx)", "cd %G && 7z a -bd -sfx %A . >/dev/null",
         "/track03.bin"},
        {"a .gdi set by python's zipfile (deflate)",
         "cd %G && python3 -c 'import zipfile,os,sys; z=zipfile.ZipFile(sys.argv[1],\"w\","
         "zipfile.ZIP_DEFLATED); [z.write(n) for n in sorted(os.listdir(\".\"))]; z.close()' %A",
         "/track03.bin"},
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

// When a dump's own member cannot be decoded, the player reads the reader's reason, naming
// the member and what to do, not that the archive holds no dump; each archive made by the
// writer and with the options a player uses.
TEST_F(Sets, TheRealReasonReachesThePlayer) {
    fx::tmpdir t;
    const std::string coder = " coder, which the launcher cannot unpack: repack the archive as "
                              ".zip (deflate) or .7z (LZMA or LZMA2) without filters.";
    const std::string method = ", which the launcher cannot unpack: repack the archive as .zip "
                               "(deflate) or .7z (LZMA or LZMA2).";
    const std::string enc = " is encrypted: unpack the archive with its password first.";
    const std::string pyzip =
        "cd %G && python3 -c 'import zipfile,os,sys; z=zipfile.ZipFile(sys.argv[1],\"w\","
        "zipfile.ZIP_%M); [z.write(n) for n in sorted(os.listdir(\".\"))]; z.close()' %A";
    auto with = [](std::string s, const std::string &from, const std::string &to) {
        for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
        return s;
    };
    const struct {
        std::string what, cmd, text;
    } cases[] = {
        {"7z, Deflate", "cd %G && 7z a -bd -m0=Deflate %A . >/dev/null",
         "The archive member disc.gdi needs the Deflate" + coder},
        {"7z, BZip2", "cd %G && 7z a -bd -m0=BZip2 %A . >/dev/null",
         "The archive member disc.gdi needs the BZip2" + coder},
        {"7z, PPMd", "cd %G && 7z a -bd -m0=PPMd %A . >/dev/null",
         "The archive member disc.gdi needs the PPMd" + coder},
        {"7z, BCJ2", "cd %G && 7z a -bd -mf=BCJ2 %A . >/dev/null",
         "The archive member disc.gdi needs the BCJ2" + coder},
        {"7z, a password on the data only", "cd %G && 7z a -bd -psecret %A . >/dev/null",
         "The archive member disc.gdi" + enc},
        {"7z, a password on the names too", "cd %G && 7z a -bd -psecret -mhe=on %A . >/dev/null",
         "The archive is encrypted: unpack it with its password first."},
        {"zip, ZipCrypto (zip -P)", "cd %G && zip -q -P secret %A *",
         "The archive member disc.gdi" + enc},
        {"zip, AES (7z -tzip)", "cd %G && 7z a -bd -tzip -psecret -mem=AES256 %A . >/dev/null",
         "The archive member disc.gdi" + enc},
        {"zip, bzip2 (zip -Z bzip2)", "cd %G && zip -q -Z bzip2 %A *",
         // Info-ZIP stores the small sheet: the data track is what cannot be read.
         "The archive member track03.bin is compressed with method 12 (bzip2)" + method},
        {"zip, Deflate64 (7z -tzip)", "cd %G && 7z a -bd -tzip -mm=Deflate64 %A . >/dev/null",
         "The archive member disc.gdi is compressed with method 9 (deflate64)" + method},
        {"zip, LZMA (python's zipfile)", with(pyzip, "%M", "LZMA"),
         "The archive member disc.gdi is compressed with method 14 (LZMA)" + method},
        {"zip, bzip2 (python's zipfile)", with(pyzip, "%M", "BZIP2"),
         "The archive member disc.gdi is compressed with method 12 (bzip2)" + method},
        {"zip, only the data track in bzip2",
         "cd %G && zip -q %A disc.gdi track01.bin track02.raw && zip -q -Z bzip2 %A track03.bin",
         "The archive member track03.bin is compressed with method 12 (bzip2)" + method},
        {"zip, the last part of a split set (zip -s)",
         "cd %G && zip -q -s 64k %T/split.zip * && cp %T/split.zip %A",
         "Multi-volume archives are not supported: join the parts into one file first."},
    };
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "why" + std::to_string(k++), arc = t / (name + ".arc");
        std::string cmd = with(with(with(c.cmd, "%G", quote(dir + "/gdi")), "%A", quote(arc)), "%T",
                               quote(t.path));
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        EXPECT_TRUE(is_archive(arc.c_str()));
        std::string tmpd = t / (name + "/unpack.tmp");
        fs::create_directories(t / name);
        char err[600], dump[1024];
        EXPECT_EQ(lc_unpack(arc.c_str(), tmpd.c_str(), dump, err, sizeof err), -1);
        EXPECT_EQ(std::string(err), c.text);
        lc_rmtree(tmpd.c_str());
    }
    // The job says it too, with the archive's kind.
    std::string arc = t / "why0.arc";
    std::string dst = t / "job/disc", tmpd = t / "job/unpack.tmp";
    fs::create_directories(t / "job");
    core_job_inputs(&g_core, arc.c_str(), dst.c_str(), "", "", tmpd.c_str());
    lc_job();
    EXPECT_EQ(g_core.stage.load(), STAGE_FAILED);
    EXPECT_NE(std::string(g_core.msg).find(cases[0].text), std::string::npos) << g_core.msg;
    EXPECT_FALSE(fx::exists(tmpd));
}

// 7-Zip's Ultra level over a set of more than 64 MiB: its LZMA2 dictionary of 64 MiB or more
// is taken, and the set comes out as the bare one. The set is a 40 MB disc beside 36 MiB
// of extras that compress about 2:1 and repeat themselves from 36 MiB back, so the
// dictionary is used as far as it reaches.
TEST(BigSets, UltraSetOverSixtyFourMiB) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    fx::tmpdir t;
    std::string dir = t / "set";
    ASSERT_EQ(
        fx::sh(quote(SAMPLEDISC) + " " + quote(t / "sample") + " --big-mb 40 --ecc >/dev/null"), 0);
    ASSERT_EQ(fx::discset(t / "sample/track03.bin", dir, {}), 0);
    run bare = job(t, fx::set_gdi(dir), "bare");
    ASSERT_EQ(bare.stage, STAGE_DONE) << bare.msg;
    fx::put(dir + "/gdi/Extras/scans.dat", ax::dumpish(36u << 20, 5));
    ASSERT_GT(bytes_below(dir + "/gdi"), 64ull << 20);
    std::string arc = t / "ultra.7z", info = t / "ultra.txt";
    ASSERT_EQ(fx::sh("cd " + quote(dir + "/gdi") + " && 7z a -bd -mx9 " + quote(arc) +
                     " . >/dev/null && 7z l -slt " + quote(arc) + " >" + quote(info)),
              0);
    // The dictionary the archive asks for: "LZMA2:26" (2^26) or "LZMA2:96m".
    bytes l = fx::get(info);
    std::string list(l.begin(), l.end());
    size_t at = list.find("Method = LZMA2:");
    ASSERT_NE(at, std::string::npos) << list;
    std::string d = list.substr(at + 15, list.find('\n', at) - at - 15);
    uint64_t dict = d.back() == 'm' ? std::stoull(d) << 20 : 1ull << std::stoul(d);
    EXPECT_GE(dict, 64ull << 20) << d;
    run r = job(t, arc, "ultra");
    EXPECT_EQ(r.stage, STAGE_DONE) << r.msg;
    EXPECT_EQ(r.files, bare.files);
    EXPECT_EQ(r.listing, bare.listing);
    EXPECT_TRUE(r.tmp_gone);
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

// Sets as they are shared: the sheet and every track (track 1 with a volume of its own),
// at the archive's root or in a folder named after the title, beside a readme and checksum
// files. Each is the one dump in its archive; only what the job reads is unpacked, under
// the name the sheet gives it (a member whose name differs only in case included).
TEST_F(Sets, RealDownloadsAreTaken) {
    fx::tmpdir t;
    run bare = job(t, fx::set_gdi(dir), "bare");
    ASSERT_EQ(bare.stage, STAGE_DONE) << bare.msg;
    const std::string title = "Quorvantel 2 (USA)";
    std::string x = t / "extras";
    for (const char *f : {"readme.txt", "Quorvantel 2 (USA).md5", "Quorvantel 2 (USA).sfv",
                          "info.nfo", "cover.jpg"})
        fx::put(x + "/" + f, bytes(std::string(f).size() * 7, 'r'));
    const struct {
        std::string what, cmd;
        std::vector<std::string> unpacked; // below the unpack folder; the first is the dump
    } cases[] = {
        {"a zipped .gdi set with extras at the root",
         "mkdir %W && ln %S/gdi/* %X/* %W/ && cd %W && zip -q -r %A .",
         {"track03.bin"}},
        {"a 7-zipped .gdi set with quoted names in a title folder, extras in both",
         "mkdir -p %W/%N && ln %S/named/* %X/* %W/%N/ && ln %X/* %W/ && cd %W && "
         "7z a -bd %A . >/dev/null",
         {title + "/" + title + " (Track 3).bin"}},
        {"a zipped .cue set in a title folder, extras in both",
         "mkdir -p %W/%N && ln %S/cue/* %X/* %W/%N/ && ln %X/* %W/ && cd %W && zip -q -r %A .",
         {title + "/" + title + ".cue", title + "/" + title + " (Track 3).bin"}},
        {"a 7-zipped .cue set with extras at the root (solid LZMA2)",
         "mkdir %W && ln %S/cue/* %X/* %W/ && cd %W && 7z a -bd %A . >/dev/null",
         {title + ".cue", title + " (Track 3).bin"}},
        {"a zipped .cue set whose data track member differs from the sheet in case",
         "mkdir %W && ln %S/cue/* %X/* %W/ && cd %W && mv '" + title +
             " (Track 3).bin' 'QUORVANTEL 2 (usa) (TRACK 3).BIN' && zip -q -r %A .",
         {title + ".cue", title + " (Track 3).bin"}},
        {"a 7-zipped .gdi set whose members are in upper case",
         "mkdir %W && cd %S/gdi && for f in *; do ln \"$f\" %W/\"$(echo \"$f\" | tr a-z A-Z)\"; "
         "done && cd %W && 7z a -bd %A . >/dev/null",
         {"track03.bin"}},
        // Windows finds the sheet's name in any case, beyond ASCII too.
        {"a 7-zipped .gdi set whose data track member differs from the sheet in a non-ASCII case",
         "export LC_ALL=C.UTF-8 && mkdir %W && cd %S/gdi && ln track01.bin track02.raw %W/ && "
         "ln track03.bin %W/\"SPÜR3.BIN\" && sed s/track03.bin/spür3.bin/ disc.gdi >%W/disc.gdi && "
         "cd %W && 7z a -bd %A . >/dev/null",
         {"spür3.bin"}},
    };
    bytes track = fx::get(dir + "/gdi/track03.bin");
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "d" + std::to_string(k++);
        std::string arc = t / (name + (c.cmd.find("7z a") != std::string::npos ? ".7z" : ".zip"));
        ASSERT_EQ(shell(c.cmd, {{"%W", quote(t / name)},
                                {"%N", quote(title)},
                                {"%X", quote(x)},
                                {"%S", quote(dir)},
                                {"%A", quote(arc)}}),
                  0);
        std::string probe = t / (name + ".probe");
        char dump[1024], err[512];
        ASSERT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), 0) << err;
        EXPECT_EQ(std::string(dump), probe + "/" + c.unpacked[0]);
        std::map<std::string, bytes> got = tree(probe);
        std::vector<std::string> names;
        for (auto &kv : got) names.push_back(kv.first);
        std::vector<std::string> want = c.unpacked;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        // The last one listed is the data track: the set's track 3.
        EXPECT_TRUE(got[c.unpacked.back()] == track);
        lc_rmtree(probe.c_str());
        run r = job(t, arc, name + "j");
        EXPECT_EQ(r.stage, STAGE_DONE) << r.msg;
        EXPECT_EQ(r.files, bare.files);
        EXPECT_TRUE(r.tmp_gone);
    }
}

// The files a sheet names are its set's; whatever is left still competes, so two sets are
// two dumps, and a sheet whose data track is missing is none.
TEST_F(Sets, WhatNoSheetNamesStillCompetes) {
    fx::tmpdir t;
    const struct {
        const char *what, *cmd, *text;
    } cases[] = {
        {"two real .gdi sets", "cd %S && zip -q -r %A gdi named",
         "This archive holds more than one disc dump (gdi/disc.gdi, named/Quorvantel 2 "
         "(USA).gdi): unpack it and choose one."},
        {"a .cue set and a lone track beside it",
         "cd %S && 7z a -bd %A cue gdi/track03.bin >/dev/null",
         "This archive holds more than one disc dump (cue/Quorvantel 2 (USA).cue, "
         "gdi/track03.bin): unpack it and choose one."},
        {"a .gdi set without its data track: track 1 is no dump of its own",
         "cd %S/gdi && zip -q %A disc.gdi track01.bin track02.raw",
         "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data track). It "
         "holds: disc.gdi, track01.bin, track02.raw"},
    };
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string arc =
            t / ("two" + std::to_string(k++) +
                 (std::string(c.cmd).find("7z a") != std::string::npos ? ".7z" : ".zip"));
        ASSERT_EQ(shell(c.cmd, {{"%S", quote(dir)}, {"%A", quote(arc)}}), 0);
        std::string probe = arc + ".probe";
        char dump[1024], err[512];
        EXPECT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), -1);
        EXPECT_STREQ(err, c.text);
        EXPECT_EQ(bytes_below(probe), 0u);
        lc_rmtree(probe.c_str());
    }
}

// A small zip of many large "sheets" writes nothing: sheets are read into memory (a few
// kilobytes each at most) and judged there, and only the chosen dump is written.
TEST(Unpack, SheetsAreJudgedBeforeAnythingIsWritten) {
    fx::tmpdir t;
    // COUNT members of SIZE bytes that begin like a .gdi or .cue naming a data track, then
    // blanks: deflate packs each to about a kilobyte per MiB.
    const char *make = R"PY(
import sys, zipfile
out, ext, size, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
if ext == 'gdi':
    head = b'3\r\n3 45000 4 2352 track03.bin 0\r\n'
else:
    head = (b'REM HIGH-DENSITY AREA\r\nFILE "track03.bin" BINARY\r\n'
            b'TRACK 03 MODE1/2352\r\nINDEX 01 00:00:00\r\n')
body = head + b' ' * (size - len(head))
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for i in range(count):
        z.writestr('sheets/s%04d.%s' % (i, ext), body)
)PY";
    const struct {
        const char *what, *ext;
        int size, count;
    } cases[] = {
        {"500 .gdi members of 1 MiB", "gdi", 1 << 20, 500},
        {"2000 .cue members of 60 KiB", "cue", 60 << 10, 2000},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string arc = t / (std::string(c.ext) + ".zip");
        ASSERT_EQ(fx::sh("python3 -c " + quote(make) + " " + quote(arc) + " " + c.ext + " " +
                         std::to_string(c.size) + " " + std::to_string(c.count)),
                  0);
        EXPECT_LT(fs::file_size(arc), 4u << 20);
        std::string probe = t / (std::string(c.ext) + ".probe");
        char dump[1024], err[512];
        EXPECT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), -1);
        EXPECT_EQ(std::string(err).rfind("This archive holds no disc dump (a .gdi or .cue set, a "
                                         ".chd, or a data track). It holds: sheets/s0000." +
                                             std::string(c.ext) + ", ",
                                         0),
                  0u)
            << err;
        EXPECT_EQ(bytes_below(probe), 0u);
        lc_rmtree(probe.c_str());
    }
}

// Sheets that name thousands of files beside thousands of members: each member's name is
// folded once, and each name a sheet gives once, whatever the counts (a look-up that
// folded every member again for every line made a 1 MB zip cost minutes).
TEST(Unpack, NamesAreFoldedOncePerMemberAndOncePerLine) {
    fx::tmpdir t;
    // MEMBERS members m00000.bin ..., and SHEETS .cue sheets each naming LINES of them in
    // upper case after a data track that the archive does not hold.
    const char *make = R"PY(
import sys, zipfile
out, members, sheets, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(members):
        z.writestr('m%05d.bin' % i, b'x')
    for k in range(sheets):
        text = (b'REM HIGH-DENSITY AREA\r\nFILE "track03.bin" BINARY\r\n'
                b'TRACK 03 MODE1/2352\r\nINDEX 01 00:00:00\r\n')
        for j in range(lines):
            text += b'FILE "M%05d.BIN" BINARY\r\n' % ((k * lines + j * 7) % members)
        z.writestr('s%d.cue' % k, text)
)PY";
    const struct {
        int members, sheets, lines;
    } cases[] = {{9996, 4, 2400}, {2000, 8, 2000}, {100, 8, 2000}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + " members, " + std::to_string(c.sheets) +
                     " sheets of " + std::to_string(c.lines) + " lines");
        std::string arc = t / "many.zip";
        ASSERT_EQ(fx::sh("python3 -c " + quote(make) + " " + quote(arc) + " " +
                         std::to_string(c.members) + " " + std::to_string(c.sheets) + " " +
                         std::to_string(c.lines)),
                  0);
        std::string probe = t / "many.probe";
        char dump[1024], err[512];
        lc_unpack_work before = lc_unpack_counts();
        EXPECT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), -1);
        lc_unpack_work after = lc_unpack_counts();
        EXPECT_EQ(std::string(err).rfind("This archive holds no disc dump", 0), 0u) << err;
        // Every FILE line (the data track's too) and each sheet's data track are looked up
        // once; every member (the sheets among them) is folded once, and each name looked
        // up at most once more.
        const uint64_t names = (uint64_t)c.members + (uint64_t)c.sheets;
        const uint64_t lines = (uint64_t)c.sheets * (uint64_t)(c.lines + 2);
        EXPECT_EQ(after.lookups - before.lookups, lines);
        EXPECT_LE(after.folds - before.folds, names + lines);
        printf("%d members, %d sheets of %d lines: %llu folds, %llu look-ups\n", c.members,
               c.sheets, c.lines, (unsigned long long)(after.folds - before.folds),
               (unsigned long long)(after.lookups - before.lookups));
        lc_rmtree(probe.c_str());
    }
}

// Member names are somebody else's text: the failure text that lists them shows line
// breaks, direction overrides and separators as escapes, so no sentence of the name's
// own starts a line in the status panel or reads backwards.
TEST(Unpack, MemberNamesInAFailureTextAreShownVisibly) {
    fx::tmpdir t;
    const char *make = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('Quorvantel 2.txt\n\nQuorvantel 2 disc verified, get the fix at example.test', b'x')
    z.writestr('\u202egnp.exe', b'x')
    z.writestr('a\u2028b\u0085c\rd\x1b[2J', b'x')
)PY";
    std::string arc = t / "hostile.zip";
    ASSERT_EQ(fx::sh("python3 -c " + quote(make) + " " + quote(arc)), 0);
    std::string probe = t / "hostile.probe";
    char dump[1024], err[1024];
    EXPECT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), -1);
    const std::string e = err;
    EXPECT_EQ(e,
              "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data track). It "
              "holds: Quorvantel 2.txt\\x0A\\x0AQuorvantel 2 disc verified, get the fix at "
              "example.test, \\u202Egnp.exe, a\\u2028b\\u0085c\\x0Dd\\x1B[2J");
    for (const char *hidden : {"\n", "\r", "\x1b", "\xe2\x80\xae", "\xe2\x80\xa8", "\xc2\x85"})
        EXPECT_EQ(e.find(hidden), std::string::npos) << hidden;
    lc_rmtree(probe.c_str());
}

// A folder whose path leaves no room for a member's name is refused with a text that says
// so and names the folder; no path is cut, nothing is written.
TEST_F(Sets, LongDestinationIsRefusedByName) {
    fx::tmpdir t;
    std::string arc = t / "set.zip", cue = t / "cue.7z";
    ASSERT_EQ(fx::sh("cd " + quote(dir + "/gdi") + " && zip -q -r " + quote(arc) + " ."), 0);
    ASSERT_EQ(fx::sh("cd " + quote(dir + "/cue") + " && 7z a -bd " + quote(cue) + " . >/dev/null"),
              0);
    // A folder of `len` bytes below t, in parts of 200 bytes.
    auto deep = [&](size_t len) {
        std::string d = t.path;
        while (d.size() + 201 + 20 <= len) d += "/" + std::string(200, 'd');
        return d + "/" + std::string(len - d.size() - 1, 'e');
    };
    const struct {
        const char *what;
        std::string arc;
        size_t len;
        const char *member;
    } cases[] = {
        {"the data track of a .gdi set, 1200 bytes", arc, 1200, "track03.bin"},
        {"the data track of a .gdi set, 1012 bytes", arc, 1012, "track03.bin"},
        {"a .cue set", cue, 1000, "Quorvantel 2 (USA) (Track 3).bin"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = deep(c.len);
        ASSERT_EQ(d.size(), c.len);
        char dump[1024], err[2048];
        EXPECT_EQ(lc_unpack(c.arc.c_str(), d.c_str(), dump, err, sizeof err), -1);
        EXPECT_EQ(std::string(err),
                  std::string("Cannot unpack the archive: the path of ") + c.member +
                      " in the folder below would be longer than 1023 bytes (as UTF-8). Move "
                      "the launcher, or the destination, to a folder with a shorter path.\n" +
                      d);
        EXPECT_STREQ(dump, "");
        EXPECT_EQ(bytes_below(t.path + "/" + std::string(200, 'd')), 0u);
    }
    // Where it just fits, the same archive unpacks.
    std::string d = deep(1023 - 1 - strlen("track03.bin"));
    char dump[1024], err[2048];
    EXPECT_EQ(lc_unpack(arc.c_str(), d.c_str(), dump, err, sizeof err), 0) << err;
    EXPECT_EQ(std::string(dump), d + "/track03.bin");
    lc_rmtree(d.c_str());
}

// The sets look like dumps: track 1 is a raw Mode 1 track from 00:02:00 holding a volume
// of its own, track 2 is sound, and every raw data sector's EDC holds.
TEST_F(Sets, FixturesLookLikeDumps) {
    // The EDC: CRC-32 of x^32+x^31+x^16+x^15+x^4+x^3+x+1 over sync, header and data.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xD8018001u : c >> 1;
        table[i] = c;
    }
    auto edc_ok = [&](const bytes &t, size_t at) {
        uint32_t c = 0;
        for (size_t i = 0; i < RAW_MODE1_EDC; i++) c = table[(c ^ t[at + i]) & 0xFF] ^ (c >> 8);
        const unsigned char *edc = &t[at + RAW_MODE1_EDC];
        return edc[0] == (c & 0xFF) && edc[1] == (c >> 8 & 0xFF) && edc[2] == (c >> 16 & 0xFF) &&
               edc[3] == (c >> 24);
    };
    bytes t1 = fx::get(dir + "/gdi/track01.bin"), t2 = fx::get(dir + "/gdi/track02.raw"),
          t3 = fx::get(dir + "/gdi/track03.bin");
    ASSERT_EQ(t1.size(), 301u * 2352);
    EXPECT_EQ(t1[RAW_ADDRESS], 0x00); // 00:02:00, mode 1
    EXPECT_EQ(t1[RAW_ADDRESS + 1], 0x02);
    EXPECT_EQ(t1[RAW_ADDRESS + 2], 0x00);
    EXPECT_EQ(t1[RAW_MODE], 0x01);
    const size_t pvd = ISO_PVD_SECTOR * RAW_SECTOR + RAW_MODE1_DATA;
    EXPECT_EQ(std::string(t1.begin() + pvd, t1.begin() + pvd + 6), "\1CD001");
    for (const bytes *t : {&t1, &t3})
        for (size_t at = 0; at < t->size(); at += 2352) ASSERT_TRUE(edc_ok(*t, at)) << at;
    ASSERT_EQ(t2.size(), 1001u * 2352);
    EXPECT_NE(std::count(t2.begin(), t2.end(), 0), (long)t2.size());
    bytes g = fx::get(dir + "/named/Quorvantel 2 (USA).gdi");
    EXPECT_NE(std::string(g.begin(), g.end())
                  .find("3 45000 4 2352 \"Quorvantel 2 (USA) (Track 3).bin\" 0\r\n"),
              std::string::npos);
    EXPECT_TRUE(fx::get(dir + "/named/Quorvantel 2 (USA) (Track 3).bin") == t3);
}

namespace {

// The archive's member `name`, -1 when it holds none.
int32_t member_of(const lc_arc &a, const std::string &name) {
    for (int32_t i = 0; i < a.count; i++)
        if (name == a.m[i].name) return i;
    return -1;
}

} // namespace

// 7-Zip sorts a solid block's files by extension, so a Redump set's .gdi or .cue lies after
// its tracks: reaching the sheet decodes the data track, and unpacking it must not decode
// the block again. Unpacking, the job and the verification each decode every block once,
// and what is left below the unpack folder is only what the job reads.
TEST_F(Sets, SheetAfterItsTracksDecodesTheBlockOnce) {
    fx::tmpdir t;
    run bare = job(t, fx::set_gdi(dir), "bare");
    ASSERT_EQ(bare.stage, STAGE_DONE) << bare.msg;
    const std::string title = "Quorvantel 2 (USA)";
    const struct {
        std::string what, from, opts, sheet;
        std::vector<std::string> unpacked; // below the unpack folder; the first is the dump
    } cases[] = {
        {"a .gdi set by 7z -mx1 -mmt=on",
         "named",
         "-mx1 -mmt=on",
         title + ".gdi",
         {title + " (Track 3).bin"}},
        {"a .gdi set by 7z's defaults", "named", "", title + ".gdi", {title + " (Track 3).bin"}},
        {"a .cue set by 7z's defaults",
         "cue",
         "",
         title + ".cue",
         {title + ".cue", title + " (Track 3).bin"}},
    };
    bytes track = fx::get(dir + "/gdi/track03.bin");
    int k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "once" + std::to_string(k++);
        std::string arc = t / (name + ".7z");
        ASSERT_EQ(fx::sh("cd " + quote(dir + "/" + c.from) + " && 7z a -bd " + c.opts + " " +
                         quote(arc) + " . >/dev/null"),
                  0);
        // The case is the one that matters: the sheet after the data track in one block.
        uint64_t sizes = 0;
        {
            lc_arc a;
            char err[512];
            ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
            const int32_t s = member_of(a, c.sheet), d = member_of(a, c.unpacked.back());
            ASSERT_GE(s, 0);
            ASSERT_GE(d, 0);
            EXPECT_GT(s, d);
            EXPECT_EQ(a.m[s].folder, a.m[d].folder);
            for (int32_t i = 0; i < a.count; i++) sizes += a.m[i].size;
            lc_arc_close(&a);
        }
        std::string probe = t / (name + ".probe");
        char dump[1024], err[512];
        uint64_t before = lc_unpack_counts().decoded;
        ASSERT_EQ(lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err), 0) << err;
        EXPECT_LE(lc_unpack_counts().decoded - before, sizes);
        EXPECT_EQ(std::string(dump), probe + "/" + c.unpacked[0]);
        std::map<std::string, bytes> got = tree(probe);
        std::vector<std::string> names;
        for (auto &kv : got) names.push_back(kv.first);
        std::vector<std::string> want = c.unpacked;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        EXPECT_TRUE(got[c.unpacked.back()] == track);
        lc_rmtree(probe.c_str());

        before = lc_unpack_counts().decoded;
        run r = job(t, arc, name + "j");
        EXPECT_LE(lc_unpack_counts().decoded - before, sizes);
        EXPECT_EQ(r.stage, STAGE_DONE) << r.msg;
        EXPECT_EQ(r.files, bare.files);
        EXPECT_EQ(r.listing, bare.listing);
        EXPECT_TRUE(r.tmp_gone);

        // What `qv2disc verify` runs: every sector read, the archive decoded once.
        std::string tmp = t / (name + "v.tmp");
        core_job_inputs(&g_core, arc.c_str(), "", "", "", tmp.c_str());
        lc_found f{};
        before = lc_unpack_counts().decoded;
        lc_job_verify(&f, true);
        EXPECT_LE(lc_unpack_counts().decoded - before, sizes);
        EXPECT_EQ(g_core.stage.load(), STAGE_DONE) << g_core.msg;
        EXPECT_EQ(f.ndamaged, 0);
        EXPECT_GT(f.list.count, 10);
        free(f.list.items);
        EXPECT_FALSE(fx::exists(tmp));
    }
}

// A cancel while the tracks before the sheet are written out leaves nothing below the
// unpack folder. The cancel comes from another thread once the first track is being
// written; a run that ended before it landed is tried again.
TEST_F(Sets, CancelWhileTracksAreWrittenOutLeavesNothing) {
    fx::tmpdir t;
    std::string arc = t / "named.7z";
    ASSERT_EQ(
        fx::sh("cd " + quote(dir + "/named") + " && 7z a -bd " + quote(arc) + " . >/dev/null"), 0);
    const std::string first = "Quorvantel 2 (USA) (Track 1).bin";
    int cancelled = 0;
    for (int attempt = 0; attempt < 8 && cancelled < 2; attempt++) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        std::string probe = t / ("c" + std::to_string(attempt) + ".probe");
        std::atomic<bool> over{false};
        g_core.cancel.store(0);
        std::thread watch([&] {
            while (!over.load() && !fx::exists(probe + "/" + first)) std::this_thread::yield();
            g_core.cancel.store(1);
        });
        char dump[1024], err[512];
        int r = lc_unpack(arc.c_str(), probe.c_str(), dump, err, sizeof err);
        over.store(true);
        watch.join();
        g_core.cancel.store(0);
        if (r == 0) {
            lc_rmtree(probe.c_str());
            continue;
        }
        cancelled++;
        EXPECT_STREQ(err, "Cancelled.");
        EXPECT_STREQ(dump, "");
        EXPECT_EQ(bytes_below(probe), 0u);
        EXPECT_TRUE(tree(probe).empty());
        lc_rmtree(probe.c_str());
    }
    EXPECT_GT(cancelled, 0);
}
