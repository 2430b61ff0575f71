// A damaged dump told apart from another release: raw tracks whose sectors carry their EDC
// (sampledisc --ecc, and genisoimage's image wrapped by sampledisc --wrap --ecc) with one
// byte changed in a copied file, the boot file or the system area; the same with the EDC
// fields zeroed; another release said in the system area's words; what the job found, in
// g_core; and qv2disc verify listing every damaged sector.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sha1.h"
#include "disc_import/iso9660.h"
#include "disc_import/job.h"
#include "disc_import/texts.h"
#include "release.h"
#include "shell/state.h"
#include "support/discfix.h"

namespace fs = std::filesystem;
using fx::bytes;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);
const std::string QV2DISC = std::string(QV2_QV2DISC);

using fx::sha_hex;

// One raw track with its EDC filled, from one writer, and the files on it.
struct track {
    const char *writer;
    bytes raw;
    std::vector<std::string> files; // "%7u %10u %s" lines
};

class Damage : public ::testing::Test {
  protected:
    static fx::tmpdir *tmp;
    static std::vector<track> tracks;
    static std::string tree;

    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        tree = *tmp / "tree";
        std::string s = *tmp / "s";
        ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + s + "' --ecc --tree '" + tree + "' >/dev/null"),
                  0);
        tracks.push_back({"sampledisc --ecc", fx::get(s + "/track03.bin"),
                          fx::isoinfo_files(s + "/2048/track03.bin")});
        // The same tree as genisoimage lays it out, wrapped into raw sectors with their EDC.
        bytes user = fx::get(s + "/2048/track03.bin");
        bytes ip(user.begin(), user.begin() + 32768);
        std::string iso = *tmp / "g.iso", g = *tmp / "g.bin";
        ASSERT_EQ(fx::mkiso(tree, ip, iso), 0);
        ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' --wrap '" + iso + "' '" + g + "' --ecc >/dev/null"),
                  0);
        tracks.push_back(
            {"genisoimage, sampledisc --wrap --ecc", fx::get(g), fx::isoinfo_files(iso)});
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override {
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
    // LBA and size of `path` on track `t`.
    static std::pair<uint32_t, uint32_t> where(const track &t, const std::string &path) {
        for (const std::string &f : t.files)
            if (f.substr(19) == path)
                return {(uint32_t)std::stoul(f.substr(0, 7)),
                        (uint32_t)std::stoul(f.substr(8, 10))};
        ADD_FAILURE() << path << " is not on the disc";
        return {0, 0};
    }
    // The root directory's address, from the descriptor.
    static uint32_t root(const track &t) {
        const unsigned char *r = &t.raw[16 * 2352 + 16 + 156];
        return r[2] | r[3] << 8 | r[4] << 16 | (uint32_t)r[5] << 24;
    }
    // The descriptor's field at `at` (a 32-bit number, little- or big-endian).
    static uint32_t pvd32(const track &t, int at, bool big) {
        const unsigned char *r = &t.raw[16 * 2352 + 16 + at];
        return big ? (uint32_t)r[0] << 24 | r[1] << 16 | r[2] << 8 | r[3]
                   : r[0] | r[1] << 8 | r[2] << 16 | (uint32_t)r[3] << 24;
    }
    static std::string largest(const track &t) {
        std::string best;
        uint32_t size = 0;
        for (const std::string &f : t.files)
            if (std::stoul(f.substr(8, 10)) > size)
                size = (uint32_t)std::stoul(f.substr(8, 10)), best = f.substr(19);
        return best;
    }
};
fx::tmpdir *Damage::tmp;
std::vector<track> Damage::tracks;
std::string Damage::tree;

// One user data byte of the sector at `lba` changed.
void flip(bytes &raw, uint32_t lba, size_t at = 700) {
    raw[(size_t)(lba - 45000) * 2352 + 16 + at] ^= 0x40;
}

std::string listing(const std::string &path) {
    bytes b = fx::get(path);
    return std::string(b.begin(), b.end());
}

} // namespace

