#include "disc_import/unpack.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/lc_file.h"
#include "disc_import/archive.h"
#include "disc_import/cue.h"
#include "disc_import/gdi.h"
#include "disc_import/iso9660.h"
#include "shell/state.h"

int is_archive(const char *path) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return 0;
    unsigned char m[6] = {};
    size_t n = fread(m, 1, sizeof m, fp);
    fclose(fp);
    static const unsigned char sz[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    return (n >= 4 && m[0] == 'P' && m[1] == 'K' &&
            ((m[2] == 3 && m[3] == 4) || (m[2] == 5 && m[3] == 6))) ||
           (n == 6 && memcmp(m, sz, 6) == 0);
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

bool ends_with(const std::string &s, const char *tail) {
    size_t k = strlen(tail);
    if (s.size() < k) return false;
    for (size_t i = 0; i < k; i++) {
        char a = s[s.size() - k + i], b = tail[i];
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool same_without_case(const std::string &s, const char *t) {
    if (s.size() != strlen(t)) return false;
    for (size_t i = 0; i < s.size(); i++) {
        char a = s[i], b = t[i];
        if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string folder_of(const std::string &name) {
    size_t cut = name.rfind('/');
    return cut == std::string::npos ? "" : name.substr(0, cut + 1);
}

// The member named `name` (a path inside the archive), exactly or without case.
int32_t member(const lc_arc *a, const std::string &name) {
    int32_t loose = -1;
    for (int32_t i = 0; i < a->count; i++) {
        if (a->m[i].dir) continue;
        if (name == a->m[i].name) return i;
        if (loose < 0 && same_without_case(name, a->m[i].name)) loose = i;
    }
    return loose;
}

// A dump found in the archive: the member that names it and the data it needs.
struct found {
    int32_t main;  // the .gdi, .cue, CHD or track
    int32_t track; // the data track file of a .gdi or .cue; -1 otherwise
};

} // namespace

int lc_unpack(const char *path, const char *dir, char *dump, char *err, int cap) {
    dump[0] = 0;
    lc_arc a{};
    if (lc_arc_open(path, &a, err, cap) != 0) return -1;
    int r = -1;
    std::vector<found> dumps;
    std::vector<char> used((size_t)a.count, 0);
    char tmp[LC_FMT_CAP], track[LC_PATH_CAP], msg[LC_MSG_CAP];
    lc_mkdirs(dir);

    // The sheets first: a .gdi or .cue whose data track file is in the archive beside it
    // is a set; its files are no dumps of their own. The sheet is unpacked to be read.
    for (int32_t i = 0; i < a.count; i++) {
        std::string name = a.m[i].name;
        bool gdi = ends_with(name, ".gdi"), cue = ends_with(name, ".cue");
        if (a.m[i].dir || !(gdi || cue) || !a.m[i].usable || !a.m[i].safe) continue;
        if (a.m[i].size > (1u << 20)) continue; // no sheet is that long
        if (lc_arc_path(&a, i, dir, tmp, sizeof tmp) != 0) continue;
        lc_mkdirs(folder_of(tmp).c_str());
        if (lc_arc_extract(&a, i, tmp, nullptr, &g_core.cancel, msg, sizeof msg) != 0) continue;
        const char *why = nullptr;
        int32_t first = 0;
        int ok = gdi ? gdi_resolve(tmp, track, &why) : cue_resolve(tmp, track, &first, &why);
        // The track's name as the sheet gives it, relative to the sheet's folder inside the
        // archive (the resolver joined it to the unpacked sheet's folder).
        if (ok != 0 && !(cue && track[0])) continue;
        std::string unpacked_dir = tmp;
        unpacked_dir = folder_of(unpacked_dir);
        std::string rel = track;
        if (rel.compare(0, unpacked_dir.size(), unpacked_dir) != 0) continue;
        int32_t t = member(&a, folder_of(name) + rel.substr(unpacked_dir.size()));
        if (t < 0) continue;
        used[(size_t)i] = used[(size_t)t] = 1;
        dumps.push_back({i, t});
    }
    // Then CHDs by their magic, and data tracks by the ISO 9660 identifier at sector 16.
    for (int32_t i = 0; i < a.count; i++) {
        if (used[(size_t)i] || a.m[i].dir || !a.m[i].usable) continue;
        bool chd = ends_with(a.m[i].name, ".chd");
        if (!chd && a.m[i].size < ISO_AT_2048 + VD_MAGIC_LEN) continue;
        prefix x{};
        char e[LC_MSG_CAP];
        lc_arc_extract_to(&a, i, keep_prefix, &x, nullptr, &g_core.cancel, e, sizeof e);
        bool is = chd ? x.n >= 8 && memcmp(x.b, "MComprHD", 8) == 0
                      : iso_at(x, ISO_AT_2048) || iso_at(x, ISO_AT_RAW);
        if (is) dumps.push_back({i, -1});
    }
    if (g_core.cancel.load(std::memory_order_relaxed)) {
        snprintf(err, (size_t)cap, "Cancelled.");
        lc_arc_close(&a);
        return -1;
    }

    if (dumps.size() != 1) {
        // Name what was found (or what the archive holds), cut to the text's room.
        std::string names;
        if (dumps.empty()) {
            for (int32_t i = 0; i < a.count && names.size() < 300; i++)
                if (!a.m[i].dir) names += std::string(names.empty() ? "" : ", ") + a.m[i].name;
            snprintf(err, (size_t)cap,
                     "This archive holds no disc dump (a .gdi or .cue set, a .chd, or a data "
                     "track). It holds: %s",
                     names.empty() ? "nothing" : names.c_str());
        } else {
            for (const found &f : dumps)
                names += std::string(names.empty() ? "" : ", ") + a.m[f.main].name;
            snprintf(err, (size_t)cap,
                     "This archive holds more than one disc dump (%s): unpack it and choose one.",
                     names.c_str());
        }
        lc_arc_close(&a);
        return -1;
    }

    // The members to unpack, and room for them before the first is written.
    found f = dumps[0];
    std::vector<int32_t> take = {f.main};
    if (f.track >= 0) take = {f.track};
    int64_t total = 0;
    for (int32_t i : take) {
        if (lc_arc_check(&a, i, err, cap) != 0 || lc_arc_path(&a, i, dir, tmp, sizeof tmp) != 0) {
            if (lc_arc_path(&a, i, dir, tmp, sizeof tmp) != 0)
                snprintf(err, (size_t)cap, "Unsafe file name in the archive: %s", a.m[i].name);
            lc_arc_close(&a);
            return -1;
        }
        total += (int64_t)a.m[i].size;
    }
    int64_t room = lc_free_bytes(dir);
    if (room >= 0 && total > room) {
        snprintf(err, (size_t)cap,
                 "Not enough free space to unpack the archive: it needs %lld MB, the launcher "
                 "folder's drive has %lld MB free.",
                 (long long)((total + 1048575) >> 20), (long long)(room >> 20));
        lc_arc_close(&a);
        return -1;
    }
    g_core.done.store(0, std::memory_order_relaxed);
    g_core.total.store(total, std::memory_order_relaxed);
    for (int32_t i : take) {
        core_set_cur(&g_core, a.m[i].name);
        lc_arc_path(&a, i, dir, tmp, sizeof tmp);
        lc_mkdirs(folder_of(tmp).c_str());
        if (lc_arc_extract(&a, i, tmp, &g_core.done, &g_core.cancel, err, cap) != 0) {
            lc_arc_close(&a);
            return -1;
        }
    }
    // What the job reads: the .gdi's data track, the .cue, the CHD or the track.
    lc_arc_path(&a, f.track >= 0 && ends_with(a.m[f.main].name, ".gdi") ? f.track : f.main, dir,
                dump, LC_PATH_CAP);
    r = 0;
    lc_arc_close(&a);
    return r;
}
