// The .zip reader: archives made by zip and python's zipfile from a dump-shaped tree come
// out byte for byte (stored, deflate, zip64 records and fields, data descriptors); names in
// UTF-8 and CP437; a member past 4 GiB; the archives it must refuse, each with its text
// and nothing written; names that must never become paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/lc_file.h"
#include "disc_import/archive/zip_format.h"
#include "support/arcfix.h"

namespace fs = std::filesystem;
using ax::crc_of;
using ax::q;
using fx::bytes;

namespace {

std::string text(const std::string &path) {
    bytes b = fx::get(path);
    return std::string(b.begin(), b.end());
}

class Zip : public ax::suite<Zip> {
  public:
    static constexpr const char *folder = "Arquivos Ω";

  protected:
    // The deflate archive of the tree by Info-ZIP.
    static std::string deflated(const std::string &dir) {
        std::string out = dir + "/d.zip";
        EXPECT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -r -X " + q(out) + " ."), 0);
        return out;
    }
};

struct maker {
    const char *label;
    std::function<int(const std::string &out, const std::string &top)> make;
};

const maker makers[] = {
    {"zip deflate",
     [](const std::string &o, const std::string &t) {
         return fx::sh("cd " + q(t) + " && zip -q -r -X " + q(o) + " .");
     }},
    {"zip stored",
     [](const std::string &o, const std::string &t) {
         return fx::sh("cd " + q(t) + " && zip -q -r -X -0 " + q(o) + " .");
     }},
    {"zip zip64 end records",
     [](const std::string &o, const std::string &t) {
         return fx::sh("cd " + q(t) + " && zip -q -r -X -fz " + q(o) + " .");
     }},
    {"python plain",
     [](const std::string &o, const std::string &t) {
         return ax::arcfix({"pyzip", o, t, "plain"});
     }},
    {"python zip64 fields",
     [](const std::string &o, const std::string &t) {
         return ax::arcfix({"pyzip", o, t, "zip64"});
     }},
    {"python data descriptors",
     [](const std::string &o, const std::string &t) {
         return ax::arcfix({"pyzip", o, t, "descriptor"});
     }},
};

} // namespace

TEST_F(Zip, EveryMemberComesOutByteIdentical) {
    for (const maker &mk : makers) {
        SCOPED_TRACE(mk.label);
        std::string dir = fresh("made");
        std::string arc = dir + "/a.zip";
        ASSERT_EQ(mk.make(arc, src.dir), 0);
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
            EXPECT_TRUE(e.has_crc);
            EXPECT_EQ(e.crc, crc_of(f.second)) << f.first;
            // A stored member can be read in place at its offset; a deflated one cannot.
            if (e.method == 0) {
                ASSERT_GE(e.offset, 0) << f.first;
                ASSERT_LE((size_t)e.offset + e.size, whole.size());
                EXPECT_TRUE(std::equal(f.second.begin(), f.second.end(), whole.begin() + e.offset))
                    << f.first;
            } else {
                EXPECT_EQ(e.method, 8u);
                EXPECT_EQ(l.hows[(size_t)(it - l.names.begin())], "deflate");
                EXPECT_EQ(e.offset, -1);
            }
        }
        for (auto &d : src.dirs) {
            auto it = std::find(l.names.begin(), l.names.end(), d);
            ASSERT_NE(it, l.names.end()) << d;
            EXPECT_TRUE(l.m[(size_t)(it - l.names.begin())].dir) << d;
        }
        EXPECT_EQ(l.m.size(), src.files.size() + src.dirs.size());
        std::string out = dir + "/out";
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), src.files);
        EXPECT_TRUE(fs::is_directory(out + "/emptydir"));
    }
}

TEST_F(Zip, StoredArchiveIsReadInPlaceEverywhere) {
    std::string dir = fresh("stored");
    std::string arc = dir + "/s.zip";
    ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -r -X -0 " + q(arc) + " ."), 0);
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    for (auto &e : l.m) {
        if (e.dir) continue;
        EXPECT_EQ(e.method, 0u);
        EXPECT_GE(e.offset, 0);
        EXPECT_EQ(e.packed, e.size);
    }
}

