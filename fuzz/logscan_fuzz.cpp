// The build.log marker scan over any log text, and the percentage fold over a run of
// ticks. The step is always one of the table's, the compile count is the number of line
// feeds followed by "compilando " (not counted once the link marker decides), and the shown
// percentage never goes down nor past 99.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_play/logscan.h"

static const int bases[] = {2, 3, 4, 8, 9, 14, 16, 18, 22, 28, 30, 96};

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    log_step s = scan_log(text.c_str());
    const char *t = text.c_str(); // the log text ends at its first zero byte

    int compiles = 0;
    for (const char *p = t; (p = strstr(p, "\ncompilando ")) != nullptr; p++) compiles++;
    if (s.compiles != (s.row == 11 ? 0 : compiles) || s.row < 0 || s.row > 11 || !s.label) abort();
    bool known = false;
    for (int b : bases) known |= s.base == b;
    if (s.base >= 30 && s.base <= 95 && s.row == 10) known = true;
    if (!known) abort();
    if ((s.row == 11) != (s.base == 96)) abort();
    if (s.row == 0 && s.base != 2) abort();

    // Ticks: the input's bytes, read as time steps, drive the creep.
    int bbase = -1, bpct = 0;
    uint32_t bt1 = 0, now = (uint32_t)size * 2654435761u;
    for (size_t i = 0; i < size && i < 64; i++) {
        int before = bpct;
        now += (uint32_t)data[i] * 257u;
        int base = (i & 1) ? s.base : bases[data[i] % 12];
        step_pct(base, now, &bbase, &bt1, &bpct);
        if (bpct < before || bpct > 99 || bpct < (base < 99 ? base : 99)) abort();
    }
    return 0;
}
