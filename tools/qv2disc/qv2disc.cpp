// qv2disc: checks, lists or extracts a Quorvantel 2 disc image with the launcher's own
// extraction job, for scripts, Linux users and benchmarks.
//
//   qv2disc verify DISC         checks the volume label, the boot file's digest and every
//                               sector's checksum, and says what the system area says
//   qv2disc list DISC           prints the listing (as out/disc_filelist.txt) after checking
//   qv2disc extract DISC DEST   writes DEST/disc/... with IP.BIN and DEST/out/disc_filelist.txt
//
// DISC is a .gdi (its data track at LBA 45000 is used), a Redump-style .cue of a GD-ROM,
// a CHD made by chdman createcd, or the data track file itself.
// Exit code 0 on success, 1 otherwise; failures print the job's own text on stderr, and
// with --why before the command also the check that refused the dump, in a word.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include "core/win/u8w.h"
#else
#include <unistd.h>
#endif

#include "core/lc_file.h"
#include "core/visible.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/job.h"
#include "disc_import/archive/unpack.h"
#include "shell/state.h"

static const char USAGE[] =
    "usage: qv2disc verify DISC\n"
    "       qv2disc list DISC\n"
    "       qv2disc extract DISC DEST\n"
    "       qv2disc --why COMMAND ...\n"
    "\n"
    "DISC is the .gdi of a Quorvantel 2 disc image (its data track at LBA 45000 is used),\n"
    "its .cue (with the REM HIGH-DENSITY AREA line), its .chd (chdman createcd), or the\n"
    "data track file (track03.bin, raw 2352-byte or 2048-byte sectors).\n"
    "\n"
    "  verify   checks the volume label, the SHA-1 of 1ST_READ.BIN and the checksum\n"
    "           of every sector of every file (raw sectors and CHD hunks), lists the\n"
    "           damaged sectors by disc address and file, and prints what the disc's\n"
    "           system area says it is\n"
    "  list     checks the disc, then prints its file list in the format of\n"
    "           out/disc_filelist.txt\n"
    "  extract  checks the disc and writes DEST/disc (IP.BIN and every file) and\n"
    "           DEST/out/disc_filelist.txt, as the launcher does beside itself\n"
    "\n"
    "  --why    before a command: on a failure, also prints the check that refused\n"
    "           the dump in a word\n"
    "           (\"why: damaged\", \"why: cut\", \"why: digest\", \"why: memory\", ...)\n"
    "\n"
    "Exit code 0 on success, 1 on any failure, a damaged sector included (the reason\n"
    "goes to standard error).\n";

static bool tty() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

// Where a dump in an archive is unpacked for verify and list: a folder of this run's own in
// the system's temporary folder.
static std::string temp_folder() {
    std::error_code ec;
    std::filesystem::path t = std::filesystem::temp_directory_path(ec);
    if (ec) return "";
#ifdef _WIN32
    unsigned long id = GetCurrentProcessId();
#else
    unsigned long id = (unsigned long)getpid();
#endif
    std::u8string u = (t / ("qv2disc-" + std::to_string(id))).u8string();
    return std::string(u.begin(), u.end());
}

// A name or path from the disc, an archive or the command line as the terminal shows it
// (lc_visible): bytes that would move the cursor or turn the line's direction are escapes.
static const char *shown(const char *s) {
    static char buf[4 * 1024 + 1];
    return lc_vis(s, buf, sizeof buf);
}

// A listing line on standard output, shown visibly but for the line end that ends it.
static void put_shown(const char *line) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') n--;
    char buf[4 * 400 + 1];
    lc_visible(line, n, buf, sizeof buf);
    printf("%s\n", buf);
}

// A failure text on standard error: its line breaks are the launcher's own; anything else
// that would not show as itself is an escape (its outside parts were shown already).
static void put_msg(const char *msg) {
    for (const char *p = msg;;) {
        size_t n = strcspn(p, "\n");
        char buf[4 * LC_MSG_CAP + 1];
        lc_visible_again(p, n, buf, sizeof buf);
        fprintf(stderr, "%s\n", buf);
        if (!p[n]) break;
        p += n + 1;
    }
}

