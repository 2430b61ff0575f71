#include "build_play/logscan.h"

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "shell/state.h"
#include "lang/say.h"

namespace {

struct row {
    const char *marker;
    const char *label;
    int base;
};

// In the order the build script writes them; rows 1..10 compete on position, row 11
// (the link) only counts when nothing else comes after it.
const row rows[11] = {
    {"[1/3] Gerando", N_("ANALYZING GAME CODE..."), 3},
    {"[toolchain] Baixando o Python", N_("DOWNLOADING PYTHON (first time only)..."), 4},
    {"[toolchain] Python pronto", N_("PREPARING TOOLS..."), 8},
    {"[toolchain] Baixando o compilador", N_("DOWNLOADING COMPILER (first time only)..."), 9},
    {"[toolchain] Extraindo", N_("UNPACKING COMPILER..."), 14},
    {"[toolchain] Compilador pronto", N_("PREPARING TOOLS..."), 16},
    {"[2/5]", N_("MAPPING FUNCTIONS..."), 18},
    {"[3/5]", N_("TRANSLATING CODE..."), 22},
    {"[4/5]", N_("PREPARING TO COMPILE..."), 28},
    {"[2/3] Compilando", N_("COMPILING GAME..."), 30},
    {"ligando qv2.exe", N_("LINKING..."), 96},
};

char s_has[LOG_MAX];

} // namespace

void log_read(char *buf) {
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%sbuild.log", g_exedir);
    size_t n = 0;
    FILE *fp = lc_fopen(path, "rb");
    if (fp) {
        n = fread(buf, 1, LOG_MAX - 1, fp);
        fclose(fp);
    }
    buf[n] = 0;
}

bool log_has(const char *text) {
    log_read(s_has);
    return strstr(s_has, text) != nullptr;
}

log_step scan_log(const char *text) {
    const char *at[11];
    for (int i = 0; i < 11; i++) at[i] = strstr(text, rows[i].marker);

    int best = -1; // index into rows of the furthest of rows 1..10
    for (int i = 0; i < 10; i++)
        if (at[i] && (best < 0 || at[i] > at[best])) best = i;

    log_step s = {0, N_("STARTING..."), 2, 0};
    if (at[10] && (best < 0 || at[10] > at[best])) {
        s.row = 11;
        s.label = rows[10].label;
        s.base = rows[10].base;
        return s;
    }
    if (best >= 0) {
        s.row = best + 1;
        s.label = rows[best].label;
        s.base = rows[best].base;
    }

    // A compile line starts a line, so it is found by the line feed before it; one at the
    // very start of the log has none and does not count.
    const char *last = nullptr;
    for (const char *p = strstr(text, "\ncompilando "); p; p = strstr(p + 1, "\ncompilando ")) {
        s.compiles++;
        last = p;
    }
    if (s.compiles > 0 && (best == 9 || best < 0 || last > at[best])) {
        int add = 65 * s.compiles / 14;
        s.row = 10;
        s.label = rows[9].label;
        s.base = 30 + (add < 65 ? add : 65);
    }
    return s;
}

void step_pct(int base, uint32_t now, int *bbase, uint32_t *bt1, int *bpct) {
    if (base != *bbase) {
        *bbase = base;
        *bt1 = now;
    }
    int creep = 0;
    if (base < 96) {
        uint32_t waited = (now - *bt1) / 5000u; // unsigned: a wrap of the tick count is harmless
        creep = waited < 7u ? (int)waited : 7;
    }
    int p = base + creep;
    if (p < *bpct) p = *bpct;
    *bpct = p < 99 ? p : 99;
}
