#include "disc_import/win/select.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "core/visible.h"
#include "core/win/u8w.h"
#include "lang/lang.h"
#include "disc_import/forms/chd.h"
#include "disc_import/forms/cue.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/archive/unpack.h"
#include "disc_import/job.h"
#include "shell/win/launcher.h"

DWORD WINAPI worker(LPVOID) {
    lc_job();
    return 0;
}

static void refuse(const char *text) {
    set_status(text, 1);
    g_ready = false;
    InvalidateRect(g_hw, nullptr, FALSE);
}

void select_files() {
    wchar_t file[LC_DIR_CAP] = {};
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = g_hw;
    // The dialog opens where the last dump was chosen, while that folder is still there.
    wchar_t last[LC_FMT_CAP];
    char dir[LC_FMT_CAP];
    if (g_track[0] && track_dir(g_track, dir) && lc_is_dir(dir)) {
        win_path(dir, last);
        o.lpstrInitialDir = last;
    }
    // The literal's own terminator ends the list with the second zero.
    // "<name> (<patterns>)", the patterns, "<all files>", "*.*", each ended by a zero and
    // the list by another; the two names in the language shown.
    static wchar_t filter[400];
    const wchar_t *pat = L"*.gdi;*.cue;*.chd;track03.bin;*.zip;*.7z";
    int n = swprintf(filter, 300, L"%ls (%ls)", trw("Quorvantel 2 disc"), pat);
    if (n < 0) n = 0;
    n++;
    n += swprintf(filter + n, 100, L"%ls", pat) + 1;
    int m = swprintf(filter + n, 80, L"%ls", trw("All files"));
    n += (m < 0 ? 0 : m) + 1;
    n += swprintf(filter + n, 10, L"*.*") + 1;
    filter[n] = 0;
    o.lpstrFilter = filter;
    o.lpstrFile = file;
    o.nMaxFile = LC_DIR_CAP;
    o.lpstrTitle = trw("Select the .gdi (or track03.bin) of Quorvantel 2");
    o.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&o)) return;
    take_dump(file, FROM_DIALOG);
}

void on_drop(HDROP drop) {
    // A path longer than the launcher takes is still read whole, so that its refusal says
    // so instead of naming a cut path.
    static wchar_t take[4096], name[4096];
    static char u8[sizeof name * 3];
    take[0] = 0;
    UINT n = g_busy ? 0 : DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        UINT k = DragQueryFileW(drop, i, name, 4096);
        if (k == 0 || k >= 4095) continue;
        if (!take[0]) wcscpy(take, name);
        if (u8_strict(name, u8, sizeof u8) == U8_OK && is_dump_name(u8)) {
            wcscpy(take, name);
            break;
        }
    }
    DragFinish(drop);
    if (take[0]) take_dump(take, FROM_DROP);
}

// Why a path is refused whose name holds an unpaired surrogate, by how it came.
static const char *odd_text(dump_from from) {
    switch (from) {
    case FROM_DROP:
        return N_("The name of the dropped file, or of a folder above it, holds a character "
                  "that is not valid Unicode. Rename it and drop the file again.");
    case FROM_FOUND:
        return N_("The name of the found file, or of a folder above it, holds a character "
                  "that is not valid Unicode. Rename it and click SELECT FILES to choose the "
                  "file.");
    case FROM_ARGS:
        return N_("The name of the file given to the launcher, or of a folder above it, holds "
                  "a character that is not valid Unicode. Rename it and click SELECT FILES to "
                  "choose the file.");
    default:
        return N_("The name of the chosen file, or of a folder above it, holds a character "
                  "that is not valid Unicode. Rename it and choose the file again.");
    }
}

void take_dump(const wchar_t *file, dump_from from) {
    // A new job: what the last one found no longer applies, even when this one is refused
    // before it starts.
    g_bfail = false;
    g_pick[0] = 0;
    core_clear(&g_core);
    // A path whose UTF-8 form does not fit would arrive cut and name another file; the job
    // keeps its paths in LC_PATH_CAP bytes.
    char path[LC_PATH_CAP];
    int conv = u8_strict(file, path, sizeof path);
    if (conv == U8_ODD) {
        lc_cpy(g_pick, sizeof g_pick, "(a name that is not valid Unicode)");
        refuse(odd_text(from));
        return;
    }
    if (conv != U8_OK) {
        lc_cpy(g_pick, sizeof g_pick, "(a path of over 1023 bytes)");
        refuse(N_("The path of the chosen file is too long (over 1023 bytes as UTF-8)."));
        return;
    }
    path[LC_PATH_CAP - 1] = 0;
    lc_cpy(g_pick, sizeof g_pick, path);

    // What the job reads (src), and what launcher.ini names (g_track): the data track file,
    // the track file of a .cue (the job reads the sheet itself, for the INDEX 01 position
    // in its file), or the .chd. They, `path` and g_track all hold LC_PATH_CAP bytes, so
    // the copies between them are whole.
    char src[LC_PATH_CAP], track[LC_PATH_CAP];
    const char *err = nullptr;
    if (is_gdi(path)) {
        if (lc_gdi_resolve(path, track, &err) != 0) {
            refuse(err ? err : N_("Could not open the .gdi file."));
            return;
        }
        lc_cpy(src, sizeof src, track);
    } else if (is_cue(path)) {
        int32_t first = 0;
        if (lc_cue_resolve(path, track, &first, &err) != 0) {
            char text[LC_FMT_CAP], shown[LC_FMT_CAP];
            if (track[0])
                say(text, sizeof text, "%s\n%s", err, lc_vis(track, shown, sizeof shown));
            else
                say(text, sizeof text, "%s", err);
            refuse(text);
            return;
        }
        lc_cpy(src, sizeof src, path);
    } else {
        lc_cpy(src, sizeof src, path);
        lc_cpy(track, sizeof track, path);
    }
    // The name rule is for a track file chosen as it is (or through a .gdi); an archive is
    // told by its content, whatever its name.
    bool archive = !is_gdi(path) && !is_cue(path) && is_archive(path);
    if (!is_cue(path) && !is_chd(path) && !archive && !track_name_ok(track)) {
        refuse(N_("The data track file must be named track03.bin (as listed in the .gdi)."));
        return;
    }

    // Cut, the job's paths would name folders above the launcher's, and the unpack folder
    // that the job removes at its end could be the launcher's own folder or its parent.
    static_assert(LC_JOB_EXEDIR_MAX == 1002, "the text below names the limit");
    if (lc_job_beside(src) != 0) {
        refuse(N_("The path of the launcher's folder is too long for the extraction (over 1002 "
                  "bytes as UTF-8). Move the Quorvantel 2 folder to a shorter path, for example "
                  "C:\\Games\\Quorvantel 2, and start it again."));
        return;
    }
    lc_cpy(g_track, sizeof g_track, track);
    char out[LC_FMT_CAP];
    snprintf(out, sizeof out, "%sout", g_exedir); // shorter than the listing's path
    lc_mkdirs(out);
    g_ready = false;
    g_busy = true;
    g_phase = PHASE_EXTRACT;
    set_status("", 0);

    g_th = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (!g_th) {
        // No worker will ever report an end: back to waiting, with no timer running.
        g_core.stage.store(STAGE_IDLE, std::memory_order_relaxed);
        end_job(N_("Could not start the extraction (out of memory?)."), 1, false);
        InvalidateRect(g_hw, nullptr, FALSE);
        return;
    }
    SetTimer(g_hw, JOB_TIMER, EXTRACT_TICK_MS, nullptr);
    InvalidateRect(g_hw, nullptr, FALSE);
}