// Fills the job record from the arguments: the dump (a .gdi resolved here; a .cue, a .chd
// or an archive go to the job as they are), and for an extraction the destination and the
// listing; an archive is unpacked into DEST/disc_import.tmp, or a temporary folder. A path
// that does not fit its field is refused: cut, it would name another file or folder (the
// unpack folder, removed at the end, one above the intended one).
static int setup(const char *disc, const char *dest) {
    core_clear(&g_core);
    char track[1024];
    if (is_gdi(disc)) {
        const char *err = nullptr;
        if (lc_gdi_resolve(disc, track, &err) != 0) {
            fprintf(stderr, "%s\n", shown(err));
            return -1;
        }
    } else if (snprintf(track, sizeof track, "%s", disc) >= (int)sizeof track) {
        fprintf(stderr, "The disc path is too long.\n");
        return -1;
    }
    // track holds at most as much as src.
    snprintf(g_core.src, sizeof g_core.src, "%s", track);
    if (dest) {
        std::string d = dest;
        while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
        std::string out = d + "/out";
        if (snprintf(g_core.dst, sizeof g_core.dst, "%s/disc", d.c_str()) >=
                (int)sizeof g_core.dst ||
            snprintf(g_core.list, sizeof g_core.list, "%s/disc_filelist.txt", out.c_str()) >=
                (int)sizeof g_core.list ||
            snprintf(g_core.tmp, sizeof g_core.tmp, "%s/disc_import.tmp", d.c_str()) >=
                (int)sizeof g_core.tmp) {
            fprintf(stderr, "The destination path is too long.\n");
            return -1;
        }
        lc_mkdirs(out.c_str());
    } else {
        std::string t = temp_folder();
        // Without a folder of its own an archive is not taken; anything else needs none.
        if (t.empty() ||
            snprintf(g_core.tmp, sizeof g_core.tmp, "%s", t.c_str()) >= (int)sizeof g_core.tmp) {
            g_core.tmp[0] = 0;
            if (is_archive(track)) {
                if (t.empty())
                    fprintf(stderr, "No temporary folder to unpack the archive into.\n");
                else
                    fprintf(stderr,
                            "The temporary folder's path is too long for unpacking the archive "
                            "(over %d bytes as UTF-8): %s\n",
                            (int)sizeof g_core.tmp - 1, t.c_str());
                return -1;
            }
        }
    }
    g_core.stage.store(STAGE_VERIFY, std::memory_order_release);
    return 0;
}

// Draws the progress line in place: percentage, megabytes and the current file.
static void progress(int st, bool copying, int *shown) {
    char line[400], cur[260];
    if (st == STAGE_VERIFY || (!copying && st != STAGE_UNPACK)) {
        snprintf(line, sizeof line, "Verifying disc...");
    } else {
        int64_t total = g_core.total.load(std::memory_order_relaxed);
        int64_t done = g_core.done.load(std::memory_order_relaxed);
        core_get_cur(&g_core, cur, sizeof cur);
        int pct = total > 0 ? (int)(done * 100 / total) : 0;
        // Keep the line within 79 columns: the start of a long path gives way.
        size_t n = strlen(cur);
        const char *name = n > 40 ? cur + n - 40 : cur;
        snprintf(line, sizeof line, "%s%3d%%  %7.1f / %.1f MB  %s%s",
                 st == STAGE_UNPACK ? "Unpacking  " : "", pct, done / 1048576.0, total / 1048576.0,
                 n > 40 ? "..." : "", name);
    }
    int len = (int)strlen(line);
    fprintf(stderr, "\r%s%*s", line, *shown > len ? *shown - len : 0, "");
    fflush(stderr);
    *shown = len;
}

// Runs `job` on a thread of its own while the calling thread shows the progress;
// `copying` when the job extracts (the verification alone has no byte counts to show).
static bool s_why; // --why: tell the short cause of a failure as well

