// The .7z reader: archives made by 7z from a dump-shaped tree come out byte for byte
// (LZMA and LZMA2, solid and not, packed headers or not, copy, empty files and folders);
// a solid block taken in order is decoded once; the archives it must refuse, each with
// its text and nothing written; names that must never become paths.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "core/alloc.h"
#include "core/cores.h"
#include "disc_import/archive/sevenz.h"
#include "disc_import/archive/sevenz_format.h"
#include "support/arcfix.h"

namespace fs = std::filesystem;
using ax::crc_of;
using ax::q;
using fx::bytes;

namespace {

class SevenZ : public ax::suite<SevenZ> {
  public:
    static constexpr const char *folder = "Pacotes Ω";

  protected:
    // 7z a with `opts` over `what` (in the source tree) into `out`.
    static int seven(const std::string &out, const std::string &opts,
                     const std::string &what = ".") {
        return fx::sh("cd " + q(src.dir) + " && 7z a -bd -y " + opts + " " + q(out) + " " + what +
                      " >/dev/null");
    }
};

int32_t index_of(const lc_arc &a, const std::string &name) {
    for (int32_t i = 0; i < a.count; i++)
        if (name == a.m[i].name) return i;
    return -1;
}

} // namespace

TEST_F(SevenZ, EveryMemberComesOutByteIdentical) {
    struct maker {
        const char *label, *opts;
        const char *how;
    };
    const maker makers[] = {
        {"LZMA2 solid, packed header (the default)", "", "LZMA2"},
        {"LZMA2, header not packed", "-mhc=off", "LZMA2"},
        {"LZMA2, header packed", "-mhc=on", "LZMA2"},
        {"LZMA, one block per file", "-m0=lzma -ms=off", "LZMA"},
        {"LZMA solid", "-m0=lzma -ms=on", "LZMA"},
        {"LZMA2, two files per block", "-m0=lzma2 -ms=2f", "LZMA2"},
        {"LZMA2 in parallel chunks, 64 KiB dictionary", "-m0=lzma2:d=64k -mmt=2", "LZMA2"},
        {"LZMA2 -mx=9 (64 MiB dictionary, cut to the block)", "-mx=9", "LZMA2"},
        {"LZMA with lc=4 lp=0 pb=0", "-m0=lzma:lc=4:lp=0:pb=0", "LZMA"},
        {"copy", "-m0=copy", "copy"},
        {"x86 BCJ filter before LZMA2", "-mf=BCJ", "BCJ+LZMA2"},
        {"Delta:4 filter before LZMA2", "-mf=Delta:4", "Delta+LZMA2"},
        {"Delta:4 filter before LZMA, one block per file", "-m0=lzma -mf=Delta:4 -ms=off",
         "Delta+LZMA"},
    };
    for (const maker &mk : makers) {
        SCOPED_TRACE(mk.label);
        std::string dir = fresh("made");
        std::string arc = dir + "/a.7z";
        ASSERT_EQ(seven(arc, mk.opts), 0);
        ax::listing l = ax::list(arc);
        ASSERT_EQ(l.err, "");
        bytes whole = fx::get(arc);
        for (auto &f : src.files) {
            auto it = std::find(l.names.begin(), l.names.end(), f.first);
            ASSERT_NE(it, l.names.end()) << f.first;
            const lc_arc_member &e = l.m[(size_t)(it - l.names.begin())];
            EXPECT_EQ(e.size, f.second.size()) << f.first;
            EXPECT_FALSE(e.dir);
            EXPECT_TRUE(e.safe);
            EXPECT_TRUE(e.usable);
            if (f.second.empty()) {
                EXPECT_EQ(e.folder, -1); // an empty file has no stream
                continue;
            }
            EXPECT_TRUE(e.has_crc);
            EXPECT_EQ(e.crc, crc_of(f.second)) << f.first;
            EXPECT_EQ(l.hows[(size_t)(it - l.names.begin())], mk.how);
            if (std::string(mk.how) == "copy") {
                ASSERT_GE(e.offset, 0);
                EXPECT_TRUE(std::equal(f.second.begin(), f.second.end(), whole.begin() + e.offset));
            } else {
                EXPECT_EQ(e.offset, -1);
            }
        }
        for (auto &d : src.dirs) {
            auto it = std::find(l.names.begin(), l.names.end(), d);
            ASSERT_NE(it, l.names.end()) << d;
            EXPECT_TRUE(l.m[(size_t)(it - l.names.begin())].dir) << d;
        }
        EXPECT_EQ(l.m.size(), src.files.size() + src.dirs.size());
        // The packed sizes of all blocks are at most the archive.
        uint64_t packed = 0;
        for (auto &e : l.m) packed += e.packed;
        EXPECT_GT(packed, 0u);
        EXPECT_LT(packed, whole.size());
        std::string out = dir + "/out";
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), src.files);
        EXPECT_TRUE(fs::is_directory(out + "/emptydir"));
    }
}

