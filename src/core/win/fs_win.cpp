// The file helpers on Windows: UTF-8 is converted to UTF-16 at the boundary, so any
// Unicode path reaches the file system as the user named it.
#include "core/lc_file.h"
#include "core/win/u8w.h"

#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// UTF-16 copy of `s` in a heap block sized by a first conversion call; null when the
// block cannot be had or the text cannot be converted.
static wchar_t *widen(const char *s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t *w = (wchar_t *)malloc((size_t)n * sizeof(wchar_t));
    if (w) MultiByteToWideChar(CP_UTF8, 0, s, -1, w, n);
    return w;
}

wchar_t *lc_long_form(wchar_t *w) {
    if (!w || wcslen(w) < 248 || wcsncmp(w, L"\\\\?\\", 4) == 0) return w;
    // The full path first: a \\?\ path is taken as it is, without resolving "." or "..",
    // turning "/" into "\" or merging separators; GetFullPathNameW does all that here.
    DWORD n = GetFullPathNameW(w, 0, nullptr, nullptr);
    if (n == 0) return w;
    wchar_t *full = (wchar_t *)malloc(((size_t)n + 8) * sizeof(wchar_t));
    if (!full) return w;
    wchar_t *at = full + 8; // room for \\?\UNC in front
    if (GetFullPathNameW(w, n, at, nullptr) + 1 != n) {
        free(full);
        return w;
    }
    wchar_t *out = nullptr;
    if (at[0] && at[1] == L':' && at[2] == L'\\') {
        out = at - 4;
        memcpy(out, L"\\\\?\\", 4 * sizeof(wchar_t));
    } else if (at[0] == L'\\' && at[1] == L'\\' && at[2] != L'?' && at[2] != L'.') {
        out = at - 6; // \\server\share becomes \\?\UNC\server\share
        memcpy(out, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
    }
    if (!out) {
        free(full);
        return w;
    }
    memmove(full, out, (wcslen(out) + 1) * sizeof(wchar_t));
    free(w);
    return full;
}

FILE *lc_fopen(const char *path, const char *mode) {
    wchar_t *wp = lc_long_form(widen(path));
    wchar_t *wm = widen(mode);
    FILE *fp = (wp && wm) ? _wfopen(wp, wm) : nullptr;
    free(wp);
    free(wm);
    return fp;
}

int lc_remove(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    int r = wp && DeleteFileW(wp) ? 0 : -1;
    free(wp);
    return r;
}

void lc_mkdir1(const char *path) {
    wchar_t *wp = lc_long_form(widen(path));
    if (!wp) return;
    if (!CreateDirectoryW(wp, nullptr)) (void)GetLastError();
    free(wp);
}

static wchar_t b[4][1200];
static int k = 0;

// Bytes of `text` whose conversion needs at most `units` UTF-16 units: a four-byte
// sequence needs two, anything else (malformed bytes included) at most one per lead byte.
static int fit_prefix(const char *text, int units) {
    const unsigned char *s = (const unsigned char *)text;
    int i = 0, used = 0;
    while (s[i]) {
        int len = 1, need = 1;
        if (s[i] >= 0xF0)
            len = 4, need = 2;
        else if (s[i] >= 0xE0)
            len = 3;
        else if (s[i] >= 0xC0)
            len = 2;
        for (int j = 1; j < len; j++)
            if ((s[i + j] & 0xC0) != 0x80) len = j, need = 1;
        if (used + need > units) break;
        used += need;
        i += len;
    }
    return i;
}

wchar_t *u8w(const char *text) {
    k = (k + 1) % 4;
    wchar_t *w = b[k];
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, w, 1199) == 0) {
        // Too long for the slot: the call keeps nothing then, so convert the longest
        // prefix of whole characters that fits, which cuts the text at 1199 units.
        w[0] = 0;
        int n = fit_prefix(text, 1199);
        int r = n ? MultiByteToWideChar(CP_UTF8, 0, text, n, w, 1199) : 0;
        if (r == 0 && n > 1199) r = MultiByteToWideChar(CP_UTF8, 0, text, 1199, w, 1199);
        w[r > 0 ? r : 0] = 0;
    }
    w[1199] = 0;
    return w;
}

void win_path(const char *path, wchar_t *out) {
    const wchar_t *w = u8w(path);
    int i = 0;
    for (; i < 1199 && w[i]; i++) out[i] = w[i] == L'/' ? L'\\' : w[i];
    out[i] = 0;
}
