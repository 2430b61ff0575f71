// The face for a language: the first installed of its list; Latin and Cyrillic keep the
// launcher's faces, and no language borrows another's CJK face.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lang/face.h"
#include "lang/lang.h"

namespace {

// The cases below do not check for a missing tag, so a misspelt one reaches lang_face_pick as
// -100, which is no language's index.
int by_tag(const char *tag) {
    for (int i = 0; i < lang_count(); i++)
        if (!strcmp(lang_tag(i), tag)) return i;
    return -100;
}

// For an empty list data() may be null, so lang_face_pick has to go by the count of 0 and not read
// the array.
const char *pick(const char *tag, std::vector<const char *> installed) {
    return lang_face_pick(by_tag(tag), installed.data(), (int)installed.size());
}

TEST(LangFace, FirstInstalledOfTheLanguagesList) {
    // The language's own order decides, not the order installed: Meiryo UI wins although Noto Sans
    // CJK JP comes before it. Names match whatever their case, and the result has the list's
    // spelling, as the lower-case Noto case shows.
    struct {
        const char *tag;
        std::vector<const char *> installed;
        const char *want;
    } cases[] = {
        {"ja", {"Arial", "Noto Sans CJK JP", "Meiryo UI"}, "Meiryo UI"},
        {"ja", {"Yu Gothic UI", "Meiryo UI"}, "Yu Gothic UI"},
        {"ja", {"noto sans cjk jp", "Noto Sans CJK SC"}, "Noto Sans CJK JP"},
        {"ja", {"Noto Sans CJK SC", "Noto Sans CJK KR", "Microsoft YaHei UI"}, nullptr},
        {"zh-CN", {"Noto Sans CJK JP", "Noto Sans CJK SC"}, "Noto Sans CJK SC"},
        {"zh-CN", {"Noto Sans CJK SC", "Microsoft YaHei UI"}, "Microsoft YaHei UI"},
        {"zh-CN", {"Yu Gothic UI", "Meiryo UI", "Noto Sans CJK JP"}, nullptr},
        {"ko", {"Noto Sans CJK KR", "Malgun Gothic"}, "Malgun Gothic"},
        {"ko", {"Noto Sans CJK KR"}, "Noto Sans CJK KR"},
        {"ko", {}, nullptr},
        {"en", {"Noto Sans CJK JP", "Arial"}, nullptr},
        {"ru", {"Noto Sans CJK JP", "Arial"}, nullptr},
        {"de", {"Malgun Gothic"}, nullptr},
    };
    for (auto &c : cases) {
        const char *got = pick(c.tag, c.installed);
        if (c.want)
            EXPECT_STREQ(got, c.want) << c.tag;
        else
            EXPECT_EQ(got, nullptr) << c.tag << ": " << got;
    }
}

TEST(LangFace, OnlyJapaneseChineseAndKoreanHaveListsAndTheyShareNoFace) {
    std::set<std::string> all;
    // Counts every face listed, repeats included, while the set keeps one of each. A face shared
    // by two languages, or given twice in one list, makes the two differ.
    size_t total = 0;
    for (int l = 0; l < lang_count(); l++) {
        const char *t = lang_tag(l);
        bool cjk = !strcmp(t, "ja") || !strcmp(t, "zh-CN") || !strcmp(t, "ko");
        // Null for a language without a list. Otherwise the list ends with a null pointer, which
        // stops the loop below.
        const char *const *f = lang_faces(l);
        EXPECT_EQ(f != nullptr, cjk) << t;
        for (; f && *f; f++, total++) {
            EXPECT_LT(strlen(*f), 32u) << *f; // LF_FACESIZE with its terminator
            all.insert(*f);
        }
    }
    EXPECT_EQ(all.size(), total);
    // Lists that were all empty would pass the comparison above as 0 and 0.
    EXPECT_GE(total, 8u);
}

} // namespace
