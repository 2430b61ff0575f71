// The one case rule for names that Windows compares without case: disc files and archive
// members alike.
#pragma once
#include <cstdint>

// The simple upper case of `cp` (UnicodeData.txt's field 12), or `cp` itself. Only the
// Basic Multilingual Plane folds: NTFS compares names through its $UpCase table, one entry
// per UTF-16 unit, so a letter outside the plane (a surrogate pair) never matches another.
// $UpCase is Unicode's simple upper case of its Windows version, give or take a few
// letters: a name that it folds and this table does not is still caught when the file
// system opens an earlier file for it (the extraction compares the files' identities).
uint32_t lc_upper(uint32_t cp);
