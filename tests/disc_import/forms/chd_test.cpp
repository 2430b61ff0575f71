// CHD discs: the sample disc as a .gdi set, an archival .cue set and CHDs that chdman made
// from both (every codec the reader takes, two hunk sizes, raw and 2048-byte sectors, a
// pregap before the data track) all give the same disc; where the data track lies in each
// CHD; and every damaged, cut or unsuitable CHD ends with its own text.
#include "disc_import/forms/chd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cores.h"
#include "disc_import/disc.h"
#include "disc_import/forms/chd_format.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/iso9660.h"
#include "disc_import/texts.h"
#include "disc_import/walk.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

namespace fs = std::filesystem;
using fx::bytes;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);
const std::string QV2DISC = std::string(QV2_QV2DISC);

// Set A: the raw track with real parity, so the CD codecs store its sectors without it.
const std::vector<fx::chdspec> A_CHDS = {
    {"gdi-cdzl-4", "gdi", "-c cdzl -hs 9792"},
    {"gdi-cdlz-30", "gdi", "-c cdlz -hs 73440"},
    {"gdi-default", "gdi", ""},
    {"cue-cdzl-30", "cue", "-c cdzl -hs 73440"},
    {"cue-cdlz-4", "cue", "-c cdlz -hs 9792"},
    {"cue-default-4", "cue", "-hs 9792"},
    {"gdi-none", "gdi", "-c none"},
    {"gdi-zlib-lzma", "gdi", "-c zlib,lzma"},
};
// Set B: 2048-byte sectors, the .cue with 150 sectors before the data track's INDEX 01.
const std::vector<fx::chdspec> B_CHDS = {
    {"b-gdi", "gdi", "-c cdzl"},
    {"b-cue", "cue", "-c cdzl,cdlz -hs 9792"},
};
// ... and one that the reader refuses: the data track in FLAC hunks.
const std::vector<fx::chdspec> B_MORE = {{"b-flac", "gdi", "-c cdfl"}};

// Files below `root` by relative path.
std::map<std::string, bytes> tree(const std::string &root) {
    std::map<std::string, bytes> m;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) m[fs::relative(e.path(), root).string()] = fx::get(e.path());
    return m;
}

// Every file and folder below `root`, relative.
std::set<std::string> names(const std::string &root) {
    std::set<std::string> s;
    for (auto &e : fs::recursive_directory_iterator(root))
        s.insert(fs::relative(e.path(), root).string());
    return s;
}

struct extracted {
    int stage;
    std::string msg;
    std::map<std::string, bytes> files;
    std::string listing;
};

// The job on `src`; a .gdi resolved first, as its callers do.
extracted extract(std::string src) {
    if (is_gdi(src.c_str())) {
        char track[1024];
        const char *err = nullptr;
        EXPECT_EQ(lc_gdi_resolve(src.c_str(), track, &err), 0);
        src = track;
    }
    fx::tmpdir t;
    fs::create_directories(t / "out");
    extracted x;
    x.stage = fx::run_job(src, t / "disc", t / "out/list.txt");
    x.msg = g_core.msg;
    x.files = tree(t / "disc");
    bytes l = fx::get(t / "out/list.txt");
    x.listing.assign(l.begin(), l.end());
    return x;
}

// A CHD opened directly, closed at the end of the scope.
struct opened {
    FILE *fp = nullptr;
    lc_chd *c = nullptr;
    char err[400] = "";
    int r = -1;
    explicit opened(const std::string &path) {
        fp = fopen(path.c_str(), "rb");
        if (fp) r = lc_chd_open(fp, &c, err, sizeof err);
    }
    ~opened() {
        lc_chd_close(c);
        if (fp) fclose(fp);
    }
    lc_chd_info info() const {
        lc_chd_info i{};
        lc_chd_facts(c, &i);
        return i;
    }
};

uint64_t be(const bytes &b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | b[at + i];
    return v;
}
void put_be(bytes &b, size_t at, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; i--, v >>= 8) b[at + i] = (unsigned char)v;
}
// Replaces `from` by `to` (same length) in the file's bytes.
bool patch(bytes &b, const std::string &from, const std::string &to) {
    auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
    if (it == b.end() || from.size() != to.size()) return false;
    std::copy(to.begin(), to.end(), it);
    return true;
}

class ChdSets : public ::testing::Test {
  protected:
    static std::string a, b, sample, broken;
    // The sample disc and both sets, kept between the suite's test programs and shared by
    // the build configurations: the key is the sample disc's bytes, not its generator's,
    // which differs in every configuration. A set that cannot be made fails every test of
    // the suite (a failed assertion here would only mark them skipped).
    static void SetUpTestSuite() {
        fx::tmpdir t;
        std::string s = t / "sample";
        if (fx::sh(fx::quote(SAMPLEDISC) + " " + fx::quote(s) + " --ecc --tree " +
                   fx::quote(s + "/tree") + " >/dev/null") != 0) {
            broken = "the sample disc could not be made";
            return;
        }
        std::string spec;
        for (auto *set : {&A_CHDS, &B_CHDS, &B_MORE})
            for (const fx::chdspec &c : *set) spec += c.name + c.from + c.args + ";";
        std::string key =
            fx::inputs_key({s + "/track03.bin", s + "/2048/track03.bin",
                            std::string(QV2_SOURCE_DIR) + "/tests/support/discset.sh"},
                           spec + fx::sh_out("chdman 2>&1 | head -1"));
        std::string dir = fx::cached("chdsets", key, [&s](const std::string &d) {
            std::vector<fx::chdspec> b_all = B_CHDS;
            b_all.insert(b_all.end(), B_MORE.begin(), B_MORE.end());
            std::error_code ec;
            fs::copy(s, d + "/sample", fs::copy_options::recursive, ec);
            return !ec && fx::discset(d + "/sample/track03.bin", d + "/set a", A_CHDS) == 0 &&
                   fx::discset(d + "/sample/2048/track03.bin", d + "/set b", b_all,
                               "--2048 --pregap 150") == 0;
        });
        if (dir.empty()) broken = "the disc sets could not be made (chdman from mame-tools?)";
        sample = dir + "/sample";
        a = dir + "/set a";
        b = dir + "/set b";
    }
    void SetUp() override {
        ASSERT_EQ(broken, "");
        if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    }
    static bytes user() { return fx::get(sample + "/2048/track03.bin"); }
};
std::string ChdSets::a, ChdSets::b, ChdSets::sample, ChdSets::broken;

} // namespace

