#include "disc_import/job.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "core/alloc.h"
#include "core/lc_file.h"
#include "core/sha1.h"
#include "core/visible.h"
#include "disc_import/archive/archive.h"
#include "disc_import/forms/chd.h"
#include "disc_import/forms/cue.h"
#include "disc_import/disc.h"
#include "disc_import/iso9660.h"
#include "disc_import/messages.h"
#include "disc_import/names.h"
#include "disc_import/sysarea.h"
#include "disc_import/archive/unpack.h"
#include "release.h"
#include "shell/state.h"
#include "lang/say.h"

#if defined(__GNUC__)
#define LC_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define LC_PRINTF(a, b)
#endif

static const char *const T_LOOK =
    N_("This file does not look like the data track of a GD-ROM (track03.bin).\n"
       "Select the .gdi or the track03.bin of Quorvantel 2.");
static const char *const T_WALK =
    N_("Could not read the files on this disc. Select the .gdi or the "
       "track03.bin (the data track) of Quorvantel 2.");
static const char *const T_UNSAFE = N_("Unsafe file name on the disc: %s");
static const char *const T_LONG_DISC =
    N_("A file's path on this disc is too long for the launcher (%d bytes): %s...");
static const char *const T_LONG_DST =
    N_("A file's path in the destination folder would be too long (%d bytes): %s\n"
       "A folder with a shorter path is needed.");
static const char *const T_DAMAGED =
    N_("This disc image is damaged: the sector at disc address %u (%s) does not match its "
       "checksum.\nDump the disc again, or copy the image again from where it came.");
static const char *const T_CUT =
    N_("This image's data track holds %lld MB of the %lld MB its file system needs: the "
       "download or copy was cut short?\nDownload or copy the image again.");

// Only one job runs at a time, so its buffer is static: one run of sectors as the track
// holds them, for the hash, the system area and the copy. A run is 128 KiB of file data,
// which is also the step in which a copy shows progress and in which a file cut short by
// a failed read ends.
static const uint32_t RUN_SECS = 64;
static unsigned char run_buf[lc_run_cap(RUN_SECS)];
// The system area, read and checked with the verification and written as IP.BIN.
static unsigned char sa_buf[GD_SYSTEM_AREA];
// The descriptors read at most after the primary one, looking for the set's terminator.
static const uint32_t VD_SET_MAX = 16;

// Everything the job holds open, closed or freed on every way out.
struct job {
    const char *src;            // the dump to read: g_core.src, or what an archive held
    char unpacked[LC_PATH_CAP]; // the dump unpacked from an archive
    bool made_tmp;              // g_core.tmp was made by this job, so it goes at the end
    int arc;                    // LC_ARC_ZIP or LC_ARC_7Z when the dump came in an archive
    lc_disc t;
    lc_list l;
    FILE *lst;             // the listing, when it could be created
    FILE *out;             // the output file being written
    char made[LC_DIR_CAP]; // the folder the last file went into, made already
    unsigned char pvd[ISO_SECTOR];
    char label[33];
    int64_t total;  // the bytes to write: the system area and every file
    uint64_t nomem; // allocations that had failed on this thread when the job began
};

static void release(job *j) {
    if (j->out) fclose(j->out);
    lc_chd_close(j->t.chd);
    j->t.chd = nullptr;
    if (j->t.fp) fclose(j->t.fp);
    free(j->l.items);
    if (j->lst) fclose(j->lst);
    j->out = nullptr;
    j->t.fp = nullptr;
    j->l = lc_list{};
    j->lst = nullptr;
}

// Ends the job with a failure, `why` being the check that ended it in a word. The text is
// formatted first, while the arguments (an entry's path, say) still live, then everything
// is released, and the stage goes last so that a reader who sees -1 also sees the text.
// Whatever a reader made of it, a failure that follows an allocation that failed is the
// memory's: a list cut short or a buffer missing is no fault of the disc.
LC_PRINTF(3, 4) static void fail(job *j, const char *why, const char *fmt, ...) {
    // In every language at once (lang/say.h): the player may change the language once
    // the job has ended, and the window then shows this text in the new one.
    if (lc_alloc_failures() != j->nomem) {
        why = "memory";
        snprintf(g_core.msg, sizeof g_core.msg, "%s", MSG_NOMEM);
        say_as(&g_core.said, MSG_NOMEM);
    } else {
        va_list ap;
        va_start(ap, fmt);
        vsay(&g_core.said, g_core.msg, sizeof g_core.msg, fmt, nullptr, 0, ap);
        va_end(ap);
    }
    snprintf(g_core.why, sizeof g_core.why, "%s", why);
    release(j);
    g_core.stage.store(STAGE_FAILED, std::memory_order_release);
}

