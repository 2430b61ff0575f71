// The player's texts that more than one part of the disc import shows: the job, the
// archive readers and the intake say these alike, so each is written once here. A text
// that one reader alone shows stays beside its reader.
#pragma once

inline constexpr const char *MSG_READ = "Disc read error.";
inline constexpr const char *MSG_WRITE_DST =
    "Could not write to the destination folder (no permission or disk full?).";
inline constexpr const char *MSG_WRITE = "Write error (disk full?).";
inline constexpr const char *MSG_CANCELLED = "Cancelled.";
inline constexpr const char *MSG_NOMEM = "Not enough memory for the extraction.";
// With the member's name.
inline constexpr const char *MSG_UNSAFE_MEMBER = "Unsafe file name in the archive: %s";
