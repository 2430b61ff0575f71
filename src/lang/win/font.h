// The face and character set to create the launcher's fonts with for a language, found
// among the faces installed (EnumFontFamiliesExW). Windows only; window thread.
#pragma once
#include <windows.h>

// Writes to `out` (`cap` units) the face for `lang`: the first installed of lang_faces(lang)
// (face.h). Returns false, `out` empty, when the language keeps the launcher's own faces
// or none of its faces is installed (the fonts are then made with lang_charset alone and
// the system's font mapping chooses).
bool lang_font_face(int lang, wchar_t *out, int cap);
// The character set to ask CreateFontW for: the language's own for Japanese, Chinese and
// Korean (so that a mapped face has its glyphs), DEFAULT_CHARSET for every other.
BYTE lang_charset(int lang);
// Whether the face named `face` is installed: GDI enumerates a family of that name (its
// English or its localised name).
bool lang_face_installed(const wchar_t *face);
