// The search for a language's face among the installed fonts.
#include "lang/win/font.h"

#include <cstring>

#include "lang/face.h"
#include "lang/lang.h"

static int CALLBACK seen(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) {
    *(bool *)found = true;
    return 0; // one family of that name is enough
}

bool lang_face_installed(const wchar_t *face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    if (wcslen(face) >= LF_FACESIZE) return false;
    wcscpy(lf.lfFaceName, face);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, seen, (LPARAM)&found, 0);
    ReleaseDC(nullptr, dc);
    return found;
}

bool lang_font_face(int lang, wchar_t *out, int cap) {
    if (cap > 0) out[0] = 0;
    // Each candidate is asked for by name, which also finds a family that the system lists
    // under its localised name (a Japanese Windows lists Yu Gothic UI in Japanese).
    const char *installed[8];
    int n = 0;
    for (const char *const *f = lang_faces(lang); f && *f && n < 8; f++) {
        wchar_t w[LF_FACESIZE];
        size_t len = strlen(*f);
        if (len >= LF_FACESIZE) continue;
        for (size_t i = 0; i <= len; i++) w[i] = (wchar_t)(unsigned char)(*f)[i]; // ASCII names
        if (lang_face_installed(w)) installed[n++] = *f;
    }
    const char *pick = lang_face_pick(lang, installed, n);
    if (!pick || (int)strlen(pick) >= cap) return false;
    for (size_t i = 0; i <= strlen(pick); i++) out[i] = (wchar_t)(unsigned char)pick[i];
    return true;
}

BYTE lang_charset(int lang) {
    const char *t = lang_tag(lang);
    if (!strcmp(t, "ja")) return SHIFTJIS_CHARSET;
    if (!strcmp(t, "zh-CN")) return GB2312_CHARSET;
    if (!strcmp(t, "ko")) return HANGUL_CHARSET;
    return DEFAULT_CHARSET;
}
