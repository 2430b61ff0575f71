// Disc fixtures for the disc import tests: temporary folders, real ISO 9660 images from
// genisoimage at disc address 45000 in both sector formats, the job run on a thread, and
// (support/discimg.h) the hand-made images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/discimg.h"

namespace fx {

// A fresh folder below /tmp, removed with everything in it at the end of the scope.
struct tmpdir {
    std::string path;
    tmpdir();
    ~tmpdir();
    std::string operator/(const std::string &rel) const { return path + "/" + rel; }
};

bool exists(const std::string &path);
// Runs a shell command; its exit status, or its standard output.
int sh(const std::string &cmd);
std::string sh_out(const std::string &cmd);
// The SHA-1 of `b` in lower-case hex, as the job compares it.
std::string sha_hex(const bytes &b);

// genisoimage of `tree` as a data track at LBA 45000 with 2048-byte sectors and the given
// 32 KiB system area. 0 on success.
int mkiso(const std::string &tree, const bytes &ip, const std::string &out,
          const std::string &label = "QUORVANTEL_2");

// The files that `isoinfo -l` reads from a 2048-byte track at LBA 45000, one line each in
// the listing's own format ("%7u %10u %s"), sorted.
std::vector<std::string> isoinfo_files(const std::string &img2048);

// Runs the extraction job on the calling thread and gives the final stage.
int run_job(const std::string &src, const std::string &dst, const std::string &list,
            const std::string &ini = "");

} // namespace fx
