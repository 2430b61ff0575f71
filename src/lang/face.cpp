// The candidate faces per language and the choice of the first installed one.
#include "lang/face.h"

#include <cstring>

#include "lang/lang.h"

namespace {

// The closing nullptr of each list is what ends the loop in lang_face_pick.
const char *const JA[] = {"Yu Gothic UI",     "Meiryo UI",    "Meiryo",
                          "Noto Sans CJK JP", "Noto Sans JP", nullptr};
const char *const ZH_HANS[] = {"Microsoft YaHei UI", "Microsoft YaHei", "Noto Sans CJK SC",
                               "Noto Sans SC", nullptr};
const char *const KO[] = {"Malgun Gothic", "Noto Sans CJK KR", "Noto Sans KR", nullptr};

// Folds only the letters A to Z; other bytes must match exactly.
bool same(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    // Both names must end together, so "Meiryo" does not pass for "Meiryo UI".
    return *a == *b;
}

} // namespace

const char *const *lang_faces(int lang) {
    const char *t = lang_tag(lang);
    if (!strcmp(t, "ja")) return JA;
    if (!strcmp(t, "zh-CN")) return ZH_HANS;
    if (!strcmp(t, "ko")) return KO;
    return nullptr;
}

// The wanted list is the outer loop, so its order decides, not the installed one: with "Meiryo"
// installed before "Yu Gothic UI", Japanese still gets "Yu Gothic UI". The pointer returned is the
// table's own string, so it outlives `installed`.
const char *lang_face_pick(int lang, const char *const *installed, int n) {
    const char *const *want = lang_faces(lang);
    for (; want && *want; want++)
        for (int i = 0; i < n; i++)
            if (installed[i] && same(*want, installed[i])) return *want;
    return nullptr;
}
