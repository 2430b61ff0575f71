// What a screen reader is told of the status panel: every new text, a running percentage
// only at each new ten, and a text too long for the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/announce.h"

namespace {

TEST(Announce, PercentagesAtEachTen) {
    ann_state a;
    std::vector<int> said;
    for (int p = 0; p <= 100; p++)
        if (ann_due(&a, L"EXTRACTING GAME...  0%", p)) said.push_back(p);
    EXPECT_EQ(said, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // A job's counters may jump: 12 after 3 is another ten, 19 after 12 is not.
    ann_state b;
    EXPECT_EQ(ann_due(&b, L"t", 3), 1);
    EXPECT_EQ(ann_due(&b, L"t", 12), 1);
    EXPECT_EQ(ann_due(&b, L"t", 19), 0);
    EXPECT_EQ(ann_due(&b, L"t", 31), 1);
}

TEST(Announce, EveryNewText) {
    ann_state a;
    EXPECT_EQ(ann_due(&a, L"Click SELECT FILES", -1), 1);
    EXPECT_EQ(ann_due(&a, L"Click SELECT FILES", -1), 0) << "the same text again";
    // A build's next step at a percentage of the same ten is news.
    EXPECT_EQ(ann_due(&a, L"ANALYZING GAME CODE...", 3), 1);
    EXPECT_EQ(ann_due(&a, L"DOWNLOADING PYTHON (first time only)...", 4), 1);
    EXPECT_EQ(ann_due(&a, L"DOWNLOADING PYTHON (first time only)...", 8), 0);
    EXPECT_EQ(ann_due(&a, L"Game ready! Click PLAY.", -1), 1);
    // The same words with and without a percentage differ.
    EXPECT_EQ(ann_due(&a, L"Game ready! Click PLAY.", 0), 1);
}

TEST(Announce, ALongTextIsComparedAsCut) {
    std::wstring longer(ANN_CAP + 50, L'x'), other = longer;
    other[ANN_CAP + 10] = L'y'; // differs only past the record's end
    ann_state a;
    EXPECT_EQ(ann_due(&a, longer.c_str(), -1), 1);
    EXPECT_EQ(ann_due(&a, other.c_str(), -1), 0);
    EXPECT_EQ(std::wstring(a.said).size(), (size_t)ANN_CAP - 1);
    other[5] = L'y';
    EXPECT_EQ(ann_due(&a, other.c_str(), -1), 1);
}

} // namespace
