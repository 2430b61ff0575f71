// The portable half of the disc fixtures: deterministic bytes, the sample boot file, and
// hand-made tracks (a builder of directory records and extents) in both sector formats.
// Built into the native and the Windows test programs alike.
#include "support/discimg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace fx {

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

bytes rec(const std::string &id, uint32_t lba, uint32_t size, bool dir, int len, int flags) {
    size_t n = 33 + id.size();
    if ((n & 1) && n < 255) n++; // padded to an even length where a record can be
    bytes r(n, 0);
    r[0] = (unsigned char)(len ? len : (int)n);
    le32(&r[2], lba);
    be32(&r[6], lba);
    le32(&r[10], size);
    be32(&r[14], size);
    r[25] = (unsigned char)((dir ? 2 : 0) | flags);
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
