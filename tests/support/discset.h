// Disc sets for the .cue and CHD tests: tests/support/discset.sh lays a data track out as a
// .gdi set, an archival .cue/.bin set and CHDs that chdman makes from either.
#pragma once
#include <string>
#include <vector>

namespace fx {

// One CHD of a set: `name`.chd made from the set's "gdi" or "cue" with chdman's `args`.
struct chdspec {
    std::string name, from, args;
};

// The set of `track` (raw sectors, or 2048-byte ones with "--2048" in `opts`) in `out`;
// `opts` may also hold "--pregap N". 0 on success.
int discset(const std::string &track, const std::string &out, const std::vector<chdspec> &chds,
            const std::string &opts = "");
// The .gdi and the .cue of a set.
std::string set_gdi(const std::string &out);
std::string set_cue(const std::string &out);
// `s` quoted for the shell, whatever it holds.
std::string quote(const std::string &s);

} // namespace fx
