// The dump finder over folders made of the input, held in memory and read through the
// finder's own seam (lc_find_fs): two folders to look in (one with a folder never to look
// into below it), holding files (with runs of zeros before or after their bytes, so that
// they are as large as an archive's or a CHD's reads need), data tracks, subfolders,
// symbolic and hard links, times, and runs of thousands of entries that stand for one
// file or folder each under its own identity. Nothing is written to a disk: a search costs
// what the finder itself does.
//
// After every search, against what the seam counted: the listings (each folder once, only
// the folders looked in and their subfolders, each within its entry bound, and all within
// the search's) and the opens (within their bound, the bytes read from each within what
// its form's check may read, all within the search's bytes and within what the finder
// charged, and none started once the checks' time has passed, but a sheet's track); the
// finder's own counts agree with the seam's. Every hit is a file in a folder looked in or
// one of its subfolders, never in the skipped one; no two hits are one dump, and none is
// the dump not to offer, told by the identity of the data track file (the one a sheet
// names); a track written with another volume label is never offered for its label, and
// the hits come best first.
//
// Input: a byte of flags (bit 0: the first entry is the dump not to offer; bit 1: every
// open takes ((flags >> 2) + 1) * 97 ms of the search's clock), then entries: a byte whose
// low 3 bits say what (0 a file: bits 3 and 4 a run of zeros before and after its bytes,
// each a byte of length in units of PAD; then 2
// bytes of length and its bytes; 1 a data track of 17 sectors, flags: bit 3 raw sectors, bit 4
// another label; 2 a folder, entered; 3 back up; 4 a symbolic link to an entry before, or to
// nothing, or to a folder above; 5 a hard link to a file before; 6 the other folder to look in; 7
// the last entry's time, or with bit 3 a run of entries "N name" standing for the last entry, a
// byte times 5), then a name: a length byte and its bytes, or 0 and a byte
// choosing one of NAMES.
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "disc_import/find.h"
#include "disc_import/forms/chd.h"
#include "disc_import/forms/cue.h"
#include "disc_import/forms/forms.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/forms/sheet.h"
#include "disc_import/iso9660.h"
#include "sampledisc/sample.h"