// `text`, or the CHD reader's own text for the last failed read when it has one (a hunk in
// a codec it does not read).
static const char *or_chd(const job *j, const char *text) {
    const char *why = j->t.chd ? lc_chd_why(j->t.chd) : nullptr;
    return why ? why : text;
}

// Opens the dump (j->src): a .cue through the data track file it names (LBA 45000 at its INDEX
// 01), a CHD through its reader, anything else as the track file itself. 0 with the track
// open; -1 after failing the job.
static int open_src(job *j) {
    char track[LC_PATH_CAP];
    const char *path = j->src;
    if (is_cue(path)) {
        const char *err = nullptr;
        if (lc_cue_resolve(path, track, &j->t.first, &err) != 0) {
            char shown[LC_MSG_CAP];
            if (track[0])
                fail(j, "open", "%s\n%s", err, lc_vis(track, shown, sizeof shown));
            else
                fail(j, "open", "%s", err);
            return -1;
        }
        path = track;
    }
    j->t.fp = lc_fopen(path, "rb");
    if (!j->t.fp) {
        char shown[LC_MSG_CAP];
        fail(j, "open", "Could not open:\n%s", lc_vis(path, shown, sizeof shown));
        return -1;
    }
    if (is_chd(path)) {
        char err[400];
        if (lc_chd_open(j->t.fp, &j->t.chd, err, sizeof err) != 0) {
            fail(j, "format", "%s", err);
            return -1;
        }
        return 0;
    }
    // Runs of sectors are read past the stream's buffer (lc_run), so it keeps its default.
    return 0;
}

// Reads a run of n sectors from a 64-bit LBA into run_buf, so that a run near the top of the
// address range fails instead of wrapping round to low addresses, and sets `pieces` to
// the first `take` bytes of its data: the sectors' 2048-byte parts, joined where they
// touch. The count of pieces, or LC_READ_FAIL, or LC_DAMAGED with the address in j->t.bad.
static int read_at(job *j, uint64_t lba, uint32_t n, uint32_t take, lc_piece *pieces) {
    unsigned char *data;
    uint32_t stride;
    if (lba + n - 1 > UINT32_MAX) return -1;
    lc_read_ret r = lc_run(&j->t, (uint32_t)lba, n, run_buf, &data, &stride);
    if (r != LC_READ_OK) return r == LC_DAMAGED ? LC_DAMAGED : LC_READ_FAIL;
    int np = 0;
    for (uint32_t i = 0; i < n && take > 0; i++) {
        unsigned char *p = data + (size_t)i * stride;
        uint32_t len = take < ISO_SECTOR ? take : ISO_SECTOR;
        if (np > 0 && pieces[np - 1].p + pieces[np - 1].n == p)
            pieces[np - 1].n += len;
        else
            pieces[np++] = lc_piece{p, len};
        take -= len;
    }
    return np;
}

// 0 when no allocation failed since the job began; otherwise -1 after failing the job. A
// reader that met a failed allocation may have gone on with less (a bound of its own, a
// search cut short) rather than stop: the job does not trust a result made that way.
static int no_failed_alloc(job *j) {
    if (lc_alloc_failures() == j->nomem) return 0;
    fail(j, "memory", "%s", MSG_NOMEM);
    return -1;
}

// Fails the job for the damaged sector at j->t.bad, found `where` ("in" and a file).
static void damaged(job *j, const char *where) {
    fail(j, "damaged", T_DAMAGED, j->t.bad, where);
}

static void damaged_in(job *j, const char *path) {
    char where[LC_MSG_CAP], shown[LC_MSG_CAP];
    snprintf(where, sizeof where, "in %s", lc_vis(path, shown, sizeof shown));
    damaged(j, where);
}

// Sectors of the next chunk for `rem` bytes left, at most `max`; 64-bit so that a size
// close to 4 GiB does not overflow.
static uint32_t chunk_secs(uint32_t rem, uint32_t max) {
    uint64_t s = ((uint64_t)rem + ISO_SECTOR - 1) / ISO_SECTOR;
    return s < max ? (uint32_t)s : max;
}

uint64_t lc_file_size(const lc_list *l, int32_t i) {
    uint64_t n = l->items[i].size;
    for (int32_t k = i + 1; k < l->count && l->items[k].cont; k++) n += l->items[k].size;
    return n;
}

