// Writes a deterministic sample GD-ROM disc image for the launcher's tests, demo and
// benchmarks: a .gdi, a data track at LBA 45000 in raw 2352-byte sectors and a variant
// with 2048-byte sectors, holding an ISO 9660 file system of its own making. Nothing of
// a real game is in it; only the boot file's digest is the build's default release digest.
//
//   sampledisc OUTDIR [--big-mb N] [--tree DIR] [--ecc] [--other-release]
//   sampledisc --boot FILE
//   sampledisc --wrap TRACK2048 RAWTRACK [--lba N] [--ecc]
//   sampledisc --track1 [SECTORS] FILE
//   sampledisc --audio FRAMES FILE
//
// OUTDIR/disc.gdi, track01.bin, track02.raw, track03.bin (raw), and OUTDIR/2048/ with the
// same names (track03.bin in 2048-byte sectors). As on a real disc, track 1 holds a small
// ISO 9660 volume of its own (a readme) in raw sectors with their EDC and parity, and track
// 2 is audio that is not silence. --big-mb N adds about N MB in a few
// hundred files; --tree DIR also writes the disc's files as an ordinary folder tree;
// --ecc fills each raw sector's EDC and P/Q parity as on a real dump (otherwise zeros);
// --other-release makes another release of the game: the same label, another boot file
// and a system area that says another region and version.
// --boot writes the boot file alone (for the build's digest and the scripts' own discs);
// --wrap turns a data track of 2048-byte sectors from LBA 45000 (or N; genisoimage's, say)
// into raw sectors as the generator writes them (with --ecc, their EDC and parity filled).
// --track1 writes track 1 alone (SECTORS long, 450 unless given); --audio writes an audio
// track of FRAMES sectors.
//
// One C++17 file and two headers: c++ -O2 -Isrc -o sampledisc sampledisc.cpp
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include "disc_import/iso9660.h"
#include "sample.h"