template <class F> static int run(F job, bool copying) {
    std::thread th(job);
    if (tty()) {
        // The first line is drawn at once, so even a quick job shows that it ran, and the
        // last one shows the state in which the job ended.
        int shown = 0;
        for (;;) {
            int st = g_core.stage.load(std::memory_order_acquire);
            progress(st, copying, &shown);
            if (st == STAGE_DONE || st == STAGE_FAILED) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        fputc('\n', stderr);
    }
    th.join();
    if (g_core.stage.load(std::memory_order_acquire) == STAGE_DONE) return 0;
    put_msg(g_core.msg);
    if (s_why) fprintf(stderr, "why: %s\n", g_core.why);
    return 1;
}

static int main_utf8(int argc, char **argv) {
    if (argc > 1 && !strcmp(argv[1], "--why")) {
        s_why = true;
        argv++;
        argc--;
    }
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(USAGE, stdout);
        return 0;
    }
    std::string cmd = argc > 1 ? argv[1] : "";
    // An empty destination would put disc/ and out/ at the root of the file system.
    bool ok_args = ((cmd == "verify" || cmd == "list") && argc == 3) ||
                   (cmd == "extract" && argc == 4 && argv[3][0]);
    if (!ok_args) {
        fputs(USAGE, stderr);
        return 1;
    }
    if (setup(argv[2], cmd == "extract" ? argv[3] : nullptr) != 0) return 1;

    if (cmd == "extract") {
        if (run(lc_job, true) != 0) return 1;
        printf("Extracted %.1f MB to %s\n", g_core.total.load() / 1048576.0, shown(g_core.dst));
        return 0;
    }
    lc_found found{};
    bool every = cmd == "verify";
    if (run([&found, every] { lc_job_verify(&found, every); }, false) != 0) return 1;
    // The file that an extraction would refuse ends the other two commands as well: list
    // shows what an extraction's listing would hold before it.
    int32_t bad = lc_first_refused(&found.list);
    int32_t files = 0;
    for (int32_t i = 0; i < found.list.count; i++) files += !found.list.items[i].cont;
    if (cmd == "verify" && g_core.about[0]) printf("The disc says it is: %s\n", g_core.about);
    if (found.ndamaged > 0) {
        // The first damaged sectors one by one, then how many there were in all.
        for (int32_t i = 0; i < found.ndamaged && i < LC_FOUND_DAMAGED; i++) {
            const lc_damage &d = found.damaged[i];
            fprintf(stderr, "Damaged sector at disc address %u in %s\n", d.lba,
                    d.file >= 0 ? shown(found.list.items[d.file].path) : "?");
        }
        if (found.ndamaged > LC_FOUND_DAMAGED)
            fprintf(stderr, "... and %d more\n", found.ndamaged - LC_FOUND_DAMAGED);
        fprintf(stderr,
                "This disc image is damaged: %d sector%s do%s not match %s checksum.\nDump the "
                "disc again, or copy the image again from where it came.\n",
                found.ndamaged, found.ndamaged == 1 ? "" : "s", found.ndamaged == 1 ? "es" : "",
                found.ndamaged == 1 ? "its" : "their");
        if (s_why) fprintf(stderr, "why: damaged\n");
        free(found.list.items);
        return 1;
    }
    if (cmd == "verify" && bad < 0) {
        printf("OK: volume QUORVANTEL_2, 1ST_READ.BIN matches the supported release, %d files, "
               "%.1f MB to extract\n",
               files, g_core.total.load() / 1048576.0);
    } else if (cmd == "list") {
        put_shown(found.head);
        char line[400];
        for (int32_t i = 0; i < found.list.count && i != bad; i++) {
            if (found.list.items[i].cont) continue;
            lc_list_line(&found.list, i, line, sizeof line);
            put_shown(line);
        }
    }
    int rc = fflush(stdout) == 0 ? 0 : 1;
    if (bad >= 0) {
        fprintf(stderr, "Unsafe file name on the disc: %s\n", shown(found.list.items[bad].path));
        if (s_why) fprintf(stderr, "why: unsafe\n");
        rc = 1;
    } else if (bad == -2) {
        fprintf(stderr, "Out of memory.\n");
        if (s_why) fprintf(stderr, "why: memory\n");
        rc = 1;
    }
    free(found.list.items);
    return rc;
}

#ifdef _WIN32
// The arguments as UTF-8, so that any path reaches the file system as the user typed it.
int wmain(int argc, wchar_t **wargv) {
    SetConsoleOutputCP(CP_UTF8);
    char **argv = (char **)calloc((size_t)argc + 1, sizeof(char *));
    for (int i = 0; argv && i < argc; i++) {
        // Four bytes of UTF-8 at most for each unit, with room for the terminator.
        int cap = (int)wcslen(wargv[i]) * 4 + 1;
        argv[i] = (char *)calloc((size_t)cap, 1);
        if (!argv[i]) return 1;
        if (u8_strict(wargv[i], argv[i], cap) == U8_ODD) {
            fprintf(stderr,
                    "Argument %d holds a character that is not valid Unicode (an unpaired "
                    "surrogate), so it cannot be used as a path. Rename the file or folder it "
                    "names and try again.\n",
                    i);
            return 1;
        }
    }
    return argv ? main_utf8(argc, argv) : 1;
}
#else
int main(int argc, char **argv) {
    return main_utf8(argc, argv);
}
#endif
