#include "support/discset.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/sha1.h"
#include "support/discfix.h"

namespace fs = std::filesystem;

namespace fx {

std::string inputs_key(const std::vector<std::string> &files, const std::string &extra) {
    lc_sha st = lc_sha_fresh;
    for (const std::string &f : files) {
        bytes b = get(f);
        lc_sha_add(&st, b.data(), b.size());
        lc_sha_add(&st, "|", 1);
    }
    lc_sha_add(&st, extra.data(), extra.size());
    char hex[41];
    lc_sha_hex(&st, hex);
    return hex;
}

std::string cached(const std::string &name, const std::string &key,
                   const std::function<bool(const std::string &dir)> &build) {
    std::string root = QV2_TEST_FIXTURES, dir = root + "/" + name;
    auto made = [&] {
        bytes k = get(dir + "/.key");
        return std::string(k.begin(), k.end()) == key;
    };
    std::error_code ec;
    fs::create_directories(root, ec);
    // One maker at a time: the suite's test programs start side by side, and each would
    // otherwise spend chdman's many seconds on the same folder. The others wait here and
    // then find it made. The lock goes with the descriptor, also when a program dies.
    struct lock {
        int fd;
        ~lock() {
            if (fd >= 0) close(fd);
        }
    } l{open((root + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (l.fd < 0) return "";
    while (flock(l.fd, LOCK_EX) != 0)
        if (errno != EINTR) return "";
    if (made()) return dir;
    std::string t = root + "/" + name + ".XXXXXX";
    if (!mkdtemp(t.data())) return "";
    if (!build(t)) {
        fs::remove_all(t, ec);
        return "";
    }
    put(t + "/.key", bytes(key.begin(), key.end()));
    // The old folder goes aside first, so that no one meets a half-made one.
    std::string old = t + ".old";
    fs::rename(dir, old, ec);
    fs::rename(t, dir, ec);
    if (ec) fs::remove_all(t, ec);
    fs::remove_all(old, ec);
    return made() ? dir : "";
}

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int discset(const std::string &track, const std::string &out, const std::vector<chdspec> &chds,
            const std::string &opts) {
    std::string cmd = "QV2_SAMPLEDISC=" + quote(QV2_SAMPLEDISC) + " bash " +
                      quote(std::string(QV2_SOURCE_DIR) + "/tests/support/discset.sh") + " " +
                      quote(track) + " " + quote(out) + " " + opts;
    for (const chdspec &c : chds)
        cmd += " --chd " + quote(c.name) + " " + c.from + " " + quote(c.args);
    return sh(cmd);
}

std::string set_gdi(const std::string &out) {
    return out + "/gdi/disc.gdi";
}

std::string set_cue(const std::string &out) {
    return out + "/cue/Quorvantel 2 (USA).cue";
}

} // namespace fx
