#include "shell/report.h"

#include <cstdio>
#include <cstring>

#include "core/visible.h"

namespace {

// The text being written: `pos` bytes so far; `over` once something did not fit.
struct sink {
    char *out;
    int cap;
    int pos;
    bool over;
};

void put(sink *s, const char *p, int n) {
    if (s->over) return;
    if (n > s->cap - 1 - s->pos) {
        n = s->cap - 1 - s->pos;
        s->over = true;
    }
    memcpy(s->out + s->pos, p, (size_t)n);
    s->pos += n;
    s->out[s->pos] = 0;
}

void puts_(sink *s, const char *p) {
    put(s, p, (int)strlen(p));
}

// Room for a value shown visibly: the longest value (a status text of 1797 bytes, a path
// of 1023) with escapes, which take at most four bytes for each byte they show.
constexpr size_t SHOWN_CAP = 8192;

// A fact from outside (a label, a path, what the system area says), shown visibly.
void field(sink *s, const char *name, const char *value) {
    puts_(s, name);
    puts_(s, ": ");
    if (value && value[0]) {
        char shown[SHOWN_CAP];
        lc_visible(value, strlen(value), shown, sizeof shown);
        puts_(s, shown);
    } else {
        puts_(s, "unknown");
    }
    puts_(s, "\r\n");
}

// The status: the launcher's own text, whose outside parts were shown visibly when it was
// made. Its line breaks (CR or LF) are its own and become spaces; anything else that would
// not show as itself is shown as an escape.
void status_field(sink *s, const char *value) {
    if (!value || !value[0]) return field(s, "Status", value);
    puts_(s, "Status: ");
    for (const char *p = value;;) {
        size_t n = strcspn(p, "\r\n");
        const char *nl = p[n] ? p + n : nullptr;
        char shown[SHOWN_CAP];
        lc_visible_again(p, n, shown, sizeof shown);
        puts_(s, shown);
        if (!nl) break;
        puts_(s, " ");
        p = nl + 1;
    }
    puts_(s, "\r\n");
}

// The last REPORT_LOG_LINES lines of the log, each ended by CR LF.
void log_tail(sink *s, const char *log, int len, int cut) {
    int from = 0;
    // The first line of a cut read is the end of a longer one, unless it is all there is.
    if (cut) {
        const char *nl = (const char *)memchr(log, '\n', (size_t)len);
        if (nl && nl + 1 < log + len) from = (int)(nl + 1 - log);
    }
    int end = len;
    if (end > from && log[end - 1] == '\n') end--; // the final line end starts no line
    int start = end, lines = 0;
    if (end > from) {
        lines = 1;
        while (start > from) {
            if (log[start - 1] == '\n') {
                if (lines == REPORT_LOG_LINES) break;
                lines++;
            }
            start--;
        }
    }
    if (lines == 0) {
        puts_(s, "build.log: empty\r\n");
        return;
    }
    char head[64];
    snprintf(head, sizeof head, "build.log (last %d lines):\r\n", lines);
    puts_(s, head);
    while (lines > 0 && start <= end) {
        const char *nl = (const char *)memchr(log + start, '\n', (size_t)(end - start));
        int stop = nl ? (int)(nl - log) : end;
        int n = stop - start;
        if (n > 0 && log[start + n - 1] == '\r') n--;
        char shown[REPORT_LINE_CAP + 1];
        int took = (int)lc_visible(log + start, (size_t)n, shown, sizeof shown);
        puts_(s, shown);
        if (took < n) {
            char more[64];
            snprintf(more, sizeof more, " [... %d more bytes]", n - took);
            puts_(s, more);
        }
        puts_(s, "\r\n");
        start = stop + 1;
    }
}

} // namespace

int report_text(const report_facts *f, char *out, int cap) {
    if (cap < 1) return -1;
    sink s = {out, cap, 0, false};
    out[0] = 0;
    puts_(&s, "Quorvantel 2 Launcher - details\r\n");
    field(&s, "Launcher version", f->version);
    field(&s, "Game build version", f->game);
    field(&s, "State", f->state);
    status_field(&s, f->status);
    field(&s, "Dump", f->dump);
    field(&s, "Dump form", f->form);
    field(&s, "Volume label", f->label);
    field(&s, "Boot file SHA-1", f->digest);
    field(&s, "Expected SHA-1", f->expected);
    // Where it was read is said whole or not at all: a cut path would name another file.
    char about[SHOWN_CAP];
    int k = f->about && f->about[0] && f->about_at && f->about_at[0]
                ? snprintf(about, sizeof about, "%s (read from %s)", f->about, f->about_at)
                : -1;
    if (k > 0 && (size_t)k < sizeof about) {
        field(&s, "System area", about);
    } else {
        field(&s, "System area", f->about);
    }
    char mb[32] = "";
    if (f->free_mb >= 0) snprintf(mb, sizeof mb, "%lld MB", (long long)f->free_mb);
    field(&s, "Free space on the game's drive", mb);
    field(&s, "Windows version", f->windows);
    if (f->wine) field(&s, "Wine version", f->wine);
    field(&s, "Language", f->lang);
    if (f->log) log_tail(&s, f->log, f->log_len, f->log_cut);
    return s.over ? -1 : s.pos;
}
