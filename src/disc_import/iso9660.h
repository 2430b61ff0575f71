// The disc layout, named once: where a GD-ROM keeps its data track, how a dump stores its
// sectors, and where the ISO 9660 (ECMA-119) structures keep their fields. Portable and
// header-only, for the launcher, its tools, tests and fuzz targets.
//
// The track. The high-density area of a GD-ROM starts at disc address GD_DATA_LBA with the
// data track (track 3): track sector n is disc LBA GD_DATA_LBA + n, and every extent address
// on it counts from the disc's start. Its first 16 sectors (GD_SYSTEM_AREA bytes) are the
// system area, saved as IP.BIN; the volume descriptors follow from ISO_PVD_SECTOR, the
// Primary Volume Descriptor first.
//
// The sectors. ISO 9660 sees ISO_SECTOR bytes of user data per sector. A dump holds either
// those alone or whole raw Mode 1 sectors of RAW_SECTOR bytes: a sync pattern, the address
// (minutes, seconds, frames in BCD, counting RAW_LEAD_IN sectors before LBA 0) and the
// mode, then the user data at RAW_MODE1_DATA, then EDC and error correction.
//
// The fields. Each field constant below is a 0-based offset into its structure; its
// comment gives the byte positions (BP) as ECMA-119 numbers them, from 1. "Both-endian"
// fields hold their number twice, little-endian first, then big-endian; readers take the
// little-endian half.
#pragma once
#include <cstdint>

#include "core/bytes.h"

// ---------------------------------------------------------------------------------------
// The track and its sectors

inline constexpr uint32_t GD_DATA_LBA = 45000;    // disc address of the data track's first sector
inline constexpr uint32_t ISO_SECTOR = 2048;      // user data bytes of a sector
inline constexpr uint32_t ISO_PVD_SECTOR = 16;    // track sector of the first volume descriptor
inline constexpr uint32_t GD_SYSTEM_AREA = 32768; // the 16 sectors before it: IP.BIN
// Where the high-density area ends: its lead-out starts at LBA 549150, as a GD-ROM's table of
// contents gives it, so a data track that fills the area holds GD_HD_SECS sectors (the
// track03.bin of such a disc is 504,150 raw sectors, 1,185,760,800 bytes). No dump of a
// GD-ROM holds a longer data track.
inline constexpr uint32_t GD_END_LBA = 549150;
inline constexpr uint32_t GD_HD_SECS = GD_END_LBA - GD_DATA_LBA;

inline constexpr uint32_t RAW_SECTOR = 2352;    // a raw sector as dumped
inline constexpr uint32_t RAW_ADDRESS = 12;     // after the sync pattern: minutes, seconds, frames
inline constexpr uint32_t RAW_MODE = 15;        // then the mode byte: 1
inline constexpr uint32_t RAW_MODE1_DATA = 16;  // its user data: after sync (12) and header (4)
inline constexpr uint32_t RAW_MODE1_EDC = 2064; // its EDC, after the user data
inline constexpr uint32_t RAW_MODE1_P = 2076;   // P parity (172 bytes), after 8 zero bytes
inline constexpr uint32_t RAW_MODE1_Q = 2248;   // Q parity (104 bytes), to the sector's end
inline constexpr uint32_t RAW_LEAD_IN = 150;    // the address of LBA 0 (00:02:00)
// The sync pattern that opens every raw sector: a zero byte, ten of 0xFF, a zero byte.
inline constexpr unsigned char RAW_SYNC[RAW_ADDRESS] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// ---------------------------------------------------------------------------------------
// Volume descriptors (ECMA-119 8.4)

inline constexpr int VD_TYPE = 0;    // BP1: 1 primary, 255 terminator
inline constexpr int VD_ID = 1;      // BP2-6: "CD001"
inline constexpr int VD_VERSION = 6; // BP7: 1
inline constexpr int VD_PRIMARY = 1;
inline constexpr int VD_TERMINATOR = 255;
inline constexpr const char *VD_MAGIC = "CD001";
inline constexpr int VD_MAGIC_LEN = 5;

