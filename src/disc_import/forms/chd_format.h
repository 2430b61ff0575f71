// The CHD layout, named once: version 5, as `chdman createcd` writes a CD or GD-ROM image.
// Header-only, for the reader (chd.cpp), its tests and the fuzz target.
//
// A CHD is a header, a map with one entry per hunk, the hunks, and a chain of metadata
// entries, each found by its offset from the file's start. Every number is big-endian.
// A CD image is a run of frames of CHD_FRAME bytes, each a raw sector and its subcode; a
// hunk holds a whole number of frames.
//
// Each field constant below is a 0-based offset into its structure; the drawings give the
// fields in order with their C types.
#pragma once
#include <cstdint>

#include "disc_import/iso9660.h"

// A tag of four letters (a codec, a metadata kind) as the file stores it: one big-endian
// 32-bit number.
constexpr uint32_t chd_tag(const char (&t)[5]) {
    return (uint32_t)(unsigned char)t[0] << 24 | (uint32_t)(unsigned char)t[1] << 16 |
           (uint32_t)(unsigned char)t[2] << 8 | (uint32_t)(unsigned char)t[3];
}

// ---------------------------------------------------------------------------------------
// The header
//
//   [  0] char     tag[8];          "MComprHD"
//   [  8] uint32_t length;          of the header: CHD_V5_HEADER
//   [ 12] uint32_t version;         CHD_V5
//   [ 16] uint32_t compressors[4];  the codecs' tags (CHD_CODEC_*), 0 where none; with
//                                   none at all the map is the uncompressed one
//   [ 32] uint64_t logicalbytes;    the image's size, every frame whole
//   [ 40] uint64_t mapoffset;
//   [ 48] uint64_t metaoffset;      the first metadata entry, 0 for none
//   [ 56] uint32_t hunkbytes;
//   [ 60] uint32_t unitbytes;       CHD_FRAME for a CD
//   [ 64] uint8_t  rawsha1[20];     of the data
//   [ 84] uint8_t  sha1[20];        of the data and the metadata
//   [104] uint8_t  parentsha1[20];  all zero, unless the CHD holds only a parent's changes
//   [124]

inline constexpr const char *CHD_MAGIC = "MComprHD";
inline constexpr int CHD_MAGIC_LEN = 8;
inline constexpr int CHD_LENGTH = 8;
inline constexpr int CHD_VERSION = 12;
inline constexpr int CHD_CODECS = 16;
inline constexpr int CHD_NCODECS = 4;
inline constexpr int CHD_LOGICAL = 32;
inline constexpr int CHD_MAP_OFFSET = 40;
inline constexpr int CHD_META_OFFSET = 48;
inline constexpr int CHD_HUNK_BYTES = 56;
inline constexpr int CHD_UNIT_BYTES = 60;
inline constexpr int CHD_RAW_SHA1 = 64;
inline constexpr int CHD_SHA1 = 84;
inline constexpr int CHD_PARENT_SHA1 = 104;
inline constexpr int CHD_SHA1_LEN = 20;
inline constexpr int CHD_V5_HEADER = 124; // the header's length in version 5
inline constexpr uint32_t CHD_V5 = 5;

// Codecs that compress a hunk, by the tags the header gives them. The CD codecs compress a
// hunk's sectors and its subcode apart (see CHD_CD_* below); zlib and lzma the whole hunk.
inline constexpr uint32_t CHD_CODEC_CDZL = chd_tag("cdzl"); // CD: deflate, subcode deflate
inline constexpr uint32_t CHD_CODEC_CDLZ = chd_tag("cdlz"); // CD: LZMA, subcode deflate
inline constexpr uint32_t CHD_CODEC_ZLIB = chd_tag("zlib"); // deflate
inline constexpr uint32_t CHD_CODEC_LZMA = chd_tag("lzma"); // LZMA

// ---------------------------------------------------------------------------------------
// The map
//
// Without codecs, one uint32_t a hunk: where the hunk lies, counted in hunks from the file's
// start; 0 for a hunk of zeros. With codecs, a header of CHD_MAP_HEADER bytes and then a
// bit stream (read most significant bit first): a Huffman code for the kinds below, every
// hunk's kind in that code, then every hunk's fields in `lengthbits`, `selfbits`,
// `parentbits` or 16 bits. Unpacked, it is one entry of CHD_MAP_ENTRY bytes a hunk, and
// the header's CRC-16 is that of those entries.
//
//   [  0] uint32_t length;      of the bit stream after this header
//   [  4] uint48_t datastart;   where the first compressed hunk lies; each next one
//                               follows the one before
//   [ 10] uint16_t crc;         of the unpacked entries
//   [ 12] uint8_t  lengthbits;  a compressed hunk's length
//   [ 13] uint8_t  selfbits;    the hunk a CHD_COMP_SELF entry repeats
//   [ 14] uint8_t  parentbits;  the unit of the parent a CHD_COMP_PARENT entry names
//   [ 15] uint8_t  reserved;
//   [ 16]
//
// An unpacked entry:
//
//   [  0] uint8_t  kind;        CHD_COMP_*
//   [  1] uint24_t length;      of the stored bytes
//   [  4] uint48_t offset;      of the stored bytes; or the hunk, or the parent's unit
//   [ 10] uint16_t crc;         CRC-16 of the hunk's bytes once decompressed
//   [ 12]

