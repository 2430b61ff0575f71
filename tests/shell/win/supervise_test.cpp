// The extraction's supervision on the window thread: a job ends only once its worker
// thread has, however long after its last stage the worker still runs (it removes the
// unpack folder then), so no next job can start beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "lang/say.h"
#include "shell/win/input.h"
#include "shell/win/launcher.h"

namespace {

// A worker that has reported its end and goes on until the test lets it.
DWORD WINAPI still_cleaning(LPVOID go) {
    WaitForSingleObject((HANDLE)go, INFINITE);
    return 0;
}

} // namespace

TEST(Supervision, JobEndsOnlyWithItsWorkerThread) {
    for (int stage : {STAGE_FAILED, STAGE_DONE}) {
        SCOPED_TRACE(stage);
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(go, nullptr);
        core_clear(&g_core);
        // As the job ends with a failure: the text, and the same in every language.
        snprintf(g_core.msg, sizeof g_core.msg, "%s", "Disc read error.");
        say_as(&g_core.said, g_core.msg);
        g_core.stage.store(stage, std::memory_order_release);
        g_th = CreateThread(nullptr, 0, still_cleaning, go, 0, nullptr);
        ASSERT_NE(g_th, nullptr);
        HANDLE worker = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_th, GetCurrentProcess(), &worker,
                                    SYNCHRONIZE, FALSE, 0));
        g_busy = true;
        g_phase = PHASE_EXTRACT;
        set_status("", 0);

        // However many ticks see the last stage, the job runs on while its worker does.
        for (int i = 0; i < 5; i++) {
            ext_tick();
            EXPECT_TRUE(g_busy);
            EXPECT_EQ(g_phase, PHASE_EXTRACT);
            EXPECT_NE(g_th, nullptr);
            EXPECT_STREQ(g_status, L"");
        }

        SetEvent(go);
        ASSERT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
        if (stage == STAGE_FAILED) {
            ext_tick();
            EXPECT_FALSE(g_busy);
            EXPECT_EQ(g_phase, PHASE_NONE);
            EXPECT_EQ(g_th, nullptr);
            EXPECT_EQ(g_err, 1);
            EXPECT_STREQ(g_status, L"Disc read error.");
        }
        // (A finished job goes on to the build, which this test does not start.)
        if (g_th) CloseHandle(g_th);
        g_th = nullptr;
        g_busy = false;
        g_phase = PHASE_NONE;
        CloseHandle(worker);
        CloseHandle(go);
    }
}
