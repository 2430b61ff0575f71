#include "shell/ini.h"

#include <cstring>

#include "core/lc_file.h"
#include "shell/state.h"

int ini_read(FILE *fp, char *track) {
    track[0] = 0;
    int ok = 0;
    char line[LC_FMT_CAP];
    // fgets with LC_FMT_CAP bytes takes at most 1199 bytes, so an over-long line arrives in
    // pieces, and every piece is matched on its own.
    while (fgets(line, sizeof line, fp)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        if (strcmp(line, "ok=1") == 0)
            ok = 1;
        else if (strncmp(line, "track=", 6) == 0)
            lc_cpy(track, LC_PATH_CAP, line + 6);
    }
    return ok;
}

int ini_load(const char *path, char *track) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return -1;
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

int ini_withdraw(const char *path) {
    if (lc_remove(path) == 0) return 0;
    FILE *fp = lc_fopen(path, "wb");
    if (!fp) return -1;
    return fclose(fp) == 0 ? 0 : -1;
}

static void ini_path(char *out) {
    snprintf(out, LC_FMT_CAP, "%slauncher.ini", g_exedir);
}

void save_ini() {
    char path[LC_FMT_CAP];
    ini_path(path);
    (void)ini_save(path, g_track);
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
    if (!g_track[0] || !readable(g_track)) return 0;
    char boot[LC_FMT_CAP], ip[LC_FMT_CAP];
    snprintf(boot, sizeof boot, "%sdisc/1ST_READ.BIN", g_exedir);
    snprintf(ip, sizeof ip, "%sdisc/IP.BIN", g_exedir);
    return readable(boot) && readable(ip);
}
