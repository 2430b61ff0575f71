// The launcher's fonts for the language shown. Apart from the rest of the start-up, whose
// window procedure brings the file dialog's and the shell's libraries with it: a test that
// measures texts with these fonts links this alone.
#include <windows.h>

#include "lang/lang.h"
#include "lang/win/font.h"
#include "presentation/layout.h"
#include "shell/win/launcher.h"
#include "shell/win/startup.h"

static HFONT font(int height, int weight, BOOL italic, const wchar_t *face, BYTE charset) {
    return CreateFontW(height, 0, 0, 0, weight, italic, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face);
}

void startup_fonts() {
    // Japanese, Chinese and Korean need a face with their glyphs, chosen by language (a
    // Japanese face draws Chinese with the wrong shapes); the others keep the launcher's.
    wchar_t face[LF_FACESIZE];
    bool own = lang_font_face(g_lang, face, LF_FACESIZE);
    BYTE cs = lang_charset(g_lang);
    HFONT f1 = font(lay_font1(g_sc), 900, TRUE, own ? face : L"Arial Black", cs);
    HFONT f2 = font(lay_font2(g_sc), 700, FALSE, own ? face : L"Arial", cs);
    HFONT f3 = font(lay_font2(g_sc), 900, TRUE, own ? face : L"Arial Black", cs);
    if (!f1 || !f2 || !f3) {
        if (f1) DeleteObject(f1);
        if (f2) DeleteObject(f2);
        if (f3) DeleteObject(f3);
        return;
    }
    if (g_f1) DeleteObject(g_f1);
    if (g_f2) DeleteObject(g_f2);
    if (g_f3) DeleteObject(g_f3);
    g_f1 = f1;
    g_f2 = f2;
    g_f3 = f3;
}
