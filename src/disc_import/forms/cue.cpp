#include "disc_import/forms/cue.h"

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "disc_import/forms/sheet.h"
#include "lang/say.h"

static const char *const T_OPEN = N_("Could not open the .cue file.");
static const char *const T_NOHD = N_("This .cue has no high-density area (no REM HIGH-DENSITY AREA "
                                     "line), so it is not the sheet of a GD-ROM.");
static const char *const T_NODATA =
    N_("This .cue has no data track (MODE1) in its high-density area.");
static const char *const T_NOFILE = N_("This .cue names no FILE for its data track.");
static const char *const T_INDEX =
    N_("The data track in this .cue has no valid INDEX 01 position (mm:ss:ff).");
static const char *const T_MISSING = N_("The data track file named in this .cue is missing:");
static const char *const T_LONG =
    N_("The file name of the data track in this .cue is too long (over 999 bytes).");
static const char *const T_PATH = N_("The path of the data track named in this .cue is too long "
                                     "(over 1023 bytes as UTF-8): move the set to a shorter path.");

static char low(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

int is_cue(const char *path) {
    return lc_ends_with(path, ".cue");
}

static int blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one line into `line` (SHEET_LINE_CAP bytes) without its end. Lines end at a carriage
// return, a line feed or both, so sheets from any system read alike; a line longer than
// SHEET_LINE_CAP - 1 bytes arrives in pieces, each examined like a line. 0 at the end of the sheet.
static int next_line(sheet_src *s, char *line) {
    size_t n = 0;
    int c = 0;
    while (n < (size_t)SHEET_LINE_CAP - 1 && (c = sheet_next(s)) != EOF && c != '\r' && c != '\n')
        line[n++] = (char)c;
    line[n] = 0;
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

// The file name of a FILE line after the keyword into `name` (SHEET_NAME_CAP bytes), by the rules
// of a .gdi's name field: quoted (the closing quote optional) or up to the next blank. 0, or -1
// when the name is longer than SHEET_NAME_CAP - 1 bytes (`name` then holds nothing: a name is never
// cut).
static int file_name(const char *p, char *name) {
    while (blank(*p)) p++;
    size_t n = 0;
    if (*p == '"') {
        for (p++; p[n] && p[n] != '"'; n++) {
        }
    } else {
        for (; p[n] && !blank(p[n]); n++) {
        }
    }
    int r = n > (size_t)SHEET_NAME_CAP - 1 ? -1 : 0;
    if (r) n = 0;
    memcpy(name, p, n);
    name[n] = 0;
    return r;
}

// The data track's file name as the sheet gives it in `name` (SHEET_NAME_CAP bytes) and its INDEX
// 01 in `*at`; `each`, when given, sees the name of every FILE line, those after the data track
// too. 0, or -1 with `*err` set.
static int scan(sheet_src *s, char *name, int32_t *at_out, void (*each)(void *, const char *),
                void *ctx, const char **err) {
    char line[SHEET_LINE_CAP], got[SHEET_NAME_CAP] = "", key[16], a[16], b[16];
    name[0] = 0;
    // A byte order mark at the very start is not part of the first keyword.
    if (!(sheet_next(s) == 0xEF && sheet_next(s) == 0xBB && sheet_next(s) == 0xBF)) {
        if (s->fp)
            rewind(s->fp);
        else
            s->at = 0;
    }
    bool hd = false, ever_hd = false, data = false, too_long = false;
    int32_t at = -1;
    const char *fault = nullptr;
    while (!fault && next_line(s, line)) {
        const char *p = line;
        word(&p, key, sizeof key);
        if (at >= 0) {
            // The data track is known; the rest only names the set's other files.
            if (!each) break;
            if (same(key, "FILE")) {
                char later[SHEET_NAME_CAP];
                if (file_name(p, later) == 0 && later[0]) each(ctx, later);
            }
            continue;
        }
        if (same(key, "REM")) {
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            if (same(a, "HIGH-DENSITY") && same(b, "AREA")) hd = ever_hd = true;
            if (same(a, "SINGLE-DENSITY") && same(b, "AREA")) hd = false;
        } else if (same(key, "FILE")) {
            // The data track's INDEX 01 belongs to the data track's file.
            if (data) fault = T_INDEX;
            too_long = file_name(p, got) != 0;
            if (!fault && got[0] && each) each(ctx, got);
        } else if (same(key, "TRACK")) {
            if (data) fault = T_INDEX;
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            if (hd && (same(b, "MODE1/2352") || same(b, "MODE1/2048"))) {
                data = true;
                if (!got[0]) fault = too_long ? T_LONG : T_NOFILE;
            }
        } else if (same(key, "INDEX") && data) {
            word(&p, a, sizeof a);
            word(&p, b, sizeof b);
            int32_t num = number(a, 2);
            if (num < 0) fault = T_INDEX;
            if (num == 1 && (at = msf(b)) < 0) fault = T_INDEX;
        }
    }
    // A sheet that leaves the high-density area again before a data track still had one;
    // what it lacks is the data track.
    if (!fault && at < 0) fault = data ? T_INDEX : ever_hd ? T_NODATA : T_NOHD;
    if (fault) {
        *err = fault;
        return -1;
    }
    memcpy(name, got, sizeof got);
    *at_out = at;
    return 0;
}

int lc_cue_parse(const char *text, size_t n, char *name, int32_t *first,
                 void (*each)(void *, const char *), void *ctx, const char **err) {
    sheet_src s{nullptr, text, n, 0};
    return scan(&s, name, first, each, ctx, err);
}

int lc_cue_resolve(const char *path, char *track, int32_t *first, const char **err) {
    track[0] = 0;
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) {
        *err = T_OPEN;
        return -1;
    }
    char name[SHEET_NAME_CAP];
    int32_t at = -1;
    sheet_src s{fp, nullptr, 0, 0};
    int r = scan(&s, name, &at, nullptr, nullptr, err);
    fclose(fp);
    if (r != 0) return -1;

    // The folder and the name joined; a path that does not fit is refused, never cut.
    char dir[LC_DIR_CAP];
    lc_dirname(path, dir, sizeof dir);
    int n = snprintf(track, LC_PATH_CAP, "%s%s", dir, name);
    if (n < 0 || n >= LC_PATH_CAP) {
        track[0] = 0;
        *err = T_PATH;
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
