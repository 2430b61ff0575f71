#include "disc_import/find.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "disc_import/archive/archive.h"
#include "disc_import/archive/peek.h"
#include "disc_import/forms/chd.h"
#include "disc_import/forms/cue.h"
#include "disc_import/disc.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/iso9660.h"
#include "disc_import/names.h"

namespace {

// The label the job requires; a track showing another is no dump to offer.
const char *const LABEL = "QUORVANTEL_2";
// A data track holds at least the system area and the first volume descriptor.
constexpr int64_t TRACK_MIN = (int64_t)(ISO_PVD_SECTOR + 1) * ISO_SECTOR;

bool is_sep(char c) {
    return c == '/' || c == '\\';
}

char low(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

bool tail_is(const char *s, const char *tail) {
    size_t n = strlen(s), k = strlen(tail);
    if (n < k) return false;
    for (size_t i = 0; i < k; i++)
        if (low(s[n - k + i]) != tail[i]) return false;
    return true;
}

// The form a file name says, or -1.
int form_of(const char *name) {
    if (is_gdi(name)) return FORM_GDI;
    if (is_cue(name)) return FORM_CUE;
    if (is_chd(name)) return FORM_CHD;
    if (track_name_ok(name)) return FORM_TRACK;
    if (tail_is(name, ".zip") || tail_is(name, ".7z")) return FORM_ARCHIVE;
    return -1;
}

// `path` as Windows compares it, separators made one and none at the end, so that two
// spellings of one folder meet. Empty when it cannot be folded.
std::string folded(const char *path) {
    std::string p = path;
    for (char &c : p)
        if (c == '\\') c = '/';
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string out(p.size() * 3 / 2 + 4, '\0');
    if (!lc_fold(p.c_str(), out.data(), (int)out.size())) return "";
    out.resize(strlen(out.c_str()));
    return out;
}

// `dir` and `name` joined with the separator `dir` uses, into `out` (LC_PATH_CAP bytes).
// false when it does not fit: a cut path would name another file.
bool join(const char *dir, const char *name, char *out) {
    size_t n = strlen(dir);
    char sep = strchr(dir, '\\') ? '\\' : '/';
    const char *mid = n > 0 && is_sep(dir[n - 1]) ? "" : (sep == '\\' ? "\\" : "/");
    int k = snprintf(out, LC_PATH_CAP, "%s%s%s", dir, mid, name);
    return k > 0 && k < LC_PATH_CAP;
}

// The last part of a folder path ("Downloads"), or the path itself for a root.
std::string last_part(const char *dir) {
    std::string p = dir;
    while (p.size() > 1 && is_sep(p.back())) p.pop_back();
    size_t cut = p.find_last_of("/\\");
    std::string last = cut == std::string::npos ? p : p.substr(cut + 1);
    return last.empty() || last.back() == ':' ? p : last;
}

struct cand {
    std::string path, where;
    int form;
    int64_t size, mtime;
    bool titled;
};

struct found {
    lc_hit hit;
    bool has_id;
    lc_fid id;
};

struct sub {
    std::string name;
    int64_t mtime;
};

struct finder {
    lc_search *s;
    const lc_find_fs *fs;
    int entries_left = FIND_ENTRIES;
    std::vector<cand> cands;
    std::vector<std::string> skips; // folded
    std::vector<lc_fid> seen;       // folders listed
    std::vector<std::string> seen_text;
    std::vector<lc_fid> roots;          // the folders to look in, each listed as one (with its
    std::vector<std::string> root_text; // subfolders), never as another's subfolder
    // The folder being listed.
    const char *dir = nullptr;
    std::string where;
    bool titled_dir = false;
    std::vector<sub> *subs = nullptr; // null while a subfolder is listed
};

bool stopped(const finder &f) {
    return f.s->stop.load(std::memory_order_relaxed) != 0;
}

bool skipped(const finder &f, const char *path) {
    std::string p = folded(path);
    return std::find(f.skips.begin(), f.skips.end(), p) != f.skips.end();
}

bool among(const std::vector<lc_fid> &ids, const std::vector<std::string> &texts,
           const std::string &text, const lc_fid *id) {
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) return true;
    if (id)
        for (const lc_fid &o : ids)
            if (o.vol == id->vol && o.file == id->file) return true;
    return false;
}

// Marks the folder as listed; false when it was listed already under this or another name,
// or when it is a subfolder (`sub`) that is also a folder to look in, listed as that.
bool first_visit(finder &f, const char *path, bool sub) {
    std::string p = folded(path);
    lc_fid id;
    bool has = f.fs->path_fid(f.fs->ctx, path, &id) == 0;
    if (among(f.seen, f.seen_text, p, has ? &id : nullptr)) return false;
    if (sub && among(f.roots, f.root_text, p, has ? &id : nullptr)) return false;
    if (has) f.seen.push_back(id);
    f.seen_text.push_back(p);
    return true;
}

// A file of the folder being listed: a candidate when its name is a dump form and its
// size could be one. An archive must say the title in its name or its folder's, or every
// other game's download would be offered.
void consider(finder &f, const lc_dirent *e) {
    int form = form_of(e->name);
    if (form < 0) return;
    bool titled = f.titled_dir || lc_titled(e->name);
    if (form == FORM_TRACK && e->size < TRACK_MIN) return;
    if ((form == FORM_GDI || form == FORM_CUE) && e->size > FIND_SHEET_MAX) return;
    if (form == FORM_ARCHIVE && !titled) return;
    if ((int)f.cands.size() >= FIND_CANDIDATES) {
        f.s->st.cut = 1;
        return;
    }
    char path[LC_PATH_CAP];
    if (!join(f.dir, e->name, path)) return;
    f.cands.push_back({path, f.where, form, e->size, e->mtime, titled});
    f.s->st.candidates++;
}

int on_entry(void *ctx, const lc_dirent *e) {
    finder &f = *(finder *)ctx;
    if (stopped(f)) return 1;
    if (!e->dir) {
        consider(f, e);
    } else if (f.subs && !e->hidden && (int)f.subs->size() < FIND_SUBS_SEEN) {
        f.subs->push_back({e->name, e->mtime});
    }
    return 0;
}

// Lists one folder with at most `max` entries (fewer when the whole search's are running
// out).
void list(finder &f, const char *dir, int max) {
    if (max > f.entries_left) max = f.entries_left;
    if (max <= 0) {
        f.s->st.cut = 1;
        return;
    }
    f.dir = dir;
    int n = f.fs->dir_list(f.fs->ctx, dir, max, on_entry, &f);
    if (n < 0) return;
    f.s->st.folders++;
    f.s->st.entries += n;
    f.entries_left -= n;
    if (n >= max) f.s->st.cut = 1;
}

// One folder looked in, and its newest subfolders.
void look_in(finder &f, const char *dir) {
    if (skipped(f, dir) || !first_visit(f, dir, false)) return;
    std::vector<sub> subs;
    std::string top = last_part(dir);
    f.where = top;
    f.titled_dir = false;
    f.subs = &subs;
    list(f, dir, FIND_FOLDER_ENTRIES);
    f.subs = nullptr;
    std::stable_sort(subs.begin(), subs.end(),
                     [](const sub &a, const sub &b) { return a.mtime > b.mtime; });
    if ((int)subs.size() > FIND_SUBFOLDERS) {
        subs.resize(FIND_SUBFOLDERS);
        f.s->st.cut = 1;
    }
    for (const sub &d : subs) {
        if (stopped(f)) return;
        char path[LC_PATH_CAP];
        if (!join(dir, d.name.c_str(), path) || skipped(f, path) || !first_visit(f, path, true))
            continue;
        f.where = top + "/" + d.name;
        f.titled_dir = lc_titled(d.name.c_str());
        list(f, path, FIND_SUB_ENTRIES);
    }
}

// The checks open files through here, so that their number is bounded and counted, and
// only regular files whose data is on the disk are opened: a name found in a folder or in
// a sheet may be a device ("COM1.gdi", a sheet naming "NUL"), whose read can block the
// search for good, or a cloud folder's online-only file, which an open would download.
struct opener {
    lc_search *s;
    const lc_find_fs *fs;
    int left;
    int64_t bytes_left = FIND_BYTES;
    int64_t until = fs->ms(fs->ctx) + FIND_MS;
    FILE *open(const char *path) {
        if (left <= 0 || lc_device_name(path)) return nullptr;
        left--;
        s->st.opened++;
        return fs->fopen_local(fs->ctx, path);
    }
    bool id_of(FILE *fp, lc_fid *id) const { return fs->fid_of(fs->ctx, fp, id) == 0; }
    // Whether `n` bytes can still be read, and `n` read (taken from what is left).
    bool can(int64_t n) const { return n <= bytes_left; }
    void paid(int64_t n, int32_t reads) {
        bytes_left -= n;
        s->st.bytes += n;
        s->st.reads += reads;
    }
    bool late() const { return fs->ms(fs->ctx) >= until; }
};

bool label_is_ours(const unsigned char *pvd) {
    char label[PVD_ID_LEN + 1];
    memcpy(label, pvd + PVD_VOLUME_ID, PVD_ID_LEN);
    label[PVD_ID_LEN] = 0;
    for (int i = PVD_ID_LEN - 1; i >= 0 && (label[i] == ' ' || label[i] == 0); i--) label[i] = 0;
    return strcmp(label, LABEL) == 0;
}

// The data track at `path` (LBA 45000 at file sector `first`) shows our label; `id` is the
// file's identity when it opened.
bool track_ours(opener &o, const char *path, int32_t first, found *out) {
    int64_t cost = is_chd(path) ? FIND_CHD_BYTES : FIND_PROBE_BYTES;
    if (!o.can(cost)) {
        o.s->st.cut = 1;
        return false;
    }
    FILE *fp = o.open(path);
    if (!fp) return false;
    out->has_id = o.id_of(fp, &out->id);
    lc_disc t{};
    t.fp = fp;
    t.first = first;
    lc_chd *c = nullptr;
    char err[400];
    bool ok = !is_chd(path) || lc_chd_open(fp, &c, err, sizeof err) == 0;
    t.chd = c;
    unsigned char pvd[ISO_SECTOR];
    ok = ok && lc_probe(&t, pvd) == 0 && label_is_ours(pvd);
    o.paid(cost, 2);
    if (c) lc_chd_close(c);
    fclose(fp);
    return ok;
}

// A .gdi or .cue: its text read whole (it is small), its data track found as the file
// dialog's road finds it (a .gdi's track by the track03.bin name rule) and checked.
bool sheet_ours(opener &o, const cand &c, found *out) {
    if (!o.can(FIND_SHEET_MAX + 1)) {
        o.s->st.cut = 1;
        return false;
    }
    FILE *fp = o.open(c.path.c_str());
    if (!fp) return false;
    std::string text((size_t)FIND_SHEET_MAX + 1, '\0');
    size_t n = fread(text.data(), 1, text.size(), fp);
    fclose(fp);
    o.paid((int64_t)n, 1);
    if (n > (size_t)FIND_SHEET_MAX) return false;
    char name[1000], dir[LC_DIR_CAP], track[LC_PATH_CAP];
    int32_t first = 0;
    const char *err = nullptr;
    int r = c.form == FORM_GDI ? lc_gdi_parse(text.data(), n, name, nullptr, nullptr, &err)
                               : lc_cue_parse(text.data(), n, name, &first, nullptr, nullptr, &err);
    if (r != 0 || !lc_dirname(c.path.c_str(), dir, sizeof dir)) return false;
    int k = snprintf(track, sizeof track, "%s%s", dir, name);
    if (k <= 0 || k >= (int)sizeof track) return false;
    if (c.form == FORM_GDI && !track_name_ok(track)) return false;
    return track_ours(o, track, first, out);
}

// A member name that is a form the unpacking takes (an archive inside an archive is not).
bool member_form(const char *name) {
    int form = form_of(name);
    return form >= 0 && form != FORM_ARCHIVE;
}

int on_member(void *, const lc_peek_member *m) {
    return !m->dir && m->plain && m->safe && member_form(m->name);
}

// The archive's member names, read as lc_arc_peek reads them: its end record and its
// directory or header, within what is left of the bytes.
bool archive_ours(opener &o, const cand &c, found *out) {
    int64_t max = std::min(FIND_ARC_BYTES, o.bytes_left);
    if (max <= 0) {
        o.s->st.cut = 1;
        return false;
    }
    FILE *fp = o.open(c.path.c_str());
    if (!fp) return false;
    out->has_id = o.id_of(fp, &out->id);
    uint64_t used = 0;
    uint32_t calls = 0;
    int r = lc_arc_peek(fp, (uint64_t)max, on_member, nullptr, &used, &calls);
    fclose(fp);
    o.paid((int64_t)used, (int32_t)calls);
    // Not listed whole: the bound may have left the dump's name unread.
    if (r < 0 && (max < FIND_ARC_BYTES || used >= (uint64_t)max)) o.s->st.cut = 1;
    return r == 1;
}

// Opens that a check of the form may take.
int opens_for(int form) {
    return form == FORM_GDI || form == FORM_CUE ? 2 : 1;
}

// Checks one candidate; its hit (how 0 when it is none) with the dump's identity.
found check(opener &o, const cand &c) {
    found h{};
    bool ok = false;
    if (c.form == FORM_GDI || c.form == FORM_CUE)
        ok = sheet_ours(o, c, &h);
    else if (c.form == FORM_ARCHIVE)
        ok = archive_ours(o, c, &h);
    else
        ok = track_ours(o, c.path.c_str(), 0, &h);
    if (!ok) return h;
    h.hit.how = c.form == FORM_ARCHIVE ? FIND_ARCHIVE : FIND_LABEL;
    h.hit.form = c.form;
    h.hit.mtime = c.mtime;
    lc_cpy(h.hit.path, sizeof h.hit.path, c.path.c_str());
    lc_cpy(h.hit.where, sizeof h.hit.where, c.where.c_str());
    return h;
}

bool same_dump(const found &a, const found &b) {
    if (a.has_id && b.has_id) return a.id.vol == b.id.vol && a.id.file == b.id.file;
    return folded(a.hit.path) == folded(b.hit.path);
}

bool better(const lc_hit &a, const lc_hit &b) {
    if (a.how != b.how) return a.how > b.how;
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    if (a.form != b.form) return a.form < b.form;
    return strcmp(a.path, b.path) < 0;
}

// The order candidates are checked in while the opens last: those that say the title,
// then the ones a label can vouch for, then the newest.
bool check_first(const cand &a, const cand &b) {
    if (a.titled != b.titled) return a.titled;
    bool aa = a.form == FORM_ARCHIVE, ba = b.form == FORM_ARCHIVE;
    if (aa != ba) return ba;
    if (a.mtime != b.mtime) return a.mtime > b.mtime;
    return a.path < b.path;
}

// The identity of the dump not to offer, checked like a candidate (its label aside).
found except_of(lc_search *s, opener &o) {
    found x{};
    const char *p = s->except;
    int form = p[0] ? form_of(p) : -1;
    lc_cpy(x.hit.path, sizeof x.hit.path, p);
    if (form < 0) return x;
    cand c{p, "", form, 0, 0, false};
    found h = check(o, c);
    x.has_id = h.has_id;
    x.id = h.id;
    return x;
}

// The file system and the steady clock, for a search given no others.
int sys_dir_list(void *, const char *dir, int max, int (*each)(void *, const lc_dirent *),
                 void *ctx) {
    return lc_dir_list(dir, max, each, ctx);
}
int sys_path_fid(void *, const char *path, lc_fid *id) {
    return lc_path_fid(path, id);
}
FILE *sys_fopen_local(void *, const char *path) {
    return lc_fopen_local(path);
}
int sys_fid_of(void *, FILE *fp, lc_fid *id) {
    return lc_fid_of(fp, id);
}
int64_t sys_ms(void *) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
const lc_find_fs SYS_FS = {nullptr,         sys_dir_list, sys_path_fid,
                           sys_fopen_local, sys_fid_of,   sys_ms};

int find_in(lc_search *s) {
    finder f;
    f.s = s;
    f.fs = s->fs ? s->fs : &SYS_FS;
    for (int i = 0; i < s->nskip; i++) f.skips.push_back(folded(s->skip[i]));
    for (int i = 0; i < s->nfolder; i++) {
        lc_fid id;
        if (f.fs->path_fid(f.fs->ctx, s->folder[i], &id) == 0) f.roots.push_back(id);
        f.root_text.push_back(folded(s->folder[i]));
    }
    for (int i = 0; i < s->nfolder && !stopped(f); i++) look_in(f, s->folder[i]);
    std::stable_sort(f.cands.begin(), f.cands.end(), check_first);

    opener o{s, f.fs, FIND_OPENS};
    found except = except_of(s, o);
    std::vector<found> hits;
    for (const cand &c : f.cands) {
        if (stopped(f)) break;
        if (o.late()) {
            s->st.cut = 1;
            break;
        }
        if (o.left < opens_for(c.form)) {
            s->st.cut = 1;
            continue;
        }
        found h = check(o, c);
        if (!h.hit.how || (s->except[0] && same_dump(h, except))) continue;
        auto twin =
            std::find_if(hits.begin(), hits.end(), [&](const found &x) { return same_dump(x, h); });
        // Of two ways to one dump, the sheet is offered: the set as the player keeps it.
        if (twin == hits.end())
            hits.push_back(h);
        else if (h.hit.form < twin->hit.form ||
                 (h.hit.form == twin->hit.form && better(h.hit, twin->hit)))
            *twin = h;
    }
    if (stopped(f)) return 0;
    std::stable_sort(hits.begin(), hits.end(),
                     [](const found &a, const found &b) { return better(a.hit, b.hit); });
    for (const found &h : hits) {
        if (s->nhit >= FIND_HITS) break;
        s->hit[s->nhit++] = h.hit;
    }
    return 0;
}

int add_to(char (*list)[LC_DIR_CAP], int32_t *n, int cap, const char *path) {
    if (!path[0] || *n >= cap || strlen(path) >= (size_t)LC_DIR_CAP) return 0;
    for (int i = 0; i < *n; i++)
        if (strcmp(list[i], path) == 0) return 0;
    lc_cpy(list[(*n)++], LC_DIR_CAP, path);
    return 1;
}

} // namespace

int lc_titled(const char *name) {
    static const char word[] = "quorvantel";
    size_t n = strlen(name), k = sizeof word - 1;
    for (size_t at = 0; at + k <= n; at++) {
        size_t i = 0;
        while (i < k && low(name[at + i]) == word[i]) i++;
        if (i == k) return 1;
    }
    return 0;
}

int lc_find_folder(lc_search *s, const char *path) {
    return add_to(s->folder, &s->nfolder, FIND_FOLDERS, path);
}

int lc_find_skip(lc_search *s, const char *path) {
    return add_to(s->skip, &s->nskip, FIND_SKIPS, path);
}

int lc_find(lc_search *s) {
    s->nhit = 0;
    s->st = {};
    // The lists grow in the standard containers; memory running out ends the search with
    // nothing found, as if there were nothing.
    try {
        return find_in(s);
    } catch (const std::bad_alloc &) {
        s->nhit = 0;
        return -1;
    }
}