// ---------------------------------------------------------------------------------------
// The same disc from every set

TEST_F(ChdSets, EverySetGivesTheSameDisc) {
    extracted ref = extract(fx::set_gdi(a));
    ASSERT_EQ(ref.stage, 3) << ref.msg;
    // The reference is the generator's own tree with the track's system area.
    std::map<std::string, bytes> want = tree(sample + "/tree");
    bytes u = user();
    want["IP.BIN"] = bytes(u.begin(), u.begin() + 32768);
    EXPECT_TRUE(ref.files == want);
    EXPECT_EQ(ref.listing.rfind("VOLUME QUORVANTEL_2 | created 2024010112000000\n", 0), 0u);

    std::vector<std::string> srcs = {fx::set_cue(a), fx::set_gdi(b), fx::set_cue(b)};
    for (auto *set : {&A_CHDS, &B_CHDS})
        for (const fx::chdspec &c : *set)
            srcs.push_back((set == &A_CHDS ? a : b) + "/" + c.name + ".chd");
    for (const std::string &src : srcs) {
        SCOPED_TRACE(src);
        extracted x = extract(src);
        ASSERT_EQ(x.stage, 3) << x.msg;
        EXPECT_TRUE(x.files == ref.files);
        EXPECT_EQ(x.listing, ref.listing);
    }
}

TEST_F(ChdSets, Qv2discListsEverySetAlike) {
    fx::tmpdir t;
    std::string chd = a + "/cue-default-4.chd";
    std::string first;
    for (const std::string &disc :
         {fx::set_gdi(a), fx::set_cue(a), chd, fx::set_gdi(b), fx::set_cue(b)}) {
        SCOPED_TRACE(disc);
        std::string out = fx::sh_out(fx::quote(QV2DISC) + " list " + fx::quote(disc));
        EXPECT_EQ(out.rfind("VOLUME QUORVANTEL_2 | created ", 0), 0u) << out;
        if (first.empty()) first = out;
        EXPECT_EQ(out, first);
    }
    EXPECT_EQ(fx::sh(fx::quote(QV2DISC) + " verify " + fx::quote(chd) + " >/dev/null"), 0);
    EXPECT_EQ(fx::sh(fx::quote(QV2DISC) + " extract " + fx::quote(chd) + " " + fx::quote(t / "x") +
                     " >/dev/null"),
              0);
    EXPECT_EQ(fx::get(t / "x/disc/1ST_READ.BIN"), fx::boot_file());
}

// ---------------------------------------------------------------------------------------
// Where the data track lies. chdman 0.251 gives track 1 of the .gdi (301 sectors, track 2 at
// 451) FRAMES:451 and track 2 FRAMES:44549, from the .cue alike; padded to 4 frames each,
// track 3 starts at CHD frame 452 + 44552 = 45004. Its PREGAP is 0 either way, but from the
// .cue with INDEX 01 at 00:02:00 the 150 pregap sectors lie at the start of track 3, so LBA
// 45000 is CHD frame 45154, found by the descriptor check.

TEST_F(ChdSets, TrackMappingOfEveryChd) {
    bytes u = user();
    uint32_t secs = (uint32_t)(u.size() / 2048);
    for (auto *set : {&A_CHDS, &B_CHDS}) {
        for (const fx::chdspec &c : *set) {
            SCOPED_TRACE(c.name);
            opened o((set == &A_CHDS ? a : b) + "/" + c.name + ".chd");
            ASSERT_EQ(o.r, 0) << o.err;
            lc_chd_info i = o.info();
            bool pregap = c.name == "b-cue";
            EXPECT_EQ(i.track_at, 45004u);
            EXPECT_EQ(i.lba0_at, pregap ? 45154u : 45004u);
            EXPECT_EQ(i.moved, pregap ? 150 : 0);
            EXPECT_EQ(i.pregap, 0);
            EXPECT_EQ(i.pregap_data, 0);
            uint32_t hs = c.args.find("9792") != std::string::npos    ? 9792
                          : c.args.find("73440") != std::string::npos ? 73440
                                                                      : 19584;
            EXPECT_EQ(i.hunkbytes, hs);
            std::string codec =
                c.args.find("-c ") == std::string::npos ? "cdlz" : c.args.substr(3, 4);
            EXPECT_EQ(std::string(i.codecs[0]), codec == "none" ? "" : codec);
            ASSERT_GE(lc_chd_secs(o.c), secs);

            // Every sector as the track file holds it; each hunk decompressed once.
            uint64_t loads = i.loads, fph = hs / CHD_FRAME;
            uint64_t spanned = (i.lba0_at + secs + fph - 1) / fph - i.lba0_at / fph;
            std::vector<unsigned char> buf(64 * 2048);
            for (uint32_t s = 0; s < secs; s += 64) {
                uint32_t n = std::min<uint32_t>(64, secs - s);
                ASSERT_EQ(lc_chd_read(o.c, 45000 + s, n, buf.data()), 0) << s;
                ASSERT_EQ(memcmp(buf.data(), &u[(size_t)s * 2048], (size_t)n * 2048), 0) << s;
            }
            i = o.info();
            EXPECT_LE(i.loads - loads, spanned);
            // Sectors with real parity came without it and were made whole again.
            bool cd = codec == "cdzl" || codec == "cdlz";
            if (set == &A_CHDS && cd)
                EXPECT_GE(i.rebuilt, secs);
            else
                EXPECT_EQ(i.rebuilt, 0u);
            EXPECT_EQ(lc_chd_read(o.c, 44999, 1, buf.data()), -1);
            EXPECT_EQ(lc_chd_read(o.c, 45000 + lc_chd_secs(o.c), 1, buf.data()), -1);
            EXPECT_EQ(lc_chd_read(o.c, 0xFFFFFFFFu, 1, buf.data()), -1);
            EXPECT_EQ(lc_chd_why(o.c), nullptr);
        }
    }
}

