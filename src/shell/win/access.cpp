// The window's IAccessible: the launcher's one COM object, and the only class (COM's
// interfaces are tables of functions by their nature). Its children are simple elements
// named by child id; everything they report is read from the launcher's state at the
// moment of the call, so the object keeps no state of its own. Readers in other processes
// reach it through the proxy that LresultFromObject makes; their calls arrive on the
// window thread, between its messages.
#include "shell/win/access.h"

#include <oleacc.h>

#include <cwchar>

#include "core/win/u8w.h"
#include "disc_import/win/found.h"
#include "presentation/layout.h"
#include "presentation/win/gfx.h"
#include "shell/announce.h"
#include "shell/win/details.h"
#include "shell/win/launcher.h"
#include "lang/lang.h"

namespace {

// The children by child id, in screen order. (CHILDID_SELF, 0, is the client area itself.)
// The offer of a found dump, below the status panel, is there only while it shows.
// TRANSLATORS: The name of the control that changes the launcher's language (for a screen
// reader; the control itself shows the language's own name, e.g. "Deutsch").
static const char *const LANG_CONTROL = N_("Language");

// The offer keeps its number while none shows (invisible then), so that the language
// control after it keeps its own.
enum child { CHILD_PLAY = 1, CHILD_SEL = 2, CHILD_STATUS = 3, CHILD_FOUND = 4, CHILD_LANG = 5 };

long child_count() {
    return CHILD_LANG;
}

const int TEXT_CAP = 800;

int child_of(int el) {
    if (el == FOCUS_PLAY) return CHILD_PLAY;
    if (el == FOCUS_SEL) return CHILD_SEL;
    if (el == FOCUS_FOUND) return CHILD_FOUND;
    if (el == FOCUS_LANG) return CHILD_LANG;
    return CHILDID_SELF;
}

int el_of(long id) {
    if (id == CHILD_PLAY) return FOCUS_PLAY;
    if (id == CHILD_SEL) return FOCUS_SEL;
    if (id == CHILD_FOUND) return FOCUS_FOUND;
    if (id == CHILD_LANG) return FOCUS_LANG;
    return FOCUS_NONE;
}

bool pressable(int el) {
    focus_avail a = focus_avail_of(g_ready, g_busy, found_count());
    return IsWindowEnabled(g_hw) &&
           ((el == FOCUS_PLAY && a.play) || (el == FOCUS_SEL && a.sel) ||
            (el == FOCUS_FOUND && a.offers > 0) || (el == FOCUS_LANG && a.lang));
}

bool has_focus() {
    return g_hw && GetFocus() == g_hw;
}

// The status panel's name: the status text, or a running job's title with its percentage.
void status_name(wchar_t *out, int cap) {
    if (g_busy)
        job_title(out, cap, job_pct());
    else
        swprintf(out, (size_t)cap, L"%ls", g_status);
}

// Its value during a job: the second line, the file being copied with the megabyte counts
// or the build's sentence.
void status_value(wchar_t *out, int cap) {
    out[0] = 0;
    if (!g_busy) return;
    if (g_phase == PHASE_BUILD) {
        swprintf(out, (size_t)cap, L"%ls", trw(BUILD_LINE));
        return;
    }
    if (g_core.stage.load(std::memory_order_acquire) == STAGE_VERIFY) return;
    char cur[LC_CUR_CAP];
    core_get_cur(&g_core, cur, sizeof cur);
    lay_line2(out, cap, u8w(cur), g_core.done.load(std::memory_order_relaxed),
              g_core.total.load(std::memory_order_relaxed));
}

lay_rect rect_of(long id) {
    if (id == CHILD_PLAY) return R_PLAY;
    if (id == CHILD_SEL) return R_SEL;
    if (id == CHILD_STATUS) return PANEL;
    if (id == CHILD_FOUND) return R_OFFER;
    if (id == CHILD_LANG) return R_LANG;
    return lay_rect{0, 0, DESIGN_W, DESIGN_H};
}

HRESULT text(BSTR *out, const wchar_t *s) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!s || !s[0]) return S_FALSE;
    *out = SysAllocString(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT child_id(const VARIANT &v, long *id) {
    if (v.vt != VT_I4 || v.lVal < 0 || v.lVal > child_count()) return E_INVALIDARG;
    *id = v.lVal;
    return S_OK;
}

void set_child(VARIANT *v, long id) {
    v->vt = VT_I4;
    v->lVal = id;
}

class window_acc : public IAccessible {
    ULONG refs = 1;

  public:
    // IUnknown. The object lives as long as the process: a reader's last Release never
    // frees it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *out = static_cast<IAccessible *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return refs > 1 ? --refs : 1; }

    // IDispatch: readers use the interface's own methods, never names or type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
        if (!n) return E_POINTER;
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                     EXCEPINFO *, UINT *) override {
        return E_NOTIMPL;
    }

    // The tree: the window's own object above, three simple children below.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return CreateStdAccessibleObject(g_hw, OBJID_WINDOW, IID_IDispatch, (void **)out);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *n) override {
        if (!n) return E_POINTER;
        *n = child_count();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT v, IDispatch **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        long id;
        if (child_id(v, &id) != S_OK || id == CHILDID_SELF) return E_INVALIDARG;
        return S_FALSE; // a simple element, answered through this object
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT v, BSTR *out) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        static wchar_t name[TEXT_CAP];
        if (id == CHILD_PLAY) return text(out, trw("Play"));
        if (id == CHILD_SEL) return text(out, trw("Select files"));
        if (id == CHILD_LANG) return text(out, trw(LANG_CONTROL));
        if (id == CHILD_STATUS) {
            status_name(name, TEXT_CAP);
            return text(out, name);
        }
        if (id == CHILD_FOUND) {
            // The offer as it reads, with its place among several ("1 of 3").
            const wchar_t *pos = found_pos();
            swprintf(name, TEXT_CAP, L"%ls%ls%ls", found_text(), pos[0] ? L", " : L"", pos);
            return text(out, name);
        }
        return text(out, L"Quorvantel 2");
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT v, BSTR *out) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        static wchar_t value[TEXT_CAP];
        if (id == CHILD_LANG) {
            // The language shown, by its own name, as the control shows it.
            lang_widen(lang_name(g_lang), value, TEXT_CAP);
            return text(out, value);
        }
        if (id != CHILD_STATUS) return text(out, nullptr);
        status_value(value, TEXT_CAP);
        return text(out, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT v, BSTR *out) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        // The keys that help after a failure, which the panel shows where they fit.
        return text(out, id == CHILD_STATUS && !g_busy && g_hint ? trw(g_hint) : nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT v, VARIANT *out) override {
        long id;
        if (!out) return E_POINTER;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = id == CHILD_STATUS   ? ROLE_SYSTEM_STATICTEXT
                    : id == CHILDID_SELF ? ROLE_SYSTEM_CLIENT
                                         : ROLE_SYSTEM_PUSHBUTTON;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT v, VARIANT *out) override {
        long id;
        if (!out) return E_POINTER;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        long st = 0;
        if (id == CHILD_STATUS) {
            st = STATE_SYSTEM_READONLY;
        } else if (id == CHILDID_SELF) {
            st = STATE_SYSTEM_FOCUSABLE |
                 (has_focus() && g_focus.el == FOCUS_NONE ? STATE_SYSTEM_FOCUSED : 0);
        } else {
            int el = el_of(id);
            st = pressable(el) ? STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_UNAVAILABLE;
            if (id == CHILD_FOUND && !found_visible()) st |= STATE_SYSTEM_INVISIBLE;
            if (id == CHILD_LANG && g_busy) st |= STATE_SYSTEM_INVISIBLE;
            if (has_focus() && g_focus.el == el) st |= STATE_SYSTEM_FOCUSED;
            // Enter presses PLAY in Ready wherever the focus is.
            if (el == FOCUS_PLAY && pressable(el)) st |= STATE_SYSTEM_DEFAULT;
        }
        out->vt = VT_I4;
        out->lVal = st;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR *out) override {
        return text(out, nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT, long *topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT v, BSTR *out) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        return text(out, id == CHILD_PLAY ? L"Enter" : id == CHILD_SEL ? L"Ctrl+O" : nullptr);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!has_focus()) return S_FALSE;
        set_child(out, child_of(g_focus.el));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT v, BSTR *out) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        // A locked button has no action until it unlocks.
        return text(out, pressable(el_of(id)) ? trw("Press") : nullptr);
    }

    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT v) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        if (flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
        int el = el_of(id);
        if (!pressable(el) || !focus_set(&g_focus, el)) return S_FALSE;
        SetFocus(g_hw);
        InvalidateRect(g_hw, nullptr, FALSE);
        acc_focus_event(g_hw);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long *x, long *y, long *w, long *h, VARIANT v) override {
        long id;
        if (!x || !y || !w || !h) return E_POINTER;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        lay_rect r = rect_of(id);
        POINT tl = {lay_p(g_sc, r.l), lay_p(g_sc, r.t)};
        POINT br = {lay_p(g_sc, r.r), lay_p(g_sc, r.b)};
        if (id == CHILDID_SELF) br = POINT{g_cw, g_ch};
        ClientToScreen(g_hw, &tl);
        ClientToScreen(g_hw, &br);
        *x = tl.x;
        *y = tl.y;
        *w = br.x - tl.x;
        *h = br.y - tl.y;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT *out) override {
        long id;
        if (!out) return E_POINTER;
        VariantInit(out);
        if (child_id(start, &id) != S_OK) return E_INVALIDARG;
        long to = 0;
        if (id == CHILDID_SELF) {
            if (dir == NAVDIR_FIRSTCHILD) to = 1;
            if (dir == NAVDIR_LASTCHILD) to = child_count();
        } else if (dir == NAVDIR_NEXT || dir == NAVDIR_DOWN) {
            to = id + 1;
        } else if (dir == NAVDIR_PREVIOUS || dir == NAVDIR_UP) {
            to = id - 1;
        }
        if (to < 1 || to > child_count()) return S_FALSE;
        set_child(out, to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT *out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        POINT pt = {x, y};
        ScreenToClient(g_hw, &pt);
        if (pt.x < 0 || pt.y < 0 || pt.x >= g_cw || pt.y >= g_ch) return S_FALSE;
        // SELECT FILES first, as for clicks.
        long id = over(pt.x, pt.y, R_SEL)                        ? CHILD_SEL
                  : over(pt.x, pt.y, R_PLAY)                     ? CHILD_PLAY
                  : over(pt.x, pt.y, PANEL)                      ? CHILD_STATUS
                  : found_visible() && over(pt.x, pt.y, R_OFFER) ? CHILD_FOUND
                  : !g_busy && over(pt.x, pt.y, R_LANG)          ? CHILD_LANG
                                                                 : CHILDID_SELF;
        set_child(out, id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT v) override {
        long id;
        if (child_id(v, &id) != S_OK) return E_INVALIDARG;
        int el = el_of(id);
        if (!pressable(el)) return DISP_E_MEMBERNOTFOUND;
        // Pressed once the reader's call has returned: SELECT FILES runs the file dialog,
        // which would hold the call until it closes.
        return PostMessageW(g_hw, WM_QV2_PRESS, (WPARAM)el, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }
};

window_acc the_acc;
ann_state said;

} // namespace

void acc_init() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

LRESULT acc_object(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if ((DWORD)lParam != (DWORD)OBJID_CLIENT)
        return DefWindowProcW(hwnd, WM_GETOBJECT, wParam, lParam);
    return LresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible *>(&the_acc));
}

void acc_focus_event(HWND hwnd) {
    if (GetFocus() == hwnd)
        NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, child_of(g_focus.el));
}

void acc_state_event(HWND hwnd) {
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILD_PLAY);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILD_SEL);
}

void acc_found_shown(HWND hwnd, bool shown) {
    NotifyWinEvent(shown ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_CLIENT, CHILD_FOUND);
    NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void acc_found_event(HWND hwnd) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, CHILD_FOUND);
}

void acc_lang_event(HWND hwnd) {
    for (long id = CHILD_PLAY; id <= CHILD_LANG; id++)
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, id);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, CHILD_LANG);
}

void acc_status_event(HWND hwnd) {
    static wchar_t base[TEXT_CAP];
    int pct = -1;
    if (g_busy) {
        // The title as it reads at 0 % names the step; its percentage counts apart.
        job_title(base, TEXT_CAP, 0);
        pct = job_pct();
    } else {
        swprintf(base, TEXT_CAP, L"%ls", g_status);
    }
    if (ann_due(&said, base, pct))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, CHILD_STATUS);
}
