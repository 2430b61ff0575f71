// The zip layout, named once, as PKWARE's APPNOTE.TXT (6.3) gives it: the records the reader
// takes, their fields, and the numbers that mean something in them. Header-only, for the
// reader (zip.cpp), the magic test (archive.cpp) and the tests.
//
// A zip is its members' local headers, each followed by the member's data (and, when its
// flags say so, a data descriptor), then the central directory, one entry a member, then
// the end records. A reader starts at the end: the end of central directory record sits in
// the last ZIP_END_SEARCH bytes, a zip64 locator right before it when the numbers are too
// large for it. Every number is little-endian. Each field constant below is a 0-based
// offset into its record; the drawings give the fields in order with their C types.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Local file header
//
//   [ 0] uint32_t signature;        ZIP_SIG_LOCAL, "PK\3\4"
//   [ 4] uint16_t version_needed;
//   [ 6] uint16_t flags;            ZIP_F_*
//   [ 8] uint16_t method;           ZIP_M_*
//   [10] uint16_t time, date;       MS-DOS
//   [14] uint32_t crc32;            of the unpacked bytes
//   [18] uint32_t packed_size;      (0xFFFFFFFF: in the zip64 field)
//   [22] uint32_t size;             unpacked (0xFFFFFFFF: in the zip64 field)
//   [26] uint16_t name_length;
//   [28] uint16_t extra_length;
//   [30] the name, then the extra field, then the data

inline constexpr uint32_t ZIP_SIG_LOCAL = 0x04034b50;
inline constexpr int ZIP_LOCAL = 30;
inline constexpr int ZIP_LOC_FLAGS = 6;
inline constexpr int ZIP_LOC_METHOD = 8;
inline constexpr int ZIP_LOC_CRC = 14;
inline constexpr int ZIP_LOC_PACKED = 18;
inline constexpr int ZIP_LOC_SIZE = 22;
inline constexpr int ZIP_LOC_NAME_LEN = 26;
inline constexpr int ZIP_LOC_EXTRA_LEN = 28;

// ---------------------------------------------------------------------------------------
// Central directory entry
//
//   [ 0] uint32_t signature;        ZIP_SIG_CENTRAL, "PK\1\2"
//   [ 4] uint8_t  version_made;     the APPNOTE version the writer follows
//   [ 5] uint8_t  host;             the system that wrote it: ZIP_HOST_*
//   [ 6] uint16_t version_needed;
//   [ 8] uint16_t flags;
//   [10] uint16_t method;
//   [12] uint16_t time, date;
//   [16] uint32_t crc32;
//   [20] uint32_t packed_size;
//   [24] uint32_t size;
//   [28] uint16_t name_length;
//   [30] uint16_t extra_length;
//   [32] uint16_t comment_length;
//   [34] uint16_t disk;             where the member starts (0xFFFF: in the zip64 field)
//   [36] uint16_t internal_attributes;
//   [38] uint32_t external_attributes;  for ZIP_HOST_DOS, the MS-DOS attributes
//   [42] uint32_t local_offset;     of the local header (0xFFFFFFFF: in the zip64 field)
//   [46] the name, the extra field, the comment

inline constexpr uint32_t ZIP_SIG_CENTRAL = 0x02014b50;
inline constexpr int ZIP_CENTRAL = 46;
inline constexpr int ZIP_CEN_HOST = 5;
inline constexpr int ZIP_CEN_FLAGS = 8;
inline constexpr int ZIP_CEN_METHOD = 10;
inline constexpr int ZIP_CEN_CRC = 16;
inline constexpr int ZIP_CEN_PACKED = 20;
inline constexpr int ZIP_CEN_SIZE = 24;
inline constexpr int ZIP_CEN_NAME_LEN = 28;
inline constexpr int ZIP_CEN_EXTRA_LEN = 30;
inline constexpr int ZIP_CEN_COMMENT_LEN = 32;
inline constexpr int ZIP_CEN_DISK = 34;
inline constexpr int ZIP_CEN_ATTRIBUTES = 38;
inline constexpr int ZIP_CEN_LOCAL = 42;

// ---------------------------------------------------------------------------------------
// End of central directory record
//
//   [ 0] uint32_t signature;        ZIP_SIG_END, "PK\5\6"
//   [ 4] uint16_t disk;             this one
//   [ 6] uint16_t central_disk;     the one the central directory starts on
//   [ 8] uint16_t disk_entries;     on this disk
//   [10] uint16_t entries;          in all (0xFFFF: in the zip64 record)
//   [12] uint32_t central_size;     (0xFFFFFFFF: in the zip64 record)
//   [16] uint32_t central_offset;   (0xFFFFFFFF: in the zip64 record)
//   [20] uint16_t comment_length;
//   [22] the comment, at most 65535 bytes

inline constexpr uint32_t ZIP_SIG_END = 0x06054b50;
inline constexpr int ZIP_END = 22;
inline constexpr int ZIP_END_DISK = 4;
inline constexpr int ZIP_END_CENTRAL_DISK = 6;
inline constexpr int ZIP_END_DISK_ENTRIES = 8;
inline constexpr int ZIP_END_ENTRIES = 10;
inline constexpr int ZIP_END_CENTRAL_SIZE = 12;
inline constexpr int ZIP_END_CENTRAL_OFFSET = 16;
inline constexpr int ZIP_END_COMMENT_LEN = 20;
inline constexpr int ZIP_END_SEARCH = ZIP_END + 65535; // the record with the longest comment

