// The focus model: the first focus in each state, moves by Tab, Shift+Tab and the arrows
// (a locked PLAY skipped, Tab going round, arrows stopping at the ends, Left/Right among
// several offers), what each key and pad button does in each state, and the focus when
// the state changes under it.
#include <gtest/gtest.h>

#include "shell/focus.h"

namespace {

// The arguments are whether the game is ready, whether a job runs, and the number of offers.
const focus_avail WAITING = focus_avail_of(false, false, 0);
const focus_avail READY = focus_avail_of(true, false, 0);
// Ready and two offers are passed on purpose: the running job has to override both, which zeros
// alone would not show.
const focus_avail BUSY = focus_avail_of(true, true, 2);
const focus_avail WAIT_OFFERS = focus_avail_of(false, false, 3);
const focus_avail READY_OFFERS = focus_avail_of(true, false, 3);

// Fills the state directly instead of through focus_update, so a test can also start from a focus
// that the state does not allow, such as PLAY while waiting. The cues are on by default because
// the first key with hidden cues returns ACT_MOVED even when nothing moves, which would blur the
// results of the tables below.
focus_state at(const focus_avail &a, int el, int offer = 0, bool cues = true) {
    focus_state f;
    f.avail = a;
    f.el = el;
    f.offer = offer;
    f.cues = cues;
    return f;
}

TEST(Focus, AvailableElementsFollowTheState) {
    EXPECT_FALSE(WAITING.play);
    EXPECT_TRUE(WAITING.sel);
    EXPECT_TRUE(READY.play);
    // During a job nothing can be pressed, an offer neither.
    EXPECT_FALSE(BUSY.play);
    EXPECT_FALSE(BUSY.sel);
    EXPECT_EQ(BUSY.offers, 0);
    // The language changes between jobs only.
    EXPECT_TRUE(WAITING.lang);
    EXPECT_TRUE(READY.lang);
    EXPECT_FALSE(BUSY.lang);
    EXPECT_EQ(WAIT_OFFERS.offers, 3);
}

// An offer comes before PLAY, and PLAY before SELECT FILES: READY_OFFERS has all three and still
// starts on the offer. The language can be reached while waiting or ready, but is not the first
// focus in either.
TEST(Focus, FirstFocus) {
    struct {
        focus_avail a;
        int want;
    } cases[] = {{WAITING, FOCUS_SEL},
                 {READY, FOCUS_PLAY},
                 {BUSY, FOCUS_NONE},
                 {WAIT_OFFERS, FOCUS_FOUND},
                 {READY_OFFERS, FOCUS_FOUND}};
    for (auto &c : cases) EXPECT_EQ(focus_first(c.a), c.want);
}

// The rows follow one order, PLAY, SELECT FILES, the offers, the language, with unavailable
// elements left out. The offers are a single stop in it: Left and Right choose among them, while
// Tab, Up and Down leave them. Leaving puts the chosen offer back to 0, as in the row that goes
// from offer 1 to the language. On the other elements Left and Right act as Up and Down.
TEST(Focus, Moves) {
    struct {
        const char *what;
        focus_avail a;
        int from, from_offer;
        focus_cmd cmd;
        int want, want_offer;
    } cases[] = {
        {"ready: Tab from PLAY", READY, FOCUS_PLAY, 0, CMD_NEXT, FOCUS_SEL, 0},
        {"ready: Tab from SELECT FILES to the language", READY, FOCUS_SEL, 0, CMD_NEXT, FOCUS_LANG,
         0},
        {"ready: Tab goes round", READY, FOCUS_LANG, 0, CMD_NEXT, FOCUS_PLAY, 0},
        {"ready: Shift+Tab goes round", READY, FOCUS_PLAY, 0, CMD_PREV, FOCUS_LANG, 0},
        {"ready: Shift+Tab from the language", READY, FOCUS_LANG, 0, CMD_PREV, FOCUS_SEL, 0},
        {"ready: Shift+Tab from SELECT FILES", READY, FOCUS_SEL, 0, CMD_PREV, FOCUS_PLAY, 0},
        {"ready: Down", READY, FOCUS_PLAY, 0, CMD_DOWN, FOCUS_SEL, 0},
        {"ready: Down to the language", READY, FOCUS_SEL, 0, CMD_DOWN, FOCUS_LANG, 0},
        {"ready: Down stops at the last", READY, FOCUS_LANG, 0, CMD_DOWN, FOCUS_LANG, 0},
        {"ready: Up", READY, FOCUS_SEL, 0, CMD_UP, FOCUS_PLAY, 0},
        {"ready: Up stops at the first", READY, FOCUS_PLAY, 0, CMD_UP, FOCUS_PLAY, 0},
        {"ready: Left as Up", READY, FOCUS_SEL, 0, CMD_LEFT, FOCUS_PLAY, 0},
        {"ready: Right as Down", READY, FOCUS_PLAY, 0, CMD_RIGHT, FOCUS_SEL, 0},
        {"waiting: Tab skips the locked PLAY", WAITING, FOCUS_LANG, 0, CMD_NEXT, FOCUS_SEL, 0},
        {"waiting: Shift+Tab too", WAITING, FOCUS_SEL, 0, CMD_PREV, FOCUS_LANG, 0},
        {"waiting: Up too", WAITING, FOCUS_SEL, 0, CMD_UP, FOCUS_SEL, 0},
        {"offers: Down from SELECT FILES", READY_OFFERS, FOCUS_SEL, 0, CMD_DOWN, FOCUS_FOUND, 0},
        {"offers: Tab from the offer to the language", READY_OFFERS, FOCUS_FOUND, 1, CMD_NEXT,
         FOCUS_LANG, 0},
        {"offers: Up from the offer", READY_OFFERS, FOCUS_FOUND, 2, CMD_UP, FOCUS_SEL, 0},
        {"offers, waiting: Tab skips PLAY", WAIT_OFFERS, FOCUS_LANG, 0, CMD_NEXT, FOCUS_SEL, 0},
        {"offers, waiting: Shift+Tab skips PLAY", WAIT_OFFERS, FOCUS_SEL, 0, CMD_PREV, FOCUS_LANG,
         0},
        {"offers, waiting: Shift+Tab from the language", WAIT_OFFERS, FOCUS_LANG, 0, CMD_PREV,
         FOCUS_FOUND, 0},
        {"offers: Right chooses the next", WAIT_OFFERS, FOCUS_FOUND, 0, CMD_RIGHT, FOCUS_FOUND, 1},
        {"offers: Left chooses the previous", WAIT_OFFERS, FOCUS_FOUND, 2, CMD_LEFT, FOCUS_FOUND,
         1},
        {"offers: Right stops at the last", WAIT_OFFERS, FOCUS_FOUND, 2, CMD_RIGHT, FOCUS_FOUND, 2},
        {"offers: Left stops at the first", WAIT_OFFERS, FOCUS_FOUND, 0, CMD_LEFT, FOCUS_FOUND, 0},
        {"one offer: Left and Right stay", focus_avail_of(false, false, 1), FOCUS_FOUND, 0,
         CMD_RIGHT, FOCUS_FOUND, 0},
        {"busy: nothing to move to", BUSY, FOCUS_NONE, 0, CMD_NEXT, FOCUS_NONE, 0},
        {"busy: Down neither", BUSY, FOCUS_NONE, 0, CMD_DOWN, FOCUS_NONE, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        focus_state f = at(c.a, c.from, c.from_offer);
        focus_act act = focus_do(&f, c.cmd);
        EXPECT_EQ(f.el, c.want);
        EXPECT_EQ(f.offer, c.want_offer);
        // The expected action is derived from the row. Going from offer 0 to offer 1 keeps the
        // element but still counts as a move, since the ring has to be drawn elsewhere; a key that
        // stops at an end gives ACT_NONE.
        bool changed = c.want != c.from || c.want_offer != c.from_offer;
        EXPECT_EQ(act, changed ? ACT_MOVED : ACT_NONE);
    }
}

TEST(Focus, FirstKeyShowsTheCues) {
    // The ring is hidden until a key is used; that key repaints even when the focus stays.
    focus_state f = at(WAITING, FOCUS_SEL, 0, false);
    // PLAY is locked, so Up has nowhere to go from SELECT FILES. The first call still returns
    // ACT_MOVED because the ring appears; the second changes nothing and returns ACT_NONE.
    EXPECT_EQ(focus_do(&f, CMD_UP), ACT_MOVED);
    EXPECT_TRUE(f.cues);
    EXPECT_EQ(focus_do(&f, CMD_UP), ACT_NONE);
    focus_state g = at(READY, FOCUS_PLAY, 0, false);
    // When the first key is a press, its own action is returned rather than ACT_MOVED, so the
    // press is not lost to showing the ring.
    EXPECT_EQ(focus_do(&g, CMD_PRESS), ACT_PLAY);
    EXPECT_TRUE(g.cues);
    // Closing shows nothing.
    focus_state h = at(READY, FOCUS_PLAY, 0, false);
    EXPECT_EQ(focus_do(&h, CMD_BACK), ACT_CLOSE);
    EXPECT_FALSE(h.cues);
}

// CMD_PRESS acts on the focused element. CMD_ENTER plays from SELECT FILES or an offer when the
// game is ready, and presses the focused element while waiting. CMD_START can only play, and
// CMD_OPEN selects files without regard to the focus. During a job only CMD_BACK still acts, so
// CMD_CANCEL and CMD_BACK must stay separate commands although both close otherwise.
TEST(Focus, Presses) {
    struct {
        const char *what;
        focus_avail a;
        int el, offer;
        focus_cmd cmd;
        focus_act want;
    } cases[] = {
        {"ready: Space on PLAY", READY, FOCUS_PLAY, 0, CMD_PRESS, ACT_PLAY},
        {"ready: Space on the language", READY, FOCUS_LANG, 0, CMD_PRESS, ACT_LANG},
        {"waiting: Enter on the language", WAITING, FOCUS_LANG, 0, CMD_ENTER, ACT_LANG},
        {"busy: the language cannot be pressed", BUSY, FOCUS_LANG, 0, CMD_PRESS, ACT_NONE},
        {"ready: Space on SELECT FILES", READY, FOCUS_SEL, 0, CMD_PRESS, ACT_SELECT},
        {"ready: Enter plays wherever the focus is", READY, FOCUS_SEL, 0, CMD_ENTER, ACT_PLAY},
        {"ready: Enter plays with an offer focused", READY_OFFERS, FOCUS_FOUND, 1, CMD_ENTER,
         ACT_PLAY},
        {"ready: Start plays", READY, FOCUS_SEL, 0, CMD_START, ACT_PLAY},
        {"ready: Ctrl+O", READY, FOCUS_PLAY, 0, CMD_OPEN, ACT_SELECT},
        {"waiting: Enter presses SELECT FILES", WAITING, FOCUS_SEL, 0, CMD_ENTER, ACT_SELECT},
        {"waiting: Enter presses the offer", WAIT_OFFERS, FOCUS_FOUND, 2, CMD_ENTER, ACT_FOUND},
        {"waiting: A presses the offer", WAIT_OFFERS, FOCUS_FOUND, 2, CMD_PRESS, ACT_FOUND},
        {"waiting: Start does nothing", WAITING, FOCUS_SEL, 0, CMD_START, ACT_NONE},
        {"waiting: Ctrl+O", WAITING, FOCUS_SEL, 0, CMD_OPEN, ACT_SELECT},
        {"waiting: B closes", WAITING, FOCUS_SEL, 0, CMD_CANCEL, ACT_CLOSE},
        {"waiting: Back closes", WAITING, FOCUS_SEL, 0, CMD_BACK, ACT_CLOSE},
        {"ready: B closes", READY, FOCUS_PLAY, 0, CMD_CANCEL, ACT_CLOSE},
        {"busy: Space", BUSY, FOCUS_NONE, 0, CMD_PRESS, ACT_NONE},
        {"busy: Enter", BUSY, FOCUS_NONE, 0, CMD_ENTER, ACT_NONE},
        {"busy: Start", BUSY, FOCUS_NONE, 0, CMD_START, ACT_NONE},
        {"busy: Ctrl+O", BUSY, FOCUS_NONE, 0, CMD_OPEN, ACT_NONE},
        {"busy: B does nothing", BUSY, FOCUS_NONE, 0, CMD_CANCEL, ACT_NONE},
        {"busy: Back closes, as Escape", BUSY, FOCUS_NONE, 0, CMD_BACK, ACT_CLOSE},
        // A focus left on an element that has gone presses nothing.
        {"waiting: a stale PLAY focus", WAITING, FOCUS_PLAY, 0, CMD_PRESS, ACT_NONE},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        focus_state f = at(c.a, c.el, c.offer);
        EXPECT_EQ(focus_do(&f, c.cmd), c.want);
        EXPECT_EQ(f.el, c.el) << "a press moves nothing";
        EXPECT_EQ(f.offer, c.offer) << "the offer pressed is the chosen one";
    }
}

TEST(Focus, StateChangesMoveTheFocusToTheFirst) {
    focus_state f;
    // A fresh focus_state has to differ from WAITING, or this first update would return 0 and
    // leave the focus unset.
    EXPECT_EQ(focus_update(&f, WAITING), 1);
    EXPECT_EQ(f.el, FOCUS_SEL);
    // A dialog cancelled, say: the same elements, the focus stays.
    EXPECT_EQ(focus_update(&f, WAITING), 0);
    // The extraction and the build: nothing can be pressed.
    EXPECT_EQ(focus_update(&f, focus_avail_of(false, true, 0)), 1);
    EXPECT_EQ(f.el, FOCUS_NONE);
    EXPECT_EQ(focus_do(&f, CMD_PRESS), ACT_NONE);
    // Ready at its end: PLAY.
    EXPECT_EQ(focus_update(&f, READY), 1);
    EXPECT_EQ(f.el, FOCUS_PLAY);
    // SELECT FILES chosen by the player stays while Ready stays.
    focus_do(&f, CMD_DOWN);
    // An update with the same elements must not go back to the first focus, which would be PLAY
    // here and would undo the player's move.
    EXPECT_EQ(focus_update(&f, READY), 0);
    EXPECT_EQ(f.el, FOCUS_SEL);
    // A failed job: back to waiting, SELECT FILES.
    focus_update(&f, focus_avail_of(false, true, 0));
    // The job in between took the focus away, so the return to waiting chooses afresh, and with
    // PLAY locked that gives SELECT FILES.
    focus_update(&f, WAITING);
    EXPECT_EQ(f.el, FOCUS_SEL);
    // Offers come: the best one is focused.
    EXPECT_EQ(focus_update(&f, WAIT_OFFERS), 1);
    EXPECT_EQ(f.el, FOCUS_FOUND);
    EXPECT_EQ(f.offer, 0);
}

// Offers are numbered from 0, so two moves to the right reach the last of three, number 2. When
// two remain, the highest number is 1 and the choice is cut to it rather than put back to 0. When
// none remain, the offer element itself is gone: the focus falls to SELECT FILES and the number to
// 0, so no index points past the list.
TEST(Focus, FewerOffersKeepTheChoiceInRange) {
    focus_state f;
    focus_update(&f, WAIT_OFFERS);
    focus_do(&f, CMD_RIGHT);
    focus_do(&f, CMD_RIGHT);
    ASSERT_EQ(f.offer, 2);
    EXPECT_EQ(focus_update(&f, focus_avail_of(false, false, 2)), 1);
    EXPECT_EQ(f.el, FOCUS_FOUND);
    EXPECT_EQ(f.offer, 1);
    EXPECT_EQ(focus_update(&f, focus_avail_of(false, false, 0)), 1);
    EXPECT_EQ(f.el, FOCUS_SEL);
    EXPECT_EQ(f.offer, 0);
}

// focus_set returns 1 when the element can take the focus and 0 when it cannot, and a refusal
// leaves the focus where it was.
TEST(Focus, SetOnlyWhatIsAvailable) {
    focus_state f = at(WAITING, FOCUS_SEL, 0, false);
    EXPECT_EQ(focus_set(&f, FOCUS_PLAY), 0) << "a locked PLAY";
    EXPECT_EQ(f.el, FOCUS_SEL);
    EXPECT_EQ(focus_set(&f, FOCUS_FOUND), 0) << "no offer";
    focus_state g = at(READY_OFFERS, FOCUS_FOUND, 2, false);
    // Setting the element that already has the focus succeeds too, and must not reset the choice:
    // offer 2 stays 2, whereas moving away by Tab would clear it.
    EXPECT_EQ(focus_set(&g, FOCUS_FOUND), 1);
    EXPECT_EQ(g.offer, 2) << "the chosen offer stays";
    EXPECT_EQ(focus_set(&g, FOCUS_PLAY), 1);
    EXPECT_EQ(g.el, FOCUS_PLAY);
    focus_state h = at(BUSY, FOCUS_NONE);
    EXPECT_EQ(focus_set(&h, FOCUS_SEL), 0) << "during a job";
}

} // namespace