void lc_list_line(const lc_list *l, int32_t i, char *out, int cap) {
    const lc_ent *e = &l->items[i];
    snprintf(out, (size_t)cap, "%7u %10llu %s\n", e->lba, (unsigned long long)lc_file_size(l, i),
             e->path);
}

static void head_line(const job *j, char *out, int cap) {
    // The creation date as recorded, but for anything not printable: a line feed there
    // would start a line of its own in the listing.
    char date[PVD_DATE_DIGITS + 1];
    int n = 0;
    for (int i = 0; i < PVD_DATE_DIGITS && j->pvd[PVD_CREATED + i]; i++) {
        unsigned char c = j->pvd[PVD_CREATED + i];
        if (c >= 32 && c < 127) date[n++] = (char)c;
    }
    date[n] = 0;
    snprintf(out, (size_t)cap, "VOLUME %s | created %s\n", j->label, date);
}

// Hashes, or copies to j->out, the bytes of the file that starts at entry i: its extent
// and those of the entries that continue it, one run at a time, each read with one call
// and handed on from where it landed. 0, or -1 after failing the job.
static int file_bytes(job *j, int32_t i, lc_sha *sha) {
    const lc_list *l = &j->l;
    lc_piece pieces[RUN_SECS];
    for (int32_t k = i; k < l->count && (k == i || l->items[k].cont); k++) {
        uint64_t lba = l->items[k].lba;
        for (uint32_t rem = l->items[k].size; rem > 0;) {
            uint32_t n = chunk_secs(rem, RUN_SECS);
            uint32_t take = (uint64_t)n * ISO_SECTOR < rem ? n * ISO_SECTOR : rem;
            int np = read_at(j, lba, n, take, pieces);
            if (np == LC_DAMAGED) {
                damaged_in(j, l->items[i].path);
                return -1;
            }
            if (np < 0) {
                fail(j, "read", "%s", or_chd(j, MSG_READ));
                return -1;
            }
            if (sha) {
                for (int p = 0; p < np; p++) lc_sha_add(sha, pieces[p].p, pieces[p].n);
            } else {
                if (lc_gather(j->out, pieces, np) != 0) {
                    fail(j, "write", "%s", MSG_WRITE);
                    return -1;
                }
                g_core.done.fetch_add(take, std::memory_order_relaxed);
            }
            lba += n;
            rem -= take;
        }
    }
    return 0;
}

// How the dump holds the track, in words, into g_core.form: its sectors or a CHD, and
// the sheet and archive it came through.
static void tell_form(const job *j) {
    const char *kind = j->t.chd                        ? "CHD"
                       : j->t.secsz == (int)RAW_SECTOR ? "raw 2352-byte sectors"
                                                       : "2048-byte sectors";
    const char *arc = j->arc == LC_ARC_ZIP  ? ", in a .zip"
                      : j->arc == LC_ARC_7Z ? ", in a .7z"
                                            : "";
    snprintf(g_core.form, sizeof g_core.form, "%s%s%s", kind, is_cue(j->src) ? ", from .cue" : "",
             arc);
}

// The end (the disc address after its last sector) of the volume as its descriptor gives
// its size. Writers count that size differently: genisoimage writing from LBA 45000 counts
// the track's own sectors, others the addresses from the disc's start; a size beyond the
// track's first address is taken as the latter.
static uint64_t volume_end(const job *j) {
    uint64_t space = le32(j->pvd + PVD_SPACE_SIZE);
    return space > GD_DATA_LBA ? space : GD_DATA_LBA + space;
}

// Fails the job for a track that ends before `need`, the disc address its file system
// needs it to reach.
static void cut_short(job *j, uint64_t need) {
    uint64_t held = lc_track_secs(&j->t) * ISO_SECTOR;
    uint64_t want = (need - GD_DATA_LBA) * ISO_SECTOR;
    fail(j, "cut", T_CUT, (long long)(held >> 20), (long long)((want + 1048575) >> 20));
}

