// needs_build: qv2.exe present and qv2.ver equal to VERSION.txt after the trim.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "build_play/build_check.h"
#include "shell/state.h"
#include "support/exedir.h"

namespace {

using NeedsBuild = fx::TempExedir;

// One pair of version files and the needs_build result expected for them.
struct ver_case {
    const char *what;
    std::string built, dist;
    int need;
};

TEST_F(NeedsBuild, ComparesTheTrimmedVersions) {
    std::string a199(199, 'a');
    // Only trailing spaces, CRs and LFs are trimmed; a tab or leading whitespace counts as a
    // difference. Only the first 199 bytes are compared, and the cut comes before the trim: 197
    // letters, two spaces and an x lose the x, then the spaces, and equal the 197 letters. The
    // zero-byte case passes its length, 13, because a plain literal would stop at the zero.
    const ver_case cases[] = {
        {"same text", "1.2.3", "1.2.3", 0},
        {"CR LF against none", "1.2.3\r\n", "1.2.3", 0},
        {"any mix of line ends and spaces", "1.2.3 \n\r \r\n", "1.2.3\n", 0},
        {"different text", "1.2.3", "1.2.4", 1},
        {"trailing tab differs", "1.2.3\t", "1.2.3", 1},
        {"leading space differs", " 1.2.3", "1.2.3", 1},
        {"leading line feed differs", "\n1.2.3", "1.2.3", 1},
        {"letter case differs", "1.0-DEMO", "1.0-demo", 1},
        {"both empty", "", "", 0},
        {"only line ends on both", "\r\n", "  \n", 0},
        {"one empty", "", "1.2.3", 1},
        {"equal first 199 bytes", a199 + "x", a199 + "y", 0},
        {"differ at byte 199", std::string(198, 'a') + "x", std::string(198, 'a') + "y", 1},
        {"trim happens after the 199-byte cut", a199.substr(0, 197) + "  x", a199.substr(0, 197),
         0},
        {"zero byte ends the text", std::string("1.2.3\0garbage", 13), "1.2.3", 0},
    };
    // Must exist first: without it needs_build returns 1 whatever the versions are.
    put("qv2.exe", "MZ");
    for (const ver_case &c : cases) {
        put("qv2.ver", c.built);
        put("VERSION.txt", c.dist);
        EXPECT_EQ(needs_build(), c.need) << c.what;
    }
}

// Each missing-file check leaves the other two files in place, so the 1 comes from that one file
// alone.
TEST_F(NeedsBuild, MissingFilesNeedABuild) {
    put("qv2.ver", "1.0");
    put("VERSION.txt", "1.0");
    EXPECT_EQ(needs_build(), 1) << "qv2.exe missing";
    put("qv2.exe", "");
    EXPECT_EQ(needs_build(), 0) << "an empty qv2.exe counts: only its presence matters";
    unlink((std::string(dir) + "/qv2.ver").c_str());
    EXPECT_EQ(needs_build(), 1) << "qv2.ver missing";
    put("qv2.ver", "1.0");
    unlink((std::string(dir) + "/VERSION.txt").c_str());
    EXPECT_EQ(needs_build(), 1) << "VERSION.txt missing";
}

} // namespace