// The x86 filter over real machine code (a program of this system's, which is full of
// calls and jumps) and over the noise of a track, where E8 and E9 bytes are only data; the
// Delta filter at the distances 7-Zip offers. Each through the filter in pieces of any
// alignment, byte for byte.
TEST_F(SevenZ, FiltersOverAProgramAndATrack) {
    std::string dir = fresh("filters");
    fs::create_directories(dir + "/in");
    fs::copy_file("/bin/ls", dir + "/in/tool.exe");
    // This test program's own code, a few MiB of it: calls and jumps across every boundary
    // of the filter's pieces.
    bytes self = fx::get("/proc/self/exe");
    self.resize(std::min(self.size(), (size_t)3 << 20));
    fx::put(dir + "/in/big.exe", self);
    fx::put(dir + "/in/track.bin", ax::dumpish(700001, 9));
    const std::map<std::string, bytes> want = ax::files_below(dir + "/in");
    for (const char *opts : {"-mf=BCJ", "-mf=BCJ -m0=copy", "-mf=BCJ -ms=off", "-mf=Delta:1",
                             "-mf=Delta:2", "-mf=Delta:256", "-mf=BCJ -mx=1"}) {
        SCOPED_TRACE(opts);
        std::string arc = dir + "/f.7z", out = dir + "/out";
        fs::remove(arc);
        fs::remove_all(out);
        ASSERT_EQ(fx::sh("cd " + q(dir + "/in") + " && 7z a -bd -y " + opts + " " + q(arc) +
                         " . >/dev/null"),
                  0);
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), want);
    }
}

// A 7-Zip self-extractor: a program with the archive after it, known by the signature
// header whose CRC holds (p7zip's own -sfx writes an ELF program; 7-Zip on Windows an MZ
// one, which the test puts in front itself). A copy block is still read in place, at the
// file's own offsets. Only a program may carry one: other bytes in front are no archive.
TEST_F(SevenZ, SelfExtractors) {
    std::string dir = fresh("sfx");
    std::string plain = dir + "/plain.7z";
    ASSERT_EQ(seven(plain, "-m0=copy"), 0);
    bytes mz = fx::pattern(300000, 4);
    mz[0] = 'M';
    mz[1] = 'Z';
    // The signature's first bytes inside the program, without a valid header after them.
    std::copy(SZ_SIGNATURE, SZ_SIGNATURE + SZ_SIGNATURE_LEN, mz.begin() + 1000);
    auto with = [&](const bytes &front, const std::string &path) {
        bytes b = front, rest = fx::get(plain);
        b.insert(b.end(), rest.begin(), rest.end());
        fx::put(path, b);
    };
    with(mz, dir + "/mz.exe");
    ASSERT_EQ(seven(dir + "/elf.exe", "-sfx -mx1"), 0);
    for (const char *name : {"mz.exe", "elf.exe"}) {
        SCOPED_TRACE(name);
        std::string arc = dir + "/" + name, out = dir + "/out-" + name;
        FILE *fp = fopen(arc.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(lc_arc_kind(fp), LC_ARC_7Z);
        fclose(fp);
        ax::listing l = ax::list(arc);
        ASSERT_EQ(l.err, "");
        bytes whole = fx::get(arc);
        for (size_t i = 0; i < l.m.size(); i++)
            if (l.m[i].offset >= 0) {
                const bytes &f = src.files.at(l.names[i]);
                EXPECT_TRUE(std::equal(f.begin(), f.end(), whole.begin() + l.m[i].offset))
                    << l.names[i];
            }
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), src.files);
    }
    bytes other = mz;
    other[0] = 'X';
    with(other, dir + "/other.bin");
    FILE *fp = fopen((dir + "/other.bin").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(lc_arc_kind(fp), 0);
    fclose(fp);
    EXPECT_EQ(ax::list(dir + "/other.bin").err, ax::T_NOT);
}

