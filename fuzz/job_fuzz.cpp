// The whole extraction job over a small fuzzed track (see track.h for the input): the
// verification as the launcher runs it, then IP.BIN, every file and the listing. The fuzz
// build takes the digest of no input as the release digest (scripts/fuzz.sh sets it), so a
// root file 1ST_READ.BIN of size 0 passes the verification and the copy loop is reached
// with whatever directories and extents the fuzzer makes. The descriptor keeps its
// identifier and label, which the tests cover; everything else is the fuzzer's.
//
// After every run: the stage is 3 or -1 with one of the job's texts; at 3 every byte is
// done and every listed file is on disk with its listed size and the track's bytes at its
// extent (the user data of the sectors from its listed address on); at -1 the listing
// holds only whole lines. Raw tracks come with valid, damaged or no EDC (track.h). The destination
// lies in a folder of its own and is emptied after each run.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "disc_import/job.h"
#include "release.h"
#include "shell/state.h"
#include "track.h"

static std::string s_dir, s_src, s_dst, s_list;
// The track file stays open from run to run and is rewritten in place: a file made anew
// would give back its pages and take them again for every input. `s_raw` is the format
// whose system area the file holds (-1: none yet), `s_len` its length.
static int s_fd = -1, s_raw = -1;
static size_t s_len;

// Removes `name` below the directory `at` with everything in it. The types the directory
// reports choose unlinkat or a descent, so no entry costs a stat or a failed call.
static void rm_tree(int at, const char *name) {
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) unlinkat(at, name, 0);
        return;
    }
    alignas(8) char buf[16384];
    for (;;) {
        ssize_t n = getdents64(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const dirent64 *e = (const dirent64 *)(buf + off);
            off += e->d_reclen;
            const char *nm = e->d_name;
            if (nm[0] == '.' && (!nm[1] || (nm[1] == '.' && !nm[2]))) continue;
            if (e->d_type == DT_DIR || (unlinkat(fd, nm, 0) != 0 && errno == EISDIR))
                rm_tree(fd, nm);
        }
    }
    close(fd);
    unlinkat(at, name, AT_REMOVEDIR);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (strcmp(QV2_RELEASE_SHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709") != 0) {
        fprintf(stderr, "job_fuzz: the fuzz build must be configured with "
                        "-DQV2_RELEASE_SHA1=da39a3ee5e6b4b0d3255bfef95601890afd80709 "
                        "(scripts/fuzz.sh does)\n");
        exit(1);
    }
    // Every run writes the track and the extraction and removes them again: in memory
    // (/dev/shm) that costs a fraction of what a disk's file system takes for it.
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/qv2jobfuzz.XXXXXX";
    const char *d = mkdtemp(tmpl.data());
    if (!d) exit(1);
    s_dir = d;
    s_src = s_dir + "/track03.bin";
    s_dst = s_dir + "/disc";
    s_list = s_dir + "/list.txt";
    s_fd = open(s_src.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (s_fd < 0) exit(1);
    atexit([] {
        close(s_fd);
        rm_tree(AT_FDCWD, s_dir.c_str());
    });
    return 0;
}

static const char *const texts[] = {
    "This file does not look like the data track of a GD-ROM (track03.bin).\n"
    "Select the .gdi or the track03.bin of Quorvantel 2.",
    "Could not read the files on this disc. Select the .gdi or the track03.bin (the data "
    "track) of Quorvantel 2.",
    "1ST_READ.BIN not found on the disc.",
    "Disc read error.",
    "Could not write to the destination folder (no permission or disk full?).",
    "Write error (disk full?).",
};

static bool known_text(const char *msg) {
    for (const char *t : texts)
        if (strcmp(msg, t) == 0) return true;
    // A track too short to hold the label keeps the descriptor the fuzzer gave it; extents
    // that files share over and over fail the bound on what the files read; files listed
    // past the track's end count in the room the extraction needs, not in that bound; a
    // volume that claims more than the track holds was cut short; a raw sector whose EDC
    // field the fuzzer filled is damaged; names may be too long for an entry.
    auto starts = [msg](const char *t) { return strncmp(msg, t, strlen(t)) == 0; };
    return starts("Disc version differs from the one the recompilation knows") ||
           starts("This disc is not Quorvantel 2 (volume \"") ||
           starts("Unsafe file name on the disc: ") || starts("This disc image lists ") ||
           starts("Not enough free space for the extraction") ||
           starts("This image's data track holds ") ||
           starts("This disc image is damaged: the sector at disc address ") ||
           starts("A file's path on this disc is too long for the launcher (");
}

// The file at `path` into `s`; false when there is none.
static bool slurp(const std::string &path, std::string &s) {
    s.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char b[16384];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) s.append(b, (size_t)n);
    close(fd);
    return true;
}