TEST_F(Zip, CodePageAndUnicodeNames) {
    std::string dir = fresh("cp437");
    std::string arc = dir + "/c.zip";
    ASSERT_EQ(ax::arcfix({"cp437", arc}), 0);
    // The expected names come from python's own CP437 codec.
    std::vector<std::string> want;
    std::ifstream in(arc + ".names");
    for (std::string line; std::getline(in, line);) want.push_back(line);
    ASSERT_EQ(want.size(), 7u);
    EXPECT_EQ(want[0], "café.txt");
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    EXPECT_EQ(l.names, want);
    for (auto &e : l.m) EXPECT_TRUE(e.safe);
    std::string out = dir + "/out";
    EXPECT_EQ(ax::extract_all(arc, out), "");
    auto got = ax::files_below(out);
    ASSERT_EQ(got.size(), want.size());
    std::string cafe = text(out + "/café.txt");
    EXPECT_EQ(cafe, "caf\x82.txt"); // each member holds its raw header name
}

TEST_F(Zip, MemberPastFourGiB) {
    std::string dir = fresh("sparse");
    std::string arc = dir + "/big.zip";
    ASSERT_EQ(ax::arcfix({"sparse", arc}), 0);
    // The 4 GiB member is a hole: a file system that fills holes makes this too slow.
    if (std::stoll(fx::sh_out("du -k " + q(arc) + " | cut -f1")) > 100000)
        GTEST_SKIP() << "no sparse files here";
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    ASSERT_EQ(l.names, (std::vector<std::string>{"hole.bin", "tail.bin"}));
    const uint64_t big = (4ull << 30) + (64 << 10);
    EXPECT_EQ(l.m[0].size, big);
    EXPECT_EQ(l.m[0].offset, 58); // 30 + name + zip64 field
    EXPECT_GT((uint64_t)l.m[1].offset, 4ull << 30);

    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0);
    EXPECT_EQ(lc_arc_extract(&a, 1, (dir + "/tail.bin").c_str(), nullptr, nullptr, err, sizeof err),
              0);
    bytes tail(5000);
    for (size_t i = 0; i < tail.size(); i++) tail[i] = (unsigned char)(i * 7 + 3);
    EXPECT_EQ(fx::get(dir + "/tail.bin"), tail);
    // The big one starts right: its first 16 MiB of zeros, then a cancel. (Reading the
    // whole hole costs the page cache 4 GiB of zero pages, about 10 s: not worth it for
    // arithmetic that the sizes above already show is 64-bit.)
    struct count {
        uint64_t n = 0;
        bool zeros = true;
        std::atomic<int> cancel{0};
    } c;
    std::atomic<int64_t> done{0};
    auto sink = [](void *ctx, const unsigned char *p, size_t n) {
        count *k = (count *)ctx;
        for (size_t i = 0; i < n; i += 512) k->zeros = k->zeros && p[i] == 0;
        k->n += n;
        if (k->n >= 16u << 20) k->cancel = 1;
        return 0;
    };
    EXPECT_EQ(lc_arc_extract_to(&a, 0, sink, &c, &done, &c.cancel, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_CANCEL);
    EXPECT_EQ(c.n, 16u << 20);
    EXPECT_TRUE(c.zeros);
    EXPECT_EQ((uint64_t)done.load(), c.n);
    lc_arc_close(&a);
}