inline constexpr int CHD_MAP_RAW_ENTRY = 4; // the uncompressed map's entry
inline constexpr int CHD_MAP_HEADER = 16;
inline constexpr int CHD_MAP_LENGTH = 0;
inline constexpr int CHD_MAP_START = 4;
inline constexpr int CHD_MAP_CRC = 10;
inline constexpr int CHD_MAP_LENGTH_BITS = 12;
inline constexpr int CHD_MAP_SELF_BITS = 13;
inline constexpr int CHD_MAP_PARENT_BITS = 14;

inline constexpr int CHD_MAP_ENTRY = 12;
inline constexpr int CHD_ENTRY_KIND = 0;
inline constexpr int CHD_ENTRY_LENGTH = 1;
inline constexpr int CHD_ENTRY_OFFSET = 4;
inline constexpr int CHD_ENTRY_CRC = 10;

// The kinds of a hunk in the compressed map. The last seven appear only in the bit stream:
// they say in fewer bits what one of the first seven says, and unpack into it.
enum chd_comp : int {
    CHD_COMP_CODEC_0 = 0, // compressed with the header's codec 0 ...
    CHD_COMP_CODEC_3 = 3, // ... to 3
    CHD_COMP_NONE = 4,    // stored as it is
    CHD_COMP_SELF = 5,    // the same bytes as an earlier hunk
    CHD_COMP_PARENT = 6,  // the same bytes as a unit of the parent CHD
    // The kind before for this hunk and 2 + n more (n: the next symbol), or 18 + 16 n + m
    // more (n, m: the next two symbols).
    CHD_COMP_RLE_SMALL = 7,
    CHD_COMP_RLE_LARGE = 8,
    CHD_COMP_SELF_0 = 9,       // SELF: the hunk that the last SELF named
    CHD_COMP_SELF_1 = 10,      // SELF: the hunk after it
    CHD_COMP_PARENT_SELF = 11, // PARENT: the parent's units at this hunk's own place
    CHD_COMP_PARENT_0 = 12,    // PARENT: the unit that the last PARENT named
    CHD_COMP_PARENT_1 = 13,    // PARENT: one hunk's units past it
};
inline constexpr int CHD_COMP_KINDS = 16;   // the Huffman code's symbols
inline constexpr int CHD_COMP_CODE_MAX = 8; // bits of the longest code

// ---------------------------------------------------------------------------------------
// Metadata
//
//   [  0] uint32_t tag;         CHD_META_*
//   [  4] uint8_t  flags;
//   [  5] uint24_t length;      of the data after this header
//   [  8] uint64_t next;        the next entry, 0 after the last
//   [ 16] the data; for a track, a zero-ended text of KEY:VALUE words:
//         "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:... PAD:... PREGAP:... PGTYPE:...
//          PGSUB:... POSTGAP:..."

inline constexpr int CHD_META_HEADER = 16;
inline constexpr int CHD_META_TAG = 0;
inline constexpr int CHD_META_FLAGS = 4;
inline constexpr int CHD_META_LENGTH = 5;
inline constexpr int CHD_META_NEXT = 8;

inline constexpr uint32_t CHD_META_GDROM = chd_tag("CHGD");     // a GD-ROM track
inline constexpr uint32_t CHD_META_CDROM = chd_tag("CHTR");     // a CD track
inline constexpr uint32_t CHD_META_CDROM2 = chd_tag("CHT2");    // a CD track, with its pregap
inline constexpr uint32_t CHD_META_CDROM_OLD = chd_tag("CHCD"); // a CD's tracks, binary

// Tracks follow each other in the image, each padded with empty frames to a multiple of
// CHD_TRACK_PAD frames.
inline constexpr uint32_t CHD_TRACK_PAD = 4;

// ---------------------------------------------------------------------------------------
// Frames and the CD codecs' hunks

inline constexpr uint32_t CHD_SECTOR = RAW_SECTOR; // a raw sector, as dumped
inline constexpr uint32_t CHD_SUBCODE = 96;        // its subcode, after it
inline constexpr uint32_t CHD_FRAME = CHD_SECTOR + CHD_SUBCODE;

// A hunk of the CD codecs (cdzl, cdlz):
//
//   [ 0]  uint8_t ecc[(frames + 7) / 8];  a bit per frame, lowest first: its sector's sync
//                                         pattern and P and Q parity were left out, to be
//                                         made again after decompression
//   [ e]  uint16_t or uint24_t length;    of the compressed sectors; 3 bytes for hunks of
//                                         CHD_CD_WIDE bytes and more
//   [..]  the sectors of every frame, compressed as one block
//   [..]  the subcode of every frame, deflated as one block
inline constexpr uint32_t CHD_CD_WIDE = 65536;
