#include "support/discset.h"

#include "support/discfix.h"

namespace fx {

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int discset(const std::string &track, const std::string &out, const std::vector<chdspec> &chds,
            const std::string &opts) {
    std::string cmd = "bash " + quote(std::string(QV2_SOURCE_DIR) + "/tests/support/discset.sh") +
                      " " + quote(track) + " " + quote(out) + " " + opts;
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
