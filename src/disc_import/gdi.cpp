#include "disc_import/gdi.h"

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"

static char low(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// 1 when `s` ends in `tail` with the letters A-Z folded to lower case.
static int ends_with(const char *s, const char *tail) {
    size_t n = strlen(s), k = strlen(tail);
    if (n < k) return 0;
    for (size_t i = 0; i < k; i++)
        if (low(s[n - k + i]) != low(tail[i])) return 0;
    return 1;
}

static const char *after_sep(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

int is_gdi(const char *path) {
    return ends_with(path, ".gdi");
}

int track_name_ok(const char *path) {
    return ends_with(after_sep(path), "track03.bin");
}

static int blank(char c) {
    return c == ' ' || c == '\t';
}

// The file name of a track line (field 5) into `name` (1000 bytes).
static void field5(const char *line, char *name) {
    const char *p = line;
    while (blank(*p)) p++;
    for (int f = 0; f < 4; f++) {
        while (*p && !blank(*p)) p++;
        while (blank(*p)) p++;
    }
    size_t n = 0;
    if (*p == '"') {
        // The closing quote is optional; the line end stops an unclosed name, so it never
        // takes the carriage return or line feed into the name.
        for (p++; p[n] && p[n] != '"' && p[n] != '\r' && p[n] != '\n'; n++) {
        }
    } else {
        for (; p[n] && !blank(p[n]) && p[n] != '\r' && p[n] != '\n'; n++) {
        }
    }
    if (n > 999) n = 999;
    memcpy(name, p, n);
    name[n] = 0;
}

int gdi_resolve(const char *path, char *track, const char **err) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) {
        *err = "Could not open the .gdi file.";
        return -1;
    }
    char dir[1100];
    lc_dirname(path, dir, sizeof dir);
    char line[1200], name[1000];
    // A line longer than 1199 bytes arrives in pieces, each examined like a line.
    while (fgets(line, sizeof line, fp)) {
        int num, lba, type, secsz;
        if (sscanf(line, "%d %d %d %d", &num, &lba, &type, &secsz) != 4) continue;
        field5(line, name);
        if (lba == 45000 && type == 4 && name[0]) {
            // The folder and the name joined, cut to 1023 bytes.
            size_t n = strlen(dir), k = strlen(name);
            if (n > 1023) n = 1023;
            if (k > 1023 - n) k = 1023 - n;
            memcpy(track, dir, n);
            memcpy(track + n, name, k);
            track[n + k] = 0;
            fclose(fp);
            return 0;
        }
    }
    fclose(fp);
    *err = "This .gdi has no data track (LBA 45000).";
    return -1;
}
