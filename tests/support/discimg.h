// Hand-made disc images for the tests, portable (native and Windows test programs):
// deterministic bytes, the sample boot file, and a small builder of tracks with 2048-byte
// sectors from LBA 45000 (system area, Primary Volume Descriptor, directory records and
// extents), wrapped into raw 2352-byte sectors on request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

using bytes = std::vector<unsigned char>;

// The boot file whose SHA-1 is the build's default release digest (QV2_SAMPLE_SHA1).
bytes boot_file();
// Whether the build takes that boot file as its release (its default); tests that extract
// a sample disc whole skip otherwise.
bool release_is_sample();
// `n` deterministic bytes that differ with `seed`.
bytes pattern(size_t n, uint32_t seed);

// Writes `data` to `path`, creating its folders. Reads a whole file (empty when missing).
void put(const std::string &path, const bytes &data);
bytes get(const std::string &path);
// The same for text.
void put_text(const std::string &path, const std::string &text);
std::string get_text(const std::string &path);

// Wraps 2048-byte sectors into raw 2352-byte sectors: sync pattern, BCD address and mode
// 1 header, the data, and a zero trailer.
bytes to_raw(const bytes &img2048);

// A hand-made track with 2048-byte sectors, sector 0 at LBA 45000: the system area, the
// Primary Volume Descriptor at LBA 45016 and whatever extents are added after it.
struct disc {
    bytes d;
    disc();
    // Appends `data` in whole sectors; gives the LBA of its first sector.
    uint32_t add(const bytes &data);
    // Points the descriptor at the root directory extent; sets the label (32 bytes).
    void root(uint32_t lba, uint32_t size);
    void label(const bytes &label32);
    void save(const std::string &path, bool raw) const;
};

// One directory record; `len` overrides the record length byte when not 0; `flags` are
// further file flags (0x80: more extents of this file follow).
bytes rec(const std::string &id, uint32_t lba, uint32_t size, bool dir, int len = 0, int flags = 0);
// The records "." and ".." followed by `recs`, each kept inside one sector.
bytes dir_extent(const std::vector<bytes> &recs, uint32_t self = 0, uint32_t parent = 0);

} // namespace fx
