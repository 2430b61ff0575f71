// The extraction job under Windows (Wine): a generated sample disc, chosen through its
// .gdi with backslash separators, extracted by a worker thread into a folder whose name
// needs UTF-16 to be spelt; and checked from inside a zip, leaving no unpacked dump.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/lc_file.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/job.h"
#include "shell/state.h"
#include "support/discimg.h"
#include "support/wide.h"

// The generator itself, without its main: the Windows test makes its disc in-process.
#define SAMPLEDISC_NO_MAIN
#include "sampledisc/sampledisc.cpp"

namespace fs = std::filesystem;

namespace {

using fx::u8p;
using fx::utf8;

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

TEST(WinJob, ExtractsIntoAUnicodeFolder) {
    if (!fx::release_is_sample())
        GTEST_SKIP() << "the build expects another release than the sample disc";
    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    std::string tmp = utf8(tmpw) + "qv2wintest" + std::to_string(GetCurrentProcessId());
    std::string sample = tmp + "\\sample", tree = tmp + "\\tree";
    // Folder names in three scripts, with a space.
    std::string dest =
        tmp + "\\Quorvantel Ünïcødé \xE6\x97\xA5\xE6\x9C\xAC \xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA";
    ASSERT_EQ(sampledisc::write_disc(sample, 0, tree), 0);

    char track[1024];
    const char *err = nullptr;
    ASSERT_EQ(lc_gdi_resolve((sample + "\\disc.gdi").c_str(), track, &err), 0) << err;
    EXPECT_EQ(std::string(track), sample + "\\track03.bin");
    EXPECT_TRUE(track_name_ok(track));

    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", track);
    snprintf(g_core.dst, sizeof g_core.dst, "%s/disc", dest.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s/out/disc_filelist.txt", dest.c_str());
    lc_mkdirs((dest + "/out").c_str());
    g_core.stage.store(1);
    std::thread worker(lc_job);
    worker.join();
    ASSERT_EQ(g_core.stage.load(), 3) << g_core.msg;
    EXPECT_EQ(g_core.done.load(), g_core.total.load());

    // Every listed file matches the generator's own copy, byte for byte.
    std::vector<unsigned char> list = slurp(dest + "/out/disc_filelist.txt");
    std::string text(list.begin(), list.end());
    ASSERT_EQ(text.rfind("VOLUME QUORVANTEL_2 | created 2024010112000000\n", 0), 0u) << text;
    size_t pos = text.find('\n') + 1, files = 0;
    int64_t sum = 32768;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string rel = text.substr(pos + 19, end - pos - 19);
        std::vector<unsigned char> got = slurp(dest + "/disc/" + rel);
        EXPECT_EQ(got, slurp(tree + "/" + rel)) << rel;
        sum += (int64_t)got.size();
        files++;
        pos = end + 1;
    }
    EXPECT_EQ(files, 16u);
    EXPECT_EQ(sum, g_core.total.load());
    std::vector<unsigned char> ip = slurp(dest + "/disc/IP.BIN");
    ASSERT_EQ(ip.size(), 32768u);
    EXPECT_EQ(std::string(ip.begin(), ip.begin() + 22), "QV2 SAMPLE SYSTEM AREA");
    // The folder really carries its Unicode name on the file system.
    EXPECT_TRUE(fs::exists(u8p(dest) / u8"disc" / u8"DATA" / u8"SUB" / u8"DEEP" / u8"LARGE1.BIN"));

    std::error_code ec;
    fs::remove_all(u8p(tmp), ec);
}

// Launcher folders near and past the 260 units of the plain Win32 paths, where the disc's
// deepest files end up far longer still: every file and the listing are written whole.
TEST(WinJob, ExtractsIntoFoldersNearAndPast260Characters) {
    if (!fx::release_is_sample())
        GTEST_SKIP() << "the build expects another release than the sample disc";
    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    std::string tmp = utf8(tmpw) + "qv2winlong" + std::to_string(GetCurrentProcessId());
    std::string sample = tmp + "\\sample", tree = tmp + "\\tree";
    ASSERT_EQ(sampledisc::write_disc(sample, 0, tree), 0);
    for (size_t len : {240u, 255u, 262u, 300u, 600u}) {
        SCOPED_TRACE(len);
        // The launcher folder as g_exedir holds it: forward slashes, `len` bytes, the last
        // part spelt in three scripts.
        std::string folder = tmp + "/L" + std::to_string(len);
        for (auto &c : folder)
            if (c == '\\') c = '/';
        std::string last = "/\xC3\xBC\xE6\x97\xA5\xD0\xB4"; // 8 bytes
        while (folder.size() + 1 + last.size() < len) {
            folder += '/';
            folder.append(std::min<size_t>(100, len - folder.size() - last.size()), 'd');
        }
        folder += last;
        ASSERT_EQ(folder.size(), len);
        core_clear(&g_core);
        snprintf(g_core.src, sizeof g_core.src, "%s\\track03.bin", sample.c_str());
        snprintf(g_core.dst, sizeof g_core.dst, "%s/disc", folder.c_str());
        snprintf(g_core.list, sizeof g_core.list, "%s/out/disc_filelist.txt", folder.c_str());
        lc_mkdirs((folder + "/out").c_str());
        g_core.stage.store(1);
        std::thread worker(lc_job);
        worker.join();
        ASSERT_EQ(g_core.stage.load(), 3) << g_core.msg;
        std::vector<unsigned char> list = slurp(folder + "/out/disc_filelist.txt");
        std::string text(list.begin(), list.end());
        size_t pos = text.find('\n') + 1, files = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            std::string rel = text.substr(pos + 19, end - pos - 19);
            EXPECT_EQ(slurp(folder + "/disc/" + rel), slurp(tree + "/" + rel)) << rel;
            files++;
            pos = end + 1;
        }
        EXPECT_EQ(files, 16u);
        EXPECT_EQ(slurp(folder + "/disc/IP.BIN").size(), 32768u);
    }
    std::error_code ec;
    fs::remove_all(u8p(tmp), ec);
}

