#include "disc_import/gdi.h"

#include <cstdint>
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

int is_dump_name(const char *path) {
    return is_gdi(path) || ends_with(path, ".cue") || ends_with(path, ".chd") ||
           ends_with(path, ".zip") || ends_with(path, ".7z") || track_name_ok(path);
}

static int blank(char c) {
    return c == ' ' || c == '\t';
}

// The first four fields of a track line as integers, as "%d %d %d %d" would read them but
// for one thing: a number that does not fit 32 bits makes the line match nothing, where
// it would otherwise wrap round to another number (4295012296 to 45000, say).
static int four_numbers(const char *line, long long *v) {
    const char *p = line;
    for (int f = 0; f < 4; f++) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
        int neg = *p == '-';
        if (*p == '-' || *p == '+') p++;
        if (*p < '0' || *p > '9') return -1;
        long long n = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            n = n * 10 + (*p - '0');
            if (n > 2147483648LL) return -1;
        }
        n = neg ? -n : n;
        if (n > 2147483647LL) return -1;
        v[f] = n;
    }
    return 0;
}

// The file name of a track line (field 5) into `name` (1000 bytes). Its whole length: a
// name of 1000 bytes or more is kept only in part, and a part names another file. `line`
// is a piece of a longer line when `cut`: a name that runs to its end goes on past it,
// and counts as longer than any.
static size_t field5(const char *line, bool cut, char *name) {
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
    size_t whole = cut && !p[n] ? SIZE_MAX : n;
    if (n > 999) n = 999;
    memcpy(name, p, n);
    name[n] = 0;
    return whole;
}

int gdi_resolve(const char *path, char *track, const char **err) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) {
        *err = "Could not open the .gdi file.";
        return -1;
    }
    char dir[LC_PATH_CAP];
    int dir_whole = lc_dirname(path, dir, sizeof dir);
    char line[LC_FMT_CAP], name[1000];
    // A line longer than 1199 bytes arrives in pieces, each examined like a line.
    while (fgets(line, sizeof line, fp)) {
        long long v[4];
        if (four_numbers(line, v) != 0) continue;
        size_t len = strlen(line);
        bool cut = len == sizeof line - 1 && line[len - 1] != '\n';
        size_t whole = field5(line, cut, name);
        if (v[1] == 45000 && v[2] == 4 && name[0]) {
            fclose(fp);
            // The folder and the name joined; a path that does not fit is refused, since
            // cut it would name another file.
            if (!dir_whole || whole >= sizeof name ||
                snprintf(track, LC_PATH_CAP, "%s%s", dir, name) >= LC_PATH_CAP) {
                track[0] = 0;
                *err = "The path of the data track named in this .gdi is too long (over 1023 "
                       "bytes as UTF-8).";
                return -1;
            }
            return 0;
        }
    }
    fclose(fp);
    *err = "This .gdi has no data track (LBA 45000).";
    return -1;
}
