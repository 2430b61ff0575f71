// Choosing the catalogue for BCP 47 tags: the saved choice and the preferred UI languages.
#include <cstring>

#include "lang/catalog.h"
#include "lang/lang.h"

namespace {

// The parts of a tag that decide the catalogue, in their canonical case ("zh", "Hant",
// "TW"); empty when the tag has none.
struct subtags {
    char lang[9];
    char script[5];
    char region[4];
};

bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool all(const char *s, int n, bool (*is)(char)) {
    for (int i = 0; i < n; i++)
        if (!is(s[i])) return false;
    return true;
}
bool alnum(char c) {
    return alpha(c) || digit(c);
}

// Copies a subtag in its canonical case; false when it does not fit (never cut).
template <size_t N> bool put(char (&dst)[N], const char *s, int n, bool title, bool up) {
    if (n < 0 || n >= (int)N) return false;
    for (int i = 0; i < n; i++) dst[i] = up || (title && i == 0) ? upper(s[i]) : lower(s[i]);
    dst[n] = 0;
    return true;
}

// Reads a well-formed language tag (RFC 5646's langtag: language, extended language,
// script, region, variants, extensions, private use). Private-use and grandfathered tags
// as a whole name no language the launcher offers and are refused. An extended language
// subtag stands for its own language ("zh-yue" is Cantonese, not Chinese in general).
bool parse(const char *tag, subtags *o) {
    *o = {};
    size_t len = strlen(tag);
    if (len == 0 || len > (size_t)LANG_TAG_MAX) return false;
    const char *sub[LANG_TAG_MAX];
    int sn[LANG_TAG_MAX], k = 0;
    for (const char *p = tag;; k++) {
        const char *q = strchr(p, '-');
        int n = q ? (int)(q - p) : (int)strlen(p);
        if (n < 1 || n > 8 || !all(p, n, alnum)) return false;
        sub[k] = p, sn[k] = n;
        if (!q) break;
        p = q + 1;
    }
    k++;
    auto is = [&](int i, int lo, int hi, bool (*f)(char)) {
        return i < k && sn[i] >= lo && sn[i] <= hi && all(sub[i], sn[i], f);
    };
    int i = 0;
    if (!is(0, 2, 8, alpha) || sn[0] == 4) return false;
    if (!put(o->lang, sub[0], sn[0], false, false)) return false;
    i = 1;
    if (sn[0] <= 3 && is(i, 3, 3, alpha)) {
        if (!put(o->lang, sub[i], 3, false, false)) return false;
        i++;
        for (int e = 0; e < 2 && is(i, 3, 3, alpha); e++) i++;
    }
    if (is(i, 4, 4, alpha)) {
        if (!put(o->script, sub[i], 4, true, false)) return false;
        i++;
    }
    if (is(i, 2, 2, alpha) || is(i, 3, 3, digit)) {
        if (!put(o->region, sub[i], sn[i], false, true)) return false;
        i++;
    }
    while (is(i, 5, 8, alnum) || (is(i, 4, 4, alnum) && digit(*sub[i]))) i++;
    while (i < k && sn[i] == 1 && lower(*sub[i]) != 'x') {
        if (!is(++i, 2, 8, alnum)) return false;
        while (is(i, 2, 8, alnum)) i++;
    }
    if (i < k && sn[i] == 1) {
        if (++i == k) return false;
        i = k;
    }
    return i == k;
}

// The script a tag is written in: its own, else the one its language (and for Chinese its
// region) implies; empty where only one script is in use among the languages offered.
const char *script(const subtags &t) {
    if (t.script[0]) return t.script;
    if (!strcmp(t.lang, "zh")) {
        const char *r = t.region;
        return !strcmp(r, "TW") || !strcmp(r, "HK") || !strcmp(r, "MO") ? "Hant" : "Hans";
    }
    if (!strcmp(t.lang, "ja")) return "Jpan";
    if (!strcmp(t.lang, "ko")) return "Kore";
    if (!strcmp(t.lang, "ru")) return "Cyrl";
    return "";
}

} // namespace

int lang_pick(const char *tag) {
    subtags t;
    if (!tag || !parse(tag, &t)) return -1;
    const char *ts = script(t);
    int best = -1;
    for (int i = 0; i < lang_ncats; i++) {
        subtags c;
        if (!parse(lang_cats[i].tag, &c) || strcmp(c.lang, t.lang)) continue;
        const char *cs = script(c);
        if (ts[0] && cs[0] && strcmp(ts, cs)) continue;
        if (t.region[0] && !strcmp(c.region, t.region)) return i;
        if (best < 0) best = i;
    }
    return best;
}

int lang_match(const char *const *tags, int n) {
    for (int i = 0; i < n; i++) {
        int l = lang_pick(tags[i]);
        if (l >= 0) return l;
    }
    return LANG_EN;
}

int lang_saved(const char *value) {
    return lang_pick(value);
}

int lang_choose(const char *saved, const char *const *tags, int n) {
    int l = saved ? lang_saved(saved) : -1;
    return l >= 0 ? l : lang_match(tags, n);
}