// ---------------------------------------------------------------------------------------
// Zip64 end of central directory locator, right before the end record
//
//   [ 0] uint32_t signature;        ZIP_SIG_LOCATOR, "PK\6\7"
//   [ 4] uint32_t end64_disk;       the disk of the zip64 record
//   [ 8] uint64_t end64_offset;
//   [16] uint32_t disks;            in all
//   [20]

inline constexpr uint32_t ZIP_SIG_LOCATOR = 0x07064b50;
inline constexpr int ZIP_LOCATOR = 20;
inline constexpr int ZIP_LOCATOR_DISK = 4;
inline constexpr int ZIP_LOCATOR_OFFSET = 8;
inline constexpr int ZIP_LOCATOR_DISKS = 16;

// ---------------------------------------------------------------------------------------
// Zip64 end of central directory record
//
//   [ 0] uint32_t signature;        ZIP_SIG_END64, "PK\6\6"
//   [ 4] uint64_t record_size;      after this field
//   [12] uint16_t version_made, version_needed;
//   [16] uint32_t disk;
//   [20] uint32_t central_disk;
//   [24] uint64_t disk_entries;
//   [32] uint64_t entries;
//   [40] uint64_t central_size;
//   [48] uint64_t central_offset;
//   [56] an extensible data sector, not read

inline constexpr uint32_t ZIP_SIG_END64 = 0x06064b50;
inline constexpr int ZIP_END64 = 56;
inline constexpr int ZIP_END64_DISK = 16;
inline constexpr int ZIP_END64_CENTRAL_DISK = 20;
inline constexpr int ZIP_END64_DISK_ENTRIES = 24;
inline constexpr int ZIP_END64_ENTRIES = 32;
inline constexpr int ZIP_END64_CENTRAL_SIZE = 40;
inline constexpr int ZIP_END64_CENTRAL_OFFSET = 48;

// ---------------------------------------------------------------------------------------
// Data descriptor, after a member's data when ZIP_F_DESCRIPTOR is set
//
//   [ 0] uint32_t signature;        ZIP_SIG_DESCRIPTOR, "PK\7\8" (often left out)
//   [ 4] uint32_t crc32;
//   [ 8] the packed and unpacked sizes, 4 bytes each, or 8 in a zip64 member
//
// The same four bytes at the very start of a file mark a zip that was made to span disks
// and holds the first segment of a split set; "PK00" marks one that fitted in one file.

inline constexpr uint32_t ZIP_SIG_DESCRIPTOR = 0x08074b50;
inline constexpr uint32_t ZIP_SIG_SPAN = 0x30304b50; // "PK00"

// ---------------------------------------------------------------------------------------
// Extra fields: blocks of
//
//   [ 0] uint16_t id;
//   [ 2] uint16_t size;             of the data after this header
//   [ 4] the data

inline constexpr int ZIP_EXTRA = 4;
inline constexpr int ZIP_EXTRA_SIZE = 2;
// The zip64 field: the 64-bit forms of the size, the packed size, the local offset (8 bytes
// each) and the disk (4 bytes), only those whose field in the header holds ZIP_MAX16 or
// ZIP_MAX32, in that order.
inline constexpr uint16_t ZIP_X_ZIP64 = 0x0001;
// Info-ZIP's Unicode path: a version byte (1), the CRC-32 of the header's name, then the
// name in UTF-8.
inline constexpr uint16_t ZIP_X_UNICODE_PATH = 0x7075;
inline constexpr int ZIP_UPATH_CRC = 1;
inline constexpr int ZIP_UPATH_NAME = 5;
// PKWARE's strong encryption header, in a member's extra field or the zip64 end record's
// data when the central directory itself is encrypted.
inline constexpr uint16_t ZIP_X_STRONG = 0x0017;
inline constexpr uint16_t ZIP_MAX16 = 0xFFFF;
inline constexpr uint32_t ZIP_MAX32 = 0xFFFFFFFF;

// ---------------------------------------------------------------------------------------
// Numbers in the fields

// General purpose flags.
inline constexpr uint16_t ZIP_F_ENCRYPTED = 0x0001;    // traditional PKWARE encryption
inline constexpr uint16_t ZIP_F_DESCRIPTOR = 0x0008;   // CRC and sizes follow the data
inline constexpr uint16_t ZIP_F_STRONG = 0x0040;       // strong encryption
inline constexpr uint16_t ZIP_F_UTF8 = 0x0800;         // the name is UTF-8, else CP437
inline constexpr uint16_t ZIP_F_CD_ENCRYPTED = 0x2000; // the central directory is encrypted
                                                       // (the local headers' fields masked)
// Methods: the two the reader unpacks, and AES, which is encryption whatever the flags say.
inline constexpr uint16_t ZIP_M_STORED = 0;
inline constexpr uint16_t ZIP_M_DEFLATE = 8;
inline constexpr uint16_t ZIP_M_AES = 99;
// Hosts: MS-DOS, whose external attributes are the MS-DOS ones; Unix and OS X, whose zip
// tools store a name as the file system's bytes.
inline constexpr unsigned ZIP_HOST_DOS = 0;
inline constexpr unsigned ZIP_HOST_UNIX = 3;
inline constexpr unsigned ZIP_HOST_OSX = 19;