// Checks the sectors of the volume that the job reads besides the system area and the
// directories (which their reads check): the descriptors from the primary one to the set's
// terminator and both path tables, like every other sector (a raw sector's EDC, a CHD
// hunk's CRC). Only damage ends the job: a path table the track does not hold is the walk's
// concern, which does not need it. 0, or -1 after failing the job.
static int check_volume(job *j) {
    lc_piece one[1];
    for (uint32_t k = 0; k < VD_SET_MAX; k++) {
        int np = read_at(j, GD_DATA_LBA + ISO_PVD_SECTOR + k, 1, ISO_SECTOR, one);
        if (np == LC_DAMAGED) {
            damaged(j, k == 0 ? "in the volume descriptor" : "in a volume descriptor");
            return -1;
        }
        if (np < 0 || one[0].p[VD_TYPE] == VD_TERMINATOR) break;
    }
    const uint32_t size = le32(j->pvd + PVD_PT_SIZE);
    const uint32_t secs = size / ISO_SECTOR + (size % ISO_SECTOR != 0);
    if (secs == 0 || secs > RUN_SECS) return 0;
    lc_piece pieces[RUN_SECS];
    for (uint32_t lba : {le32(j->pvd + PVD_PT_L), be32(j->pvd + PVD_PT_M)}) {
        if (lba < GD_DATA_LBA) continue;
        if (read_at(j, lba, secs, secs * ISO_SECTOR, pieces) == LC_DAMAGED) {
            damaged(j, "in the path table");
            return -1;
        }
    }
    return 0;
}

// The verification: open, detect, label, system area, walk, the bounds of what the files
// read, find and hash the boot file, and set the job's total. 0 with the track open and the
// list filled; -1 after failing the job.
static int verify(job *j) {
    g_core.done.store(0, std::memory_order_relaxed);
    g_core.total.store(0, std::memory_order_relaxed);
    core_set_cur(&g_core, "");
    g_core.msg[0] = 0;
    g_core.stage.store(STAGE_VERIFY, std::memory_order_release);

    if (open_src(j) != 0) return -1;
    lc_read_ret probed = lc_probe(&j->t, j->pvd);
    if (probed == LC_DAMAGED) {
        damaged(j, "in the volume descriptor");
        return -1;
    }
    if (probed != LC_READ_OK) {
        fail(j, "format", "%s", or_chd(j, T_LOOK));
        return -1;
    }
    tell_form(j);

    memcpy(j->label, j->pvd + PVD_VOLUME_ID, PVD_ID_LEN);
    j->label[PVD_ID_LEN] = 0;
    for (int i = PVD_ID_LEN - 1; i >= 0 && (j->label[i] == ' ' || j->label[i] == 0); i--)
        j->label[i] = 0;
    snprintf(g_core.label, sizeof g_core.label, "%s", j->label);
    if (check_volume(j) != 0) return -1;
    if (strcmp(j->label, "QUORVANTEL_2") != 0) {
        char shown[sizeof j->label * 6];
        fail(j, "label", "This disc is not Quorvantel 2 (volume \"%s\").",
             lc_vis(j->label, shown, sizeof shown));
        return -1;
    }

    // The system area, read once and checked like every sector the job reads: what it
    // says tells a player which release the disc is, and it is IP.BIN of the copy.
    lc_piece sa[RUN_SECS];
    int np = read_at(j, GD_DATA_LBA, ISO_PVD_SECTOR, GD_SYSTEM_AREA, sa);
    if (np == LC_DAMAGED) {
        damaged(j, "in the system area, IP.BIN");
        return -1;
    }
    if (np < 0) {
        fail(j, "read", "%s", or_chd(j, MSG_READ));
        return -1;
    }
    size_t at = 0;
    for (int p = 0; p < np; p++) {
        memcpy(sa_buf + at, sa[p].p, sa[p].n);
        at += sa[p].n;
    }
    static_assert(LC_ABOUT_CAP >= SA_ABOUT_CAP, "room for the longest text");
    sa_about(sa_buf, g_core.about, sizeof g_core.about);

    const unsigned char *root = j->pvd + PVD_ROOT;
    uint32_t rlba = le32(root + DR_EXTENT), rsize = le32(root + DR_SIZE);
    lc_long lng{};
    uint64_t past = 0;
    lc_walk_ret walked = lc_walk(&j->t, &j->l, rlba, rsize, "", 0, &lng, &past);
    if (walked == LC_WALK_LONG) {
        fail(j, "long", T_LONG_DISC, (int)lng.len, lng.start);
        return -1;
    }
    if (walked == LC_WALK_DAMAGED) {
        damaged(j, "in a directory");
        return -1;
    }
    if (walked == LC_WALK_MEM) {
        fail(j, "memory", "%s", MSG_NOMEM);
        return -1;
    }
    // A directory past the track's end, inside the volume that the descriptor says the
    // file system takes: the track was cut. One that the volume does not reach is a
    // record pointing nowhere.
    if (walked == LC_WALK_PAST && past <= volume_end(j) && past <= GD_END_LBA) {
        cut_short(j, volume_end(j));
        return -1;
    }
    if (walked != LC_WALK_OK) {
        fail(j, "walk", "%s", or_chd(j, T_WALK));
        return -1;
    }

    // The last file of that name is the one whose bytes end up in the destination.
    int32_t boot = -1;
    for (int32_t i = 0; i < j->l.count; i++)
        if (!j->l.items[i].cont && strcmp(j->l.items[i].path, "1ST_READ.BIN") == 0) boot = i;
    if (boot < 0) {
        fail(j, "boot", "1ST_READ.BIN not found on the disc.");
        return -1;
    }

    int64_t total = GD_SYSTEM_AREA;
    for (int32_t i = 0; i < j->l.count; i++) total += j->l.items[i].size;
    // A genuine disc holds each file's bytes once (a few files may share an extent);
    // records that point at the same data over and over would make a small track fill a
    // disk. What the files would read from the track, each up to its end, is bounded by a
    // small multiple of what the track holds. What a CHD holds is its stored hunks, each
    // once, and the runs of blank sectors it repeats, not the length its track list
    // claims. This comes before the check of the track's length below: the files of a
    // track that was cut read no more than the part that is there, so a track whose files
    // read that part over and over is made that way, and fetching it again would not help.
    uint64_t secs = lc_track_secs(&j->t);
    if (secs > 0) {
        uint64_t end = GD_DATA_LBA + secs, read = 0;
        uint64_t held = lc_track_held(&j->t) + lc_track_blank(&j->t);
        for (int32_t i = 0; i < j->l.count; i++) {
            const lc_ent *e = &j->l.items[i];
            uint64_t there = e->lba < end ? (end - e->lba) * ISO_SECTOR : 0;
            read += e->size < there ? e->size : there;
        }
        if (read > (uint64_t)LC_MAX_FANOUT * held + (uint64_t)LC_FANOUT_SLACK) {
            fail(j, "fanout",
                 "This disc image lists %lld MB of files on a data track of %lld MB: it is "
                 "damaged or was not made from a real disc.",
                 (long long)(total >> 20), (long long)(held >> 20));
            return -1;
        }
    }
    // A track file shorter than its files need was cut short (a download or a copy that
    // stopped): said before the boot file is read and anything is copied, instead of a
    // read that fails part-way. Files that reach beyond the high-density area lie on no
    // real disc; their read fails where the track ends, as any other bad record's.
    uint64_t need = 0;
    for (int32_t i = 0; i < j->l.count; i++) {
        const lc_ent *e = &j->l.items[i];
        uint64_t e_end = (uint64_t)e->lba + ((uint64_t)e->size + ISO_SECTOR - 1) / ISO_SECTOR;
        if (e->size > 0 && e->lba >= GD_DATA_LBA && e_end <= GD_END_LBA && e_end > need)
            need = e_end;
    }
    if (need > 0 && !lc_track_has(&j->t, need)) {
        cut_short(j, need);
        return -1;
    }

    lc_sha sha = lc_sha_fresh;
    if (file_bytes(j, boot, &sha) != 0) return -1;
    char hex[41];
    lc_sha_hex(&sha, hex);
    snprintf(g_core.digest, sizeof g_core.digest, "%s", hex);
    if (strcmp(hex, QV2_RELEASE_SHA1) != 0) {
        // What the system area says goes beside the digest, so that a player can tell
        // another release from a dump that went wrong: in brief, as the status panel has
        // room for one more line (the details report has it in words).
        char brief[SA_ABOUT_CAP];
        sa_brief(sa_buf, brief, sizeof brief);
        fail(j, "digest",
             "Disc version differs from the one the recompilation knows (Quorvantel 2 US "
             "v1.004).\n1ST_READ.BIN: %s%s%s",
             hex, brief[0] ? "\nThis disc: " : "", brief);
        return -1;
    }
    if (no_failed_alloc(j) != 0) return -1;
    j->total = total;
    return 0;
}

