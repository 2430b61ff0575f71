// The build's checks of the catalogues: msgfmt --check and the generator refuse the faults a
// translator makes, and the generated table depends on the catalogues' texts alone (the
// same bytes from another folder: the release stays reproducible).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/arcfix.h"
#include "support/discimg.h"

namespace {

// Only the first occurrence changes. When `from` is absent the test fails and the text comes back
// unaltered, so a pattern that no longer matches the catalogue is reported at its source.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// `from` replaced by `to` in the first line that starts with `prefix` (a plural form's line:
// the translations' words are the translator's, the conversions the test's).
std::string in_line(std::string s, const std::string &prefix, const std::string &from,
                    const std::string &to) {
    // The newline in front ties `prefix` to the start of a line; `at` is then the index of that
    // newline, so a match on the very first line is not found.
    size_t at = s.find("\n" + prefix);
    EXPECT_NE(at, std::string::npos) << prefix;
    if (at == std::string::npos) return s;
    // Searching from `at + 1` steps over the newline already found; from `at` itself, `end` would
    // equal `at` and no `k` could lie before it.
    size_t end = s.find('\n', at + 1);
    size_t k = s.find(from, at);
    EXPECT_TRUE(k != std::string::npos && k < end) << prefix << " lacks " << from;
    if (k != std::string::npos && k < end) s.replace(k, from.size(), to);
    return s;
}

// Owns a fresh directory under /tmp with `name`, which may be nested, made inside it; the
// destructor removes the whole tree.
struct folder {
    std::string path;
    folder(const char *name) {
        // mkdtemp writes the unique letters over the X's, so the template has to be a writable
        // array.
        char t[] = "/tmp/qv2lang.XXXXXX";
        path = std::string(mkdtemp(t)) + "/" + name;
        EXPECT_EQ(system(("mkdir -p " + ax::q(path)).c_str()), 0);
    }
    ~folder() {
        // Index 5 is just past "/tmp/", so the slash found ends the unique part:
        // "/tmp/qv2lang.abc123/Jogos/lang" gives "/tmp/qv2lang.abc123".
        std::string top = path.substr(0, path.find('/', 5));
        if (system(("rm -rf " + ax::q(top)).c_str())) {
        }
    }
};

const std::string LANG = QV2_SOURCE_DIR "/launcher/lang/";

// Returns the status from system(): 0 means msgfmt ran and accepted the catalogue.
int msgfmt(const std::string &po) {
    return system(
        (ax::q(QV2_MSGFMT) + " --check --output-file=/dev/null " + ax::q(po) + " 2>/dev/null")
            .c_str());
}
// `pos` enters the command as it is, because it may hold several paths; the caller quotes each
// one.
int generate(const std::string &pot, const std::string &out, const std::string &pos) {
    // The tools' paths are quoted like the rest: a source folder may hold spaces.
    return system((ax::q(QV2_PYTHON) + " " + ax::q(QV2_LANG_GEN) + " " + ax::q(pot) + " " +
                   ax::q(out) + " " + pos + " 2>/dev/null")
                      .c_str());
}

TEST(LangBuild, RefusesTranslatorsFaults) {
    const std::string ru = fx::get_text(LANG + "ru.po");
    ASSERT_FALSE(ru.empty());
    // `gen_ok` counts only where `msgfmt_ok` is true, since the generator is not run on a
    // catalogue msgfmt refused. Rows with true, false are faults that msgfmt lets through and the
    // generator must catch.
    struct {
        const char *name;
        const char *file; // the catalogue's file name
        std::string text;
        bool msgfmt_ok, gen_ok;
    } cases[] = {
        {"as shipped", "ru.po", ru, true, true},
        {"a conversion changed", "ru.po", in_line(ru, "msgstr[1] \"", "%d", "%s"), false, true},
        {"a conversion dropped", "ru.po", in_line(ru, "msgstr[2] \"", "%d", ""), false, true},
        {"plural expression broken", "ru.po",
         replaced(ru, "(n%100<10 || n%100>=20) ? 1 : 2);", "(n%100<10 || n%100>=20 ? 1 : 2);"),
         false, true},
        {"more forms than nplurals", "ru.po", replaced(ru, "nplurals=3", "nplurals=2"), false,
         true},
        {"a rule without a built-in one", "ru.po",
         replaced(ru,
                  "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
                  "(n%100<10 || n%100>=20) ? 1 : 2);",
                  "nplurals=3; plural=(n==1 ? 0 : n==2 ? 1 : 2);"),
         true, false},
        {"Language is not the file's", "uk.po", ru, true, false},
        {"no own name", "ru.po", replaced(ru, "\"X-Language-Name: Русский\\n\"\n", ""), true,
         false},
        {"a msgid the template lacks", "ru.po",
         replaced(ru, "msgid \"Language\"", "msgid \"Languages\""), true, false},
        {"a format text not marked as one", "ru.po", replaced(ru, "#, c-format\n", ""), true,
         false},
        {"a positional conversion", "ru.po", in_line(ru, "msgstr[0] \"", "%d", "%1$d"), true,
         false},
    };
    for (auto &c : cases) {
        // Made anew for each case, so no t.cpp from an earlier row is there.
        folder d("cat");
        std::string po = d.path + "/" + c.file;
        fx::put_text(po, c.text);
        EXPECT_EQ(msgfmt(po) == 0, c.msgfmt_ok) << c.name;
        if (c.msgfmt_ok) {
            EXPECT_EQ(generate(LANG + "quorvantel2.pot", d.path + "/t.cpp", ax::q(po)) == 0,
                      c.gen_ok)
                << c.name;
        }
    }
}

// Copies the listed catalogues and the template to a nested folder with a space and non-ASCII
// letters, generates there, and compares the result with the build's own table.
TEST(LangBuild, SameTableFromAnotherFolder) {
    folder d("Jogos/Música Ω/lang");
    std::string pos;
    std::istringstream list(QV2_LANG_LIST);
    for (std::string l; list >> l;) {
        fx::put_text(d.path + "/" + l + ".po", fx::get_text(LANG + l + ".po"));
        pos += ax::q(d.path + "/" + l + ".po") + " ";
    }
    fx::put_text(d.path + "/quorvantel2.pot", fx::get_text(LANG + "quorvantel2.pot"));
    ASSERT_EQ(chdir(d.path.c_str()), 0);
    ASSERT_EQ(generate(d.path + "/quorvantel2.pot", d.path + "/t.cpp", pos), 0);
    // The working directory belongs to the process, so it moves out before `d` deletes the folder.
    ASSERT_EQ(chdir("/"), 0);
    std::string built = fx::get_text(QV2_LANG_TABLE), again = fx::get_text(d.path + "/t.cpp");
    // Two empty texts would compare equal and prove nothing.
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(again, built);
    EXPECT_EQ(built.find("/tmp"), std::string::npos);
    EXPECT_EQ(built.find(QV2_SOURCE_DIR), std::string::npos);
}

} // namespace
