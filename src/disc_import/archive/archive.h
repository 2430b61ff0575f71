// The archive intake: a dump that comes as a .zip or .7z download. This header is the
// readers' one shape for both formats; unpack.h finds the one dump an archive holds and
// unpacks what it needs for the job. Inside the folder: archive.cpp (open, check, extract:
// the dispatch to the format), reader.h/.cpp (what both readers share), zip.cpp and
// sevenz.cpp (the formats, their layouts drawn in zip_format.h and sevenz_format.h),
// members.cpp (which member names may become paths).
//
// What this folder may include: core/ (LZMA decoding among it), the disc import's name
// rule (names.h), its shared player texts (messages.h) and layout (iso9660.h), the dump
// forms' sheet parsers and CHD magic (forms/); and, for the intake alone, the job record
// it reports progress in (shell/state.h, which the whole disc import shares by design).
//
// Reading a disc dump out of a .zip or .7z download: one shape for both formats. Open
// lists the members (the kind is told by the file's magic bytes, not by its extension);
// extract writes one member to a file, checking its CRC-32 on the way, in bounded memory
// (the members are streamed, never held). Archives come from the internet, so every
// offset and length is checked before use, and member names are only reported: the
// caller makes a path from a name only when lc_arc_name_ok (or `safe`) says so.
//
//   lc_arc a;
//   if (lc_arc_open(path, &a, err, sizeof err) != 0) ...;          // err says why
//   for (int32_t i = 0; i < a.count; i++) ... a.m[i].name, a.m[i].size ...
//   if (lc_arc_extract(&a, i, outpath, &done, &cancel, err, sizeof err) != 0) ...;
//   lc_arc_close(&a);
//
// Members of one 7z solid block are decoded from the block's start: extracting them in
// the archive's order decodes the block once, also when a sink stops a member early (the
// decoder stays where it stopped and the next member goes on from there). One lc_arc serves one
// thread at a time (the progress and cancel atomics may be shared with others).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// More members than any dump set holds; such an archive is refused at open.
inline constexpr int32_t LC_ARC_MAX_MEMBERS = 10000;
// A member (or a 7z solid block, or a packed 7z header) may declare at most this many
// times the archive file's size: a genuine dump compresses about 2:1, a zip bomb by far
// more. Sizes up to LC_ARC_SMALL always pass, so that tiny archives of text work.
inline constexpr uint64_t LC_ARC_MAX_RATIO = 20;
inline constexpr uint64_t LC_ARC_SMALL = 1u << 20;
// The largest LZMA dictionary the launcher allocates, the largest 7-Zip writes
// (LC_LZMA_DICT_MAX). A block's dictionary is never larger than the block
// (lc_lzma_dict_need), and the block is held to what the archive's size allows
// (LC_ARC_MAX_RATIO), so a small archive never costs more than its size justifies: the
// reader takes about min(the dictionary, the block) + 9 MiB.
inline constexpr uint32_t LC_ARC_DICT_MAX = 1536u << 20;
// The largest 7z header, after unpacking; 10,000 members with long names need far less.
inline constexpr uint32_t LC_ARC_HEADER_MAX = 8u << 20;
// Bytes of a member name in UTF-8 with its terminator; a longer name is cut and unsafe.
inline constexpr int LC_ARC_NAME_MAX = 1024;

enum { LC_ARC_ZIP = 1, LC_ARC_7Z = 2 };

struct lc_arc_member {
    const char *name; // UTF-8, "/" between parts, no trailing "/" on folders
    uint64_t size;    // unpacked bytes
    uint64_t packed;  // packed bytes (7z: the whole solid block, on its first member only)
    uint32_t crc;     // CRC-32 of the unpacked bytes, when has_crc
    uint8_t has_crc;
    uint8_t dir;     // a folder
    uint8_t safe;    // lc_arc_name_ok, and no earlier member that Windows would merge with it
    uint8_t usable;  // lc_arc_check passes: a file with a supported method, not encrypted,
                     // within the bomb and dictionary limits (folders are not usable)
    uint32_t method; // zip: the method number (0 stored, 8 deflate); 7z: the coder id
                     // (0 copy, 0x030101 LZMA, 0x21 LZMA2; the first unsupported one of a
                     // chain), 0 for members without data
    const char *how; // the method in words: "stored", "deflate", "LZMA2", "BCJ+LZMA2" ...
                     // (valid until lc_arc_close)
    int64_t offset;  // a stored, unencrypted zip member or a member of a 7z copy block:
                     // where its bytes start in the archive file, so that they can be read
                     // in place; -1 otherwise
    // The reader's own: zip: the data offset; 7z: the offset inside the folder's output.
    uint64_t at;
    int32_t folder;  // 7z: the folder (solid block) holding the data, -1 without data
    uint32_t nameat; // where the name starts in the names block
    uint16_t flags;  // zip: the general purpose flags
};

struct sevenz_state;

