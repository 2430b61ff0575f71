// The extraction job under Windows (Wine) on a CHD: the sample disc as chdman made it on the
// build machine, copied into a folder whose name needs UTF-16 to be spelt, extracted by a
// worker thread into another such folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/lc_file.h"
#include "disc_import/forms/chd.h"
#include "disc_import/job.h"
#include "shell/state.h"
#include "support/discimg.h"
#include "support/wide.h"

namespace fs = std::filesystem;

namespace {

using fx::u8p;
using fx::utf8;

// An unopenable file reads as empty, which is why the fixture's size is checked before it is used.
std::vector<unsigned char> slurp(const std::string &path) {
    std::vector<unsigned char> b;
    FILE *fp = lc_fopen(path.c_str(), "rb");
    if (!fp) return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(fp);
    return b;
}

} // namespace

TEST(WinChd, ExtractsACHDIntoAUnicodeFolder) {
    if (!fx::release_is_sample())
        GTEST_SKIP() << "the build expects another release than the sample disc";
    // The build machine's folder as Wine shows it.
    std::string fixtures = std::string("Z:") + QV2_WIN_FIXTURES;
    std::vector<unsigned char> chd = slurp(fixtures + "/sample.chd");
    ASSERT_GT(chd.size(), 100000u) << fixtures;

    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    // GetTempPathW ends its result with a backslash, so the folder name can follow directly.
    std::string tmp = utf8(tmpw) + "qv2winchd" + std::to_string(GetCurrentProcessId());
    // The names are spelt as UTF-8 bytes, so they do not depend on how the compiler reads this
    // source: Ü and 日本 here, диск and Ω in the destination, é in the file name.
    std::string from = tmp + "\\Dumps \xC3\x9C \xE6\x97\xA5\xE6\x9C\xAC";
    std::string dest = tmp + "\\Quorvantel \xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA \xCE\xA9";
    std::string src = from + "\\Quorvantel 2 (USA) \xC3\xA9.chd";
    lc_mkdirs(from.c_str());
    FILE *fp = lc_fopen(src.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fwrite(chd.data(), 1, chd.size(), fp), chd.size());
    // Buffered bytes may reach the file only at the close, so its result counts as much as that of
    // fwrite.
    ASSERT_EQ(fclose(fp), 0);

    // The job takes no arguments: its paths and stage go through g_core, and must be set before
    // the thread starts. After the join the results can be read without a race.
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s/disc", dest.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s/out/disc_filelist.txt", dest.c_str());
    // Makes the folder for the list only; the "disc" folder is left to the job.
    lc_mkdirs((dest + "/out").c_str());
    g_core.stage.store(1);
    std::thread worker(lc_job);
    worker.join();
    ASSERT_EQ(g_core.stage.load(), 3) << g_core.msg;
    EXPECT_EQ(g_core.done.load(), g_core.total.load());

    // Every listed file matches the generator's tree, byte for byte.
    std::vector<unsigned char> list = slurp(dest + "/out/disc_filelist.txt");
    std::string text(list.begin(), list.end());
    ASSERT_EQ(text.rfind("VOLUME QUORVANTEL_2 | created 2024010112000000\n", 0), 0u) << text;
    size_t pos = text.find('\n') + 1, files = 0;
    // Starts at the size of IP.BIN, checked below, because the job's total counts it on top of the
    // listed files.
    int64_t sum = 32768;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The path starts 19 bytes into each line, after the columns before it. The heading takes
        // 47 bytes with its newline, so the first path begins at 66.
        std::string rel = text.substr(pos + 19, end - pos - 19);
        std::vector<unsigned char> got = slurp(dest + "/disc/" + rel);
        EXPECT_EQ(got, slurp(fixtures + "/tree/" + rel)) << rel;
        sum += (int64_t)got.size();
        files++;
        pos = end + 1;
    }
    // Without a fixed count, a list that held only its heading would pass the loop unnoticed.
    EXPECT_EQ(files, 16u);
    EXPECT_EQ(sum, g_core.total.load());
    std::vector<unsigned char> ip = slurp(dest + "/disc/IP.BIN");
    ASSERT_EQ(ip.size(), 32768u);
    EXPECT_EQ(std::string(ip.begin(), ip.begin() + 22), "QV2 SAMPLE SYSTEM AREA");
    EXPECT_TRUE(fs::exists(u8p(dest) / u8"disc" / u8"DATA" / u8"SUB" / u8"DEEP" / u8"LARGE1.BIN"));

    // The same CHD cut inside its map: the reader's own text, and nothing written.
    fp = lc_fopen(src.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // Opening with "wb" emptied the file first, so the copy really ends 100 bytes early.
    ASSERT_EQ(fwrite(chd.data(), 1, chd.size() - 100, fp), chd.size() - 100);
    ASSERT_EQ(fclose(fp), 0);
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", src.c_str());
    // A destination not used before, so that its absence afterwards shows this run made nothing.
    snprintf(g_core.dst, sizeof g_core.dst, "%s/disc2", dest.c_str());
    g_core.stage.store(1);
    std::thread again(lc_job);
    again.join();
    EXPECT_EQ(g_core.stage.load(), -1);
    EXPECT_STREQ(g_core.msg,
                 "This CHD is cut short (its hunk map reaches past the end of the file).");
    EXPECT_FALSE(fs::exists(u8p(dest) / u8"disc2"));

    std::error_code ec;
    // The error_code form does not throw on a failed removal, so cleaning up cannot fail the test.
    fs::remove_all(u8p(tmp), ec);
}
