// Resolving an archival .cue sheet of a GD-ROM to its data track and the sector where disc
// address 45000 lies, and the job reading through it.
#include "disc_import/forms/cue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_import/disc.h"
#include "disc_import/job.h"
#include "shell/state.h"
#include "support/discfix.h"

namespace fs = std::filesystem;

namespace {

// These expected texts carry the "ERR:" prefix that resolve() puts before a failure, so a table
// row can hold either a track or a failure in one string. A comparison with the bare message must
// drop those four characters first, as the job test does with substr(4).
const std::string NOHD = "ERR:This .cue has no high-density area (no REM HIGH-DENSITY AREA "
                         "line), so it is not the sheet of a GD-ROM.";
const std::string NODATA = "ERR:This .cue has no data track (MODE1) in its high-density area.";
const std::string NOFILE = "ERR:This .cue names no FILE for its data track.";
const std::string INDEX =
    "ERR:The data track in this .cue has no valid INDEX 01 position (mm:ss:ff).";
// Kept without "ERR:" because resolve() compares it with the raw message, and because the job's
// text continues after it with a line feed and the full path.
const char *MISSING = "The data track file named in this .cue is missing:";

// A Redump sheet: the single-density area's two tracks, then the data track and an audio
// track in the high-density area, every line ending in `eol`.
std::string redump(const std::string &eol = "\r\n", const std::string &index3 = "00:00:00") {
    // The bars stand for line ends and are swapped for `eol` below, so neither a name nor `index3`
    // may contain one. `index3` goes in as plain text, unchecked, which lets the failure rows pass
    // times such as "aa:bb:cc" or an empty string.
    std::string s = "REM SINGLE-DENSITY AREA|FILE \"G (Track 1).bin\" BINARY|  TRACK 01 "
                    "MODE1/2352|    INDEX 01 00:00:00|FILE \"G (Track 2).bin\" BINARY|  TRACK 02 "
                    "AUDIO|    INDEX 00 00:00:00|    INDEX 01 00:02:00|REM HIGH-DENSITY AREA|FILE "
                    "\"G (Track 3).bin\" BINARY|  TRACK 03 MODE1/2352|    INDEX 01 " +
                    index3 +
                    "|FILE \"G (Track 4).bin\" BINARY|  TRACK 04 AUDIO|    INDEX 00 00:00:00|    "
                    "INDEX 01 00:02:00|";
    std::string out;
    for (char c : s) out += c == '|' ? eol : std::string(1, c);
    return out;
}

// Replaces every occurrence of `from`, going left to right. `from` must not be empty: an empty
// string is found at every position, so the loop would not end for a non-empty `to`.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    // The step past the inserted text keeps it from being searched again; without it a `to` that
    // contains `from` would be replaced for ever.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// Resolves a .cue holding `text` beside an existing file `name` (none when empty): the
// track path relative to the .cue's folder and "@" and the first sector, or "ERR:" and
// the failure text.
std::string resolve(const std::string &text, const std::string &name) {
    fx::tmpdir tmp;
    fx::put(tmp / "disc.cue", fx::bytes(text.begin(), text.end()));
    // Ten zero bytes are not even one sector, yet rows with high positions such as 449999 still
    // succeed: resolving needs the file to be there, and does not measure the position against its
    // size.
    if (!name.empty()) fx::put(tmp / name, fx::bytes(10, 0));
    // Room for the longest path accepted, 1023 bytes, and its terminator.
    char track[1024];
    // No sheet can give -7, so a call that succeeds without setting the position shows up as "@-7"
    // in the result.
    int32_t first = -7;
    const char *err = nullptr;
    // The same text read from memory (as an archive's sheet is) names the same track, only
    // without looking for it.
    char spelled[1000];
    int32_t at = -7;
    const char *why = nullptr;
    // The parser gets the text with its length and no callback for the names. Its result is put in
    // the same "name@sector" or "ERR:" form as the one from disk, so that the two can be compared
    // as strings.
    std::string mem =
        lc_cue_parse(text.data(), text.size(), spelled, &at, nullptr, nullptr, &why) == 0
            ? std::string(spelled) + "@" + std::to_string(at)
            : std::string("ERR:") + why;
    if (lc_cue_resolve((tmp / "disc.cue").c_str(), track, &first, &err) != 0) {
        // A missing track file is the one failure the in-memory parser cannot see: there it still
        // returns the name and sector. Every other failure has to read the same from disk and from
        // memory.
        if (strcmp(err, MISSING) != 0) {
            EXPECT_EQ(mem, std::string("ERR:") + err);
        }
        return std::string("ERR:") + err;
    }
    // The resolver returns the track path joined to the sheet's folder. That folder is a new
    // temporary one on each call, so it is checked and cut off here to let the table hold fixed
    // strings.
    std::string t = track, dir = tmp.path + "/";
    EXPECT_EQ(t.compare(0, dir.size(), dir), 0) << t;
    std::string r = t.substr(dir.size()) + "@" + std::to_string(first);
    EXPECT_EQ(mem, r);
    return r;
}

} // namespace

