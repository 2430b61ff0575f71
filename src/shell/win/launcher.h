// The launcher's window-side process-wide state and the operations that every Win32 part
// of the launcher calls. Everything here belongs to the window thread; the extraction
// worker touches only g_core (shell/state.h).
#pragma once
#include <windows.h>

#include <cstdint>

#include "shell/focus.h"
#include "shell/state.h"

// The job's timer on the window (one id: the build's replaces the extraction's) and its
// periods.
inline constexpr UINT_PTR JOB_TIMER = 1;
inline constexpr UINT EXTRACT_TICK_MS = 40;
inline constexpr UINT BUILD_TICK_MS = 500;
// How long the window thread waits: for a worker asked to stop when the window closes, for
// the command that stops a build. (A worker that reported its end is looked at on each
// tick until its thread has ended, without waiting.)
inline constexpr DWORD CLOSE_WAIT_MS = 5000;
inline constexpr DWORD STOP_WAIT_MS = 5000;
// The status text: at most STATUS_CAP - 1 UTF-16 units.
inline constexpr int STATUS_CAP = 600;

// One image ready to be drawn from: a 32-bit top-down DIB section selected into `dc`.
struct img {
    HBITMAP bmp;
    HDC dc;
    int w;
    int h;
};

extern double g_sc;                    // design units to pixels, at most 1.0
extern int g_cw;                       // client width in pixels
extern int g_ch;                       // client height in pixels
extern img g_bg, g_play, g_off, g_sel; // images as loaded
extern img s_bg, s_play, s_off, s_sel; // the same scaled by g_sc
extern HFONT g_f1;                     // large font
extern HFONT g_f2;                     // small font
extern HFONT g_f3;                     // the large font's face at the small one's height
extern HWND g_hw;                      // the one window
extern bool g_ready;                   // the game is built and PLAY is enabled
extern bool g_exit;                    // the game was started: exit code 0
extern bool g_busy;                    // an extraction or a build runs
extern int g_phase;                    // PHASE_NONE, PHASE_EXTRACT or PHASE_BUILD
extern HANDLE g_th;                    // the extraction worker thread
extern wchar_t g_status[STATUS_CAP];   // the status text in the panel (set_status alone writes it)
extern int g_err;                      // 1 when g_status reports a failure
extern int g_bpct;                     // build percentage shown, 0..99
extern const char *g_bmsg; // the build step's label (a msgid), the title of the build's panel
extern int g_bbase;        // base percentage of the build step last recognised
extern uint32_t g_bt1;     // tick count at which g_bbase last changed
extern uint32_t g_bt0;     // tick count at which the build started
extern int g_bpart;        // part of the build's second line shown when it is too wide, 0 or 1
extern HANDLE g_bp;        // the running build process
extern bool g_bfail; // the last job was a build that failed (L and R act); a new job clears it
// What follows the status text when it fits there (else it is left out): the keys that help
// after a failure. A static text or null; set_status clears it.
extern const char *g_hint; // a msgid, drawn in the language shown
// A failure text too long for the panel is shown a part at a time (paint.cpp), the parts
// taking turns on a timer of their own (never JOB_TIMER, which the jobs own).
inline constexpr UINT_PTR PAGE_TIMER = 2;
inline constexpr UINT PAGE_MS = 5000;
extern int g_spage; // the turn of a status text shown in parts (part g_spage % parts)
// The game pad is read on a timer of its own (shell/win/pad.h).
inline constexpr UINT_PTR PAD_TIMER = 3;
// Which element has the keyboard focus, and whether its ring shows (shell/focus.h).
extern focus_state g_focus;
// Posted to the window to press an element (wParam: a focus_el) once the caller has
// returned: a screen reader's default action (shell/win/access.h).
inline constexpr UINT WM_QV2_PRESS = WM_APP + 10;
// When the window gets the keyboard focus, screen readers are told which element has it
// once the system has told them of the window itself: at once (posted), and again a
// moment later on a timer of its own, since Wine tells of the window only after the
// window has handled WM_SETFOCUS. A reader hears the element last either way.
inline constexpr UINT WM_QV2_FOCUSED = WM_APP + 11;
inline constexpr UINT_PTR FOCUS_TIMER = 4;
inline constexpr UINT FOCUS_AGAIN_MS = 150;
// The dump as the player last gave it (UTF-8), for the report of the details; empty when
// none was given since the start.
extern char g_pick[LC_PATH_CAP];

// The status text in every language (lang/say.h); g_status is its text in the language
// shown.
extern lc_said g_said;
// Replaces the status text (cut to 599 units) and its failure flag, with no hint. Never
// repaints. `text` is UTF-8 English: a msgid, or a text just made by say on this thread,
// either of which is shown in the language shown (say_as); anything else as it is.
void set_status(const char *text, int err);
// The same with a text already made in every language (the job's g_core.said).
void set_status_said(const lc_said *said, int err);
// Ends the running job, or a job that could not start: no job, no timer, Ready when
// `ready`, and `text` as the status (a failure when `err`). Never repaints.
void end_job(const char *text, int err, bool ready);
void end_job_said(const lc_said *said, int err, bool ready);
// Shows g_said again in the language shown, after the player changed it.
void status_relang();
// Writes launcher.ini from g_track.
void save_ini();
// The window procedure of the class "QV2Launcher".
LRESULT CALLBACK wp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