struct lc_arc {
    int kind; // LC_ARC_ZIP or LC_ARC_7Z
    FILE *fp;
    uint64_t start; // where the archive starts in the file (a 7z self-extractor's program
                    // before it); the readers' offsets count from here
    uint64_t fsize; // the bytes from `start` to the file's end
    int32_t count;
    lc_arc_member *m;
    char *names;          // the names, one block
    sevenz_state *sevenz; // a 7z's folders and the decoder kept between members of a block
    int own_fp;           // lc_arc_close closes fp
    unsigned char *buf;   // the read and write buffers, allocated at open
    // The files lc_arc_extract has written, by identity, each with its path: a member whose
    // path opens one of them under another path is refused.
    struct arc_wrote *wrote;
    int32_t nwrote;
    // A folder of the caller's own (null: none) where the 7z reader may keep, for as long as
    // it decodes a block, the output its LZMA2 workers make ahead of the member being read,
    // so that it waits on disk rather than in memory. Set by the caller after opening.
    const char *scratch;
};

// What a file's first `n` bytes say it is: LC_ARC_7Z for the 7z signature (6 bytes),
// LC_ARC_ZIP for a zip's first local header, the end record of a zip without members, or
// the marker of a zip that was made to span disks and fits in one file ("PK00", or "PK\7\8"
// before the first segment of a split set); 0 otherwise. Four bytes tell a zip. A zip with
// other bytes in front (a self-extractor) is not told by this: lc_arc_kind tells it.
int lc_arc_magic(const unsigned char *head, size_t n);
// What an open file is, by its first bytes (lc_arc_magic) or, for a zip with other bytes in
// front (a self-extracting zip, the last part of a split zip), by the end record that closes
// it, or for a 7-Zip self-extractor by the signature header after its program; 0
// otherwise. The file's position is left anywhere.
int lc_arc_kind(FILE *fp);
// A 7-Zip self-extractor is a program (a Windows "MZ" or an ELF one) with the 7z after it:
// its signature header is looked for in the program's first LC_ARC_SFX_SEARCH bytes, where
// its own CRC must hold.
inline constexpr uint32_t LC_ARC_SFX_SEARCH = 4u << 20;

// 0 on success; -1 with a text for the player in `err` (and nothing to close). Here and in
// the extraction, a failure that follows an allocation that failed says that memory ran
// out, whatever the reader made of it: never that the archive is damaged.
int lc_arc_open(const char *path, lc_arc *a, char *err, int errcap);
// The same over a stream the caller opened "rb" and keeps; lc_arc_close leaves it open.
int lc_arc_open_fp(FILE *fp, lc_arc *a, char *err, int errcap);
void lc_arc_close(lc_arc *a);

// 1 when a member name may become a path below the output folder: valid UTF-8; not
// absolute ("/x", "\x", "C:x"); no empty, "." or ".." part; no part that is a Windows device
// name, holds a control byte or one of : * ? " < > |, or ends with a dot or a space
// (Windows drops those, so two names would meet); at most LC_ARC_NAME_MAX - 1 bytes.
int lc_arc_name_ok(const char *name);

// 0 when member `index` can be extracted; -1 with the reason in `err` otherwise (a folder,
// an unsupported method or coder, encryption, a declared size past the bomb limit, a
// dictionary past LC_ARC_DICT_MAX). lc_arc_extract checks this before it writes anything.
int lc_arc_check(lc_arc *a, int32_t index, char *err, int errcap);

// Writes member `index` to `outpath` (created or replaced through lc_fopen); refused with
// "Unsafe file name in the archive" when the file system opens, for `outpath`, a file that
// this archive's extraction wrote under another path (case, short 8.3 names, links). Every byte
// written goes through the CRC-32, and the count is checked against the declared size; on
// any failure the partial file is removed. `done` (may be null) grows by each written
// piece; a non-zero `*cancel` (may be null) stops the extraction with "Cancelled.".
int lc_arc_extract(lc_arc *a, int32_t index, const char *outpath, std::atomic<int64_t> *done,
                   std::atomic<int> *cancel, char *err, int errcap);

// Removes the file that lc_arc_extract wrote at `outpath` (the same path it was given)
// and forgets its identity: the file is gone, and a new one may come to have its number,
// or be written under that name in another case. 0 when it is gone.
int lc_arc_drop(lc_arc *a, const char *outpath);

// The same into a sink: `put` receives the member's bytes in order and returns 0, or -1
// to stop (reported as a write error). Stopping costs nothing later: looking at the first
// bytes of each member in the archive's order decodes each 7z block at most once. When the CRC or
// the size turns out wrong at the end, the sink has already seen the bytes: the caller drops what
// it kept.
typedef int (*lc_arc_put)(void *ctx, const unsigned char *p, size_t n);
int lc_arc_extract_to(lc_arc *a, int32_t index, lc_arc_put put, void *ctx,
                      std::atomic<int64_t> *done, std::atomic<int> *cancel, char *err, int errcap);

// The bytes a 7z archive's decoder has made since open, members only passed over included
// (0 for a zip, whose members stand alone): what reading its members has cost.
uint64_t lc_arc_decoded(const lc_arc *a);

// `dir` + "/" + the member's name in `out` when the member is safe and the path fits in
// `cap` bytes; -1 otherwise (nothing is made from an unsafe name).
int lc_arc_path(const lc_arc *a, int32_t index, const char *dir, char *out, int cap);
