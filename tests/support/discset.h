// Disc sets for the .cue and CHD tests: tests/support/discset.sh lays a data track out as a
// .gdi set, an archival .cue/.bin set and CHDs that chdman makes from either.
#pragma once
#include <functional>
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
// A fixture folder that `build` fills, kept as QV2_TEST_FIXTURES/NAME for the next test
// program (every test of a suite runs in a process of its own, and making CHDs takes
// chdman many seconds); the build configurations may share that folder. It is made again
// whenever `key` differs from the one it was made with, so `key` should name every input
// (use inputs_key); programs that start together make it once. Its path, or "" when
// `build` failed.
std::string cached(const std::string &name, const std::string &key,
                   const std::function<bool(const std::string &dir)> &build);
// The SHA-1 of the given files' bytes and of `extra`, as a cache key.
std::string inputs_key(const std::vector<std::string> &files, const std::string &extra);
// `s` quoted for the shell, whatever it holds.
std::string quote(const std::string &s);

} // namespace fx
