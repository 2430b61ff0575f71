// The marker table of build.log, the compile lines and the percentage that only grows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "build_play/logscan.h"
#include "shell/state.h"
#include "support/exedir.h"

namespace {

// Ends each given line with CR LF, the last one too, so text appended afterwards, such as the
// output of compiles(), starts on a line of its own.
std::string lines(std::initializer_list<const char *> ls) {
    std::string s;
    for (const char *l : ls) s += std::string(l) + "\r\n";
    return s;
}

// Makes n distinct compile lines, f0.c up to f(n-1).c. The first one counts only if the text
// before it ends in a line feed, because a compile line at the very start of a log is not counted;
// the callers therefore put head or lines() in front.
std::string compiles(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "compilando f" + std::to_string(i) + ".c\r\n";
    return s;
}

// One log text and the scan result expected for it. Rows 3 and 6 share the label "PREPARING
// TOOLS...", so the label alone would not tell them apart; row and base do.
struct scan_case {
    const char *what;
    std::string log;
    int row;
    const char *label;
    int base;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const scan_case &c, std::ostream *os) {
    *os << c.what;
}

class ScanTable : public ::testing::TestWithParam<scan_case> {};

// The checks are EXPECTs, so a wrong row still lets label and base be compared and reported for
// the same case.
TEST_P(ScanTable, LabelAndBase) {
    const scan_case &c = GetParam();
    log_step s = scan_log(c.log.c_str());
    EXPECT_EQ(s.row, c.row) << c.what;
    EXPECT_STREQ(s.label, c.label) << c.what;
    EXPECT_EQ(s.base, c.base) << c.what;
}

// A first line without a marker. Its line end is what lets a compile line placed directly after it
// count.
const std::string head = "build start\r\n";

// The marker whose first occurrence lies furthest into the log decides the row, not the highest
// row number: with "[3/5]", "[4/5]", "[3/5] again" the answer is row 9. In row 10 the base is 30 +
// 65 * n / 14 in whole numbers for n compile lines, capped at 95: 7 lines give 30 + 32 = 62, 13
// give 90, 14 and 40 both give 95. Test names are built from the index because the `what` texts
// hold spaces and punctuation that GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanTable,
    ::testing::Values(
        scan_case{"empty log", "", 0, "STARTING...", 2},
        scan_case{"no marker", "hello\r\nworld\r\n", 0, "STARTING...", 2},
        scan_case{"row 1", head + "[1/3] Gerando codigo\r\n", 1, "ANALYZING GAME CODE...", 3},
        scan_case{"row 2", head + "[toolchain] Baixando o Python 3.12\r\n", 2,
                  "DOWNLOADING PYTHON (first time only)...", 4},
        scan_case{"row 3", "x [toolchain] Python pronto", 3, "PREPARING TOOLS...", 8},
        scan_case{"row 4", "[toolchain] Baixando o compilador", 4,
                  "DOWNLOADING COMPILER (first time only)...", 9},
        scan_case{"row 5", "[toolchain] Extraindo zip", 5, "UNPACKING COMPILER...", 14},
        scan_case{"row 6", "[toolchain] Compilador pronto", 6, "PREPARING TOOLS...", 16},
        scan_case{"row 7", "[2/5] Mapeando", 7, "MAPPING FUNCTIONS...", 18},
        scan_case{"row 8", "[3/5]", 8, "TRANSLATING CODE...", 22},
        scan_case{"row 9", "[4/5]", 9, "PREPARING TO COMPILE...", 28},
        scan_case{"row 10 without compile lines", "[2/3] Compilando o jogo", 10,
                  "COMPILING GAME...", 30},
        scan_case{"row 11 alone", "ligando qv2.exe", 11, "LINKING...", 96},
        scan_case{"every marker in order",
                  lines({"[1/3] Gerando", "[toolchain] Baixando o Python",
                         "[toolchain] Python pronto", "[toolchain] Baixando o compilador",
                         "[toolchain] Extraindo", "[toolchain] Compilador pronto", "[2/5]", "[3/5]",
                         "[4/5]", "[2/3] Compilando"}) +
                      compiles(3) + "ligando qv2.exe\r\n",
                  11, "LINKING...", 96},
        scan_case{"furthest wins, not the highest row",
                  lines({"[2/5]", "[toolchain] Baixando o Python"}), 2,
                  "DOWNLOADING PYTHON (first time only)...", 4},
        scan_case{"first occurrence counts", lines({"[3/5]", "[4/5]", "[3/5] again"}), 9,
                  "PREPARING TO COMPILE...", 28},
        scan_case{"markers are case-sensitive", lines({"[1/3] Gerando", "LIGANDO QV2.EXE"}), 1,
                  "ANALYZING GAME CODE...", 3},
        scan_case{"link before a later compile marker",
                  lines({"ligando qv2.exe", "[2/3] Compilando"}), 10, "COMPILING GAME...", 30},
        scan_case{"link before a later compile marker with compile lines",
                  lines({"ligando qv2.exe", "[2/3] Compilando"}) + compiles(2), 10,
                  "COMPILING GAME...", 39},
        scan_case{"link beyond compile lines", head + compiles(5) + "ligando qv2.exe\r\n", 11,
                  "LINKING...", 96},
        scan_case{"compile lines before a later [4/5]", head + compiles(4) + "[4/5] Preparando\r\n",
                  9, "PREPARING TO COMPILE...", 28},
        scan_case{"compile lines after [4/5]", lines({"[4/5]"}) + compiles(1), 10,
                  "COMPILING GAME...", 34},
        scan_case{"compile lines without any marker", head + compiles(2), 10, "COMPILING GAME...",
                  39},
        scan_case{"row 10 counts compile lines before it too",
                  head + compiles(7) + "[2/3] Compilando\r\n", 10, "COMPILING GAME...", 62},
        scan_case{"13 compile lines", lines({"[2/3] Compilando"}) + compiles(13), 10,
                  "COMPILING GAME...", 90},
        scan_case{"14 compile lines", lines({"[2/3] Compilando"}) + compiles(14), 10,
                  "COMPILING GAME...", 95},
        scan_case{"40 compile lines stay at 95", lines({"[2/3] Compilando"}) + compiles(40), 10,
                  "COMPILING GAME...", 95},
        scan_case{"compile line at the very start does not count", "compilando a.c\r\n[4/5]\r\n", 9,
                  "PREPARING TO COMPILE...", 28},
        scan_case{"only a compile line at the very start", "compilando a.c\r\n", 0, "STARTING...",
                  2},
        scan_case{"compile word inside a line does not count", "x compilando a.c\r\n", 0,
                  "STARTING...", 2},
        scan_case{"compile word needs its space", "x\ncompilando\r\n", 0, "STARTING...", 2},
        scan_case{"capitalised compile word is no compile line", "x\nCompilando a.c\r\n", 0,
                  "STARTING...", 2},
        scan_case{"bare line feeds work", "x\ncompilando a\ncompilando b\n", 10,
                  "COMPILING GAME...", 39}),
    [](const ::testing::TestParamInfo<scan_case> &i) { return "case" + std::to_string(i.index); });