TEST(Cue, Resolves) {
    const std::string T3 = "G (Track 3).bin";
    // Only the keywords are lowered. The file names keep their case because the search is
    // case-sensitive: "TRACK" does not match the "Track" in "G (Track 3).bin", which must still
    // match the file on disk.
    std::string lower = redump();
    for (const char *k : {"REM", "FILE", "TRACK", "INDEX", "BINARY", "HIGH-DENSITY AREA",
                          "SINGLE-DENSITY AREA", "MODE1/2352", "AUDIO"}) {
        std::string l = k;
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        for (char &c : l) c = (char)tolower((unsigned char)c);
        lower = replace_all(lower, k, l);
    }
    // `file` is the name created beside the sheet and `want` is what resolve() returns. The number
    // after "@" is the INDEX 01 time in sectors, 75 to the second: (minutes * 60 + seconds) * 75 +
    // frames. So 00:02:00 gives 150, 1:2:3 gives 62 * 75 + 3 = 4653, 12:34:56 gives 754 * 75 + 56
    // = 56606, and the highest time, 99:59:74, gives 5999 * 75 + 74 = 449999.
    struct {
        const char *what;
        std::string text, file, want;
    } cases[] = {
        {"Redump, CRLF", redump(), T3, T3 + "@0"},
        {"line feeds", redump("\n"), T3, T3 + "@0"},
        {"carriage returns only", redump("\r"), T3, T3 + "@0"},
        {"byte order mark", "\xEF\xBB\xBF" + redump(), T3, T3 + "@0"},
        {"lower-case keywords", lower, T3, T3 + "@0"},
        {"mixed case",
         replace_all(replace_all(redump(), "REM HIGH-DENSITY AREA", "Rem High-Density Area"),
                     "TRACK 03", "Track 03"),
         T3, T3 + "@0"},
        {"INDEX 01 after a pregap",
         replace_all(redump(), "    INDEX 01 00:00:00\r\nFILE \"G (Track 4)",
                     "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\nFILE \"G (Track 4)"),
         T3, T3 + "@150"},
        {"INDEX 01 anywhere", redump("\r\n", "01:00:05"), T3, T3 + "@4505"},
        {"INDEX 01 at the highest time", redump("\r\n", "99:59:74"), T3, T3 + "@449999"},
        {"single digits", redump("\r\n", "1:2:3"), T3, T3 + "@4653"},
        {"extra spaces and tabs",
         replace_all(
             replace_all(redump(), "REM HIGH-DENSITY AREA", " REM \t HIGH-DENSITY   AREA  "),
             "  TRACK 03 MODE1/2352", "\tTRACK\t03\tMODE1/2352\t"),
         T3, T3 + "@0"},
        {"other REM lines", "REM GENRE Game\r\nREM COMMENT \"x\"\r\n" + redump(), T3, T3 + "@0"},
        {"unquoted name",
         "REM HIGH-DENSITY AREA\nFILE track03.bin BINARY\nTRACK 03 MODE1/2352\nINDEX 01 00:00:00\n",
         "track03.bin", "track03.bin@0"},
        {"closing quote missing",
         "REM HIGH-DENSITY AREA\nFILE \"my track.bin\nTRACK 03 MODE1/2352\nINDEX 01 00:00:00\n",
         "my track.bin", "my track.bin@0"},
        {"UTF-8 name",
         replace_all(redump(), "G (Track 3)", "Quorvantel 2 (\xE6\x97\xA5\xE6\x9C\xAC) (Track 3)"),
         "Quorvantel 2 (\xE6\x97\xA5\xE6\x9C\xAC) (Track 3).bin",
         "Quorvantel 2 (\xE6\x97\xA5\xE6\x9C\xAC) (Track 3).bin@0"},
        {"name in a subfolder",
         replace_all(redump(), "\"G (Track 3).bin\"", "\"bin/G (Track 3).bin\""), "bin/" + T3,
         "bin/" + T3 + "@0"},
        {"MODE1/2048", replace_all(redump(), "TRACK 03 MODE1/2352", "TRACK 03 MODE1/2048"), T3,
         T3 + "@0"},
        {"audio first in the high-density area",
         "REM HIGH-DENSITY AREA\nFILE \"a.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nFILE "
         "\"d.bin\" BINARY\nTRACK 04 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:03:00\n",
         "d.bin", "d.bin@225"},
        {"first of two data tracks",
         redump() + "FILE \"G (Track 5).bin\" BINARY\r\n  TRACK 05 MODE1/2352\r\n    INDEX 01 "
                    "00:00:00\r\n",
         T3, T3 + "@0"},
        {"tracks sharing one file",
         "FILE \"all.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX "
         "01 00:04:00\nREM HIGH-DENSITY AREA\nTRACK 03 MODE1/2352\nINDEX 01 12:34:56\n",
         "all.bin", "all.bin@56606"},
        {"INDEX 00 and 02 around INDEX 01",
         replace_all(redump(), "    INDEX 01 00:00:00\r\nFILE \"G (Track 4)",
                     "    INDEX 00 00:00:00\r\n    INDEX 01 00:01:00\r\n    INDEX 02 "
                     "00:09:00\r\nFILE \"G (Track 4)"),
         T3, T3 + "@75"},
        {"no final line end",
         "REM HIGH-DENSITY AREA\nFILE d.bin BINARY\nTRACK 03 MODE1/2352\nINDEX 01 00:00:10",
         "d.bin", "d.bin@10"},
        // Failures.
        {"plain CD sheet", "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         "cd.bin", NOHD},
        {"empty file", "", "", NOHD},
        {"a .gdi given as a .cue", "3\n1 0 4 2352 track01.bin 0\n3 45000 4 2352 track03.bin 0\n",
         "", NOHD},
        {"high-density area of audio only",
         "REM HIGH-DENSITY AREA\nFILE a.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n", "a.bin",
         NODATA},
        {"data only in the single-density area",
         replace_all(redump(), "TRACK 03 MODE1/2352", "TRACK 03 AUDIO"), T3, NODATA},
        {"mode 2 data track", replace_all(redump(), "TRACK 03 MODE1/2352", "TRACK 03 MODE2/2352"),
         T3, NODATA},
        {"high-density area left before its data",
         "REM HIGH-DENSITY AREA\nREM SINGLE-DENSITY AREA\nFILE d.bin BINARY\nTRACK 03 "
         "MODE1/2352\nINDEX 01 00:00:00\n",
         "d.bin", NODATA},
        {"no FILE before the data track",
         "REM HIGH-DENSITY AREA\nTRACK 03 MODE1/2352\nINDEX 01 00:00:00\n", "", NOFILE},
        {"empty FILE name",
         "REM HIGH-DENSITY AREA\nFILE \"\" BINARY\nTRACK 03 MODE1/2352\nINDEX 01 00:00:00\n", "",
         NOFILE},
        {"no INDEX 01 before the next track",
         replace_all(redump(), "    INDEX 01 00:00:00\r\nFILE \"G (Track 4)",
                     "    INDEX 00 00:00:00\r\nFILE \"G (Track 4)"),
         T3, INDEX},
        {"no INDEX 01 before the next TRACK line",
         "REM HIGH-DENSITY AREA\nFILE d.bin BINARY\nTRACK 03 MODE1/2352\nTRACK 04 AUDIO\nINDEX 01 "
         "00:00:00\n",
         "d.bin", INDEX},
        {"no INDEX 01 at the end",
         "REM HIGH-DENSITY AREA\nFILE d.bin BINARY\nTRACK 03 MODE1/2352\n", "d.bin", INDEX},
        {"letters for a time", redump("\r\n", "aa:bb:cc"), T3, INDEX},
        {"60 seconds", redump("\r\n", "00:60:00"), T3, INDEX},
        {"75 frames", redump("\r\n", "00:00:75"), T3, INDEX},
        {"100 minutes", redump("\r\n", "100:00:00"), T3, INDEX},
        {"a huge number", redump("\r\n", "99999999999999999999:00:00"), T3, INDEX},
        {"two parts", redump("\r\n", "00:00"), T3, INDEX},
        {"four parts", redump("\r\n", "00:00:00:00"), T3, INDEX},
        {"a sign", redump("\r\n", "-1:00:00"), T3, INDEX},
        {"no time", redump("\r\n", ""), T3, INDEX},
        {"an index number of letters",
         replace_all(redump(), "INDEX 01 00:00:00\r\nFILE \"G (Track 4)",
                     "INDEX x1 00:00:00\r\nFILE \"G (Track 4)"),
         T3, INDEX},
        {"a huge index number",
         replace_all(redump(), "INDEX 01 00:00:00\r\nFILE \"G (Track 4)",
                     "INDEX 99999999999999999999999 00:00:00\r\nFILE \"G (Track 4)"),
         T3, INDEX},
        {"the data track file missing", redump(), "", std::string("ERR:") + MISSING},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; `what` tells
    // which row it was.
    for (auto &c : cases) EXPECT_EQ(resolve(c.text, c.file), c.want) << c.what;
}

TEST(Cue, LongLinesArriveInPiecesAndLongNamesAreRefused) {
    // A 1300-byte comment: its first 1199 bytes are one line, the rest another, which here
    // happens to be the FILE line.
    std::string text = "REM HIGH-DENSITY AREA\nREM " + std::string(1195, 'x') +
                       "FILE tail.bin BINARY\nTRACK 03 MODE1/2352\nINDEX 01 00:00:01\n";
    // "REM " and 1195 letters make exactly 1199 bytes, so the second piece starts at the F of
    // FILE. With one letter fewer it would start at "ILE" and the sheet would have no FILE line.
    // The 1 is the time 00:00:01, one frame.
    EXPECT_EQ(resolve(text, "tail.bin"), "tail.bin@1");

    // A name longer than 999 bytes is refused, never cut.
    fx::tmpdir tmp;
    // With its keyword and quotes the FILE line is 1114 bytes, still under the 1199 of one piece.
    // The line therefore arrives whole, and it is the length of the name alone that is refused.
    std::string name(1100, 'n');
    std::string t = "REM HIGH-DENSITY AREA\nFILE \"" + name +
                    "\" BINARY\nTRACK 03 MODE1/2352\n"
                    "INDEX 01 00:00:00\n";
    fx::put(tmp / "x.cue", fx::bytes(t.begin(), t.end()));
    char track[1024];
    int32_t first = 0;
    const char *err = nullptr;
    EXPECT_EQ(lc_cue_resolve((tmp / "x.cue").c_str(), track, &first, &err), -1);
    EXPECT_STREQ(err, "The file name of the data track in this .cue is too long (over 999 bytes).");
    // The buffer was never set here, so the empty string must come from the failing call itself. A
    // caller can count on finding no partial name in it.
    EXPECT_STREQ(track, "");
}

TEST(Cue, FolderAndFailures) {
    fx::tmpdir tmp;
    std::string text = redump();
    // A folder with a space and a two-byte UTF-8 letter, and an upper-case extension: the folder
    // part must reach the track path byte for byte.
    fx::put(tmp / "a b/\xC3\xBC/Game.CUE", fx::bytes(text.begin(), text.end()));
    fx::put(tmp / "a b/\xC3\xBC/G (Track 3).bin", fx::bytes(5, 1));
    char track[1024];
    int32_t first = -1;
    const char *err = nullptr;
    ASSERT_EQ(lc_cue_resolve((tmp / "a b/\xC3\xBC/Game.CUE").c_str(), track, &first, &err), 0)
        << err;
    EXPECT_EQ(std::string(track), tmp / "a b/\xC3\xBC/G (Track 3).bin");
    EXPECT_EQ(first, 0);

    EXPECT_EQ(lc_cue_resolve((tmp / "missing.cue").c_str(), track, &first, &err), -1);
    EXPECT_STREQ(err, "Could not open the .cue file.");
    // The buffer still held the path from the successful call above, so this shows that a sheet
    // that cannot be opened also clears it, and no old path is left to be used by mistake.
    EXPECT_STREQ(track, "");

    // A joined path over 1023 bytes is refused, never cut, as for a .gdi.
    std::string deep = tmp.path + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                       std::string(200, 'f');
    // 900 bytes pass the 999-byte limit for a name, but the three 200-byte folders bring the
    // joined path to more than 1500. Only the path limit can refuse it. The sheet's own path stays
    // short enough to be opened.
    std::string name(900, 'n');
    std::string t2 = "REM HIGH-DENSITY AREA\nFILE " + name +
                     " BINARY\nTRACK 3 MODE1/2352\n"
                     "INDEX 1 0:0:0\n";
    fx::put(deep + "/x.cue", fx::bytes(t2.begin(), t2.end()));
    // The track file is never created, so getting the length message instead of the missing-file
    // one shows that the length is checked before the file is looked for.
    EXPECT_EQ(lc_cue_resolve((deep + "/x.cue").c_str(), track, &first, &err), -1);
    EXPECT_STREQ(err, "The path of the data track named in this .cue is too long (over 1023 bytes "
                      "as UTF-8): move the set to a shorter path.");
    EXPECT_STREQ(track, "");
}

// The kind is decided by the last four characters, in either case. None of these paths exists, so
// the name alone must be enough. The dot is part of the ending: ".cue" passes and "cue" does not.
TEST(Cue, Kind) {
    EXPECT_TRUE(is_cue("disc.cue"));
    EXPECT_TRUE(is_cue("C:\\x\\GAME (USA).CUE"));
    EXPECT_TRUE(is_cue("a.CuE"));
    EXPECT_TRUE(is_cue(".cue"));
    EXPECT_FALSE(is_cue("cue"));
    EXPECT_FALSE(is_cue("disc.cue.bak"));
    EXPECT_FALSE(is_cue("disc.gdi"));
    EXPECT_FALSE(is_cue(""));
}

// Sector k of the track file is LBA 45000 - first + k, in both sector formats.
TEST(Cue, SectorsFromTheIndex01Position) {
    fx::tmpdir tmp;
    fx::disc d;
    while (d.d.size() < 40 * 2048) d.add(fx::bytes(2048, 0xEE));
    // Each sector from 17 on is stamped with its own disc address, so a read can prove which
    // sector it got. Sector 16 is left alone because the volume descriptor checked below is there.
    for (uint32_t i = 17; i < 40; i++) {
        uint32_t lba = 45000 + i;
        memcpy(&d.d[i * 2048], &lba, 4);
    }
    // 150 sectors of pregap filled with 0x11, a value that tells them apart from the disc's own
    // data. With the 40 sectors of the disc the track file has 190, numbered 0 to 189.
    fx::bytes pre(150 * 2048, 0x11);
    fx::bytes user = pre;
    user.insert(user.end(), d.d.begin(), d.d.end());
    fx::put(tmp / "u.bin", user);
    // The same user data wrapped into 2352-byte sectors, so both files must give identical results
    // for the same addresses.
    fx::put(tmp / "r.bin", fx::to_raw(user));
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "2048");
        lc_disc t{};
        t.fp = fopen((tmp / (raw ? "r.bin" : "u.bin")).c_str(), "rb");
        ASSERT_NE(t.fp, nullptr);
        // This has to be set before the probe, which looks for the volume descriptor at disc
        // sector 16: here that is file sector 150 + 16 = 166. With 0 it would look inside the
        // pregap.
        t.first = 150;
        unsigned char pvd[2048], buf[3 * 2048];
        ASSERT_EQ(lc_probe(&t, pvd), 0);
        // The probe works out the sector size from the file and stores it in the struct, where the
        // reads below depend on it.
        EXPECT_EQ(t.secsz, raw ? 2352 : 2048);
        EXPECT_EQ(memcmp(pvd + 1, "CD001", 5), 0);
        // Address 45037 is file sector 150 + 37 = 187, so these are the last three sectors, 187 to
        // 189. The read must return 2048 bytes a sector, without raw headers, for the stamps to be
        // found at multiples of 2048.
        ASSERT_EQ(lc_sec(&t, 45037, 3, buf), 0);
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t v;
            memcpy(&v, buf + i * 2048, 4);
            EXPECT_EQ(v, 45037 + i);
        }
        // The pregap lies below 45000; past the end nothing.
        ASSERT_EQ(lc_sec(&t, 44999, 1, buf), 0);
        // 44999 is file sector 149, the last one of the pregap: addresses below 45000 can be read
        // as long as the file holds them.
        EXPECT_EQ(buf[0], 0x11);
        // 44849 would be file sector -1, one before the start of the file; 44850 is the lowest
        // address it holds. The unsigned subtraction must not wrap round into a valid offset.
        EXPECT_EQ(lc_sec(&t, 44849, 1, buf), -1);
        // 45040 would be file sector 190, one past the last.
        EXPECT_EQ(lc_sec(&t, 45040, 1, buf), -1);
        fclose(t.fp);
    }
}