// Writes one listing line and pushes it out at once, so the listing holds every line of
// a completed file even when the job fails later; a line that cannot be written is a
// write failure like any other.
static int put_line(job *j, const char *line) {
    return fputs(line, j->lst) < 0 || fflush(j->lst) != 0 ? -1 : 0;
}

// The files this extraction has written, by their identity on the volume, each with the
// disc path that wrote it ("" for the extraction's own files: IP.BIN and the listing).
using written = std::map<std::pair<uint64_t, uint64_t>, const char *>;

// Notes that `fp` was opened for the disc path `path` and refuses it, failing the job with
// the unsafe-name text, when the file system gave a file that another path wrote in this
// extraction: names that the volume takes for one (case, short 8.3 names, a link in the
// destination) however the name rule missed them. The exact same path again is the same
// file on purpose (the later data wins, as in lc_first_unsafe). A volume that tells no
// identity leaves the name rule alone to judge. 0, or -1 after failing the job.
static int own_file(job *j, FILE *fp, const char *path, written *w) {
    lc_fid id;
    if (lc_fid_of(fp, &id) != 0) return 0;
    try {
        auto [it, fresh] = w->emplace(std::make_pair(id.vol, id.file), path);
        if (fresh || (path[0] && strcmp(it->second, path) == 0)) return 0;
    } catch (...) {
        fail(j, "memory", "%s", MSG_NOMEM);
        return -1;
    }
    char shown[LC_MSG_CAP];
    fail(j, "unsafe", T_UNSAFE, lc_vis(path[0] ? path : "IP.BIN", shown, sizeof shown));
    return -1;
}

