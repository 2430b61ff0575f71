#include "support/discfix.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "disc_import/job.h"
#include "shell/state.h"

namespace fs = std::filesystem;

namespace fx {

tmpdir::tmpdir() {
    char t[] = "/tmp/qv2discXXXXXX";
    path = mkdtemp(t) ? t : "";
}

tmpdir::~tmpdir() {
    if (path.empty()) return;
    std::error_code ec;
    // Folders made read-only by a test still go: root or not, fix the modes first.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

bytes boot_file() {
    static const char head[] = "QV2 SAMPLE DISC BOOT FILE - NOT THE GAME\n";
    bytes b(head, head + 41);
    for (uint32_t i = 0; i < 262226; i++) b.push_back((unsigned char)((i * 131 + (i >> 8)) & 0xff));
    return b;
}

bytes pattern(size_t n, uint32_t seed) {
    bytes b(n);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = (unsigned char)x;
    }
    return b;
}

void put(const std::string &path, const bytes &data) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    if (!data.empty()) fwrite(data.data(), 1, data.size(), fp);
    fclose(fp);
}

bytes get(const std::string &path) {
    bytes b;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(fp);
    return b;
}

bool exists(const std::string &path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

int sh(const std::string &cmd) {
    int r = system(cmd.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string sh_out(const std::string &cmd) {
    std::string s;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    pclose(p);
    return s;
}

int mkiso(const std::string &tree, const bytes &ip, const std::string &out,
          const std::string &label) {
    std::string ipf = out + ".ip";
    put(ipf, ip);
    // -C 0,45000 writes the track from LBA 45000 on, with absolute extent addresses; the
    // file starts with the system area, so it is the data track as dumped.
    std::string cmd = "genisoimage -quiet -iso-level 2 -C 0,45000 -V '" + label + "' -G '" + ipf +
                      "' -o '" + out + "' '" + tree + "' 2>/dev/null";
    int r = sh(cmd);
    remove(ipf.c_str());
    return r;
}

static unsigned char bcd(unsigned v) {
    return (unsigned char)((v / 10) << 4 | (v % 10));
}

bytes to_raw(const bytes &img) {
    size_t n = img.size() / 2048;
    bytes r(n * 2352, 0);
    for (size_t i = 0; i < n; i++) {
        unsigned char *s = &r[i * 2352];
        memset(s + 1, 0xFF, 10);
        unsigned a = (unsigned)(45000 + i + 150);
        s[12] = bcd(a / (75 * 60));
        s[13] = bcd(a / 75 % 60);
        s[14] = bcd(a % 75);
        s[15] = 1;
        memcpy(s + 16, &img[i * 2048], 2048);
    }
    return r;
}

std::vector<std::string> isoinfo_files(const std::string &img) {
    std::istringstream in(sh_out("isoinfo -N 45000 -l -i '" + img + "'"));
    std::regex dirline(R"(^Directory listing of /(.*)$)");
    std::regex entry(
        R"(^(\S+)\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+(\d+)\]\s\s(.*?)\s*$)");
    std::vector<std::string> out;
    std::string line, dir;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, dirline)) {
            dir = m[1];
            continue;
        }
        if (!std::regex_match(line, m, entry) || m[4] == "02") continue;
        std::string name = m[5];
        name = name.substr(0, name.find(';'));
        char buf[400];
        snprintf(buf, sizeof buf, "%7u %10u %s", (unsigned)std::stoul(m[3]),
                 (unsigned)std::stoul(m[2]), (dir + name).c_str());
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int run_job(const std::string &src, const std::string &dst, const std::string &list,
            const std::string &ini) {
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", list.c_str());
    snprintf(g_core.ini, sizeof g_core.ini, "%s", ini.c_str());
    g_core.stage.store(1);
    lc_job();
    return g_core.stage.load();
}

static void le32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
static void be32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[3 - i] = (unsigned char)(v >> (8 * i));
}

disc::disc() : d(18 * 2048, 0) {
    bytes sys = pattern(32768, 7);
    std::copy(sys.begin(), sys.end(), d.begin());
    unsigned char *p = &d[16 * 2048];
    p[0] = 1;
    memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    memset(p + 8, ' ', 32);
    label(bytes{'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2'});
    memcpy(p + 813, "2024010112000000", 16);
    unsigned char *t = &d[17 * 2048];
    t[0] = 255;
    memcpy(t + 1, "CD001", 5);
    t[6] = 1;
}

uint32_t disc::add(const bytes &data) {
    uint32_t lba = 45000 + (uint32_t)(d.size() / 2048);
    size_t n = (data.size() + 2047) / 2048 * 2048;
    d.insert(d.end(), data.begin(), data.end());
    d.resize(d.size() + (n - data.size()), 0);
    return lba;
}

void disc::root(uint32_t lba, uint32_t size) {
    bytes r = rec(std::string(1, '\0'), lba, size, true);
    memcpy(&d[16 * 2048 + 156], r.data(), 34);
}

void disc::label(const bytes &l) {
    unsigned char *p = &d[16 * 2048 + 40];
    memset(p, ' ', 32);
    memcpy(p, l.data(), std::min<size_t>(32, l.size()));
}

void disc::save(const std::string &path, bool raw) const {
    put(path, raw ? to_raw(d) : d);
}

bytes rec(const std::string &id, uint32_t lba, uint32_t size, bool dir, int len) {
    size_t n = 33 + id.size();
    if ((n & 1) && n < 255) n++; // padded to an even length where a record can be
    bytes r(n, 0);
    r[0] = (unsigned char)(len ? len : (int)n);
    le32(&r[2], lba);
    be32(&r[6], lba);
    le32(&r[10], size);
    be32(&r[14], size);
    r[25] = dir ? 2 : 0;
    r[28] = 1;
    r[32] = (unsigned char)id.size();
    memcpy(&r[33], id.data(), id.size());
    return r;
}

bytes dir_extent(const std::vector<bytes> &recs, uint32_t self, uint32_t parent) {
    std::vector<bytes> all = {rec(std::string(1, '\0'), self, 2048, true),
                              rec(std::string(1, '\1'), parent, 2048, true)};
    all.insert(all.end(), recs.begin(), recs.end());
    bytes e;
    for (const bytes &r : all) {
        size_t used = e.size() % 2048;
        if (used + r.size() > 2048) e.resize(e.size() + (2048 - used), 0);
        e.insert(e.end(), r.begin(), r.end());
    }
    return e;
}

} // namespace fx