// Another writer may place the track a few frames off from where its track list says: the
// descriptor is searched for on both sides, and the job still reads the same disc.
TEST_F(ChdSets, TrackListThatIsOffByAFewFrames) {
    bytes good = fx::get(a + "/gdi-cdzl-4.chd");
    bytes u = user();
    for (auto [frames, moved] : {std::pair{"455", -4}, {"447", 4}, {"443", 8}}) {
        SCOPED_TRACE(frames);
        fx::tmpdir t;
        bytes chd = good;
        ASSERT_TRUE(patch(chd, "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:451",
                          std::string("TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:") + frames));
        // The track list keeps its end within the CHD's frames.
        if (moved < 0) {
            ASSERT_TRUE(patch(chd, "FRAMES:3248", "FRAMES:3244"));
        }
        fx::put(t / "d.chd", chd);
        opened o(t / "d.chd");
        ASSERT_EQ(o.r, 0) << o.err;
        EXPECT_EQ(o.info().moved, moved);
        EXPECT_EQ(o.info().lba0_at, 45004u);
        unsigned char s[2048];
        ASSERT_EQ(lc_chd_read(o.c, 45100, 1, s), 0);
        EXPECT_EQ(memcmp(s, &u[100 * 2048], 2048), 0);
        extracted x = extract(t / "d.chd");
        EXPECT_EQ(x.stage, 3) << x.msg;
    }
}

// ---------------------------------------------------------------------------------------
// Damaged, cut and unsuitable CHDs

TEST_F(ChdSets, EveryBadChdHasItsText) {
    const bytes good = fx::get(a + "/gdi-cdzl-4.chd");
    ASSERT_GT(good.size(), 1000u);
    uint64_t mapoff = be(good, CHD_MAP_OFFSET, 8), metaoff = be(good, CHD_META_OFFSET, 8);
    uint32_t maplen = (uint32_t)be(good, mapoff + CHD_MAP_LENGTH, 4);
    ASSERT_EQ(mapoff + 16 + maplen, good.size()) << "chdman writes the map last";
    const std::string cut = "This CHD is cut short (its %s reaches past the end of the file).";
    const std::string bad = "This CHD is damaged (its %s does not check out).";
    auto with = [](std::string t, const char *what) { return t.replace(t.find("%s"), 2, what); };

    struct kase {
        const char *what;
        bytes chd;
        std::string text;
    };
    std::vector<kase> cases;
    auto add = [&](const char *what, bytes chd, const std::string &text) {
        cases.push_back({what, std::move(chd), text});
    };
    bytes x = good;
    x[0] = 'm';
    add("wrong magic", x, "This .chd file is not a CHD image.");
    add("empty file", bytes{}, "This .chd file is not a CHD image.");
    const bytes u = user();
    add("an ISO image named .chd", bytes(u.begin(), u.begin() + 40000),
        "This .chd file is not a CHD image.");
    add("cut inside the header", bytes(good.begin(), good.begin() + 60), with(cut, "header"));
    add("cut after the magic", bytes(good.begin(), good.begin() + 10), with(cut, "header"));
    x = good;
    put_be(x, CHD_VERSION, 4, 4);
    put_be(x, CHD_LENGTH, 108, 4);
    add("a version 4 header", x,
        "This CHD is of version 4, which the launcher does not read. Make a version 5 CHD of it "
        "with:\nchdman copy -i OLD.chd -o NEW.chd");
    x = good;
    put_be(x, CHD_VERSION, 6, 4);
    add("a newer version", x, "This CHD is of version 6, newer than the launcher reads (5).");
    x = good;
    put_be(x, CHD_LENGTH, 120, 4);
    add("a header length that is not 124", x, with(bad, "header"));
    x = good;
    x[CHD_PARENT_SHA1 + 7] ^= 0x5a;
    add("a parent", x,
        "This CHD holds only the changes to a parent CHD. Make a complete one with:\nchdman copy "
        "-i CHILD.chd -ip PARENT.chd -o FULL.chd");
    x = good;
    put_be(x, CHD_HUNK_BYTES, 4096, 4);
    add("hunks that are not whole frames", x, with(bad, "header"));
    x = good;
    put_be(x, CHD_LOGICAL, 1ull << 40, 8);
    add("a huge logical size", x, with(bad, "header"));
    x = good;
    put_be(x, CHD_MAP_OFFSET, good.size() + 1000, 8);
    add("the map past the end", x, with(cut, "hunk map"));
    add("cut inside the map",
        bytes(good.begin(), good.begin() + (long)(mapoff + CHD_MAP_HEADER + maplen / 2)),
        with(cut, "hunk map"));
    x = good;
    put_be(x, mapoff + CHD_MAP_LENGTH, 0x7fffffff, 4);
    add("a huge map length", x, with(bad, "hunk map"));
    x = good;
    x[mapoff + CHD_MAP_HEADER + maplen / 2] ^= 0x10;
    add("a damaged map", x, with(bad, "hunk map"));
    x = good;
    x[mapoff + CHD_MAP_CRC] ^= 1;
    add("a map CRC that does not match", x, with(bad, "hunk map"));
    {
        // The map moved to the middle of the hunks, and the file cut there.
        uint64_t at = (465 + mapoff) / 2;
        x = bytes(good.begin(), good.begin() + (long)at);
        x.insert(x.end(), good.begin() + (long)mapoff, good.end());
        put_be(x, CHD_MAP_OFFSET, at, 8);
        add("cut inside a hunk", x, with(cut, "hunks"));
    }
    x = good;
    put_be(x, CHD_META_OFFSET, 0, 8);
    add("no track list", x, "This CHD has no track list (it was not made by chdman createcd).");
    x = good;
    put_be(x, CHD_META_OFFSET, good.size() - 8, 8);
    add("the track list past the end", x, with(cut, "track list"));
    x = good;
    ASSERT_TRUE(patch(x, "FRAMES:3248", "FRAMES:9248"));
    add("a track past the end of the data", x, with(bad, "track list"));
    x = good;
    ASSERT_TRUE(patch(x, "TRACK:2 ", "TRACK:3 "));
    add("a track twice", x, with(bad, "track list"));
    x = good;
    ASSERT_TRUE(patch(x, "TRACK:3 TYPE:MODE1_RAW", "TRACK:3 TYPE:AUDIO    "));
    add("track 3 of audio", x,
        "This GD-ROM CHD has no data track at disc address 45000 (track 3).");
    x = good;
    ASSERT_TRUE(patch(x, "TRACK:3 TYPE:MODE1_RAW", "TRACK:3 TYPE:MODE2_RAW"));
    add("track 3 of mode 2", x,
        "The data track of this CHD holds sectors of type MODE2_RAW, which the launcher does "
        "not read.");
    x = good;
    // The track list is the file's text: an escape, a next line and an override in it are
    // shown as escapes.
    ASSERT_TRUE(patch(x, "TRACK:3 TYPE:MODE1_RAW", "TRACK:3 TYPE:\x1b[2J\xc2\x85\xe2\x80\xae"));
    add("track 3 of a type written to move the cursor", x,
        "The data track of this CHD holds sectors of type \\x1B[2J\\u0085\\u202E, which the "
        "launcher does not read.");
    x = good;
    ASSERT_TRUE(patch(x, "CHGD", "CHT2"));
    ASSERT_TRUE(patch(x, "CHGD", "CHT2"));
    ASSERT_TRUE(patch(x, "CHGD", "CHT2"));
    add("CD track entries", x,
        "This CHD holds a CD, not a GD-ROM. Make the CHD from the .gdi of Quorvantel 2, or from "
        "its .cue with the REM HIGH-DENSITY AREA line.");
    x = good;
    put_be(x, metaoff + CHD_META_NEXT, metaoff, 8);
    add("a track list that loops", x, with(bad, "track list"));
    x = good;
    put_be(x, CHD_UNIT_BYTES, 512, 4);
    add("a hard disk unit size", x, "This CHD does not hold a CD or GD-ROM image.");

    for (const kase &k : cases) {
        SCOPED_TRACE(k.what);
        fx::tmpdir t;
        fx::put(t / "in/disc.chd", k.chd);
        fs::create_directories(t / "out");
        EXPECT_EQ(fx::run_job(t / "in/disc.chd", t / "out/disc", t / "out/list.txt"), -1);
        EXPECT_EQ(std::string(g_core.msg), k.text);
        // Nothing written anywhere: not in the destination, not beside the CHD.
        EXPECT_EQ(names(t.path), (std::set<std::string>{"in", "in/disc.chd", "out"}));
        EXPECT_EQ(g_core.total.load(), 0);
    }
}

