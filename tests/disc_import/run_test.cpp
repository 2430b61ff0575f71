// Runs of sectors read with one read (lc_run) and lc_sec's reads of whole runs: the same
// sectors and the same failures as one sector at a time, where a run ends exactly at the
// track's end, where the track ends inside a run, below a .cue's INDEX 01 position, and
// through a stream with no file behind it; and the job copying a file that ends where the
// track ends.
#include "disc_import/disc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc_import/job.h"
#include "disc_import/texts.h"
#include "release.h"
#include "shell/state.h"
#include "support/discfix.h"

using fx::bytes;

namespace {

// The user data of track sector k: its own LBA first, then bytes that differ per sector.
bytes sector(uint32_t k, int32_t first) {
    bytes s = fx::pattern(2048, k + 1);
    uint32_t lba = 45000 - (uint32_t)first + k;
    memcpy(s.data(), &lba, 4);
    return s;
}

// A track of `nsec` such sectors, raw or not, of which the last keeps `last` bytes: its
// user data and the framing before it are whole at 16 + 2048 bytes (raw) or 2048.
bytes track(uint32_t nsec, int32_t first, bool raw, size_t last) {
    bytes user;
    for (uint32_t k = 0; k < nsec; k++) {
        bytes s = sector(k, first);
        user.insert(user.end(), s.begin(), s.end());
    }
    bytes t = raw ? fx::to_raw(user) : user;
    t.resize(t.size() - (raw ? 2352 : 2048) + last);
    return t;
}

// lc_run and lc_sec of (lba, n) on `t`: both succeed with the expected sectors, the run's
// `stride` bytes apart, or both fail, as `ok` says.
void expect_run(lc_disc *t, uint32_t lba, uint32_t n, bool ok, uint32_t want_stride) {
    SCOPED_TRACE("run of " + std::to_string(n) + " at " + std::to_string(lba));
    // Buffers of the exact size, so that a read or a move past them shows under ASan.
    std::vector<unsigned char> run((size_t)lc_run_cap(n) + (n == 0)),
        sec((size_t)n * 2048 + (n == 0));
    unsigned char *data = nullptr;
    uint32_t stride = 0;
    int r = lc_run(t, lba, n, run.data(), &data, &stride);
    int s = lc_sec(t, lba, n, sec.data());
    EXPECT_EQ(r, ok ? 0 : -1);
    EXPECT_EQ(s, ok ? 0 : -1);
    if (!ok || r != 0 || s != 0) return;
    if (n > 0) {
        EXPECT_EQ(stride, want_stride);
    }
    for (uint32_t i = 0; i < n; i++) {
        bytes want = sector(lba - 45000 + (uint32_t)t->first + i, t->first);
        ASSERT_EQ(memcmp(data + (size_t)i * stride, want.data(), 2048), 0) << "run, sector " << i;
        ASSERT_EQ(memcmp(&sec[(size_t)i * 2048], want.data(), 2048), 0) << "lc_sec, sector " << i;
    }
}

} // namespace

// Runs that end at the last sector, cross it, take the whole track, start below it; with
// the last sector whole, kept only up to the end of its data, or a byte short of that,
// or the track cut inside a sector in the middle of the runs.
TEST(Runs, EndAtTheTracksEndAsOneSectorAtATimeWould) {
    const uint32_t nsec = 300;
    struct {
        const char *what;
        bool raw;
        size_t last;    // bytes of the last sector kept
        uint32_t whole; // sectors whose data is there
    } cases[] = {
        {"2048, whole", false, 2048, nsec},
        {"2048, a byte short", false, 2047, nsec - 1},
        {"2048, cut inside the last sector's data", false, 1000, nsec - 1},
        {"raw, whole", true, 2352, nsec},
        {"raw, up to the end of the last sector's data", true, 16 + 2048, nsec},
        {"raw, a byte short", true, 16 + 2047, nsec - 1},
        {"raw, only the last sector's header", true, 16, nsec - 1},
    };
    fx::tmpdir tmp;
    for (int32_t first : {0, 150}) {
        for (auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", first " + std::to_string(first));
            fx::put(tmp / "t.bin", track(nsec, first, c.raw, c.last));
            lc_disc t{fopen((tmp / "t.bin").c_str(), "rb"), c.raw ? 2352 : 2048, c.raw ? 16 : 0,
                      first};
            ASSERT_NE(t.fp, nullptr);
            uint32_t start = 45000 - (uint32_t)first, end = start + c.whole, stride = t.secsz;
            expect_run(&t, end - 64, 64, true, stride); // the last run there is
            expect_run(&t, end - 1, 1, true, stride);
            expect_run(&t, end - 63, 64, false, stride); // one sector past what is there
            expect_run(&t, end, 1, false, stride);
            expect_run(&t, start, c.whole, true, stride); // the whole track in one run
            expect_run(&t, start, nsec, c.whole == nsec, stride);
            expect_run(&t, end - 200, 200, true, stride); // lc_sec needs several reads for raw ones
            expect_run(&t, end - 200, 201, false, stride);
            expect_run(&t, start - 1, 2, false, stride); // below the track file's first sector
            expect_run(&t, end + 5, 0, true, stride);    // nothing at all
            fclose(t.fp);
        }
    }
}