// Archives the reader refuses: the text, and nothing left in the output folder.
TEST_F(Zip, RefusedArchives) {
    struct bad {
        const char *label;
        std::function<void(const std::string &arc, const std::string &dir)> make;
        const char *member; // null: refused at open
        std::function<std::string(const std::string &arc)> want;
    };
    auto fixed = [](const std::string &t) { return [t](const std::string &) { return t; }; };
    auto fix = [](std::vector<std::string> args) {
        return [args](const std::string &arc, const std::string &) {
            std::vector<std::string> a = args;
            a.insert(a.begin() + 1, arc);
            ASSERT_EQ(ax::arcfix(a), 0);
        };
    };
    // The tree's deflate archive, changed by `edit`.
    auto edited = [](std::function<void(bytes &)> edit) {
        return [edit](const std::string &arc, const std::string &dir) {
            bytes b = fx::get(deflated(dir));
            edit(b);
            fx::put(arc, b);
        };
    };
    auto find = [](const bytes &b, const std::string &s) {
        return (size_t)(std::search(b.begin(), b.end(), s.begin(), s.end()) - b.begin());
    };
    const bad cases[] = {
        {"not an archive",
         [](const std::string &a, const std::string &) {
             const std::string t = "just some text, long enough to look like a file\n";
             fx::put(a, bytes(t.begin(), t.end()));
         },
         nullptr, fixed(ax::T_NOT)},
        {"empty file", [](const std::string &a, const std::string &) { fx::put(a, {}); }, nullptr,
         fixed(ax::T_NOT)},
        {"archive without members", fix({"names"}), nullptr, fixed(ax::T_EMPTY)},
        {"cut inside the central directory",
         edited([&](bytes &b) { b.resize(find(b, "PK\x01\x02") + ZIP_CEN_PACKED); }), nullptr,
         fixed(ax::T_BAD)},
        {"cut inside a member", edited([](bytes &b) { b.resize(b.size() / 2); }), nullptr,
         fixed(ax::T_BAD)},
        {"member runs past the central directory", edited([&](bytes &b) {
             // The first central entry's packed size made larger than the member's bytes.
             size_t c = find(b, "PK\x01\x02");
             b[c + ZIP_CEN_PACKED + 2] ^= 0x40;
         }),
         nullptr, fixed(ax::T_BAD)},
        {"wrong CRC in a stored member",
         [&](const std::string &a, const std::string &dir) {
             std::string s = dir + "/s.zip";
             ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -X -0 " + q(s) + " track03.bin"), 0);
             bytes b = fx::get(s);
             b[(size_t)ax::list(s).m.at(0).offset + 5000] ^= 1;
             fx::put(a, b);
         },
         "track03.bin", fixed(ax::T_READ)},
        {"corrupt deflate data",
         [&](const std::string &a, const std::string &dir) {
             std::string s = dir + "/s.zip";
             ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -X " + q(s) + " track03.bin"), 0);
             bytes b = fx::get(s);
             const lc_arc_member e = ax::list(s).m.at(0);
             b[e.at + e.packed - 100] ^= 0x10; // near the end: the bytes come out wrong
             fx::put(a, b);
         },
         "track03.bin", fixed(ax::T_READ)},
        {"encrypted (zip -P)",
         [&](const std::string &a, const std::string &) {
             ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -X -P secret " + q(a) + " disc.gdi"),
                       0);
         },
         "disc.gdi", fixed(ax::t_enc("disc.gdi"))},
        {"AES (method 99)", fix({"method", "99"}), "track03.bin", fixed(ax::t_enc("track03.bin"))},
        {"bzip2", fix({"method", "12"}), "track03.bin",
         fixed(ax::t_method("track03.bin", "12 (bzip2)"))},
        {"LZMA", fix({"method", "14"}), "track03.bin",
         fixed(ax::t_method("track03.bin", "14 (LZMA)"))},
        {"zstd", fix({"method", "93"}), "track03.bin",
         fixed(ax::t_method("track03.bin", "93 (zstd)"))},
        {"xz", fix({"method", "95"}), "track03.bin", fixed(ax::t_method("track03.bin", "95 (xz)"))},
        {"unknown method", fix({"method", "77"}), "track03.bin",
         fixed(ax::t_method("track03.bin", "77"))},
        {"multi-disk", fix({"multidisk"}), nullptr, fixed(ax::T_MULTI)},
        {"local header's method differs", fix({"localmethod"}), nullptr, fixed(ax::T_BAD)},
        // Not multi-volume: the end record cannot be followed because the directory is
        // ciphertext.
        {"central directory encrypted", fix({"cdenc"}), nullptr, fixed(ax::T_ENC_ALL)},
        {"members share their bytes", fix({"overlap"}), nullptr, fixed(ax::T_BAD)},
        {"too many members", fix({"many", "10001"}), nullptr, fixed(ax::T_MANY)},
        {"bomb: 1 GiB of zeros", fix({"bomb"}), "track03.bin",
         [](const std::string &a) {
             return ax::t_bomb("track03.bin", 1ull << 30, fs::file_size(a));
         }},
        {"bomb: header lies about the size", fix({"liar"}), "track03.bin",
         fixed(ax::t_over("track03.bin"))},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.label);
        std::string dir = fresh("bad");
        std::string arc = dir + "/x.zip", out = dir + "/out";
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
        int32_t i = 0;
        while (i < a.count && std::string(a.m[i].name) != c.member) i++;
        ASSERT_LT(i, a.count);
        std::string path = out + "/" + c.member;
        std::atomic<int64_t> done{0};
        EXPECT_EQ(lc_arc_extract(&a, i, path.c_str(), &done, nullptr, err, sizeof err), -1);
        EXPECT_EQ(std::string(err), c.want(arc));
        EXPECT_TRUE(ax::files_below(out).empty());
        lc_arc_close(&a);
    }
}