// A hunk whose stored bytes changed fails its CRC-16: a read error in the middle of the
// copy, with every file before it whole and listed.
// A hunk whose bytes no longer match its CRC: the copy stops there with the damaged text,
// naming the hunk's first disc address and the file, like a raw sector's EDC.
TEST_F(ChdSets, CorruptHunkIsDamage) {
    extracted ref = extract(fx::set_gdi(a));
    ASSERT_EQ(ref.stage, 3) << ref.msg;
    std::string big = "DATA/SUB/DEEP/LARGE1.BIN";
    size_t at = ref.listing.find(" " + big + "\n");
    ASSERT_NE(at, std::string::npos);
    uint32_t lba = (uint32_t)std::stoul(ref.listing.substr(ref.listing.rfind('\n', at) + 1, 7));
    bytes chd = fx::get(a + "/gdi-cdzl-4.chd");
    uint64_t off = 0;
    uint32_t len = 0, first = 0;
    {
        opened o(a + "/gdi-cdzl-4.chd");
        ASSERT_EQ(o.r, 0) << o.err;
        ASSERT_EQ(lc_chd_hunk_place(o.c, lba + 700, &off, &len), 0);
        lc_chd_info info;
        lc_chd_facts(o.c, &info);
        uint32_t fph = info.hunkbytes / CHD_FRAME;
        uint64_t f = info.lba0_at + (lba + 700 - 45000);
        first = (uint32_t)(45000 + (f - f % fph - info.lba0_at));
    }
    ASSERT_GT(len, 100u);
    chd[off + len / 2] ^= 0x01;

    fx::tmpdir t;
    fx::put(t / "in/disc.chd", chd);
    fs::create_directories(t / "out");
    EXPECT_EQ(fx::run_job(t / "in/disc.chd", t / "out/disc", t / "out/list.txt"), -1);
    EXPECT_EQ(std::string(g_core.msg), damaged_text(first, "in " + big));
    EXPECT_STREQ(g_core.why, "damaged");
    bytes l = fx::get(t / "out/list.txt");
    std::string listing(l.begin(), l.end());
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(listing, ref.listing.substr(0, listing.size()));
    EXPECT_EQ(listing.find(big), std::string::npos);
    std::map<std::string, bytes> got = tree(t / "out/disc");
    for (auto &[path, data] : got) {
        if (path == big) {
            const bytes &whole = ref.files[big];
            EXPECT_EQ(data.size() % 131072, 0u);
            EXPECT_LE(data.size(), 700u * 2048);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), whole.begin()));
        } else {
            EXPECT_EQ(data, ref.files[path]) << path;
        }
    }
    EXPECT_TRUE(got.count(big));
    for (const std::string &n : names(t.path))
        EXPECT_TRUE(n.rfind("in", 0) == 0 || n.rfind("out", 0) == 0) << n;
}

