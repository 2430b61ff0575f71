// The portable half of the disc fixtures: deterministic bytes, the sample boot file, and
// hand-made tracks (a builder of directory records and extents) in both sector formats.
// Built into the native and the Windows test programs alike.
#include "support/discimg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "disc_import/iso9660.h"
#include "release.h"
#include "sampledisc/sample.h"

namespace fs = std::filesystem;

namespace fx {

bytes boot_file() {
    bytes b(SAMPLE_BOOT_SIZE);
    for (uint32_t i = 0; i < SAMPLE_BOOT_SIZE; i++) b[i] = sample_boot_byte(i);
    return b;
}

bool release_is_sample() {
    // The digests are compared as text, so both must use the same letter case.
    return strcmp(QV2_RELEASE_SHA1, QV2_SAMPLE_SHA1) == 0;
}

bytes pattern(size_t n, uint32_t seed) {
    bytes b(n);
    // The odd multiplier gives different seeds different starting states, and the added constant
    // keeps seed 0 off zero, a state the xorshift steps below could never leave. A shorter pattern
    // is the beginning of a longer one with the same seed.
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
    // Binary mode keeps Windows from translating line ends, for the text helpers as well. Empty
    // data still leaves an empty file.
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

void put_text(const std::string &path, const std::string &text) {
    put(path, bytes(text.begin(), text.end()));
}

std::string get_text(const std::string &path) {
    bytes b = get(path);
    return std::string(b.begin(), b.end());
}

bytes to_raw(const bytes &img) {
    // Only whole sectors are wrapped; a partial one at the end is dropped. Sector i gets the
    // address GD_DATA_LBA + i in its header.
    size_t n = img.size() / ISO_SECTOR;
    bytes r(n * RAW_SECTOR);
    for (size_t i = 0; i < n; i++)
        raw_sector(&r[i * RAW_SECTOR], GD_DATA_LBA + (uint32_t)i, &img[i * ISO_SECTOR], ISO_SECTOR);
    return r;
}

// The descriptor sector and the terminator's after it.
static const size_t PVD_AT = ISO_PVD_SECTOR * ISO_SECTOR, TERM_AT = PVD_AT + ISO_SECTOR;

// The buffer ends right after the terminator's sector, so the first extent added lands at LBA
// 45018. The root record stays zero until root() fills it, which needs the address that add()
// returned for the root directory.
disc::disc() : d(TERM_AT + ISO_SECTOR, 0) {
    bytes sys = pattern(GD_SYSTEM_AREA, 7);
    std::copy(sys.begin(), sys.end(), d.begin());
    unsigned char *p = &d[PVD_AT];
    p[VD_TYPE] = VD_PRIMARY;
    memcpy(p + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    p[VD_VERSION] = 1;
    memset(p + PVD_SYSTEM_ID, ' ', PVD_ID_LEN);
    label(bytes{'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T', 'E', 'L', '_', '2'});
    memcpy(p + PVD_CREATED, "2024010112000000", PVD_DATE_DIGITS);
    unsigned char *t = &d[TERM_AT];
    t[VD_TYPE] = VD_TERMINATOR;
    memcpy(t + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    t[VD_VERSION] = 1;
}

uint32_t disc::add(const bytes &data) {
    // Taken before the data goes in; the buffer holds whole sectors at this point, so the division
    // is exact.
    uint32_t lba = GD_DATA_LBA + (uint32_t)(d.size() / ISO_SECTOR);
    // Rounded up to whole sectors: 3000 bytes take 4096, the last 1096 of them zero. Empty data
    // takes none, and the next extent gets the same address.
    size_t n = (data.size() + ISO_SECTOR - 1) / ISO_SECTOR * ISO_SECTOR;
    d.insert(d.end(), data.begin(), data.end());
    d.resize(d.size() + (n - data.size()), 0);
    return lba;
}

void disc::root(uint32_t lba, uint32_t size) {
    // The root's identifier is a single zero byte, the same one a directory uses for its own "."
    // record.
    bytes r = rec(std::string(1, '\0'), lba, size, true);
    memcpy(&d[PVD_AT + PVD_ROOT], r.data(), DR_ROOT_LEN);
}

void disc::label(const bytes &l) {
    unsigned char *p = &d[PVD_AT + PVD_VOLUME_ID];
    // Spaces first, so a short label is padded and nothing of an earlier one remains; a longer
    // label is cut to the field.
    memset(p, ' ', PVD_ID_LEN);
    memcpy(p, l.data(), std::min<size_t>(PVD_ID_LEN, l.size()));
}

void disc::save(const std::string &path, bool raw) const {
    put(path, raw ? to_raw(d) : d);
}

bytes rec(const std::string &id, uint32_t lba, uint32_t size, bool dir, int len, int flags) {
    size_t n = DR_NAME + id.size();
    // An 8-character name after the 33 fixed bytes makes 41, padded to 42. A length of 255 stays
    // odd, since 256 would not fit the length byte.
    if ((n & 1) && n < 255) n++; // padded to an even length where a record can be
    bytes r(n, 0);
    // An override changes just this byte, not the bytes produced, so a test can make a record that
    // misstates its own length.
    r[DR_LENGTH] = (unsigned char)(len ? len : (int)n);
    iso_put_both32(&r[DR_EXTENT], lba);
    iso_put_both32(&r[DR_SIZE], size);
    r[DR_FLAGS] = (unsigned char)((dir ? DR_DIRECTORY : 0) | flags);
    r[DR_VOLUME_SEQ] = 1;
    r[DR_NAME_LEN] = (unsigned char)id.size();
    memcpy(&r[DR_NAME], id.data(), id.size());
    return r;
}

bytes dir_extent(const std::vector<bytes> &recs, uint32_t self, uint32_t parent) {
    // Both entries state a size of one sector, however long the extent grows. The caller's records
    // keep their given order.
    std::vector<bytes> all = {rec(std::string(1, '\0'), self, ISO_SECTOR, true),
                              rec(std::string(1, '\1'), parent, ISO_SECTOR, true)};
    all.insert(all.end(), recs.begin(), recs.end());
    bytes e;
    for (const bytes &r : all) {
        size_t used = e.size() % ISO_SECTOR;
        // A record may not cross a sector boundary: with 2020 bytes used, a 42-byte record would
        // end at 2062, so 28 zeros fill the sector and it starts the next.
        if (used + r.size() > ISO_SECTOR) e.resize(e.size() + (ISO_SECTOR - used), 0);
        e.insert(e.end(), r.begin(), r.end());
    }
    return e;
}

} // namespace fx
