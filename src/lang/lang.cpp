// The lookup of texts in the compiled catalogues and the plural rules.
#include "lang/lang.h"

#include <cstring>

#include "lang/catalog.h"

int g_lang = LANG_EN;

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
    return f < c.forms ? f : c.forms - 1;
}

// The entry of `msgid` in `lang`'s catalogue (binary search over the sorted msgids).
static const lang_entry *find(int lang, const char *msgid) {
    const lang_catalog &c = cat(lang);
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
    return e && !e->plural ? lang_pool + e->str[0] : msgid;
}

const char *lang_trn(int lang, const char *singular, const char *plural, unsigned long long n) {
    const lang_entry *e = find(lang, singular);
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