// A dictionary is sized by what the block can produce: a 1 MiB block that claims 7-Zip's
// largest dictionary (1536 MiB) is decoded with no allocation past a few MiB.
TEST_F(SevenZ, ClaimedDictionaryCostsOnlyTheBlock) {
    std::string dir = fresh("bigdict");
    const bytes data = ax::dumpish(1u << 20, 77);
    fx::put(dir + "/track03.bin", data);
    std::string arc = dir + "/d.7z", out = dir + "/out";
    ASSERT_EQ(ax::arcfix({"7z-bigdict", arc, dir + "/track03.bin"}), 0);
    EXPECT_LT(fs::file_size(arc), 2u << 20);
    lc_alloc_largest();
    EXPECT_EQ(ax::extract_all(arc, out), "");
    EXPECT_EQ(fx::get(out + "/track03.bin"), data);
    const uint64_t largest = lc_alloc_largest();
    EXPECT_GE(largest, 1u << 20); // the dictionary: the block's size
    EXPECT_LT(largest, 4u << 20);
}

namespace {

// A stream over a file that counts the bytes read through it.
struct counted {
    FILE *fp;
    uint64_t read = 0;
};

FILE *open_counted(const std::string &path, counted *c) {
    c->fp = fopen(path.c_str(), "rb");
    cookie_io_functions_t io{};
    io.read = [](void *p, char *buf, size_t n) -> ssize_t {
        counted *k = (counted *)p;
        size_t got = fread(buf, 1, n, k->fp);
        k->read += got;
        return (ssize_t)got;
    };
    io.seek = [](void *p, off64_t *off, int whence) -> int {
        counted *k = (counted *)p;
        if (fseeko(k->fp, *off, whence) != 0) return -1;
        *off = ftello(k->fp);
        return 0;
    };
    io.close = [](void *p) -> int { return fclose(((counted *)p)->fp); };
    return fopencookie(c, "rb", io);
}

} // namespace

// Members of one solid block taken in order decode the block once: the packed bytes are
// read about once. Taken backwards, each one decodes the block from its start again.
TEST_F(SevenZ, SolidBlockInOrderIsDecodedOnce) {
    std::string dir = fresh("solid");
    std::vector<bytes> parts;
    std::string list;
    for (int i = 0; i < 5; i++) {
        parts.push_back(ax::dumpish(300000, 40 + (uint32_t)i));
        std::string n = "part" + std::to_string(i) + ".bin";
        fx::put(dir + "/" + n, parts.back());
        list += " " + n;
    }
    std::string arc = dir + "/s.7z";
    ASSERT_EQ(
        fx::sh("cd " + q(dir) + " && 7z a -bd -y -ms=on -mhc=off " + q(arc) + list + " >/dev/null"),
        0);
    const uint64_t size = fs::file_size(arc);

    auto run = [&](bool forwards, uint64_t *read) {
        counted c;
        FILE *fp = open_counted(arc, &c);
        ASSERT_NE(fp, nullptr);
        lc_arc a;
        char err[600];
        ASSERT_EQ(lc_arc_open_fp(fp, &a, err, sizeof err), 0) << err;
        ASSERT_EQ(a.count, 5);
        EXPECT_EQ(a.m[0].folder, a.m[4].folder); // one block
        EXPECT_EQ(a.m[1].packed, 0u);            // only the block's first member counts it
        const uint64_t before = c.read;
        for (int k = 0; k < 5; k++) {
            const int i = forwards ? k : 4 - k;
            std::string out = dir + "/out" + std::to_string(i);
            ASSERT_EQ(lc_arc_extract(&a, index_of(a, "part" + std::to_string(i) + ".bin"),
                                     out.c_str(), nullptr, nullptr, err, sizeof err),
                      0)
                << err;
            EXPECT_EQ(fx::get(out), parts[(size_t)i]);
        }
        *read = c.read - before;
        lc_arc_close(&a);
        fclose(fp);
    };
    uint64_t fwd = 0, back = 0;
    run(true, &fwd);
    run(false, &back);
    // The stream's own buffer reads a little ahead after each seek.
    EXPECT_LE(fwd, size * 5 / 4) << "in order";
    EXPECT_GE(back, 2 * size) << "backwards";
}

namespace {

// Keeps the first `want` bytes of a member, then stops it, as the unpacker's look at a
// member's first sectors does.
struct peek {
    bytes got;
    size_t want;
};

int keep(void *ctx, const unsigned char *p, size_t n) {
    peek *k = (peek *)ctx;
    const size_t take = std::min(n, k->want - k->got.size());
    k->got.insert(k->got.end(), p, p + take);
    return k->got.size() < k->want ? 0 : -1;
}

} // namespace