TEST(ScanLog, ZeroByteHidesTheRest) {
    std::string log = lines({"[1/3] Gerando"});
    log += '\0';
    // This marker would win with row 11 if the scan got past the zero byte, so label and base
    // below show where it stopped.
    log += "ligando qv2.exe\r\n";
    // The scan sees the text as a C string, like the buffer filled from the log file.
    log_step s = scan_log(log.c_str());
    EXPECT_STREQ(s.label, "ANALYZING GAME CODE...");
    EXPECT_EQ(s.base, 3);
}

// Nine lines after head: 65 * 9 / 14 is 41 in whole numbers, so the base is 71. Multiplying before
// dividing matters, as 65 / 14 * 9 would give only 36.
TEST(ScanLog, CountsEveryCompileLine) {
    log_step s = scan_log((head + compiles(9)).c_str());
    EXPECT_EQ(s.compiles, 9);
    EXPECT_EQ(s.base, 30 + 65 * 9 / 14);
}

// The shown percentage: base plus creep, never down, at most 99.
TEST(StepPct, NewBuildStartsAtTheBase) {
    // A base of -1 matches no scanned base, so the first step counts as a change and takes the
    // current time as its start.
    int bbase = -1, bpct = 0;
    uint32_t bt1 = 0;
    step_pct(2, 1000, &bbase, &bt1, &bpct);
    EXPECT_EQ(bbase, 2);
    EXPECT_EQ(bt1, 1000u);
    EXPECT_EQ(bpct, 2);
}

