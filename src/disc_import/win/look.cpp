#include "disc_import/win/found.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "core/lc_file.h"
#include "core/win/u8w.h"
#include "disc_import/find.h"
#include "disc_import/archive/unpack.h"
#include "disc_import/win/select.h"
#include "shell/win/launcher.h"

// The search for a dump, on a thread of its own, and the taking of an offer.
namespace {

// A search and what the window needs to hear of its end.
struct search_job {
    lc_search s;
    HWND hw;
    WPARAM num;
};

WPARAM s_num;             // the latest search's number
search_job *s_running;    // the latest search while it runs; freed by on_found
char s_pick[LC_PATH_CAP]; // g_pick when it was started

DWORD WINAPI look(LPVOID p) {
    auto *j = (search_job *)p;
    lc_find(&j->s);
    // The window frees it; when the window is gone, the process's end does.
    PostMessageW(j->hw, WM_FOUND, j->num, (LPARAM)j);
    return 0;
}

// The folder of `path`, when there is one, as a folder to look in.
void folder_of(lc_search *s, const char *path) {
    char dir[LC_FMT_CAP];
    if (path[0] && track_dir(path, dir)) lc_find_folder(s, dir);
}

void known(lc_search *s, REFKNOWNFOLDERID id) {
    PWSTR w = nullptr;
    char dir[LC_DIR_CAP];
    // A folder whose name UTF-8 cannot hold is not looked into: its replacement would be
    // another folder.
    if (SHGetKnownFolderPath(id, 0, nullptr, &w) == S_OK && u8_strict(w, dir, sizeof dir) == U8_OK)
        lc_find_folder(s, dir);
    CoTaskMemFree(w);
}

// Where players keep dumps, the likeliest first; the launcher's own working folders are
// never looked into (the extracted disc, the unpacked archive).
void where_to_look(lc_search *s) {
    folder_of(s, g_pick);
    folder_of(s, g_track);
    lc_find_folder(s, g_exedir);
    known(s, FOLDERID_Downloads);
    known(s, FOLDERID_Desktop);
    known(s, FOLDERID_Documents);
    for (const char *own : {"disc", "out", "launcher", UNPACK_DIR}) {
        char dir[LC_FMT_CAP];
        snprintf(dir, sizeof dir, "%s%s", g_exedir, own);
        lc_find_skip(s, dir);
    }
    lc_cpy(s->except, sizeof s->except, g_pick);
}

} // namespace

void found_start() {
    if (g_busy || g_ready || !g_hw) return;
    if (strcmp(g_pick, s_pick) != 0) found_drop();
    if (s_running) s_running->s.stop.store(1, std::memory_order_relaxed);
    s_running = nullptr;
    auto *j = new (std::nothrow) search_job;
    if (!j) return;
    j->hw = g_hw;
    j->num = ++s_num;
    where_to_look(&j->s);
    lc_cpy(s_pick, sizeof s_pick, g_pick);
    HANDLE th = CreateThread(nullptr, 0, look, j, 0, nullptr);
    if (!th) {
        delete j;
        return;
    }
    // The window and the extraction come first. The search reads file names, then for at
    // most FIND_OPENS files their check: a sheet's text, the sectors that show a track's
    // label, an archive's end record and central directory or header (never a member),
    // within FIND_BYTES and FIND_MS for the whole search (find.h).
    SetThreadPriority(th, THREAD_PRIORITY_BELOW_NORMAL);
    CloseHandle(th);
    s_running = j;
}

void on_found(WPARAM num, LPARAM search) {
    auto *j = (search_job *)search;
    if (j == s_running) s_running = nullptr;
    bool late = num != s_num || j->s.stop.load(std::memory_order_relaxed);
    // The waiting that the search was for is over: what was offered then goes too.
    if (!late && (g_busy || g_ready))
        found_drop();
    else if (!late)
        found_set(j->s.hit, j->s.nhit);
    delete j;
}

void use_found() {
    if (!found_visible()) return;
    wchar_t path[LC_PATH_CAP];
    wcscpy(path, found_path());
    take_dump(path, FROM_FOUND);
}
