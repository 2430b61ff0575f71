// Archive fixtures for the .zip and .7z reader tests: a small source tree shaped like a
// dump set, the archivers run over it (zip, 7z, python's zipfile), the hand-made archives
// of arcfix.py, and helpers that open, list and extract through archive.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc_import/archive/archive.h"
#include "support/discfix.h"

namespace ax {

using fx::bytes;

// The reader's failure texts as a player reads them, spelled out so that a changed text
// shows up as a failure.
inline const std::string T_NOT = "This file is not a .zip or .7z archive.";
inline const std::string T_BAD = "The archive is damaged or incomplete.";
inline const std::string T_CUT = "The archive is incomplete, or it is one part of a multi-volume "
                                 "archive: join the parts into one file first.";
inline const std::string T_MULTI =
    "Multi-volume archives are not supported: join the parts into one file first.";
inline const std::string T_EMPTY = "The archive is empty.";
inline const std::string T_MANY =
    "The archive holds more than 10000 members: it is not a disc dump.";
inline const std::string T_ENC_ALL = "The archive is encrypted: unpack it with its password first.";
inline const std::string T_READ = "Disc read error.";
inline const std::string T_CANCEL = "Cancelled.";
inline std::string t_enc(const std::string &m) {
    return "The archive member " + m + " is encrypted: unpack the archive with its password first.";
}
inline std::string t_method(const std::string &m, const std::string &num_name) {
    return "The archive member " + m + " is compressed with method " + num_name +
           ", which the launcher cannot unpack: repack the archive as .zip (deflate) or .7z (LZMA "
           "or LZMA2).";
}
inline std::string t_coder(const std::string &m, const std::string &coder) {
    return "The archive member " + m + " needs the " + coder +
           " coder, which the launcher cannot unpack: repack the archive as .zip (deflate) or .7z "
           "(LZMA or LZMA2) without filters.";
}
inline std::string t_bomb(const std::string &m, unsigned long long size, unsigned long long arc) {
    return "The archive member " + m + " declares " + std::to_string(size) +
           " bytes, far more than an archive of " + std::to_string(arc) +
           " bytes can hold: the archive is damaged or a zip bomb.";
}
inline std::string t_over(const std::string &m) {
    return "The archive member " + m +
           " holds more data than its header declares: the archive is damaged or a zip bomb.";
}
inline std::string t_dict(const std::string &m, int mib) {
    return "The archive member " + m + " needs a " + std::to_string(mib) +
           " MiB LZMA dictionary, more than the launcher's 1536 MiB: repack the archive with a "
           "smaller dictionary (7z a -md=32m).";
}

// `n` bytes that compress about 2:1, like a disc track: runs of noise and repeats.
bytes dumpish(size_t n, uint32_t seed);

// The source tree below `dir`: files by relative path (folders listed with an empty
// value in `dirs`).
struct tree {
    std::string dir;
    std::map<std::string, bytes> files;
    std::vector<std::string> dirs;
};
tree make_tree(const std::string &dir);

// Runs tests/support/arcfix.py with the arguments (each quoted here); its exit status.
int arcfix(const std::vector<std::string> &args);
// Shell-quotes one argument.
std::string q(const std::string &s);

// What opening gives: the error text or the members, with their names and methods in
// words (the members' own pointers go with the archive, so they are null here).
struct listing {
    std::string err;
    std::vector<lc_arc_member> m;
    std::vector<std::string> names, hows;
};
listing list(const std::string &path);

// Opens `path` and extracts every member whose name is safe below `dir` in the archive's
// order (folders made, files written); the first failure text, empty when all went well.
std::string extract_all(const std::string &path, const std::string &dir);

// Every regular file below `dir`, by relative path.
std::map<std::string, bytes> files_below(const std::string &dir);

// The CRC-32 an archive records for `b`.
uint32_t crc_of(const bytes &b);

// A reader suite's fixture: one source tree for all its cases, in a folder named
// `T::folder` (give it a space and non-ASCII letters, as players' folders have), and a
// folder of its own for each case.
template <class T> class suite : public ::testing::Test {
  protected:
    inline static fx::tmpdir *tmp;
    inline static std::string root;
    inline static tree src;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        root = *tmp / T::folder;
        src = make_tree(root + "/src");
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }
    // An empty folder `name` below the suite's root, emptied again if a case made it before.
    static std::string fresh(const std::string &name) {
        std::string d = root + "/" + name;
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }
};

} // namespace ax
