#include "shell/win/launcher.h"

#include "disc_import/win/found.h"
#include "presentation/layout.h"

double g_sc = 1.0;
int g_cw = DESIGN_W;
int g_ch = DESIGN_H;
img g_bg, g_play, g_off, g_sel;
img s_bg, s_play, s_off, s_sel;
HFONT g_f1;
HFONT g_f2;
HWND g_hw;
bool g_ready;
bool g_exit;
bool g_busy;
int g_phase;
HANDLE g_th;
wchar_t g_status[STATUS_CAP];
int g_err;
int g_bpct;
wchar_t g_bmsg[120];
int g_bbase = -1;
uint32_t g_bt1;
uint32_t g_bt0;
int g_bpart;
HANDLE g_bp;
bool g_bfail;
const wchar_t *g_hint;
int g_spage;
focus_state g_focus;
char g_pick[LC_PATH_CAP];

void set_status(const wchar_t *text, int err) {
    int i = 0;
    for (; i < STATUS_CAP - 1 && text[i]; i++) g_status[i] = text[i];
    g_status[i] = 0;
    g_status[STATUS_CAP - 1] = 0;
    g_err = err;
    g_hint = nullptr;
    // Every failure text starts at its first part; the turns run only while one shows.
    g_spage = 0;
    // Waiting for a disc again, the launcher looks for one where players keep dumps.
    if (err && g_hw) PostMessageW(g_hw, WM_LOOK, 0, 0);
    if (g_hw) {
        if (err)
            SetTimer(g_hw, PAGE_TIMER, PAGE_MS, nullptr);
        else
            KillTimer(g_hw, PAGE_TIMER);
    }
}

void end_job(const wchar_t *text, int err, bool ready) {
    g_busy = false;
    g_phase = PHASE_NONE;
    KillTimer(g_hw, JOB_TIMER);
    g_ready = ready;
    set_status(text, err);
}