// `got` is the user data of the track's sectors from disc address `lba` on, as far as the
// track holds them.
static bool at_extent(const fz::track &t, uint32_t lba, const std::string &got) {
    if (lba < GD_DATA_LBA) return got.empty();
    const size_t unit = t.raw ? RAW_SECTOR : ISO_SECTOR, skip = t.raw ? RAW_MODE1_DATA : 0;
    for (size_t at = 0; at < got.size(); at += ISO_SECTOR) {
        const size_t sec = lba - GD_DATA_LBA + at / ISO_SECTOR, off = sec * unit + skip;
        if (off >= t.size) return true;
        size_t n = got.size() - at < ISO_SECTOR ? got.size() - at : ISO_SECTOR;
        if (n > t.size - off) n = t.size - off;
        if (memcmp(t.img + off, got.data() + at, n) != 0) return false;
    }
    return true;
}

static void fail(const char *what, const std::string &detail = "") {
    fprintf(stderr, "job_fuzz: %s %s\n(stage %d, msg \"%s\")\n", what, detail.c_str(),
            g_core.stage.load(), g_core.msg);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    fz::track t = fz::make_track(data[0] & 1, data + 1, size - 1, data[0]);
    if (size - 1 >= PVD_VOLUME_ID + PVD_ID_LEN) {
        unsigned char *pvd = fz::descriptor(t);
        memcpy(pvd + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
        memset(pvd + PVD_VOLUME_ID, ' ', PVD_ID_LEN);
        memcpy(pvd + PVD_VOLUME_ID, "QUORVANTEL_2", 12);
        fz::seal(t, ISO_PVD_SECTOR, data[0]);
    }
    const std::string &src = s_src, &dst = s_dst, &list = s_list;
    // The system area is the same for every input of a format: the file keeps it.
    size_t from = s_raw == (int)t.raw ? fz::sys_bytes(t.raw) : 0;
    if (pwrite(s_fd, t.img + from, t.size - from, (off_t)from) != (ssize_t)(t.size - from) ||
        (t.size < s_len && ftruncate(s_fd, (off_t)t.size) != 0))
        fail("cannot write", src);
    s_raw = t.raw;
    s_len = t.size;

    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", list.c_str());
    g_core.stage.store(1);
    lc_job();

    int stage = g_core.stage.load();
    int64_t total = g_core.total.load(), done = g_core.done.load();
    if (stage == 3) {
        if (g_core.msg[0] || done != total) fail("finished with a text or bytes missing");
    } else if (stage == -1) {
        if (!known_text(g_core.msg)) fail("unknown text");
        if (total && done > total) fail("more done than total");
    } else {
        fail("ended in stage", std::to_string(stage));
    }

    // The listing: whole lines only; at stage 3 one per file, each file on disk with the
    // size of its last listed entry of that path.
    static std::string lst;
    bool listed = slurp(list, lst);
    if (!lst.empty() && lst.back() != '\n') fail("listing ends inside a line");
    if (stage == 3) {
        size_t at = lst.find('\n');
        if (at == std::string::npos || lst.compare(0, 20, "VOLUME QUORVANTEL_2 ") != 0)
            fail("listing has no volume line");
        for (size_t p = at + 1; p < lst.size();) {
            size_t e = lst.find('\n', p);
            std::string line = lst.substr(p, e - p);
            p = e + 1;
            // "%7u %10u %s": a number wider than its column moves the rest, and a path may
            // begin with a space, so the fields are taken by their own rules.
            size_t i = line.find_first_not_of(' ');
            size_t j = line.find(' ', i);
            size_t k = line.find_first_not_of(' ', j);
            size_t m = line.find(' ', k);
            if (i == std::string::npos || j == std::string::npos || k == std::string::npos ||
                m == std::string::npos)
                fail("listing line without its three fields", line);
            std::string rel = line.substr(m + 1);
            unsigned long sz = strtoul(line.substr(k, m - k).c_str(), nullptr, 10);
            // A later line of the same path replaced the file: only its last line counts.
            if (lst.find(" " + rel + "\n", p) != std::string::npos) continue;
            struct stat st;
            if (stat((dst + "/" + rel).c_str(), &st) != 0 || (unsigned long)st.st_size != sz)
                fail("listed file missing or of another size", rel);
            unsigned long lba = strtoul(line.substr(i, j - i).c_str(), nullptr, 10);
            static std::string got;
            if (!slurp(dst + "/" + rel, got) || !at_extent(t, (uint32_t)lba, got))
                fail("listed file is not the track's bytes at its extent", rel);
        }
    }
    rm_tree(AT_FDCWD, dst.c_str());
    if (listed) unlink(list.c_str());
    return 0;
}