// A thousand small members looked at one after the other, each stopped after its first
// bytes: the decoder goes on from where the last one stopped, so the blocks are decoded at
// most once in all, and every member still shows its own first bytes.
TEST_F(SevenZ, StoppedMembersInOrderDecodeEachBlockOnce) {
    std::string dir = fresh("probe"), tree = dir + "/t";
    fs::create_directories(tree);
    std::map<std::string, bytes> made;
    for (int i = 0; i < 1000; i++) {
        char name[32];
        snprintf(name, sizeof name, "m%04d.bin", i);
        // 1 to about 9 KiB: some members end before the look does, most are cut by it.
        bytes b = ax::dumpish(1 + (size_t)(i * 7919) % 9000, 100 + (uint32_t)i);
        fx::put(tree + "/" + name, b);
        made[name] = b;
    }
    struct how {
        const char *label, *opts;
        size_t want;   // the bytes looked at in each member
        int step;      // every step-th member is looked at
        size_t blocks; // the blocks 7z makes
    };
    const how hows[] = {
        {"one solid block, 4 KiB of each", "-ms=on", 4096, 1, 1},
        {"one solid block, 1 byte of each", "-ms=on", 1, 1, 1},
        {"one solid block, the unpacker's look at every third", "-ms=on", 37657, 3, 1},
        {"LZMA, blocks of 100 members", "-m0=lzma -ms=100f", 2048, 1, 10},
        {"copy, a block per member", "-m0=copy", 100, 2, 1000},
    };
    // One archive for each way of making it.
    std::map<std::string, std::string> arcs;
    for (const how &h : hows) {
        SCOPED_TRACE(h.label);
        std::string &arc = arcs[h.opts];
        if (arc.empty()) {
            arc = dir + "/a" + std::to_string(arcs.size()) + ".7z";
            ASSERT_EQ(fx::sh("cd " + q(tree) + " && 7z a -bd -y " + h.opts + " " + q(arc) +
                             " . >/dev/null"),
                      0);
        }
        lc_arc a;
        char err[600];
        ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
        ASSERT_EQ(a.count, 1000);
        uint64_t total = 0;
        std::set<int32_t> blocks;
        for (int32_t i = 0; i < a.count; i++) {
            total += a.m[i].size;
            blocks.insert(a.m[i].folder);
        }
        EXPECT_EQ(blocks.size(), h.blocks);
        std::atomic<int64_t> done{0};
        for (int32_t i = 0; i < a.count; i += h.step) {
            const bytes &want = made.at(a.m[i].name);
            peek k{{}, h.want};
            const int r = lc_arc_extract_to(&a, i, keep, &k, &done, nullptr, err, sizeof err);
            // A member shorter than the look comes out whole; a longer one is stopped.
            if (want.size() < h.want) {
                ASSERT_EQ(r, 0) << a.m[i].name << ": " << err;
            } else {
                ASSERT_EQ(r, -1) << a.m[i].name;
                ASSERT_EQ(std::string(err), "Write error (disk full?).");
            }
            const size_t n = std::min(want.size(), h.want);
            ASSERT_EQ(k.got, bytes(want.begin(), want.begin() + (long)n)) << a.m[i].name;
        }
        EXPECT_LE(sevenz_made(&a), total);
        EXPECT_LE((uint64_t)done.load(), total);
        // Going back to a member already passed starts its block again, and gets it whole.
        const int32_t first = 0;
        std::string out = dir + "/again.bin";
        ASSERT_EQ(lc_arc_extract(&a, first, out.c_str(), nullptr, nullptr, err, sizeof err), 0)
            << err;
        EXPECT_EQ(fx::get(out), made.at(a.m[first].name));
        lc_arc_close(&a);
    }
    // What the count stands for: taken backwards, every look decodes its block again.
    const std::string arc = arcs.at("-ms=on");
    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
    uint64_t total = 0;
    for (int32_t i = 0; i < a.count; i++) total += a.m[i].size;
    for (int32_t i = a.count - 1; i >= a.count - 20; i--) {
        peek k{{}, 4096};
        lc_arc_extract_to(&a, i, keep, &k, nullptr, nullptr, err, sizeof err);
    }
    EXPECT_GT(sevenz_made(&a), 10 * total);
    lc_arc_close(&a);
}

