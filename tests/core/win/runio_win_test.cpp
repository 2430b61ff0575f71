// Positioned reads, writes and gathered writes on Windows (lc_pread, lc_pwrite, lc_gather),
// files opened for writing: new ones made without a truncation, existing ones emptied as
// before; and the available memory GlobalMemoryStatusEx tells.
#include "core/lc_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cores.h"
#include "support/discimg.h"

using fx::bytes;

namespace {

std::string temp_dir() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring w = std::wstring(tmp) + L"qv2io" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                     std::to_wstring(GetTickCount());
    CreateDirectoryW(w.c_str(), nullptr);
    char b[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, b, sizeof b, nullptr, nullptr);
    return b;
}

} // namespace

// The pieces of a raw run (2048 bytes, 304 between them), some empty, the last cut short,
// go out joined and in order with what the stream wrote before and after them.
TEST(WinRunIo, GatherWritesThePiecesJoined) {
    std::string dir = temp_dir();
    for (int count : {1, 64, 1500}) {
        SCOPED_TRACE(count);
        bytes buf = fx::pattern((size_t)count * 2352, (uint32_t)count);
        std::vector<lc_piece> pieces;
        bytes want = {'h', 'e', 'a', 'd'};
        for (int i = 0; i < count; i++) {
            size_t n = i == count - 1 ? 1000 : i % 5 == 3 ? 0 : 2048;
            unsigned char *p = buf.data() + (size_t)i * 2352;
            pieces.push_back(lc_piece{p, n});
            want.insert(want.end(), p, p + n);
        }
        want.insert(want.end(), {'t', 'a', 'i', 'l'});
        std::string path = dir + "/out" + std::to_string(count) + ".bin";
        FILE *fp = lc_fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        setvbuf(fp, nullptr, _IONBF, 0);
        ASSERT_EQ(fwrite("head", 1, 4, fp), 4u);
        EXPECT_EQ(lc_gather(fp, pieces.data(), (int)pieces.size()), 0);
        ASSERT_EQ(fwrite("tail", 1, 4, fp), 4u);
        ASSERT_EQ(fclose(fp), 0);
        EXPECT_EQ(fx::get(path), want);
    }
}

// A read at an offset takes no part of the stream's buffer; the stream reads on correctly
// once it is positioned again.
TEST(WinRunIo, PositionedReadAtAnyOffset) {
    std::string path = temp_dir() + "/in.bin";
    bytes data = fx::pattern(100000, 4);
    fx::put(path, data);
    FILE *fp = lc_fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    unsigned char head[10];
    ASSERT_EQ(fread(head, 1, sizeof head, fp), sizeof head);
    struct {
        int64_t off;
        size_t n;
        int64_t got;
    } cases[] = {
        {0, 100000, 100000}, {54321, 2048, 2048}, {99000, 2048, 1000},
        {100000, 10, 0},     {5000000, 10, 0},    {-1, 10, -1},
    };
    std::vector<unsigned char> buf(100000);
    for (auto &c : cases) {
        SCOPED_TRACE(c.off);
        EXPECT_EQ(lc_pread(fp, c.off, buf.data(), c.n), c.got);
        if (c.got > 0) {
            EXPECT_EQ(memcmp(buf.data(), &data[(size_t)c.off], (size_t)c.got), 0);
        }
    }
    ASSERT_EQ(lc_seek(fp, 10), 0);
    unsigned char next[10];
    ASSERT_EQ(fread(next, 1, sizeof next, fp), sizeof next);
    EXPECT_EQ(memcmp(next, &data[10], 10), 0);
    fclose(fp);
}

// "wb" makes a new file, empties an existing one before writing it, and fails where it
// always failed: a folder, a missing folder.
TEST(WinRunIo, WriteModeOnNewAndExistingFiles) {
    std::string dir = temp_dir();
    auto write = [](const std::string &path, const char *text) {
        FILE *fp = lc_fopen(path.c_str(), "wb");
        if (!fp) return -1;
        size_t n = strlen(text);
        int r = fwrite(text, 1, n, fp) == n ? 0 : -1;
        return fclose(fp) == 0 ? r : -1;
    };
    std::string f = dir + "/f.txt";
    ASSERT_EQ(write(f, "a longer first text"), 0);
    EXPECT_EQ(fx::get(f), bytes({'a', ' ', 'l', 'o', 'n', 'g', 'e', 'r', ' ', 'f', 'i', 'r', 's',
                                 't', ' ', 't', 'e', 'x', 't'}));
    ASSERT_EQ(write(f, "short"), 0);
    EXPECT_EQ(fx::get(f), bytes({'s', 'h', 'o', 'r', 't'}));

    EXPECT_EQ(lc_fopen(dir.c_str(), "wb"), nullptr);
    EXPECT_EQ(lc_fopen((dir + "/no/such/folder/x").c_str(), "wb"), nullptr);
}

// Slices written out of order through the handle, as the LZMA2 workers put their output
// ahead, each read back where it went, the gap between them zeros.
TEST(WinRunIo, PositionedWritesOutOfOrderReadBack) {
    std::string path = temp_dir() + "/ahead.tmp";
    FILE *fp = lc_fopen(path.c_str(), "w+b");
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
    EXPECT_EQ(lc_pwrite(fp, -1, data.data(), 1), -1);
    fclose(fp);
    EXPECT_EQ(lc_remove(path.c_str()), 0);
}

TEST(WinRunIo, AvailableMemoryIsTheSystemsWithinATestsCap) {
    MEMORYSTATUSEX s;
    s.dwLength = sizeof s;
    ASSERT_TRUE(GlobalMemoryStatusEx(&s));
    const uint64_t sys = lc_sys_mem_avail();
    EXPECT_GT(sys, 0u);
    EXPECT_LE(sys, s.ullTotalPhys);
    lc_mem_avail_cap(12345);
    EXPECT_EQ(lc_mem_avail(), 12345u);
    lc_mem_avail_cap(0);
    EXPECT_GT(lc_mem_avail(), 12345u);
}