namespace {

void put16(std::vector<unsigned char> &b, unsigned v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void put32(std::vector<unsigned char> &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A zip holding `data` as the one stored member `name`.
std::vector<unsigned char> stored_zip(const std::string &name,
                                      const std::vector<unsigned char> &data) {
    std::vector<unsigned char> z, cd;
    uint32_t crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    for (int central = 0; central < 2; central++) {
        std::vector<unsigned char> &b = central ? cd : z;
        put32(b, central ? 0x02014b50 : 0x04034b50);
        if (central) put16(b, 20);
        put16(b, 20), put16(b, 0), put16(b, 0), put16(b, 0), put16(b, 0x21);
        put32(b, crc), put32(b, (uint32_t)data.size()), put32(b, (uint32_t)data.size());
        put16(b, (unsigned)name.size()), put16(b, 0);
        if (central) put16(b, 0), put16(b, 0), put16(b, 0), put32(b, 0), put32(b, 0);
        b.insert(b.end(), name.begin(), name.end());
        if (!central) b.insert(b.end(), data.begin(), data.end());
    }
    uint32_t at = (uint32_t)z.size();
    z.insert(z.end(), cd.begin(), cd.end());
    put32(z, 0x06054b50), put16(z, 0), put16(z, 0), put16(z, 1), put16(z, 1);
    put32(z, (uint32_t)cd.size()), put32(z, at), put16(z, 0);
    return z;
}

} // namespace

// Checking or listing a dump in an archive (qv2disc verify and list) leaves nothing of it
// in the temporary folder: the unpacked track is closed before its folder is removed, as
// Windows deletes no open file.
TEST(WinJob, VerifyOfAnArchiveRemovesTheUnpackedDump) {
    if (!fx::release_is_sample())
        GTEST_SKIP() << "the build expects another release than the sample disc";
    wchar_t tmpw[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmpw), 0u);
    std::string tmp = utf8(tmpw) + "qv2winverify" + std::to_string(GetCurrentProcessId());
    // A folder left by an earlier run (Wine reuses process ids) would not be the job's own.
    std::error_code gone;
    fs::remove_all(u8p(tmp), gone);
    std::string sample = tmp + "\\sample";
    ASSERT_EQ(sampledisc::write_disc(sample, 0, ""), 0);
    std::string zip = tmp + "\\set.zip", unpack = tmp + "\\unpack";
    std::vector<unsigned char> z = stored_zip("track03.bin", slurp(sample + "\\track03.bin"));
    FILE *fp = lc_fopen(zip.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(z.data(), 1, z.size(), fp);
    fclose(fp);

    ASSERT_EQ(core_job_inputs(&g_core, zip.c_str(), "", "", "", unpack.c_str()), 0);
    lc_found found{};
    std::thread worker([&found] { lc_job_verify(&found); });
    worker.join();
    EXPECT_EQ(g_core.stage.load(), 3) << g_core.msg;
    EXPECT_GT(found.list.count, 0);
    free(found.list.items);
    EXPECT_FALSE(fs::exists(u8p(unpack)));

    std::error_code ec;
    fs::remove_all(u8p(tmp), ec);
}
