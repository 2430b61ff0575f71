// The 7z layout, named once, as the LZMA SDK's 7zFormat.txt gives it: the signature
// header, the property IDs that tag every part of the header, the coder's flags byte and
// the coder IDs the reader knows. Header-only, for the reader (sevenz.cpp), the magic test
// (archive.cpp), the tests and the fuzz target.
//
// A 7z is the signature header, the packed streams, then the header, which says how the
// streams unpack into files: its place is given relative to the signature header's end.
// The header may itself be packed ("encoded") into a stream, with a short header before it
// that says how. Fixed-size numbers are little-endian; most counts and sizes in the header
// are 7z numbers: the leading one bits of the first byte tell how many bytes follow, and
// those are the number's low bytes, the first byte's remaining bits its top (sevenz.cpp,
// rd::num).
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------
// The signature header
//
//   [ 0] uint8_t  signature[6];       SZ_SIGNATURE
//   [ 6] uint8_t  major_version;      0
//   [ 7] uint8_t  minor_version;      2 to 4
//   [ 8] uint32_t start_header_crc;   of the next 20 bytes
//   [12] uint64_t next_header_offset; from the end of this header
//   [20] uint64_t next_header_size;
//   [28] uint32_t next_header_crc;
//   [32]

inline constexpr unsigned char SZ_SIGNATURE[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
inline constexpr int SZ_SIGNATURE_LEN = 6;
inline constexpr int SZ_MAJOR = 6;
inline constexpr int SZ_MINOR = 7;
inline constexpr int SZ_START_CRC = 8;
inline constexpr int SZ_NEXT_OFFSET = 12;
inline constexpr int SZ_NEXT_SIZE = 20;
inline constexpr int SZ_NEXT_CRC = 28;
inline constexpr int SZ_START_HEADER = 32; // the signature header's length: where the
                                           // packed streams and next_header_offset start

// ---------------------------------------------------------------------------------------
// Property IDs: each part of the header opens with one, and most end with kEnd. The names
// are 7zFormat.txt's own.
//
//   Header:        kHeader [kArchiveProperties] [kAdditionalStreamsInfo]
//                  [kMainStreamsInfo StreamsInfo] [kFilesInfo FilesInfo] kEnd
//   packed header: kEncodedHeader StreamsInfo (of the stream holding the Header)
//   StreamsInfo:   [kPackInfo ...] [kUnPackInfo ...] [kSubStreamsInfo ...] kEnd
//   PackInfo:      pack_pos num_pack_streams [kSize sizes...] [kCRC digests] kEnd
//   UnPackInfo:    kFolder num_folders external folders... kCodersUnPackSize sizes...
//                  [kCRC digests] kEnd
//   SubStreamsInfo: [kNumUnPackStream counts...] [kSize sizes...] [kCRC digests] kEnd
//   FilesInfo:     num_files, then properties, each its id, its size, its bytes: kEmptyStream,
//                  kEmptyFile, kAnti (bit fields), kName (external, UTF-16LE names),
//                  kWinAttributes, times, kDummy (padding) ... kEnd

enum : uint8_t {
    kEnd = 0,
    kHeader,
    kArchiveProperties,
    kAdditionalStreamsInfo,
    kMainStreamsInfo,
    kFilesInfo,
    kPackInfo,
    kUnPackInfo,
    kSubStreamsInfo,
    kSize,
    kCRC,
    kFolder,
    kCodersUnPackSize,
    kNumUnPackStream,
    kEmptyStream,
    kEmptyFile,
    kAnti,
    kName,
    kCTime,
    kATime,
    kMTime,
    kWinAttributes,
    kComment,
    kEncodedHeader,
    kStartPos,
    kDummy,
};

// ---------------------------------------------------------------------------------------
// A folder's coder: its flags byte, its id, and what the flags say follows
//
//   flags:  bit  7    1: alternative methods follow (reserved: never set)
//           bit  6    0 (reserved)
//           bit  5    1: properties follow, a 7z number of bytes, then those bytes
//           bit  4    1: a complex coder, whose numbers of in and out streams follow as
//                        two 7z numbers (else one of each)
//           bits 0-3  the id's size in bytes, 0 to 15 (ids are at most 8)
//   [1] uint8_t id[flags & SZ_CODER_ID_SIZE];   big-endian

inline constexpr unsigned SZ_CODER_ID_SIZE = 0x0F;
inline constexpr unsigned SZ_CODER_COMPLEX = 0x10;
inline constexpr unsigned SZ_CODER_PROPS = 0x20;
inline constexpr unsigned SZ_CODER_ALTERNATIVES = 0x80;
inline constexpr unsigned SZ_CODER_ID_MAX = 8;

// Coder ids: those the reader runs, and AES, which makes a folder encrypted.
inline constexpr uint64_t SZ_ID_COPY = 0x00;
inline constexpr uint64_t SZ_ID_LZMA = 0x030101;  // properties: LC_LZMA_PROPS bytes
inline constexpr uint64_t SZ_ID_LZMA2 = 0x21;     // properties: the dictionary byte
inline constexpr uint64_t SZ_ID_AES = 0x06F10701; // 7zAES: AES-256 and SHA-256
// Filters: the x86 branch converter under its two ids (the newer, one byte, and 7-Zip's
// older one it still writes), and Delta, whose property byte is the distance - 1.
inline constexpr uint64_t SZ_ID_BCJ = 0x04;
inline constexpr uint64_t SZ_ID_BCJ_OLD = 0x03030103;
inline constexpr uint64_t SZ_ID_DELTA = 0x03;
inline constexpr int SZ_LZMA2_PROPS = 1;
