// The dump finder over folders made of the input, in memory: two folders to look in (one
// with a folder never to look into below it), holding files, data tracks, subfolders,
// symbolic and hard links and times, with names the fuzzer spells or picks among the
// forms'. After every search: it is within its bounds (entries read, files opened,
// folders listed, hits); every hit is a file in a folder looked in or one of its
// subfolders, never in the skipped one; no two hits are one dump, and none is the dump
// not to offer, told by the identity of the data track file (the one a sheet names,
// resolved by the file-based resolvers); a track written here with another volume label
// is never offered for its label, and the hits come best first.
//
// Input: a byte of flags (bit 0: the first entry is the dump not to offer), then entries:
// a byte whose low 3 bits say what (0 a file: 2 bytes of length and its bytes; 1 a data
// track of 17 sectors, flags: bit 3 raw sectors, bit 4 another label; 2 a folder, entered;
// 3 back up; 4 a symbolic link to an entry before, or to nothing, or to a folder above; 5
// a hard link to a file before; 6 the other folder to look in; 7 the last entry's time),
// then a name: a length byte and its bytes, or 0 and a byte choosing one of NAMES.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "disc_import/find.h"
#include "disc_import/forms/cue.h"
#include "disc_import/forms/gdi.h"
#include "disc_import/iso9660.h"
#include "ramdir.h"
#include "sampledisc/sample.h"

namespace fs = std::filesystem;