// A changed byte in a copied file, in the boot file and in the system area: the damaged
// text naming the sector's address and where it lies, the job never done, and the file that
// holds it never listed as copied.
TEST_F(Damage, AChangedByteIsNamedByAddressAndFile) {
    for (const track &tr : tracks) {
        std::string big = largest(tr);
        auto [big_lba, big_size] = where(tr, big);
        auto [boot_lba, boot_size] = where(tr, "1ST_READ.BIN");
        ASSERT_GT(big_size, 3u * 131072);
        struct {
            const char *what;
            uint32_t lba;
            std::string where;
            size_t at = 700;
        } cases[] = {
            {"a copied file", big_lba + big_size / 2048 / 2 + 1, "in " + big},
            {"the boot file", boot_lba + boot_size / 2048 - 1, "in 1ST_READ.BIN"},
            {"the system area", 45003, "in the system area, IP.BIN"},
            {"the root directory", root(tr), "in a directory"},
            // Bytes nothing reads: the descriptor's reserved end, the set's terminator.
            {"the volume descriptor's unused part", 45016, "in the volume descriptor", 2040},
            {"the descriptor's application use", 45016, "in the volume descriptor", 1000},
            {"the descriptor set's terminator", 45017, "in a volume descriptor", 100},
            {"the type L path table", pvd32(tr, 140, false), "in the path table", 0},
            {"the type M path table", pvd32(tr, 148, true), "in the path table", 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(tr.writer) + ", " + c.what);
            fx::tmpdir t;
            bytes raw = tr.raw;
            flip(raw, c.lba, c.at);
            fx::put(t / "track03.bin", raw);
            EXPECT_EQ(fx::run_job(t / "track03.bin", t / "disc", t / "list.txt"), -1);
            EXPECT_EQ(std::string(g_core.msg), damaged_text(c.lba, c.where));
            EXPECT_STREQ(g_core.why, "damaged");
            EXPECT_STREQ(g_core.form, "raw 2352-byte sectors");
            EXPECT_STREQ(g_core.label, "QUORVANTEL_2");
            std::string l = listing(t / "list.txt");
            EXPECT_EQ(l.find(" " + big + "\n"), std::string::npos) << l;
            if (c.lba >= big_lba) {
                // Found while copying: the files before it are whole, the damaged one not.
                EXPECT_NE(l.find(" 1ST_READ.BIN\n"), std::string::npos) << l;
                EXPECT_LT(fs::file_size(t / ("disc/" + big)), big_size);
                EXPECT_LT(g_core.done.load(), g_core.total.load());
                EXPECT_STREQ(g_core.digest, QV2_RELEASE_SHA1);
            } else {
                // Found while verifying: nothing is written, and the digest is never told.
                EXPECT_FALSE(fx::exists(t / "disc"));
                EXPECT_STREQ(g_core.digest, "");
            }
        }
    }
}

// The EDC fields zeroed, as in an image made from a dump of 2048-byte sectors: nothing is
// checked, so even a changed byte goes through, as it does from a 2048-byte image.
TEST_F(Damage, ZeroedCodesAreNotChecked) {
    for (const track &tr : tracks) {
        SCOPED_TRACE(tr.writer);
        bytes raw = tr.raw;
        for (size_t at = 0; at < raw.size(); at += 2352)
            std::fill(raw.begin() + (long)(at + RAW_MODE1_EDC),
                      raw.begin() + (long)(at + RAW_MODE1_EDC + 4), 0);
        std::string big = largest(tr);
        uint32_t lba = where(tr, big).first + 5;
        flip(raw, lba, 10);
        fx::tmpdir t;
        fx::put(t / "track03.bin", raw);
        ASSERT_EQ(fx::run_job(t / "track03.bin", t / "disc", t / "list.txt"), 3) << g_core.msg;
        EXPECT_STREQ(g_core.why, "");
        bytes got = fx::get(t / ("disc/" + big)), want = fx::get(tree + "/" + big);
        ASSERT_EQ(got.size(), want.size());
        want[(size_t)5 * 2048 + 10] ^= 0x40;
        EXPECT_TRUE(got == want);
    }
}

// An intact dump: what the job found is in the record for a report of the details.
TEST_F(Damage, AnIntactDumpFillsTheRecord) {
    fx::tmpdir t;
    fx::put(t / "track03.bin", tracks[0].raw);
    ASSERT_EQ(fx::run_job(t / "track03.bin", t / "disc", t / "list.txt"), 3) << g_core.msg;
    EXPECT_STREQ(g_core.why, "");
    EXPECT_STREQ(g_core.form, "raw 2352-byte sectors");
    EXPECT_STREQ(g_core.label, "QUORVANTEL_2");
    EXPECT_STREQ(g_core.digest, QV2_RELEASE_SHA1);
    EXPECT_STREQ(g_core.about, "\"QUORVANTEL 2\", product QV2-0001, version V1.004, dated "
                               "2000-11-09, regions J U E");
}

