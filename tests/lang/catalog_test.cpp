// The compiled catalogues: every language and its own name, the lookup and its English
// fallback, every entry's format conversions against the English ones, every template
// text translated, and the plural rules against both the languages and their headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lang/catalog.h"
#include "lang/lang.h"

namespace {

// A text with plural forms that the launcher shows.
const char *const SING = "The archive holds more than %d member: it is not a disc dump.";
// SING and PLUR go to lang_trn as a pair. The tests below expect a translation only when both
// match a catalogue entry, so a change to the launcher's wording has to be made here too.
const char *const PLUR = "The archive holds more than %d members: it is not a disc dump.";

// Gives -1 for an unknown tag. Callers assert on the result first, because lang_tag(-1) reads as
// "en" and a missing language would otherwise pass for English.
int by_tag(const char *tag) {
    for (int i = 0; i < lang_count(); i++)
        if (!strcmp(lang_tag(i), tag)) return i;
    return -1;
}

TEST(Catalog, LanguagesInTheControlsOrderWithTheirOwnNames) {
    const char *const want[][2] = {
        {"en", "English"}, {"pt-BR", "Português (Brasil)"},
        {"es", "Español"}, {"fr", "Français"},
        {"de", "Deutsch"}, {"it", "Italiano"},
        {"ru", "Русский"}, {"pl", "Polski"},
        {"ja", "日本語"},  {"zh-CN", "简体中文"},
        {"ko", "한국어"},
    };
    // An assertion that stops the test, since the loop below indexes want by lang_count() and a
    // longer language list would read past the table.
    ASSERT_EQ(lang_count(), (int)(sizeof want / sizeof want[0]));
    for (int i = 0; i < lang_count(); i++) {
        EXPECT_STREQ(lang_tag(i), want[i][0]);
        EXPECT_STREQ(lang_name(i), want[i][1]);
    }
    // The control steps through every language once and comes back to English.
    int l = LANG_EN;
    // The set and the final position are both needed: a lang_next that never moved would also end
    // on English, but would leave one member here.
    std::set<int> seen;
    for (int i = 0; i < lang_count(); i++) {
        seen.insert(l);
        l = lang_next(l);
    }
    EXPECT_EQ(l, LANG_EN);
    EXPECT_EQ((int)seen.size(), lang_count());
    // An index just below or just above the range reads as English.
    EXPECT_STREQ(lang_tag(-1), "en");
    EXPECT_STREQ(lang_tag(lang_count()), "en");
}

TEST(Catalog, LookupAndEnglishFallback) {
    const int ru = by_tag("ru"), ja = by_tag("ja");
    // Greater than 0 rules out both a missing tag (-1) and English, which is index 0.
    ASSERT_GT(ru, 0);
    ASSERT_GT(ja, 0);
    EXPECT_STREQ(lang_tr(ru, "PLAY"), "ИГРАТЬ");
    EXPECT_STREQ(lang_tr(ja, "SELECT FILES"), "ファイルを選択");
    const char *odd = "A text no catalogue has";
    // EXPECT_EQ on two char pointers compares addresses: a text that is not found comes back as
    // the very pointer passed in. EveryTemplateTextIsInEveryCatalogue relies on this to tell a
    // missing text from a translated one.
    EXPECT_EQ(lang_tr(ru, odd), odd);
    EXPECT_EQ(lang_tr(LANG_EN, "PLAY"), lang_tr(LANG_EN, "PLAY"));
    EXPECT_STREQ(lang_tr(LANG_EN, "PLAY"), "PLAY");
    EXPECT_STREQ(lang_tr(99, "PLAY"), "PLAY");
    // A plural text asked for without its count, or with another plural, is English.
    EXPECT_STREQ(lang_tr(ru, SING), SING);
    // The singular is known but the plural is not the entry's own, so the caller's plural is
    // returned, which is the English choice for 5.
    EXPECT_STREQ(lang_trn(ru, SING, "%d filez", 5), "%d filez");
    // tr and trn follow the language shown.
    g_lang = ru;
    EXPECT_STREQ(tr("Language"), "Язык");
    // Russian puts 2 and 3 in the same form, so the two calls must agree although their counts
    // differ. The next check shows that the shared result is not just the English fallback.
    EXPECT_STREQ(trn(SING, PLUR, 2), lang_trn(ru, SING, PLUR, 3));
    EXPECT_STRNE(trn(SING, PLUR, 2), PLUR);
    // g_lang is global and outlives this test, so it goes back to English before other tests in
    // the same process call tr or trn.
    g_lang = LANG_EN;
    EXPECT_STREQ(tr("Language"), "Language");
    EXPECT_STREQ(trn(SING, PLUR, 1), SING);
    EXPECT_STREQ(trn(SING, PLUR, 0), PLUR);
}

// The printf conversions of a text in order ("lld", "s", "*" for a star width); "$" marks
// a positional argument, which the Windows C library does not have.
std::vector<std::string> conversions(const char *s) {
    std::vector<std::string> out;
    for (const char *p = s; *p; p++) {
        if (*p != '%') continue;
        p++;
        // "%%" takes no argument. p now rests on the second sign and the loop's increment steps
        // over it, so it is not read as the start of another conversion.
        if (*p == '%') continue;
        // q looks ahead over the digits while p stays put, because only a following '$' tells an
        // argument position from a width: in "%2$s" the 2 is a position, in "%5.2f" the 5 is a
        // width.
        const char *q = p;
        while (*q >= '0' && *q <= '9') q++;
        if (*q == '$') {
            out.push_back("$");
            // p stops on the '$', so the letter after it is passed over as plain text and "%2$s"
            // gives "$" alone.
            p = q;
            continue;
        }
        while (*p && strchr("-+ #0", *p)) p++;
        // A star takes an int argument of its own and so counts as an entry. A width in digits
        // takes none and is dropped, so a translation may change it.
        if (*p == '*') out.push_back("*"), p++;
        while (*p >= '0' && *p <= '9') p++;
        if (*p == '.') {
            p++;
            if (*p == '*') out.push_back("*"), p++;
            while (*p >= '0' && *p <= '9') p++;
        }
        // The length modifiers stay with the letter, since "lld" and "d" read arguments of
        // different sizes. The test for the terminator matters because strchr also finds '\0'.
        std::string c;
        while (*p && strchr("hlLqjzt", *p)) c += *p++;
        // The text ended inside a conversion. Leaving the loop here keeps its increment from
        // stepping past the terminator.
        if (!*p) {
            out.push_back("?");
            break;
        }
        c += *p;
        out.push_back(c);
    }
    return out;
}

TEST(Catalog, ConversionParser) {
    using v = std::vector<std::string>;
    EXPECT_EQ(conversions("%d of %lld MB, 100%% %s"), (v{"d", "lld", "s"}));
    // The first conversion has the flag '-', a star width and a star precision, hence "*", "*",
    // "s". The digits of "%5.2f" leave only "f".
    EXPECT_EQ(conversions("%-*.*s %5.2f %u"), (v{"*", "*", "s", "f", "u"}));
    EXPECT_EQ(conversions("%2$s %1$d"), (v{"$", "$"}));
    EXPECT_EQ(conversions("no conversions"), v{});
    EXPECT_EQ(conversions("cut %"), v{"?"});
}

TEST(Catalog, EveryEntrysConversionsAreTheEnglishOnes) {
    int checked = 0;
    // Starts at 1 because English, at 0, is what the others are measured against.
    for (int l = 1; l < lang_ncats; l++) {
        const lang_catalog &c = lang_cats[l];
        for (int i = 0; i < c.n; i++) {
            const lang_entry &e = c.e[i];
            // Ids, plurals and translations are all offsets into lang_pool. A plural offset of 0
            // means that the entry has no plural.
            const char *id = lang_pool + e.id;
            if (i > 0) {
                // Strictly less, so a repeated id fails as well as one out of order.
                EXPECT_LT(strcmp(lang_pool + c.e[i - 1].id, id), 0) << c.tag << ": unsorted";
            }
            auto want = conversions(id);
            // With no "$" in the English text, the equality checks below keep positional arguments
            // out of the translations too.
            EXPECT_EQ(std::count(want.begin(), want.end(), "$"), 0) << id;
            if (e.plural) {
                // The caller passes the same arguments whichever form is chosen, so singular and
                // plural must read them alike.
                EXPECT_EQ(conversions(lang_pool + e.plural), want) << id;
            }
            // A text without a plural fills one slot whatever the language. One with a plural
            // fills as many as the language has forms, and the slots left over must stay 0.
            int forms = e.plural ? c.forms : 1;
            for (int f = 0; f < forms; f++) {
                const char *s = lang_pool + e.str[f];
                EXPECT_STRNE(s, "") << c.tag << ": " << id;
                EXPECT_EQ(conversions(s), want) << c.tag << " form " << f << ": " << s;
                checked++;
            }
            for (int f = forms; f < LANG_FORMS; f++) EXPECT_EQ(e.str[f], 0u);
        }
    }
    // Empty catalogues would pass every check above without testing anything.
    EXPECT_GT(checked, 0);
}

// The msgids (and plurals) of the template, read as gettext writes them; `refs` gets each
// text's "#:" references (the files that show it), in the same order.
std::vector<std::pair<std::string, std::string>>
template_ids(std::vector<std::string> *refs = nullptr) {
    std::ifstream f(QV2_SOURCE_DIR "/launcher/lang/quorvantel2.pot");
    std::vector<std::pair<std::string, std::string>> out;
    // into is the string that a following quoted line continues. It points inside out, whose
    // elements can move on push_back, so it is set again after each push.
    std::string line, *into = nullptr;
    auto str = [](const std::string &l) {
        std::string s;
        size_t a = l.find('"'), b = l.rfind('"');
        for (size_t i = a + 1; i < b; i++) {
            if (l[i] == '\\' && i + 1 < b) {
                char c = l[++i];
                s += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                s += l[i];
            }
        }
        return s;
    };
    std::string ref;
    while (std::getline(f, line)) {
        if (line.rfind("#: ", 0) == 0) ref += line.substr(3) + " ";
        // A plural belongs to the msgid read just before it, so it fills the second half of the
        // last pair.
        if (line.rfind("msgid_plural ", 0) == 0) {
            out.back().second = str(line);
            into = &out.back().second;
        } else if (line.rfind("msgid ", 0) == 0) {
            out.push_back({str(line), ""});
            into = &out.back().first;
            if (refs) refs->push_back(ref);
            ref.clear();
        } else if (!line.empty() && line[0] == '"' && into) {
            *into += str(line);
        } else {
            // Any other line ends the text, msgstr included, so the quoted lines that continue a
            // msgstr are not added to the msgid.
            into = nullptr;
        }
    }
    // The header is the entry with an empty msgid. Its references go with it, or refs would be one
    // place out of step with the texts.
    if (!out.empty() && out[0].first.empty()) { // the header
        out.erase(out.begin());
        if (refs) refs->erase(refs->begin());
    }
    return out;
}

// The committed template is what the sources mark now (tools/lang/extract.sh): a text
// changed or added in the code without the template would never be translated.
TEST(Catalog, TemplateIsTheSourcesOwn) {
    std::string cmd = "sh '" QV2_SOURCE_DIR "/tools/lang/extract.sh' --check 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string fresh;
    char buf[4096];
    // Reads to the end of the output before pclose, so that the script is not cut off while it
    // still has text to write.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) fresh.append(buf, n);
    // A script that failed is reported here and not as an outdated template.
    ASSERT_EQ(pclose(p), 0);
    std::ifstream in(QV2_SOURCE_DIR "/launcher/lang/quorvantel2.pot", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If the script printed nothing and the template could not be read, two empty strings would
    // compare equal below.
    EXPECT_GT(fresh.size(), 1000u);
    EXPECT_TRUE(fresh == kept) << "launcher/lang/quorvantel2.pot is not the sources' own: run "
                                  "tools/lang/extract.sh";
}

TEST(Catalog, EveryTemplateTextIsInEveryCatalogue) {
    auto ids = template_ids();
    // template_ids gives an empty list when the file cannot be opened, and the loops would then
    // pass without a check.
    ASSERT_GE(ids.size(), 8u);
    for (int l = 1; l < lang_count(); l++) {
        for (auto &[id, plural] : ids) {
            if (plural.empty()) {
                // Compares pointers, so a translation that happens to read like the English still
                // counts as present.
                EXPECT_NE(lang_tr(l, id.c_str()), id.c_str()) << lang_tag(l) << ": " << id;
            } else {
                // For 5 the English fallback is the plural, so getting that pointer back means the
                // entry is missing.
                EXPECT_NE(lang_trn(l, id.c_str(), plural.c_str(), 5), plural.c_str())
                    << lang_tag(l) << ": " << id;
            }
        }
        // Every template text was looked up above, so an equal count leaves no room for entries
        // that the template no longer has.
        EXPECT_EQ(lang_cats[l].n, (int)ids.size()) << lang_tag(l) << ": texts not in the template";
    }
}

// gettext's plural expression (C operators on unsigned long n), evaluated directly: the
// header each catalogue carries, against the built-in rule that the lookup uses.
struct expr {
    // The read position, shared by all the methods. Each level calls the one that binds tighter,
    // from ternary down through lor, land, eq, rel, add and mul to primary, and leaves p after
    // what it read.
    const char *p;
    unsigned long long n;
    bool bad = false;

    void ws() {
        while (*p == ' ') p++;
    }
    // Moves past the operator only on a match. Spaces before it are skipped either way, which
    // changes nothing for the next attempt.
    bool eat(const char *op) {
        ws();
        size_t k = strlen(op);
        if (strncmp(p, op, k)) return false;
        // "<" is not the start of "<=", "!" not of "!="
        if (k == 1 && (*op == '<' || *op == '>' || *op == '!' || *op == '=') && p[1] == '=')
            return false;
        p += k;
        return true;
    }
    unsigned long long primary() {
        ws();
        if (eat("(")) {
            unsigned long long v = ternary();
            if (!eat(")")) bad = true;
            return v;
        }
        // Calls primary and not a wider level, so "!" binds tighter than "%": "!n%10" is (!n)%10.
        if (eat("!")) return !primary();
        if (*p == 'n') {
            p++;
            return n;
        }
        if (*p >= '0' && *p <= '9') {
            unsigned long long v = 0;
            while (*p >= '0' && *p <= '9') v = v * 10 + (unsigned)(*p++ - '0');
            return v;
        }
        // Nothing here can start an operand. p stays put, and the callers' loops still end because
        // they go on only after eating an operator.
        bad = true;
        return 0;
    }
    unsigned long long mul() {
        unsigned long long v = primary();
        while (true) {
            if (eat("*"))
                v *= primary();
            else if (eat("/")) {
                unsigned long long d = primary();
                // A zero divisor marks the expression bad instead of trapping. Both branches of a
                // ternary are computed, so this can happen in the one not chosen.
                v = d ? v / d : (bad = true, 0);
            } else if (eat("%")) {
                unsigned long long d = primary();
                v = d ? v % d : (bad = true, 0);
            } else
                return v;
        }
    }
    unsigned long long add() {
        unsigned long long v = mul();
        while (true) {
            if (eat("+"))
                v += mul();
            else if (eat("-"))
                v -= mul();
            else
                return v;
        }
    }
    unsigned long long rel() {
        unsigned long long v = add();
        while (true) {
            if (eat("<="))
                v = v <= add();
            else if (eat(">="))
                v = v >= add();
            else if (eat("<"))
                v = v < add();
            else if (eat(">"))
                v = v > add();
            else
                return v;
        }
    }
    unsigned long long eq() {
        unsigned long long v = rel();
        while (true) {
            if (eat("=="))
                v = v == rel();
            else if (eat("!="))
                v = v != rel();
            else
                return v;
        }
    }
    unsigned long long land() {
        unsigned long long v = eq();
        while (eat("&&")) {
            // The right side is read into w first: written as v && eq(), a zero v would skip the
            // call and leave p in front of unread text.
            unsigned long long w = eq();
            v = v && w;
        }
        return v;
    }
    unsigned long long lor() {
        unsigned long long v = land();
        while (eat("||")) {
            // Read before the || for the same reason, here when v is already true.
            unsigned long long w = land();
            v = v || w;
        }
        return v;
    }
    unsigned long long ternary() {
        unsigned long long c = lor();
        if (!eat("?")) return c;
        // Both branches are always parsed, so that p ends after the whole expression. The second
        // one recurses, so "a ? 0 : b ? 1 : 2" groups as a ? 0 : (b ? 1 : 2).
        unsigned long long a = ternary();
        if (!eat(":")) bad = true;
        unsigned long long b = ternary();
        return c ? a : b;
    }
};

// Evaluates "nplurals=N; plural=EXPR;" for `n`; -1 when it does not parse.
int header_form(const char *pf, unsigned long long n, int *nplurals) {
    const char *a = strstr(pf, "nplurals="), *b = strstr(pf, "plural=");
    if (!a || !b) return -1;
    *nplurals = atoi(a + 9);
    b = strstr(a + 9, "plural=");
    expr e{b + 7, n};
    unsigned long long v = e.ternary();
    e.ws();
    // The closing semicolon may be absent, but anything except spaces after it makes the result
    // -1, so a half-read expression is not taken for a form.
    if (*e.p == ';') e.p++;
    e.ws();
    return e.bad || *e.p ? -1 : (int)v;
}

TEST(Catalog, HeaderEvaluatorReadsCExpressions) {
    int np = 0;
    EXPECT_EQ(header_form("nplurals=2; plural=(n != 1);", 1, &np), 0);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(header_form("nplurals=2; plural=(n != 1);", 7, &np), 1);
    // For 3, n%10==1 is false and 3<=4 is true, which gives 1. For 31 the remainder is 1, so the
    // first branch gives 0.
    EXPECT_EQ(header_form("nplurals=3; plural=n%10==1 ? 0 : n<=4 ? 1 : 2;", 3, &np), 1);
    EXPECT_EQ(header_form("nplurals=3; plural=n%10==1 ? 0 : n<=4 ? 1 : 2;", 31, &np), 0);
    EXPECT_EQ(header_form("nplurals=1; plural=0;", 5, &np), 0);
    EXPECT_EQ(header_form("nplurals=2; plural=(n != 1;", 5, &np), -1);
}

TEST(Catalog, BuiltInRulesGiveTheHeadersForms) {
    for (int l = 0; l < lang_ncats; l++) {
        const lang_catalog &c = lang_cats[l];
        int np = 0;
        ASSERT_GE(header_form(c.plural_forms, 0, &np), 0) << c.tag << ": " << c.plural_forms;
        EXPECT_EQ(np, c.forms) << c.tag;
        // Runs through every ending of two digits twenty times, which covers rules built on n%10
        // and n%100.
        for (unsigned long long n = 0; n <= 2000; n++)
            ASSERT_EQ(lang_plural(l, n), header_form(c.plural_forms, n, &np))
                << c.tag << " n=" << n;
        // Counts beyond 32 bits: 4294967296 + 21 ends in 7, but cut to 32 bits it would be 21,
        // which in Russian has another form.
        for (unsigned long long n : {1000001ull, 4294967296ull + 21, 18446744073709551615ull})
            EXPECT_EQ(lang_plural(l, n), header_form(c.plural_forms, n, &np))
                << c.tag << " n=" << n;
    }
}

TEST(Catalog, PluralFormsOfEachLanguage) {
    // 11 and 21 both end in 1 yet part the rules: Russian gives 11 form 2 and 21 form 0, while
    // Polish gives form 2 to both.
    const unsigned long long counts[] = {0, 1, 2, 5, 11, 21, 22, 25};
    struct want {
        const char *tag;
        // One expected form per count, in the order of counts above.
        int form[8];
    } wants[] = {
        {"en", {1, 0, 1, 1, 1, 1, 1, 1}}, {"pt-BR", {0, 0, 1, 1, 1, 1, 1, 1}},
        {"es", {1, 0, 1, 1, 1, 1, 1, 1}}, {"fr", {0, 0, 1, 1, 1, 1, 1, 1}},
        {"de", {1, 0, 1, 1, 1, 1, 1, 1}}, {"it", {1, 0, 1, 1, 1, 1, 1, 1}},
        {"ru", {2, 0, 1, 2, 2, 0, 1, 2}}, {"pl", {2, 0, 1, 2, 2, 2, 1, 2}},
        {"ja", {0, 0, 0, 0, 0, 0, 0, 0}}, {"zh-CN", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"ko", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    ASSERT_EQ((int)(sizeof wants / sizeof wants[0]), lang_count());
    for (auto &w : wants) {
        int l = by_tag(w.tag);
        ASSERT_GE(l, 0) << w.tag;
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(lang_plural(l, counts[i]), w.form[i]) << w.tag << " n=" << counts[i];
    }
    // The text itself in each language and count: the form the rule chose, with its count.
    // (Forms may read alike where the language's grammar has them alike: after "more than"
    // Russian takes the genitive plural for 2 and for 5.)
    for (int l = 1; l < lang_count(); l++) {
        for (unsigned long long n : counts) {
            const char *t = lang_trn(l, SING, PLUR, n);
            EXPECT_NE(strstr(t, "%d"), nullptr) << lang_tag(l);
            // The right-hand side is what the English fallback would return for this count, so
            // equality would mean that the text was not translated.
            EXPECT_STRNE(t, n == 1 ? SING : PLUR) << lang_tag(l) << " n=" << n;
        }
    }
    EXPECT_STREQ(lang_trn(LANG_EN, SING, PLUR, 1), SING);
    for (unsigned long long n : {0ULL, 2ULL, 21ULL})
        EXPECT_STREQ(lang_trn(LANG_EN, SING, PLUR, n), PLUR);
}

} // namespace
