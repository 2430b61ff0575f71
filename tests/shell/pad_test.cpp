// The pad's readings as commands: buttons acting once as they go down, the D-pad and the
// stick (its dead zone, its hold, the axis further out) repeating like a held key, nothing
// from what was held while the window was behind another, and when each slot is read.
#include <gtest/gtest.h>

#include <vector>

#include "shell/focus.h"
#include "shell/pad.h"

namespace {

pad_read buttons(uint16_t b) {
    return pad_read{b, 0, 0};
}
pad_read stick(int lx, int ly) {
    return pad_read{0, (int16_t)lx, (int16_t)ly};
}

// The commands of one counted reading.
std::vector<int> step(pad_track *t, const pad_read &r, uint32_t now, bool counts = true) {
    int out[PAD_CMDS_CAP];
    int n = pad_step(t, r, now, counts, out);
    return std::vector<int>(out, out + n);
}

// A track that has counted a reading of nothing held.
pad_track fresh(uint32_t now = 0) {
    pad_track t;
    step(&t, buttons(0), now);
    return t;
}

using cmds = std::vector<int>;

TEST(Pad, ButtonsActAsTheyGoDown) {
    struct {
        uint16_t bit;
        int cmd;
    } cases[] = {
        {PAD_A, CMD_PRESS}, {PAD_B, CMD_CANCEL}, {PAD_START, CMD_START}, {PAD_BACK, CMD_BACK}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        pad_track t = fresh();
        EXPECT_EQ(step(&t, buttons(c.bit), 30), cmds{c.cmd});
        EXPECT_EQ(step(&t, buttons(c.bit), 60), cmds{}) << "held: nothing more";
        EXPECT_EQ(step(&t, buttons(c.bit), 2000), cmds{}) << "buttons never repeat";
        EXPECT_EQ(step(&t, buttons(0), 2030), cmds{});
        EXPECT_EQ(step(&t, buttons(c.bit), 2060), cmds{c.cmd}) << "pressed again";
    }
    // Two going down in the same reading both act.
    pad_track t = fresh();
    EXPECT_EQ(step(&t, buttons(PAD_A | PAD_START), 30), (cmds{CMD_PRESS, CMD_START}));
    // Buttons the launcher does not read (X, Y, the shoulders) give nothing.
    EXPECT_EQ(step(&t, buttons(0x4000 | 0x8000 | 0x0100 | 0x0200), 60), cmds{});
}

TEST(Pad, DirectionsRepeatLikeAHeldKey) {
    pad_track t = fresh();
    std::vector<uint32_t> at;
    for (uint32_t now = 30; now <= 1500; now += 30) {
        cmds c = step(&t, buttons(PAD_DOWN), now);
        if (!c.empty()) {
            EXPECT_EQ(c, cmds{CMD_DOWN});
            at.push_back(now);
        }
    }
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 30u) << "at once";
    EXPECT_GE(at[1] - at[0], PAD_DELAY_MS);
    EXPECT_LT(at[1] - at[0], PAD_DELAY_MS + 30);
    for (size_t i = 2; i < at.size(); i++) {
        EXPECT_GE(at[i] - at[i - 1], PAD_REPEAT_MS);
        EXPECT_LT(at[i] - at[i - 1], PAD_REPEAT_MS + 30);
    }
    // Let go and pressed again: at once again.
    EXPECT_EQ(step(&t, buttons(0), 1530), cmds{});
    EXPECT_EQ(step(&t, buttons(PAD_DOWN), 1560), cmds{CMD_DOWN});
    // Another direction while one is held: at once.
    EXPECT_EQ(step(&t, buttons(PAD_LEFT), 1590), cmds{CMD_LEFT});
}

TEST(Pad, EachDirection) {
    struct {
        pad_read r;
        int cmd; // -1: none
    } cases[] = {
        {buttons(PAD_UP), CMD_UP},
        {buttons(PAD_DOWN), CMD_DOWN},
        {buttons(PAD_LEFT), CMD_LEFT},
        {buttons(PAD_RIGHT), CMD_RIGHT},
        {buttons(PAD_UP | PAD_DOWN), -1}, // opposite ones cancel
        {buttons(PAD_LEFT | PAD_RIGHT | PAD_UP), CMD_UP},
        {stick(0, PAD_DEAD), -1},         // at the dead zone's edge: still inside
        {stick(0, PAD_DEAD + 1), CMD_UP}, // y is upward
        {stick(0, -PAD_DEAD - 1), CMD_DOWN},
        {stick(PAD_DEAD + 1, 0), CMD_RIGHT},
        {stick(-32768, 0), CMD_LEFT},
        {stick(20000, 19000), CMD_RIGHT}, // the axis further out wins
        {stick(-19000, -20000), CMD_DOWN},
        {stick(PAD_DEAD, -PAD_DEAD), -1},
        {pad_read{PAD_LEFT, 0, 30000}, CMD_LEFT}, // the D-pad before the stick
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.buttons << " " << c.r.lx << "," << c.r.ly);
        pad_track t = fresh();
        cmds got = step(&t, c.r, 30);
        EXPECT_EQ(got, c.cmd < 0 ? cmds{} : cmds{c.cmd});
    }
}

