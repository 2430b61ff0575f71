// Formatting one text in every language: the arguments are read once from the va_list by
// the English format's conversions, then each language's format is walked and each of its
// conversions formatted alone with snprintf, so that no translation can make a va_arg read
// another type than the caller passed.
#include "lang/say.h"

#include <cstdio>
#include <cstring>

#include "lang/lang.h"

static thread_local lc_said t_last;

const lc_said *say_last() {
    return &t_last;
}

namespace {

enum arg_kind { A_INT, A_LONG, A_LLONG, A_SIZE, A_UINT, A_ULONG, A_ULLONG, A_DOUBLE, A_STR, A_PTR };

struct arg {
    int kind;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char *s;
        const void *p;
    };
};

constexpr int MAX_ARGS = 12;

// One conversion of a format: where it is, and the kinds it reads (a `*` width or
// precision reads an int before the value).
struct conv {
    const char *at;
    int len;
    int stars;
    int kind; // -1 for %%
};

// The conversion at `p` (just after its '%'), or len 0 when it is not one this code reads.
conv parse(const char *p) {
    conv c{p - 1, 0, 0, -1};
    const char *q = p;
    while (*q && strchr("-+ #0'", *q)) q++;
    if (*q == '*') c.stars++, q++;
    while (*q >= '0' && *q <= '9') q++;
    if (*q == '.') {
        q++;
        if (*q == '*') c.stars++, q++;
        while (*q >= '0' && *q <= '9') q++;
    }
    int l = 0; // 1 l, 2 ll, 3 z, 4 h/hh
    if (q[0] == 'l' && q[1] == 'l')
        l = 2, q += 2;
    else if (*q == 'l')
        l = 1, q++;
    else if (*q == 'z')
        l = 3, q++;
    else if (q[0] == 'h' && q[1] == 'h')
        l = 4, q += 2;
    else if (*q == 'h')
        l = 4, q++;
    switch (*q) {
    case '%':
        if (q != p) return c;
        c.kind = -1;
        break;
    case 'd':
    case 'i':
    case 'c':
        c.kind = l == 1 ? A_LONG : l == 2 ? A_LLONG : l == 3 ? A_SIZE : A_INT;
        if (*q == 'c' && l) return c;
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        c.kind = l == 1 ? A_ULONG : l == 2 ? A_ULLONG : l == 3 ? A_SIZE : A_UINT;
        break;
    case 'f':
    case 'e':
    case 'g':
        if (l) return c;
        c.kind = A_DOUBLE;
        break;
    case 's':
        if (l) return c;
        c.kind = A_STR;
        break;
    case 'p':
        if (l) return c;
        c.kind = A_PTR;
        break;
    default:
        return c;
    }
    c.len = (int)(q + 1 - c.at);
    return c;
}

// The conversions of `fmt` in order (%% left out), at most MAX_ARGS; -1 when it holds one
// this code does not read or too many.
int convs(const char *fmt, conv *out) {
    int n = 0;
    for (const char *p = fmt; (p = strchr(p, '%')) != nullptr;) {
        conv c = parse(p + 1);
        if (!c.len) return -1;
        p = c.at + c.len;
        if (c.kind < 0) continue;
        if (n == MAX_ARGS) return -1;
        out[n++] = c;
    }
    return n;
}

// Appends to out[*len] (cap bytes) as far as it fits, never past a character's start.
void put(char *out, int cap, int *len, const char *s, int n) {
    int room = cap - 1 - *len;
    if (n > room) {
        n = room;
        while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;
    }
    if (n <= 0) return;
    memcpy(out + *len, s, (size_t)n);
    *len += n;
    out[*len] = 0;
}

// One conversion `c` of a format with its value(s) from `a` (stars first).
int one(const conv &c, const arg *a, char *buf, int cap) {
    char spec[40];
    if (c.len >= (int)sizeof spec) return -1;
    memcpy(spec, c.at, (size_t)c.len);
    spec[c.len] = 0;
    int w = c.stars > 0 ? (int)a[0].i : 0, pr = c.stars > 1 ? (int)a[1].i : 0;
    const arg &v = a[c.stars];
#define ONE(val)                                                                                   \
    (c.stars == 0   ? snprintf(buf, (size_t)cap, spec, val)                                        \
     : c.stars == 1 ? snprintf(buf, (size_t)cap, spec, w, val)                                     \
                    : snprintf(buf, (size_t)cap, spec, w, pr, val))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    switch (v.kind) {
    case A_INT:
        return ONE((int)v.i);
    case A_LONG:
        return ONE((long)v.i);
    case A_LLONG:
        return ONE(v.i);
    case A_SIZE:
        return ONE((size_t)v.u);
    case A_UINT:
        return ONE((unsigned)v.u);
    case A_ULONG:
        return ONE((unsigned long)v.u);
    case A_ULLONG:
        return ONE(v.u);
    case A_DOUBLE:
        return ONE(v.d);
    case A_STR:
        return ONE(v.s);
    default:
        return ONE(v.p);
    }
#pragma GCC diagnostic pop
#undef ONE
}

