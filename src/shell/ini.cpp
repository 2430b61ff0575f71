#include "shell/ini.h"

#include <cstring>

#include "core/lc_file.h"
#include "disc_import/archive/unpack.h"
#include "shell/state.h"

int ini_read(FILE *fp, char *track) {
    track[0] = 0;
    int ok = 0;
    char line[LC_FMT_CAP];
    // fgets with LC_FMT_CAP bytes takes at most 1199 bytes, so an over-long line arrives in
    // pieces; only the first piece of a line is matched, since the others are no lines of
    // their own. A track that does not fit is no track: cut, it would name another file.
    bool first = true;
    while (fgets(line, sizeof line, fp)) {
        size_t n = strlen(line);
        bool at_start = first;
        first = n > 0 && line[n - 1] == '\n';
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        if (!at_start) continue;
        if (strcmp(line, "ok=1") == 0) {
            ok = 1;
        } else if (strncmp(line, "track=", 6) == 0) {
            // A line cut into pieces holds a value of 1193 bytes or more: too long too.
            if (!lc_cpy(track, LC_PATH_CAP, line + 6)) track[0] = 0;
        }
    }
    return ok;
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
    if (ini_save(path, g_track) != 0 || !is_archive(g_track)) return;
    char line[64];
    stamp(g_track, line, sizeof line);
    if (FILE *fp = lc_fopen(path, "ab")) {
        fprintf(fp, "%s\n", line);
        fclose(fp);
    }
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

int ini_usable() {
    char path[LC_FMT_CAP];
    ini_path(path);
    if (ini_load(path, g_track) != 1) return 0;
    if (!g_track[0] || !readable(g_track) || !same_archive(path)) return 0;
    char boot[LC_FMT_CAP], ip[LC_FMT_CAP];
    snprintf(boot, sizeof boot, "%sdisc/1ST_READ.BIN", g_exedir);
    snprintf(ip, sizeof ip, "%sdisc/IP.BIN", g_exedir);
    return readable(boot) && readable(ip);
}
