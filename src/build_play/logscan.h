// Reading build.log and turning its markers into a step label and a percentage. Portable:
// the Win32 build phase feeds it the log text and the tick count, so the whole table can
// be exercised without a window or a process.
#pragma once
#include <cstdint>

// Size of each log buffer: at most LOG_MAX - 1 bytes of build.log are read, then a zero.
constexpr int LOG_MAX = 131072;

// What the log says about the build's progress.
struct log_step {
    int row;           // marker row that decided (1..11), 10 for the compile lines, 0 none
    const char *label; // step label, ASCII
    int base;          // base percentage of the step
    int compiles;      // number of compile lines in the text
};

// Reads at most LOG_MAX - 1 bytes of g_exedir + "build.log" into `buf` (LOG_MAX bytes) and
// ends them with a zero byte; a log that cannot be opened reads as empty.
void log_read(char *buf);
// Whether `text` occurs in the log text (everything before its first zero byte), read
// afresh into a buffer of its own. Window thread only.
bool log_has(const char *text);
// The step that the log text has reached: the furthest marker, or the compile lines.
log_step scan_log(const char *text);
// Folds the base of this tick into the shown percentage: a new base restarts the creep
// (one point per full 5 s that the base stands, at most 7, none at 96); `bpct` never goes
// down and never passes 99. `now` and `bt1` are 32-bit millisecond tick counts.
void step_pct(int base, uint32_t now, int *bbase, uint32_t *bt1, int *bpct);
