#include "disc_import/sysarea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct head {
    unsigned char b[SA_HEAD_LEN];
    head() { memset(b, ' ', sizeof b); }
    head &put(int at, const char *s) {
        memcpy(b + at, s, strlen(s));
        return *this;
    }
};

std::string about(const head &h, int cap = SA_ABOUT_CAP, int *n = nullptr) {
    char out[SA_ABOUT_CAP];
    int k = sa_about(h.b, out, cap);
    if (n) *n = k;
    return out;
}

head pressed() {
    return head()
        .put(SA_AREAS, "J UE")
        .put(SA_PRODUCT, "QV2-0001")
        .put(SA_VERSION, "V1.004")
        .put(SA_DATE, "20001109")
        .put(SA_TITLE, "QUORVANTEL 2");
}

TEST(SystemArea, SaysWhatAPressedHeaderHolds) {
    int n = 0;
    EXPECT_EQ(
        about(pressed(), SA_ABOUT_CAP, &n),
        "\"QUORVANTEL 2\", product QV2-0001, version V1.004, dated 2000-11-09, regions J U E");
    EXPECT_EQ(n, 5);
}

// Every field at its longest, none of them blank: the room promised for the longest text
// holds all five parts.
TEST(SystemArea, TheLongestHeaderFitsItsRoom) {
    head h;
    memset(h.b + SA_TITLE, 'T', SA_TITLE_LEN);
    memset(h.b + SA_PRODUCT, 'P', SA_PRODUCT_LEN);
    memset(h.b + SA_VERSION, 'V', SA_VERSION_LEN);
    memset(h.b + SA_DATE, 'D', SA_DATE_LEN);
    h.put(SA_AREAS, "JUEABCDF");
    int n = 0;
    std::string s = about(h, SA_ABOUT_CAP, &n);
    EXPECT_EQ(n, 5) << s;
    EXPECT_EQ(s.substr(s.size() - 23), "regions J U E A B C D F");
}

TEST(SystemArea, SaysNothingOfWhatIsNotText) {
    head zero;
    memset(zero.b, 0, sizeof zero.b);
    int n = 1;
    EXPECT_EQ(about(zero, SA_ABOUT_CAP, &n), "");
    EXPECT_EQ(n, 0);

    // One field with a byte that is not printable is left out; the others are still said.
    head h = pressed();
    h.b[SA_VERSION + 2] = 0x01;
    h.b[SA_TITLE + 127] = 0xC3; // not ASCII
    EXPECT_EQ(about(h), "product QV2-0001, dated 2000-11-09, regions J U E");

    // Blank fields say nothing; a date that is not eight digits is given as it stands.
    head d;
    d.put(SA_DATE, "late 2000");
    EXPECT_EQ(about(d), "dated late 2000");
}

TEST(SystemArea, ALongTitleIsNeverCut) {
    head h = pressed();
    memset(h.b + SA_TITLE, 'A', SA_TITLE_LEN);
    std::string all = about(h);
    EXPECT_EQ(all, "\"" + std::string(128, 'A') +
                       "\", product QV2-0001, version V1.004, dated 2000-11-09, regions J U E");
    // With less room the parts that do not fit are left out whole.
    int n = 0;
    std::string some = about(h, 140, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(some, "\"" + std::string(128, 'A') + "\"");
    EXPECT_EQ(about(h, 20, &n), "");
    EXPECT_EQ(n, 0);
}

TEST(SystemArea, TheBriefLineFitsThePanel) {
    char out[SA_ABOUT_CAP];
    EXPECT_EQ(sa_brief(pressed().b, out, sizeof out), 5);
    EXPECT_STREQ(out, "QUORVANTEL 2, QV2-0001, V1.004, 2000-11-09, regions J U E");
    // A title of all 128 bytes keeps its first 37 and says it goes on.
    head h = pressed();
    memset(h.b + SA_TITLE, 'A', SA_TITLE_LEN);
    EXPECT_EQ(sa_brief(h.b, out, sizeof out), 5);
    EXPECT_EQ(std::string(out),
              std::string(37, 'A') + "..., QV2-0001, V1.004, 2000-11-09, regions J U E");
    head zero;
    memset(zero.b, 0, sizeof zero.b);
    EXPECT_EQ(sa_brief(zero.b, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

} // namespace