// The creep is the elapsed time divided by 5000, rounded down and capped at 7: 34999 ms gives 6
// and shows 8, 35000 ms gives 7 and shows 9, and 600000 ms still shows 9.
TEST(StepPct, CreepsOnePointPerFullFiveSecondsUpToSeven) {
    struct {
        uint32_t after;
        int pct;
    } cases[] = {{0, 2},     {4999, 2},  {5000, 3},  {9999, 3},  {10000, 4},
                 {34999, 8}, {35000, 9}, {60000, 9}, {600000, 9}};
    for (auto c : cases) {
        int bbase = 2, bpct = 2;
        // A start other than 0 makes the test fail if the creep were taken from the current time
        // instead of the time since the start.
        uint32_t bt1 = 777;
        step_pct(2, 777 + c.after, &bbase, &bt1, &bpct);
        EXPECT_EQ(bpct, c.pct) << "after " << c.after << " ms";
        EXPECT_EQ(bt1, 777u) << "an unchanged base keeps its start";
    }
}

// Runs scan and step together at 500 ms ticks for a minute, carrying the state from tick to tick.
TEST(StepPct, TickByTickFromAnEmptyLogClimbsToNine) {
    int bbase = -1, bpct = 0;
    uint32_t bt1 = 0, t0 = 5000;
    std::string seen;
    for (uint32_t t = t0; t <= t0 + 60000; t += 500) {
        log_step s = scan_log("");
        step_pct(s.base, t, &bbase, &bt1, &bpct);
        // Adds a digit only when the percentage changes, so a skipped value or a step back would
        // show in the string. One character is enough because the values stay below 10.
        if (seen.empty() || seen.back() != '0' + bpct) seen += (char)('0' + bpct);
    }
    EXPECT_EQ(seen, "23456789");
}

// Two minutes on an unchanged base would earn the full 7 points elsewhere; at 96 nothing is added.
TEST(StepPct, NoCreepAtTheLinkBase) {
    int bbase = 96, bpct = 96;
    uint32_t bt1 = 0;
    step_pct(96, 120000, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 96);
}

// The change from 95 to 96 restarts the clock even though the shown 98 stays.
TEST(StepPct, LinkKeepsAHigherPercentage) {
    int bbase = 95, bpct = 98;
    uint32_t bt1 = 0;
    step_pct(96, 100, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 98);
    EXPECT_EQ(bbase, 96);
    EXPECT_EQ(bt1, 100u);
}

// 40000 ms is 8 full steps, capped at 7; 95 + 7 = 102 is then cut to 99.
TEST(StepPct, NeverAbove99) {
    int bbase = 95, bpct = 0;
    uint32_t bt1 = 0;
    step_pct(95, 40000, &bbase, &bt1, &bpct); // 95 + 7
    EXPECT_EQ(bpct, 99);
}

// Base and percentage part ways here: the stored base follows the scan down to 4, while the shown
// value holds at 18.
TEST(StepPct, NeverGoesDownWhenTheBaseDrops) {
    // "[toolchain] Baixando o Python" written after "[2/5]": the base falls from 18 to 4.
    int bbase = -1, bpct = 0;
    uint32_t bt1 = 0;
    step_pct(scan_log("[2/5]\r\n").base, 1000, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 18);
    log_step s = scan_log("[2/5]\r\n[toolchain] Baixando o Python\r\n");
    step_pct(s.base, 1500, &bbase, &bt1, &bpct);
    EXPECT_STREQ(s.label, "DOWNLOADING PYTHON (first time only)...");
    EXPECT_EQ(bbase, 4);
    EXPECT_EQ(bpct, 18);
}

TEST(StepPct, ABaseOf30StandingTwelveSecondsShows32) {
    int bbase = 28, bpct = 28;
    uint32_t bt1 = 0;
    // 30 differs from the stored 28, so the clock starts at 50000; at 62000 the 12000 ms passed
    // give two points.
    step_pct(30, 50000, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 30);
    step_pct(30, 62000, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 32);
    // A new compile line changes the base: the creep starts again from 0.
    step_pct(34, 62500, &bbase, &bt1, &bpct);
    EXPECT_EQ(bt1, 62500u);
    EXPECT_EQ(bpct, 34);
    // 4999 ms after the new start at 62500, one short of the first point.
    step_pct(34, 67499, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 34);
    step_pct(34, 67500, &bbase, &bt1, &bpct);
    EXPECT_EQ(bpct, 35);
}

