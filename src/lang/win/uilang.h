// The user's preferred UI languages as Windows gives them (GetUserPreferredUILanguages:
// the display language, not the region format), and the catalogue they choose. Windows
// only. Under Wine they follow the process's locale environment (LC_ALL, LANG).
#pragma once
#include "lang/lang.h"

// The preferred UI languages, best first, as BCP 47 tags (UTF-8) in `tags` (at most `cap`);
// returns how many. A tag that does not fit is left out. When the list cannot be read, the
// user's default UI language alone.
int lang_ui_tags(char (*tags)[LANG_TAG_MAX + 1], int cap);
// The catalogue for the UI languages (lang_match over lang_ui_tags): English when none is
// offered.
int lang_system();
