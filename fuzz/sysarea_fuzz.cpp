// The system area's header said for a player, against a model of the fields written here:
// every field that is printable ASCII and not blank is said, in order, each whole, at the
// room the header promises for the longest text (SA_ABOUT_CAP); at a smaller room the text
// is a run of whole parts from the start. The text is printable ASCII within its room, and
// a brief title is at most SA_BRIEF_TITLE bytes. Input: the header's SA_HEAD_LEN bytes (the
// rest zeros), then a byte choosing a smaller room.
#include <cstdlib>
#include <cstring>
#include <string>

#include "disc_import/sysarea.h"

namespace {

// The field's text without its padding, or "" when it is not all printable or blank.
std::string field(const unsigned char *sa, int at, int len) {
    std::string s;
    for (int i = 0; i < len; i++) {
        if (sa[at + i] < 32 || sa[at + i] > 126) return "";
        s += (char)sa[at + i];
    }
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

void check(const unsigned char *sa, bool brief, int small) {
    // The parts the model says, in order.
    std::string parts[5];
    int n = 0;
    std::string t = field(sa, SA_TITLE, SA_TITLE_LEN);
    if (!t.empty()) {
        if (!brief)
            parts[n++] = "\"" + t + "\"";
        else
            parts[n++] =
                t.size() > (size_t)SA_BRIEF_TITLE ? t.substr(0, SA_BRIEF_TITLE - 3) + "..." : t;
    }
    std::string p = field(sa, SA_PRODUCT, SA_PRODUCT_LEN),
                v = field(sa, SA_VERSION, SA_VERSION_LEN);
    if (!p.empty()) parts[n++] = (brief ? "" : "product ") + p;
    if (!v.empty()) parts[n++] = (brief ? "" : "version ") + v;
    std::string d = field(sa, SA_DATE, SA_DATE_LEN);
    if (!d.empty()) {
        if (d.size() == 8 && d.find_first_not_of("0123456789") == std::string::npos)
            d = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
        parts[n++] = (brief ? "" : "dated ") + d;
    }
    std::string r = field(sa, SA_AREAS, SA_AREAS_LEN), list;
    for (char c : r)
        if (c != ' ') list += list.empty() ? std::string(1, c) : std::string(" ") + c;
    if (!r.empty()) parts[n++] = "regions " + list;

    for (int cap : {SA_ABOUT_CAP, small}) {
        char out[SA_ABOUT_CAP + 8];
        memset(out, 0x55, sizeof out);
        int k = brief ? sa_brief(sa, out, cap) : sa_about(sa, out, cap);
        if (out[cap] != 0x55 || strnlen(out, (size_t)cap) == (size_t)cap) abort();
        // As many whole parts as fit, from the start; all of them at the promised room.
        std::string want;
        int fit = 0;
        for (int i = 0; i < n; i++) {
            std::string next = want + (i ? ", " : "") + parts[i];
            if (next.size() >= (size_t)cap) break;
            want = next;
            fit++;
        }
        if (k != fit || want != out) abort();
        if (cap == SA_ABOUT_CAP && fit != n) abort();
        for (const char *c = out; *c; c++)
            if (*c < 32 || *c > 126) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    unsigned char sa[SA_HEAD_LEN] = {};
    memcpy(sa, data, size < sizeof sa ? size : sizeof sa);
    const int small = size > sizeof sa ? 1 + data[sizeof sa] % SA_ABOUT_CAP : SA_ABOUT_CAP;
    check(sa, false, small);
    check(sa, true, small);
    return 0;
}
