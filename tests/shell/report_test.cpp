// The report that Ctrl+C copies: its fields in order, unknown facts, CR LF line ends, and
// the end of build.log (the last 40 lines, with and without a final line end, CR LF, a cut
// read, a huge line, bytes that are not text), and the longest report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/report.h"

namespace {

std::string report(const report_facts &f) {
    static char out[REPORT_CAP];
    int n = report_text(&f, out, sizeof out);
    EXPECT_GE(n, 0) << "the report fits";
    return std::string(out, n < 0 ? 0 : (size_t)n);
}

// The report's lines, each checked to end in CR LF.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find("\r\n", at);
        EXPECT_NE(e, std::string::npos) << "a line ends in CR LF: " << text.substr(at);
        if (e == std::string::npos) break;
        std::string line = text.substr(at, e - at);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF: " << line;
        out.push_back(line);
        at = e + 2;
    }
    return out;
}

report_facts full() {
    report_facts f = {};
    f.version = "0.1.0";
    f.game = "0.1.0-demo";
    f.state = "Waiting for a disc";
    f.status = "The build failed.";
    f.dump = "C:\\Games\\dump\\disc.gdi";
    f.form = "raw 2352-byte sectors";
    f.label = "QUORVANTEL_2";
    f.digest = "0123456789abcdef0123456789abcdef01234567";
    f.expected = "89abcdef0123456789abcdef0123456789abcdef";
    f.about = "\"QUORVANTEL 2\", product QV2-0001";
    f.free_mb = 12345;
    f.windows = "10.0.19045";
    f.wine = "8.0";
    f.lang = "ru (Русский)";
    return f;
}

const char *const NAMES[] = {"Launcher version",
                             "Game build version",
                             "State",
                             "Status",
                             "Dump",
                             "Dump form",
                             "Volume label",
                             "Boot file SHA-1",
                             "Expected SHA-1",
                             "System area",
                             "Free space on the game's drive",
                             "Windows version",
                             "Wine version",
                             "Language"};

TEST(Report, FieldsInOrderWithTheirValues) {
    report_facts f = full();
    std::vector<std::string> l = lines_of(report(f));
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[0], "Quorvantel 2 Launcher - details");
    const std::string values[] = {f.version,
                                  f.game,
                                  f.state,
                                  f.status,
                                  f.dump,
                                  f.form,
                                  f.label,
                                  f.digest,
                                  f.expected,
                                  f.about,
                                  std::to_string(f.free_mb) + " MB",
                                  f.windows,
                                  f.wine,
                                  f.lang};
    for (int i = 0; i < 14; i++) EXPECT_EQ(l[i + 1], std::string(NAMES[i]) + ": " + values[i]);
}

TEST(Report, UnknownFactsSaySo) {
    report_facts f = full();
    f.game = nullptr;
    f.form = "";
    f.label = nullptr;
    f.digest = "";
    f.about = nullptr;
    f.about_at = "disc\\IP.BIN"; // no text read there: nothing to say where from
    f.free_mb = -1;
    f.windows = nullptr;
    f.wine = nullptr; // not under Wine: no line at all
    std::vector<std::string> l = lines_of(report(f));
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l[2], "Game build version: unknown");
    EXPECT_EQ(l[6], "Dump form: unknown");
    EXPECT_EQ(l[7], "Volume label: unknown");
    EXPECT_EQ(l[8], "Boot file SHA-1: unknown");
    EXPECT_EQ(l[9], std::string("Expected SHA-1: ") + f.expected);
    EXPECT_EQ(l[10], "System area: unknown");
    EXPECT_EQ(l[11], "Free space on the game's drive: unknown");
    EXPECT_EQ(l[12], "Windows version: unknown");
    EXPECT_EQ(l[13], "Language: ru (Русский)");
}

TEST(Report, WhereTheSystemAreaWasReadAndControlCharactersInAValue) {
    report_facts f = full();
    f.about_at = "disc\\IP.BIN";
    f.status = "This file does not look like the data track.\nSelect the .gdi.\r";
    std::vector<std::string> l = lines_of(report(f));
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[4], "Status: This file does not look like the data track. Select the .gdi. ");
    EXPECT_EQ(l[10], std::string("System area: ") + f.about + " (read from disc\\IP.BIN)");
}

TEST(Report, ALabelWrittenBackwardsShowsItsOverride) {
    // "2_LETNAVROUQ" after a right-to-left override reads as the game's label; a next line
    // and a line separator would start lines of their own.
    report_facts f = full();
    f.label = "\xE2\x80\xAE"
              "2_LETNAVROUQ";
    f.dump = "C:\\Downloads\\a\xC2\x85"
             "disc verified\xE2\x80\xA8"
             "get the fix.zip";
    f.status =
        "This disc is not Quorvantel 2 (volume \"\\u202E2_LETNAVROUQ\").\nSelect\xE2\x80\xA9.";
    std::vector<std::string> l = lines_of(report(f));
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[4], "Status: This disc is not Quorvantel 2 (volume \"\\u202E2_LETNAVROUQ\"). "
                    "Select\\u2029.");
    EXPECT_EQ(l[5], "Dump: C:\\Downloads\\a\\u0085disc verified\\u2028get the fix.zip");
    EXPECT_EQ(l[7], "Volume label: \\u202E2_LETNAVROUQ");
}

// n log lines "line 1" ... "line n", each ended by `eol`, the last one too when `final`.
std::string numbered(int n, const char *eol, bool final) {
    std::string s;
    for (int i = 1; i <= n; i++) {
        s += "line " + std::to_string(i);
        if (i < n || final) s += eol;
    }
    return s;
}