// The track cut in the middle of a run: the run fails, the sectors before the cut do not.
TEST(Runs, TrackCutInsideARun) {
    fx::tmpdir tmp;
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "2048");
        bytes t = track(100, 0, raw, raw ? 2352 : 2048);
        size_t secsz = raw ? 2352 : 2048;
        t.resize(40 * secsz + (raw ? 16 : 0) + 1500); // inside the data of sector 40
        fx::put(tmp / "t.bin", t);
        lc_disc d{fopen((tmp / "t.bin").c_str(), "rb"), (int32_t)secsz, raw ? 16 : 0};
        ASSERT_NE(d.fp, nullptr);
        uint32_t stride = (uint32_t)secsz;
        expect_run(&d, 45010, 64, false, stride);
        expect_run(&d, 45010, 30, true, stride);
        expect_run(&d, 45039, 2, false, stride);
        fclose(d.fp);
    }
}

// A stream with no file behind it goes sector by sector through the stream, to the same
// bytes and the same failures.
TEST(Runs, StreamWithoutAFileReadsTheSameSectors) {
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "2048");
        bytes t = track(80, 0, raw, raw ? 16 + 2048 : 2048);
        FILE *fp = fmemopen(t.data(), t.size(), "rb");
        ASSERT_NE(fp, nullptr);
        lc_disc d{fp, raw ? 2352 : 2048, raw ? 16 : 0};
        uint32_t stride = 2048;
        expect_run(&d, 45016, 64, true, stride);
        expect_run(&d, 45079, 1, true, stride);
        expect_run(&d, 45070, 11, false, stride);
        fclose(fp);
    }
}

// The job copies a file whose last run ends at the track's last sector: whole when that
// sector's data is all there (a raw dump cut right after it included), and otherwise the
// track is refused as cut short before anything is copied.
TEST(Runs, JobCopiesAFileThatEndsWithTheTrack) {
    if (std::string(QV2_RELEASE_SHA1) != "8c198ca9f102ea87e9dedfd8913e8a64f1f79cf3")
        GTEST_SKIP() << "the build expects another release";
    const uint32_t size = 2 * 131072 + 3000; // three runs, the last one of two sectors
    bytes a = fx::pattern(5000, 1), last = fx::pattern(size, 2);
    fx::disc d;
    uint32_t root = d.add(bytes(2048, 0));
    uint32_t boot = d.add(fx::boot_file());
    uint32_t alba = d.add(a);
    uint32_t llba = d.add(last);
    bytes ext = fx::dir_extent({fx::rec("1ST_READ.BIN;1", boot, 262267, false),
                                fx::rec("A;1", alba, (uint32_t)a.size(), false),
                                fx::rec("LAST;1", llba, size, false)});
    std::copy(ext.begin(), ext.end(), d.d.begin() + (root - 45000) * 2048);
    d.root(root, (uint32_t)ext.size());
    for (bool raw : {false, true}) {
        // The data of LAST's final sector ends at `end`, what follows it is framing.
        size_t end = raw ? (d.d.size() / 2048 - 1) * 2352 + 16 + 2048 : d.d.size();
        for (size_t keep : {end, end - 1}) {
            SCOPED_TRACE(std::string(raw ? "raw" : "2048") + (keep == end ? ", whole" : ", short"));
            fx::tmpdir t;
            bytes img = raw ? fx::to_raw(d.d) : d.d;
            img.resize(keep);
            fx::put(t / "track03.bin", img);
            int st = fx::run_job(t / "track03.bin", t / "disc", t / "list.txt");
            if (keep == end) {
                ASSERT_EQ(st, 3) << g_core.msg;
                EXPECT_EQ(fx::get(t / "disc/LAST"), last);
                EXPECT_EQ(g_core.done.load(), g_core.total.load());
                continue;
            }
            // A byte short of LAST's data: the track is shorter than its files need, and
            // nothing is copied.
            EXPECT_EQ(st, -1);
            EXPECT_EQ(std::string(g_core.msg).rfind(T_CUT, 0), 0u) << g_core.msg;
            EXPECT_FALSE(fx::exists(t / "disc"));
            EXPECT_FALSE(fx::exists(t / "list.txt"));
            EXPECT_EQ(g_core.done.load(), 0);
        }
    }
}
