// A fresh launcher folder for one test, in the native and the Windows test programs alike:
// a new folder below the system's temporary folder, named in g_exedir (with its trailing
// separator) while the test runs, and removed with everything in it afterwards; g_exedir
// and g_track are restored, and g_track starts empty.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/lc_file.h"
#include "shell/state.h"

namespace fx {

class TempExedir : public ::testing::Test {
  protected:
    std::string dir; // the folder: UTF-8, "/" between parts, no trailing separator

    // The start of the folder's name; a test may pick another (with spaces, say, or in
    // other scripts). A random number completes it.
    virtual std::string prefix() { return "qv2exe"; }

    void SetUp() override {
        memcpy(saved_exedir, g_exedir, sizeof g_exedir);
        memcpy(saved_track, g_track, sizeof g_track);
        namespace fs = std::filesystem;
        std::error_code ec;
        std::u8string t = fs::temp_directory_path(ec).generic_u8string();
        std::string tmp(t.begin(), t.end());
        while (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
        std::random_device rd;
        for (int i = 0; i < 100 && dir.empty(); i++) {
            std::string d = tmp + "/" + prefix() + std::to_string(rd() % 1000000000u);
            if (fs::create_directory(fs::path(std::u8string(d.begin(), d.end())), ec)) dir = d;
        }
        ASSERT_FALSE(dir.empty()) << "no temporary folder below " << tmp;
        snprintf(g_exedir, sizeof g_exedir, "%s/", dir.c_str());
        g_track[0] = 0;
    }

    void TearDown() override {
        // A process that a test started and ended may hold a file for a moment longer.
        for (int i = 0; i < 50 && !dir.empty() && lc_rmtree(dir.c_str()) != 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        memcpy(g_exedir, saved_exedir, sizeof g_exedir);
        memcpy(g_track, saved_track, sizeof g_track);
    }

    // The path of `rel` in the folder.
    std::string at(const std::string &rel) const { return dir + "/" + rel; }

    // Writes `bytes` as the file `rel`, whose folder must exist.
    void put(const std::string &rel, const std::string &bytes) {
        FILE *fp = lc_fopen(at(rel).c_str(), "wb");
        ASSERT_NE(fp, nullptr) << rel;
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }

    // The bytes of the file `rel`, or "<missing>" when it cannot be read.
    std::string get(const std::string &rel) const {
        FILE *fp = lc_fopen(at(rel).c_str(), "rb");
        if (!fp) return "<missing>";
        std::string s;
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, fp)) > 0) s.append(b, n);
        fclose(fp);
        return s;
    }

  private:
    char saved_exedir[sizeof g_exedir] = {};
    char saved_track[sizeof g_track] = {};
};

} // namespace fx
