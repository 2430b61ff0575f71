// The plain-text report of the details that Ctrl+C copies: what a player pastes into a
// message when a dump or a build fails. Portable: the window gathers the facts, this turns
// them into the text, so its form is tested without a window or a clipboard.
#pragma once
#include <cstdint>

// Room for the longest report: every field at its longest (a 599-unit status text is at
// most 1797 bytes of UTF-8, a path 1023) and REPORT_LOG_LINES log lines of at most
// REPORT_LINE_CAP bytes each stay well below it.
inline constexpr int REPORT_CAP = 32768;
// The lines of build.log that the report ends with, and the bytes each takes in the report
// as shown: a longer line keeps its start, and says that it was cut.
inline constexpr int REPORT_LOG_LINES = 40;
inline constexpr int REPORT_LINE_CAP = 300;
// The end of build.log that the window reads for the report: enough for 40 full lines.
inline constexpr int REPORT_LOG_READ = REPORT_LOG_LINES * (REPORT_LINE_CAP + 2) + 4096;

// What the launcher knows. A null or empty text is a fact it does not know ("unknown").
struct report_facts {
    const char *version;  // the launcher's own version
    const char *game;     // the game build's version (VERSION.txt)
    const char *state;    // "Waiting for a disc", "Extracting", "Building" or "Ready"
    const char *status;   // the status text, or what the job shows while one runs, as shown
    const char *lang;     // the language shown: its tag and own name, "ru (Русский)"
    const char *dump;     // the dump's path as the player gave it
    const char *form;     // how the dump holds the data track, in words
    const char *label;    // the volume label
    const char *digest;   // the boot file's SHA-1
    const char *expected; // the SHA-1 the launcher accepts
    const char *about;    // what the system area says
    const char *about_at; // where `about` was read when not by the job (e.g. disc\IP.BIN)
    int64_t free_mb;      // free space on the game's drive in MiB; below 0: unknown
    const char *windows;  // the Windows version
    const char *wine;     // Wine's version; null when not running under Wine
    // The end of build.log (`log_len` bytes), or null for no log part. `log_cut` is 1 when
    // the file goes on before these bytes, so their first line may be the end of a line.
    const char *log;
    int log_len;
    int log_cut;
};

// Writes the report for `f` into `out` (`cap` bytes, ending with a zero byte): one
// "Name: value" line per fact, lines ended by CR LF, each value shown visibly (visible.h:
// controls, direction marks, separators and bytes that are not UTF-8 as escapes), the
// status's own line breaks as spaces; then, with a log, "build.log (last N lines):" and its
// last REPORT_LOG_LINES lines (a final line end ends no further line; CR LF and LF both end
// a line), each shown visibly in at most REPORT_LINE_CAP bytes. The length written, or -1
// when `cap` is too small (then `out` holds the report's start).
int report_text(const report_facts *f, char *out, int cap);
