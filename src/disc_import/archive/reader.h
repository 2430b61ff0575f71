// What the .zip and .7z readers share with each other and with archive.cpp (reader.cpp):
// the failure texts, checked reads of the archive file, the names block, the name rule's
// marks, and the output that counts, checks and forwards a member's bytes. Not for
// callers: they use archive.h.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "disc_import/archive/archive.h"
#include "disc_import/messages.h"
#include "lang/say.h"

#if defined(__GNUC__)
#define ARC_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define ARC_PRINTF(a, b)
#endif

inline const char *const ARC_T_OPEN = N_("Could not open:\n%s");
inline const char *const ARC_T_NOT = N_("This file is not a .zip or .7z archive.");
inline const char *const ARC_T_BAD = N_("The archive is damaged or incomplete.");
inline const char *const ARC_T_CUT =
    N_("The archive is incomplete, or it is one part of a multi-volume archive: join the parts "
       "into one file first.");
inline const char *const ARC_T_MULTI =
    N_("Multi-volume archives are not supported: join the parts into one file first.");
inline const char *const ARC_T_EMPTY = N_("The archive is empty.");
// More members than LC_ARC_MAX_MEMBERS: "The archive holds more than %d members: it is not
// a disc dump." (with the count's plural form); -1.
int arc_many(char *err, int errcap);
inline const char *const ARC_T_ENC_ALL =
    N_("The archive is encrypted: unpack it with its password first.");
inline const char *const ARC_T_ENC =
    N_("The archive member %s is encrypted: unpack the archive with its password first.");
inline const char *const ARC_T_METHOD =
    N_("The archive member %s is compressed with method %u%s, which the launcher cannot unpack: "
       "repack the archive as .zip (deflate) or .7z (LZMA or LZMA2).");
inline const char *const ARC_T_CODER =
    N_("The archive member %s needs the %s coder, which the launcher cannot unpack: repack the "
       "archive as .zip (deflate) or .7z (LZMA or LZMA2) without filters.");
inline const char *const ARC_T_HCODER =
    N_("The archive's list of files needs the %s coder, which the launcher cannot unpack: repack "
       "the archive as .zip (deflate) or .7z (LZMA or LZMA2) without filters.");
inline const char *const ARC_T_MEM = N_("Not enough memory to unpack the archive.");
inline const char *const ARC_T_BOMB =
    N_("The archive member %s declares %llu bytes, far more than an archive of %llu bytes can "
       "hold: the archive is damaged or a zip bomb.");
inline const char *const ARC_T_OVER = N_("The archive member %s holds more data than its header "
                                         "declares: the archive is damaged or a zip bomb.");
inline const char *const ARC_T_DICT =
    N_("The archive member %s needs a %llu MiB LZMA dictionary, more than the launcher's %u MiB: "
       "repack the archive with a smaller dictionary (7z a -md=32m).");
inline const char *const ARC_T_DIR = N_("The archive member %s is a folder.");

// The folder attribute of MS-DOS and Windows, which both formats may record for a member.
inline constexpr uint32_t ARC_ATTR_DIRECTORY = 0x10;

// The read buffer and the output buffer inside lc_arc::buf.
inline constexpr size_t ARC_IN = 64u << 10;
inline constexpr size_t ARC_OUT = 256u << 10;

ARC_PRINTF(3, 4) int arc_fail(char *err, int errcap, const char *fmt, ...);
// A member's name for a failure text, shown visibly (lc_visible), cut to fit.
const char *arc_show(const lc_arc *a, int32_t index, char *buf, int cap);

// Reads exactly n bytes at `off`; -1 when the file ends first.
int arc_read(lc_arc *a, uint64_t off, void *buf, size_t n);
// 1 when `size` passes the bomb limit for this archive.
int arc_too_big(const lc_arc *a, uint64_t size);

// The names block being built: each name added gives its start.
struct arc_names {
    char *p;
    size_t n, cap;
};
// Adds `len` bytes of UTF-8 and a terminator; -1 when out of memory or past 4 GiB.
int64_t arc_name_add(arc_names *b, const char *s, size_t len);

// Sets every member's `safe` (members.cpp): its name passes lc_arc_name_ok, and no earlier
// member but a folder meeting a folder has a name that Windows takes for the same
// (lc_name_key). 0, or -1 when out of memory.
int arc_mark_safe(lc_arc *a);

// The output of one member: the sink, the CRC, the count against the declared size, the
// progress and the cancel flag.
struct arc_out {
    lc_arc_put put;
    void *ctx;
    std::atomic<int64_t> *done;
    std::atomic<int> *cancel;
    uint32_t crc;
    uint64_t got, size;
    int32_t index;
};
// Passes n bytes on; -1 with the text in `err` when they run past the declared size, the
// sink fails or the caller cancelled.
int arc_emit(lc_arc *a, arc_out *o, const unsigned char *p, size_t n, char *err, int errcap);
