// launcher.ini: reading from exact bytes, writing, and the start-up test of the saved state.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/lang.h"
#include "shell/ini.h"
#include "shell/state.h"
#include "support/discimg.h"
#include "support/exedir.h"

namespace {

// One text for ini_read with the return value and the track it must give. The track is checked for
// refused texts too, as it is filled in whether or not ok=1 was found.
struct ini_case {
    const char *name;
    std::string text;
    int ok;
    std::string track;
};

// Reads `text` through a real stream, as the launcher reads the file.
int read_text(const std::string &text, char *track) {
    // tmpfile opens the stream in binary mode, so the CR and LF bytes of a case arrive as written.
    FILE *fp = tmpfile();
    fwrite(text.data(), 1, text.size(), fp);
    // A stream must be repositioned between writing and reading; this also goes back to the first
    // byte.
    rewind(fp);
    int ok = ini_read(fp, track);
    fclose(fp);
    return ok;
}

// The track buffer has 1024 bytes, so 1023 characters and the terminator just fit. In "piece does
// not match", "track=" and 1193 letters make 6 + 1193 = 1199 bytes, so "ok=1" starts exactly at
// the second piece and would count if pieces were taken for lines. An overlong track also clears
// an earlier good one.
TEST(Ini, ReadCases) {
    const std::string longv(1500, 'a');
    const ini_case cases[] = {
        {"lf", "ok=1\ntrack=D:/d/track03.bin\n", 1, "D:/d/track03.bin"},
        {"crlf", "ok=1\r\ntrack=D:/d/track03.bin\r\n", 1, "D:/d/track03.bin"},
        {"mixed cr lf at end", "ok=1\r\r\n\ntrack=x\n\r\r", 1, "x"},
        {"no final newline", "ok=1\ntrack=x", 1, "x"},
        {"ok after track", "track=x\nok=1\n", 1, "x"},
        {"wrong case", "OK=1\ntrack=x\n", 0, "x"},
        {"space after", "ok=1 \ntrack=x\n", 0, "x"},
        {"space before", " ok=1\ntrack=x\n", 0, "x"},
        {"bom", "\xEF\xBB\xBFok=1\ntrack=x\n", 0, "x"},
        {"ok=10", "ok=10\ntrack=x\n", 0, "x"},
        {"last track wins", "ok=1\ntrack=first\ntrack=second\n", 1, "second"},
        {"empty value", "ok=1\ntrack=\n", 1, ""},
        {"track with spaces kept", "ok=1\ntrack= a b \n", 1, " a b "},
        {"Track= does not match", "ok=1\nTrack=x\n", 1, ""},
        {"ok stays set", "ok=1\nok=0\ntrack=x\n", 1, "x"},
        {"empty file", "", 0, ""},
        // A track longer than 1023 bytes is no track: cut, it would name another file.
        {"longest track", "ok=1\ntrack=" + std::string(1023, 'a') + "\n", 1,
         std::string(1023, 'a')},
        {"track one byte longer", "ok=1\ntrack=" + std::string(1024, 'a') + "\n", 1, ""},
        {"long track line", "ok=1\ntrack=" + longv + "\n", 1, ""},
        {"long track line after a good one", "ok=1\ntrack=x\ntrack=" + longv + "\n", 1, ""},
        // The rest of a long line (1199 bytes per piece) is no line of its own.
        {"piece does not match", "track=" + std::string(1193, 'b') + "ok=1\n", 0, ""},
        {"piece does not replace track",
         "ok=1\ntrack=x\n" + std::string(1199, 'c') + "track=tail\n", 1, "x"},
        {"line after a long one", "ok=1\n" + longv + "\ntrack=next\n", 1, "next"},
    };
    for (const ini_case &c : cases) {
        char track[1024];
        // Leaves no terminator in the buffer, so ini_read has to write one itself, even for an
        // empty file.
        memset(track, 'Z', sizeof track);
        EXPECT_EQ(read_text(c.text, track), c.ok) << c.name;
        EXPECT_EQ(std::string(track), c.track) << c.name;
    }
}

// The player's language: the last whole "lang=" line, its value as it stands (lang.h
// judges it), nothing when it would be cut.
TEST(Ini, ReadLangCases) {
    const struct {
        const char *name;
        std::string text;
        std::string want;
    } cases[] = {
        {"alone", "lang=pt-BR\n", "pt-BR"},
        {"with the record", "ok=1\ntrack=x\nlang=ja\n", "ja"},
        {"crlf", "lang=ru\r\n", "ru"},
        {"last wins", "lang=de\nlang=fr\n", "fr"},
        {"none", "ok=1\ntrack=x\n", ""},
        {"empty value", "lang=\n", ""},
        {"spaces kept", "lang= de \n", " de "},
        {"Lang= does not match", "Lang=de\n", ""},
        {"longest that fits", "lang=" + std::string(36, 'a') + "\n", std::string(36, 'a')},
        {"one byte longer: none", "lang=" + std::string(37, 'a') + "\n", ""},
        {"a piece of a long line is no line", "track=" + std::string(1193, 'b') + "lang=ko\n", ""},
    };
    for (const auto &c : cases) {
        FILE *fp = tmpfile();
        fwrite(c.text.data(), 1, c.text.size(), fp);
        rewind(fp);
        char out[37];
        memset(out, 'Z', sizeof out);
        ini_read_lang(fp, out, sizeof out);
        fclose(fp);
        EXPECT_EQ(std::string(out), c.want) << c.name;
    }
}

class IniDir : public fx::TempExedir {
  protected:
    std::string boot() const {
        fx::bytes b = fx::boot_file();
        return std::string(b.begin(), b.end());
    }
    // A finished extraction as the job leaves it: the release's boot file, the 32 KiB
    // system area, another file in a folder, and the listing that names both files.
    void disc() {
        mkdir((dir + "/disc").c_str(), 0755);
        mkdir((dir + "/disc/DATA").c_str(), 0755);
        mkdir((dir + "/out").c_str(), 0755);
        put("disc/1ST_READ.BIN", boot());
        put("disc/IP.BIN", std::string(32768, 'i'));
        put("disc/DATA/A FILE.BIN", std::string(5000, 'a'));
        put("track03.bin", "track");
        char list[200];
        snprintf(list, sizeof list,
                 "VOLUME QUORVANTEL_2 | created 2001\n%7u %10zu 1ST_READ.BIN\n%7u %10u DATA/A "
                 "FILE.BIN\n",
                 45100u, boot().size(), 45900u, 5000u);
        put("out/disc_filelist.txt", list);
    }
};

TEST_F(IniDir, SaveWritesTwoLinesExactly) {
    snprintf(g_track, sizeof g_track, "%s", "C:/dumps/my disc/track03.bin");
    save_ini();
    std::string s = get("launcher.ini");
    EXPECT_EQ(s, "ok=1\ntrack=C:/dumps/my disc/track03.bin\n");
    // The 12 bytes around the track are "ok=1" and its newline (5), "track=" (6) and the last
    // newline (1); a carriage return would make it more.
    EXPECT_EQ(s.size(), 12 + strlen(g_track));
    char back[1024];
    EXPECT_EQ(ini_load((dir + "/launcher.ini").c_str(), back), 1);
    EXPECT_STREQ(back, g_track);
}

TEST_F(IniDir, SaveReplacesOldContent) {
    // Far longer than the 13 bytes written next, so a save that did not truncate the file would
    // leave a tail of x.
    put("launcher.ini", std::string(5000, 'x'));
    snprintf(g_track, sizeof g_track, "%s", "t");
    save_ini();
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=t\n");
}

TEST_F(IniDir, SaveIntoMissingFolderIsSilent) {
    // The parent folders do not exist and save_ini must not create them. The path ends in a slash,
    // as the file name is expected directly below it.
    snprintf(g_exedir, sizeof g_exedir, "%s/no/such/", dir.c_str());
    snprintf(g_track, sizeof g_track, "%s", "t");
    save_ini();
    EXPECT_EQ(get("no/such/launcher.ini"), "<missing>");
}

// The choice of language keeps the extraction's record as it is, and the record keeps the
// choice: the job withdraws the record (the file emptied or gone) and save_ini writes it
// again, each without the other being lost.
TEST_F(IniDir, LanguageAndRecordKeepEachOther) {
    std::string ini = dir + "/launcher.ini";
    // No file: the choice alone, which claims no extraction.
    EXPECT_EQ(ini_save_lang(ini.c_str(), "ru"), 0);
    EXPECT_EQ(get("launcher.ini"), "lang=ru\n");
    char track[1024];
    EXPECT_EQ(ini_load(ini.c_str(), track), 0);
    // A record (with an archive's stamp, a stray line, CRLF) and a choice that changes.
    put("launcher.ini", "ok=1\r\ntrack=D:/a b/x.7z\r\nstamp=12 34\r\nother=1\r\nlang=ru\r\n");
    EXPECT_EQ(ini_save_lang(ini.c_str(), "pt-BR"), 0);
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=D:/a b/x.7z\nstamp=12 34\nlang=pt-BR\n");
    EXPECT_EQ(ini_load(ini.c_str(), track), 1);
    EXPECT_STREQ(track, "D:/a b/x.7z");
    char lang[40];
    EXPECT_EQ(ini_load_lang(ini.c_str(), lang, sizeof lang), 0);
    EXPECT_STREQ(lang, "pt-BR");
    // A last line without its line end is a whole line too.
    put("launcher.ini", "ok=1\ntrack=D:/a b/x.7z\nstamp=12 34");
    EXPECT_EQ(ini_save_lang(ini.c_str(), "pt-BR"), 0);
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=D:/a b/x.7z\nstamp=12 34\nlang=pt-BR\n");
    // An empty tag takes the line away.
    EXPECT_EQ(ini_save_lang(ini.c_str(), ""), 0);
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=D:/a b/x.7z\nstamp=12 34\n");
    // save_ini writes the choice after the record, only when the player made one.
    snprintf(g_track, sizeof g_track, "%s", "t");
    g_lang_chosen = false;
    save_ini();
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=t\n");
    g_lang_chosen = true;
    g_lang = lang_saved("ja");
    save_ini();
    EXPECT_EQ(get("launcher.ini"), "ok=1\ntrack=t\nlang=ja\n");
    // The record withdrawn (emptied, as where it cannot be deleted), the choice written
    // again after the job: it claims no extraction.
    put("launcher.ini", "");
    save_lang();
    EXPECT_EQ(get("launcher.ini"), "lang=ja\n");
    g_lang_chosen = false;
    g_lang = LANG_EN;
}

// -1 tells a file that cannot be opened from one that was read without ok=1, which gives 0. Only
// the first leaves the caller's track alone; reading an empty file sets it to "".
TEST_F(IniDir, LoadMissingFileLeavesTrack) {
    char track[1024] = "kept";
    EXPECT_EQ(ini_load((dir + "/launcher.ini").c_str(), track), -1);
    EXPECT_STREQ(track, "kept");
}

// The boot file changed in place, its size kept: only its digest tells.
TEST_F(IniDir, ChangedBootFileOfTheSameSize) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the release's boot file is not at hand";
    disc();
    std::string b = boot();
    b[b.size() / 2] ^= 1;
    put("disc/1ST_READ.BIN", b);
    put("launcher.ini", "ok=1\ntrack=" + dir + "/track03.bin\n");
    EXPECT_EQ(ini_usable(), 0);
    put("disc/1ST_READ.BIN", boot());
    EXPECT_EQ(ini_usable(), 1);
}

