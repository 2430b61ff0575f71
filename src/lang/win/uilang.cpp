// Reading the preferred UI languages.
#include "lang/win/uilang.h"

#include <windows.h>

// Copies a wide tag (ASCII by BCP 47's grammar) into `out`; false when it does not fit or
// is not ASCII.
static bool narrow(const wchar_t *w, char *out) {
    int i = 0;
    for (; w[i]; i++) {
        if (i >= LANG_TAG_MAX || w[i] > 0x7E || w[i] < 0x21) return false;
        out[i] = (char)w[i];
    }
    out[i] = 0;
    return i > 0;
}

int lang_ui_tags(char (*tags)[LANG_TAG_MAX + 1], int cap) {
    static wchar_t buf[1024];
    ULONG num = 0, len = sizeof buf / sizeof buf[0];
    int n = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &num, buf, &len)) {
        for (const wchar_t *p = buf; *p && n < cap; p += wcslen(p) + 1)
            if (narrow(p, tags[n])) n++;
        if (n > 0) return n;
    }
    wchar_t one[LOCALE_NAME_MAX_LENGTH];
    if (cap > 0 &&
        LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), one,
                         LOCALE_NAME_MAX_LENGTH, 0) > 0 &&
        narrow(one, tags[0]))
        return 1;
    return 0;
}

int lang_system() {
    char tags[16][LANG_TAG_MAX + 1];
    const char *p[16];
    int n = lang_ui_tags(tags, 16);
    for (int i = 0; i < n; i++) p[i] = tags[i];
    return lang_match(p, n);
}
