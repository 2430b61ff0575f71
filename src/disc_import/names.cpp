#include "disc_import/names.h"

#include <cstring>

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
        if (c < 32 || c == 127 || c == ':') return 1;
        if (c != '.' && c != ' ') dots_spaces = 0;
    }
    if (dots_spaces) return 1;
    // The part before the first dot decides: "NUL.TXT" and "con.tar.gz" are devices too.
    const char *dot = (const char *)memchr(s, '.', n);
    return is_device(s, dot ? (size_t)(dot - s) : n);
}

int lc_unsafe_name(const char *path) {
    const char *p = path;
    for (;;) {
        size_t n = strcspn(p, "/\\");
        if (unsafe_part(p, n)) return 1;
        if (!p[n]) return 0;
        p += n + 1;
    }
}
