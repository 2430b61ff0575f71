// The sample disc generator and the qv2disc command-line tool, run as programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/sha1.h"
#include "release.h"
#include "support/discfix.h"

namespace fs = std::filesystem;
using fx::bytes;

namespace {

// Both program paths come in as macros, and each command line puts them between single quotes, so
// a path with spaces stays one shell word.
const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);
const std::string QV2DISC = std::string(QV2_QV2DISC);

using fx::sha_hex;

// The whole file as one string, so that output and .gdi text can be compared byte for byte, line
// ends included.
std::string text(const std::string &path) {
    bytes b = fx::get(path);
    return std::string(b.begin(), b.end());
}

// Files below `root` by relative path.
std::map<std::string, bytes> tree(const std::string &root) {
    // The map sorts by path, so two trees compare equal whatever order the directories are
    // iterated in. Only regular files enter it: an empty folder makes no difference.
    std::map<std::string, bytes> m;
    for (auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) m[fs::relative(e.path(), root).string()] = fx::get(e.path());
    return m;
}

struct result {
    int rc;
    std::string out, err;
};

// Runs qv2disc with `args` (already quoted for the shell).
result qv2disc(const fx::tmpdir &tmp, const std::string &args) {
    result r;
    // The / of tmpdir binds tighter than +, so each path is joined before the command is put
    // together. Every call overwrites o.txt and e.txt, which is why the result keeps copies of
    // both. With the streams sent to files, the tool is not on a terminal.
    r.rc =
        fx::sh("'" + QV2DISC + "' " + args + " >'" + tmp / "o.txt" + "' 2>'" + tmp / "e.txt" + "'");
    r.out = text(tmp / "o.txt");
    r.err = text(tmp / "e.txt");
    return r;
}

// One generated sample disc (with its plain tree) for the whole suite.
class Sample : public ::testing::Test {
  protected:
    // Static because gtest makes a new fixture object for each test, while the disc is generated
    // once. The tests share it, so they may only read below `dir` and must write to a tmpdir of
    // their own.
    static fx::tmpdir *tmp;
    static std::string dir;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        dir = *tmp / "sample";
        // --tree also writes the disc's files as plain files, which the tests take as the expected
        // contents.
        ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + dir + "' --tree '" + dir + "/tree' >/dev/null"),
                  0);
    }
    static void TearDownTestSuite() { delete tmp; }
};
fx::tmpdir *Sample::tmp;
std::string Sample::dir;

} // namespace

TEST_F(Sample, BootFileIsTheDefaultReleaseDigest) {
    bytes boot = fx::get(dir + "/tree/1ST_READ.BIN");
    ASSERT_EQ(boot.size(), 262267u);
    // The text is 40 characters and a line feed, 41 bytes; the 262226 bytes after it make up the
    // 262267.
    EXPECT_EQ(std::string(boot.begin(), boot.begin() + 41),
              "QV2 SAMPLE DISC BOOT FILE - NOT THE GAME\n");
    // Every 997th byte is checked against the formula itself: for i = 997, 130607 + 3 = 130610,
    // whose low byte is 50. The comparison with fx::boot_file() below then covers the bytes in
    // between.
    for (uint32_t i = 0; i < 262226; i += 997)
        EXPECT_EQ(boot[41 + i], (unsigned char)((i * 131 + (i >> 8)) & 0xff)) << i;
    EXPECT_EQ(boot, fx::boot_file());
    EXPECT_EQ(sha_hex(boot), QV2_SAMPLE_SHA1);
    // sha1sum works the digest out a second time, as a check on sha_hex. Its line goes on with the
    // file name, so only the 40 hex digits are kept.
    EXPECT_EQ(sha_hex(fx::get(dir + "/tree/1ST_READ.BIN")),
              fx::sh_out("sha1sum '" + dir + "/tree/1ST_READ.BIN' | cut -c1-40 | tr -d '\\n'"));
}