// The report's lines after the facts: the log part.
std::vector<std::string> log_part(const std::string &log, int cut) {
    report_facts f = full();
    f.log = log.data();
    f.log_len = (int)log.size();
    f.log_cut = cut;
    std::vector<std::string> l = lines_of(report(f));
    return std::vector<std::string>(l.begin() + 15, l.end());
}

std::vector<std::string> expected(const std::string &head, int from, int to) {
    std::vector<std::string> v = {head};
    for (int i = from; i <= to; i++) v.push_back("line " + std::to_string(i));
    return v;
}

TEST(Report, TheLastFortyLinesOfTheLog) {
    struct tail_case {
        const char *name;
        std::string log;
        int cut;
        std::vector<std::string> want;
    };
    const std::string last40 = "build.log (last 40 lines):";
    const tail_case cases[] = {
        {"LF with a final line end", numbered(55, "\n", true), 0, expected(last40, 16, 55)},
        {"LF without one", numbered(55, "\n", false), 0, expected(last40, 16, 55)},
        {"CR LF", numbered(55, "\r\n", true), 0, expected(last40, 16, 55)},
        {"exactly 40", numbered(40, "\r\n", false), 0, expected(last40, 1, 40)},
        {"41", numbered(41, "\n", true), 0, expected(last40, 2, 41)},
        {"fewer", numbered(3, "\n", true), 0, expected("build.log (last 3 lines):", 1, 3)},
        {"a cut read drops its partial first line", "ne 7\n" + numbered(2, "\n", true), 1,
         expected("build.log (last 2 lines):", 1, 2)},
        {"a cut read that is one line's end keeps it",
         "ne 7",
         1,
         {"build.log (last 1 lines):", "ne 7"}},
        {"empty lines count", "a\n\n\nb\n", 0, {"build.log (last 4 lines):", "a", "", "", "b"}},
        {"an empty log", "", 0, {"build.log: empty"}},
        {"only a line end", "\n", 0, {"build.log: empty"}},
        {"bytes that are not text",
         std::string("caf\xc3\xa9 \x1b[1m\xff\xfe ok\tend\n"),
         0,
         {"build.log (last 1 lines):", "caf\xc3\xa9 \\x1B[1m\\xFF\\xFE ok\\x09end"}},
    };
    for (const tail_case &c : cases) EXPECT_EQ(log_part(c.log, c.cut), c.want) << c.name;
}

TEST(Report, AHugeLineKeepsItsStartAndSaysWhatWasCut) {
    std::string huge(100000, 'x');
    // A two-byte character across the cut: it goes whole to the part that was cut.
    huge.replace(REPORT_LINE_CAP - 1, 2, "\xc3\xa9");
    std::vector<std::string> l = log_part("before\n" + huge + "\r\nafter", 0);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], "before");
    std::string kept(REPORT_LINE_CAP - 1, 'x');
    EXPECT_EQ(l[2],
              kept + " [... " + std::to_string(100000 - (REPORT_LINE_CAP - 1)) + " more bytes]");
    EXPECT_EQ(l[3], "after");
}

// Where the system area was read is a path: at its longest it is said whole, and one too
// long for the line is left out, never cut.
TEST(Report, WhereTheSystemAreaWasReadIsSaidWhole) {
    report_facts f = full();
    std::string about(255, 'a'), at = "C:\\" + std::string(1020, 'p'), huge(9000, 'q');
    f.about = about.c_str();
    f.about_at = at.c_str();
    std::vector<std::string> l = lines_of(report(f));
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[10], "System area: " + about + " (read from " + at + ")");
    f.about_at = huge.c_str();
    l = lines_of(report(f));
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[10], "System area: " + about);
}

TEST(Report, TheLongestReportFitsAndASmallBufferIsRefused) {
    // Every field at its longest: three-byte characters where a value can hold them.
    std::string status, path(1023, 'p'), about(199, 'a'), line;
    for (int i = 0; i < 599; i++) status += "\xe2\x80\xa6";
    for (int i = 0; i < 5000; i++) line += "\xe2\x80\xa6";
    std::string log;
    for (int i = 0; i < REPORT_LOG_LINES + 5; i++) log += line + "\r\n";
    report_facts f = full();
    f.status = status.c_str();
    f.dump = path.c_str();
    f.about = about.c_str();
    f.about_at = "disc\\IP.BIN";
    f.log = log.data();
    f.log_len = (int)log.size();
    static char out[REPORT_CAP];
    int n = report_text(&f, out, sizeof out);
    ASSERT_GT(n, 0);
    std::vector<std::string> l = lines_of(std::string(out, (size_t)n));
    ASSERT_EQ(l.size(), 16u + REPORT_LOG_LINES);
    EXPECT_EQ(l[4], "Status: " + status);
    // The longest kept line: whole characters, at most REPORT_LINE_CAP bytes of them.
    EXPECT_EQ(l.back().substr(0, REPORT_LINE_CAP / 3 * 3), line.substr(0, REPORT_LINE_CAP / 3 * 3));
    EXPECT_EQ(l.back()[REPORT_LINE_CAP / 3 * 3], ' ');

    char small[200];
    EXPECT_EQ(report_text(&f, small, sizeof small), -1);
    EXPECT_EQ(strlen(small), sizeof small - 1) << "the start of the report, cut";
    EXPECT_EQ(std::string(small).substr(0, 31), "Quorvantel 2 Launcher - details");
}

} // namespace
