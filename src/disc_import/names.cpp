#include "disc_import/names.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "core/casefold.h"
#include "core/utf8.h"

static char up(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// The device names of Windows; COM and LPT take a digit 1-9 or a superscript 1, 2, 3.
static int is_device(const char *s, size_t n) {
    // Windows ignores trailing spaces before the extension ("CON .txt" is CON).
    while (n > 0 && s[n - 1] == ' ') n--;
    char b[8];
    if (n < 3 || n > 7) return 0;
    for (size_t i = 0; i < n; i++) b[i] = up(s[i]);
    b[n] = 0;
    static const char *const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *f : fixed)
        if (strcmp(b, f) == 0) return 1;
    if (strncmp(b, "COM", 3) != 0 && strncmp(b, "LPT", 3) != 0) return 0;
    if (n == 4) return b[3] >= '1' && b[3] <= '9';
    // UTF-8 superscript one (C2 B9), two (C2 B2) and three (C2 B3).
    if (n == 5)
        return (unsigned char)b[3] == 0xC2 &&
               ((unsigned char)b[4] == 0xB9 || (unsigned char)b[4] == 0xB2 ||
                (unsigned char)b[4] == 0xB3);
    return 0;
}

static int unsafe_part(const char *s, size_t n) {
    int dots_spaces = 1;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c < 32 || c == 127 || strchr(":<>\"|?*", c)) return 1;
        if (c != '.' && c != ' ') dots_spaces = 0;
    }
    if (dots_spaces) return 1;
    if (s[n - 1] == '.' || s[n - 1] == ' ') return 1;
    // The part before the first dot decides: "NUL.TXT" and "con.tar.gz" are devices too.
    const char *dot = (const char *)memchr(s, '.', n);
    return is_device(s, dot ? (size_t)(dot - s) : n);
}

int lc_device_name(const char *path) {
    const char *last = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\') last = p + 1;
    const char *dot = strchr(last, '.');
    return is_device(last, dot ? (size_t)(dot - last) : strlen(last));
}

int lc_unsafe_name(const char *path) {
    const unsigned char *s = (const unsigned char *)path;
    for (size_t i = 0, n = strlen(path); i < n;) {
        int len;
        if (utf8_next(s + i, n - i, &len) < 0) return 1;
        i += (size_t)len;
    }
    const char *p = path;
    for (;;) {
        size_t n = strcspn(p, "/\\");
        if (n == 0 || unsafe_part(p, n)) return 1;
        if (!p[n]) return 0;
        p += n + 1;
    }
}

// The next character of `s` (n bytes) from `*i`, moved past it, in its simple upper case;
// a byte that is not UTF-8 as -1 - the byte.
static int32_t next_upper(const unsigned char *s, size_t n, size_t *i) {
    int len;
    int32_t c = utf8_next(s + *i, n - *i, &len);
    if (c < 0) return -1 - (int32_t)s[(*i)++];
    *i += (size_t)len;
    return (int32_t)lc_upper((uint32_t)c);
}

int lc_fold(const char *path, char *out, int cap) {
    int k = 0;
    const unsigned char *s = (const unsigned char *)path;
    for (size_t i = 0, n = strlen(path); i < n;) {
        int32_t c = next_upper(s, n, &i);
        // Not expected (callers check first); the byte is folded as the code point of its
        // value.
        if (c < 0) c = (int32_t)lc_upper((uint32_t)(-1 - c));
        char b[4];
        int m = utf8_put((uint32_t)c, b);
        if (k + m > cap - 1) {
            out[k] = 0;
            return 0;
        }
        memcpy(out + k, b, (size_t)m);
        k += m;
    }
    out[k] = 0;
    return 1;
}

size_t lc_name_key(const char *path, char *out, size_t cap) {
    const unsigned char *s = (const unsigned char *)path;
    size_t n = strlen(path), o = 0, part = 0;
    auto trim = [&] {
        while (o > part && (out[o - 1] == '.' || out[o - 1] == ' ')) o--;
    };
    // Each step writes at most 4 bytes; 8 spare keep a cut key's end whole.
    for (size_t i = 0; i < n && o + 8 < cap;) {
        const int32_t c = next_upper(s, n, &i);
        if (c < 0) {
            out[o++] = (char)0xFF;
            out[o++] = (char)(-1 - c);
        } else if (c == '\\' || c == '/') {
            trim();
            out[o++] = '/';
            part = o;
        } else {
            o += (size_t)utf8_put((uint32_t)c, out + o);
        }
    }
    trim();
    if (cap > 0) out[o < cap ? o : cap - 1] = 0;
    return o;
}

int32_t lc_first_unsafe(const lc_list *list) {
    // Every name written so far, folded: a file (with its exact path) or a folder.
    struct seen {
        bool folder;
        std::string exact;
    };
    try {
        std::unordered_map<std::string, seen> names;
        char f[sizeof(lc_ent::path) * 2 + 16];
        for (int32_t i = 0; i < list->count; i++) {
            const lc_ent *e = &list->items[i];
            if (e->cont) continue;
            if (lc_unsafe_name(e->path)) return i;
            std::string folded(f, lc_name_key(e->path, f, sizeof f));
            if (folded == "IP.BIN") return i;
            for (size_t at = folded.find('/'); at != std::string::npos;
                 at = folded.find('/', at + 1)) {
                auto it = names.find(folded.substr(0, at));
                if (it != names.end() && !it->second.folder) return i;
            }
            auto it = names.find(folded);
            if (it != names.end() && (it->second.folder || it->second.exact != e->path)) return i;
            for (size_t at = folded.find('/'); at != std::string::npos;
                 at = folded.find('/', at + 1))
                names.emplace(folded.substr(0, at), seen{true, {}});
            names.emplace(folded, seen{false, e->path});
        }
    } catch (...) {
        return LC_NAMES_NOMEM;
    }
    return LC_ALL_SAFE;
}
