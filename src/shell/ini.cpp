#include "shell/ini.h"

#include <cstdlib>
#include <cstring>

#include "core/lc_file.h"
#include "core/sha1.h"
#include "disc_import/iso9660.h"
#include "disc_import/archive/unpack.h"
#include "lang/lang.h"
#include "release.h"
#include "shell/state.h"

namespace {

// The lines of the file as the launcher reads them. fgets with LC_FMT_CAP bytes takes at
// most 1199 bytes, so an over-long line arrives in pieces; only the first piece of a line
// is a line here, since the others are no lines of their own. `whole` tells whether that
// piece is all of its line (it ends at a line end or at the end of the file).
struct lines {
    explicit lines(FILE *f) : fp(f) {}
    FILE *fp;
    char line[LC_FMT_CAP] = {};
    bool whole = false;
    bool first = true;
    // The next line's first piece in `line`, its line end taken off; false at the end.
    bool next() {
        while (fgets(line, sizeof line, fp)) {
            size_t n = strlen(line);
            bool at_start = first;
            first = n > 0 && line[n - 1] == '\n';
            whole = first;
            if (!whole) {
                int c = fgetc(fp);
                whole = c == EOF;
                if (c != EOF) ungetc(c, fp);
            }
            while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
            if (at_start) return true;
        }
        return false;
    }
};

} // namespace

int ini_read(FILE *fp, char *track) {
    track[0] = 0;
    int ok = 0;
    // A track that does not fit is no track: cut, it would name another file.
    for (lines l(fp); l.next();) {
        if (strcmp(l.line, "ok=1") == 0) {
            ok = 1;
        } else if (strncmp(l.line, "track=", 6) == 0) {
            // A line cut into pieces holds a value of 1193 bytes or more: too long too.
            if (!lc_cpy(track, LC_PATH_CAP, l.line + 6)) track[0] = 0;
        }
    }
    return ok;
}

void ini_read_lang(FILE *fp, char *out, int cap) {
    out[0] = 0;
    for (lines l(fp); l.next();) {
        if (strncmp(l.line, "lang=", 5) != 0) continue;
        // Cut, a tag names another language or none: none.
        if (!lc_cpy(out, (size_t)cap, l.line + 5)) out[0] = 0;
    }
}

int ini_load_lang(const char *path, char *out, int cap) {
    out[0] = 0;
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return INI_NONE;
    ini_read_lang(fp, out, cap);
    fclose(fp);
    return 0;
}

int ini_save_lang(const char *path, const char *tag) {
    // The lines of the extraction's record, whole lines only (a longer one is no line of
    // the record: ini_read ignores it too).
    static char keep[4][LC_FMT_CAP];
    int n = 0;
    if (FILE *fp = lc_fopen(path, "rb")) {
        for (lines l(fp); l.next();) {
            bool ours = strcmp(l.line, "ok=1") == 0 || strncmp(l.line, "track=", 6) == 0 ||
                        strncmp(l.line, "stamp=", 6) == 0;
            if (l.whole && ours && n < 4) lc_cpy(keep[n++], LC_FMT_CAP, l.line);
        }
        fclose(fp);
    }
    FILE *fp = lc_fopen(path, "wb");
    if (!fp) return -1;
    for (int i = 0; i < n; i++) fprintf(fp, "%s\n", keep[i]);
    if (tag[0]) fprintf(fp, "lang=%s\n", tag);
    return fclose(fp) == 0 ? 0 : -1;
}

int ini_load(const char *path, char *track) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return INI_NONE;
    int ok = ini_read(fp, track);
    fclose(fp);
    return ok;
}

int ini_save(const char *path, const char *track) {
    FILE *fp = lc_fopen(path, "wb");
    if (!fp) return -1;
    fprintf(fp, "ok=1\ntrack=%s\n", track);
    fclose(fp);
    return 0;
}

static void ini_path(char *out) {
    snprintf(out, LC_FMT_CAP, "%slauncher.ini", g_exedir);
}

// An archive can be replaced by another of the same name: its size and time are kept, so
// that only the archive the extraction came from counts.
static void stamp(const char *path, char *out, int cap) {
    snprintf(out, (size_t)cap, "stamp=%lld %lld", (long long)lc_path_size(path),
             (long long)lc_path_mtime(path));
}