// The workers ahead of the reader against one core (the thread held to one CPU, so the
// reader decodes alone): every CHD of both sets gives the same sectors and decompresses
// each hunk once either way, and a CHD with two damaged hunks fails at the first of them,
// named alike; a reader closed while its workers run leaves nothing running.
namespace {

struct whole {
    lc_read_ret r = LC_READ_OK;
    uint32_t at = 0, bad = 0;
    bytes data;
    uint64_t loads = 0, ahead = 0;
};

// Every sector of the track, in reads of 16; on one core when `one`.
whole read_track(const std::string &path, bool one, uint32_t stop_after = UINT32_MAX) {
    cpu_set_t all, single;
    sched_getaffinity(0, sizeof all, &all);
    if (one) {
        CPU_ZERO(&single);
        for (int i = 0; i < CPU_SETSIZE; i++)
            if (CPU_ISSET(i, &all)) {
                CPU_SET(i, &single);
                break;
            }
        sched_setaffinity(0, sizeof single, &single);
    }
    whole w;
    {
        opened o(path);
        EXPECT_EQ(o.r, 0) << o.err;
        if (o.r == 0) {
            const uint32_t n = lc_chd_secs(o.c);
            unsigned char buf[16 * 2048];
            for (uint32_t s = 0; s < n && s < stop_after; s += 16) {
                const uint32_t k = n - s < 16 ? n - s : 16;
                w.r = lc_chd_read(o.c, 45000 + s, k, buf);
                if (w.r != LC_READ_OK) {
                    w.at = s;
                    if (w.r == LC_DAMAGED) w.bad = lc_chd_bad(o.c);
                    break;
                }
                w.data.insert(w.data.end(), buf, buf + (size_t)k * 2048);
            }
            w.loads = o.info().loads;
            w.ahead = o.info().ahead;
        }
    }
    if (one) sched_setaffinity(0, sizeof all, &all);
    return w;
}

} // namespace

TEST_F(ChdSets, WorkersReadAsOneCoreDoes) {
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core: no workers to compare";
    for (auto *set : {&A_CHDS, &B_CHDS})
        for (const fx::chdspec &c : *set) {
            const std::string path = (set == &A_CHDS ? a : b) + "/" + c.name + ".chd";
            SCOPED_TRACE(path);
            whole many = read_track(path, false), one = read_track(path, true);
            EXPECT_EQ(many.r, LC_READ_OK);
            EXPECT_EQ(one.r, LC_READ_OK);
            EXPECT_TRUE(many.data == one.data);
            EXPECT_EQ(many.loads, one.loads);
            // Uncompressed hunks stay with the reader.
            if (c.args != "-c none") {
                EXPECT_GT(many.ahead, many.loads / 2);
            }
            EXPECT_EQ(one.ahead, 0u);
            EXPECT_GT(many.data.size(), 1000000u);
        }
    // Two damaged hunks, far apart: the first in disc order is the one named.
    bytes chd = fx::get(a + "/gdi-default.chd");
    uint32_t first = 0;
    for (uint32_t lba : {45000u + 900, 45000u + 600}) {
        opened o(a + "/gdi-default.chd");
        ASSERT_EQ(o.r, 0) << o.err;
        uint64_t off = 0;
        uint32_t len = 0;
        ASSERT_EQ(lc_chd_hunk_place(o.c, lba, &off, &len), 0);
        ASSERT_GT(len, 16u);
        chd[off + len / 2] ^= 0x40;
        first = lba;
    }
    fx::tmpdir t;
    fx::put(t / "bad.chd", chd);
    whole many = read_track(t / "bad.chd", false), one = read_track(t / "bad.chd", true);
    EXPECT_EQ(many.r, LC_DAMAGED);
    EXPECT_EQ(one.r, LC_DAMAGED);
    EXPECT_EQ(many.bad, one.bad);
    EXPECT_EQ(many.at, one.at);
    EXPECT_LE(many.bad, first);
    EXPECT_GT(many.bad + 64, first);
    EXPECT_TRUE(many.data == one.data);
    // Closed after a few reads, with the workers running ahead.
    whole cut = read_track(a + "/gdi-cdlz-30.chd", false, 400);
    EXPECT_EQ(cut.r, LC_READ_OK);
    EXPECT_EQ(cut.data.size(), 400u * 2048);
}

// Memory short: no workers start when the system's available memory would not hold their
// window beside what it keeps for the rest, and the reader reads alone, the same sectors
// and loads as with them; a little more memory brings them back.
TEST_F(ChdSets, MemoryShortReadsAlone) {
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core: no workers to compare";
    const std::string path = a + "/gdi-default.chd";
    const whole many = read_track(path, false);
    ASSERT_EQ(many.r, LC_READ_OK);
    ASSERT_GT(many.ahead, 0u);
    const struct {
        uint64_t avail;
        bool workers;
    } cases[] = {{1, false},
                 {LC_MEM_KEEP, false},
                 {LC_MEM_KEEP + (1u << 20), false},
                 {LC_MEM_KEEP + (256u << 20), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.avail);
        lc_mem_avail_cap(c.avail);
        const bool capped = lc_mem_avail() == c.avail;
        const whole w = read_track(path, false);
        lc_mem_avail_cap(0);
        if (!capped) continue; // the machine has less than the case
        EXPECT_EQ(w.r, LC_READ_OK);
        EXPECT_TRUE(w.data == many.data);
        EXPECT_EQ(w.loads, many.loads);
        if (c.workers) {
            EXPECT_GT(w.ahead, 0u);
        } else {
            EXPECT_EQ(w.ahead, 0u);
        }
    }
}

// CHDs that chdman makes of other things: a plain CD, a raw image, and the disc with its
// data in FLAC hunks.
TEST_F(ChdSets, OtherImagesAreRefused) {
    fx::tmpdir t;
    bytes u = user();
    fx::put(t / "cd/disc.bin", fx::to_raw(bytes(u.begin(), u.begin() + 300 * 2048)));
    std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    fx::put(t / "cd/disc.cue", bytes(sheet.begin(), sheet.end()));
    std::string log = " >/dev/null 2>&1";
    ASSERT_EQ(fx::sh("chdman createcd -i " + fx::quote(t / "cd/disc.cue") + " -o " +
                     fx::quote(t / "cd.chd") + log),
              0);
    fx::put(t / "raw.img", fx::pattern(1 << 20, 5));
    ASSERT_EQ(fx::sh("chdman createraw -i " + fx::quote(t / "raw.img") + " -o " +
                     fx::quote(t / "raw.chd") + " -hs 4096 -us 512" + log),
              0);
    fs::copy_file(b + "/b-flac.chd", t / "flac.chd");
    struct {
        std::string chd, text;
    } cases[] = {
        {"cd.chd", "This CHD holds a CD, not a GD-ROM. Make the CHD from the .gdi of Quorvantel "
                   "2, or from its .cue with the REM HIGH-DENSITY AREA line."},
        {"raw.chd", "This CHD does not hold a CD or GD-ROM image."},
        {"flac.chd", "This CHD's data track is compressed with the codec \"cdfl\", which the "
                     "launcher does not read. Recompress it with:\nchdman copy -i IN.chd -o "
                     "OUT.chd -c cdlz,cdzl"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.chd);
        EXPECT_EQ(fx::run_job(t / c.chd, t / "o/disc", t / "o/list.txt"), -1);
        EXPECT_EQ(std::string(g_core.msg), c.text);
        EXPECT_FALSE(fx::exists(t / "o"));
    }
    // The same codec text from the tool, and `chdman copy` as it says mends the CHD.
    std::string err = fx::sh_out(fx::quote(QV2DISC) + " verify " + fx::quote(t / "flac.chd") +
                                 " 2>&1 >/dev/null");
    EXPECT_EQ(err, cases[2].text + "\n");
    ASSERT_EQ(fx::sh("chdman copy -i " + fx::quote(t / "flac.chd") + " -o " +
                     fx::quote(t / "mended.chd") + " -c cdzl" + log),
              0);
    extracted x = extract(t / "mended.chd");
    EXPECT_EQ(x.stage, 3) << x.msg;
    EXPECT_EQ(x.files["1ST_READ.BIN"], fx::boot_file());
}

