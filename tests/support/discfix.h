// Disc fixtures for the disc import tests: temporary folders, the sample boot file, real
// ISO 9660 images from genisoimage at disc address 45000 in both sector formats, and a
// small builder for hand-made (malformed) images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

using bytes = std::vector<unsigned char>;

// A fresh folder below /tmp, removed with everything in it at the end of the scope.
struct tmpdir {
    std::string path;
    tmpdir();
    ~tmpdir();
    std::string operator/(const std::string &rel) const { return path + "/" + rel; }
};

// The boot file whose SHA-1 is the build's default release digest.
bytes boot_file();
// `n` deterministic bytes that differ with `seed`.
bytes pattern(size_t n, uint32_t seed);

// Writes `data` to `path`, creating its folders. Reads a whole file (empty when missing).
void put(const std::string &path, const bytes &data);
bytes get(const std::string &path);
bool exists(const std::string &path);
// Runs a shell command; its exit status, or its standard output.
int sh(const std::string &cmd);
std::string sh_out(const std::string &cmd);

// genisoimage of `tree` as a data track at LBA 45000 with 2048-byte sectors and the given
// 32 KiB system area. 0 on success.
int mkiso(const std::string &tree, const bytes &ip, const std::string &out,
          const std::string &label = "QUORVANTEL_2");
// Wraps 2048-byte sectors into raw 2352-byte sectors: sync pattern, BCD address and mode
// 1 header, the data, and a zero trailer.
bytes to_raw(const bytes &img2048);

// The files that `isoinfo -l` reads from a 2048-byte track at LBA 45000, one line each in
// the listing's own format ("%7u %10u %s"), sorted.
std::vector<std::string> isoinfo_files(const std::string &img2048);

// Runs the extraction job on the calling thread and gives the final stage.
int run_job(const std::string &src, const std::string &dst, const std::string &list,
            const std::string &ini = "");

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

// One directory record; `len` overrides the record length byte when not 0.
bytes rec(const std::string &id, uint32_t lba, uint32_t size, bool dir, int len = 0);
// The records "." and ".." followed by `recs`, each kept inside one sector.
bytes dir_extent(const std::vector<bytes> &recs, uint32_t self = 0, uint32_t parent = 0);

} // namespace fx