void save_ini() {
    char path[LC_FMT_CAP];
    ini_path(path);
    if (ini_save(path, g_track) != 0) return;
    FILE *fp = lc_fopen(path, "ab");
    if (!fp) return;
    if (is_archive(g_track)) {
        char line[64];
        stamp(g_track, line, sizeof line);
        fprintf(fp, "%s\n", line);
    }
    if (g_lang_chosen) fprintf(fp, "lang=%s\n", lang_tag(g_lang));
    fclose(fp);
}

void save_lang() {
    if (!g_lang_chosen) return;
    char path[LC_FMT_CAP];
    ini_path(path);
    ini_save_lang(path, lang_tag(g_lang));
}

// The saved archive's stamp is the archive's now, or none was saved (not an archive).
static int same_archive(const char *ini) {
    FILE *fp = lc_fopen(ini, "rb");
    if (!fp) return 0;
    char line[LC_FMT_CAP], saved[64] = "", now[64];
    while (fgets(line, sizeof line, fp)) {
        line[strcspn(line, "\r\n")] = 0;
        if (strncmp(line, "stamp=", 6) == 0) lc_cpy(saved, sizeof saved, line);
    }
    fclose(fp);
    if (!saved[0]) return !is_archive(g_track);
    stamp(g_track, now, sizeof now);
    return strcmp(saved, now) == 0;
}

static int readable(const char *path) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return 0;
    fclose(fp);
    return 1;
}

// The boot file's digest is the release's: a boot file cut short, replaced or changed in
// place would otherwise be built on.
static int boot_is_release(const char *boot) {
    FILE *fp = lc_fopen(boot, "rb");
    if (!fp) return 0;
    lc_sha st = lc_sha_fresh;
    static unsigned char buf[64 * 1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) lc_sha_add(&st, buf, n);
    bool err = ferror(fp) != 0;
    fclose(fp);
    if (err) return 0;
    char hex[41];
    lc_sha_hex(&st, hex);
    return strcmp(hex, QV2_RELEASE_SHA1) == 0;
}

// Every file the listing names (lines "<lba> <size> <path>" after the VOLUME line, paths
// under disc/) is there with the size it had when it was written. A stat per file: cheap
// next to the build that a changed disc/ would otherwise feed.
static int files_as_listed(const char *list) {
    FILE *fp = lc_fopen(list, "rb");
    if (!fp) return 0;
    char line[LC_FMT_CAP + 32], path[LC_FMT_CAP];
    int ok = fgets(line, sizeof line, fp) && strncmp(line, "VOLUME ", 7) == 0;
    while (ok && fgets(line, sizeof line, fp)) {
        size_t len = strlen(line);
        // A line cut by the buffer, or one without its end, is not a listing line.
        if (len == 0 || line[len - 1] != '\n') {
            ok = 0;
            break;
        }
        line[len - 1] = 0;
        char *p = line, *end = nullptr;
        strtoul(p, &end, 10);
        if (end == p || *end != ' ') {
            ok = 0;
            break;
        }
        p = end;
        unsigned long long size = strtoull(p, &end, 10);
        if (end == p || *end != ' ' || !end[1]) {
            ok = 0;
            break;
        }
        int n = snprintf(path, sizeof path, "%sdisc/%s", g_exedir, end + 1);
        if (n < 0 || n >= (int)sizeof path || lc_path_size(path) != (int64_t)size) ok = 0;
    }
    if (ferror(fp)) ok = 0;
    fclose(fp);
    return ok;
}

int ini_usable() {
    char path[LC_FMT_CAP];
    ini_path(path);
    if (ini_load(path, g_track) != 1) return 0;
    if (!g_track[0] || !readable(g_track) || !same_archive(path)) return 0;
    char boot[LC_FMT_CAP], ip[LC_FMT_CAP], list[LC_FMT_CAP];
    snprintf(boot, sizeof boot, "%sdisc/1ST_READ.BIN", g_exedir);
    snprintf(ip, sizeof ip, "%sdisc/IP.BIN", g_exedir);
    snprintf(list, sizeof list, "%sout/disc_filelist.txt", g_exedir);
    return lc_path_size(ip) == GD_SYSTEM_AREA && boot_is_release(boot) && files_as_listed(list);
}
