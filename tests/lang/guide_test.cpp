// The players' guide in each language beside the English one (launcher/release/README.<tag>.txt):
// tests/lang/guides.py holds each to the English guide's form, so that a guide that was not
// brought up to date with the English one fails here, and these cases show that it catches
// each way a guide falls behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "support/arcfix.h"
#include "support/discimg.h"
#include <vector>

namespace {

const std::string RELEASE = QV2_SOURCE_DIR "/launcher/release";

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string quote(const std::string &s) {
    return "'" + s + "'";
}

// The catalogues' languages as the guides name them: the BCP 47 tag (pt-BR for pt_BR.po).
std::vector<std::string> tags() {
    std::vector<std::string> out;
    std::istringstream list(QV2_LANG_LIST);
    for (std::string l; list >> l;) {
        for (char &c : l)
            if (c == '_') c = '-';
        out.push_back(l);
    }
    return out;
}

// Runs the check on a folder; its exit status, and what it printed.
int check(const std::string &folder, const std::vector<std::string> &langs, std::string *said,
          const std::string &po = "") {
    std::string cmd = quote(QV2_PYTHON) + " " + quote(QV2_SOURCE_DIR "/tests/lang/guides.py") +
                      " " + quote(folder);
    for (auto &t : langs) cmd += " " + t;
    if (!po.empty()) cmd += " --po " + quote(po);
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    said->clear();
    while (fgets(buf, sizeof buf, p)) *said += buf;
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct folder {
    std::string path;
    folder() {
        char t[] = "/tmp/qv2guide.XXXXXX";
        path = mkdtemp(t);
        if (system(("mkdir " + quote(path + "/lang")).c_str())) {
        }
    }
    ~folder() {
        if (system(("rm -rf " + quote(path)).c_str())) {
        }
    }
};

// A guide as lines without their CR LF, and back.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    return out;
}
std::string joined(const std::vector<std::string> &ls) {
    std::string s;
    for (auto &l : ls) s += l + "\r\n";
    return s;
}
size_t indent(const std::string &l) {
    return l.find_first_not_of(' ') == std::string::npos ? l.size() : l.find_first_not_of(' ');
}
bool underline(const std::string &l) {
    return l.size() >= 3 && l.find_first_not_of(l[0]) == std::string::npos &&
           (l[0] == '-' || l[0] == '=');
}
// Drops the first line matching `what` and the lines wrapped under it (indented further).
std::string drop_first(const std::string &text, const std::regex &what) {
    auto ls = lines(text);
    for (size_t i = 0; i < ls.size(); i++) {
        if (!std::regex_search(ls[i], what)) continue;
        size_t j = i + 1, in = indent(ls[i]);
        while (j < ls.size() && !ls[j].empty() && indent(ls[j]) > in) j++;
        ls.erase(ls.begin() + i, ls.begin() + j);
        break;
    }
    return joined(ls);
}
std::string replace_first(std::string s, const std::string &from, const std::string &to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(Guides, EachLanguageHasOneLikeTheEnglish) {
    auto langs = tags();
    ASSERT_EQ(langs.size(), 10u);
    std::string said;
    EXPECT_EQ(check(RELEASE, langs, &said, QV2_SOURCE_DIR "/launcher/lang"), 0) << said;
}

// The guides give the plates, the screen reader's buttons and the texts they quote in the
// catalogues' words: a text changed in a catalogue and not in its guide is caught, and so
// is a label that a guide leaves in English.
TEST(Guides, QuoteTheCataloguesWords) {
    const auto langs = tags();
    const std::string plate = "msgid \"SELECT FILES\"\nmsgstr \"";
    struct {
        const char *name;
        std::string from, to; // made in each catalogue's copy
        bool english;         // the guide's copy says SELECT FILES for the catalogue's label
    } cases[] = {
        {"the catalogues as they are", "", "", false},
        {"a plate renamed", plate, plate + "X", false},
        {"a spoken name renamed", "msgid \"Play\"\nmsgstr \"", "msgid \"Play\"\nmsgstr \"X", false},
        {"a plate left English in the catalogue", "msgid \"PLAY\"\nmsgstr \"",
         "msgid \"PLAY\"\nmsgstr \"PLAY\"\n#", false},
        {"a failure text reworded", "msgid \"Disc read error.\"\nmsgstr \"",
         "msgid \"Disc read error.\"\nmsgstr \"X", false},
        {"a plate left English in the guide", "", "", true},
    };
    for (auto &c : cases) {
        folder d;
        for (auto &tag : langs) {
            std::string po = tag;
            for (char &ch : po)
                if (ch == '-') ch = '_';
            std::string text = slurp(QV2_SOURCE_DIR "/launcher/lang/" + po + ".po");
            ASSERT_FALSE(text.empty()) << po;
            if (!c.from.empty()) {
                std::string made = replace_first(text, c.from, c.to);
                ASSERT_NE(made, text) << c.name << " in " << po << ".po";
                text = made;
            }
            spit(d.path + "/lang/" + po + ".po", text);
            const std::string name = "README." + tag + ".txt";
            std::string guide = slurp(RELEASE + "/" + name);
            if (c.english) {
                // The catalogue's label, wherever the guide gives it, back in English.
                size_t at = text.find(plate) + plate.size();
                std::string own = text.substr(at, text.find('"', at) - at);
                ASSERT_FALSE(own.empty()) << po;
                std::string made = std::regex_replace(guide, std::regex(own), "SELECT FILES");
                ASSERT_NE(made, guide) << name;
                guide = made;
            }
            spit(d.path + "/" + name, guide);
        }
        spit(d.path + "/README.txt", slurp(RELEASE + "/README.txt"));
        std::string said;
        int st = check(d.path, langs, &said, d.path + "/lang");
        if (c.from.empty() && !c.english) {
            EXPECT_EQ(st, 0) << said;
            continue;
        }
        EXPECT_EQ(st, 1) << c.name << " was not caught";
        for (auto &tag : langs)
            EXPECT_NE(said.find("README." + tag + ".txt: "), std::string::npos)
                << c.name << " in README." << tag << ".txt was not caught:\n"
                << said;
    }
}

// Each fault made in a copy of every language's guide must be refused (and the guides as
// they are, passed). The faults are made from the guides' form and the English guide's
// names, not from any translation's words.
TEST(Guides, CatchesAGuideThatFellBehind) {
    const std::string en = slurp(RELEASE + "/README.txt");
    ASSERT_FALSE(en.empty());
    struct fault {
        const char *name;
        std::function<std::string(const std::string &)> make; // "" removes the guide
    };
    const fault faults[] = {
        {"as shipped", [](const std::string &g) { return g; }},
        {"missing", [](const std::string &) { return std::string(); }},
        {"no byte order mark", [](const std::string &g) { return g.substr(3); }},
        {"LF line ends",
         [](const std::string &g) { return std::regex_replace(g, std::regex("\r\n"), "\n"); }},
        {"a section dropped",
         [](const std::string &g) {
             // The last heading and its underline: its text joins the section before.
             auto ls = lines(g);
             for (size_t i = ls.size() - 1; i > 0; i--)
                 if (underline(ls[i])) {
                     ls.erase(ls.begin() + i - 1, ls.begin() + i + 1);
                     break;
                 }
             return joined(ls);
         }},
        {"a step dropped",
         [](const std::string &g) { return drop_first(g, std::regex("^2\\. ")); }},
        {"a list item dropped",
         [](const std::string &g) { return drop_first(g, std::regex("^ +- ")); }},
        {"a table row dropped",
         [](const std::string &g) { return drop_first(g, std::regex("^  [^ -].*\\S  +\\S")); }},
        {"an explained text dropped",
         [](const std::string &g) {
             // The first text at the margin that has its meaning under it, and that meaning.
             auto ls = lines(g);
             for (size_t i = 1; i < ls.size(); i++) {
                 if (indent(ls[i]) != 4 || ls[i - 1].empty() || indent(ls[i - 1]) != 0) continue;
                 size_t a = i, b = i;
                 while (a > 0 && !ls[a - 1].empty() && indent(ls[a - 1]) == 0) a--;
                 while (b < ls.size() && !ls[b].empty() && indent(ls[b]) == 4) b++;
                 ls.erase(ls.begin() + a, ls.begin() + b + 1);
                 break;
             }
             return joined(ls);
         }},
        {"a file name changed",
         [](const std::string &g) { return replace_first(g, "track03.bin", "track3.bin"); }},
        {"a folder left out",
         [](const std::string &g) {
             return std::regex_replace(g, std::regex("disc_import\\.tmp\\\\"), "disc_import");
         }},
        {"a command changed", // one of the two times the English guide gives it
         [](const std::string &g) {
             return replace_first(g, "chdman createcd", "chdman createhd");
         }},
        {"a number changed", [](const std::string &g) { return replace_first(g, "258", "255"); }},
        {"a line too wide",
         [](const std::string &g) {
             return replace_first(g, "\r\n", std::string(" ") + std::string(80, 'x') + "\r\n");
         }},
        {"a tab", [](const std::string &g) { return replace_first(g, "  ", "\t"); }},
        {"not UTF-8", [](const std::string &g) { return replace_first(g, "\r\n", "\xff\r\n"); }},
    };
    // One folder per fault, with that fault in every language's guide: one run of the check
    // must name each guide.
    const auto langs = tags();
    for (auto &f : faults) {
        folder d;
        spit(d.path + "/README.txt", en);
        const bool shipped = std::string(f.name) == "as shipped";
        for (auto &tag : langs) {
            const std::string name = "README." + tag + ".txt";
            const std::string guide = slurp(RELEASE + "/" + name);
            ASSERT_FALSE(guide.empty()) << name;
            std::string made = f.make(guide);
            if (!shipped && !made.empty()) {
                ASSERT_NE(made, guide) << name << ": the fault '" << f.name << "' changed nothing";
            }
            if (!made.empty()) spit(d.path + "/" + name, made);
        }
        std::string said;
        int st = check(d.path, langs, &said);
        if (shipped) {
            EXPECT_EQ(st, 0) << said;
            continue;
        }
        EXPECT_EQ(st, 1) << f.name << " was not caught";
        for (auto &tag : langs) {
            EXPECT_NE(said.find("README." + tag + ".txt"), std::string::npos)
                << f.name << " in README." << tag << ".txt was not caught:\n"
                << said;
        }
    }
}

} // namespace
