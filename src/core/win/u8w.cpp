// The UTF-16 forms that the Windows services take: converted texts for the window and
// its dialogs, paths in Windows form, and the \\?\ form of long paths.
#include "core/win/u8w.h"

#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>

wchar_t *lc_long_form(wchar_t *w) {
    if (!w || wcslen(w) < 248 || wcsncmp(w, L"\\\\?\\", 4) == 0) return w;
    // The full path first: a \\?\ path is taken as it is, without resolving "." or "..",
    // turning "/" into "\" or merging separators; GetFullPathNameW does all that here. It
    // is asked once, with room for the path and a current folder of ordinary length, and
    // again only when the answer needs more.
    DWORD n = (DWORD)wcslen(w) + 1024, r = 0;
    wchar_t *full = nullptr;
    for (int tries = 0; tries < 2; tries++) {
        wchar_t *grown = (wchar_t *)realloc(full, ((size_t)n + 8) * sizeof(wchar_t));
        if (!grown) break;
        full = grown;
        r = GetFullPathNameW(w, n, full + 8, nullptr); // room for \\?\UNC in front
        if (r < n) break;
        n = r;
    }
    if (!full || r == 0 || r >= n) {
        free(full);
        return w;
    }
    wchar_t *at = full + 8;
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

int u8_strict(const wchar_t *w, char *out, int cap) {
    if (cap > 0) out[0] = 0;
    // Checked here as well as by the flag, so that a system whose conversion ignores the
    // flag still refuses.
    for (const wchar_t *p = w; *p; p++) {
        bool hi = *p >= 0xD800 && *p <= 0xDBFF, lo = *p >= 0xDC00 && *p <= 0xDFFF;
        if (lo || (hi && !(p[1] >= 0xDC00 && p[1] <= 0xDFFF))) return U8_ODD;
        if (hi) p++;
    }
    if (cap <= 0) return U8_LONG;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, out, cap, nullptr, nullptr);
    if (n > 0) return U8_OK;
    DWORD e = GetLastError();
    out[0] = 0;
    return e == ERROR_NO_UNICODE_TRANSLATION ? U8_ODD : U8_LONG;
}