// The first bytes of a file tell its kind; four bytes tell a zip, six a 7z.
TEST(ArcMagic, Table) {
    struct row {
        const char *label;
        std::string head;
        int kind;
    };
    const std::string sz("7z\xBC\xAF\x27\x1C", 6);
    const row rows[] = {
        {"local header", std::string("PK\3\4\x14\0", 6), LC_ARC_ZIP},
        {"end record of an empty zip", std::string("PK\5\6\0\0", 6), LC_ARC_ZIP},
        {"marker of a zip made to span, in one file", "PK00PK", LC_ARC_ZIP},
        {"marker of a split set's first segment", std::string("PK\7\x08PK", 6), LC_ARC_ZIP},
        {"marker alone, four bytes", "PK00", LC_ARC_ZIP},
        {"7z signature", sz, LC_ARC_7Z},
        {"7z signature cut to five bytes", sz.substr(0, 5), 0},
        {"three bytes of a zip", std::string("PK\3", 3), 0},
        {"central entry", std::string("PK\1\2\0\0", 6), 0},
        {"other PK pair", "PK01PK", 0},
        {"lower-case pk", std::string("pk\3\4\0\0", 6), 0},
        {"text", "CD001 ", 0},
        {"nothing", "", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(lc_arc_magic((const unsigned char *)r.head.data(), r.head.size()), r.kind);
    }
}

// A zip made to span disks that fitted in one file: a marker before its first local header,
// and its offsets counted with the marker (as the writers of such files do) or without it.
TEST_F(Zip, SpanMarkerInFront) {
    struct maker {
        const char *label, *marker;
        std::function<void(const std::string &out, const std::string &dir)> make;
    };
    // Info-ZIP's archive of the tree with `opts`, the marker put in front of it as it is:
    // the offsets then count from the local header.
    auto in_front = [](const char *marker, const char *opts) {
        return [=](const std::string &o, const std::string &dir) {
            std::string z = dir + "/plain.zip";
            ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -r -X " + opts + " " + q(z) + " ."),
                      0);
            bytes b(marker, marker + 4);
            bytes rest = fx::get(z);
            b.insert(b.end(), rest.begin(), rest.end());
            fx::put(o, b);
        };
    };
    const maker makers[] = {
        {"PK00, python's zipfile writing after it (offsets from the file's start)", "PK00",
         [](const std::string &o, const std::string &) {
             ASSERT_EQ(fx::sh("cd " + q(src.dir) +
                              " && python3 -c 'import os, sys, zipfile\n"
                              "f = open(sys.argv[1], \"wb\"); f.write(b\"PK00\")\n"
                              "z = zipfile.ZipFile(f, \"w\", zipfile.ZIP_DEFLATED)\n"
                              "for d, _, fs in sorted(os.walk(\".\")):\n"
                              "    for n in sorted(fs): z.write(os.path.join(d, n))\n"
                              "z.close(); f.close()' " +
                              q(o)),
                       0);
         }},
        {"PK00 in front of a deflate zip (offsets from the local header)", "PK00",
         in_front("PK00", "")},
        {"PK00 in front of a stored zip", "PK00", in_front("PK00", "-0")},
        {"PK00 in front of a zip with zip64 end records", "PK00", in_front("PK00", "-fz")},
        {"PK\\7\\8, a split set of one segment (zip -s)", "PK\7\x08",
         [](const std::string &o, const std::string &) {
             ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -r -X -s 100m " + q(o) + " ."), 0);
         }},
        {"PK\\7\\8 in front of a deflate zip", "PK\7\x08", in_front("PK\7\x08", "")},
    };
    for (const maker &mk : makers) {
        SCOPED_TRACE(mk.label);
        std::string dir = fresh("span");
        std::string arc = dir + "/s.zip", out = dir + "/out";
        mk.make(arc, dir);
        bytes b = fx::get(arc);
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string(mk.marker, 4));
        EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "PK\3\4");
        EXPECT_EQ(lc_arc_magic(b.data(), 8), LC_ARC_ZIP);
        ax::listing l = ax::list(arc);
        ASSERT_EQ(l.err, "");
        for (size_t i = 0; i < l.m.size(); i++) {
            auto f = src.files.find(l.names[i]);
            if (f == src.files.end()) continue;
            EXPECT_EQ(l.m[i].crc, crc_of(f->second)) << l.names[i];
            // A stored member read in place is at the bytes the file holds.
            if (l.m[i].offset >= 0) {
                EXPECT_TRUE(
                    std::equal(f->second.begin(), f->second.end(), b.begin() + l.m[i].offset))
                    << l.names[i];
            }
        }
        // Every member through its CRC check, byte for byte.
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), src.files);
    }
    // Offsets that are neither: the marker twice in front. Where the central directory
    // really lies (it ends at the end record) tells the eight bytes, as for any bytes in
    // front.
    std::string dir = fresh("span");
    std::string arc = dir + "/twice.zip";
    bytes b = {'P', 'K', '0', '0', 'P', 'K', '0', '0'};
    bytes rest = fx::get(deflated(dir));
    b.insert(b.end(), rest.begin(), rest.end());
    fx::put(arc, b);
    EXPECT_EQ(ax::list(arc).err, "");
    EXPECT_EQ(ax::extract_all(arc, dir + "/twice"), "");
    EXPECT_EQ(ax::files_below(dir + "/twice"), src.files);
    // The marker on a file that is no zip at all.
    const std::string t = "PK00 and some text, long enough to look like a file\n";
    fx::put(arc, bytes(t.begin(), t.end()));
    EXPECT_EQ(ax::list(arc).err, ax::T_BAD);
}

