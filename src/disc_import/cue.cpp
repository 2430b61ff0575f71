#include "disc_import/cue.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/lc_file.h"

static const char *const T_OPEN = "Could not open the .cue file.";
static const char *const T_NOHD = "This .cue has no high-density area (no REM HIGH-DENSITY AREA "
                                  "line), so it is not the sheet of a GD-ROM.";
static const char *const T_NODATA = "This .cue has no data track (MODE1) in its high-density area.";
static const char *const T_NOFILE = "This .cue names no FILE for its data track.";
static const char *const T_INDEX =
    "The data track in this .cue has no valid INDEX 01 position (mm:ss:ff).";
static const char *const T_MISSING = "The data track file named in this .cue is missing:";
static const char *const T_LONG =
    "The path of the data track file named in this .cue is too long (over 1023 bytes as UTF-8).";

static char low(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

int is_cue(const char *path) {
    size_t n = strlen(path);
    if (n < 4) return 0;
    const char *t = path + n - 4;
    return t[0] == '.' && low(t[1]) == 'c' && low(t[2]) == 'u' && low(t[3]) == 'e';
}

static int blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one line into `line` (1200 bytes) without its end. Lines end at a carriage return,
// a line feed or both, so sheets from any system read alike; a line longer than 1199 bytes
// arrives in pieces, each examined like a line, and `*cut` tells a piece that the line
// goes on past. 0 at the end of the file.
static int next_line(FILE *fp, char *line, bool *cut) {
    size_t n = 0;
    int c = 0;
    while (n < 1199 && (c = getc(fp)) != EOF && c != '\r' && c != '\n') line[n++] = (char)c;
    line[n] = 0;
    *cut = false;
    if (n == 1199) {
        int next = getc(fp);
        *cut = next != EOF && next != '\r' && next != '\n';
        if (next != EOF) ungetc(next, fp);
    }
    return n > 0 || c == '\r' || c == '\n';
}

// The next blank-separated word of `*p` (at most cap - 1 bytes kept), `*p` moved past it.
static void word(const char **p, char *out, size_t cap) {
    const char *s = *p;
    while (blank(*s)) s++;
    size_t n = 0;
    for (; *s && !blank(*s); s++)
        if (n < cap - 1) out[n++] = *s;
    out[n] = 0;
    *p = s;
}

// 1 when `a` equals `b` with the letters A-Z folded to lower case.
static int same(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (low(*a) != low(*b)) return 0;
    return *a == *b;
}

// A number of 1 to `digits` decimal digits, nothing else; -1 otherwise.
static int32_t number(const char *s, int digits) {
    int32_t v = 0;
    int k = 0;
    for (; s[k]; k++) {
        if (k == digits || s[k] < '0' || s[k] > '9') return -1;
        v = v * 10 + (s[k] - '0');
    }
    return k ? v : -1;
}

// "mm:ss:ff" in frames of 75 a second (mm at most 99, ss below 60, ff below 75); -1 when
// the text is anything else.
static int32_t msf(const char *s) {
    char part[3][8];
    for (int i = 0; i < 3; i++) {
        size_t n = 0;
        while (*s && *s != ':') {
            if (n == sizeof part[i] - 1) return -1;
            part[i][n++] = *s++;
        }
        part[i][n] = 0;
        if (i < 2 && *s++ != ':') return -1;
    }
    if (*s) return -1;
    int32_t m = number(part[0], 2), sec = number(part[1], 2), f = number(part[2], 2);
    if (m < 0 || sec < 0 || sec > 59 || f < 0 || f > 74) return -1;
    return (m * 60 + sec) * 75 + f;
}

// The file name of a FILE line after the keyword into `name` (1000 bytes), by the rules of
// a .gdi's name field: quoted (the closing quote optional) or up to the next blank. Its
// whole length: a name of 1000 bytes or more is kept only in part, and one that runs to
// the end of a piece of a longer line (`cut`) goes on past it and counts as longer than any.
static size_t file_name(const char *p, bool cut, char *name) {
    while (blank(*p)) p++;
    size_t n = 0;
    if (*p == '"') {
        for (p++; p[n] && p[n] != '"'; n++) {
        }
    } else {
        for (; p[n] && !blank(p[n]); n++) {
        }
    }
    size_t whole = cut && !p[n] ? SIZE_MAX : n;
    if (n > 999) n = 999;
    memcpy(name, p, n);
    name[n] = 0;
    return whole;
}

int cue_resolve(const char *path, char *track, int32_t *first, const char **err) {
    track[0] = 0;
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) {
        *err = T_OPEN;
        return -1;
    }
    char line[1200], name[1000] = "", key[16], a[16], b[16];
    size_t name_len = 0;
    // A byte order mark at the very start is not part of the first keyword.
    if (!(getc(fp) == 0xEF && getc(fp) == 0xBB && getc(fp) == 0xBF)) rewind(fp);
    bool hd = false, ever_hd = false, data = false;
    int32_t at = -1;
    const char *fault = nullptr;
    bool cut = false;
    while (!fault && at < 0 && next_line(fp, line, &cut)) {
        const char *p = line;
        word(&p, key, sizeof key);
        if (same(key, "REM")) {
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            if (same(a, "HIGH-DENSITY") && same(b, "AREA")) hd = ever_hd = true;
            if (same(a, "SINGLE-DENSITY") && same(b, "AREA")) hd = false;
        } else if (same(key, "FILE")) {
            // The data track's INDEX 01 belongs to the data track's file.
            if (data) fault = T_INDEX;
            name_len = file_name(p, cut, name);
        } else if (same(key, "TRACK")) {
            if (data) fault = T_INDEX;
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            if (hd && (same(b, "MODE1/2352") || same(b, "MODE1/2048"))) {
                data = true;
                if (!name[0]) fault = T_NOFILE;
            }
        } else if (same(key, "INDEX") && data) {
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            int32_t num = number(a, 2);
            if (num < 0) fault = T_INDEX;
            if (num == 1 && (at = msf(b)) < 0) fault = T_INDEX;
        }
    }
    fclose(fp);
    // A sheet that leaves the high-density area again before a data track still had one;
    // what it lacks is the data track.
    if (!fault && at < 0) fault = data ? T_INDEX : ever_hd ? T_NODATA : T_NOHD;
    if (fault) {
        *err = fault;
        return -1;
    }

    // Cut, the path would name another file.
    char dir[LC_PATH_CAP];
    if (!lc_dirname(path, dir, sizeof dir) || name_len >= sizeof name ||
        snprintf(track, LC_PATH_CAP, "%s%s", dir, name) >= LC_PATH_CAP) {
        track[0] = 0;
        *err = T_LONG;
        return -1;
    }
    FILE *tf = lc_fopen(track, "rb");
    if (!tf) {
        *err = T_MISSING;
        return -1;
    }
    fclose(tf);
    *first = at;
    return 0;
}