TEST_F(SevenZ, RefusedArchives) {
    struct bad {
        const char *label;
        std::function<void(const std::string &arc, const std::string &dir)> make;
        const char *member; // null: refused at open
        std::function<std::string(const std::string &arc)> want;
    };
    auto fixed = [](const std::string &t) { return [t](const std::string &) { return t; }; };
    auto made = [](std::string opts, std::string what) {
        return [opts, what](const std::string &arc, const std::string &) {
            ASSERT_EQ(seven(arc, opts, what), 0);
        };
    };
    auto fix = [](std::vector<std::string> args) {
        return [args](const std::string &arc, const std::string &) {
            std::vector<std::string> a = args;
            a.insert(a.begin() + 1, arc);
            ASSERT_EQ(ax::arcfix(a), 0);
        };
    };
    // The tree's default archive (or one made with `opts`), changed by `edit`.
    auto edited = [](std::function<void(bytes &)> edit, std::string opts = "") {
        return [edit, opts](const std::string &arc, const std::string &dir) {
            std::string s = dir + "/orig.7z";
            ASSERT_EQ(seven(s, opts, "track03.bin disc.gdi"), 0);
            bytes b = fx::get(s);
            edit(b);
            fx::put(arc, b);
        };
    };
    const bad cases[] = {
        {"encrypted member (-p)", made("-psecret", "disc.gdi"), "disc.gdi",
         fixed(ax::t_enc("disc.gdi"))},
        {"encrypted header (-p -mhe=on)", made("-psecret -mhe=on", "disc.gdi"), nullptr,
         fixed(ax::T_ENC_ALL)},
        {"BCJ2 filter", made("-mf=BCJ2", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "BCJ2"))},
        {"ARM64 filter", made("-mf=ARM64", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "ARM64"))},
        {"BCJ before PPMd", made("-m0=PPMd -mf=BCJ", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "PPMd"))},
        {"PPMd", made("-m0=PPMd", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "PPMd"))},
        {"BZip2", made("-m0=BZip2", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "BZip2"))},
        {"Deflate", made("-m0=Deflate", "track01.bin"), "track01.bin",
         fixed(ax::t_coder("track01.bin", "Deflate"))},
        {"cut inside the signature header", edited([](bytes &b) { b.resize(20); }), nullptr,
         fixed(ax::T_CUT)},
        {"cut inside the packed streams", edited([](bytes &b) { b.resize(b.size() / 2); }), nullptr,
         fixed(ax::T_CUT)},
        {"cut inside the header", edited([](bytes &b) { b.resize(b.size() - 10); }), nullptr,
         fixed(ax::T_CUT)},
        {"cut inside the unpacked header",
         edited([](bytes &b) { b.resize(b.size() - 10); }, "-mhc=off"), nullptr, fixed(ax::T_CUT)},
        {"signature header CRC wrong", edited([](bytes &b) { b[SZ_NEXT_OFFSET] ^= 1; }), nullptr,
         fixed(ax::T_BAD)},
        {"header CRC wrong", edited([](bytes &b) { b[b.size() - 3] ^= 1; }), nullptr,
         fixed(ax::T_BAD)},
        {"signature, then noise",
         [](const std::string &a, const std::string &) {
             bytes b = fx::pattern(5000, 3);
             std::copy(SZ_SIGNATURE, SZ_SIGNATURE + SZ_SIGNATURE_LEN, b.begin());
             fx::put(a, b);
         },
         nullptr, fixed(ax::T_BAD)},
        {"wrong CRC: copied data changed",
         edited([](bytes &b) { b[SZ_START_HEADER + 5000] ^= 1; }, "-m0=copy"), "track03.bin",
         fixed(ax::T_READ)},
        {"corrupt LZMA2 data",
         edited([](bytes &b) { b[SZ_START_HEADER + 20000] ^= 0x10; }, "-mhc=off"), "track03.bin",
         fixed(ax::T_READ)},
        {"corrupt LZMA data",
         edited([](bytes &b) { b[SZ_START_HEADER + 20000] ^= 0x10; }, "-m0=lzma -mhc=off"),
         "track03.bin", fixed(ax::T_READ)},
        {"no files", fix({"7z-many", "0"}), nullptr, fixed(ax::T_EMPTY)},
        {"signature header only",
         [](const std::string &a, const std::string &) {
             bytes b(SZ_SIGNATURE, SZ_SIGNATURE + SZ_SIGNATURE_LEN);
             b.push_back(0); // version 0.4
             b.push_back(4);
             const bytes start(SZ_START_HEADER - SZ_NEXT_OFFSET, 0);
             const uint32_t c = crc_of(start);
             for (int i = 0; i < 4; i++) b.push_back((unsigned char)(c >> (8 * i)));
             b.insert(b.end(), start.begin(), start.end());
             fx::put(a, b);
         },
         nullptr, fixed(ax::T_EMPTY)},
        {"too many members", fix({"7z-many", "10001"}), nullptr, fixed(ax::T_MANY)},
        {"bomb: 64 MiB of zeros", fix({"7z-bomb"}), "track03.bin",
         [](const std::string &a) {
             return ax::t_bomb("track03.bin", 64ull << 20, fs::file_size(a));
         }},
        // 4 GiB declared, but a dictionary never needs more than its block: 1600 MiB, past
        // the largest 7-Zip writes (the archive is large enough for the bomb rule).
        {"dictionary past the limit", fix({"7z-dict"}), "track03.bin",
         fixed(ax::t_dict("track03.bin", 1600))},
        // A dictionary up to the block's size is taken: junk data then fails as data.
        {"64 MiB dictionary over a 60 MiB block of junk", fix({"7z-dict", "60"}), "track03.bin",
         fixed(ax::T_READ)},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = fresh("bad");
        std::string arc = dir + "/x.7z", out = dir + "/out";
        fs::create_directories(out);
        c.make(arc, dir);
        lc_arc a;
        char err[600] = "";
        const int r = lc_arc_open(arc.c_str(), &a, err, sizeof err);
        if (!c.member) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(std::string(err), c.want(arc));
            continue;
        }
        ASSERT_EQ(r, 0) << err;
        const int32_t i = index_of(a, c.member);
        ASSERT_GE(i, 0);
        std::string path = out + "/" + c.member;
        EXPECT_EQ(lc_arc_extract(&a, i, path.c_str(), nullptr, nullptr, err, sizeof err), -1);
        EXPECT_EQ(std::string(err), c.want(arc));
        EXPECT_TRUE(ax::files_below(out).empty());
        lc_arc_close(&a);
    }
}

