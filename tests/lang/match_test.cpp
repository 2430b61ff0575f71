// Choosing the language: the preferred UI languages as Windows lists them (one tag each,
// with its region and no script), the saved choice of launcher.ini, and their order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lang/lang.h"

namespace {

int by_tag(const char *tag) {
    for (int i = 0; i < lang_count(); i++)
        if (!strcmp(lang_tag(i), tag)) return i;
    return -100;
}

int match(std::vector<const char *> tags) {
    return lang_match(tags.data(), (int)tags.size());
}

TEST(LangMatch, PreferredUiLanguages) {
    struct {
        std::vector<const char *> tags;
        const char *want;
    } cases[] = {
        {{"pt-PT"}, "pt-BR"}, // the one Portuguese offered
        {{"pt-BR"}, "pt-BR"},
        {{"pt"}, "pt-BR"},
        {{"zh-Hans-CN"}, "zh-CN"},
        {{"zh-SG"}, "zh-CN"},
        {{"zh-CN"}, "zh-CN"},
        {{"zh"}, "zh-CN"},
        {{"zh-TW"}, "en"}, // Traditional: no catalogue
        {{"zh-HK"}, "en"},
        {{"zh-Hant"}, "en"},
        {{"zh-Hant-CN"}, "en"}, // the script given wins over the region's
        {{"zh-Hans-TW"}, "zh-CN"},
        {{"zh-TW", "ja-JP"}, "ja"}, // then the next preferred language
        {{"zh-yue-HK"}, "en"},      // Cantonese, not Chinese in general
        {{"de-AT"}, "de"},
        {{"de-CH", "fr-CH"}, "de"},
        {{"DE-at"}, "de"},
        {{"sr"}, "en"},
        {{"sr-Latn-RS", "de-DE"}, "de"},
        {{"sv-SE", "fi-FI"}, "en"},
        {{"ru-RU"}, "ru"},
        {{"ru-Latn"}, "en"},
        {{"uk-UA", "ru-UA"}, "ru"},
        {{"ja"}, "ja"},
        {{"ko-KR"}, "ko"},
        {{"es-419"}, "es"},
        {{"fr-CA"}, "fr"},
        {{"it-CH"}, "it"},
        {{"pl-PL"}, "pl"},
        {{"en-GB", "de-DE"}, "en"}, // English first is a choice too
        {{"qps-ploc"}, "en"},       // the pseudo-locale
        {{"und"}, "en"},
        {{}, "en"},
        {{"not a tag", "pt_BR", "x-klingon", "i-klingon"}, "en"},
        {{"", "--", "de-"}, "en"},
        {{"garbage!", "ko-KR"}, "ko"},
    };
    for (auto &c : cases) {
        std::string what;
        for (auto t : c.tags) what += std::string(t) + " ";
        EXPECT_EQ(match(c.tags), by_tag(c.want)) << what;
    }
}

TEST(LangMatch, WellFormedTags) {
    const int de = by_tag("de");
    struct {
        const char *tag;
        int want;
    } cases[] = {
        {"de", de},
        {"de-DE", de},
        {"de-Latn-DE", de},
        {"de-DE-1996", de},         // a variant
        {"de-CH-1901-x-foo", de},   // and private use
        {"de-DE-u-co-phonebk", de}, // an extension
        {"de-u", -1},               // an extension without subtags
        {"de-x", -1},               // private use without subtags
        {"de-DE-", -1},
        {"-de", -1},
        {"de--DE", -1},
        {"d", -1},
        {"deu", -1},    // another language (the three-letter code is not matched to "de")
        {"de-DEU", -1}, // an extended language: another language
        {"de-D1", -1},
        {"de_DE", -1},
        {"de DE", -1},
        {"de-ΑΒ", -1},
        {"toolonglang", -1},
        {"x-private", -1},
        {nullptr, -1},
    };
    for (auto &c : cases) EXPECT_EQ(lang_pick(c.tag), c.want) << (c.tag ? c.tag : "(null)");
    EXPECT_EQ(lang_pick("en-US"), LANG_EN);
    EXPECT_EQ(lang_pick("sv"), -1);
}

TEST(LangMatch, SavedChoice) {
    struct {
        const char *value;
        const char *want; // nullptr: not usable
    } cases[] = {
        {"de", "de"},          {"pt-BR", "pt-BR"}, {"zh-CN", "zh-CN"}, {"ko", "ko"},
        {"en", "en"},          {"EN", "en"},       {"pt-br", "pt-BR"}, {"ja", "ja"},
        {"", nullptr},         {" de", nullptr},   {"de ", nullptr},   {"de\r", nullptr},
        {"sv", nullptr},       {"zh-TW", nullptr}, {"1=2", nullptr},   {"lang=de", nullptr},
        {"\xff\xfe", nullptr},
    };
    for (auto &c : cases) EXPECT_EQ(lang_saved(c.value), c.want ? by_tag(c.want) : -1) << c.value;
    // The length bound refuses, and never cuts: 35 characters are read, 36 are not.
    std::string t = "de-u-abc";
    while (t.size() < LANG_TAG_MAX) t += "-ab";
    ASSERT_EQ(t.size(), (size_t)LANG_TAG_MAX);
    EXPECT_EQ(lang_saved(t.c_str()), by_tag("de"));
    EXPECT_EQ(lang_saved((t + "c").c_str()), -1);
    EXPECT_EQ(lang_saved(std::string(5000, 'a').c_str()), -1);
}

TEST(LangMatch, SavedChoiceFirstThenUiLanguagesThenEnglish) {
    const char *at[] = {"de-AT"};
    const char *kr[] = {"ko-KR"};
    EXPECT_EQ(lang_choose("ja", kr, 1), by_tag("ja"));
    EXPECT_EQ(lang_choose("en", at, 1), LANG_EN); // English chosen wins over the system's
    EXPECT_EQ(lang_choose("sv", at, 1), by_tag("de"));
    EXPECT_EQ(lang_choose("garbage!", at, 1), by_tag("de"));
    EXPECT_EQ(lang_choose(nullptr, kr, 1), by_tag("ko"));
    EXPECT_EQ(lang_choose(nullptr, nullptr, 0), LANG_EN);
    EXPECT_EQ(lang_choose("garbage!", nullptr, 0), LANG_EN);
    // Every language's own tag, saved, gives that language back.
    for (int l = 0; l < lang_count(); l++) EXPECT_EQ(lang_choose(lang_tag(l), kr, 1), l);
}

} // namespace