inline constexpr int PVD_SYSTEM_ID = 8;  // BP9-40, 32 characters, space-padded
inline constexpr int PVD_VOLUME_ID = 40; // BP41-72, 32 characters, space-padded
inline constexpr int PVD_ID_LEN = 32;
inline constexpr int PVD_SPACE_SIZE = 80;      // BP81-88: sectors in the volume, both-endian
inline constexpr int PVD_SET_SIZE = 120;       // BP121-124: volume set size, both-endian 16
inline constexpr int PVD_SEQ_NUMBER = 124;     // BP125-128: volume sequence number, both-endian 16
inline constexpr int PVD_BLOCK_SIZE = 128;     // BP129-132: logical block size, both-endian 16
inline constexpr int PVD_PT_SIZE = 132;        // BP133-140: path table size, both-endian
inline constexpr int PVD_PT_L = 140;           // BP141-144: type L path table, little-endian
inline constexpr int PVD_PT_M = 148;           // BP149-152: type M path table, big-endian
inline constexpr int PVD_ROOT = 156;           // BP157-190: the root directory record
inline constexpr int PVD_SET_ID = 190;         // BP191-318, 128 characters
inline constexpr int PVD_PUBLISHER_ID = 318;   // BP319-446, 128 characters
inline constexpr int PVD_PREPARER_ID = 446;    // BP447-574, 128 characters
inline constexpr int PVD_APPLICATION_ID = 574; // BP575-702, 128 characters
inline constexpr int PVD_FILE_IDS = 702;  // BP703-813: copyright, abstract, bibliographic (37 each)
inline constexpr int PVD_CREATED = 813;   // BP814-830: creation date, 16 digits and a zone
inline constexpr int PVD_MODIFIED = 830;  // BP831-847
inline constexpr int PVD_EXPIRES = 847;   // BP848-864
inline constexpr int PVD_EFFECTIVE = 864; // BP865-881
inline constexpr int PVD_DATE_DIGITS = 16;
inline constexpr int PVD_STRUCTURE = 881; // BP882: file structure version, 1

// ---------------------------------------------------------------------------------------
// Directory records (ECMA-119 9.1)

inline constexpr int DR_LENGTH = 0;      // BP1: length of the record; 0 ends the sector's records
inline constexpr int DR_EXT_ATTR = 1;    // BP2: extended attribute record length
inline constexpr int DR_EXTENT = 2;      // BP3-10: LBA of the extent, both-endian
inline constexpr int DR_SIZE = 10;       // BP11-18: data length in bytes, both-endian
inline constexpr int DR_DATE = 18;       // BP19-25: recording date, 7 bytes
inline constexpr int DR_FLAGS = 25;      // BP26: file flags
inline constexpr int DR_UNIT_SIZE = 26;  // BP27: file unit size (interleaving)
inline constexpr int DR_GAP = 27;        // BP28: interleave gap size
inline constexpr int DR_VOLUME_SEQ = 28; // BP29-32: volume sequence number, both-endian 16
inline constexpr int DR_NAME_LEN = 32;   // BP33: length of the file identifier
inline constexpr int DR_NAME = 33;       // BP34...: the identifier ("\0" itself, "\1" parent)
inline constexpr int DR_MIN = 34;        // the shortest record: a one-byte identifier
inline constexpr int DR_ROOT_LEN = 34;   // the root record in the descriptor

inline constexpr int DR_DIRECTORY = 0x02;    // flag: the extent is a directory
inline constexpr int DR_MULTI_EXTENT = 0x80; // flag: more records of this file follow

// ---------------------------------------------------------------------------------------
// Path table records (ECMA-119 9.4)

inline constexpr int PT_NAME_LEN = 0; // BP1: length of the directory identifier
inline constexpr int PT_EXTENT = 2;   // BP3-6: LBA of the directory, in the table's byte order
inline constexpr int PT_PARENT = 6;   // BP7-8: number of the parent directory
inline constexpr int PT_NAME = 8;     // BP9...: the identifier

// ---------------------------------------------------------------------------------------
// Numbers (the byte orders themselves are core/bytes.h's)

// A both-endian field: 4 (or 8) bytes, little-endian then big-endian.
inline void iso_put_both16(unsigned char *p, uint32_t v) {
    put_le16(p, v);
    put_be16(p + 2, v);
}
inline void iso_put_both32(unsigned char *p, uint32_t v) {
    put_le32(p, v);
    put_be32(p + 4, v);
}
