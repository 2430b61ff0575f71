// The type faces for the languages that the launcher's own faces (Arial Black, Arial:
// Latin and Cyrillic) cannot draw: Japanese, Simplified Chinese and Korean each have a
// short list, best first, of the faces Windows ships for the language and then the Noto
// faces a Linux host gives Wine. Chosen by language, never by script alone: a Japanese face
// draws Chinese with the wrong shapes of the characters both share. Portable; the search
// among the installed faces is in win/font.h.
#pragma once

// The candidate faces for `lang` (lang.h's numbers), best first, ending in nullptr; nullptr
// when the language keeps the launcher's faces.
const char *const *lang_faces(int lang);
// The first of lang_faces(lang) that is among the `n` installed family names (compared
// without regard to letter case, as GDI compares faces), or nullptr: none installed, or
// the language keeps the launcher's faces.
const char *lang_face_pick(int lang, const char *const *installed, int n);