// A new base loses the creep earned on the old one, so 34 + 0 would fall below the 36 already
// shown.
TEST(StepPct, HigherPercentageIsKeptAgainstAYoungerBase) {
    int bbase = 30, bpct = 0;
    uint32_t bt1 = 0;
    step_pct(30, 30000, &bbase, &bt1, &bpct); // 30 + 6
    EXPECT_EQ(bpct, 36);
    step_pct(34, 30500, &bbase, &bt1, &bpct); // new base 34, no creep yet
    EXPECT_EQ(bpct, 36);
}

// Unsigned subtraction gives the right elapsed time across the wrap: 0x00001000 - 0xFFFFF000 is
// 0x2000, or 8192 ms, which is one point over base 2.
TEST(StepPct, TickCountWrapIsHarmless) {
    struct {
        uint32_t bt1, now;
        int pct;
    } cases[] = {
        {0xFFFFF000u, 0x00001000u, 3},         // 8192 ms across the wrap: one point
        {0xFFFFFFFFu, 0x00000000u, 2},         // 1 ms across the wrap
        {0xFFFF0000u, 0x00010000u + 0, 2 + 7}, // 131 s across the wrap: capped at 7
        {0xFFFFEC78u, 0x00000000u, 3},         // exactly 5000 ms
        {0xFFFFEC79u, 0x00000000u, 2},         // 4999 ms
    };
    for (auto c : cases) {
        // The base is unchanged, so bt1 is kept as the start; the percentage begins at 0 so that
        // an old value cannot hide a wrong result.
        int bbase = 2, bpct = 0;
        uint32_t bt1 = c.bt1;
        step_pct(2, c.now, &bbase, &bt1, &bpct);
        EXPECT_EQ(bpct, c.pct) << std::hex << c.bt1 << " -> " << c.now;
    }
}

// Reading the log file: the 131071-byte window and a missing log.
class LogFile : public fx::TempExedir {
  protected:
    // Replaces the whole file, since put() opens it with "wb"; a test can call it repeatedly
    // without leftovers.
    void write_log(const std::string &s) { put("build.log", s); }
    // Static, so it is shared by the tests of this fixture and keeps its content between them;
    // each test calls log_read before it looks at the buffer.
    static char buf[LOG_MAX];
};
char LogFile::buf[LOG_MAX];

TEST_F(LogFile, MissingLogReadsEmpty) {
    // Leaves no zero byte in the buffer, so an empty result can only come from log_read writing
    // the terminator itself.
    memset(buf, 'x', sizeof buf);
    log_read(buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_STREQ(scan_log(buf).label, "STARTING...");
    EXPECT_FALSE(log_has("[toolchain] ERRO"));
}

// The link marker has 15 characters: at offset 131056 it ends exactly at byte 131071 and is seen,
// one byte later its last letter is cut off and it is not.
TEST_F(LogFile, MarkerMustEndWithinTheFirst131071Bytes) {
    const std::string link = "ligando qv2.exe";
    const std::string err = "[toolchain] ERRO";
    struct {
        size_t at;
        bool seen;
    } cases[] = {{0, true},
                 {131071 - link.size(), true},
                 {131071 - link.size() + 1, false},
                 {140000, false}};
    for (auto c : cases) {
        std::string log(c.at, 'x');
        log += link;
        // Pushes the file past the window in the boundary cases, so the length check below shows
        // that the read is cut at 131071.
        log += std::string(200, 'y');
        write_log(log);
        log_read(buf);
        EXPECT_EQ(strlen(buf), std::min<size_t>(log.size(), 131071)) << c.at;
        EXPECT_EQ(scan_log(buf).row == 11, c.seen) << "link at " << c.at;

        std::string elog(c.at, 'x');
        elog += err + "\r\n";
        write_log(elog);
        // The expectation is computed anew because this marker has 16 characters: at offset
        // 131056, where the link marker still fits, it ends one byte too late.
        EXPECT_EQ(log_has(err.c_str()), c.at + err.size() <= 131071) << "error at " << c.at;
    }
}

TEST_F(LogFile, ZeroByteInTheFileHidesTheRest) {
    std::string log = "[1/3] Gerando\r\n";
    log += '\0';
    log += "[toolchain] ERRO\r\nligando qv2.exe\r\n";
    write_log(log);
    log_read(buf);
    EXPECT_STREQ(scan_log(buf).label, "ANALYZING GAME CODE...");
    EXPECT_FALSE(log_has("[toolchain] ERRO"));
    // Shows that log_has does read this file, so the false result above comes from the zero byte
    // and not from a failed read.
    EXPECT_TRUE(log_has("Gerando"));
}

} // namespace