TEST(Chd, Kind) {
    EXPECT_TRUE(is_chd("disc.chd"));
    EXPECT_TRUE(is_chd("C:\\x\\GAME (USA).CHD"));
    EXPECT_TRUE(is_chd("a.cHd"));
    EXPECT_FALSE(is_chd("chd"));
    EXPECT_FALSE(is_chd("disc.chd.bak"));
    EXPECT_FALSE(is_chd("disc.cue"));
    EXPECT_FALSE(is_chd(""));
}

// ---------------------------------------------------------------------------------------
// CHDs that claim more than they hold

namespace {

uint16_t crc16(const bytes &b) {
    uint16_t c = 0xFFFF;
    for (unsigned char x : b) {
        c ^= (uint16_t)(x << 8);
        for (int k = 0; k < 8; k++) c = (uint16_t)(c & 0x8000 ? c << 1 ^ 0x1021 : c << 1);
    }
    return c;
}

// Bits written first to last, the highest of each value first.
struct bitw {
    bytes b;
    uint64_t n = 0;
    void put(uint64_t v, int k) {
        for (int i = k - 1; i >= 0; i--, n++) {
            if (n % 8 == 0) b.push_back(0);
            if (v >> i & 1) b.back() |= (unsigned char)(0x80 >> (n % 8));
        }
    }
};

// A version 5 CHD as chdman never writes one: a GD-ROM track list whose data track (MODE1,
// 2048-byte sectors) starts at CHD frame 0 and claims `frames` frames; hunks of `fph` frames;
// the sectors of `img` stored once, in as many hunks as they take; every hunk after those a
// repeat of the last stored hunk, by a reference to it in the compressed map (`refs`) or by
// naming its place again in the uncompressed map.
bytes crafted_chd(const bytes &img, uint32_t frames, uint32_t fph, bool refs) {
    const uint32_t hb = fph * CHD_FRAME, hunks = (frames + fph - 1) / fph;
    const uint32_t secs = (uint32_t)((img.size() + 2047) / 2048), stored = (secs + fph - 1) / fph;
    bytes f(CHD_V5_HEADER, 0);
    memcpy(f.data(), CHD_MAGIC, CHD_MAGIC_LEN);
    put_be(f, CHD_LENGTH, CHD_V5_HEADER, 4);
    put_be(f, CHD_VERSION, CHD_V5, 4);
    if (refs) put_be(f, CHD_CODECS, CHD_CODEC_CDZL, 4);
    put_be(f, CHD_LOGICAL, (uint64_t)hunks * hb, 8);
    put_be(f, CHD_META_OFFSET, CHD_V5_HEADER, 8);
    put_be(f, CHD_HUNK_BYTES, hb, 4);
    put_be(f, CHD_UNIT_BYTES, CHD_FRAME, 4);
    for (int t = 1; t <= 3; t++) {
        std::string s = "TRACK:" + std::to_string(t) +
                        " TYPE:MODE1 SUBTYPE:NONE FRAMES:" + std::to_string(t == 3 ? frames : 0) +
                        " PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
        size_t at = f.size();
        f.resize(at + CHD_META_HEADER);
        put_be(f, at + CHD_META_TAG, CHD_META_GDROM, 4);
        f[at + CHD_META_FLAGS] = 1;
        put_be(f, at + CHD_META_LENGTH, s.size() + 1, 3);
        f.insert(f.end(), s.begin(), s.end());
        f.push_back(0);
        if (t < 3) put_be(f, at + CHD_META_NEXT, f.size(), 8);
    }
    // Hunk i lies at (i + 1) * hb: the uncompressed map counts places in whole hunks.
    std::vector<uint16_t> crcs;
    f.resize(hb, 0);
    for (uint32_t h = 0; h < stored; h++) {
        bytes hunk(hb, 0);
        for (uint32_t k = 0; k < fph; k++) {
            size_t s = ((size_t)h * fph + k) * 2048;
            if (s < img.size())
                std::copy(img.begin() + (long)s, img.begin() + (long)std::min(s + 2048, img.size()),
                          hunk.begin() + (long)k * CHD_FRAME);
        }
        crcs.push_back(crc16(hunk));
        f.insert(f.end(), hunk.begin(), hunk.end());
    }
    put_be(f, CHD_MAP_OFFSET, f.size(), 8);
    if (!refs) {
        for (uint32_t h = 0; h < hunks; h++) {
            f.resize(f.size() + CHD_MAP_RAW_ENTRY);
            put_be(f, f.size() - CHD_MAP_RAW_ENTRY, (h < stored ? h : stored - 1) + 1, 4);
        }
        return f;
    }
    // The compressed map: every kind coded in 4 bits, then each hunk's kind, then its
    // fields: the CRC of a stored (uncompressed) hunk, the hunk a reference names.
    const int selfbits = 20, none = CHD_COMP_NONE, self = CHD_COMP_SELF;
    bitw w;
    for (int i = 0; i < CHD_COMP_KINDS; i++) w.put(4, 4);
    for (uint32_t h = 0; h < hunks; h++) w.put(h < stored ? none : self, 4);
    bytes entries;
    for (uint32_t h = 0; h < hunks; h++) {
        bytes e(CHD_MAP_ENTRY, 0);
        e[CHD_ENTRY_KIND] = (unsigned char)(h < stored ? none : self);
        if (h < stored) {
            w.put(crcs[h], 16);
            put_be(e, CHD_ENTRY_LENGTH, hb, 3);
            put_be(e, CHD_ENTRY_OFFSET, (uint64_t)(h + 1) * hb, 6);
            put_be(e, CHD_ENTRY_CRC, crcs[h], 2);
        } else {
            w.put(stored - 1, selfbits);
            put_be(e, CHD_ENTRY_OFFSET, stored - 1, 6);
        }
        entries.insert(entries.end(), e.begin(), e.end());
    }
    bytes mh(CHD_MAP_HEADER, 0);
    put_be(mh, CHD_MAP_LENGTH, w.b.size(), 4);
    put_be(mh, CHD_MAP_START, hb, 6);
    put_be(mh, CHD_MAP_CRC, crc16(entries), 2);
    mh[CHD_MAP_SELF_BITS] = selfbits;
    f.insert(f.end(), mh.begin(), mh.end());
    f.insert(f.end(), w.b.begin(), w.b.end());
    return f;
}

// 2048 bytes of directory records for files, as many as fit.
bytes record_sector(uint32_t lba) {
    bytes s;
    for (int i = 0;; i++) {
        bytes r = fx::rec("F" + std::to_string(1000 + i) + ";1", lba, 1, false);
        if (s.size() + r.size() > 2048) break;
        s.insert(s.end(), r.begin(), r.end());
    }
    s.resize(2048, 0);
    return s;
}

// The image of a small disc with the boot file whose root also names `more` records, and
// after it one hunk of `fph` sectors of `fill`: the hunk that the CHD repeats up to the end
// of its track. `more` is given the LBA where the repeats start.
bytes repeating_disc(uint32_t fph, const bytes &fill,
                     const std::function<std::vector<bytes>(uint32_t)> &more) {
    fx::disc d;
    uint32_t boot = d.add(fx::boot_file());
    std::vector<bytes> recs = {fx::rec("1ST_READ.BIN;1", boot, 262267, false)};
    auto with = more(45000);
    recs.insert(recs.end(), with.begin(), with.end());
    bytes root = fx::dir_extent(recs);
    uint32_t at = d.add(root);
    d.root(at, (uint32_t)root.size());
    size_t secs = d.d.size() / 2048;
    d.d.resize((secs + fph - 1) / fph * fph * 2048, 0);
    for (uint32_t k = 0; k < fph; k++) d.d.insert(d.d.end(), fill.begin(), fill.end());
    uint32_t rep = (uint32_t)(d.d.size() / 2048) + 45000;
    // The same records again, now that the place of the repeats is known.
    recs.resize(1);
    with = more(rep);
    recs.insert(recs.end(), with.begin(), with.end());
    bytes again = fx::dir_extent(recs);
    std::copy(again.begin(), again.end(), d.d.begin() + (long)(at - 45000) * 2048);
    return d.d;
}

// Peak resident memory of `qv2disc verify DISC`, in KiB; its exit status in `*status`.
long verify_peak_kib(const std::string &disc, int *status) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(QV2DISC.c_str(), QV2DISC.c_str(), "verify", disc.c_str(), (char *)nullptr);
        _exit(127);
    }
    struct rusage ru {};
    if (pid < 0 || wait4(pid, status, 0, &ru) != pid) return -1;
    return ru.ru_maxrss;
}