TEST_F(SevenZ, MultiVolumeParts) {
    std::string dir = fresh("volumes");
    ASSERT_EQ(seven(dir + "/v.7z", "-v100k", "track03.bin"), 0);
    ASSERT_TRUE(fs::exists(dir + "/v.7z.002"));
    EXPECT_EQ(ax::list(dir + "/v.7z.001").err, ax::T_CUT);
    EXPECT_EQ(ax::list(dir + "/v.7z.002").err, ax::T_NOT);
}

// A cut anywhere ends with a text, never a crash or a hang.
TEST_F(SevenZ, CutAnywhere) {
    std::string dir = fresh("cuts");
    for (const char *opts : {"-mhc=on", "-mhc=off"}) {
        ASSERT_EQ(seven(dir + "/w.7z", opts), 0);
        bytes whole = fx::get(dir + "/w.7z");
        fs::remove(dir + "/w.7z");
        for (size_t k = 1; k < 40; k++) {
            const size_t at = whole.size() * k / 40;
            std::string arc = dir + "/cut.7z";
            fx::put(arc, bytes(whole.begin(), whole.begin() + (long)at));
            std::string e = ax::extract_all(arc, dir + "/out");
            EXPECT_TRUE(e == ax::T_CUT || e == ax::T_BAD) << opts << " " << at << ": " << e;
        }
    }
}

TEST_F(SevenZ, UnsafeNamesAreNeverPaths) {
    std::string dir = fresh("names");
    std::string arc = dir + "/n.7z";
    struct n {
        const char *name;
        bool safe;
    };
    const n names[] = {
        {"../x", false},    {"/abs", false},  {"C:x", false},        {"a/../../y", false},
        {"NUL.bin", false}, {"ok.bin", true}, {"A.BIN", true},       {"a.bin", false},
        {"Ωmega", true},    {"ωMEGA", false}, {"sub/ok2.bin", true}, {"sub/ok2.bin.", false},
    };
    std::vector<std::string> args = {"7z-names", arc};
    for (const n &x : names) args.push_back(x.name);
    ASSERT_EQ(ax::arcfix(args), 0);
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    ASSERT_EQ(l.m.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); i++) {
        EXPECT_EQ(l.names[i], names[i].name);
        EXPECT_EQ((bool)l.m[i].safe, names[i].safe) << names[i].name;
    }
    std::string out = dir + "/out";
    fs::create_directories(out);
    EXPECT_EQ(ax::extract_all(arc, out), "");
    std::map<std::string, bytes> want;
    for (const n &x : names)
        if (x.safe) want[x.name] = bytes(x.name, x.name + strlen(x.name));
    EXPECT_EQ(ax::files_below(out), want);
    std::vector<std::string> beside;
    for (auto &e : fs::directory_iterator(dir)) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"n.7z", "out"}));
    EXPECT_FALSE(fs::exists(root + "/x"));
}