// A cut anywhere ends with a text at open or at extraction, never a crash or a hang.
TEST_F(Zip, CutAnywhere) {
    std::string dir = fresh("cuts");
    bytes whole = fx::get(deflated(dir));
    for (size_t k = 1; k < 40; k++) {
        const size_t at = whole.size() * k / 40;
        std::string arc = dir + "/cut.zip";
        fx::put(arc, bytes(whole.begin(), whole.begin() + (long)at));
        std::string e = ax::extract_all(arc, dir + "/out");
        EXPECT_TRUE(e == ax::T_BAD || e == ax::T_NOT) << at << ": " << e;
    }
    // The end record with the last bytes of its comment missing is still found.
    std::string arc = dir + "/comment.zip";
    ASSERT_EQ(fx::sh("cp " + q(dir + "/d.zip") + " " + q(arc) +
                     " && echo 'a comment' | zip -q -z " + q(arc)),
              0);
    EXPECT_EQ(ax::list(arc).err, "");
}

TEST(ArcName, Rule) {
    const char *ok[] = {
        "track03.bin", "disc.gdi", "dump/track01.bin", "Música Ω/ünï.txt", "a b/c d.bin",
        ".hidden",     "x..y",     "dir.d/x"};
    for (const char *n : ok) EXPECT_EQ(lc_arc_name_ok(n), 1) << n;
    const char *bad[] = {"",       "../x",     "a/../../x",   "..",      ".",       "a/./b",
                         "/abs",   "\\abs",    "a\\..\\b",    "C:x",     "C:\\x",   "c:/x",
                         "a//b",   "dir/",     "CON",         "aux.txt", "dir/nul", "x\x01y",
                         "tab\tx", "a*b",      "what?",       "\"q\"",   "a<b",     "a>b",
                         "a|b",    "trail.",   "trail ",      "dir./x",  "dir /x",  "\xff\xfe",
                         "\xc3",   "\xc0\xaf", "\xed\xa0\x80"};
    for (const char *n : bad) EXPECT_EQ(lc_arc_name_ok(n), 0) << n;
    EXPECT_EQ(lc_arc_name_ok(std::string(1023, 'a').c_str()), 1);
    EXPECT_EQ(lc_arc_name_ok(std::string(1024, 'a').c_str()), 0);
}