TEST(Pad, StickHoldsUntilHalfTheDeadZone) {
    pad_track t = fresh();
    EXPECT_EQ(step(&t, stick(0, 20000), 30), cmds{CMD_UP});
    // Back inside the dead zone but beyond half of it: still held, no new move.
    EXPECT_EQ(step(&t, stick(0, PAD_KEEP + 1), 60), cmds{});
    EXPECT_EQ(step(&t, stick(0, PAD_DEAD + 1), 90), cmds{}) << "no chatter at the edge";
    // Below half: let go; out again: a new move.
    EXPECT_EQ(step(&t, stick(0, PAD_KEEP), 120), cmds{});
    EXPECT_EQ(step(&t, stick(0, PAD_DEAD + 1), 150), cmds{CMD_UP});
    // Held long enough, the stick repeats too.
    EXPECT_EQ(step(&t, stick(0, 20000), 150 + PAD_DELAY_MS), cmds{CMD_UP});
}

TEST(Pad, NothingHeldBehindAnotherWindowActs) {
    pad_track t;
    // Behind another window: readings give nothing.
    EXPECT_EQ(step(&t, buttons(PAD_A), 0, false), cmds{});
    EXPECT_EQ(step(&t, buttons(PAD_A | PAD_DOWN), 30, false), cmds{});
    // In front again with A and Down still held since: nothing, however long.
    EXPECT_EQ(step(&t, buttons(PAD_A | PAD_DOWN), 60), cmds{});
    EXPECT_EQ(step(&t, buttons(PAD_A | PAD_DOWN), 60 + 2 * PAD_DELAY_MS), cmds{});
    // Let go and pressed again, they act.
    EXPECT_EQ(step(&t, buttons(0), 1000), cmds{});
    EXPECT_EQ(step(&t, buttons(PAD_A | PAD_DOWN), 1030), (cmds{CMD_PRESS, CMD_DOWN}));
    // The very first reading of a pad counts as coming to the front.
    pad_track u;
    EXPECT_EQ(step(&u, buttons(PAD_START), 0), cmds{});
    EXPECT_EQ(step(&u, buttons(0), 30), cmds{});
    EXPECT_EQ(step(&u, buttons(PAD_START), 60), cmds{CMD_START});
}

TEST(Pad, ALostPadHoldsNothing) {
    pad_track t = fresh();
    step(&t, buttons(PAD_A), 30);
    pad_lost(&t);
    // A pad that comes back with A down does not press it.
    EXPECT_EQ(step(&t, buttons(PAD_A), 60), cmds{});
    EXPECT_EQ(step(&t, buttons(0), 90), cmds{});
    EXPECT_EQ(step(&t, buttons(PAD_A), 120), cmds{CMD_PRESS});
}

TEST(Pad, RepeatAcrossTheClockWrapping) {
    uint32_t t0 = 0xFFFFFF00u;
    pad_track t = fresh(t0);
    EXPECT_EQ(step(&t, buttons(PAD_UP), t0 + 30), cmds{CMD_UP});
    EXPECT_EQ(step(&t, buttons(PAD_UP), t0 + 60), cmds{}) << "not at once again";
    EXPECT_EQ(step(&t, buttons(PAD_UP), t0 + 30 + PAD_DELAY_MS), cmds{CMD_UP});
}

TEST(Pad, SlotsAreReadOftenOnlyWithAPadInFront) {
    pad_slots s;
    for (int i = 0; i < PAD_SLOTS; i++) EXPECT_TRUE(pad_due(s, i, 5000, true)) << "first read";
    EXPECT_EQ(pad_period(s, true), PAD_PROBE_MS);
    pad_seen(&s, 0, true, 5000);
    for (int i = 1; i < PAD_SLOTS; i++) pad_seen(&s, i, false, 5000);
    EXPECT_EQ(pad_period(s, true), PAD_POLL_MS);
    EXPECT_EQ(pad_period(s, false), PAD_PROBE_MS) << "behind another window";
    // The pad at each tick; an empty slot not for a good while.
    EXPECT_TRUE(pad_due(s, 0, 5000 + PAD_POLL_MS, true));
    EXPECT_FALSE(pad_due(s, 0, 5000 + PAD_POLL_MS, false));
    EXPECT_FALSE(pad_due(s, 1, 5000 + PAD_POLL_MS, true));
    EXPECT_FALSE(pad_due(s, 1, 5000 + PAD_PROBE_MS / 2, true));
    EXPECT_TRUE(pad_due(s, 1, 5000 + PAD_PROBE_MS, true));
    // A tick that seems a little early still reads.
    EXPECT_TRUE(pad_due(s, 0, 5000 + PAD_POLL_MS - 5, true));
    EXPECT_TRUE(pad_due(s, 1, 5000 + PAD_PROBE_MS - 5, true));
    // Over a minute with a pad in slot 0, reading on every tick: each empty slot is read
    // once in nearly PAD_PROBE_MS.
    int reads[PAD_SLOTS] = {};
    for (uint32_t now = 5000; now < 65000; now += pad_period(s, true))
        for (int i = 0; i < PAD_SLOTS; i++)
            if (pad_due(s, i, now, true)) {
                pad_seen(&s, i, i == 0, now);
                reads[i]++;
            }
    EXPECT_GE(reads[0], 60000 / (int)PAD_POLL_MS - 1);
    for (int i = 1; i < PAD_SLOTS; i++) {
        EXPECT_LE(reads[i], 60000 / (int)(PAD_PROBE_MS - PAD_POLL_MS) + 1);
        EXPECT_GE(reads[i], 60000 / (int)PAD_PROBE_MS - 1) << "a pad plugged in is found";
    }
}

} // namespace