// Opens `path` for the disc path `disc` and empties it once it is known to be a file of its
// own (own_file): a refused file keeps what an earlier one wrote. Null after failing the job.
static FILE *open_out(job *j, const char *path, const char *disc, written *w) {
    FILE *fp = lc_fopen_keep(path);
    if (!fp) {
        fail(j, "write", "%s", MSG_WRITE_DST);
        return nullptr;
    }
    // Every write is a whole run already, past the stream (lc_gather): the stream's own
    // buffer must stay empty, and it is set before anything else is done with the stream.
    setvbuf(fp, nullptr, _IONBF, 0);
    if (own_file(j, fp, disc, w) != 0) {
        fclose(fp);
        return nullptr;
    }
    if (lc_empty(fp) != 0) {
        fclose(fp);
        fail(j, "write", "%s", MSG_WRITE_DST);
        return nullptr;
    }
    return fp;
}

// Copies the disc file that starts at entry i to `path`. 0 when the whole file is written
// and closed.
static int copy_file(job *j, int32_t i, const char *path, written *w) {
    j->out = open_out(j, path, j->l.items[i].path, w);
    if (!j->out) return -1;
    if (file_bytes(j, i, nullptr) != 0) return -1;
    // A file system may report a lost write only at the close; that is a write error too.
    FILE *out = j->out;
    j->out = nullptr;
    if (fclose(out) != 0) {
        fail(j, "write", "%s", MSG_WRITE);
        return -1;
    }
    return 0;
}

// Bytes that the extraction adds to the destination's volume: everything, less what the
// files it overwrites hold now.
static int64_t bytes_needed(const job *j) {
    int64_t need = j->total;
    // A destination not made yet holds nothing to write over (and each question about a
    // file costs a path lookup, dear under Wine).
    if (!lc_is_dir(g_core.dst)) return need;
    char path[sizeof g_core.dst + 1 + sizeof(lc_ent::path)];
    snprintf(path, sizeof path, "%s/IP.BIN", g_core.dst);
    int64_t had = lc_path_size(path);
    if (had > 0) need -= had < GD_SYSTEM_AREA ? had : GD_SYSTEM_AREA;
    for (int32_t i = 0; i < j->l.count; i++) {
        const lc_ent *e = &j->l.items[i];
        if (e->cont) continue;
        snprintf(path, sizeof path, "%s/%s", g_core.dst, e->path);
        int64_t size = (int64_t)lc_file_size(&j->l, i);
        had = lc_path_size(path);
        if (had > 0) need -= had < size ? had : size;
    }
    return need;
}

static bool is_sep(char c) {
    return c == '/' || c == '\\';
}

// Makes the folder `dir` of the next file. Files of one folder come one after another, and
// the folders along the path of the one before exist already: only those past the part
// the two paths share are made. (A folder that could not be made fails the file's open
// all the same, as would every folder below it.)
static void make_dir(job *j, const char *dir) {
    const char *made = j->made;
    size_t k = 0, known = 0;
    for (; made[k] && dir[k] == made[k]; k++)
        if (is_sep(dir[k])) known = k;
    if ((!made[k] || is_sep(made[k])) && (!dir[k] || is_sep(dir[k]))) known = k;
    lc_mkdirs_from(dir, known);
    // Nothing is made of a path too long for lc_mkdirs_from, so it is not known either.
    if (!lc_cpy(j->made, sizeof j->made, dir)) j->made[0] = 0;
}

