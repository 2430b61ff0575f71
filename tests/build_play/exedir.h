// A fresh temporary launcher folder as g_exedir for one test, restored afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/state.h"

class TempExedir : public ::testing::Test {
  protected:
    char dir[64] = "/tmp/qv2exeXXXXXX";
    char saved[sizeof g_exedir];
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        memcpy(saved, g_exedir, sizeof saved);
        snprintf(g_exedir, sizeof g_exedir, "%s/", dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        memcpy(g_exedir, saved, sizeof saved);
    }
    // Writes `text` as the file `name` in the launcher folder.
    void put(const char *name, const std::string &text) {
        FILE *fp = fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fwrite(text.data(), 1, text.size(), fp);
        fclose(fp);
    }
};
