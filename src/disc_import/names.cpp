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

int lc_fold(const char *path, char *out, int cap) {
    int k = 0;
    const unsigned char *s = (const unsigned char *)path;
    for (size_t i = 0, n = strlen(path); i < n;) {
        int len;
        int32_t c = utf8_next(s + i, n - i, &len);
        if (c < 0) {
            // Not expected (callers check first); keeps the byte as it is.
            c = s[i];
            len = 1;
        }
        i += (size_t)len;
        char b[4];
        int m = utf8_put(lc_upper((uint32_t)c), b);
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

int32_t lc_first_unsafe(const lc_list *list) {
    // Every name written so far, folded: a file (with its exact path) or a folder.
    struct seen {
        bool folder;
        std::string exact;
    };
    try {
        std::unordered_map<std::string, seen> names;
        // A fold takes at most 3 bytes for every 2 of the path, so it never needs cutting.
        char f[sizeof(lc_ent::path) * 2];
        for (int32_t i = 0; i < list->count; i++) {
            const lc_ent *e = &list->items[i];
            if (e->cont) continue;
            if (lc_unsafe_name(e->path)) return i;
            if (!lc_fold(e->path, f, sizeof f)) return i;
            if (strcmp(f, "IP.BIN") == 0) return i;
            std::string folded = f;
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
        return -2;
    }
    return -1;
}
