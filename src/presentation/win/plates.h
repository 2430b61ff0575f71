// The button plates in the player's language: PLAY (enabled and disabled) and SELECT FILES
// carry their word in the language shown. Each catalogue's plates lie in
// launcher/assets/<tag>/ (the BCP 47 tag, "pt-BR"), English's in launcher/assets/ itself;
// one language's plates are held at a time. Window thread only.
#pragma once

// The three plate files in each language's folder, in the order g_play, g_off, g_sel.
inline constexpr const char *PLATE_FILES[3] = {"play.raw", "play_off.raw", "select.raw"};

// Loads `lang`'s plates into g_play, g_off and g_sel, releasing the ones held before, and
// when the window's scale is set (startup_scale has run) makes s_play, s_off and s_sel
// anew at it. When one of that language's files is missing or unreadable, or is not the
// size of its English plate, all three come from English instead, so the buttons never
// mix languages. The caller redraws. Returns the language whose plates are now held
// (`lang`, or LANG_EN), or -1 when the English plates cannot be read, and then the plates
// held before stay.
int plates_load(int lang);
// Makes s_play, s_off and s_sel from g_play, g_off and g_sel at g_sc, releasing the scaled
// copies held before.
void plates_scale();
