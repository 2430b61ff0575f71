// The lookup of texts in the compiled catalogues and the plural rules.
#include "lang/lang.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/utf8.h"
#include "lang/catalog.h"

int g_lang = LANG_EN;
bool g_lang_chosen;

int lang_count() {
    return lang_ncats;
}

static const lang_catalog &cat(int lang) {
    return lang_cats[lang >= 0 && lang < lang_ncats ? lang : LANG_EN];
}

const char *lang_tag(int lang) {
    return cat(lang).tag;
}
const char *lang_name(int lang) {
    return cat(lang).name;
}
int lang_next(int lang) {
    return lang >= 0 && lang + 1 < lang_ncats ? lang + 1 : LANG_EN;
}

int lang_rule_form(int rule, unsigned long long n) {
    unsigned long long d = n % 10, h = n % 100;
    // The test on h keeps the teens out: 22 and 104 are few, while 12 and 112 are not, though they
    // end in 2.
    bool few = d >= 2 && d <= 4 && (h < 10 || h >= 20);
    switch (rule) {
    case PLURAL_NOT1:
        return n != 1;
    case PLURAL_GT1:
        return n > 1;
    case PLURAL_RU:
        return d == 1 && h != 11 ? 0 : few ? 1 : 2;
    case PLURAL_PL:
        return n == 1 ? 0 : few ? 1 : 2;
    default:
        return 0;
    }
}

int lang_plural(int lang, unsigned long long n) {
    const lang_catalog &c = cat(lang);
    int f = lang_rule_form(c.rule, n);
    // Keeps the index inside the catalogue's own forms, should its rule give a higher one.
    return f < c.forms ? f : c.forms - 1;
}

// The entry of `msgid` in `lang`'s catalogue (binary search over the sorted msgids).
static const lang_entry *find(int lang, const char *msgid) {
    const lang_catalog &c = cat(lang);
    // The entry, if there is one, lies in [lo, hi); an empty catalogue such as English skips the
    // loop and gives nullptr.
    int lo = 0, hi = c.n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int d = strcmp(lang_pool + c.e[mid].id, msgid);
        if (d == 0) return &c.e[mid];
        if (d < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

const char *lang_tr(int lang, const char *msgid) {
    const lang_entry *e = find(lang, msgid);
    // An entry with a plural is left to lang_trn; here its msgid comes back untranslated.
    return e && !e->plural ? lang_pool + e->str[0] : msgid;
}

const char *lang_trn(int lang, const char *singular, const char *plural, unsigned long long n) {
    const lang_entry *e = find(lang, singular);
    // The plural must match as well as the singular, or the English pair is used.
    if (e && e->plural && !strcmp(lang_pool + e->plural, plural))
        return lang_pool + e->str[lang_plural(lang, n)];
    return n == 1 ? singular : plural;
}

const char *tr(const char *msgid) {
    return lang_tr(g_lang, msgid);
}
const char *trn(const char *singular, const char *plural, unsigned long long n) {
    return lang_trn(g_lang, singular, plural, n);
}

int lang_widen(const char *text, wchar_t *out, int cap) {
    if (cap <= 0) return 0;
    const unsigned char *s = (const unsigned char *)text;
    size_t n = strlen(text);
    int k = 0;
    while (n > 0) {
        int len = 1;
        int32_t c = utf8_next(s, n, &len);
        if (c < 0) c = 0xFFFD;
        int need = sizeof(wchar_t) == 2 && c > 0xFFFF ? 2 : 1;
        // One unit stays free for the terminator, and a surrogate pair that does not fit whole is
        // left out.
        if (k + need > cap - 1) break;
        if (need == 2) {
            // U+1F600 less 0x10000 is 0xF600, which gives D83D and then DE00.
            out[k++] = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
            out[k++] = (wchar_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[k++] = (wchar_t)c;
        }
        s += len;
        n -= (size_t)len;
    }
    out[k] = 0;
    return k;
}

// The kept conversions, by the address of the UTF-8 text (open addressing). The texts are
// the catalogues' and the code's own, a few hundred per language at most.
namespace {
struct wide_slot {
    const char *key;
    wchar_t *w;
};
// Slots are filled but never emptied, so a null key proves that a text further along the probe was
// not kept.
wide_slot g_wide[LANG_WIDE_MAX];
int g_nwide;
} // namespace

static const wchar_t *widen_kept(const char *t) {
    // Texts whose addresses differ only in the low three bits start at the same slot; the probing
    // separates them.
    size_t h = ((uintptr_t)t >> 3) * 2654435761u;
    for (int probe = 0; probe < LANG_WIDE_MAX; probe++) {
        wide_slot &s = g_wide[(h + (size_t)probe) % LANG_WIDE_MAX];
        if (s.key == t) return s.w;
        if (s.key) continue;
        size_t n = strlen(t) + 1;
        // New texts are kept only up to 3072 of the 4096 slots, which leaves gaps to end a probe
        // early. One unit per byte is room enough: a four-byte character takes two units at most.
        wchar_t *w =
            g_nwide < LANG_WIDE_MAX * 3 / 4 ? (wchar_t *)malloc(n * sizeof(wchar_t)) : nullptr;
        if (!w) break;
        lang_widen(t, w, (int)n);
        s.key = t;
        s.w = w;
        g_nwide++;
        return w;
    }
    // Reached when the table has its fill or malloc fails; here a text is cut to 1023 units.
    static wchar_t ring[8][1024];
    static int next;
    wchar_t *w = ring[next++ % 8];
    lang_widen(t, w, 1024);
    return w;
}

// The key is the address that tr returns, not that of `msgid`, so after a change of language a
// translated text has another key and the old conversion is not shown.
const wchar_t *trw(const char *msgid) {
    return widen_kept(tr(msgid));
}
const wchar_t *trnw(const char *singular, const char *plural, unsigned long long n) {
    return widen_kept(trn(singular, plural, n));
}
