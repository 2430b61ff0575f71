// What a screen reader in another process finds in the launcher's window through MSAA:
//   accprobe tree               the client object and its children, one line each:
//                               "child=ID role=R state=0xS name=... value=... desc=...
//                               action=... key=...", then "focus=ID" (or "focus=none")
//   accprobe do NAME            the default action of the child named NAME:
//                               "hr=0x..." (its HRESULT)
//   accprobe events LOG STOP    records the window's focus, state and name events in LOG
//                               (one line each, in the order heard) until the file STOP
//                               exists or the window has gone; the hook is out of context
//                               for every process, filtered here by window. Its first
//                               line "hooked" says it listens.
//   accprobe events-own LOG STOP  the same with the hook for the launcher's process alone,
//                               skipping the hook's own process
// Output is UTF-8. Exit code 0, or 1 when the window or its object is not found.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cwchar>

namespace {

HWND g_win;
FILE *g_log;
const wchar_t *g_stop;

void put(FILE *fp, const wchar_t *s) {
    char u8[8000];
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, u8, sizeof u8, nullptr, nullptr);
    if (n > 1) fwrite(u8, 1, (size_t)n - 1, fp);
}

// A text property of child `id`, with line ends shown as "\n"; empty when it has none.
void prop(IAccessible *acc, long id, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *),
          wchar_t *out, int cap) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    BSTR b = nullptr;
    out[0] = 0;
    if ((acc->*get)(v, &b) == S_OK && b) {
        int k = 0;
        for (const wchar_t *p = b; *p && k < cap - 3; p++) {
            if (*p == L'\n') {
                out[k++] = L'\\';
                out[k++] = L'n';
            } else if (*p != L'\r') {
                out[k++] = *p;
            }
        }
        out[k] = 0;
    }
    SysFreeString(b);
}

long num(IAccessible *acc, long id,
         HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT *)) {
    VARIANT v, r;
    v.vt = VT_I4;
    v.lVal = id;
    VariantInit(&r);
    if ((acc->*get)(v, &r) != S_OK || r.vt != VT_I4) return -1;
    return r.lVal;
}

IAccessible *client() {
    g_win = FindWindowW(L"QV2Launcher", L"Quorvantel 2");
    if (!g_win) return nullptr;
    IAccessible *acc = nullptr;
    if (AccessibleObjectFromWindow(g_win, (DWORD)OBJID_CLIENT, IID_IAccessible, (void **)&acc) !=
        S_OK)
        return nullptr;
    return acc;
}

void line(FILE *fp, IAccessible *acc, long id) {
    static wchar_t name[2000], value[2000], desc[2000], action[200], key[200], out[8000];
    prop(acc, id, &IAccessible::get_accName, name, 2000);
    prop(acc, id, &IAccessible::get_accValue, value, 2000);
    prop(acc, id, &IAccessible::get_accDescription, desc, 2000);
    prop(acc, id, &IAccessible::get_accDefaultAction, action, 200);
    prop(acc, id, &IAccessible::get_accKeyboardShortcut, key, 200);
    swprintf(out, 8000,
             L"child=%ld role=%ld state=0x%08lx name=%ls value=%ls desc=%ls action=%ls key=%ls\n",
             id, num(acc, id, &IAccessible::get_accRole), num(acc, id, &IAccessible::get_accState),
             name, value, desc, action, key);
    put(fp, out);
}

int tree() {
    IAccessible *acc = client();
    if (!acc) return 1;
    long n = 0;
    acc->get_accChildCount(&n);
    line(stdout, acc, CHILDID_SELF);
    for (long id = 1; id <= n; id++) line(stdout, acc, id);
    VARIANT f;
    VariantInit(&f);
    HRESULT hr = acc->get_accFocus(&f);
    if (hr == S_OK && f.vt == VT_I4)
        printf("focus=%ld\n", f.lVal);
    else
        printf("focus=none\n");
    acc->Release();
    return 0;
}

int press(const wchar_t *want) {
    IAccessible *acc = client();
    if (!acc) return 1;
    long n = 0;
    acc->get_accChildCount(&n);
    wchar_t name[2000];
    for (long id = 1; id <= n; id++) {
        prop(acc, id, &IAccessible::get_accName, name, 2000);
        if (wcscmp(name, want) != 0) continue;
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = id;
        printf("hr=0x%08lx\n", (unsigned long)acc->accDoDefaultAction(v));
        acc->Release();
        return 0;
    }
    printf("no child named so\n");
    acc->Release();
    return 1;
}

