#include "disc_import/archive/unpack.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lc_file.h"
#include "core/visible.h"
#include "disc_import/archive/archive.h"
#include "disc_import/forms/chd.h"
#include "disc_import/forms/chd_format.h"
#include "disc_import/forms/cue.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/forms/sheet.h"
#include "disc_import/iso9660.h"
#include "disc_import/messages.h"
#include "disc_import/names.h"
#include "shell/state.h"
#include "lang/say.h"

int is_archive(const char *path) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return 0;
    const int kind = lc_arc_kind(fp);
    fclose(fp);
    return kind;
}

namespace {

// Where a data track shows the descriptor's identifier, in either sector format.
enum {
    ISO_AT_2048 = ISO_PVD_SECTOR * ISO_SECTOR + VD_ID,
    ISO_AT_RAW = ISO_PVD_SECTOR * RAW_SECTOR + RAW_MODE1_DATA + VD_ID
};

struct prefix {
    unsigned char b[ISO_AT_RAW + 8];
    size_t n;
};

// Keeps the first bytes of a member, then stops the extraction (it reports a write error,
// which the caller expects).
int keep_prefix(void *ctx, const unsigned char *p, size_t n) {
    prefix *x = (prefix *)ctx;
    size_t take = sizeof x->b - x->n < n ? sizeof x->b - x->n : n;
    memcpy(x->b + x->n, p, take);
    x->n += take;
    return x->n < sizeof x->b ? 0 : -1;
}

// The identifier "CD001" at `at` in the kept bytes.
bool iso_at(const prefix &x, size_t at) {
    return x.n >= at + VD_MAGIC_LEN && memcmp(x.b + at, VD_MAGIC, VD_MAGIC_LEN) == 0;
}

std::string folder_of(const std::string &name) {
    size_t cut = name.rfind('/');
    return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

std::atomic<uint64_t> s_folds{0}, s_lookups{0}, s_decoded{0};

// `name` folded as Windows compares names (names.h), where a sheet's track name finds its
// file. A name too long to fold whole keeps its own bytes behind a byte that no fold
// holds, so it can still be met exactly.
std::string fold_key(const char *name) {
    s_folds.fetch_add(1, std::memory_order_relaxed);
    char k[LC_ARC_NAME_MAX * 2];
    if (lc_fold(name, k, sizeof k)) return k;
    return std::string("\xFF") + name;
}

// The archive's files by name, exactly and folded, each name folded once: a sheet's FILE
// line costs one fold and two look-ups however many members there are.
struct by_name {
    std::unordered_map<std::string, int32_t> exact, loose; // the first member of each
};

by_name index_names(const lc_arc *a) {
    by_name t;
    t.exact.reserve((size_t)a->count);
    t.loose.reserve((size_t)a->count);
    for (int32_t i = 0; i < a->count; i++) {
        if (a->m[i].dir) continue;
        t.exact.emplace(a->m[i].name, i);
        t.loose.emplace(fold_key(a->m[i].name), i);
    }
    return t;
}

// The member named `name` (a path inside the archive): the first of that exact name, or
// else the first whose name is the same without case.
int32_t member(const by_name &t, const std::string &name) {
    s_lookups.fetch_add(1, std::memory_order_relaxed);
    auto e = t.exact.find(name);
    if (e != t.exact.end()) return e->second;
    auto l = t.loose.find(fold_key(name.c_str()));
    return l == t.loose.end() ? -1 : l->second;
}

// A real .gdi or .cue is under 2 KB. Sheets are read into memory and parsed there, never
// written before the archive is judged: a member that declares more than SHEET_MAX is no
// sheet, and once SHEETS_MAX bytes of sheets have been read the rest are not read.
constexpr uint64_t SHEET_MAX = 64u << 10;
constexpr uint64_t SHEETS_MAX = 4u << 20;

// Keeps a sheet's bytes; past SHEET_MAX it stops the extraction (a write error).
int keep_text(void *ctx, const unsigned char *p, size_t n) {
    std::string *t = (std::string *)ctx;
    if (n > SHEET_MAX - t->size()) return -1;
    t->append((const char *)p, n);
    return 0;
}

void keep_name(void *ctx, const char *name) {
    ((std::vector<std::string> *)ctx)->push_back(name);
}

// A dump found in the archive: the member that names it and the data it needs.
struct found {
    int32_t main;     // the .gdi, .cue, CHD or track
    int32_t track;    // the data track file of a .gdi or .cue; -1 otherwise
    std::string as;   // that file's path inside the archive as the sheet spells it, which
                      // is where the job looks for it (it may differ from the member's in case)
    std::string text; // the .cue's text, written as it was read
};

const char *const T_LONG =
    N_("Cannot unpack the archive: the path of %s in the folder below would be longer than "
       "1023 bytes (as UTF-8). Move the launcher, or the destination, to a folder with a shorter "
       "path.\n%s");

// `dir` + "/" + `rel` in `out` (LC_PATH_CAP bytes): 0, or -1 with the text in `err` when
// the path does not fit (nothing is cut) or `rel` could not be a safe path.
int below(const char *dir, const std::string &rel, char *out, char *err, int cap) {
    int n = snprintf(out, LC_PATH_CAP, "%s/%s", dir, rel.c_str());
    char shown[4 * LC_PATH_CAP], where[4 * LC_PATH_CAP];
    if (!lc_arc_name_ok(rel.c_str())) {
        out[0] = 0;
        say(err, cap, MSG_UNSAFE_MEMBER, lc_vis(rel.c_str(), shown, sizeof shown));
        return -1;
    }
    if (n < 0 || n >= LC_PATH_CAP) {
        out[0] = 0;
        say(err, cap, T_LONG, lc_vis(rel.c_str(), shown, sizeof shown),
            lc_vis(dir, where, sizeof where));
        return -1;
    }
    return 0;
}

// Keeps in `why` the first reason a member a dump needs cannot be used, in the reader's own
// words: they name the member and what to do (repack it, give the password, join the parts).
void note_why(lc_arc *a, int32_t i, std::string &why) {
    char msg[LC_MSG_CAP];
    if (why.empty() && lc_arc_check(a, i, msg, sizeof msg) != 0) why = msg;
}

// A name that a dump's own file may have when no sheet names it: a CHD or a track.
bool track_like(const char *name) {
    const size_t n = strlen(name);
    for (const char *ext : {".bin", ".iso", ".img", ".raw"}) {
        char a[8], b[8];
        if (n >= 4 && lc_fold(name + n - 4, a, sizeof a) && lc_fold(ext, b, sizeof b) &&
            strcmp(a, b) == 0)
            return true;
    }
    return is_chd(name);
}

// The members of a solid 7z block that were written below the unpack folder on the way to a
// sheet further on in the block. 7-Zip sorts a block's files by extension, so a Redump set's
// .gdi comes after its tracks: reading the sheet decodes the tracks, and unpacking the data
// track afterwards would decode the block from its start a second time. So the members that
// could be a dump's file (by the form of their name) are written out as the decoder passes
// them, under their own names; the one the chosen dump reads stays, the rest go.
struct spill {
    std::vector<std::string> path; // by member: where it was written, "" when it was not
    int32_t next = 0;              // members before this one were passed over already
};

// The first bytes of a file written out.
void file_prefix(const std::string &path, prefix &x) {
    x.n = 0;
    FILE *fp = lc_fopen(path.c_str(), "rb");
    if (!fp) return;
    x.n = fread(x.b, 1, sizeof x.b, fp);
    fclose(fp);
}

// Writes out the members before sheet `i` in its block that the decoder has still to pass
// and that could be a dump's file, so that reading the sheet decodes them once. When they
// would not fit on the drive (or a path would not), they are left in the archive and read
// again later, as any member is. 0, or -1 with the text when the extraction fails (a
// damaged block, a cancel, memory): the sheet could not be reached either.
int spill_before(lc_arc *a, int32_t i, const char *dir, spill &sp, char *err, int cap) {
    const lc_arc_member &e = a->m[i];
    if (a->kind != LC_ARC_7Z || e.folder < 0 || i < sp.next) return 0;
    std::vector<int32_t> take;
    uint64_t total = 0;
    for (int32_t j = sp.next; j < i; j++) {
        const lc_arc_member &m = a->m[j];
        if (m.folder != e.folder || m.dir || !m.safe || !m.usable || !track_like(m.name)) continue;
        take.push_back(j);
        total += m.size;
    }
    sp.next = i + 1;
    const int64_t room = lc_free_bytes(dir);
    if (take.empty() || (room >= 0 && total > (uint64_t)room)) return 0;
    g_core.done.store(0, std::memory_order_relaxed);
    g_core.total.store((int64_t)total, std::memory_order_relaxed);
    for (int32_t j : take) {
        char path[LC_PATH_CAP], scratch[LC_MSG_CAP];
        if (below(dir, a->m[j].name, path, scratch, sizeof scratch) != 0) continue;
        // Noted before it is written, so that every way out removes it.
        sp.path[(size_t)j] = path;
        core_set_cur(&g_core, a->m[j].name);
        lc_mkdirs(folder_of(path).c_str());
        if (lc_arc_extract(a, j, path, &g_core.done, &g_core.cancel, err, cap) != 0) {
            sp.path[(size_t)j].clear();
            return -1;
        }
    }
    return 0;
}

// Removes every member written out but `keep` (-1 for none).
void spill_drop(lc_arc *a, spill &sp, int32_t keep) {
    for (size_t j = 0; j < sp.path.size(); j++)
        if ((int32_t)j != keep && !sp.path[j].empty()) {
            lc_arc_drop(a, sp.path[j].c_str());
            sp.path[j].clear();
        }
}

// Reads the sheet `i` and, when it is one, adds its dump to `dumps` and marks every file
// it names as its own in `used`. `budget` holds the sheet bytes still to be read; `reason`
// receives the first reason the sheet or its data track cannot be used.
int take_sheet(lc_arc *a, const by_name &names, int32_t i, std::vector<found> &dumps,
               std::vector<char> &used, std::vector<char> &taken, uint64_t &budget,
               std::string &reason, const char *dir, spill &sp, char *err, int cap) {
    const lc_arc_member &e = a->m[i];
    bool gdi = is_gdi(e.name);
    if (e.size > SHEET_MAX || e.size > budget) return 0;
    budget -= e.size;
    if (spill_before(a, i, dir, sp, err, cap) != 0) return -1;
    std::string text;
    char msg[LC_MSG_CAP];
    if (lc_arc_extract_to(a, i, keep_text, &text, nullptr, &g_core.cancel, msg, sizeof msg) != 0) {
        if (reason.empty() && !g_core.cancel.load(std::memory_order_relaxed)) reason = msg;
        return 0;
    }
    std::vector<std::string> files;
    char name[SHEET_NAME_CAP];
    int32_t first = 0;
    const char *why = nullptr;
    int ok = gdi ? lc_gdi_parse(text.data(), text.size(), name, keep_name, &files, &why)
                 : lc_cue_parse(text.data(), text.size(), name, &first, keep_name, &files, &why);
    if (ok != 0) return 0;
    // Its files are the set's, whether the data track is there or not: none of them is a
    // dump of its own.
    std::string folder = folder_of(e.name);
    used[(size_t)i] = 1;
    for (const std::string &f : files) {
        int32_t t = member(names, folder + f);
        if (t >= 0) used[(size_t)t] = 1;
    }
    int32_t t = member(names, folder + name);
    if (t < 0 || t == i) return 0;
    if (!a->m[t].usable) {
        note_why(a, t, reason);
        return 0;
    }
    // A second sheet of the same tracks (a .gdi beside a .cue) is the same disc.
    if (taken[(size_t)t]) return 0;
    taken[(size_t)t] = 1;
    dumps.push_back({i, t, folder + name, gdi ? std::string() : text});
    return 0;
}

// Writes the chosen dump's files below `dir` and names what the job reads in `dump`.
// The file the dump reads may have been written out already on the way to its sheet; it
// stays when it has the path the job expects, and every other one written out goes.
int write_dump(lc_arc *a, const found &f, const char *dir, spill &sp, char *dump, char *err,
               int cap) {
    char path[LC_PATH_CAP], sheet[LC_PATH_CAP];
    int32_t take = f.track >= 0 ? f.track : f.main;
    bool cue = f.track >= 0 && !f.text.empty();
    if (lc_arc_check(a, take, err, cap) != 0) return -1;
    if (!a->m[take].safe) {
        char shown[LC_MSG_CAP];
        say(err, cap, MSG_UNSAFE_MEMBER, lc_vis(a->m[take].name, shown, sizeof shown));
        return -1;
    }
    if (below(dir, f.track >= 0 ? f.as : std::string(a->m[take].name), path, err, cap) != 0)
        return -1;
    if (cue && below(dir, a->m[f.main].name, sheet, err, cap) != 0) return -1;
    const bool written = sp.path[(size_t)take] == path;
    spill_drop(a, sp, written ? take : -1);
    int64_t total = (int64_t)a->m[take].size + (int64_t)f.text.size();
    int64_t room = lc_free_bytes(dir);
    if (!written && room >= 0 && total > room) {
        say(err, cap,
            "Not enough free space to unpack the archive: it needs %lld MB, the launcher "
            "folder's drive has %lld MB free.",
            (long long)((total + 1048575) >> 20), (long long)(room >> 20));
        return -1;
    }
    g_core.done.store(0, std::memory_order_relaxed);
    g_core.total.store(total, std::memory_order_relaxed);
    if (cue) {
        lc_mkdirs(folder_of(sheet).c_str());
        FILE *fp = lc_fopen(sheet, "wb");
        bool ok = fp && fwrite(f.text.data(), 1, f.text.size(), fp) == f.text.size();
        if (fp && fclose(fp) != 0) ok = false;
        if (!ok) {
            say(err, cap, "%s", MSG_WRITE_DST);
            return -1;
        }
        g_core.done.fetch_add((int64_t)f.text.size(), std::memory_order_relaxed);
    }
    core_set_cur(&g_core, a->m[take].name);
    if (written) {
        g_core.done.fetch_add((int64_t)a->m[take].size, std::memory_order_relaxed);
    } else {
        lc_mkdirs(folder_of(path).c_str());
        if (lc_arc_extract(a, take, path, &g_core.done, &g_core.cancel, err, cap) != 0) return -1;
    }
    // What the job reads: the .gdi's data track, the .cue, the CHD or the track.
    lc_cpy(dump, LC_PATH_CAP, cue ? sheet : path);
    return 0;
}

} // namespace

static int unpack_from(lc_arc &a, spill &sp, const char *path, const char *dir, char *dump,
                       char *err, int cap) {
    if (lc_arc_open(path, &a, err, cap) != 0) return -1;
    a.scratch = dir;
    std::vector<found> dumps;
    std::vector<char> used((size_t)a.count, 0), taken((size_t)a.count, 0);
    sp.path.resize((size_t)a.count);
    lc_mkdirs(dir);

    // The sheets first: a .gdi or .cue whose data track file is in the archive beside it
    // is a set; every file it names is the set's, no dump of its own.
    // A member the dump needs that the readers cannot take (a method or filter the
    // launcher lacks, a password, a dictionary past the limit) is the reason given when no
    // dump is found: the player learns what to do, not that there is no dump.
    std::string why;
    uint64_t budget = SHEETS_MAX;
    by_name names;
    bool indexed = false;
    for (int32_t i = 0; i < a.count; i++) {
        const lc_arc_member &e = a.m[i];
        if (e.dir || !e.safe || !(is_gdi(e.name) || is_cue(e.name))) continue;
        if (!e.usable) {
            note_why(&a, i, why);
            continue;
        }
        if (!indexed) names = index_names(&a), indexed = true;
        if (take_sheet(&a, names, i, dumps, used, taken, budget, why, dir, sp, err, cap) != 0)
            return -1;
    }
    // Then CHDs by their magic, and data tracks by the ISO 9660 identifier at sector 16.
    for (int32_t i = 0; i < a.count; i++) {
        if (used[(size_t)i] || a.m[i].dir) continue;
        if (!a.m[i].usable) {
            if (track_like(a.m[i].name)) note_why(&a, i, why);
            continue;
        }
        bool chd = is_chd(a.m[i].name);
        if (!chd && a.m[i].size < ISO_AT_2048 + VD_MAGIC_LEN) continue;
        prefix x{};
        char e[LC_MSG_CAP];
        if (!sp.path[(size_t)i].empty())
            file_prefix(sp.path[(size_t)i], x);
        else
            lc_arc_extract_to(&a, i, keep_prefix, &x, nullptr, &g_core.cancel, e, sizeof e);
        bool is = chd ? x.n >= CHD_MAGIC_LEN && memcmp(x.b, CHD_MAGIC, CHD_MAGIC_LEN) == 0
                      : iso_at(x, ISO_AT_2048) || iso_at(x, ISO_AT_RAW);
        if (is) dumps.push_back({i, -1, "", ""});
    }
    if (g_core.cancel.load(std::memory_order_relaxed)) {
        say(err, cap, "%s", MSG_CANCELLED);
        return -1;
    }

    if (dumps.size() != 1) {
        // Name what was found (or what the archive holds), each name shown visibly, cut to
        // the text's room.
        std::string names;
        char shown[LC_MSG_CAP];
        if (dumps.empty() && !why.empty()) {
            say(err, cap, "%s", why.c_str());
        } else if (dumps.empty()) {
            for (int32_t i = 0; i < a.count && names.size() < 300; i++)
                if (!a.m[i].dir)
                    names += std::string(names.empty() ? "" : ", ") +
                             lc_vis(a.m[i].name, shown, sizeof shown);
            say(err, cap,
                "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data "
                "track). It holds: %s",
                names.empty() ? "nothing" : names.c_str());
        } else {
            for (const found &f : dumps)
                names += std::string(names.empty() ? "" : ", ") +
                         lc_vis(a.m[f.main].name, shown, sizeof shown);
            say(err, cap,
                "This archive holds more than one disc dump (%s): unpack it and choose one.",
                names.c_str());
        }
        return -1;
    }
    return write_dump(&a, dumps[0], dir, sp, dump, err, cap);
}

lc_unpack_work lc_unpack_counts() {
    return {s_folds.load(std::memory_order_relaxed), s_lookups.load(std::memory_order_relaxed),
            s_decoded.load(std::memory_order_relaxed)};
}

int lc_unpack(const char *path, const char *dir, char *dump, char *err, int cap) {
    dump[0] = 0;
    lc_arc a{};
    spill sp;
    int r;
    // The names and sets are kept in the standard containers; memory running out while
    // they grow ends the unpacking like any allocation that fails.
    try {
        r = unpack_from(a, sp, path, dir, dump, err, cap);
    } catch (const std::bad_alloc &) {
        say(err, cap, "%s", MSG_NOMEM);
        r = -1;
    }
    // A failure leaves nothing written: what was written out on the way to a sheet goes.
    if (r != 0) {
        dump[0] = 0;
        spill_drop(&a, sp, -1);
    }
    s_decoded.fetch_add(lc_arc_decoded(&a), std::memory_order_relaxed);
    lc_arc_close(&a);
    return r;
}
