// The details report over any facts and any build.log. The text fits its room
// (REPORT_CAP) or says it did not; it is valid UTF-8 (checked by a decoder written here)
// whose only control characters are the CR LF that ends each line; it holds the facts'
// lines in their order, each value at most four bytes for each byte of the fact it shows
// (an escape, core/visible.h) and within the report's room for a value ("unknown" for
// none), the system area's with where it was read whole (each fact within the launcher's
// own bound for it); and the log part holds at most
// REPORT_LOG_LINES lines, each at most REPORT_LINE_CAP bytes and a note of what was cut.
// With QV2_FUZZ_REPORT_VISIBLE (on by default) it also holds that no value shows a
// character that changes how text around it reads: C1 controls (U+0080-U+009F, NEL among
// them), the bidirectional marks, embeddings, overrides and isolates, and the line and
// paragraph separators.
//
// Input: a byte of flags (bit 0: under Wine, bit 1: a log, bit 2: the log is the end of a
// longer file, bit 3: a small room), a byte for the free space, then the texts of the facts
// in their order, each ended by a zero byte; what follows the last is the log.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/lc_file.h"
#include "disc_import/sysarea.h"
#include "shell/report.h"

namespace {

// The code point at `p` (n bytes left) and its length, or -1: the shortest forms of
// scalar values only.
long next_cp(const unsigned char *p, size_t n, int *len) {
    unsigned char b = p[0];
    int k = b < 0x80             ? 1
            : (b & 0xE0) == 0xC0 ? 2
            : (b & 0xF0) == 0xE0 ? 3
            : (b & 0xF8) == 0xF0 ? 4
                                 : 0;
    if (!k || (size_t)k > n) return -1;
    long c = k == 1 ? b : k == 2 ? b & 0x1F : k == 3 ? b & 0x0F : b & 0x07;
    for (int i = 1; i < k; i++) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        c = c << 6 | (p[i] & 0x3F);
    }
    static const long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[k] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *len = k;
    return c;
}

bool hidden(long c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

const char *const NAMES[] = {"Launcher version",
                             "Game build version",
                             "State",
                             "Status",
                             "Dump",
                             "Dump form",
                             "Volume label",
                             "Boot file SHA-1",
                             "Expected SHA-1",
                             "System area",
                             "Free space on the game's drive",
                             "Windows version",
                             "Wine version",
                             "Language"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 2) return 0;
    const int flags = data[0];
    std::vector<std::string> t;
    size_t at = 2;
    while (t.size() < 14) {
        const void *z = at < size ? memchr(data + at, 0, size - at) : nullptr;
        size_t end = z ? (size_t)((const unsigned char *)z - data) : size;
        t.emplace_back((const char *)data + at, end - at);
        at = end < size ? end + 1 : size;
    }
    const std::string log((const char *)data + at, size - at);
    report_facts f{};
    const char **v[] = {&f.version,  &f.game,    &f.state,  &f.status,   &f.dump,
                        &f.form,     &f.label,   &f.digest, &f.expected, &f.about,
                        &f.about_at, &f.windows, &f.wine,   &f.lang};
    // Each fact at most as long as the launcher makes it: a status text of STATUS_CAP units
    // (1797 bytes), the system area's text (SA_ABOUT_CAP), paths and the rest LC_PATH_CAP.
    for (int i = 0; i < 14; i++) {
        const size_t cap = i == 3 ? 1797 : i == 9 ? SA_ABOUT_CAP - 1 : LC_PATH_CAP - 1;
        if (t[(size_t)i].size() > cap) t[(size_t)i].resize(cap);
        *v[i] = t[(size_t)i].c_str();
    }
    if (!(flags & 1)) f.wine = nullptr;
    f.free_mb = data[1] == 255 ? -1 : (int64_t)data[1] * 1000;
    if (flags & 2) {
        f.log = log.data();
        f.log_len = (int)log.size();
        f.log_cut = (flags & 4) ? 1 : 0;
    }

    static std::vector<char> out(REPORT_CAP + 1);
    const int cap = (flags & 8) ? 1 + data[1] * 8 : REPORT_CAP;
    out[(size_t)cap] = 0x55;
    const int r = report_text(&f, out.data(), cap);
    if (out[(size_t)cap] != 0x55) abort();
    const size_t len = strnlen(out.data(), (size_t)cap);
    if (len == (size_t)cap) abort();
    // Every input here is far below the room the report promises for its longest text.
    if (r == -1) {
        if (cap == REPORT_CAP) abort();
        return 0;
    }
    if ((size_t)r != len) abort();

    // The text: valid UTF-8, tabs and CR LF its only controls; split into lines.
    const unsigned char *u = (const unsigned char *)out.data();
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < len;) {
        int k = 0;
        long c = next_cp(u + i, len - i, &k);
        if (c < 0) abort();
        if (c == '\r') {
            if (i + 1 >= len || u[i + 1] != '\n') abort();
            lines.push_back(line);
            line.clear();
            i += 2;
            continue;
        }
        if (c < 0x20 || c == 0x7F) abort();
#ifdef QV2_FUZZ_REPORT_VISIBLE
        if (hidden(c)) abort();
#else
        (void)hidden;
#endif
        line.append((const char *)u + i, (size_t)k);
        i += (size_t)k;
    }
    if (!line.empty()) abort(); // the last line is ended too

    // The facts' lines in their order.
    size_t li = 0;
    if (lines.empty() || lines[li++] != "Quorvantel 2 Launcher - details") abort();
    for (int i = 0; i < 14; i++) {
        if (i == 12 && !f.wine) continue;
        if (li >= lines.size()) abort();
        const std::string &l = lines[li++];
        const std::string head = std::string(NAMES[i]) + ": ";
        if (l.compare(0, head.size(), head) != 0) abort();
        const std::string val = l.substr(head.size());
        // The system area's line adds where it was read, whole; the free space is a number.
        const size_t in = i == 10  ? 8
                          : i == 9 ? t[9].size() + t[10].size() + 16
                                   : t[(size_t)i].size();
        if (val != "unknown" && (val.size() > 4 * in || val.size() > 8191)) abort();
        // Where the system area was read is said whole.
        if (i == 9 && !t[9].empty() && !t[10].empty() && val.back() != ')') abort();
    }
    // The log part.
    if (!(flags & 2)) {
        if (li != lines.size()) abort();
        return 0;
    }
    if (li >= lines.size()) abort();
    const std::string &h = lines[li++];
    if (h == "build.log: empty") {
        if (li != lines.size()) abort();
        return 0;
    }
    int n = 0;
    if (sscanf(h.c_str(), "build.log (last %d lines):", &n) != 1 || n < 1 || n > REPORT_LOG_LINES)
        abort();
    if (lines.size() - li != (size_t)n) abort();
    for (; li < lines.size(); li++) {
        const std::string &l = lines[li];
        size_t cut = l.rfind(" [... ");
        size_t body = cut != std::string::npos && l.back() == ']' ? cut : l.size();
        if (body > (size_t)REPORT_LINE_CAP) abort();
    }
    return 0;
}