static void extract(job *j) {
    // Known before the first byte is written: the room it all takes.
    int64_t need = bytes_needed(j), room = lc_free_bytes(g_core.dst);
    if (room >= 0 && need > room)
        return fail(j, "space",
                    "Not enough free space for the extraction: it needs %lld MB, the "
                    "destination folder's drive has %lld MB free.",
                    (long long)((need + 1048575) >> 20), (long long)(room >> 20));
    // The first file that must not be written, when there is one, stops the job at its turn.
    int32_t bad = lc_first_refused(&j->l);
    if (bad == LC_NAMES_NOMEM) return fail(j, "memory", "%s", MSG_NOMEM);
    // The total and the copy stage show together: a verifying frame reads 0 of 0 MB.
    g_core.total.store(j->total, std::memory_order_relaxed);
    g_core.stage.store(STAGE_COPY, std::memory_order_release);
    // From the first write on, the destination no longer holds the extraction that the
    // saved state speaks of; until this one has finished, nothing may claim it.
    // The saved state goes, or at least its claim: an empty launcher.ini names no finished
    // extraction (shell/ini.h).
    if (g_core.ini[0] && lc_remove_or_empty(g_core.ini) != 0)
        return fail(j, "write", "%s", MSG_WRITE_DST);
    make_dir(j, g_core.dst);

    written w;
    char line[400];
    if (g_core.list[0]) {
        j->lst = lc_fopen(g_core.list, "wb");
        if (j->lst) {
            if (own_file(j, j->lst, "", &w) != 0) return;
            head_line(j, line, sizeof line);
            if (put_line(j, line) != 0) return fail(j, "write", "%s", MSG_WRITE);
        }
    }

    core_set_cur(&g_core, "IP.BIN");
    // Room for the longest destination and disc path, so an output path is never cut (and
    // is refused, should one not fit all the same).
    char path[sizeof g_core.dst + 1 + sizeof(lc_ent::path)];
    snprintf(path, sizeof path, "%s/IP.BIN", g_core.dst);
    FILE *ip = open_out(j, path, "", &w);
    if (!ip) return;
    size_t put = fwrite(sa_buf, 1, GD_SYSTEM_AREA, ip);
    if (fclose(ip) != 0 || put != GD_SYSTEM_AREA) return fail(j, "write", "%s", MSG_WRITE_DST);
    g_core.done.fetch_add(GD_SYSTEM_AREA, std::memory_order_relaxed);

    for (int32_t i = 0; i < j->l.count; i++) {
        const lc_ent *e = &j->l.items[i];
        if (e->cont) continue;
        if (g_core.cancel.load(std::memory_order_relaxed))
            return fail(j, "cancel", "%s", MSG_CANCELLED);
        // A name that would not make its own ordinary file on Windows is never opened for
        // writing.
        char shown[LC_MSG_CAP];
        if (i == bad) return fail(j, "unsafe", T_UNSAFE, lc_vis(e->path, shown, sizeof shown));
        core_set_cur(&g_core, e->path);

        int len = snprintf(path, sizeof path, "%s/%s", g_core.dst, e->path);
        char dir[sizeof path];
        lc_dirname(path, dir, sizeof dir);
        size_t n = strlen(dir);
        if (n > 0 && is_sep(dir[n - 1])) dir[n - 1] = 0;
        // Folders are made up to the length lc_mkdirs_from takes; a path that the buffer or
        // that length does not hold is refused, never cut and written somewhere else.
        if (len < 0 || len >= (int)sizeof path || n > (size_t)LC_DIR_CAP - 1)
            return fail(j, "long", T_LONG_DST, len, lc_vis(e->path, shown, sizeof shown));
        make_dir(j, dir);

        if (copy_file(j, i, path, &w) != 0) return;
        if (j->lst) {
            lc_list_line(&j->l, i, line, sizeof line);
            if (put_line(j, line) != 0) return fail(j, "write", "%s", MSG_WRITE);
        }
    }
    if (j->lst) {
        FILE *lst = j->lst;
        j->lst = nullptr;
        if (fclose(lst) != 0) return fail(j, "write", "%s", MSG_WRITE);
    }

    if (no_failed_alloc(j) != 0) return;
    int64_t total = g_core.total.load(std::memory_order_relaxed);
    release(j);
    g_core.done.store(total, std::memory_order_relaxed);
    g_core.stage.store(STAGE_DONE, std::memory_order_release);
}

// A dump in an archive: found and unpacked into g_core.tmp first (stage STAGE_UNPACK);
// then the job reads the unpacked dump. 0 with j->src naming what to read; -1 after failing
// the job.
static int unpack(job *j) {
    j->src = g_core.src;
    j->arc = g_core.tmp[0] ? is_archive(g_core.src) : 0;
    if (!j->arc) return 0;
    g_core.stage.store(STAGE_UNPACK, std::memory_order_release);
    // Only a folder that this job made is removed at its end: one that was there already
    // may hold what is not the job's (and a leftover goes at the launcher's next start).
    j->made_tmp = lc_mkdir1(g_core.tmp) == 0;
    char err[LC_MSG_CAP];
    if (lc_unpack(g_core.src, g_core.tmp, j->unpacked, err, sizeof err) != 0) {
        fail(j, strcmp(err, MSG_CANCELLED) == 0 ? "cancel" : "archive", "%s", err);
        return -1;
    }
    j->src = j->unpacked;
    return 0;
}

