// The demo game: a small window that stands in for the recompiled Quorvantel 2 in the demo
// distribution. The demo build script copies it to qv2.exe; it shows what the launcher
// extracted (the disc's volume label and the number of files, from out/disc_filelist.txt
// beside it) and says plainly that it is not the game. Escape or the close box ends it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

wchar_t s_text[1024];
HFONT s_font;

// Reads the listing beside the program: its first line "VOLUME <label> | created ...",
// then one line per file.
void read_listing() {
    wchar_t path[1200];
    DWORD n = GetModuleFileNameW(nullptr, path, 1100);
    if (n == 0 || n >= 1100) path[0] = 0;
    wchar_t *slash = wcsrchr(path, L'\\');
    if (slash) slash[1] = 0;
    wcscat(path, L"out\\disc_filelist.txt");

    char label[256] = "";
    long files = 0;
    bool found = false;
    if (FILE *fp = _wfopen(path, L"rb")) {
        found = true;
        char line[2048];
        bool first = true;
        while (fgets(line, sizeof line, fp)) {
            if (first) {
                first = false;
                if (strncmp(line, "VOLUME ", 7) == 0) {
                    const char *end = strstr(line, " | ");
                    size_t len = end ? (size_t)(end - line - 7) : strcspn(line + 7, "\r\n");
                    if (len >= sizeof label) len = sizeof label - 1;
                    memcpy(label, line + 7, len);
                    label[len] = 0;
                }
                continue;
            }
            if (line[0] != '\n' && line[0] != '\r') files++;
        }
        fclose(fp);
    }
    wchar_t wlabel[256];
    MultiByteToWideChar(CP_UTF8, 0, label, -1, wlabel, 256);
    wlabel[255] = 0;
    if (found)
        swprintf(s_text, 1024,
                 L"Quorvantel 2 - demo game\n\n"
                 L"Disc volume: %ls\nFiles extracted: %ld\n\n"
                 L"This window stands in for the recompiled game. The demo build script "
                 L"compiled nothing: a real distribution ships the recompilation's own build "
                 L"script, which builds and starts the game here.\n\nPress Esc to close.",
                 wlabel[0] ? wlabel : L"(unknown)", files);
    else
        swprintf(s_text, 1024,
                 L"Quorvantel 2 - demo game\n\n"
                 L"No disc listing found (out\\disc_filelist.txt).\n\n"
                 L"This window stands in for the recompiled game. The demo build script "
                 L"compiled nothing: a real distribution ships the recompilation's own build "
                 L"script, which builds and starts the game here.\n\nPress Esc to close.");
}

LRESULT CALLBACK proc(HWND hw, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) DestroyWindow(hw);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hw, msg, wp, lp);
}

} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
    read_listing();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"QV2DemoGame";
    RegisterClassW(&wc);
    RECT r = {0, 0, 640, 300};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX, FALSE);
    HWND hw = CreateWindowExW(0, L"QV2DemoGame", L"Quorvantel 2 (demo game)",
                              WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX, CW_USEDEFAULT,
                              CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              inst, nullptr);
    if (!hw) return 1;
    // The text is a static control, so it can also be read from outside (WM_GETTEXT).
    s_font = CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, L"Arial");
    HWND txt = CreateWindowExW(0, L"STATIC", s_text, WS_CHILD | WS_VISIBLE | SS_LEFT, 20, 20, 600,
                               260, hw, (HMENU)(INT_PTR)1, inst, nullptr);
    SendMessageW(txt, WM_SETFONT, (WPARAM)s_font, TRUE);
    ShowWindow(hw, show);
    UpdateWindow(hw);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