TEST(Cue, JobReadsThroughTheSheet) {
    fx::tmpdir tmp;
    // A disc whose data track file starts 75 sectors before INDEX 01.
    fx::disc d;
    // The directory entry says the file starts at 45030, so the padding below must end at exactly
    // 30 sectors for the boot file to be added at that place. The size in the entry must be that
    // of fx::boot_file(), since the extracted file is compared whole.
    d.root(d.add(fx::dir_extent({fx::rec("1ST_READ.BIN;1", 45030, 262267, false)})), 2048);
    while (d.d.size() < 30 * 2048) d.add(fx::bytes(2048, 0));
    d.add(fx::boot_file());
    // 75 sectors are one second, which matches INDEX 01 at 00:01:00 in the sheet. If the job
    // ignored that position, every read would land 75 sectors too early and start in these zeros.
    fx::bytes track(75 * 2048, 0);
    track.insert(track.end(), d.d.begin(), d.d.end());
    fx::put(tmp / "set/Q (Track 3).bin", fx::to_raw(track));
    std::string sheet = "REM HIGH-DENSITY AREA\r\nFILE \"Q (Track 3).bin\" BINARY\r\n  TRACK 03 "
                        "MODE1/2352\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:01:00\r\n";
    fx::put(tmp / "set/Q.cue", fx::bytes(sheet.begin(), sheet.end()));
    // Only "out" is made in advance. The failing jobs further down write to "o2", which is not
    // created, so its absence can be checked at the end.
    fs::create_directories(tmp / "out");
    ASSERT_EQ(fx::run_job(tmp / "set/Q.cue", tmp / "out/disc", tmp / "out/list.txt"), 3)
        << g_core.msg;
    EXPECT_EQ(fx::get(tmp / "out/disc/1ST_READ.BIN"), fx::boot_file());
    fx::bytes ip = fx::get(tmp / "out/disc/IP.BIN");
    // 32768 bytes are the first 16 sectors counted from INDEX 01, not from the start of the track
    // file.
    EXPECT_EQ(ip, fx::bytes(d.d.begin(), d.d.begin() + 32768));

    // The sheet's own failures reach the job's text; a missing file is named below it.
    fx::put(tmp / "set/Q.cue", fx::bytes(sheet.begin() + 23, sheet.end()));
    EXPECT_EQ(fx::run_job(tmp / "set/Q.cue", tmp / "o2/disc", tmp / "o2/list.txt"), -1);
    EXPECT_EQ(std::string(g_core.msg), NOHD.substr(4));
    // Only the name in the sheet changes; the real track file stays in the folder under its old
    // name and must not be picked up in its place.
    std::string gone = replace_all(sheet, "Q (Track 3)", "Gone");
    fx::put(tmp / "set/Q.cue", fx::bytes(gone.begin(), gone.end()));
    EXPECT_EQ(fx::run_job(tmp / "set/Q.cue", tmp / "o2/disc", tmp / "o2/list.txt"), -1);
    // The division binds tighter than the additions, so the full path is built first and then
    // joined to the text.
    EXPECT_EQ(std::string(g_core.msg), std::string(MISSING) + "\n" + tmp / "set/Gone.bin");
    EXPECT_EQ(fx::run_job(tmp / "set/none.cue", tmp / "o2/disc", tmp / "o2/list.txt"), -1);
    EXPECT_STREQ(g_core.msg, "Could not open the .cue file.");
    // A job that fails on its sheet must do so before it creates any output folder.
    EXPECT_FALSE(fx::exists(tmp / "o2"));
}