// The unpacked dump goes on every way out of the job, once nothing in it is open: Windows
// does not delete an open file, nor the folder that holds it.
static void unpacked_gone(job *j) {
    release(j);
    if (j->made_tmp) lc_rmtree(g_core.tmp);
}

void lc_job() {
    job j{};
    j.nomem = lc_alloc_failures();
    if (unpack(&j) == 0 && verify(&j) == 0) extract(&j);
    unpacked_gone(&j);
}

// Reads every sector of every file, as a copy would, and notes each damaged one in `found`
// instead of ending at the first: for a tool that tells the whole state of a dump. 0, or -1
// after failing the job for a read that fails.
static int check_all(job *j, lc_found *found) {
    const lc_list *l = &j->l;
    lc_piece pieces[RUN_SECS];
    int32_t file = -1;
    for (int32_t k = 0; k < l->count; k++) {
        if (!l->items[k].cont) file = k;
        uint64_t lba = l->items[k].lba;
        for (uint32_t rem = l->items[k].size; rem > 0;) {
            uint32_t n = chunk_secs(rem, RUN_SECS);
            uint32_t take = (uint64_t)n * ISO_SECTOR < rem ? n * ISO_SECTOR : rem;
            int np = read_at(j, lba, n, take, pieces);
            // A damaged run is read again a sector at a time, to find each damaged one.
            for (uint32_t s = 0; np == LC_DAMAGED && s < n; s++) {
                int one = read_at(j, lba + s, 1, ISO_SECTOR, pieces);
                if (one == LC_DAMAGED) {
                    if (found->ndamaged < LC_FOUND_DAMAGED)
                        found->damaged[found->ndamaged] = lc_damage{j->t.bad, file};
                    found->ndamaged++;
                } else if (one < 0) {
                    np = one;
                    break;
                }
            }
            if (np < 0 && np != LC_DAMAGED) {
                fail(j, "read", "%s", or_chd(j, MSG_READ));
                return -1;
            }
            lba += n;
            rem -= take;
        }
    }
    return 0;
}

void lc_job_verify(lc_found *found, bool every) {
    *found = lc_found{};
    job j{};
    j.nomem = lc_alloc_failures();
    int ok = unpack(&j) == 0 && verify(&j) == 0 && (!every || check_all(&j, found) == 0);
    if (ok) {
        head_line(&j, found->head, sizeof found->head);
        found->list = j.l;
        j.l = lc_list{};
    }
    unpacked_gone(&j);
    if (!ok) return;
    if (found->ndamaged > 0) snprintf(g_core.why, sizeof g_core.why, "damaged");
    g_core.total.store(j.total, std::memory_order_relaxed);
    g_core.stage.store(STAGE_DONE, std::memory_order_release);
}

int32_t lc_first_refused(const lc_list *list) {
    int32_t bad = lc_first_unsafe(list);
    if (bad == LC_NAMES_NOMEM) return bad;
    // IP.BIN at the root is the system area's file, so no folder of that name can be made
    // there: the first file below one stops the job like a root file of that name.
    for (int32_t i = 0; i < list->count && (bad < 0 || i < bad); i++) {
        const lc_ent *e = &list->items[i];
        char f[8];
        if (e->cont) continue;
        lc_fold(e->path, f, sizeof f);
        if (strcmp(f, "IP.BIN/") == 0) return i;
    }
    return bad;
}

int lc_job_beside(const char *src) {
    char dst[LC_FMT_CAP], list[LC_FMT_CAP], ini[LC_FMT_CAP], tmp[LC_FMT_CAP];
    int fit = snprintf(dst, sizeof dst, "%sdisc", g_exedir) < (int)sizeof dst &&
              snprintf(list, sizeof list, "%sout/disc_filelist.txt", g_exedir) < (int)sizeof list &&
              snprintf(ini, sizeof ini, "%slauncher.ini", g_exedir) < (int)sizeof ini &&
              snprintf(tmp, sizeof tmp, "%s%s", g_exedir, UNPACK_DIR) < (int)sizeof tmp;
    if (!fit) {
        core_clear(&g_core);
        return -1;
    }
    return core_job_inputs(&g_core, src, dst, list, ini, tmp);
}