// Names that climb out, are absolute, name devices or merge on Windows are flagged and
// never become paths: extracting everything writes only the safe ones, inside the folder.
TEST_F(Zip, UnsafeNamesAreNeverPaths) {
    std::string dir = fresh("names");
    std::string arc = dir + "/n.zip";
    struct n {
        const char *name;
        bool safe;
    };
    const n names[] = {
        {"../x", false},        {"/abs", false},     {"C:x", false},        {"\\back", false},
        {"a/../../y", false},   {"CON", false},      {"aux.txt", false},    {"ok.bin", true},
        {"A.BIN", true},        {"a.bin", false},    {"dir/x.", false},     {"dir/X", false},
        {"Über.txt", true},     {"über.txt", false}, {"dir/y", true},       {"DIR/Y ", false},
        {"ctl\x01.bin", false}, {"q?.bin", false},   {"sub/ok2.bin", true},
    };
    std::vector<std::string> args = {"names", arc};
    for (const n &x : names) args.push_back(x.name);
    ASSERT_EQ(ax::arcfix(args), 0);
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    ASSERT_EQ(l.m.size(), std::size(names));
    EXPECT_EQ(l.names[3], "/back"); // shown with "/" like every separator
    for (size_t i = 0; i < std::size(names); i++) {
        if (i == 3) continue;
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
    // Nothing beside the output folder: only the archive and the folder itself.
    std::vector<std::string> beside;
    for (auto &e : fs::directory_iterator(dir)) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"n.zip", "out"}));
    EXPECT_FALSE(fs::exists(root + "/x"));
    EXPECT_FALSE(fs::exists(root + "/y"));
}

