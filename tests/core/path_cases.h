// Path-part cases shared by the native and the Windows tests: the helpers are the same
// code on both, and the Windows run proves it under the real runtime.
#pragma once

#include <string>

// `base` followed by folders of at most 200 bytes, exactly `len` bytes in all.
inline std::string path_of_length(const std::string &base, size_t len) {
    std::string p = base;
    while (p.size() < len) {
        size_t room = len - p.size();
        p += '/';
        p.append(room > 201 ? 200 : room - 1, room > 201 ? 'd' : 'e');
    }
    return p;
}

struct dir_case {
    const char *path;
    int cap;
    const char *want;
    int whole; // what lc_dirname returns
};

inline const dir_case dirname_cases[] = {
    {"a/b/c.txt", 1200, "a/b/", 1},
    {"c.txt", 1200, "", 1},
    // A folder that does not fit is refused whole: cut, it would name a folder above it.
    {"abc/def/x", 4, "", 0},
    {"abc/def/x", 8, "", 0},
    {"abc/def/x", 9, "abc/def/", 1},
    {"C:\\games\\disc\\t.bin", 1200, "C:\\games\\disc\\", 1},
    {"a/b\\c", 1200, "a/b\\", 1}, // both separators count
    {"/", 1200, "/", 1},
    {"", 1200, "", 1},
    {"dir/", 1, "", 0},
    {"dir/", 5, "dir/", 1},
};

struct track_case {
    const char *path;
    const char *want;
};

inline const track_case track_dir_cases[] = {
    {"D:/dumps/track03.bin", "D:/dumps"},
    {"D:/dumps//track03.bin", "D:/dumps"},
    {"D:/track03.bin", "D:/"},
    {"track03.bin", ""},
    {"Z:/a/b\\track03.bin", "Z:/a/b"}, // last separator is a backslash
    {"/track03.bin", "/"},
    {"ab/track03.bin", "ab/"}, // 3 bytes or fewer keep their separator
    {"abcd/track03.bin", "abcd"},
    {"C:\\\\\\track03.bin", "C:\\"},
};
