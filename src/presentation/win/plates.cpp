#include "presentation/win/plates.h"

#include <cstdio>

#include "lang/lang.h"
#include "presentation/win/gfx.h"
#include "shell/win/launcher.h"

static img *const HELD[3] = {&g_play, &g_off, &g_sel};
static img *const SCALED[3] = {&s_play, &s_off, &s_sel};

// A scaled copy at the original's size shares its bitmap (scale_img): freed with it.
static void free_scaled(img &s, const img &of) {
    if (s.bmp && s.bmp != of.bmp) free_img(s);
    s = {};
}

// The three plates of the folder `tag` (null: English's) into `out`, each the size of its
// English plate in `w`, `h`. 1 when all three were read whole; else nothing is held.
static int load_set(const char *tag, img out[3], const int w[3], const int h[3]) {
    for (int k = 0; k < 3; k++) {
        char name[64];
        int n = tag ? snprintf(name, sizeof name, "%s/%s", tag, PLATE_FILES[k])
                    : snprintf(name, sizeof name, "%s", PLATE_FILES[k]);
        out[k] = {};
        if (n < 0 || n >= (int)sizeof name || !load_raw(name, out[k]) || out[k].w != w[k] ||
            out[k].h != h[k]) {
            for (int j = 0; j <= k; j++) free_img(out[j]);
            return 0;
        }
    }
    return 1;
}

int plates_load(int lang) {
    int w[3], h[3];
    for (int k = 0; k < 3; k++)
        if (!raw_size(PLATE_FILES[k], &w[k], &h[k])) return -1;
    img got[3];
    int which = -1;
    if (lang > LANG_EN && lang < lang_count() && load_set(lang_tag(lang), got, w, h))
        which = lang;
    else if (load_set(nullptr, got, w, h))
        which = LANG_EN;
    if (which < 0) return -1;
    bool was_scaled = s_bg.bmp != nullptr;
    for (int k = 0; k < 3; k++) {
        free_scaled(*SCALED[k], *HELD[k]);
        free_img(*HELD[k]);
        *HELD[k] = got[k];
    }
    if (was_scaled) plates_scale();
    return which;
}

void plates_scale() {
    for (int k = 0; k < 3; k++) {
        const img &g = *HELD[k];
        free_scaled(*SCALED[k], g);
        scale_img(g, *SCALED[k], (int)(g.w * g_sc + 0.5), (int)(g.h * g_sc + 0.5));
    }
}
