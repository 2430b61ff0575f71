#include "disc_import/forms/gdi.h"

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "disc_import/forms/sheet.h"
#include "lang/say.h"

int is_gdi(const char *path) {
    return lc_ends_with(path, ".gdi");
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

// The file name of a track line (field 5) into `name` (SHEET_NAME_CAP bytes). 0, or -1 when the
// name is longer than SHEET_NAME_CAP - 1 bytes (`name` then holds nothing: a name is never cut).
static int field5(const char *line, char *name) {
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
    int r = n > (size_t)SHEET_NAME_CAP - 1 ? -1 : 0;
    if (r) n = 0;
    memcpy(name, p, n);
    name[n] = 0;
    return r;
}

// One line into `line` (SHEET_LINE_CAP bytes) as fgets reads it: up to and with its line feed, a
// line longer than 1199 bytes in pieces, each examined like a line. 0 at the end.
static int next_line(sheet_src *s, char *line) {
    size_t n = 0;
    int c = 0;
    while (n < (size_t)SHEET_LINE_CAP - 1 && (c = sheet_next(s)) != EOF) {
        line[n++] = (char)c;
        if (c == '\n') break;
    }
    line[n] = 0;
    return n > 0;
}

static const char *const T_NODATA = N_("This .gdi has no data track (LBA 45000).");
static const char *const T_LONG =
    N_("The file name of the data track in this .gdi is too long (over 999 bytes).");
static const char *const T_PATH = N_("The path of the data track named in this .gdi is too long "
                                     "(over 1023 bytes as UTF-8): move the set to a shorter path.");

// The data track's file name (the first line of a data track at LBA 45000) in `name`
// (SHEET_NAME_CAP bytes); `each`, when given, sees the file name of every track line. 0 when there
// is a data track; -1 with `*err` set otherwise.
static int scan(sheet_src *s, char *name, void (*each)(void *, const char *), void *ctx,
                const char **err) {
    char line[SHEET_LINE_CAP], got[SHEET_NAME_CAP];
    name[0] = 0;
    const char *fault = T_NODATA;
    while (next_line(s, line)) {
        long long v[4];
        if (four_numbers(line, v) != 0) continue;
        bool data = v[1] == 45000 && v[2] == 4 && fault == T_NODATA;
        if (field5(line, got) != 0) {
            if (data) fault = T_LONG;
            if (data && !each) break;
            continue;
        }
        if (!got[0]) continue;
        if (each) each(ctx, got);
        if (data) {
            memcpy(name, got, sizeof got);
            fault = nullptr;
            if (!each) break;
        }
    }
    if (!fault) return 0;
    name[0] = 0;
    *err = fault;
    return -1;
}

int lc_gdi_parse(const char *text, size_t n, char *name, void (*each)(void *, const char *),
                 void *ctx, const char **err) {
    sheet_src s{nullptr, text, n, 0};
    return scan(&s, name, each, ctx, err);
}

int lc_gdi_resolve(const char *path, char *track, const char **err) {
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) {
        *err = N_("Could not open the .gdi file.");
        return -1;
    }
    char dir[LC_DIR_CAP], name[SHEET_NAME_CAP];
    lc_dirname(path, dir, sizeof dir);
    sheet_src s{fp, nullptr, 0, 0};
    int r = scan(&s, name, nullptr, nullptr, err);
    fclose(fp);
    if (r != 0) return -1;
    // The folder and the name joined; a path that does not fit is refused, never cut.
    int n = snprintf(track, LC_PATH_CAP, "%s%s", dir, name);
    if (n < 0 || n >= LC_PATH_CAP) {
        track[0] = 0;
        *err = T_PATH;
        return -1;
    }
    return 0;
}
