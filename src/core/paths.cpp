#include "core/lc_file.h"

#include <cstring>

static bool is_sep(char c) {
    return c == '/' || c == '\\';
}

// `cap` must be at least 1. With cap 4, "abcd" is stored as "abc" and 0 is returned.
int lc_cpy(char *dst, size_t cap, const char *src) {
    size_t n = strlen(src);
    int whole = n < cap;
    if (!whole) n = cap - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
    return whole;
}

int lc_ends_with(const char *s, const char *tail) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; };
    size_t n = strlen(s), k = strlen(tail);
    if (n < k) return 0;
    for (size_t i = 0; i < k; i++)
        if (low(s[n - k + i]) != low(tail[i])) return 0;
    return 1;
}

int lc_remove_or_empty(const char *path) {
    if (lc_remove(path) == 0) return 0;
    FILE *fp = lc_fopen(path, "wb");
    if (!fp) return -1;
    return fclose(fp) == 0 ? 0 : -1;
}

void lc_mkdirs(const char *path) {
    lc_mkdirs_from(path, 0);
}

void lc_mkdirs_from(const char *path, size_t known) {
    size_t n = strlen(path);
    if (n > LC_DIR_CAP - 1 || known >= n) return;
    char b[LC_DIR_CAP];
    memcpy(b, path, n + 1);
    // The first byte is never a cut point, and a drive such as "C:" is never created.
    for (size_t i = known + 1; i < n; i++) {
        if (!is_sep(b[i])) continue;
        char c = b[i];
        b[i] = 0;
        if (b[i - 1] != ':') lc_mkdir1(b);
        b[i] = c;
    }
    lc_mkdir1(b);
}

int lc_dirname(const char *path, char *out, int cap) {
    const char *last = nullptr;
    for (const char *p = path; *p; p++)
        if (is_sep(*p)) last = p;
    size_t n = last ? (size_t)(last - path) + 1 : 0;
    if (n > (size_t)cap - 1) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, path, n);
    out[n] = 0;
    return 1;
}

// Three characters are kept so that a root such as "C:\" retains its separator.
int track_dir(const char *path, char *out) {
    if (!lc_dirname(path, out, LC_FMT_CAP)) return 0;
    size_t n = strlen(out);
    while (n > 3 && is_sep(out[n - 1])) out[--n] = 0;
    return 1;
}