// A block large enough for the LZMA2 workers, as 7-Zip's threads write it (a dictionary
// reset every few hundred KiB at -mx1): plain and behind each filter it comes out byte for
// byte; a cancel inside it leaves no file; damage in the middle of the packed stream is
// "damaged", the same text as on one thread; a cut archive is cut.
TEST_F(SevenZ, LargeBlockOnTheWorkers) {
    std::string dir = fresh("workers");
    fs::create_directories(dir + "/in");
    bytes self = fx::get("/proc/self/exe");
    self.resize(std::min(self.size(), (size_t)3 << 20));
    fx::put(dir + "/in/code.exe", self);
    fx::put(dir + "/in/track.bin", ax::dumpish(20u << 20, 11));
    const std::map<std::string, bytes> want = ax::files_below(dir + "/in");
    for (const char *opts :
         {"-mx=1 -mmt=on", "-mx=1 -mmt=on -mf=BCJ", "-mx=1 -mmt=on -mf=Delta:4"}) {
        SCOPED_TRACE(opts);
        std::string arc = dir + "/w.7z", out = dir + "/out";
        fs::remove(arc);
        fs::remove_all(out);
        ASSERT_EQ(fx::sh("cd " + q(dir + "/in") + " && 7z a -bd -y " + opts + " " + q(arc) +
                         " . >/dev/null"),
                  0);
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), want);
    }
    std::string arc = dir + "/w.7z", path = dir + "/t.bin";
    char err[600];
    {
        lc_arc a;
        ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
        const int32_t t = index_of(a, "track.bin");
        ASSERT_GE(t, 0);
        std::atomic<int> cancel{1};
        EXPECT_EQ(lc_arc_extract(&a, t, path.c_str(), nullptr, &cancel, err, sizeof err), -1);
        EXPECT_EQ(std::string(err), ax::T_CANCEL);
        EXPECT_FALSE(fs::exists(path));
        lc_arc_close(&a);
    }
    // A few bytes of the packed stream changed halfway: the member is damaged, with the
    // text one thread gives (the test's thread held to one CPU: no workers).
    bytes b = fx::get(arc);
    for (size_t k = 0; k < 16; k++) b[b.size() / 2 + k] ^= 0x5A;
    fx::put(dir + "/bad.7z", b);
    auto damaged = [&](bool one) {
        cpu_set_t all, single;
        sched_getaffinity(0, sizeof all, &all);
        if (one) {
            CPU_ZERO(&single);
            for (int c = 0; c < CPU_SETSIZE; c++)
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &single);
                    break;
                }
            sched_setaffinity(0, sizeof single, &single);
        }
        std::string text;
        lc_arc a;
        if (lc_arc_open((dir + "/bad.7z").c_str(), &a, err, sizeof err) == 0) {
            const int32_t t = index_of(a, "track.bin");
            if (t >= 0 &&
                lc_arc_extract(&a, t, path.c_str(), nullptr, nullptr, err, sizeof err) != 0)
                text = err;
            lc_arc_close(&a);
        }
        if (one) sched_setaffinity(0, sizeof all, &all);
        return text;
    };
    const std::string many = damaged(false), one = damaged(true);
    EXPECT_EQ(many, ax::T_READ);
    EXPECT_EQ(many, one);
    EXPECT_FALSE(fs::exists(path));
}