TEST_F(IniDir, UsableStates) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the release's boot file is not at hand";
    const std::string track = dir + "/track03.bin";
    struct {
        const char *name;
        std::string ini; // empty: no launcher.ini
        const char *remove;
        int usable;
        std::string track;
        const char *file = nullptr; // written with `bytes` after the good extraction
        std::string bytes = "";
    } cases[] = {
        {"complete", "ok=1\ntrack=" + track + "\n", nullptr, 1, track},
        {"crlf", "ok=1\r\ntrack=" + track + "\r\n", nullptr, 1, track},
        {"no ini", "", nullptr, 0, ""},
        {"wrong case", "Ok=1\ntrack=" + track + "\n", nullptr, 0, track},
        {"empty track", "ok=1\ntrack=\n", nullptr, 0, ""},
        {"track file missing", "ok=1\ntrack=" + dir + "/gone.bin\n", nullptr, 0, dir + "/gone.bin"},
        {"boot file missing", "ok=1\ntrack=" + track + "\n", "disc/1ST_READ.BIN", 0, track},
        {"ip missing", "ok=1\ntrack=" + track + "\n", "disc/IP.BIN", 0, track},
        {"listing missing", "ok=1\ntrack=" + track + "\n", "out/disc_filelist.txt", 0, track},
        {"listed file missing", "ok=1\ntrack=" + track + "\n", "disc/DATA/A FILE.BIN", 0, track},
        {"13-byte boot file", "ok=1\ntrack=" + track + "\n", nullptr, 0, track, "disc/1ST_READ.BIN",
         "13 bytes long"},
        {"1-byte system area", "ok=1\ntrack=" + track + "\n", nullptr, 0, track, "disc/IP.BIN",
         "i"},
        {"system area too long", "ok=1\ntrack=" + track + "\n", nullptr, 0, track, "disc/IP.BIN",
         std::string(32769, 'i')},
        {"file of another size", "ok=1\ntrack=" + track + "\n", nullptr, 0, track,
         "disc/DATA/A FILE.BIN", std::string(4999, 'a')},
        {"same-size file changed", "ok=1\ntrack=" + track + "\n", nullptr, 1, track,
         "disc/DATA/A FILE.BIN", std::string(5000, 'b')},
        {"listing cut in a line", "ok=1\ntrack=" + track + "\n", nullptr, 0, track,
         "out/disc_filelist.txt", "VOLUME QUORVANTEL_2 | created 2001\n  45100"},
        {"listing without its head", "ok=1\ntrack=" + track + "\n", nullptr, 0, track,
         "out/disc_filelist.txt", ""},
    };
    for (auto &c : cases) {
        disc();
        if (!c.ini.empty())
            put("launcher.ini", c.ini);
        else
            unlink((dir + "/launcher.ini").c_str());
        if (c.remove) unlink((dir + "/" + c.remove).c_str());
        if (c.file) put(c.file, c.bytes);
        g_track[0] = 0;
        EXPECT_EQ(ini_usable(), c.usable) << c.name;
        EXPECT_EQ(std::string(g_track), c.track) << c.name;
    }
}

} // namespace
