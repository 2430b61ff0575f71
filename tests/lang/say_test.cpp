// Texts made in every language at once: the English is exactly what snprintf makes, each
// language formats its own translation with the same arguments, a reader's text passed up
// as an argument keeps its translations, a msgid argument is translated while an outside
// name is not, and a text is cut at its buffer only between characters.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "disc_import/archive/reader.h"
#include "disc_import/messages.h"
#include "lang/lang.h"
#include "lang/say.h"

namespace {

int by_tag(const char *tag) {
    for (int l = 0; l < lang_count(); l++)
        if (!strcmp(lang_tag(l), tag)) return l;
    return -1;
}

std::string fmt(const char *f, ...) {
    char b[SAY_CAP];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

// As the job makes its failure text: into its record, from a format and arguments.
void job_fail(lc_said *to, char *msg, int cap, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    vsay(to, msg, cap, f, nullptr, 0, ap);
    va_end(ap);
}

TEST(Say, EnglishIsSnprintfsAndEachLanguageItsOwn) {
    char out[300];
    const char *name = "Quorvantel 2 (Disc 1).gdi";
    int r = say(out, sizeof out, ARC_T_ENC, name);
    EXPECT_EQ(r, (int)strlen(out));
    EXPECT_EQ(std::string(out), fmt(ARC_T_ENC, name));
    const lc_said *s = say_last();
    EXPECT_STREQ(s->text[LANG_EN], out);
    int ru = by_tag("ru");
    ASSERT_GE(ru, 0);
    EXPECT_NE(std::string(lang_tr(ru, ARC_T_ENC)), ARC_T_ENC) << "ru lacks the text";
    for (int l = 1; l < lang_count(); l++)
        EXPECT_EQ(std::string(s->text[l]), fmt(lang_tr(l, ARC_T_ENC), name)) << lang_tag(l);
    // Numbers of every width the texts use.
    say(out, sizeof out, "%d %u %lld %llu %s%%", -7, 4000000000u, -(1LL << 40), ~0ULL, "x");
    EXPECT_STREQ(out, "-7 4000000000 -1099511627776 18446744073709551615 x%");
    EXPECT_STREQ(say_last()->text[ru], out);
}

TEST(Say, AReadersTextPassedUpKeepsItsTranslations) {
    int ru = by_tag("ru"), ja = by_tag("ja");
    ASSERT_GE(ru, 0);
    ASSERT_GE(ja, 0);
    // An archive reader's text, then the job's failure made from it with "%s".
    char err[256], msg[512];
    arc_fail(err, sizeof err, ARC_T_ENC, "track03.bin");
    lc_said job;
    job_fail(&job, msg, sizeof msg, "%s", err);
    EXPECT_STREQ(msg, err);
    EXPECT_EQ(std::string(job.text[ru]), fmt(lang_tr(ru, ARC_T_ENC), "track03.bin"));
    EXPECT_EQ(std::string(job.text[ja]), fmt(lang_tr(ja, ARC_T_ENC), "track03.bin"));
    // A constant text given as an argument is translated; a path that happens to read like
    // one stays as it is, since it is not a whole text of the catalogue.
    job_fail(&job, msg, sizeof msg, "%s\n%s", MSG_CANCELLED, "C:\\Games\\Cancelled.");
    EXPECT_EQ(std::string(msg), "Cancelled.\nC:\\Games\\Cancelled.");
    EXPECT_EQ(std::string(job.text[ru]),
              std::string(lang_tr(ru, MSG_CANCELLED)) + "\nC:\\Games\\Cancelled.");
    // say_as: a text this thread just made, a msgid, and an outside text.
    say(err, sizeof err, ARC_T_ENC, "a.bin");
    say_as(&job, err);
    EXPECT_EQ(std::string(job.text[ru]), fmt(lang_tr(ru, ARC_T_ENC), "a.bin"));
    say_as(&job, MSG_READ);
    EXPECT_STREQ(job.text[ru], lang_tr(ru, MSG_READ));
    say_as(&job, "disc.gdi");
    for (int l = 0; l < lang_count(); l++) EXPECT_STREQ(job.text[l], "disc.gdi");
}

TEST(Say, CutBetweenCharactersAndBufferKeptExact) {
    // A name of 2-byte characters longer than every text's room: each language's text is
    // cut at a character's start, never inside one, and the English at the caller's cap.
    std::string name;
    for (int i = 0; i < 700; i++) name += "\xD0\x96"; // Ж
    char out[100];
    say(out, sizeof out, ARC_T_ENC, name.c_str());
    EXPECT_EQ(strlen(out), 99u);
    const lc_said *s = say_last();
    for (int l = 0; l < lang_count(); l++) {
        const char *t = s->text[l];
        size_t n = strlen(t);
        EXPECT_LT(n, (size_t)SAY_CAP) << lang_tag(l);
        // No cut sequence: the last lead byte has all its continuation bytes.
        size_t i = n;
        while (i > 0 && ((unsigned char)t[i - 1] & 0xC0) == 0x80) i--;
        ASSERT_GT(i, 0u);
        unsigned char lead = (unsigned char)t[i - 1];
        size_t want = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        EXPECT_EQ(n - i, want) << lang_tag(l);
    }
    // The English record is the caller's text, cut as the caller's buffer cut it, so that
    // a caller passing it on is still recognised.
    EXPECT_STREQ(s->text[LANG_EN], out);
}

TEST(Say, PluralFormByEachLanguagesRule) {
    const char *one = "The archive holds more than %d member: it is not a disc dump.";
    const char *many = "The archive holds more than %d members: it is not a disc dump.";
    char out[300];
    for (unsigned long long n : {1ULL, 2ULL, 5ULL, 21ULL, 10000ULL}) {
        sayn(out, sizeof out, one, many, n, (int)n);
        EXPECT_EQ(std::string(out), fmt(n == 1 ? one : many, (int)n));
        for (int l = 1; l < lang_count(); l++)
            EXPECT_EQ(std::string(say_last()->text[l]), fmt(lang_trn(l, one, many, n), (int)n))
                << lang_tag(l) << " n=" << n;
    }
}

} // namespace
