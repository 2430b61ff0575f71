// The player's texts that more than one part of the disc import shows: the job, the
// archive readers and the intake say these alike, so each is written once here. A text
// that one reader alone shows stays beside its reader.
#pragma once
#include "lang/say.h"

inline constexpr const char *MSG_READ = N_("Disc read error.");
inline constexpr const char *MSG_WRITE_DST =
    N_("Could not write to the destination folder (no permission or disk full?).");
inline constexpr const char *MSG_WRITE = N_("Write error (disk full?).");
inline constexpr const char *MSG_CANCELLED = N_("Cancelled.");
inline constexpr const char *MSG_NOMEM = N_("Not enough memory for the extraction.");
// With the member's name.
inline constexpr const char *MSG_UNSAFE_MEMBER = N_("Unsafe file name in the archive: %s");
