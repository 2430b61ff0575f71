// Positioned reads, writes and gathered writes (lc_pread, lc_pwrite, lc_gather) over the
// POSIX file system: the bytes land where they belong, a batch of more pieces than one
// system call takes, a pipe as the output, a write that stops part way, and the stream left
// as it was; and the memory the system says it has (lc_mem_avail) with a test's cap.
#include "core/lc_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cores.h"
#include "support/discfix.h"

using fx::bytes;

namespace {

// `count` pieces of `len` bytes (the last `last` bytes long) with `gap` bytes between them
// in one buffer, as a raw run holds its sectors, every `empty`-th of them (when not 0)
// empty; the bytes they should write, joined.
struct layout {
    bytes buf, want;
    std::vector<lc_piece> pieces;
    layout(int count, size_t len, size_t gap, size_t last, uint32_t seed, int empty = 0) {
        buf = fx::pattern((size_t)count * (len + gap), seed);
        for (int i = 0; i < count; i++) {
            size_t n = i == count - 1 ? last : len;
            if (empty && i % empty == 0) n = 0;
            unsigned char *p = buf.data() + (size_t)i * (len + gap);
            pieces.push_back(lc_piece{p, n});
            want.insert(want.end(), p, p + n);
        }
    }
};

} // namespace

TEST(Gather, PiecesArriveJoinedInAFile) {
    struct {
        const char *what;
        int count;
        size_t len, gap, last;
        int empty;
    } cases[] = {
        {"one piece", 1, 2048, 0, 2048, 0},
        {"a raw run, its last sector cut", 64, 2048, 304, 1000, 0},
        {"touching pieces", 64, 2048, 0, 2048, 0},
        {"empty pieces among them, the first and last too", 40, 5, 2, 0, 3},
        {"one more than a call takes", IOV_MAX + 1, 16, 3, 16, 0},
        {"three calls and a part, empty ones across", 3 * IOV_MAX + 5, 9, 1, 4, 7},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        fx::tmpdir t;
        layout l(c.count, c.len, c.gap, c.last, 3, c.empty);
        FILE *fp = lc_fopen((t / "out.bin").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        setvbuf(fp, nullptr, _IONBF, 0);
        // Bytes written through the stream before and after stay in order with the pieces.
        ASSERT_EQ(fwrite("head", 1, 4, fp), 4u);
        EXPECT_EQ(lc_gather(fp, l.pieces.data(), (int)l.pieces.size()), 0);
        ASSERT_EQ(fwrite("tail", 1, 4, fp), 4u);
        ASSERT_EQ(fclose(fp), 0);
        bytes want = {'h', 'e', 'a', 'd'};
        want.insert(want.end(), l.want.begin(), l.want.end());
        want.insert(want.end(), {'t', 'a', 'i', 'l'});
        EXPECT_EQ(fx::get(t / "out.bin"), want);
    }
    // Nothing to write is no failure.
    fx::tmpdir t;
    FILE *fp = lc_fopen((t / "empty.bin").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(lc_gather(fp, nullptr, 0), 0);
    fclose(fp);
    EXPECT_TRUE(fx::get(t / "empty.bin").empty());
}

// A pipe takes 64 KiB before a writer waits for its reader: a gathered write of far more
// goes out whole, in the reader's own pace.
TEST(Gather, PipeAsTheOutput) {
    fx::tmpdir t;
    std::string path = t / "pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    layout l(2 * IOV_MAX + 3, 2048, 304, 77, 5);
    bytes got;
    std::thread reader([&] {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        unsigned char buf[1000];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
        close(fd);
    });
    FILE *fp = lc_fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    setvbuf(fp, nullptr, _IONBF, 0);
    EXPECT_EQ(lc_gather(fp, l.pieces.data(), (int)l.pieces.size()), 0);
    EXPECT_EQ(fclose(fp), 0);
    reader.join();
    EXPECT_EQ(got, l.want);
}

// A file that may not grow past a limit takes the part of a call below it (inside a
// piece), then refuses the rest: the write fails, and what went out is the start of the
// pieces, each byte once.
TEST(Gather, WriteStoppedPartWayFailsWithTheStartWritten) {
    fx::tmpdir t;
    layout l(64, 2048, 304, 2048, 9);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {(rlim_t)10000, (rlim_t)4096, (rlim_t)1}) {
        SCOPED_TRACE(limit);
        FILE *fp = lc_fopen((t / "out.bin").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        setvbuf(fp, nullptr, _IONBF, 0);
        struct rlimit lim = {limit, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
        int r = lc_gather(fp, l.pieces.data(), (int)l.pieces.size());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        fclose(fp);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(fx::get(t / "out.bin"), bytes(l.want.begin(), l.want.begin() + (long)limit));
    }
    signal(SIGXFSZ, was);
}

// A signal that reaches the writer while it waits for room in a pipe ends its call with
// the part already written, inside a piece; the next call goes on from that byte.
TEST(Gather, WriteInterruptedPartWayGoesOnFromThere) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    struct sigaction quiet = {}, old;
    quiet.sa_handler = [](int) {};
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0); // no SA_RESTART
    layout l(100, 3000, 304, 3000, 11);             // 300 kB through a pipe of 64 KiB
    FILE *fp = fdopen(fds[1], "wb");
    ASSERT_NE(fp, nullptr);
    setvbuf(fp, nullptr, _IONBF, 0);
    int r = 1;
    std::thread writer([&] {
        r = lc_gather(fp, l.pieces.data(), (int)l.pieces.size());
        fclose(fp);
    });
    // The pipe full is the sign that the writer waits inside its first call.
    int cap = fcntl(fds[0], F_GETPIPE_SZ), queued = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ioctl(fds[0], FIONREAD, &queued) == 0 && queued < cap &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(queued, cap);
    EXPECT_NE(cap % 3000, 0) << "the call must end inside a piece";
    pthread_kill(writer.native_handle(), SIGUSR1);
    bytes got;
    unsigned char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    writer.join();
    close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(got, l.want);
}

TEST(PositionedRead, ReadsAtTheOffsetAndLeavesTheStreamAlone) {
    fx::tmpdir t;
    bytes data = fx::pattern(100000, 4);
    fx::put(t / "in.bin", data);
    FILE *fp = lc_fopen((t / "in.bin").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // The stream has read a little and buffered more.
    unsigned char head[10];
    ASSERT_EQ(fread(head, 1, sizeof head, fp), sizeof head);

    struct {
        int64_t off;
        size_t n;
        int64_t got;
    } cases[] = {
        {0, 100000, 100000}, // the whole file
        {54321, 2048, 2048}, // inside
        {99000, 2048, 1000}, // across the end: the part there is
        {100000, 10, 0},     // at the end
        {5000000, 10, 0},    // far past it
        {1, 0, 0},           // nothing asked
        {-1, 10, -1},        // before the start
    };
    std::vector<unsigned char> buf(100000);
    for (auto &c : cases) {
        SCOPED_TRACE(c.off);
        EXPECT_EQ(lc_pread(fp, c.off, buf.data(), c.n), c.got);
        if (c.got > 0) {
            EXPECT_EQ(memcmp(buf.data(), &data[(size_t)c.off], (size_t)c.got), 0);
        }
    }
    // The stream goes on where it was.
    unsigned char next[10];
    ASSERT_EQ(fread(next, 1, sizeof next, fp), sizeof next);
    EXPECT_EQ(memcmp(next, &data[10], 10), 0);
    EXPECT_EQ(lc_tell(fp), 20);
    fclose(fp);

    // A stream with no file behind it says so.
    FILE *mem = fmemopen(data.data(), data.size(), "rb");
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(lc_pread(mem, 0, buf.data(), 10), -2);
    fclose(mem);
}

// Slices written out of order, as the LZMA2 workers put their output ahead, each read back
// where it went; a gap between them reads as zeros; a write to a stream without a file, or
// before the start, fails.
TEST(PositionedWrite, SlicesOutOfOrderReadBackInPlace) {
    fx::tmpdir t;
    FILE *fp = lc_fopen((t / "ahead.tmp").c_str(), "w+b");
    ASSERT_NE(fp, nullptr);
    const size_t slice = 70001;
    const bytes data = fx::pattern(slice * 6, 9);
    for (int k : {3, 0, 5, 1}) {
        EXPECT_EQ(lc_pwrite(fp, (int64_t)(k * slice), data.data() + k * slice, slice), 0);
    }
    bytes back(slice);
    for (int k : {0, 1, 3, 5}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(lc_pread(fp, (int64_t)(k * slice), back.data(), slice), (int64_t)slice);
        EXPECT_EQ(memcmp(back.data(), data.data() + k * slice, slice), 0);
    }
    ASSERT_EQ(lc_pread(fp, (int64_t)(2 * slice), back.data(), slice), (int64_t)slice);
    EXPECT_EQ(back, bytes(slice, 0));
    EXPECT_EQ(lc_fsize(fp), (int64_t)(6 * slice));
    EXPECT_EQ(lc_pwrite(fp, -1, data.data(), 1), -1);
    fclose(fp);
    bytes m(16);
    FILE *mem = fmemopen(m.data(), m.size(), "wb");
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(lc_pwrite(mem, 0, data.data(), 4), -1);
    fclose(mem);
}

TEST(MemAvail, TheSystemsFigureWithinATestsCap) {
    const uint64_t sys = lc_sys_mem_avail();
    EXPECT_GT(sys, 0u);
    EXPECT_NE(sys, UINT64_MAX); // Linux tells it
    lc_mem_avail_cap(12345);
    EXPECT_EQ(lc_mem_avail(), std::min<uint64_t>(12345, sys));
    lc_mem_avail_cap(0);
    EXPECT_GT(lc_mem_avail(), 12345u);
}
