// The extraction job's failure texts as a player reads them; the tests spell them out
// instead of taking them from the job, so a changed text shows up as a failure.
#pragma once
#include <cstdint>
#include <string>

inline const char *T_LOOK =
    "This file does not look like the data track of a GD-ROM (track03.bin).\n"
    "Select the .gdi or the track03.bin of Quorvantel 2.";
inline const char *T_WALK = "Could not read the files on this disc. Select the .gdi or the "
                            "track03.bin (the data track) of Quorvantel 2.";
inline const char *T_NOBOOT = "1ST_READ.BIN not found on the disc.";
inline const char *T_READ = "Disc read error.";
inline const char *T_DST =
    "Could not write to the destination folder (no permission or disk full?).";
inline const char *T_WRITE = "Write error (disk full?).";
inline const char *T_UNSAFE = "Unsafe file name on the disc: ";
// The refusals whose numbers vary: the start of each.
inline const char *T_FANOUT = "This disc image lists ";
inline const char *T_SPACE = "Not enough free space for the extraction: it needs ";
inline const char *T_CUT = "This image's data track holds ";
inline const char *T_MEM = "Not enough memory for the extraction.";

// The whole text for a track cut short, with the MB it holds and needs.
inline std::string cut_text(long long held_mb, long long need_mb) {
    return "This image's data track holds " + std::to_string(held_mb) + " MB of the " +
           std::to_string(need_mb) +
           " MB its file system needs: the download or copy was cut short?\nDownload or copy "
           "the image again.";
}
// The whole text for a damaged sector at `lba`, `where` being "in" and the file.
inline std::string damaged_text(uint32_t lba, const std::string &where) {
    return "This disc image is damaged: the sector at disc address " + std::to_string(lba) + " (" +
           where +
           ") does not match its checksum.\nDump the disc again, or copy the image again from "
           "where it came.";
}
