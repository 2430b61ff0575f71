// The finder's look at an archive's names: what real archivers write is listed from the end
// record and the central directory (a zip) or the header (a 7z) alone, within the bytes
// given, never reaching a member's data; what lies beyond the bound is not listed.
#include "disc_import/archive/peek.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/discfix.h"
#include "support/discimg.h"
#include "support/discset.h"

using fx::quote;

namespace {

struct listing {
    int r;
    uint64_t used;
    uint32_t calls;
    std::vector<lc_peek_member> seen; // names copied into `names`
    std::vector<std::string> names;
};

// Lists `path` with the bound `max`, stopping at the first usable .gdi member when `stop`.
// With `memory`, from a memory stream of the file's bytes (no file behind it).
listing peek(const std::string &path, uint64_t max, bool stop, bool memory = false) {
    listing l{};
    static fx::bytes held;
    held = fx::get(path);
    FILE *fp = memory ? fmemopen(held.data(), held.size(), "rb") : fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr) << path;
    if (!fp) return l;
    struct ctx {
        listing *l;
        bool stop;
    } c{&l, stop};
    l.r = lc_arc_peek(
        fp, max,
        [](void *p, const lc_peek_member *m) {
            auto *c = (ctx *)p;
            c->l->names.push_back(m->name);
            c->l->seen.push_back(*m);
            std::string n = m->name;
            return c->stop && m->plain && m->safe && n.size() > 4 &&
                           n.compare(n.size() - 4, 4, ".gdi") == 0
                       ? 1
                       : 0;
        },
        &c, &l.used, &l.calls);
    fclose(fp);
    return l;
}

TEST(Peek, NamesFromTheDirectoryAloneWithinTheBound) {
    fx::tmpdir t;
    std::string src = t / "set";
    // A dump set: a sheet, a large track (whose data must never be read) and a readme.
    fx::put(src + "/disc.gdi", fx::bytes{'3', '\r', '\n'});
    fx::put(src + "/track03.bin", fx::pattern(6 << 20, 7));
    fx::put(src + "/readme.txt", fx::bytes{'r'});
    const std::string s = quote(src), d = t.path;
    const struct {
        const char *what, *make; // %S the set (quoted), %D the folder (unquoted)
        const char *file;
        uint64_t max;
        int r;
        size_t listed; // members passed to the callback
    } cases[] = {
        {"Info-ZIP, deflate", "cd %S && zip -q -r %D/a.zip track03.bin readme.txt disc.gdi",
         "a.zip", 1 << 20, 1, 3},
        {"Info-ZIP, stored", "cd %S && zip -q -0 -r %D/b.zip .", "b.zip", 1 << 20, 1, 0},
        {"7z, LZMA2 with a packed header", "cd %S && 7z a -bd -mx=1 %D/c.7z . >/dev/null", "c.7z",
         1 << 20, 1, 0},
        {"7z with a plain header", "cd %S && 7z a -bd -mx=1 -mhc=off %D/d.7z . >/dev/null", "d.7z",
         1 << 20, 1, 0},
        {"bytes in front (a self-extractor)",
         "head -c 70000 /dev/urandom >%D/e.zip && cd %S && zip -q - disc.gdi readme.txt >>%D/e.zip",
         "e.zip", 1 << 20, 1, 0},
        {"zip64 records (zip -fz)", "cd %S && zip -q -fz %D/f.zip readme.txt disc.gdi", "f.zip",
         1 << 20, 1, 2},
        {"an encrypted sheet", "cd %S && zip -q -P secret %D/g.zip disc.gdi readme.txt", "g.zip",
         1 << 20, 0, 2},
        {"a bound below the end record", "cd %S && zip -q -r %D/h.zip disc.gdi", "h.zip", 100, -1,
         0},
        {"not an archive", "head -c 100000 /dev/urandom >%D/i.zip", "i.zip", 1 << 20, -1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string cmd = c.make;
        for (auto [from, to] : {std::pair{"%S", s}, {"%D", d}})
            for (size_t at; (at = cmd.find(from)) != std::string::npos;) cmd.replace(at, 2, to);
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        listing l = peek(t / c.file, c.max, true);
        EXPECT_EQ(l.r, c.r);
        if (c.listed) {
            EXPECT_EQ(l.seen.size(), c.listed);
        }
        EXPECT_LE(l.used, c.max);
        // The 6 MiB track is never read: end record, directory or header only.
        EXPECT_LT(l.used, (uint64_t)(200 << 10));
        // A memory stream of the same bytes is read alike, byte for byte.
        listing m = peek(t / c.file, c.max, true, true);
        EXPECT_EQ(m.r, l.r);
        EXPECT_EQ(m.names, l.names);
        EXPECT_EQ(m.used, l.used);
    }
}

// A directory longer than the bound: the names within it are listed, the rest is not, and
// the bound is kept to the byte; with room enough the whole directory is listed.
TEST(Peek, ALongDirectoryIsListedOnlyUpToTheBound) {
    fx::tmpdir t;
    std::string z = t / "many.zip";
    ASSERT_EQ(fx::sh("python3 -c \"import zipfile\n"
                     "with zipfile.ZipFile('" +
                     z +
                     "', 'w') as f:\n"
                     "    for i in range(3000): f.writestr('extras/%s/pic %05d.txt' % ('x' * 150, "
                     "i), b'')\n"
                     "    f.writestr('disc.gdi', b'3')\n\""),
              0);
    listing cut = peek(z, 200 << 10, true);
    EXPECT_EQ(cut.r, -1);
    EXPECT_LE(cut.used, (uint64_t)(200 << 10));
    EXPECT_GT(cut.seen.size(), 0u);
    EXPECT_LT(cut.seen.size(), 3000u);
    listing whole = peek(z, 2 << 20, true);
    EXPECT_EQ(whole.r, 1);
    EXPECT_EQ(whole.seen.size(), 3001u);
    EXPECT_EQ(whole.names.back(), "disc.gdi");
    // Read in pieces, not a read per member.
    EXPECT_LT(whole.calls, 20u);
}

// Names as the unpacking would judge them: a folder, an unsafe name, a method it lacks.
TEST(Peek, MembersAreJudgedAsTheUnpackingJudgesThem) {
    fx::tmpdir t;
    std::string z = t / "odd.zip";
    ASSERT_EQ(fx::sh("python3 -c \"import zipfile\n"
                     "with zipfile.ZipFile('" +
                     z +
                     "', 'w') as f:\n"
                     "    f.writestr('dir/', b'')\n"
                     "    f.writestr('../up.gdi', b'3')\n"
                     "    f.writestr('CON.gdi', b'3')\n"
                     "    f.writestr('bz.gdi', b'3', compress_type=zipfile.ZIP_BZIP2)\n"
                     "    f.writestr('ok.gdi', b'3')\n\""),
              0);
    listing l = peek(z, 1 << 20, false);
    ASSERT_EQ(l.r, 0);
    ASSERT_EQ(l.seen.size(), 5u);
    EXPECT_EQ(l.names[0], "dir");
    EXPECT_TRUE(l.seen[0].dir);
    EXPECT_FALSE(l.seen[0].plain);
    EXPECT_FALSE(l.seen[1].safe) << l.names[1];
    EXPECT_FALSE(l.seen[2].safe) << l.names[2];
    EXPECT_TRUE(l.seen[3].safe);
    EXPECT_FALSE(l.seen[3].plain) << "bzip2 is not unpacked";
    EXPECT_TRUE(l.seen[4].safe && l.seen[4].plain);
}

} // namespace
