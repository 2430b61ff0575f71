#include "disc_import/win/found.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/lc_file.h"
#include "core/visible.h"
#include "lang/lang.h"
#include "shell/win/launcher.h"

// The offers alone: what the painting reads uses nothing beyond the window's own services,
// so that it links without the shell's and the file dialog's libraries (look.cpp has the
// search and the taking).
namespace {

inline constexpr int OFFER_CAP = 1200;

// The names are kept shown (visible.h) and the sentence made when it is read, in the
// language shown then.
struct offer {
    wchar_t path[LC_PATH_CAP];
    char name[OFFER_CAP * 3];
    char where[OFFER_CAP * 3];
};

offer s_offer[FIND_HITS];
int s_count, s_shown;

bool widen(const char *s, wchar_t *out, int cap) {
    return MultiByteToWideChar(CP_UTF8, 0, s, -1, out, cap) > 0;
}

// The offer of one hit: its path for take_dump and its text. false when either cannot be
// had whole.
bool make_offer(const lc_hit &h, offer *o) {
    const char *name = h.path;
    for (const char *p = h.path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    // The folder as Windows writes one; both names are the disc's or the player's files',
    // shown visibly.
    char where[LC_PATH_CAP];
    lc_cpy(where, sizeof where, h.where);
    for (char *p = where; *p; p++)
        if (*p == '/') *p = '\\';
    lc_vis(name, o->name, sizeof o->name);
    lc_vis(where, o->where, sizeof o->where);
    // The sentence must fit whole in every language.
    for (int l = 0; l < lang_count(); l++) {
        char text[OFFER_CAP * 3];
        int n = snprintf(text, sizeof text, lang_tr(l, "Use %s from %s"), o->name, o->where);
        if (n <= 0 || n >= (int)sizeof text) return false;
        wchar_t w[OFFER_CAP];
        if (!widen(text, w, OFFER_CAP)) return false;
    }
    return widen(h.path, o->path, LC_PATH_CAP);
}

} // namespace

void found_set(const lc_hit *hits, int n) {
    int had = s_count;
    found_drop();
    for (int i = 0; i < n && s_count < FIND_HITS; i++)
        if (make_offer(hits[i], &s_offer[s_count])) s_count++;
    if ((had || s_count) && g_hw) InvalidateRect(g_hw, nullptr, FALSE);
}

void found_drop() {
    s_count = s_shown = 0;
}

int found_count() {
    return g_busy || g_ready ? 0 : s_count;
}

bool found_visible() {
    return found_count() > 0;
}

int found_index() {
    return s_shown;
}

// The offer shown as a sentence in the language shown, its folder given as `where`, into
// `out` (OFFER_CAP units; empty when it does not fit).
static const wchar_t *sentence(const char *where, wchar_t *out) {
    char t[OFFER_CAP * 3];
    snprintf(t, sizeof t, tr("Use %s from %s"), s_offer[s_shown].name, where);
    if (!widen(t, out, OFFER_CAP)) out[0] = 0;
    return out;
}

const wchar_t *found_text() {
    static wchar_t text[OFFER_CAP];
    return found_count() ? sentence(s_offer[s_shown].where, text) : L"";
}

const wchar_t *found_text_short() {
    static wchar_t text[OFFER_CAP];
    if (!found_count()) return L"";
    // The folder's first part (a drive) and its last, an ellipsis between them.
    const char *where = s_offer[s_shown].where;
    const char *first = strchr(where, '\\'), *last = strrchr(where, '\\');
    if (!first || !last || last <= first) return sentence(where, text);
    char shortened[OFFER_CAP * 3];
    snprintf(shortened, sizeof shortened, "%.*s\\\u2026%s", (int)(first - where), where, last);
    return sentence(shortened, text);
}

const wchar_t *found_path() {
    return found_count() ? s_offer[s_shown].path : L"";
}

const wchar_t *found_pos() {
    // Made when it is read, in the language shown; formatted in UTF-8, since the
    // catalogue's conversions are C's, checked by the build.
    static wchar_t pos[32];
    if (found_count() <= 1) return L"";
    char t[96];
    snprintf(t, sizeof t, tr("%d of %d"), s_shown + 1, s_count);
    if (!widen(t, pos, 32)) pos[0] = 0;
    return pos;
}

void found_show(int i) {
    if (i < 0 || i >= found_count() || i == s_shown) return;
    s_shown = i;
    InvalidateRect(g_hw, nullptr, FALSE);
}