// Bytes of every file below `root`.
uint64_t bytes_below(const std::string &root) {
    uint64_t n = 0;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

} // namespace

// A small CHD whose track list claims a long track, every hunk past a few stored ones a
// repeat of one stored hunk: refused before anything is written, the walk and the job
// bounded by what the file holds, not by the length its track claims.
TEST(ChdClaims, SmallFileLongTrackIsRefused) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    const uint32_t full = GD_HD_SECS, huge = 1u << 24;
    const bytes data = fx::pattern(2048, 9);
    // Files that read the repeated data twice over: two of 1 GiB each from its start.
    auto two_gib = [](uint32_t at) {
        return std::vector<bytes>{fx::rec("BIG1.BIN;1", at, 1u << 30, false),
                                  fx::rec("BIG2.BIN;1", at, 1u << 30, false)};
    };
    // Directories of 64 MiB, each sector of them full of file records.
    auto dirs = [](uint32_t at) {
        std::vector<bytes> r;
        for (uint32_t k = 0; k < 14; k++)
            r.push_back(fx::rec("D" + std::to_string(k), at + k * 32768, 64u << 20, true));
        return r;
    };
    const std::string bad_list = "This CHD is damaged (its track list does not check out).";
    struct kase {
        const char *what;
        uint32_t frames, fph;
        bool refs;
        bytes img;
        std::string text; // the start of the job's text
    } cases[] = {
        {"2^24 frames, references to one hunk", huge, 32, true, repeating_disc(32, data, two_gib),
         bad_list},
        {"2^24 frames, one hunk's place named again", huge, 32, false,
         repeating_disc(32, data, two_gib), bad_list},
        {"2^24 frames, directories on references to one hunk", huge, 32, true,
         repeating_disc(32, record_sector(45000), dirs), bad_list},
        {"a GD-ROM's frames, 2 GiB of files on references to one hunk", full, 8, true,
         repeating_disc(8, data, two_gib), T_FANOUT},
        {"a GD-ROM's frames, 2 GiB of files on one hunk's place named again", full, 8, false,
         repeating_disc(8, data, two_gib), T_FANOUT},
        {"a GD-ROM's frames, directories on references to one hunk", full, 8, true,
         repeating_disc(8, record_sector(45000), dirs), T_WALK},
    };
    for (const kase &k : cases) {
        SCOPED_TRACE(k.what);
        fx::tmpdir t;
        bytes chd = crafted_chd(k.img, k.frames, k.fph, k.refs);
        ASSERT_LT(chd.size(), 3u << 20);
        fx::put(t / "in/disc.chd", chd);
        fs::create_directories(t / "out");
        EXPECT_EQ(fx::run_job(t / "in/disc.chd", t / "out/disc", t / "out/list.txt"), -1);
        EXPECT_EQ(std::string(g_core.msg).rfind(k.text, 0), 0u) << g_core.msg;
        EXPECT_EQ(bytes_below(t / "out"), 0u);
        EXPECT_EQ(g_core.total.load(), 0);

        opened o(t / "in/disc.chd");
        if (k.frames > GD_HD_SECS) {
            EXPECT_EQ(o.r, -1);
            EXPECT_EQ(std::string(o.err), bad_list);
            continue;
        }
        ASSERT_EQ(o.r, 0) << o.err;
        EXPECT_EQ(lc_chd_secs(o.c), GD_HD_SECS);
        // The track holds its image and the one hunk it repeats, and nothing blank.
        lc_disc d{o.fp, 0, 0, 0, o.c};
        uint64_t img = (k.img.size() + 2047) / 2048 * 2048;
        EXPECT_EQ(lc_track_held(&d), img);
        EXPECT_EQ(lc_track_blank(&d), 0u);
        // The walk: whatever it fails on, the list it grew stays within the file's size.
        unsigned char pvd[2048];
        ASSERT_EQ(lc_probe(&d, pvd), 0);
        lc_list l{};
        const unsigned char *root = pvd + PVD_ROOT;
        int r = lc_walk(&d, &l, le32(root + DR_EXTENT), le32(root + DR_SIZE), "", 0);
        EXPECT_EQ(r, k.text == T_WALK ? -1 : 0);
        EXPECT_LE((uint64_t)l.cap * sizeof(lc_ent), chd.size());
        free(l.items);
        // And the tool's whole process stays small.
        int status = 0;
        long kib = verify_peak_kib(t / "in/disc.chd", &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
        EXPECT_GT(kib, 0);
        EXPECT_LT(kib, 256 * 1024);
    }
}