namespace sampledisc {

const int SEC = ISO_SECTOR; // in the int arithmetic of the layout

// Fixed dates, so that every run writes the same bytes: 2024-01-01 12:00:00 UTC.
const char DATE17[] = "2024010112000000";
const unsigned char DATE7[7] = {124, 1, 1, 12, 0, 0, 0};

// A file's seed that stands for the text of track 1's readme.
const uint32_t TEXT_SEED = 0xFFFFFFFFu;
// The big files' seeds start at BIG_SEED; the dummy file's is ZERO_SEED.
const uint32_t BIG_SEED = 1000, ZERO_SEED = 0xFFFFFFFEu;
// The single-density area's tracks: track 1 from disc address 0, and the audio track 2
// after it (at 600, 150 frames of gap past track 1's end).
const uint32_t TRACK1_SECTORS = 450, TRACK2_SECTORS = 300;

struct file {
    std::string path; // below the root, "/" between parts
    uint64_t size;
    uint32_t seed; // 0: the boot file (sample.h); TEXT_SEED: track 1's readme
    uint32_t lba = 0;
};

struct dir {
    std::string path; // empty for the root
    std::string name;
    int parent = 0; // index in the directory table (the root is its own parent)
    std::vector<int> dirs;
    std::vector<int> files;
    uint32_t lba = 0, size = 0;
    int number = 0; // 1-based position in the path table
};

struct disc {
    std::vector<dir> dirs;
    std::vector<file> files;
};

// ---------------------------------------------------------------------------------------
// Contents

// What a benchmark file holds, so that the big files pack the way a game's do (about 57%
// with 7-Zip's defaults) instead of not at all: script text, machine code, textures, PCM
// audio, streams that are already compressed, and the zero-filled dummy file that pads a
// disc out to its outer edge.
enum kind { K_NOISE, K_TEXT, K_CODE, K_TEXTURE, K_AUDIO, K_ZERO };

// A byte source for one file, read front to back. Files of the fixed tree are noise; a
// big file's kind follows from its seed.
struct source {
    const file *f;
    uint64_t pos = 0;
    uint64_t x;
    kind k = K_NOISE;
    unsigned char pend[16];
    unsigned npend = 0, at = 0;
    uint64_t n = 0; // elements made so far
    explicit source(const file *fl) : f(fl), x(0x9E3779B97F4A7C15ull * (fl->seed + 1)) {
        if (fl->seed == ZERO_SEED)
            k = K_ZERO;
        else if (fl->seed >= BIG_SEED && fl->seed != TEXT_SEED) {
            static const kind mix[] = {K_TEXT,  K_CODE, K_TEXTURE, K_AUDIO,
                                       K_NOISE, K_CODE, K_AUDIO,   K_TEXTURE};
            k = mix[(fl->seed - BIG_SEED) % (sizeof mix / sizeof mix[0])];
        }
    }
    uint64_t next() { // xorshift64*
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1Dull;
    }
    // The next element of a structured kind into `pend`.
    void make() {
        at = 0;
        uint64_t r = next();
        switch (k) {
        case K_TEXT: { // words of a small vocabulary, lines of a dozen words
            static const char *const words[] = {
                "the",     "of",   "and",    "to",    "you",     "a",      "in",      "is",
                "that",    "it",   "he",     "was",   "for",     "on",     "are",     "with",
                "they",    "be",   "at",     "one",   "have",    "this",   "from",    "by",
                "hot",     "word", "but",    "what",  "some",    "we",     "can",     "out",
                "other",   "were", "all",    "there", "when",    "up",     "use",     "your",
                "how",     "said", "an",     "each",  "she",     "which",  "do",      "their",
                "time",    "if",   "will",   "way",   "about",   "many",   "then",    "them",
                "captain", "ship", "engine", "orbit", "station", "signal", "reactor", "Quorvantel"};
            const char *w = words[(r & 63) % 64 & ((r >> 6) & 1 ? 63 : 31)];
            npend = 0;
            while (*w && npend < 14) pend[npend++] = (unsigned char)*w++;
            pend[npend++] = (unsigned char)(n % 12 == 11 ? '\n' : ' ');
            break;
        }
        case K_CODE: { // 16-bit instructions of a small set, registers mostly low ones
            static const uint16_t ops[] = {0x6003, 0x2002, 0x6002, 0x300C, 0x7000, 0x4008,
                                           0xE000, 0xD000, 0x8900, 0x8B00, 0x4022, 0x000B,
                                           0x0009, 0x2F06, 0x6F06, 0x3008, 0x5000, 0x1000};
            uint16_t op = ops[(r & 0xff) % (sizeof ops / sizeof ops[0])];
            unsigned rn = (unsigned)((r >> 8) & 3) + (((r >> 10) & 7) == 0 ? 8 : 0);
            unsigned rm = (unsigned)((r >> 13) & 7);
            uint16_t v =
                (uint16_t)(op | rn << 8 |
                           ((op & 0xF000) >= 0x7000 && (op & 0xF000) != 0x8000 ? (r >> 16) & 0x1F
                                                                               : rm << 4));
            pend[0] = (unsigned char)v;
            pend[1] = (unsigned char)(v >> 8);
            npend = 2;
            break;
        }
        case K_TEXTURE: { // 256-wide RGB565 gradients with a little grain
            unsigned px = (unsigned)(n & 255), py = (unsigned)(n >> 8 & 255),
                     tile = (unsigned)(n >> 16);
            unsigned g = (unsigned)(r & 7);
            unsigned red = ((px + tile * 37) >> 3) & 31, grn = (((px + py) >> 3) + g) & 63,
                     blu = ((py + tile * 11) >> 3) & 31;
            uint16_t v = (uint16_t)(red << 11 | grn << 5 | blu);
            pend[0] = (unsigned char)v;
            pend[1] = (unsigned char)(v >> 8);
            npend = 2;
            break;
        }
        case K_AUDIO: { // 16-bit stereo: two tones that drift, and a little noise
            double t = (double)n / 44100.0;
            double a = 9000 * sin(6.2831853 * (220 + 40 * sin(t * 0.7)) * t) +
                       5000 * sin(6.2831853 * 331 * t + sin(t * 3));
            int l = (int)a + (int)(r & 63) - 32, rr = (int)(a * 0.8) + (int)(r >> 8 & 63) - 32;
            pend[0] = (unsigned char)l;
            pend[1] = (unsigned char)(l >> 8);
            pend[2] = (unsigned char)rr;
            pend[3] = (unsigned char)(rr >> 8);
            npend = 4;
            break;
        }
        default:
            break;
        }
        n++;
    }
    void fill(unsigned char *out, size_t len) {
        if (k == K_ZERO) {
            memset(out, 0, len);
            pos += len;
            return;
        }
        for (size_t i = 0; i < len; i++, pos++) {
            if (f->seed == 0) {
                out[i] = sample_boot_byte(pos);
                continue;
            }
            if (k != K_NOISE) {
                if (at == npend) make();
                out[i] = pend[at++];
                continue;
            }
            if ((pos & 7) == 0) { // xorshift64*, eight bytes per step
                x ^= x >> 12;
                x ^= x << 25;
                x ^= x >> 27;
            }
            out[i] = (unsigned char)((x * 0x2545F4914F6CDD1Dull) >> (8 * (pos & 7)));
        }
    }
};

// `other`: the header of another release of the game (Japan only, an earlier version).
void system_area(unsigned char *sa, bool other = false) {
    static const char head[] = "QV2 SAMPLE SYSTEM AREA\n";
    memset(sa, 0, GD_SYSTEM_AREA);
    memcpy(sa, head, sizeof head - 1);
    // The header's text fields, as a pressed disc carries them (disc_import/sysarea.h).
    static const char fields[] = "JUE     "
                                 "0000000 "
                                 "QV2-0001  "
                                 "V1.004"
                                 "20001109        "
                                 "1ST_READ.BIN    "
                                 "QV2 SAMPLE      ";
    memcpy(sa + 0x30, fields, sizeof fields - 1);
    if (other) {
        memcpy(sa + 0x30, "J       ", 8);
        memcpy(sa + 0x40, "QV2-0000  V1.00020000623", 24);
    }
    memset(sa + 0x80, ' ', 128);
    memcpy(sa + 0x80, "QUORVANTEL 2", 12);
    for (int i = 256; i < (int)GD_SYSTEM_AREA; i++)
        sa[i] = (unsigned char)((i * 7 + (i >> 9)) & 0xff);
}

// ---------------------------------------------------------------------------------------
// The tree

int add_dir(disc &d, int parent, const std::string &name) {
    for (int k : d.dirs[parent].dirs)
        if (d.dirs[k].name == name) return k;
    dir n;
    n.name = name;
    n.parent = parent;
    n.path = d.dirs[parent].path.empty() ? name : d.dirs[parent].path + "/" + name;
    d.dirs.push_back(n);
    int i = (int)d.dirs.size() - 1;
    d.dirs[parent].dirs.push_back(i);
    return i;
}

void add_file(disc &d, const std::string &path, uint64_t size, uint32_t seed) {
    int at = 0;
    size_t s = 0, e;
    while ((e = path.find('/', s)) != std::string::npos) {
        at = add_dir(d, at, path.substr(s, e - s));
        s = e + 1;
    }
    file f;
    f.path = path;
    f.size = size;
    f.seed = seed;
    d.files.push_back(f);
    d.dirs[at].files.push_back((int)d.files.size() - 1);
}

std::string leaf(const std::string &path) {
    size_t k = path.rfind('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

// `other`: another release, whose boot file has other bytes (so another digest).
disc build_tree(int bigmb, bool other = false) {
    disc d;
    d.dirs.push_back(dir{});
    add_file(d, "1ST_READ.BIN", SAMPLE_BOOT_SIZE, other ? 999 : 0);
    const struct {
        const char *path;
        uint64_t size;
    } fixed[] = {
        {"EMPTY.BIN", 0},
        {"ONE.BIN", 1},
        {"S2047.BIN", 2047},
        {"S2048.BIN", 2048},
        {"S2049.BIN", 2049},
        {"DATA/B131072.BIN", 131072},
        {"DATA/B131073.BIN", 131073},
        {"DATA/TABLES.DAT", 40000},
        {"DATA/SUB/LEVEL1.BIN", 700000},
        {"DATA/SUB/DEEP/LARGE1.BIN", 3 * 1048576 + 123},
        {"DATA/SUB/DEEP/LARGE2.BIN", 1572864},
        {"DATA/SUB/DEEP/NOTE.TXT", 333},
        {"SOUND/MUSIC01.ADX", 524288 + 17},
        {"SOUND/VOICE/V0001.ADX", 65536},
        {"TEXT/README.TXT", 1500},
    };
    uint32_t seed = 1;
    for (const auto &f : fixed) add_file(d, f.path, f.size, seed++);
    if (bigmb > 0) {
        // About bigmb MB: a zero-filled dummy file of a tenth, and the rest over 300
        // files in 10 folders, sizes spread around the mean.
        const int nfiles = 300;
        uint64_t all = (uint64_t)bigmb * 1048576, dummy = all / 10, total = all - dummy,
                 mean = total / nfiles, used = 0;
        add_file(d, "BIG/DUMMY.DAT", dummy, ZERO_SEED);
        for (int i = 0; i < nfiles; i++) {
            uint64_t h = (uint64_t)(i + 1) * 2654435761u % 1000;
            uint64_t size =
                i == nfiles - 1 ? (total > used ? total - used : 0) : mean / 2 + mean * h / 1000;
            char p[64];
            snprintf(p, sizeof p, "BIG/D%02d/F%04d.BIN", i % 10, i);
            add_file(d, p, size, BIG_SEED + (uint32_t)i);
            used += size;
        }
    }
    // Records stand sorted by identifier in every directory.
    for (dir &x : d.dirs) {
        std::sort(x.dirs.begin(), x.dirs.end(),
                  [&](int a, int b) { return d.dirs[a].name < d.dirs[b].name; });
        std::sort(x.files.begin(), x.files.end(),
                  [&](int a, int b) { return leaf(d.files[a].path) < leaf(d.files[b].path); });
    }
    return d;
}

// ---------------------------------------------------------------------------------------
// ISO 9660

// A record's length: padded to an even number of bytes.
size_t rec_len(size_t idlen) {
    return DR_NAME + idlen + ((idlen & 1) ? 0 : 1);
}

// One directory record at `p`; gives its length.
size_t put_rec(unsigned char *p, const std::string &id, uint32_t lba, uint32_t size, bool isdir) {
    size_t n = rec_len(id.size());
    memset(p, 0, n);
    p[DR_LENGTH] = (unsigned char)n;
    iso_put_both32(p + DR_EXTENT, lba);
    iso_put_both32(p + DR_SIZE, size);
    memcpy(p + DR_DATE, DATE7, 7);
    p[DR_FLAGS] = isdir ? DR_DIRECTORY : 0;
    iso_put_both16(p + DR_VOLUME_SEQ, 1);
    p[DR_NAME_LEN] = (unsigned char)id.size();
    memcpy(p + DR_NAME, id.data(), id.size());
    return n;
}

struct entry {
    std::string id;
    bool isdir;
    int index;
};

// The records of a directory after "." and "..", in identifier order.
std::vector<entry> entries(const disc &d, const dir &x) {
    std::vector<entry> v;
    for (int k : x.dirs) v.push_back({d.dirs[k].name, true, k});
    for (int k : x.files) v.push_back({leaf(d.files[k].path) + ";1", false, k});
    std::sort(v.begin(), v.end(), [](const entry &a, const entry &b) { return a.id < b.id; });
    return v;
}

// Lays the records out in sectors (a record never crosses a sector boundary) and, with
// `out`, writes them. Gives the extent length in bytes.
uint32_t dir_bytes(const disc &d, const dir &x, unsigned char *out) {
    size_t pos = 0;
    auto put = [&](const std::string &id, uint32_t lba, uint32_t size, bool isdir) {
        size_t n = rec_len(id.size());
        if (pos % SEC + n > (size_t)SEC) pos = (pos / SEC + 1) * SEC;
        if (out) put_rec(out + pos, id, lba, size, isdir);
        pos += n;
    };
    const dir &parent = d.dirs[x.parent];
    put(std::string(1, '\0'), x.lba, x.size, true);
    put(std::string(1, '\1'), parent.lba, parent.size, true);
    for (const entry &e : entries(d, x)) {
        if (e.isdir)
            put(e.id, d.dirs[e.index].lba, d.dirs[e.index].size, true);
        else
            put(e.id, d.files[e.index].lba, (uint32_t)d.files[e.index].size, false);
    }
    return (uint32_t)((pos + SEC - 1) / SEC * SEC);
}

// Directories in path table order: by level, then by parent, then by name.
std::vector<int> table_order(const disc &d) {
    std::vector<int> order = {0};
    for (size_t i = 0; i < order.size(); i++) {
        std::vector<int> kids = d.dirs[order[i]].dirs;
        order.insert(order.end(), kids.begin(), kids.end());
    }
    return order;
}

std::vector<unsigned char> path_table(const disc &d, const std::vector<int> &order, bool big) {
    std::vector<unsigned char> t;
    for (int k : order) {
        const dir &x = d.dirs[k];
        std::string id = k == 0 ? std::string(1, '\0') : x.name;
        size_t n = PT_NAME + id.size() + (id.size() & 1);
        size_t at = t.size();
        t.resize(at + n, 0);
        t[at + PT_NAME_LEN] = (unsigned char)id.size();
        uint32_t parent = (uint32_t)d.dirs[x.parent].number;
        if (big)
            put_be32(&t[at + PT_EXTENT], x.lba), put_be16(&t[at + PT_PARENT], parent);
        else
            put_le32(&t[at + PT_EXTENT], x.lba), put_le16(&t[at + PT_PARENT], parent);
        memcpy(&t[at + PT_NAME], id.data(), id.size());
    }
    return t;
}

void pad_text(unsigned char *p, size_t n, const char *s) {
    memset(p, ' ', n);
    memcpy(p, s, std::min(n, strlen(s)));
}

// ---------------------------------------------------------------------------------------
// Output

bool mkdirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
        std::string p = path.substr(0, i);
#ifdef _WIN32
        if (_mkdir(p.c_str()) != 0 && errno != EEXIST) return false;
#else
        if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return false;
#endif
    }
    return true;
}

// GF(2^8) over x^8+x^4+x^3+x^2+1, by logarithms.
struct galois {
    unsigned char exp[512], log[256];
    galois() {
        unsigned x = 1;
        for (int i = 0; i < 255; i++) {
            exp[i] = exp[i + 255] = (unsigned char)x;
            log[x] = (unsigned char)i;
            x = x << 1 ^ (x & 0x80 ? 0x11D : 0);
        }
    }
    unsigned char mul(unsigned a, unsigned b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};

// One Reed-Solomon parity pair for the `n` bytes at offsets `at[0..n-1]` of `s`: p0, p1
// such that both the plain sum and the sum weighted by a^(n+1-i) of the n + 2 bytes are 0.
void rs_pair(const galois &g, const unsigned char *s, const int *at, int n, unsigned char *p0,
             unsigned char *p1) {
    unsigned sum = 0, wsum = 0;
    for (int i = 0; i < n; i++) {
        sum ^= s[at[i]];
        wsum ^= g.mul(g.exp[n + 1 - i], s[at[i]]);
    }
    // p0 + p1 = sum and a*p0 + p1 = wsum, so p0 = (sum + wsum) / (1 + a).
    *p0 = g.mul(sum ^ wsum, g.exp[255 - g.log[3]]);
    *p1 = (unsigned char)(sum ^ *p0);
}

// The EDC (CRC-32 of x^32+x^31+x^16+x^15+x^4+x^3+x+1, bits in reverse order) over the
// sync, header and data, then the P and Q parity of a mode 1 sector.
void fill_ecc(unsigned char *s) {
    static const galois g;
    uint32_t edc = 0;
    for (uint32_t i = 0; i < RAW_MODE1_EDC; i++) {
        edc ^= s[i];
        for (int k = 0; k < 8; k++) edc = edc & 1 ? edc >> 1 ^ 0xD8018001u : edc >> 1;
    }
    put_le32(s + RAW_MODE1_EDC, edc);
    // The 2340 bytes after the sync as 16-bit words, each byte plane on its own. P: word
    // 43 * row + column, 43 columns of 24 rows; Q: word (44 * i + 43 * d) mod 1118, 26
    // diagonals of 43; the parity words follow at 1032 and 1118.
    unsigned char *b = s + 12;
    int at[43];
    for (int plane = 0; plane < 2; plane++) {
        for (int col = 0; col < 43; col++) {
            for (int r = 0; r < 24; r++) at[r] = 2 * (43 * r + col) + plane;
            rs_pair(g, b, at, 24, &b[2 * (1032 + col) + plane], &b[2 * (1075 + col) + plane]);
        }
        for (int d = 0; d < 26; d++) {
            for (int i = 0; i < 43; i++) at[i] = 2 * ((44 * i + 43 * d) % 1118) + plane;
            rs_pair(g, b, at, 43, &b[2 * (1118 + d) + plane], &b[2 * (1144 + d) + plane]);
        }
    }
}

// The track files, fed one 2048-byte sector at a time: raw sectors, and the 2048-byte
// variant when `user` is open.
struct tracks {
    FILE *raw, *user;
    uint32_t lba = GD_DATA_LBA;
    bool ok = true;
    bool ecc = false;
    void put(const unsigned char *data) {
        unsigned char s[RAW_SECTOR];
        raw_sector(s, lba, data, ISO_SECTOR);
        if (ecc) fill_ecc(s);
        ok = ok && fwrite(s, 1, RAW_SECTOR, raw) == RAW_SECTOR &&
             (!user || fwrite(data, 1, ISO_SECTOR, user) == ISO_SECTOR);
        lba++;
    }
};

bool write_text(const std::string &path, const std::string &text) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    return fclose(fp) == 0 && ok;
}

bool write_zeros(const std::string &path, size_t n) {
    return write_text(path, std::string(n, '\0'));
}

// The texts of the single-density area's small volume (track 1), as a PC reads it.
const char TRACK1_README[] =
    "QUORVANTEL 2 SAMPLE DISC\r\n"
    "\r\n"
    "This is the single-density area of a test disc made by the launcher's sampledisc tool.\r\n"
    "The game's data lies in the high-density area (track 3), which a PC drive cannot read.\r\n";

// The ISO 9660 volume of `d` from disc address `t.lba` on: the system area `sa` (16
// sectors; zeros when null), the descriptor naming `volid`, the path tables, the
// directories, then the file data (also written below `treedir` when it is not empty).
// Gives the first address past the volume, or 0 after a message on stderr.
uint32_t put_volume(disc &d, const unsigned char *sa, const char *volid, tracks &t,
                    const std::string &treedir) {
    const uint32_t base = t.lba;
    std::vector<int> order = table_order(d);
    for (size_t i = 0; i < order.size(); i++) d.dirs[order[i]].number = (int)i + 1;

    // Addresses: system area, descriptor, terminator, the two path tables, the
    // directories in table order, then the file data in walk order.
    std::vector<unsigned char> lt = path_table(d, order, false);
    uint32_t ptsecs = (uint32_t)((lt.size() + SEC - 1) / SEC);
    // The descriptor and the terminator follow the system area.
    const uint32_t pt_at = base + ISO_PVD_SECTOR + 2;
    uint32_t lba = pt_at + 2 * ptsecs;
    for (int k : order) {
        d.dirs[k].size = dir_bytes(d, d.dirs[k], nullptr);
        d.dirs[k].lba = lba;
        lba += d.dirs[k].size / SEC;
    }
    std::vector<int> walk; // files in the order the records are met, depth first
    struct rec {
        static void go(const disc &d, int k, std::vector<int> &out) {
            for (const entry &e : entries(d, d.dirs[k])) {
                if (e.isdir)
                    go(d, e.index, out);
                else
                    out.push_back(e.index);
            }
        }
    };
    rec::go(d, 0, walk);
    for (int k : walk) {
        d.files[k].lba = lba;
        lba += (uint32_t)((d.files[k].size + SEC - 1) / SEC);
    }
    uint32_t end = lba;
    lt = path_table(d, order, false);
    std::vector<unsigned char> mt = path_table(d, order, true);

    unsigned char s[ISO_SECTOR];
    memset(s, 0, SEC);
    for (uint32_t i = 0; i < ISO_PVD_SECTOR; i++) t.put(sa ? sa + i * ISO_SECTOR : s);

    s[VD_TYPE] = VD_PRIMARY;
    memcpy(s + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    s[VD_VERSION] = 1;
    pad_text(s + PVD_SYSTEM_ID, PVD_ID_LEN, "QV2 SAMPLE");
    pad_text(s + PVD_VOLUME_ID, PVD_ID_LEN, volid);
    iso_put_both32(s + PVD_SPACE_SIZE, end);
    iso_put_both16(s + PVD_SET_SIZE, 1);
    iso_put_both16(s + PVD_SEQ_NUMBER, 1);
    iso_put_both16(s + PVD_BLOCK_SIZE, ISO_SECTOR);
    iso_put_both32(s + PVD_PT_SIZE, (uint32_t)lt.size());
    put_le32(s + PVD_PT_L, pt_at);
    put_be32(s + PVD_PT_M, pt_at + ptsecs);
    put_rec(s + PVD_ROOT, std::string(1, '\0'), d.dirs[0].lba, d.dirs[0].size, true);
    pad_text(s + PVD_SET_ID, 128, "");
    pad_text(s + PVD_PUBLISHER_ID, 128, "QUORVANTEL 2 LAUNCHER TEST DATA");
    pad_text(s + PVD_PREPARER_ID, 128, "");
    pad_text(s + PVD_APPLICATION_ID, 128, "SAMPLEDISC");
    pad_text(s + PVD_FILE_IDS, 37 * 3, "");
    memcpy(s + PVD_CREATED, DATE17, PVD_DATE_DIGITS);
    memcpy(s + PVD_MODIFIED, DATE17, PVD_DATE_DIGITS);
    memcpy(s + PVD_EXPIRES, "0000000000000000", PVD_DATE_DIGITS);
    memcpy(s + PVD_EFFECTIVE, "0000000000000000", PVD_DATE_DIGITS);
    s[PVD_STRUCTURE] = 1;
    t.put(s);
    memset(s, 0, SEC);
    s[VD_TYPE] = VD_TERMINATOR;
    memcpy(s + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    s[VD_VERSION] = 1;
    t.put(s);

    for (const std::vector<unsigned char> *pt : {&lt, &mt}) {
        for (uint32_t i = 0; i < ptsecs; i++) {
            memset(s, 0, SEC);
            size_t n = std::min<size_t>(SEC, pt->size() - std::min<size_t>(pt->size(), i * SEC));
            if (n) memcpy(s, pt->data() + i * SEC, n);
            t.put(s);
        }
    }
    for (int k : order) {
        std::vector<unsigned char> e(d.dirs[k].size, 0);
        dir_bytes(d, d.dirs[k], e.data());
        for (size_t i = 0; i < e.size(); i += SEC) t.put(&e[i]);
    }
    for (int k : walk) {
        const file &f = d.files[k];
        FILE *tf = nullptr;
        if (!treedir.empty()) {
            std::string p = treedir + "/" + f.path;
            mkdirs(p.substr(0, p.rfind('/')));
            tf = fopen(p.c_str(), "wb");
            if (!tf) {
                fprintf(stderr, "sampledisc: cannot write %s\n", p.c_str());
                return 0;
            }
        }
        source src(&f);
        for (uint64_t left = f.size; left > 0;) {
            size_t n = left < (uint64_t)SEC ? (size_t)left : (size_t)SEC;
            memset(s, 0, SEC);
            if (f.seed == TEXT_SEED)
                memcpy(s, TRACK1_README + (f.size - left), n);
            else
                src.fill(s, n);
            t.put(s);
            if (tf && fwrite(s, 1, n, tf) != n) t.ok = false;
            left -= n;
        }
        if (tf && fclose(tf) != 0) t.ok = false;
    }
    return t.lba == end ? end : 0;
}

// Track 1 of the single-density area: a small ISO 9660 volume of its own at disc address
// 0 (a readme that a PC can read), padded to `sectors` raw sectors with their EDC and
// parity, as dumps have it. 0, or a message on stderr and 1.
int write_track1(const std::string &path, uint32_t sectors) {
    disc d;
    d.dirs.push_back(dir{});
    add_file(d, "README.TXT", sizeof TRACK1_README - 1, TEXT_SEED);
    tracks t;
    t.raw = fopen(path.c_str(), "wb");
    t.user = nullptr;
    t.lba = 0;
    t.ecc = true;
    if (!t.raw) {
        fprintf(stderr, "sampledisc: cannot write %s\n", path.c_str());
        return 1;
    }
    uint32_t end = put_volume(d, nullptr, "QV2_SAMPLE_SD", t, "");
    unsigned char zero[ISO_SECTOR] = {};
    while (end && t.lba < sectors) t.put(zero);
    bool ok = end && t.ok && fclose(t.raw) == 0;
    if (ok) return 0;
    fprintf(stderr, "sampledisc: writing %s failed\n", path.c_str());
    return 1;
}

// An audio track of `frames` sectors: 16-bit little-endian stereo at 44.1 kHz, a 441 Hz
// triangle tone (exact in integers, the same bytes on every run), the right channel a
// quarter period behind. Not silence, yet it packs as small as a CHD's audio hunks do
// for a real tone. 0, or a message and 1.
int write_audio(const std::string &path, uint32_t frames) {
    FILE *fp = fopen(path.c_str(), "wb");
    bool ok = fp != nullptr;
    auto tone = [](uint32_t k) {
        k %= 100;
        return k < 25 ? (int)k * 400 : k < 75 ? (50 - (int)k) * 400 : ((int)k - 100) * 400;
    };
    unsigned char s[RAW_SECTOR];
    for (uint32_t f = 0; ok && f < frames; f++) {
        for (uint32_t i = 0; i < RAW_SECTOR / 4; i++) {
            uint32_t k = f * (RAW_SECTOR / 4) + i;
            int l = tone(k), r = tone(k + 75);
            s[4 * i] = (unsigned char)(l & 0xff);
            s[4 * i + 1] = (unsigned char)((l >> 8) & 0xff);
            s[4 * i + 2] = (unsigned char)(r & 0xff);
            s[4 * i + 3] = (unsigned char)((r >> 8) & 0xff);
        }
        ok = fwrite(s, 1, RAW_SECTOR, fp) == RAW_SECTOR;
    }
    if (fp) ok = fclose(fp) == 0 && ok;
    if (ok) return 0;
    fprintf(stderr, "sampledisc: cannot write %s\n", path.c_str());
    return 1;
}

// Writes the disc into `outdir` (and its files into `treedir` when not empty). 0 on
// success; otherwise a message on stderr and 1.
int write_disc(const std::string &outdir, int bigmb, const std::string &treedir, bool ecc = false,
               bool other = false) {
    disc d = build_tree(bigmb, other);
    std::string u = outdir + "/2048";
    if (!mkdirs(u)) {
        fprintf(stderr, "sampledisc: cannot create %s\n", u.c_str());
        return 1;
    }
    tracks t;
    t.ecc = ecc;
    t.raw = fopen((outdir + "/track03.bin").c_str(), "wb");
    t.user = fopen((u + "/track03.bin").c_str(), "wb");
    if (!t.raw || !t.user) {
        fprintf(stderr, "sampledisc: cannot write the track files in %s\n", outdir.c_str());
        return 1;
    }
    static unsigned char big[GD_SYSTEM_AREA];
    system_area(big, other);
    uint32_t end = put_volume(d, big, "QUORVANTEL_2", t, treedir);
    bool ok = end != 0 && t.ok;
    ok = (fclose(t.raw) == 0) && ok;
    ok = (fclose(t.user) == 0) && ok;

    // Redump-style descriptors, numbers aligned in columns: track 1 in the single-density
    // area from 0, the audio track 2 after its 150-frame gap, the data track at 45000.
    const char *gdi = "3\n"
                      "1     0 4 2352 track01.bin 0\n"
                      "2   600 0 2352 track02.raw 0\n"
                      "3 45000 4 2352 track03.bin 0\n";
    const char *gdi2048 = "3\n"
                          "1     0 4 2352 track01.bin 0\n"
                          "2   600 0 2352 track02.raw 0\n"
                          "3 45000 4 2048 track03.bin 0\n";
    for (const std::string &dirp : {outdir, u}) {
        ok = write_text(dirp + "/disc.gdi", dirp == u ? gdi2048 : gdi) && ok;
        ok = ok && write_track1(dirp + "/track01.bin", TRACK1_SECTORS) == 0;
        ok = ok && write_audio(dirp + "/track02.raw", TRACK2_SECTORS) == 0;
    }
    if (!ok) {
        fprintf(stderr, "sampledisc: writing %s failed\n", outdir.c_str());
        return 1;
    }
    uint64_t bytes = 0;
    for (const file &f : d.files) bytes += f.size;
    printf("sampledisc: %s/disc.gdi: %zu files, %llu bytes, %u sectors\n", outdir.c_str(),
           d.files.size(), (unsigned long long)bytes, end - GD_DATA_LBA);
    return 0;
}

// Writes the boot file alone. 0, or a message on stderr and 1.
int write_boot(const std::string &path) {
    std::string b(SAMPLE_BOOT_SIZE, '\0');
    for (uint32_t i = 0; i < SAMPLE_BOOT_SIZE; i++) b[i] = (char)sample_boot_byte(i);
    if (write_text(path, b)) return 0;
    fprintf(stderr, "sampledisc: cannot write %s\n", path.c_str());
    return 1;
}

// Writes the track `in` (2048-byte sectors, the first at disc address `first`) to `out` in
// raw sectors, with their EDC and parity when `ecc`; a last partial sector is filled up
// with zeros. 0, or a message and 1.
int wrap(const std::string &in, const std::string &out, uint32_t first, bool ecc) {
    FILE *src = fopen(in.c_str(), "rb");
    if (!src) {
        fprintf(stderr, "sampledisc: cannot read %s\n", in.c_str());
        return 1;
    }
    FILE *dst = fopen(out.c_str(), "wb");
    bool ok = dst != nullptr;
    unsigned char data[ISO_SECTOR], s[RAW_SECTOR];
    for (uint32_t lba = first; ok; lba++) {
        size_t n = fread(data, 1, ISO_SECTOR, src);
        if (n == 0) break;
        raw_sector(s, lba, data, n);
        if (ecc) fill_ecc(s);
        ok = fwrite(s, 1, RAW_SECTOR, dst) == RAW_SECTOR;
        if (n < ISO_SECTOR) break;
    }
    ok = ok && !ferror(src);
    fclose(src);
    if (dst) ok = fclose(dst) == 0 && ok;
    if (ok) return 0;
    fprintf(stderr, "sampledisc: cannot write %s\n", out.c_str());
    return 1;
}

} // namespace sampledisc

#ifndef SAMPLEDISC_NO_MAIN
int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--boot") return sampledisc::write_boot(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "--wrap") {
        uint32_t first = GD_DATA_LBA;
        bool ecc = false;
        for (int i = 4; i < argc; i++) {
            std::string a = argv[i];
            if (a == "--ecc") {
                ecc = true;
            } else if (a == "--lba" && i + 1 < argc) {
                first = (uint32_t)strtoul(argv[++i], nullptr, 10);
            } else {
                fprintf(stderr, "usage: sampledisc --wrap TRACK2048 RAWTRACK [--lba N] [--ecc]\n");
                return 2;
            }
        }
        return sampledisc::wrap(argv[2], argv[3], first, ecc);
    }
    if (argc == 3 && std::string(argv[1]) == "--track1")
        return sampledisc::write_track1(argv[2], sampledisc::TRACK1_SECTORS);
    if (argc == 4 && std::string(argv[1]) == "--track1")
        return sampledisc::write_track1(argv[3], (uint32_t)strtoul(argv[2], nullptr, 10));
    if (argc == 4 && std::string(argv[1]) == "--audio")
        return sampledisc::write_audio(argv[3], (uint32_t)strtoul(argv[2], nullptr, 10));
    std::string out, tree;
    int bigmb = 0;
    bool ecc = false, other = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--other-release") {
            other = true;
        } else if (a == "--big-mb" && i + 1 < argc) {
            bigmb = atoi(argv[++i]);
        } else if (a == "--tree" && i + 1 < argc) {
            tree = argv[++i];
        } else if (a == "--ecc") {
            ecc = true;
        } else if (a == "-h" || a == "--help") {
            printf(
                "usage: sampledisc OUTDIR [--big-mb N] [--tree DIR] [--ecc] [--other-release]\n");
            return 0;
        } else if (out.empty() && a[0] != '-') {
            out = a;
        } else {
            fprintf(
                stderr,
                "usage: sampledisc OUTDIR [--big-mb N] [--tree DIR] [--ecc] [--other-release]\n");
            return 2;
        }
    }
    if (out.empty() || bigmb < 0 || bigmb > 100000) {
        fprintf(stderr,
                "usage: sampledisc OUTDIR [--big-mb N] [--tree DIR] [--ecc] [--other-release]\n");
        return 2;
    }
    return sampledisc::write_disc(out, bigmb, tree, ecc, other);
}
#endif