// Runs of four dictionaries each, as 7-Zip's threads write them at -mx5 and above (here a
// 1 MiB dictionary, so 4 MiB runs, longer than a worker's 2 MiB slice): with a scratch
// folder, what the workers make ahead of the member waits in a file there while the block
// is decoded, and the file is gone once the archive is closed; the bytes, a cancel and a
// damaged block come out as without it.
TEST_F(SevenZ, OutputAheadWaitsInTheScratchFolder) {
    if (lc_cores() < 2) GTEST_SKIP() << "one core: no workers";
    std::string dir = fresh("ahead");
    fs::create_directories(dir + "/in");
    fs::create_directories(dir + "/scratch");
    const bytes track = ax::dumpish(20u << 20, 12);
    fx::put(dir + "/in/track.bin", track);
    const std::string arc = dir + "/a.7z", ahead = dir + "/scratch/lzma2-ahead.tmp";
    ASSERT_EQ(fx::sh("cd " + q(dir + "/in") + " && 7z a -bd -y -mx=5 -mmt=on -md=1m " + q(arc) +
                     " . >/dev/null"),
              0);
    struct sink {
        bytes got;
        std::string ahead;
        bool wait;         // the first bytes wait for the ahead file's first slice
        uint64_t seen = 0; // the ahead file's largest size met while the bytes came
    };
    auto put = [](void *ctx, const unsigned char *p, size_t n) {
        sink *k = (sink *)ctx;
        k->got.insert(k->got.end(), p, p + n);
        std::error_code ec;
        // Nothing more is taken until a worker ahead has put a slice there, however the
        // threads are scheduled (a spill that never comes hangs the test).
        while (k->wait && fs::file_size(k->ahead, ec) < (2u << 20)) std::this_thread::yield();
        k->wait = false;
        const uintmax_t sz = fs::file_size(k->ahead, ec);
        if (!ec && sz > k->seen) k->seen = sz;
        return 0;
    };
    char err[600];
    for (int scratch = 0; scratch < 2; scratch++) {
        SCOPED_TRACE(scratch ? "a scratch folder" : "none");
        lc_arc a;
        ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0) << err;
        const std::string keep = dir + "/scratch"; // a.scratch points into it
        a.scratch = scratch ? keep.c_str() : nullptr;
        const int32_t t = index_of(a, "track.bin");
        ASSERT_GE(t, 0);
        sink k;
        k.ahead = ahead;
        k.wait = scratch;
        EXPECT_EQ(lc_arc_extract_to(&a, t, put, &k, nullptr, nullptr, err, sizeof err), 0) << err;
        EXPECT_TRUE(k.got == track);
        if (scratch) {
            // Whole slices of the runs behind the first went there.
            EXPECT_GE(k.seen, 2u << 20);
        } else {
            EXPECT_EQ(k.seen, 0u);
        }
        lc_arc_close(&a);
        EXPECT_FALSE(fs::exists(ahead));
    }
    // Cancelled inside the block, and damaged halfway: the texts without a scratch folder,
    // and nothing left in it.
    bytes b = fx::get(arc);
    for (size_t k = 0; k < 16; k++) b[b.size() / 2 + k] ^= 0x5A;
    fx::put(dir + "/bad.7z", b);
    const std::string keep = dir + "/scratch", path = dir + "/t.bin";
    for (const std::string &src : {arc, dir + "/bad.7z"}) {
        SCOPED_TRACE(src);
        std::string text[2];
        for (int scratch = 0; scratch < 2; scratch++) {
            lc_arc a;
            ASSERT_EQ(lc_arc_open(src.c_str(), &a, err, sizeof err), 0) << err;
            a.scratch = scratch ? keep.c_str() : nullptr;
            std::atomic<int> cancel{src == arc ? 1 : 0};
            EXPECT_EQ(lc_arc_extract(&a, index_of(a, "track.bin"), path.c_str(), nullptr, &cancel,
                                     err, sizeof err),
                      -1);
            text[scratch] = err;
            lc_arc_close(&a);
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(fs::exists(ahead));
        }
        EXPECT_EQ(text[0], src == arc ? ax::T_CANCEL : ax::T_READ);
        EXPECT_EQ(text[1], text[0]);
    }
}

TEST_F(SevenZ, CancelInsideABlockAndCutAfterOpen) {
    std::string dir = fresh("cancel");
    std::string arc = dir + "/c.7z";
    ASSERT_EQ(seven(arc, "-ms=on"), 0);
    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0);
    const int32_t t = index_of(a, "track03.bin");
    ASSERT_GE(t, 0);
    std::string path = dir + "/t.bin";
    // Cancelled while the block is decoded up to the member, or inside it: no file left.
    std::atomic<int> cancel{1};
    EXPECT_EQ(lc_arc_extract(&a, t, path.c_str(), nullptr, &cancel, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_CANCEL);
    EXPECT_FALSE(fs::exists(path));
    // The next extraction starts the block again and gets it right, with the progress.
    cancel = 0;
    std::atomic<int64_t> done{0};
    ASSERT_EQ(lc_arc_extract(&a, t, path.c_str(), &done, &cancel, err, sizeof err), 0) << err;
    EXPECT_EQ(fx::get(path), src.files["track03.bin"]);
    EXPECT_EQ((size_t)done.load(), src.files["track03.bin"].size());
    // An empty file comes out as an empty file.
    const int32_t e = index_of(a, "sub/deep/empty.bin");
    ASSERT_GE(e, 0);
    std::string epath = dir + "/e.bin";
    ASSERT_EQ(lc_arc_extract(&a, e, epath.c_str(), nullptr, nullptr, err, sizeof err), 0);
    EXPECT_TRUE(fs::exists(epath));
    EXPECT_EQ(fs::file_size(epath), 0u);
    // The archive cut after it was opened: the block's bytes end early.
    fs::resize_file(arc, fs::file_size(arc) / 3);
    fs::remove(path);
    EXPECT_EQ(lc_arc_extract(&a, t, path.c_str(), nullptr, nullptr, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_BAD);
    EXPECT_FALSE(fs::exists(path));
    lc_arc_close(&a);
}