TEST_F(Sample, TreeHoldsTheSizesThatMatter) {
    std::map<std::string, bytes> t = tree(dir + "/tree");
    std::vector<size_t> sizes;
    size_t depth = 0;
    for (auto &[path, data] : t) {
        sizes.push_back(data.size());
        // Depth is the number of slashes in the relative path: X/Y/Z/f counts 3, a file three
        // folders down.
        depth = std::max(depth, (size_t)std::count(path.begin(), path.end(), '/'));
    }
    // The sizes lie on and around the edges: nothing at all, one byte, a 2048-byte sector less
    // one, exact and plus one, then 131072 (64 sectors) exact and with one byte in a 65th.
    for (size_t want : {0ul, 1ul, 2047ul, 2048ul, 2049ul, 131072ul, 131073ul})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), want), sizes.end()) << want;
    EXPECT_GE(*std::max_element(sizes.begin(), sizes.end()), 2u * 1048576);
    EXPECT_GE(depth, 3u);
}

TEST_F(Sample, IsoinfoReadsWhatTheWalkReads) {
    std::string img = dir + "/2048/track03.bin";
    // The file system counts its addresses from the start of the disc, so isoinfo has to be told
    // that this image begins at sector 45000.
    std::string d = fx::sh_out("isoinfo -d -N 45000 -i '" + img + "'");
    EXPECT_NE(d.find("Volume id: QUORVANTEL_2\n"), std::string::npos) << d;
    std::vector<std::string> want = fx::isoinfo_files(img);
    // Checked before the release test below, so isoinfo's count is compared with the tree in any
    // build.
    ASSERT_EQ(want.size(), tree(dir + "/tree").size());
    fx::tmpdir t;
    result r = qv2disc(t, "list '" + dir + "/disc.gdi'");
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    ASSERT_EQ(r.rc, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    // The volume line comes first and is no file, so it is taken off before the file lines are
    // collected.
    std::getline(in, line);
    EXPECT_EQ(line, "VOLUME QUORVANTEL_2 | created 2024010112000000");
    std::vector<std::string> got;
    while (std::getline(in, line)) got.push_back(line);
    // Only the set of lines is compared, not the order of the walk; isoinfo_files has to return
    // its lines sorted for this to hold.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

TEST_F(Sample, BothTracksHoldTheSameSectors) {
    bytes raw = fx::get(dir + "/track03.bin"), user = fx::get(dir + "/2048/track03.bin");
    ASSERT_EQ(raw.size() / 2352, user.size() / 2048);
    ASSERT_EQ(raw.size() % 2352, 0u);
    EXPECT_EQ(raw, fx::to_raw(user)); // headers: sync, BCD address, mode 1; zero trailer
    // LBA 45000 is 10:02:00 with the lead-in's 150 sectors.
    EXPECT_EQ(raw[12], 0x10);
    // 45000 + 150 = 45150 sectors, at 75 a second, are 602 seconds: 10 minutes, 2 seconds and no
    // frames. BCD writes the 10 as 0x10, not 0x0a.
    EXPECT_EQ(raw[13], 0x02);
    EXPECT_EQ(raw[14], 0x00);
    EXPECT_EQ(std::string(user.begin(), user.begin() + 22), "QV2 SAMPLE SYSTEM AREA");
    EXPECT_EQ(text(dir + "/disc.gdi"),
              "3\n1     0 4 2352 track01.bin 0\n2   600 0 2352 track02.raw 0\n"
              "3 45000 4 2352 track03.bin 0\n");
    EXPECT_NE(text(dir + "/2048/disc.gdi").find("3 45000 4 2048 track03.bin 0\n"),
              std::string::npos);
}

TEST_F(Sample, SameBytesEveryRun) {
    fx::tmpdir t;
    // Another folder, a later time and no --tree: none of these may change a byte of the tracks.
    ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + t.path + "' >/dev/null"), 0);
    EXPECT_EQ(fx::get(t / "track03.bin"), fx::get(dir + "/track03.bin"));
    EXPECT_EQ(fx::get(t / "2048/track03.bin"), fx::get(dir + "/2048/track03.bin"));
}

