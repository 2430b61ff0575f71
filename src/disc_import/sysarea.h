// What a GD-ROM's system area (IP.BIN, the track's first GD_SYSTEM_AREA bytes) says about
// the disc. The area opens with a fixed header of space-padded ASCII fields; the launcher
// reads the ones a player can tell one release from another by. Portable.
//
//   offset  size  field
//   0x00    16    hardware identifier
//   0x10    16    maker identifier
//   0x20    16    device information
//   0x30     8    area symbols: one letter per region the disc is for (J, U, E)
//   0x38     8    peripherals
//   0x40    10    product number
//   0x4A     6    version, like "V1.004"
//   0x50    16    release date, YYYYMMDD and spaces
//   0x60    16    boot file name
//   0x70    16    software maker
//   0x80   128    title
#pragma once

inline constexpr int SA_AREAS = 0x30, SA_AREAS_LEN = 8;
inline constexpr int SA_PRODUCT = 0x40, SA_PRODUCT_LEN = 10;
inline constexpr int SA_VERSION = 0x4A, SA_VERSION_LEN = 6;
inline constexpr int SA_DATE = 0x50, SA_DATE_LEN = 16;
inline constexpr int SA_TITLE = 0x80, SA_TITLE_LEN = 128;
inline constexpr int SA_HEAD_LEN = SA_TITLE + SA_TITLE_LEN; // the header's bytes

// Room for sa_about's longest text: every field at its length, none blank, is 215 bytes.
inline constexpr int SA_ABOUT_CAP = 256;

// One line for a player from the header at `sa` (SA_HEAD_LEN bytes): title, product number,
// version, date and regions, each only when its field is printable ASCII and not blank:
//   "QUORVANTEL 2", product QV2-0001, version V1.004, dated 2000-11-09, regions J U E
// The number of fields said; 0 with `out` empty when the header is not text.
int sa_about(const unsigned char *sa, char *out, int cap);
// The same facts in a line short enough for the launcher's status panel: the title (a long
// one ends in "..." after SA_BRIEF_TITLE bytes), product, version, date and regions, e.g.
//   QUORVANTEL 2, QV2-0001, V1.004, 2000-11-09, regions J U E
// The number of fields said; 0 with `out` empty when the header is not text.
inline constexpr int SA_BRIEF_TITLE = 40;
int sa_brief(const unsigned char *sa, char *out, int cap);