TEST_F(Zip, ProgressCancelAndFailures) {
    std::string dir = fresh("progress");
    std::string arc = deflated(dir);
    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0);
    int32_t t = 0;
    while (std::string(a.m[t].name) != "track03.bin") t++;
    const bytes &want = src.files["track03.bin"];

    std::atomic<int64_t> done{0};
    std::atomic<int> cancel{0};
    std::string path = dir + "/t.bin";
    ASSERT_EQ(lc_arc_extract(&a, t, path.c_str(), &done, &cancel, err, sizeof err), 0) << err;
    EXPECT_EQ(fx::get(path), want);
    EXPECT_EQ((size_t)done.load(), want.size());

    // Cancelled before the first piece: no file is left.
    cancel = 1;
    fs::remove(path);
    EXPECT_EQ(lc_arc_extract(&a, t, path.c_str(), &done, &cancel, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_CANCEL);
    EXPECT_FALSE(fs::exists(path));

    // Cancelled from the sink after the first piece: the next piece stops.
    struct ctx {
        std::atomic<int> *cancel;
        int pieces = 0;
    } c{&cancel};
    cancel = 0;
    auto sink = [](void *p, const unsigned char *, size_t) {
        ctx *k = (ctx *)p;
        k->pieces++;
        k->cancel->store(1);
        return 0;
    };
    EXPECT_EQ(lc_arc_extract_to(&a, t, sink, &c, nullptr, &cancel, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_CANCEL);
    EXPECT_EQ(c.pieces, 1);

    // A sink that fails is a write error; a folder that does not exist, the destination's.
    auto broken = [](void *, const unsigned char *, size_t) { return -1; };
    EXPECT_EQ(lc_arc_extract_to(&a, t, broken, nullptr, nullptr, nullptr, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), "Write error (disk full?).");
    EXPECT_EQ(
        lc_arc_extract(&a, t, (dir + "/no/such/t.bin").c_str(), nullptr, nullptr, err, sizeof err),
        -1);
    EXPECT_EQ(std::string(err),
              "Could not write to the destination folder (no permission or disk full?).");

    // A folder member is not extracted.
    int32_t d = 0;
    while (!a.m[d].dir) d++;
    EXPECT_EQ(lc_arc_extract(&a, d, path.c_str(), nullptr, nullptr, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), "The archive member " + std::string(a.m[d].name) + " is a folder.");

    // The archive cut after it was opened: the member's bytes end early.
    fs::resize_file(arc, fs::file_size(arc) / 3);
    EXPECT_EQ(lc_arc_extract(&a, t, path.c_str(), nullptr, nullptr, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), ax::T_BAD);
    EXPECT_FALSE(fs::exists(path));
    lc_arc_close(&a);
}

TEST_F(Zip, TenThousandMembersAreFine) {
    std::string dir = fresh("many");
    std::string arc = dir + "/m.zip";
    ASSERT_EQ(ax::arcfix({"many", arc, "10000"}), 0);
    ax::listing l = ax::list(arc);
    ASSERT_EQ(l.err, "");
    EXPECT_EQ(l.m.size(), 10000u);
    EXPECT_EQ(l.names.back(), "f09999.bin");
}

// A name in a failure text shows control bytes as "?" and is cut whole characters short.
TEST_F(Zip, FailureTextShowsTheNameSafely) {
    std::string dir = fresh("show");
    std::string arc = dir + "/m.zip";
    std::string name = "ctl\x01";
    for (int i = 0; i < 300; i++) name += "\xc3\xa9"; // é
    ASSERT_EQ(ax::arcfix({"method", arc, "12", name + ".bin"}), 0);
    lc_arc a;
    char err[600];
    ASSERT_EQ(lc_arc_open(arc.c_str(), &a, err, sizeof err), 0);
    EXPECT_EQ(lc_arc_extract(&a, 0, (dir + "/x").c_str(), nullptr, nullptr, err, sizeof err), -1);
    lc_arc_close(&a);
    const std::string e = err;
    const std::string head = "The archive member ctl\\x01\xc3\xa9";
    EXPECT_EQ(e.substr(0, head.size()), head);
    const std::string tail = " is compressed with method 12 (bzip2)";
    const size_t at = e.find(tail);
    ASSERT_NE(at, std::string::npos);
    // The shown name: "ctl\x01" and whole two-byte characters, 199 bytes at most.
    const std::string shown = e.substr(19, at - 19);
    EXPECT_LE(shown.size(), 199u);
    EXPECT_EQ(shown.size() % 2, 1u);
    for (size_t i = 7; i < shown.size(); i += 2) EXPECT_EQ(shown.substr(i, 2), "\xc3\xa9") << i;
}

// A zip told by its structure, not its first bytes: a self-extractor (a program in front,
// its offsets adjusted by zip -A or not, zip64 end records too), a split set's parts, and
// local headers that spell a name otherwise than the central directory, which is the name.
TEST_F(Zip, KnownByItsEndRecord) {
    struct maker {
        const char *label;
        std::string cmd;                   // %S the tree, %A the archive, %D a scratch folder
        std::map<std::string, bytes> want; // empty: the tree's files
    };
    const std::string stub = "head -c 70001 /bin/ls >%D/stub.exe && ";
    const maker makers[] = {
        {"self-extractor, offsets as zip wrote them",
         stub + "cd %S && zip -q -r -X %D/p.zip . && cat %D/stub.exe %D/p.zip >%A",
         {}},
        {"self-extractor adjusted by zip -A",
         stub + "cd %S && zip -q -r -X %D/p.zip . && cat %D/stub.exe %D/p.zip >%A && zip -q -A %A",
         {}},
        {"self-extractor with zip64 end records",
         stub + "cd %S && zip -q -r -X -fz %D/p.zip . && cat %D/stub.exe %D/p.zip >%A",
         {}},
        {"self-extractor, stored",
         stub + "cd %S && zip -q -r -X -0 %D/p.zip . && cat %D/stub.exe %D/p.zip >%A",
         {}},
        {"local names not the central ones",
         "%F badlocal %A",
         {{"a.bin", {'a', 'b', 'c'}}, {"b.bin", {'d', 'e', 'f'}}}},
    };
    for (const maker &mk : makers) {
        SCOPED_TRACE(mk.label);
        std::string dir = fresh("structure");
        std::string arc = dir + "/x.zip", out = dir + "/out";
        std::string cmd = mk.cmd;
        for (auto [k, v] : std::map<std::string, std::string>{
                 {"%S", q(src.dir)},
                 {"%A", q(arc)},
                 {"%D", q(dir)},
                 {"%F", "python3 " + q(std::string(QV2_SOURCE_DIR) + "/tests/support/arcfix.py")}})
            for (size_t at; (at = cmd.find(k)) != std::string::npos;) cmd.replace(at, 2, v);
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        FILE *fp = fopen(arc.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(lc_arc_kind(fp), LC_ARC_ZIP);
        fclose(fp);
        EXPECT_EQ(ax::list(arc).err, "");
        EXPECT_EQ(ax::extract_all(arc, out), "");
        EXPECT_EQ(ax::files_below(out), mk.want.empty() ? src.files : mk.want);
    }

    // The odd local name: the central directory's Unicode path is the name.
    std::string dir = fresh("oddlocal");
    ASSERT_EQ(ax::arcfix({"oddlocal", dir + "/o.zip"}), 0);
    ax::listing l = ax::list(dir + "/o.zip");
    ASSERT_EQ(l.err, "");
    EXPECT_EQ(l.names, (std::vector<std::string>{"readme.txt", "café track.bin"}));
    EXPECT_EQ(ax::extract_all(dir + "/o.zip", dir + "/out"), "");
    EXPECT_EQ(fx::get(dir + "/out/café track.bin").size(), 3000u);

    // A split set (zip -s): the last part is a zip by its end record, and both parts get
    // the multi-volume text.
    dir = fresh("split");
    ASSERT_EQ(fx::sh("cd " + q(src.dir) + " && zip -q -r -X -s 64k " + q(dir + "/s.zip") + " ."),
              0);
    ASSERT_TRUE(fs::exists(dir + "/s.z01"));
    for (const char *part : {"s.zip", "s.z01"}) {
        SCOPED_TRACE(part);
        FILE *fp = fopen((dir + "/" + part).c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(lc_arc_kind(fp), LC_ARC_ZIP);
        fclose(fp);
        EXPECT_EQ(ax::list(dir + "/" + part).err, ax::T_MULTI);
    }
    // Text that merely ends with an end record's signature in the wrong place is no zip.
    const std::string t = std::string(100, 'x') + "PK\5\6" + std::string(10, 'y');
    fx::put(dir + "/t.bin", bytes(t.begin(), t.end()));
    FILE *fp = fopen((dir + "/t.bin").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(lc_arc_kind(fp), 0);
    fclose(fp);
}
