#include "core/visible.h"

#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace {

// How one character or byte of the text is shown.
enum shown { AS_IS, AS_BYTE, AS_CHAR };

// The characters that are controls by what they do, not by their byte: line and paragraph
// separators, and the marks, embeddings, overrides and isolates that turn the direction in
// which a line reads.
bool hidden_char(int32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

// The unit that starts at `s` (n > 0 bytes left): its length in *len and how it shows.
shown unit_at(const unsigned char *s, size_t n, int *len, int32_t *c) {
    *c = utf8_next(s, n, len);
    if (*c < 0) {
        *len = 1;
        *c = s[0];
        return AS_BYTE;
    }
    if (*c < 0x20 || *c == 0x7F) return AS_BYTE;
    return hidden_char(*c) ? AS_CHAR : AS_IS;
}

bool hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 when the text at `s` (n bytes) would read as an escape after a backslash: a unit that
// is shown escaped, or "x" and two hex digits, or "u" and four.
bool reads_as_escape(const unsigned char *s, size_t n) {
    if (n == 0) return false;
    int len;
    int32_t c;
    if (unit_at(s, n, &len, &c) != AS_IS) return true;
    size_t digits = s[0] == 'x' ? 2 : s[0] == 'u' ? 4 : 0;
    if (digits == 0 || n < 1 + digits) return false;
    for (size_t i = 1; i <= digits; i++)
        if (!hex_digit(s[i])) return false;
    return true;
}

// Both forms: `twice` doubles the backslashes that need it.
size_t show(const char *text, size_t len, char *out, size_t cap, bool twice) {
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char *s = (const unsigned char *)text;
    size_t o = 0, i = 0;
    while (i < len) {
        if (s[i] == '\\') {
            // A run of backslashes goes whole or not at all, doubled when an escape or
            // what reads like one follows it.
            size_t k = 0;
            while (i + k < len && s[i + k] == '\\') k++;
            size_t w = twice && reads_as_escape(s + i + k, len - i - k) ? 2 * k : k;
            if (w > cap - 1 - o) break;
            memset(out + o, '\\', w);
            o += w;
            i += k;
            continue;
        }
        int n;
        int32_t c;
        shown how = unit_at(s + i, len - i, &n, &c);
        char esc[8];
        const char *put = (const char *)s + i;
        size_t w = (size_t)n;
        if (how == AS_BYTE) {
            esc[0] = '\\', esc[1] = 'x', esc[2] = hex[c >> 4], esc[3] = hex[c & 15];
            put = esc, w = 4;
        } else if (how == AS_CHAR) {
            esc[0] = '\\', esc[1] = 'u';
            for (int d = 0; d < 4; d++) esc[2 + d] = hex[(c >> (12 - 4 * d)) & 15];
            put = esc, w = 6;
        }
        if (w > cap - 1 - o) break;
        memcpy(out + o, put, w);
        o += w;
        i += (size_t)n;
    }
    out[o] = 0;
    return i;
}

} // namespace

size_t lc_visible(const char *s, size_t len, char *out, size_t cap) {
    return show(s, len, out, cap, true);
}

size_t lc_visible_again(const char *s, size_t len, char *out, size_t cap) {
    return show(s, len, out, cap, false);
}

const char *lc_vis(const char *s, char *buf, size_t cap) {
    lc_visible(s, strlen(s), buf, cap);
    return buf;
}