// `fmt` with the arguments `a`, for the conversions `cv` (n of them) that the English
// format has; false when fmt's conversions are not those.
bool render(const char *fmt, const conv *en, int n, const arg *a, char *out, int cap) {
    conv cv[MAX_ARGS];
    if (convs(fmt, cv) != n) return false;
    for (int i = 0; i < n; i++)
        if (cv[i].kind != en[i].kind || cv[i].stars != en[i].stars) return false;
    int len = 0, k = 0;
    out[0] = 0;
    const char *p = fmt;
    for (const char *q; (q = strchr(p, '%')) != nullptr;) {
        conv c = parse(q + 1);
        put(out, cap, &len, p, (int)(q - p));
        if (c.kind < 0) {
            put(out, cap, &len, "%", 1);
        } else {
            char piece[SAY_CAP];
            int m = one(c, a + k, piece, sizeof piece);
            k += c.stars + 1;
            if (m < 0) return false;
            put(out, cap, &len, piece, m < (int)sizeof piece ? m : (int)sizeof piece - 1);
        }
        p = c.at + c.len;
    }
    put(out, cap, &len, p, (int)strlen(p));
    return true;
}

} // namespace

int vsay(lc_said *to, char *out, int cap, const char *singular, const char *plural,
         unsigned long long n, va_list ap) {
    const char *en = plural ? (n == 1 ? singular : plural) : singular;
    va_list copy;
    va_copy(copy, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int r = vsnprintf(out, (size_t)cap, en, copy);
#pragma GCC diagnostic pop
    va_end(copy);

    // Read once, by the English conversions; the strings stay the caller's while we run.
    conv cv[MAX_ARGS];
    arg a[2 * MAX_ARGS + 1] = {};
    int nc = convs(singular, cv), na = 0;
    if (plural) {
        conv cp[MAX_ARGS];
        if (convs(plural, cp) != nc) nc = -1;
    }
    for (int i = 0; i < nc; i++) {
        for (int s = 0; s < cv[i].stars; s++) a[na].kind = A_INT, a[na++].i = va_arg(ap, int);
        arg &v = a[na++];
        v.kind = cv[i].kind;
        switch (v.kind) {
        case A_INT:
            v.i = va_arg(ap, int);
            break;
        case A_LONG:
            v.i = va_arg(ap, long);
            break;
        case A_LLONG:
            v.i = va_arg(ap, long long);
            break;
        case A_SIZE:
            v.u = va_arg(ap, size_t);
            break;
        case A_UINT:
            v.u = va_arg(ap, unsigned);
            break;
        case A_ULONG:
            v.u = va_arg(ap, unsigned long);
            break;
        case A_ULLONG:
            v.u = va_arg(ap, unsigned long long);
            break;
        case A_DOUBLE:
            v.d = va_arg(ap, double);
            break;
        case A_STR:
            v.s = va_arg(ap, const char *);
            break;
        default:
            v.p = va_arg(ap, const void *);
        }
    }

    // The previous text of this thread, for an argument that is one; `to` may be t_last.
    static thread_local lc_said prev;
    bool chained = false;
    for (int i = 0; i < na; i++)
        if (a[i].kind == A_STR && a[i].s && !strcmp(a[i].s, t_last.text[LANG_EN])) chained = true;
    if (chained) memcpy(&prev, &t_last, sizeof prev);
    if (!to) to = &t_last;

    int langs = lang_count() < SAY_LANGS ? lang_count() : SAY_LANGS;
    for (int l = 0; l < langs; l++) {
        char *t = to->text[l];
        if (l == LANG_EN) {
            // Exactly the caller's text, cut where the caller's buffer cut it, so that a
            // caller who passes it on is recognised.
            int len = 0;
            t[0] = 0;
            put(t, SAY_CAP, &len, out, (int)strlen(out));
            continue;
        }
        const char *f = plural ? lang_trn(l, singular, plural, n) : lang_tr(l, singular);
        arg b[2 * MAX_ARGS + 1];
        memcpy(b, a, sizeof b);
        for (int i = 0; i < na; i++) {
            if (b[i].kind != A_STR || !b[i].s) continue;
            if (chained && !strcmp(b[i].s, prev.text[LANG_EN]))
                b[i].s = prev.text[l];
            else
                b[i].s = lang_tr(l, b[i].s);
        }
        if (nc < 0 || !render(f, cv, nc, b, t, SAY_CAP)) {
            // English, which the compiler checked; a format this code cannot walk is
            // shown as the caller's own English text.
            if (nc < 0 || !render(en, cv, nc, b, t, SAY_CAP)) snprintf(t, SAY_CAP, "%s", out);
        }
    }
    for (int l = langs; l < SAY_LANGS; l++) to->text[l][0] = 0;
    return r;
}

int say(char *out, int cap, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vsay(nullptr, out, cap, fmt, nullptr, 0, ap);
    va_end(ap);
    return r;
}

int sayn(char *out, int cap, const char *singular, const char *plural, unsigned long long n, ...) {
    va_list ap;
    va_start(ap, n);
    int r = vsay(nullptr, out, cap, singular, plural, n, ap);
    va_end(ap);
    return r;
}

void say_as(lc_said *to, const char *text) {
    bool last = !strcmp(text, t_last.text[LANG_EN]);
    int langs = lang_count() < SAY_LANGS ? lang_count() : SAY_LANGS;
    for (int l = 0; l < SAY_LANGS; l++) {
        const char *s = l >= langs ? "" : last ? t_last.text[l] : lang_tr(l, text);
        if (s == to->text[l]) continue;
        int len = 0;
        to->text[l][0] = 0;
        put(to->text[l], SAY_CAP, &len, s, (int)strlen(s));
    }
}