// Another release: the same label, another boot file, and a system area that says another
// region and version. The digest text stays as it is, and what the disc says goes beside it.
TEST_F(Damage, AnotherReleaseSaysWhatItIs) {
    fx::tmpdir t;
    ASSERT_EQ(fx::sh("'" + SAMPLEDISC + "' '" + t.path + "/o' --ecc --other-release --tree '" +
                     t.path + "/tree' >/dev/null"),
              0);
    std::string digest = sha_hex(fx::get(t / "tree/1ST_READ.BIN"));
    ASSERT_NE(digest, QV2_RELEASE_SHA1);
    const std::string says =
        "\"QUORVANTEL 2\", product QV2-0000, version V1.000, dated 2000-06-23, regions J";
    for (const char *dump : {"o/track03.bin", "o/2048/track03.bin"}) {
        SCOPED_TRACE(dump);
        EXPECT_EQ(fx::run_job(t / dump, t / "disc", t / "list.txt"), -1);
        EXPECT_EQ(std::string(g_core.msg),
                  "Disc version differs from the one the recompilation knows (Quorvantel 2 US "
                  "v1.004).\n1ST_READ.BIN: " +
                      digest +
                      "\nThis disc: QUORVANTEL 2, QV2-0000, V1.000, 2000-06-23, regions J");
        EXPECT_STREQ(g_core.why, "digest");
        EXPECT_EQ(std::string(g_core.digest), digest);
        EXPECT_EQ(std::string(g_core.about), says);
        EXPECT_FALSE(fx::exists(t / "disc"));
    }
    // A system area that is no text adds nothing to the digest text.
    bytes raw = fx::get(t / "o/2048/track03.bin");
    std::fill(raw.begin(), raw.begin() + 256, 0x01);
    fx::put(t / "blank.iso", raw);
    EXPECT_EQ(fx::run_job(t / "blank.iso", t / "disc", t / "list.txt"), -1);
    EXPECT_EQ(std::string(g_core.msg),
              "Disc version differs from the one the recompilation knows (Quorvantel 2 US "
              "v1.004).\n1ST_READ.BIN: " +
                  digest);
    EXPECT_STREQ(g_core.about, "");
}

// qv2disc verify reads every sector of every file: each damaged one is listed with its
// address and file, what the system area says is printed, and the exit code is 1.
TEST_F(Damage, VerifyListsEveryDamagedSector) {
    const track &tr = tracks[0];
    std::string big = largest(tr);
    uint32_t big_lba = where(tr, big).first;
    // Two in one file, one in another (the second-largest), none in the boot file.
    std::string other;
    uint32_t osize = 0;
    for (const std::string &f : tr.files) {
        uint32_t s = (uint32_t)std::stoul(f.substr(8, 10));
        if (f.substr(19) != big && s > osize) osize = s, other = f.substr(19);
    }
    uint32_t other_lba = where(tr, other).first;
    std::vector<std::pair<uint32_t, std::string>> bad = {
        {big_lba + 3, big}, {big_lba + 70, big}, {other_lba, other}};
    bytes raw = tr.raw;
    for (auto &b : bad) flip(raw, b.first);
    fx::tmpdir t;
    fx::put(t / "track03.bin", raw);
    std::string cmd = "'" + QV2DISC + "' --why verify '" + t.path + "/track03.bin' 2>&1";
    std::string out = fx::sh_out(cmd + "; echo \"rc=$?\"");
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    for (auto &b : bad) {
        std::string line =
            "Damaged sector at disc address " + std::to_string(b.first) + " in " + b.second + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    EXPECT_NE(out.find("The disc says it is: \"QUORVANTEL 2\""), std::string::npos) << out;
    EXPECT_NE(out.find("3 sectors do not match their checksum"), std::string::npos) << out;
    EXPECT_NE(out.find("why: damaged"), std::string::npos) << out;
    EXPECT_EQ(out.find("OK: "), std::string::npos) << out;
    // The intact track passes.
    fx::put(t / "good.bin", tr.raw);
    out = fx::sh_out("'" + QV2DISC + "' verify '" + t.path + "/good.bin' 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find("OK: "), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}