// A sheet in memory names every FILE, those after the data track too, as it spells them.
TEST(Cue, ParseNamesEveryFile) {
    std::vector<std::string> got;
    // Room for the longest name accepted, 999 bytes, and its terminator.
    char name[1000];
    int32_t first = -1;
    const char *err = nullptr;
    // The byte order mark comes before the first line and must not end up in a name or hide a
    // keyword.
    std::string text = "\xEF\xBB\xBF" + redump("\r\n", "00:02:00");
    ASSERT_EQ(lc_cue_parse(
                  text.data(), text.size(), name, &first,
                  [](void *ctx, const char *n) { ((std::vector<std::string> *)ctx)->push_back(n); },
                  &got, &err),
              0)
        << err;
    EXPECT_STREQ(name, "G (Track 3).bin");
    EXPECT_EQ(first, 150);
    // The names come in sheet order and from both areas, without quotes. Track 4 is in the list,
    // so the parser must read on to the end after it has found the data track and its INDEX 01.
    EXPECT_EQ(got, (std::vector<std::string>{"G (Track 1).bin", "G (Track 2).bin",
                                             "G (Track 3).bin", "G (Track 4).bin"}));
    // A sheet that is no GD-ROM's names no data track, whatever files it lists.
    got.clear();
    std::string cd = "FILE \"a.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    EXPECT_EQ(lc_cue_parse(cd.data(), cd.size(), name, &first, nullptr, nullptr, &err), -1);
    // The sheet has a valid MODE1 track with an INDEX 01, so the missing high-density line alone
    // makes it fail.
    EXPECT_EQ(std::string("ERR:") + err, NOHD);
}
