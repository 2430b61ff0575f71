// The build check over any version files, in a launcher folder in memory: needs_build says
// 0 exactly when qv2.exe is there and the first 199 bytes of qv2.ver and of VERSION.txt,
// each up to its first zero byte and without the line ends and spaces at its end, are the
// same text (a rule written here again, not taken from the code). Input: a byte of flags
// (bit 0: qv2.exe, bit 1: qv2.ver, bit 2: VERSION.txt, bit 3: VERSION.txt is qv2.ver's
// bytes with the rest of the input after them, so that equal texts are tried), a byte with
// the length of qv2.ver's part, then the bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_play/build_check.h"
#include "core/lc_file.h"
#include "ramdir.h"
#include "shell/state.h"

static std::string text(const std::string &file) {
    std::string s = file.substr(0, 199);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 2) return 0;
    const std::string &dir = fz::ramdir("verfuzz");
    static bool set = false;
    if (!set) {
        lc_cpy(g_exedir, sizeof g_exedir, dir.c_str());
        set = true;
    }
    const int flags = data[0];
    const std::string rest((const char *)data + 2, size - 2);
    const size_t cut = data[1] < rest.size() ? data[1] : rest.size();
    const std::string built = rest.substr(0, cut);
    const std::string dist = flags & 8 ? built + rest.substr(cut) : rest.substr(cut);
    const std::string exe = dir + "qv2.exe", ver = dir + "qv2.ver", txt = dir + "VERSION.txt";
    remove(exe.c_str());
    remove(ver.c_str());
    remove(txt.c_str());
    if ((flags & 1) && !fz::put_file(exe, "MZ", 2)) abort();
    if ((flags & 2) && !fz::put_file(ver, built.data(), built.size())) abort();
    if ((flags & 4) && !fz::put_file(txt, dist.data(), dist.size())) abort();

    const bool same = (flags & 7) == 7 && text(built) == text(dist);
    if (needs_build() != (same ? 0 : 1)) abort();
    char out[200];
    memset(out, 0x55, sizeof out);
    if (read_ver("qv2.ver", out) != ((flags & 2) ? 1 : 0)) abort();
    if ((flags & 2) && (strnlen(out, sizeof out) == sizeof out || text(built) != out)) abort();
    return 0;
}