TEST_F(Sample, BigOptionAddsFilesForBenchmarks) {
    fx::tmpdir t;
    ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + t.path + "' --big-mb 3 --tree '" + t.path +
                     "/tree' >/dev/null"),
              0);
    std::map<std::string, bytes> m = tree(t / "tree");
    size_t n = 0, sum = 0;
    // rfind from position 0 matches only at the start of the path. The comma keeps both updates
    // under the one if.
    for (auto &[p, b] : m)
        if (p.rfind("BIG/", 0) == 0) n++, sum += b.size();
    EXPECT_GE(n, 200u);
    EXPECT_EQ(sum, 3u * 1048576);
}

TEST_F(Sample, Qv2discExtractsBothFormatsLikeTheTree) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    std::map<std::string, bytes> want = tree(dir + "/tree");
    for (std::string gdi : {dir + "/disc.gdi", dir + "/2048/disc.gdi"}) {
        SCOPED_TRACE(gdi);
        fx::tmpdir t;
        // The destination has a space, a non-ASCII letter and, in the command, a trailing slash,
        // and its folders do not exist yet.
        std::string dest = t / "dest dir/é";
        result r = qv2disc(t, "extract '" + gdi + "' '" + dest + "/'");
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, ""); // no progress line when not on a terminal
        std::map<std::string, bytes> got = tree(dest + "/disc");
        // If IP.BIN is missing, [] gives an empty entry and the comparison below fails. It is
        // erased because the plain tree has no such file.
        bytes ip = got["IP.BIN"];
        got.erase("IP.BIN");
        bytes user = fx::get(dir + "/2048/track03.bin");
        // IP.BIN is the track's first 16 sectors of user data, 16 * 2048 = 32768 bytes, also when
        // the source is the raw track.
        EXPECT_EQ(ip, bytes(user.begin(), user.begin() + 32768));
        EXPECT_TRUE(got == want);
        // list prints exactly the listing that extract wrote.
        result l = qv2disc(t, "list '" + gdi + "'");
        EXPECT_EQ(l.rc, 0);
        EXPECT_EQ(l.out, text(dest + "/out/disc_filelist.txt"));
        result v = qv2disc(t, "verify '" + dir + "/track03.bin'");
        EXPECT_EQ(v.rc, 0) << v.err;
        EXPECT_NE(v.out.find("OK"), std::string::npos);
    }
}