// A real disc's padding: chdman stores a run of empty 2048-byte sectors as one hunk and
// references to it. Such a CHD holds far less than its files, and is extracted whole.
TEST(ChdClaims, RunOfBlankSectorsIsTaken) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    fx::tmpdir t;
    const uint64_t pad = 48u << 20;
    fx::put(t / "tree/1ST_READ.BIN", fx::boot_file());
    fx::put(t / "tree/DATA/SOUND.BIN", fx::pattern(1 << 20, 3));
    fx::put(t / "tree/0PAD.BIN", bytes(pad, 0));
    ASSERT_EQ(fx::mkiso(t / "tree", bytes(32768, 0), t / "track03.iso"), 0);
    ASSERT_EQ(fx::discset(t / "track03.iso", t / "set", {{"pad", "gdi", "-c cdzl"}}, "--2048"), 0);
    std::string chd = t / "set/pad.chd";
    {
        opened o(chd);
        ASSERT_EQ(o.r, 0) << o.err;
        lc_disc d{o.fp, 0, 0, 0, o.c};
        uint64_t held = lc_track_held(&d), blank = lc_track_blank(&d);
        // Held alone would take these files for records repeating the same data.
        EXPECT_LT(2 * held + (16u << 20), pad);
        EXPECT_GE(blank, pad - (2u << 20));
        EXPECT_LE(held + blank, lc_track_secs(&d) * 2048);
    }
    extracted x = extract(chd);
    ASSERT_EQ(x.stage, 3) << x.msg;
    EXPECT_EQ(x.files["0PAD.BIN"], bytes(pad, 0));
    EXPECT_EQ(x.files["1ST_READ.BIN"], fx::boot_file());
    EXPECT_EQ(x.files["DATA/SOUND.BIN"], fx::pattern(1 << 20, 3));
}

// A CHD whose descriptor is not where its track list says: the search over the frames
// around that place decompresses each hunk it spans once, also when every hunk fails its
// CRC (a hunk that fails is not kept, and was once decompressed again for each of its
// frames), and still finds a descriptor that lies in it.
TEST(ChdClaims, DescriptorSearchDecompressesEachHunkOnce) {
    const uint32_t fph = 8, frames = 1200, hb = fph * CHD_FRAME;
    struct kase {
        const char *what;
        int32_t pvd; // the frame of a descriptor, or -1
        bool damage; // every stored hunk but the descriptor's fails its CRC
        int32_t moved;
    } cases[] = {
        {"no descriptor, sound hunks", -1, false, 0},
        {"no descriptor, every hunk damaged", -1, true, 0},
        {"a descriptor 37 frames on, the rest damaged", 16 + 37, true, 37},
        {"a descriptor 290 frames on, the rest damaged", 16 + 290, true, 290},
    };
    for (const kase &k : cases) {
        SCOPED_TRACE(k.what);
        bytes img = fx::pattern((size_t)frames * 2048, 7);
        if (k.pvd >= 0) {
            img[(size_t)k.pvd * 2048 + VD_TYPE] = VD_PRIMARY;
            memcpy(&img[(size_t)k.pvd * 2048 + VD_ID], VD_MAGIC, VD_MAGIC_LEN);
        }
        bytes chd = crafted_chd(img, frames, fph, true);
        if (k.damage)
            for (uint32_t h = 0; h < frames / fph; h++)
                if (k.pvd < 0 || h != (uint32_t)k.pvd / fph) chd[(size_t)(h + 1) * hb + 100] ^= 1;
        fx::tmpdir t;
        fx::put(t / "d.chd", chd);
        opened o(t / "d.chd");
        ASSERT_EQ(o.r, 0) << o.err;
        EXPECT_EQ(o.info().moved, k.moved);
        // The frames searched: the descriptor's place 16 frames in, up to 300 further on
        // (the track starts at frame 0, so nothing lies before it). One more load for the
        // first look at the place the list gives.
        const uint64_t spanned = (16 + 300) / fph - 16 / fph + 1;
        EXPECT_LE(o.info().loads, spanned + 1);
        EXPECT_GE(o.info().loads, k.moved ? (uint64_t)(16 + k.moved) / fph - 16 / fph : spanned);
    }
}
