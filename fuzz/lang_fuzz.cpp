// The language tags over any bytes: the input's lines as a list of preferred UI languages
// and its first line as launcher.ini's saved choice. A result is always a language; a tag
// taken names that catalogue's language in its first subtag, is at most LANG_TAG_MAX bytes,
// and is taken alike in any letter case.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lang/lang.h"

static std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

static std::string first(const std::string &s) {
    return s.substr(0, s.find('-'));
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    for (size_t at = 0; at <= in.size();) {
        size_t nl = in.find('\n', at);
        if (nl == std::string::npos) nl = in.size();
        lines.push_back(in.substr(at, nl - at).c_str()); // up to a zero byte, as a C string
        at = nl + 1;
        if (lines.size() == 32) break;
    }
    std::vector<const char *> tags;
    for (auto &l : lines) tags.push_back(l.c_str());
    int m = lang_match(tags.data(), (int)tags.size());
    if (m < 0 || m >= lang_count()) abort();
    for (auto &l : lines) {
        int p = lang_pick(l.c_str());
        if (p < -1 || p >= lang_count()) abort();
        if (p < 0) continue;
        if (l.size() > (size_t)LANG_TAG_MAX) abort();
        if (lang_pick(upper(l).c_str()) != p) abort();
        std::string want = upper(first(lang_tag(p)));
        if (upper(first(l)) != want) abort();
    }
    int s = lang_saved(tags[0]);
    if (s != lang_pick(tags[0])) abort();
    if (lang_choose(tags[0], tags.data() + 1, (int)tags.size() - 1) < 0) abort();
    return 0;
}