namespace {

const char *const NAMES[] = {"track03.bin",
                             "disc.gdi",
                             "Quorvantel 2 (USA).cue",
                             "Quorvantel 2 (USA) (Track 3).bin",
                             "Quorvantel 2 (USA).zip",
                             "Quorvantel 2.7z",
                             "game.chd",
                             "Quorvantel 2 (USA)",
                             "skip",
                             "TRACK03.BIN",
                             "readme.txt",
                             "Quorvantel 2 (USA).gdi"};
constexpr int NNAMES = sizeof NAMES / sizeof NAMES[0];

struct reader {
    const unsigned char *p;
    size_t n, at = 0;
    bool more() const { return at < n; }
    int byte() { return at < n ? p[at++] : 0; }
};

// A data track of the system area and a descriptor with the label, 2048-byte or raw.
std::vector<unsigned char> track(bool raw, bool ours) {
    std::vector<unsigned char> user((ISO_PVD_SECTOR + 1) * ISO_SECTOR, 0);
    unsigned char *pvd = &user[ISO_PVD_SECTOR * ISO_SECTOR];
    pvd[VD_TYPE] = VD_PRIMARY;
    memcpy(pvd + VD_ID, VD_MAGIC, VD_MAGIC_LEN);
    memset(pvd + PVD_VOLUME_ID, ' ', PVD_ID_LEN);
    const char *label = ours ? "QUORVANTEL_2" : "QUORVANTEL_3";
    memcpy(pvd + PVD_VOLUME_ID, label, strlen(label));
    if (!raw) return user;
    std::vector<unsigned char> r((ISO_PVD_SECTOR + 1) * RAW_SECTOR);
    for (uint32_t s = 0; s <= ISO_PVD_SECTOR; s++)
        raw_sector(&r[s * RAW_SECTOR], GD_DATA_LBA + s, &user[s * ISO_SECTOR], ISO_SECTOR);
    return r;
}

struct ident {
    dev_t dev;
    ino_t ino;
    bool operator<(const ident &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const ident &o) const { return dev == o.dev && ino == o.ino; }
};

bool ident_of(const std::string &path, ident *id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// The data track file a dump is read from, as the file dialog's road resolves it.
bool data_track(const std::string &path, ident *id) {
    char t[LC_PATH_CAP];
    const char *err = nullptr;
    int32_t first = 0;
    if (is_gdi(path.c_str()))
        return lc_gdi_resolve(path.c_str(), t, &err) == 0 && track_name_ok(t) && ident_of(t, id);
    if (is_cue(path.c_str()))
        return lc_cue_resolve(path.c_str(), t, &first, &err) == 0 && ident_of(t, id);
    return ident_of(path, id);
}

// A path whose name says a dump form: only such a dump not to offer is told by its identity
// (of another file the finder knows only the path).
bool names_form(const std::string &p) {
    auto tail = [&](const char *t) {
        size_t k = strlen(t);
        if (p.size() < k) return false;
        for (size_t i = 0; i < k; i++)
            if (tolower((unsigned char)p[p.size() - k + i]) != t[i]) return false;
        return true;
    };
    return tail(".gdi") || tail(".cue") || tail(".chd") || tail("track03.bin") || tail(".zip") ||
           tail(".7z");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<unsigned char> tracks[2][2] = {
        {track(false, false), track(false, true)}, {track(true, false), track(true, true)}};
    const std::string &ram = fz::ramdir("findfuzz");
    const std::string root[2] = {ram + "Downloads", ram + "Desktop"};
    const std::string skip = root[0] + "/skip";
    std::error_code ec;
    for (const std::string &r : root) fs::remove_all(r, ec);
    for (const std::string &r : root) fs::create_directory(r);

    reader in{data, size};
    const int flags = in.byte();
    std::vector<std::string> made, files; // every entry; the regular files
    std::set<ident> other_label;          // tracks written with another label, as they are now
    int r = 0;
    std::string cwd = root[0];
    int depth = 0;
    while (in.more() && made.size() < 64) {
        const int op = in.byte(), what = op & 7;
        std::string name;
        int len = in.byte();
        if (len == 0) {
            name = NAMES[in.byte() % NNAMES];
        } else {
            for (int i = 0; i < len && in.more(); i++) {
                char c = (char)in.byte();
                name += c == '/' || c == 0 ? '_' : c;
            }
        }
        if (name.empty() || name == "." || name == "..") name = "_";
        const std::string path = cwd + "/" + name;
        switch (what) {
        case 0: {
            size_t n = (size_t)in.byte() | (size_t)in.byte() << 8;
            n = std::min(n, in.n - in.at);
            if (fz::put_file(path, in.p + in.at, n)) {
                made.push_back(path), files.push_back(path);
                ident id;
                if (ident_of(path, &id)) other_label.erase(id); // a file rewritten
            }
            in.at += n;
            break;
        }
        case 1: {
            const bool raw = op & 8, ours = !(op & 16);
            const std::vector<unsigned char> &t = tracks[raw][ours];
            if (fz::put_file(path, t.data(), t.size())) {
                made.push_back(path), files.push_back(path);
                ident id;
                if (ident_of(path, &id)) {
                    if (ours)
                        other_label.erase(id);
                    else
                        other_label.insert(id);
                }
            }
            break;
        }
        case 2:
            if (depth < 2 && (fs::create_directory(path, ec) || fs::is_directory(path, ec))) {
                made.push_back(path);
                cwd = path;
                depth++;
            }
            break;
        case 3:
            if (depth > 0) cwd = fs::path(cwd).parent_path().string(), depth--;
            break;
        case 4: {
            int k = in.byte();
            std::string to = made.empty() || k >= 240 ? (k & 1 ? std::string("/nonexistent") : cwd)
                                                      : made[(size_t)k % made.size()];
            if (symlink(to.c_str(), path.c_str()) == 0) made.push_back(path);
            break;
        }
        case 5:
            if (!files.empty() &&
                link(files[(size_t)in.byte() % files.size()].c_str(), path.c_str()) == 0)
                made.push_back(path);
            break;
        case 6:
            r ^= 1, cwd = root[r], depth = 0;
            break;
        case 7:
            if (!made.empty()) {
                struct timespec ts[2] = {{0, UTIME_OMIT}, {1600000000 - in.byte() * 3600L, 0}};
                utimensat(AT_FDCWD, made.back().c_str(), ts, AT_SYMLINK_NOFOLLOW);
            }
            break;
        }
    }

    auto *s = new lc_search;
    lc_find_folder(s, root[0].c_str());
    lc_find_folder(s, (root[1] + "/").c_str());
    lc_find_skip(s, skip.c_str());
    if ((flags & 1) && !made.empty()) lc_cpy(s->except, sizeof s->except, made[0].c_str());
    if (lc_find(s) != 0) abort();

    // The bounds.
    const lc_find_stats &st = s->st;
    if (s->nhit < 0 || s->nhit > FIND_HITS || st.opened > FIND_OPENS || st.entries > FIND_ENTRIES)
        abort();
    if (st.folders > 2 * (1 + FIND_SUBFOLDERS) || st.candidates > FIND_CANDIDATES) abort();
    // Each hit: where it may be, once, not the one taken, not another label's; best first.
    std::set<ident> seen;
    ident except{};
    const bool has_except = names_form(s->except) && data_track(s->except, &except);
    if (getenv("QV2_FIND_FUZZ_SHOW")) {
        for (const std::string &m : made) fprintf(stderr, "made %s\n", m.c_str());
        fprintf(stderr, "except %s\n", s->except);
        for (int i = 0; i < s->nhit; i++) fprintf(stderr, "hit %s\n", s->hit[i].path);
    }
    for (int i = 0; i < s->nhit; i++) {
        const lc_hit &h = s->hit[i];
        std::string p = h.path, dir = fs::path(p).parent_path().string();
        bool placed = false;
        for (const std::string &rt : root)
            placed = placed || dir == rt || fs::path(dir).parent_path().string() == rt;
        if (!placed || dir == skip) abort();
        if ((h.how == FIND_ARCHIVE) != (h.form == FORM_ARCHIVE)) abort();
        if (h.how != FIND_LABEL && h.how != FIND_ARCHIVE) abort();
        ident id;
        if (data_track(p, &id)) {
            if (!seen.insert(id).second) abort();
            if (has_except && id == except) abort();
            if (h.how == FIND_LABEL && other_label.count(id)) abort();
        }
        if (i > 0) {
            const lc_hit &b = s->hit[i - 1];
            if (b.how < h.how || (b.how == h.how && b.mtime < h.mtime)) abort();
        }
    }
    delete s;
    return 0;
}