// One event heard and not yet written (its object is always the client's: on_event keeps
// no other).
struct heard {
    DWORD ev;
    LONG id;
};

// Reading an event's object is a call into the launcher's process, and while this
// apartment waits for the reply it runs the next events' callbacks. Each event is queued
// and the outermost callback writes them in the order heard, so that no name is read
// inside another's read (which wrote them out of order, and over the same buffer).
constexpr int QUEUE_CAP = 256;
heard g_queue[QUEUE_CAP];
int g_head, g_tail; // g_queue[g_head % QUEUE_CAP .. g_tail % QUEUE_CAP): heard, not written
bool g_writing;

void write_event(const heard &e) {
    const wchar_t *what = e.ev == EVENT_OBJECT_FOCUS         ? L"focus"
                          : e.ev == EVENT_OBJECT_STATECHANGE ? L"state"
                                                             : L"name";
    wchar_t name[2000], out[4000];
    name[0] = 0;
    long st = -1;
    IAccessible *acc = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (AccessibleObjectFromEvent(g_win, (DWORD)OBJID_CLIENT, (DWORD)e.id, &acc, &child) == S_OK &&
        acc) {
        prop(acc, child.vt == VT_I4 ? child.lVal : e.id, &IAccessible::get_accName, name, 2000);
        st = num(acc, child.vt == VT_I4 ? child.lVal : e.id, &IAccessible::get_accState);
        acc->Release();
    }
    swprintf(out, 4000, L"%ls child=%ld state=0x%08lx t=%lu name=%ls\n", what, (long)e.id, st,
             GetTickCount(), name);
    put(g_log, out);
    fflush(g_log);
}

void CALLBACK on_event(HWINEVENTHOOK, DWORD ev, HWND hwnd, LONG obj, LONG id, DWORD, DWORD) {
    if (hwnd != g_win || obj != OBJID_CLIENT) return;
    if (ev != EVENT_OBJECT_FOCUS && ev != EVENT_OBJECT_STATECHANGE && ev != EVENT_OBJECT_NAMECHANGE)
        return;
    if (g_tail - g_head == QUEUE_CAP) {
        fputs("lost: the queue of events is full\n", g_log);
        return;
    }
    g_queue[g_tail++ % QUEUE_CAP] = {ev, id};
    if (g_writing) return;
    g_writing = true;
    while (g_head != g_tail) {
        write_event(g_queue[g_head % QUEUE_CAP]);
        g_head++;
    }
    g_writing = false;
}

void CALLBACK on_tick(HWND, UINT, UINT_PTR, DWORD) {
    if (GetFileAttributesW(g_stop) != INVALID_FILE_ATTRIBUTES || !IsWindow(g_win))
        PostQuitMessage(0);
}

int events(const wchar_t *log, const wchar_t *stop, bool own) {
    g_win = FindWindowW(L"QV2Launcher", L"Quorvantel 2");
    if (!g_win) return 1;
    g_log = _wfopen(log, L"ab");
    if (!g_log) return 1;
    g_stop = stop;
    DWORD pid = 0, flags = WINEVENT_OUTOFCONTEXT;
    if (own) {
        GetWindowThreadProcessId(g_win, &pid);
        flags |= WINEVENT_SKIPOWNPROCESS;
    }
    HWINEVENTHOOK h = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr,
                                      on_event, pid, 0, flags);
    if (!h) return 1;
    fputs("hooked\n", g_log);
    fflush(g_log);
    SetTimer(nullptr, 0, 100, on_tick);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    UnhookWinEvent(h);
    fclose(g_log);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (argc >= 2 && wcscmp(argv[1], L"tree") == 0) return tree();
    if (argc >= 3 && wcscmp(argv[1], L"do") == 0) return press(argv[2]);
    if (argc >= 4 && wcscmp(argv[1], L"events") == 0) return events(argv[2], argv[3], false);
    if (argc >= 4 && wcscmp(argv[1], L"events-own") == 0) return events(argv[2], argv[3], true);
    fputs("usage: accprobe tree | do NAME | events LOG STOP | events-own LOG STOP\n", stderr);
    return 2;
}