namespace {

const char *const NAMES[] = {"track03.bin",
                             "disc.gdi",
                             "Quorvantel 2 (USA).cue",
                             "Quorvantel 2 (USA) (Track 3).bin",
                             "Quorvantel 2 (USA).zip",
                             "Quorvantel 2.7z",
                             "game.chd",
                             "Quorvantel 2 (USA)",
                             "skip",
                             "TRACK03.BIN",
                             "readme.txt",
                             "Quorvantel 2 (USA).gdi"};
constexpr int NNAMES = sizeof NAMES / sizeof NAMES[0];
constexpr int ENTRIES = 64;        // entries the input makes
constexpr int RUN_ENTRIES = 4000;  // entries its runs stand for, in all
constexpr int64_t T0 = 1700000000; // a file's time unless the input sets one
// The unit of a file's runs of zeros: one makes it larger than a sheet can be, so that a
// padded sheet is refused by its size (what the finder reads of a sheet is its text, which
// the input's bytes make).
constexpr int64_t PAD = FIND_SHEET_MAX + 1;

struct reader {
    const unsigned char *p;
    size_t n, at = 0;
    bool more() const { return at < n; }
    int byte() { return at < n ? p[at++] : 0; }
};

// A data track of the system area and a descriptor with the label, 2048-byte or raw.
std::vector<unsigned char> track(bool raw, bool ours) {
    std::vector<unsigned char> user((ISO_PVD_SECTOR + 1) * ISO_SECTOR, 0);
    unsigned char *pvd = &user[ISO_PVD_SECTOR * ISO_SECTOR];
    pvd[VD_TYPE] = VD_PRIMARY;
    memcpy(pvd + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    memset(pvd + PVD_VOLUME_ID, ' ', PVD_ID_LEN);
    const char *label = ours ? "QUORVANTEL_2" : "QUORVANTEL_3";
    memcpy(pvd + PVD_VOLUME_ID, label, strlen(label));
    if (!raw) return user;
    std::vector<unsigned char> r((ISO_PVD_SECTOR + 1) * RAW_SECTOR);
    for (uint32_t s = 0; s <= ISO_PVD_SECTOR; s++)
        raw_sector(&r[s * RAW_SECTOR], GD_DATA_LBA + s, &user[s * ISO_SECTOR], ISO_SECTOR);
    return r;
}

// A file's bytes: `before` zeros, p[0, n), `after` zeros.
struct blob {
    const unsigned char *p = nullptr;
    size_t n = 0;
    int64_t before = 0, after = 0;
    int64_t size() const { return before + (int64_t)n + after; }
};

enum { FILE_NODE, DIR_NODE, LINK_NODE };

struct node {
    int kind = FILE_NODE;
    blob b;                                        // a file's
    std::string to;                                // a link's target
    std::vector<std::pair<std::string, int>> kids; // a folder's entries: name, node
    std::vector<int> runs;                         // and its runs of entries
    int64_t mtime = T0;
    bool other = false; // a track with another label
};

// `count` entries "N stem" (N from 0) that stand for `node`, each its own file or folder.
struct run {
    std::string stem;
    int count, node;
};

// A place in the tree: a node, or one entry of a run.
struct ref {
    int node, run = -1, index = 0;
};

// A stream's buffer: small, so that what it reads ahead of the finder's reads (at most a
// buffer before and after the bytes asked for, once per seek) stays small beside the bounds.
constexpr int64_t BUF = 64;

struct opened {
    std::string path;
    int64_t at, bytes = 0; // when it was opened; bytes read from the file
    int seeks = 0;
    // What the stream may read beyond the finder's own reads.
    int64_t ahead() const { return 2 * BUF * (seeks + 1); }
};

struct listed {
    std::string dir;
    int max, n;
    lc_fid id;
};

struct mem {
    std::vector<node> nodes;
    std::vector<run> runs;
    int64_t now = 0, step = 0, first = -1;
    int tries = 0; // opens asked for, those of files that are none included
    std::vector<opened> opens;
    std::vector<listed> lists;
    std::map<FILE *, ref> streams;
};

lc_fid fid(const ref &r) {
    if (r.run < 0) return {1, (uint64_t)r.node};
    return {2 + (uint64_t)r.run, (uint64_t)r.node << 20 | (uint64_t)r.index};
}

// The seam's own code is left out of coverage: its branches are the tree's, not the
// finder's, and its reads run per buffer of every file read.
#define SEAM __attribute__((no_sanitize("coverage")))

// The entry `name` of the folder `dir`, as it is (a link not followed).
SEAM bool lookup(const mem &m, const ref &dir, std::string_view name, ref *out) {
    const node &d = m.nodes[(size_t)dir.node];
    if (d.kind != DIR_NODE) return false;
    for (const auto &k : d.kids)
        if (k.first == name) return *out = {k.second}, true;
    size_t sp = name.find(' ');
    if (sp == std::string_view::npos || sp == 0 || sp > 6) return false;
    int i = 0;
    for (size_t k = 0; k < sp; k++) {
        if (!isdigit((unsigned char)name[k]) || (k == 0 && name[0] == '0' && sp > 1)) return false;
        i = i * 10 + (name[k] - '0');
    }
    if (dir.run >= 0) return false; // a folder standing in a run holds its own entries alone
    for (int r : d.runs)
        if (i < m.runs[(size_t)r].count && name.substr(sp + 1) == m.runs[(size_t)r].stem)
            return *out = {m.runs[(size_t)r].node, r, i}, true;
    return false;
}

// The path resolved from the root as the system does: "." and ".." and links on the way
// and at its end followed; `st` the folders down to what it names. False when a part is
// missing, a folder on the way is none, or links go round.
SEAM bool walk(const mem &m, std::string_view path, std::vector<ref> &st, int hops = 0) {
    if (hops > 8) return false;
    st.assign(1, ref{0});
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (m.nodes[(size_t)st.back().node].kind != DIR_NODE) return false;
        if (part == "..") {
            if (st.size() > 1) st.pop_back();
            continue;
        }
        ref r;
        if (!lookup(m, st.back(), part, &r)) return false;
        if (m.nodes[(size_t)r.node].kind == LINK_NODE) {
            std::vector<ref> to;
            if (!walk(m, m.nodes[(size_t)r.node].to, to, hops + 1)) return false;
            st = to;
        } else {
            st.push_back(r);
        }
    }
    return true;
}

SEAM bool find_ref(const mem &m, const std::string &path, ref *out) {
    std::vector<ref> st;
    if (!walk(m, path, st)) return false;
    *out = st.back();
    return true;
}

// The stream of an open file: its bytes counted as they are read.
struct cookie {
    mem *m;
    blob b;
    size_t rec;
    int64_t pos = 0;
    FILE *fp = nullptr;
    char buf[BUF];
};

SEAM ssize_t c_read(void *c, char *buf, size_t n) {
    cookie &k = *(cookie *)c;
    int64_t size = k.b.size();
    size_t got = 0;
    while (got < n && k.pos < size) {
        int64_t in = k.pos - k.b.before;
        size_t take;
        if (in < 0) {
            take = (size_t)std::min<int64_t>(-in, (int64_t)(n - got));
            memset(buf + got, 0, take);
        } else if (in < (int64_t)k.b.n) {
            take = std::min(k.b.n - (size_t)in, n - got);
            memcpy(buf + got, k.b.p + in, take);
        } else {
            take = (size_t)std::min<int64_t>(size - k.pos, (int64_t)(n - got));
            memset(buf + got, 0, take);
        }
        got += take, k.pos += (int64_t)take;
    }
    k.m->opens[k.rec].bytes += (int64_t)got;
    return (ssize_t)got;
}

SEAM int c_seek(void *c, off64_t *off, int whence) {
    cookie &k = *(cookie *)c;
    int64_t to = whence == SEEK_SET ? *off : whence == SEEK_CUR ? k.pos + *off : k.b.size() + *off;
    if (to < 0) return -1;
    k.m->opens[k.rec].seeks++;
    k.pos = to, *off = to;
    return 0;
}

SEAM int c_close(void *c) {
    cookie *k = (cookie *)c;
    k->m->streams.erase(k->fp);
    delete k;
    return 0;
}

// The seam, over the tree.
SEAM int fs_list(void *ctx, const char *dir, int max, int (*each)(void *, const lc_dirent *),
                 void *ectx) {
    mem &m = *(mem *)ctx;
    std::vector<ref> st;
    if (!walk(m, dir, st) || m.nodes[(size_t)st.back().node].kind != DIR_NODE) return -1;
    const node &d = m.nodes[(size_t)st.back().node];
    m.lists.push_back({dir, max, 0, fid(st.back())});
    int n = 0;
    // One entry: counted as read; passed unless it leads to nothing. True to go on.
    auto one = [&](const char *name, ref r) {
        if (n >= max) return false;
        n++;
        if (m.nodes[(size_t)r.node].kind == LINK_NODE) {
            std::vector<ref> to;
            if (!walk(m, m.nodes[(size_t)r.node].to, to)) return true;
            r = to.back();
        }
        const node &e = m.nodes[(size_t)r.node];
        bool folder = e.kind == DIR_NODE;
        lc_dirent de{name, (uint8_t)folder, (uint8_t)(name[0] == '.'), folder ? 0 : e.b.size(),
                     e.mtime};
        return each(ectx, &de) == 0;
    };
    bool on = true;
    for (size_t i = 0; on && i < d.kids.size(); i++)
        on = one(d.kids[i].first.c_str(), {d.kids[i].second});
    for (size_t g = 0; on && st.back().run < 0 && g < d.runs.size(); g++) {
        const run &r = m.runs[(size_t)d.runs[g]];
        for (int i = 0; on && i < r.count; i++) {
            char name[300];
            snprintf(name, sizeof name, "%d %s", i, r.stem.c_str());
            on = one(name, {r.node, d.runs[g], i});
        }
    }
    m.lists.back().n = n;
    return n;
}

SEAM int fs_path_fid(void *ctx, const char *path, lc_fid *id) {
    ref r;
    if (!find_ref(*(mem *)ctx, path, &r)) return -1;
    *id = fid(r);
    return 0;
}

SEAM FILE *fs_open(void *ctx, const char *path) {
    mem &m = *(mem *)ctx;
    m.tries++;
    ref r;
    if (!find_ref(m, path, &r) || m.nodes[(size_t)r.node].kind != FILE_NODE) return nullptr;
    m.opens.push_back({path, m.now});
    m.now += m.step;
    auto *k = new cookie{&m, m.nodes[(size_t)r.node].b, m.opens.size() - 1, 0, nullptr, {}};
    FILE *fp = fopencookie(k, "rb", {c_read, nullptr, c_seek, c_close});
    if (!fp) {
        delete k;
        return nullptr;
    }
    setvbuf(fp, k->buf, _IOFBF, sizeof k->buf);
    k->fp = fp;
    m.streams[fp] = r;
    return fp;
}

SEAM int fs_fid_of(void *ctx, FILE *fp, lc_fid *id) {
    mem &m = *(mem *)ctx;
    auto it = m.streams.find(fp);
    if (it == m.streams.end()) return -1;
    *id = fid(it->second);
    return 0;
}

SEAM int64_t fs_ms(void *ctx) {
    mem &m = *(mem *)ctx;
    if (m.first < 0) m.first = m.now;
    return m.now;
}

// A rule broken: which one, then the crash the fuzzer keeps the input of.
[[noreturn]] void fail(int line) {
    fprintf(stderr, "find_fuzz: the rule at line %d does not hold\n", line);
    abort();
}

bool same(const lc_fid &a, const lc_fid &b) {
    return a.vol == b.vol && a.file == b.file;
}

bool tail(const std::string &p, const char *t) {
    size_t k = strlen(t);
    if (p.size() < k) return false;
    for (size_t i = 0; i < k; i++)
        if (tolower((unsigned char)p[p.size() - k + i]) != t[i]) return false;
    return true;
}

// What the check of a file of this name may read of it: a CHD's, an archive's, a sheet's
// bound, or a track's label sectors (a .cue may name any file as its track; each bound is
// at least a track's).
int64_t read_bound(const std::string &p) {
    if (is_chd(p.c_str())) return FIND_CHD_BYTES;
    if (tail(p, ".zip") || tail(p, ".7z")) return FIND_ARC_BYTES;
    if (is_gdi(p.c_str()) || is_cue(p.c_str())) return FIND_SHEET_MAX + 1;
    return FIND_PROBE_BYTES;
}

std::string text_of(const blob &b) {
    std::string t((size_t)b.size(), '\0');
    if (b.n) memcpy(&t[(size_t)b.before], b.p, b.n);
    return t;
}

// The data track file a dump is read from: the one its sheet names, or itself.
bool data_track(const mem &m, const std::string &path, lc_fid *id) {
    ref r;
    if (!find_ref(m, path, &r) || m.nodes[(size_t)r.node].kind != FILE_NODE) return false;
    const bool gdi = is_gdi(path.c_str()), cue = is_cue(path.c_str());
    if (gdi || cue) {
        const blob &b = m.nodes[(size_t)r.node].b;
        if (b.size() > FIND_SHEET_MAX) return false;
        std::string t = text_of(b);
        char name[SHEET_NAME_CAP], dir[LC_DIR_CAP];
        int32_t first = 0;
        const char *err = nullptr;
        int k = gdi ? lc_gdi_parse(t.data(), t.size(), name, nullptr, nullptr, &err)
                    : lc_cue_parse(t.data(), t.size(), name, &first, nullptr, nullptr, &err);
        if (k != 0 || !lc_dirname(path.c_str(), dir, sizeof dir)) return false;
        std::string to = std::string(dir) + name;
        if (to.size() >= LC_PATH_CAP || (gdi && !track_name_ok(to.c_str()))) return false;
        if (!find_ref(m, to, &r) || m.nodes[(size_t)r.node].kind != FILE_NODE) return false;
    }
    *id = fid(r);
    return true;
}

// A path whose name says a dump form: only such a dump not to offer is told by its identity
// (of another file the finder knows only the path).
bool names_form(const std::string &p) {
    return tail(p, ".gdi") || tail(p, ".cue") || tail(p, ".chd") || tail(p, "track03.bin") ||
           tail(p, ".zip") || tail(p, ".7z");
}

std::string parent(const std::string &p) {
    size_t cut = p.find_last_of('/');
    return cut == std::string::npos ? "" : p.substr(0, cut);
}

node of(int kind) {
    node n;
    n.kind = kind;
    return n;
}

int add(mem &m, node n) {
    m.nodes.push_back(std::move(n));
    return (int)m.nodes.size() - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<unsigned char> tracks[2][2] = {
        {track(false, false), track(false, true)}, {track(true, false), track(true, true)}};
    const std::string root[2] = {"/fz/Downloads", "/fz/Desktop"};
    const std::string skip = root[0] + "/skip";
    mem m; // made and freed within the input, so that no allocation looks like a leak
    m.now = 1000;
    const int top = add(m, of(DIR_NODE)), fz = add(m, of(DIR_NODE));
    m.nodes[(size_t)top].kids.push_back({"fz", fz});
    int rootnode[2];
    for (int i = 0; i < 2; i++) {
        rootnode[i] = add(m, of(DIR_NODE));
        m.nodes[(size_t)fz].kids.push_back({root[i].substr(4), rootnode[i]});
    }

    reader in{data, size};
    const int flags = in.byte();
    m.step = flags & 2 ? ((flags >> 2) + 1) * 97 : 0;
    std::vector<std::string> made; // every entry's path
    std::vector<int> made_node, files;
    int r = 0, depth = 0, run_left = RUN_ENTRIES;
    std::string cwd = root[0];
    while (in.more() && made.size() < ENTRIES) {
        const int op = in.byte(), what = op & 7;
        std::string name;
        int len = in.byte();
        if (len == 0) {
            name = NAMES[in.byte() % NNAMES];
        } else {
            for (int i = 0; i < len && in.more(); i++) {
                char c = (char)in.byte();
                name += c == '/' || c == 0 ? '_' : c;
            }
        }
        if (name.empty() || name == "." || name == "..") name = "_";
        const std::string path = cwd + "/" + name;
        ref here;
        if (!find_ref(m, cwd, &here) || m.nodes[(size_t)here.node].kind != DIR_NODE) break;
        const int dir = here.node;
        ref was;
        const bool exists = lookup(m, here, name, &was);
        // A file written: one that is there is rewritten (through a link to it, and for
        // every hard link to it), as the system writes it.
        auto put = [&](const blob &b, bool other) {
            ref f;
            if (exists) {
                if (!find_ref(m, path, &f) || m.nodes[(size_t)f.node].kind != FILE_NODE) return;
                m.nodes[(size_t)f.node].b = b, m.nodes[(size_t)f.node].other = other;
            } else {
                node n = of(FILE_NODE);
                n.b = b;
                n.other = other;
                f.node = add(m, std::move(n));
                m.nodes[(size_t)dir].kids.push_back({name, f.node});
            }
            made.push_back(path), made_node.push_back(f.node), files.push_back(f.node);
        };
        switch (what) {
        case 0: {
            blob b;
            if (op & 8) b.before = in.byte() * PAD;
            if (op & 16) b.after = in.byte() * PAD;
            size_t n = (size_t)in.byte() | (size_t)in.byte() << 8;
            n = std::min(n, in.n - in.at);
            b.p = in.p + in.at, b.n = n;
            in.at += n;
            put(b, false);
            break;
        }
        case 1: {
            const bool raw = op & 8, ours = !(op & 16);
            const std::vector<unsigned char> &t = tracks[raw][ours];
            blob b;
            b.p = t.data(), b.n = t.size();
            put(b, !ours);
            break;
        }
        case 2: {
            if (depth >= 2) break;
            ref d;
            if (!exists) {
                d.node = add(m, of(DIR_NODE));
                m.nodes[(size_t)dir].kids.push_back({name, d.node});
            } else if (!find_ref(m, path, &d) || m.nodes[(size_t)d.node].kind != DIR_NODE) {
                break;
            }
            made.push_back(path), made_node.push_back(d.node);
            cwd = path;
            depth++;
            break;
        }
        case 3:
            if (depth > 0) cwd = parent(cwd), depth--;
            break;
        case 4: {
            int k = in.byte();
            if (exists) break;
            node n = of(LINK_NODE);
            n.to = made.empty() || k >= 240 ? (k & 1 ? std::string("/nonexistent") : cwd)
                                            : made[(size_t)k % made.size()];
            int l = add(m, std::move(n));
            m.nodes[(size_t)dir].kids.push_back({name, l});
            made.push_back(path), made_node.push_back(l);
            break;
        }
        case 5: {
            int k = in.byte();
            if (files.empty() || exists) break;
            int f = files[(size_t)k % files.size()];
            m.nodes[(size_t)dir].kids.push_back({name, f});
            made.push_back(path), made_node.push_back(f);
            break;
        }
        case 6:
            r ^= 1, cwd = root[r], depth = 0;
            break;
        case 7: {
            int k = in.byte();
            if (made.empty()) break;
            if (!(op & 8)) {
                m.nodes[(size_t)made_node.back()].mtime = 1600000000 - k * 3600L;
                break;
            }
            int count = std::min(run_left, k * 5);
            if (count <= 0 || name.size() > 200) break;
            run_left -= count;
            m.runs.push_back({name, count, made_node.back()});
            m.nodes[(size_t)dir].runs.push_back((int)m.runs.size() - 1);
            break;
        }
        }
    }

    lc_find_fs seam{&m, fs_list, fs_path_fid, fs_open, fs_fid_of, fs_ms};
    auto *s = new lc_search;
    s->fs = &seam;
    lc_find_folder(s, root[0].c_str());
    lc_find_folder(s, (root[1] + "/").c_str());
    lc_find_skip(s, skip.c_str());
    if ((flags & 1) && !made.empty()) lc_cpy(s->except, sizeof s->except, made[0].c_str());
    if (lc_find(s) != 0) fail(__LINE__);
    if (getenv("QV2_FIND_FUZZ_SHOW")) {
        for (const std::string &p : made) fprintf(stderr, "made %s\n", p.c_str());
        for (const listed &l : m.lists)
            fprintf(stderr, "listed %s (%d of %d)\n", l.dir.c_str(), l.n, l.max);
        for (const opened &o : m.opens)
            fprintf(stderr, "opened %s at %lld: %lld bytes\n", o.path.c_str(), (long long)o.at,
                    (long long)o.bytes);
        fprintf(stderr, "except %s\n", s->except);
        for (int i = 0; i < s->nhit; i++) fprintf(stderr, "hit %s\n", s->hit[i].path);
    }
    // Every file opened is closed again: one left open would be a handle the search leaks.
    if (!m.streams.empty()) fail(__LINE__);

    // The listings: only the folders looked in and their subfolders, each once, each
    // within its bound, the subfolders of each within theirs, all within the search's.
    const lc_find_stats &st = s->st;
    int64_t entries = 0;
    int subs[2] = {0, 0};
    std::vector<lc_fid> ids;
    for (const listed &l : m.lists) {
        if (l.n > l.max) fail(__LINE__); // the seam's own promise
        // Never asked for more than the search's entries left.
        if (l.max > FIND_ENTRIES - entries) fail(__LINE__);
        entries += l.n;
        for (const lc_fid &o : ids)
            if (same(o, l.id)) fail(__LINE__);
        ids.push_back(l.id);
        int of = -1;
        bool sub = false;
        for (int i = 0; i < 2; i++) {
            if (l.dir == root[i] || l.dir == root[i] + "/")
                of = i;
            else if (parent(l.dir) == root[i] && l.dir.size() > root[i].size() + 1)
                of = i, sub = true;
        }
        if (of < 0 || l.dir == skip) fail(__LINE__);
        if (l.max > (sub ? FIND_SUB_ENTRIES : FIND_FOLDER_ENTRIES)) fail(__LINE__);
        if (sub && ++subs[of] > FIND_SUBFOLDERS) fail(__LINE__);
    }
    if (entries > FIND_ENTRIES || entries != st.entries || (int)m.lists.size() != st.folders)
        fail(__LINE__);
    if (st.folders > 2 * (1 + FIND_SUBFOLDERS) || st.candidates > FIND_CANDIDATES) fail(__LINE__);

    // The opens: within their bound; each file's bytes within its check's; all within the
    // search's and within what the finder charged; none after the checks' time but the
    // track of a sheet opened in time.
    if (m.tries != st.opened || st.opened > FIND_OPENS) fail(__LINE__);
    int64_t bytes = 0, ahead = 0;
    for (size_t i = 0; i < m.opens.size(); i++) {
        const opened &o = m.opens[i];
        if (o.bytes > read_bound(o.path) + o.ahead()) fail(__LINE__);
        bytes += o.bytes;
        ahead += o.ahead();
        if (m.step > 0 && o.at >= m.first + FIND_MS) {
            if (i == 0) fail(__LINE__);
            const opened &b = m.opens[i - 1];
            if (b.at >= m.first + FIND_MS || !(is_gdi(b.path.c_str()) || is_cue(b.path.c_str())))
                fail(__LINE__);
            if (i + 1 < m.opens.size()) fail(__LINE__);
        }
    }
    if (bytes > FIND_BYTES + ahead || bytes > st.bytes + ahead || st.bytes > FIND_BYTES)
        fail(__LINE__);
    if (s->nhit < 0 || s->nhit > FIND_HITS) fail(__LINE__);

    // Each hit: where it may be, once, not the one taken, not another label's; best first.
    std::vector<lc_fid> seen;
    lc_fid except{};
    const bool has_except = names_form(s->except) && data_track(m, s->except, &except);
    for (int i = 0; i < s->nhit; i++) {
        const lc_hit &h = s->hit[i];
        std::string p = h.path, dir = parent(p);
        bool placed = false;
        for (const std::string &rt : root) placed = placed || dir == rt || parent(dir) == rt;
        if (!placed || dir == skip) fail(__LINE__);
        if ((h.how == FIND_ARCHIVE) != (h.form == FORM_ARCHIVE)) fail(__LINE__);
        if (h.how != FIND_LABEL && h.how != FIND_ARCHIVE) fail(__LINE__);
        lc_fid id;
        if (data_track(m, p, &id)) {
            for (const lc_fid &o : seen)
                if (same(o, id)) fail(__LINE__);
            seen.push_back(id);
            if (has_except && same(id, except)) fail(__LINE__);
            if (h.how == FIND_LABEL && id.vol == 1 && m.nodes[(size_t)id.file].other)
                fail(__LINE__);
            if (h.how == FIND_LABEL && id.vol > 1 && m.nodes[(size_t)(id.file >> 20)].other)
                fail(__LINE__);
        }
        if (i > 0) {
            const lc_hit &b = s->hit[i - 1];
            if (b.how < h.how || (b.how == h.how && b.mtime < h.mtime)) fail(__LINE__);
        }
    }
    delete s;
    return 0;
}