TEST_F(Sample, Qv2discShowsProgressOnATerminal) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    if (fx::sh("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
    fx::tmpdir t;
    // script(1) gives the tool a pseudo-terminal.
    std::string out = fx::sh_out("script -qfec \"'" + QV2DISC + "' extract '" + dir +
                                 "/disc.gdi' '" + t.path + "'\" /dev/null");
    // The first line is drawn before the tool looks at the job, so a line is always there:
    // the verification, or the copy's percentage if the job was already that far.
    bool line = out.find("\rVerifying disc...") != std::string::npos ||
                out.find("%    ") != std::string::npos;
    // Which of the two shows depends on timing, so either will do. Both output streams end up in
    // `out`, since they share the pseudo-terminal.
    EXPECT_TRUE(line) << out;
    EXPECT_NE(out.find(" MB  "), std::string::npos) << out; // the final state stays shown
    // The figure follows from the generator's file sizes: a change to the sample's files changes
    // it too.
    EXPECT_NE(out.find("Extracted 6.3 MB"), std::string::npos) << out;
}

TEST(Qv2disc, ArgumentsAndFailures) {
    fx::tmpdir t;
    result h = qv2disc(t, "--help");
    EXPECT_EQ(h.rc, 0);
    EXPECT_NE(h.out.find("qv2disc extract DISC DEST"), std::string::npos);
    // No command, a missing operand, one too many, an unknown command: each must end with status 1
    // and the usage text on stderr.
    for (const char *bad : {"", "verify", "extract x", "list a b", "unpack x y", "verify a b"}) {
        result r = qv2disc(t, bad);
        EXPECT_EQ(r.rc, 1) << bad;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << bad;
    }
    result r = qv2disc(t, "verify '" + t / "none.bin" + "'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "Could not open:\n" + t / "none.bin" + "\n");
    r = qv2disc(t, "list '" + t / "none.gdi" + "'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "Could not open the .gdi file.\n");
    // The capital extension must still be read as a .gdi, as the error below is about its tracks.
    // The file announces one track and lists none.
    fx::put(t / "x.GDI", bytes{'1', '\n'});
    r = qv2disc(t, "extract '" + t / "x.GDI" + "' '" + t / "d" + "'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "This .gdi has no data track (LBA 45000).\n");
    fx::put(t / "junk.bin", fx::pattern(100000, 1));
    r = qv2disc(t, "extract '" + t / "junk.bin" + "' '" + t / "d" + "'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "This file does not look like the data track of a GD-ROM (track03.bin).\n"
                     "Select the .gdi or the track03.bin of Quorvantel 2.\n");
    EXPECT_EQ(r.out, "");
    // An empty destination would name the root of the file system.
    bool had_out = fx::exists("/out"), had_disc = fx::exists("/disc");
    r = qv2disc(t, "extract '" + t / "junk.bin" + "' ''");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    // The machine may have these folders already, so the test asks that nothing changed, not that
    // they are absent.
    EXPECT_EQ(fx::exists("/out"), had_out);
    EXPECT_EQ(fx::exists("/disc"), had_disc);
}

// A disc with a file that an extraction refuses: verify and list refuse it too, with the
// same text, and list shows the lines an extraction's listing would hold before it.
TEST(Qv2disc, CommandsAgreeOnUnsafeNames) {
    fx::tmpdir t;
    fx::disc d;
    uint32_t boot = d.add(fx::boot_file()), a = d.add(fx::pattern(10, 1));
    // The order of the records matters: A comes before the refused name and C after it, so the
    // listing must hold A and not C. The three share one extent, as only their names count here.
    bytes root = fx::dir_extent({fx::rec("1ST_READ.BIN;1", boot, 262267, false),
                                 fx::rec("A;1", a, 10, false), fx::rec("B\x01X;1", a, 10, false),
                                 fx::rec("C;1", a, 10, false)});
    d.root(d.add(root), (uint32_t)root.size());
    d.save(t / "track03.bin", false);
    // The control byte is shown as the four characters \x01. This local hides the function text(),
    // so the listing below is read with fx::get.
    const std::string text = "Unsafe file name on the disc: B\\x01X\n";
    result v = qv2disc(t, "verify '" + t / "track03.bin" + "'");
    EXPECT_EQ(v.rc, 1);
    EXPECT_EQ(v.err, text);
    EXPECT_EQ(v.out, "");
    result l = qv2disc(t, "list '" + t / "track03.bin" + "'");
    EXPECT_EQ(l.rc, 1);
    EXPECT_EQ(l.err, text);
    result x = qv2disc(t, "extract '" + t / "track03.bin" + "' '" + t / "dest" + "'");
    EXPECT_EQ(x.rc, 1);
    EXPECT_EQ(x.err, text);
    // The refused extraction leaves its listing behind, holding the lines up to the refusal, and
    // list must have printed the same bytes.
    bytes written = fx::get(t / "dest/out/disc_filelist.txt");
    EXPECT_EQ(l.out, std::string(written.begin(), written.end()));
    EXPECT_NE(l.out.find(" A\n"), std::string::npos) << l.out;
    EXPECT_EQ(l.out.find("C\n"), std::string::npos) << l.out;
}
