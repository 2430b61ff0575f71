// taskkill stand-in for the tests: "taskkill /PID n [/T] [/F]" ends process n and, with /T,
// every process descended from it. Every start is recorded, one line each, in the file
// named by QV2_STANDIN_LOG (default: taskkill.log beside this program):
//   cmd=<command line>|console=<processes on its console>|window=<console has a window>
// so a test can see how it was started: hidden (a console of its own without a window),
// in a new console (with a window), or attached to its parent's. Started without /PID it
// only records, which makes it a probe for scripts as well.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

void record() {
    wchar_t path[1200];
    DWORD n = GetEnvironmentVariableW(L"QV2_STANDIN_LOG", path, 1200);
    if (n == 0 || n >= 1200) {
        n = GetModuleFileNameW(nullptr, path, 1100);
        wchar_t *slash = wcsrchr(path, L'\\');
        if (slash) slash[1] = 0;
        wcscat(path, L"taskkill.log");
    }
    DWORD procs[8];
    DWORD nproc = GetConsoleProcessList(procs, 8);
    wchar_t line[4000];
    swprintf(line, 4000, L"cmd=%ls|console=%lu|window=%d\n", GetCommandLineW(), nproc,
             GetConsoleWindow() != nullptr ? 1 : 0);
    char u8[12000];
    int len = WideCharToMultiByte(CP_UTF8, 0, line, -1, u8, sizeof u8, nullptr, nullptr);
    if (FILE *fp = _wfopen(path, L"ab")) {
        if (len > 1) fwrite(u8, 1, (size_t)len - 1, fp);
        fclose(fp);
    }
}

bool same(const wchar_t *a, const wchar_t *b) {
    for (; *a && *b; a++, b++)
        if (towlower(*a) != towlower(*b)) return false;
    return *a == *b;
}

bool kill_pid(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    return true;
}

// Every process whose chain of parents reaches `root`, from one snapshot, into `out`.
// Ended parents keep their ids in their children's entries, so the chain survives the
// root's end.
int descendants(DWORD root, DWORD *out, int cap) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    static DWORD pid[4096], parent[4096], tree[4096];
    int n = 0;
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok && n < 4096; ok = Process32NextW(snap, &e)) {
        pid[n] = e.th32ProcessID;
        parent[n] = e.th32ParentProcessID;
        n++;
    }
    CloseHandle(snap);
    int nt = 0;
    tree[nt++] = root;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < n; i++) {
            bool in = false, under = false;
            for (int j = 0; j < nt; j++) {
                if (tree[j] == pid[i]) in = true;
                if (tree[j] == parent[i] && pid[i] != parent[i]) under = true;
            }
            if (!in && under && nt < 4096) {
                tree[nt++] = pid[i];
                grew = true;
            }
        }
    }
    int k = 0;
    for (int i = 1; i < nt && k < cap; i++) out[k++] = tree[i];
    return k;
}

bool running(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    bool r = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return r;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    record();
    DWORD target = 0;
    bool tree = false;
    for (int i = 1; i < argc; i++) {
        if (same(argv[i], L"/PID") && i + 1 < argc)
            target = wcstoul(argv[++i], nullptr, 10);
        else if (same(argv[i], L"/T"))
            tree = true;
    }
    if (!target) return 0;
    static DWORD kids[4096];
    int nk = tree ? descendants(target, kids, 4096) : 0;
    bool found = kill_pid(target);
    // A child may start another process while its parent is being ended: look again until
    // a round leaves nothing of the tree running.
    for (int round = 0; round < 5 && nk > 0; round++) {
        for (int i = 0; i < nk; i++) kill_pid(kids[i]);
        nk = descendants(target, kids, 4096);
        bool alive = false;
        for (int i = 0; i < nk; i++) alive = alive || running(kids[i]);
        if (!alive) break;
    }
    if (!found) {
        fwprintf(stderr, L"ERROR: The process \"%lu\" not found.\n", target);
        return 128;
    }
    return 0;
}
