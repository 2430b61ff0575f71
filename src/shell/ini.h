// launcher.ini: the record of a finished extraction ("ok=1" and "track=<data track path>")
// and the start-up test of whether that saved state can still be used.
#pragma once
#include <cstdio>

// Reads the settings from an open stream. Empties `track` (1024 bytes) first, then takes
// the last "track=" value; a value of more than 1023 bytes empties it (no track). Returns
// 1 when an exact "ok=1" line was seen, else 0. Lines are read in pieces of at most 1199
// bytes; only a line's first piece is matched.
int ini_read(FILE *fp, char *track);
// Reads the file at `path`: INI_NONE when it cannot be opened (`track` is left alone),
// otherwise the result of ini_read.
inline constexpr int INI_NONE = -1;
int ini_load(const char *path, char *track);
// Writes "ok=1\ntrack=<track>\n" to `path`; -1 when the file cannot be opened.
int ini_save(const char *path, const char *track);
// A file that holds no "ok=1" line claims no finished extraction: the job withdraws the
// saved state before it overwrites the files it speaks of by deleting it, or emptying it
// where it cannot be deleted (lc_remove_or_empty), and needs nothing of this header.

// The player's language: the value of the last "lang=" line (the first piece of a line, as
// ini_read reads them) into `out` of `cap` bytes, nothing trimmed; empty when there is none
// or it does not fit. lang.h's lang_saved judges it.
void ini_read_lang(FILE *fp, char *out, int cap);
int ini_load_lang(const char *path, char *out, int cap);
// Rewrites `path` with its "ok=", "track=" and "stamp=" lines as they are and then
// "lang=<tag>" (no such line for an empty tag); a file that is missing gets the lang line
// alone, which claims no extraction. -1 when it cannot be written.
int ini_save_lang(const char *path, const char *tag);

// Writes g_exedir + "launcher.ini" from g_track; failures are silent. When g_track is an
// archive, a third line "stamp=<size> <time>" records which one. The player's choice of
// language (g_lang_chosen) follows as "lang=<tag>".
void save_ini();
// Records the language shown as the player's choice in g_exedir + "launcher.ini", keeping
// what the file says of the extraction; with no choice made, leaves the file alone.
void save_lang();
// Reads g_exedir + "launcher.ini" into g_track and tells whether the saved state is usable:
// the ok flag is set, g_track is not empty and opens for reading; for an archive, its size
// and time are still those saved; disc/IP.BIN is the 32 KiB system area, the SHA-1 of
// disc/1ST_READ.BIN is the release's, and every file out/disc_filelist.txt lists has the
// size listed. g_track keeps what the file gave even when the answer is 0.
int ini_usable();
