/*
 * Fills a source tree with data of differing compressibility, runs a Python script with quoted
 * arguments, and reads archives back through the lc_arc calls. make_tree keeps every file's bytes
 * in memory as well as on disk, so a test can hold an extracted folder, read by files_below,
 * against the map. list and extract_all each open and close the archive themselves, and report a
 * failure as text, not as a code.
 */
#include "support/arcfix.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "core/lc_file.h"

namespace fs = std::filesystem;

namespace ax {

bytes dumpish(size_t n, uint32_t seed) {
    bytes noise = fx::pattern(n / 2 + 64, seed);
    bytes out;
    // The loop can overshoot n by at most 214 bytes (a run of 215 begun at n - 1), so this reserve
    // spares any reallocation.
    out.reserve(n + 512);
    size_t at = 0;
    uint32_t x = seed * 2246822519u + 1;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        const size_t len = 16 + (x >> 16) % 200;
        // The first 1024 bytes come from noise only, because a repeat starts up to 1000 bytes
        // back: at size 1024 the earliest start is 1023 - 999 = 24, so the subtraction cannot wrap
        // below zero.
        if ((x >> 8) & 1 || out.size() < 1024) {
            for (size_t i = 0; i < len && at < noise.size(); i++) out.push_back(noise[at++]);
            if (at >= noise.size()) at = 0;
        } else {
            const size_t from = out.size() - 1 - (x >> 4) % 1000;
            // The source may overlap the bytes being added: with from on the last byte, that byte
            // is repeated len times.
            for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
        }
    }
    out.resize(n);
    return out;
}

tree make_tree(const std::string &dir) {
    tree t;
    t.dir = dir;
    const std::string gdi = "3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n"
                            "3 45000 4 2352 track03.bin 0\n";
    t.files["disc.gdi"] = bytes(gdi.begin(), gdi.end());
    t.files["track01.bin"] = dumpish(50000, 1);
    t.files["track03.bin"] = dumpish(600000, 3);
    t.files["sub/noise.raw"] = fx::pattern(40000, 9);
    t.files["sub/deep/empty.bin"] = {};
    const std::string txt = "Um arquivo com nome em UTF-8.\n";
    t.files["Música Ω/ünï.txt"] = bytes(txt.begin(), txt.end());
    for (auto &f : t.files) fx::put(dir + "/" + f.first, f.second);
    // put makes the parents of the files, so only a folder without files is made by hand.
    fs::create_directories(dir + "/emptydir");
    t.dirs = {"emptydir", "sub", "sub/deep", "Música Ω"};
    return t;
}

std::string q(const std::string &s) {
    std::string out = "'";
    // A quote inside single quotes has to close them, stand escaped, and open them again: it's
    // becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int arcfix(const std::vector<std::string> &args) {
    // Debian's interpreter (the package deps.sh installs) when it is there: a version
    // manager's shim in front of "python3" costs most of a second per run.
    static const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string cmd = py + " " + q(std::string(QV2_SOURCE_DIR) + "/tests/support/arcfix.py");
    for (auto &a : args) cmd += " " + q(a);
    return fx::sh(cmd + " >/dev/null 2>&1");
}

listing list(const std::string &path) {
    listing l;
    lc_arc a;
    char err[600];
    if (lc_arc_open(path.c_str(), &a, err, sizeof err) != 0) {
        l.err = err;
        return l;
    }
    for (int32_t i = 0; i < a.count; i++) {
        l.m.push_back(a.m[i]);
        l.names.push_back(a.m[i].name);
        l.hows.push_back(a.m[i].how);
        // The strings were copied above; the copied member's pointers would dangle once the
        // archive is closed.
        l.m.back().name = nullptr;
        l.m.back().how = nullptr;
    }
    lc_arc_close(&a);
    return l;
}

std::string extract_all(const std::string &path, const std::string &dir) {
    lc_arc a;
    char err[600];
    if (lc_arc_open(path.c_str(), &a, err, sizeof err) != 0) return err;
    std::string fail;
    for (int32_t i = 0; i < a.count && fail.empty(); i++) {
        char out[2400];
        if (lc_arc_path(&a, i, dir.c_str(), out, sizeof out) != 0) continue;
        if (a.m[i].dir) {
            lc_mkdirs(out);
            continue;
        }
        char parent[2400];
        lc_dirname(out, parent, sizeof parent);
        size_t n = strlen(parent);
        // A trailing slash is cut before the folders are made: a/b/ becomes a/b.
        if (n > 0 && parent[n - 1] == '/') parent[n - 1] = 0;
        lc_mkdirs(parent);
        if (lc_arc_extract(&a, i, out, nullptr, nullptr, err, sizeof err) != 0) fail = err;
    }
    lc_arc_close(&a);
    return fail;
}

std::map<std::string, bytes> files_below(const std::string &dir) {
    std::map<std::string, bytes> m;
    std::error_code ec;
    // A missing folder sets ec and gives an empty map.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) m[fs::relative(it->path(), dir).string()] = fx::get(it->path());
    return m;
}

uint32_t crc_of(const bytes &b) {
    return (uint32_t)crc32(0, b.data(), (uInt)b.size());
}

} // namespace ax
