// The player's language: the texts in every language the launcher offers (compiled in from
// the gettext catalogues in launcher/lang/), their lookup with plural forms, and which
// language to show: a choice saved in launcher.ini, else the user's preferred UI languages,
// else English. Portable; the texts are UTF-8, as everywhere inside the launcher.
//
// The msgids are the English texts as the code has them: a text missing from a catalogue
// (or a language without a catalogue, English) shows as written. Fonts for the scripts that
// today's faces lack: face.h (and win/font.h).
#pragma once

// The languages are numbered in the order of the language control: English first, then
// the catalogues as the build lists them (cmake/lang.cmake).
inline constexpr int LANG_EN = 0;
int lang_count();
// Its BCP 47 tag ("en", "pt-BR", "zh-CN"), as launcher.ini's "lang=" records it; its own
// name ("English", "Português (Brasil)", "简体中文"), as the language control shows it.
// Out-of-range numbers give English's.
const char *lang_tag(int lang);
const char *lang_name(int lang);
// The language the control steps to from `lang`: the next one, round to English.
int lang_next(int lang);

// The language shown. Written on the window thread only, at start-up and by the language
// control, which is refused while a job runs: a worker started later reads it without a
// race, as the thread's start orders the write before its reads.
extern int g_lang;
// Whether g_lang is the player's own choice (saved in launcher.ini, or made with the
// language control): only then does launcher.ini record it. Window thread only.
extern bool g_lang_chosen;

// `msgid` in the language shown, or `msgid` itself when its catalogue lacks it.
const char *tr(const char *msgid);
// The form of `singular`/`plural` for the count `n` in the language shown (English: the
// singular for 1, else the plural); missing from the catalogue, the English form.
const char *trn(const char *singular, const char *plural, unsigned long long n);
// The same for a given language (the tests, and measuring every language's texts).
const char *lang_tr(int lang, const char *msgid);
const char *lang_trn(int lang, const char *singular, const char *plural, unsigned long long n);
// Which of `lang`'s plural forms the count `n` takes (0 .. forms - 1), by the rule of its
// catalogue's Plural-Forms header.
int lang_plural(int lang, unsigned long long n);

// Choosing. A tag is BCP 47 (language[-script][-region][-variant...], any letter case):
// its language must be offered; where a script is given or follows from the region
// (zh-TW, zh-HK and zh-MO are written in Traditional characters, other Chinese in
// Simplified), it must be the catalogue's; among the catalogues of one language the one of
// the same region wins, else the first listed. So pt-PT gets Português (Brasil) (the one
// Portuguese offered), de-AT Deutsch, zh-SG and zh-Hans-CN 简体中文, while zh-TW and
// zh-Hant find no catalogue (Simplified is not what a reader of Traditional expects: the
// next preferred language decides, and in the end English).
//
// Tags longer than this are refused: at least 35 characters is what BCP 47 asks
// implementations that limit a tag's length to keep.
inline constexpr int LANG_TAG_MAX = 35;
// The catalogue for one tag, or -1 when the tag is malformed, too long, or its language
// (with its script) is not offered. "en-US" gives LANG_EN.
int lang_pick(const char *tag);
// The first of the preferred UI languages `tags` (best first, as GetUserPreferredUILanguages
// lists them) that lang_pick finds, else LANG_EN (also for an empty list).
int lang_match(const char *const *tags, int n);
// The value of launcher.ini's "lang=" line (after the "=", nothing trimmed): the player's
// choice, or -1 when it cannot be used (empty, malformed, overlong, not offered), in which
// case the UI languages decide.
int lang_saved(const char *value);
// The order of the start-up: the saved choice (`saved` may be null), then the UI languages.
int lang_choose(const char *saved, const char *const *tags, int n);

// The wide (UTF-16 on Windows) form of tr(msgid) / trn(...), for the window's drawing and
// its screen reader. `msgid` (and `plural`) must be a text of static storage, a literal or
// a constant, since the conversion is kept by the address of the text it came from. Window
// thread only; at most LANG_WIDE_MAX conversions are kept, after which a text is converted
// into a rotating slot instead (valid until 8 more such calls).
inline constexpr int LANG_WIDE_MAX = 4096;
const wchar_t *trw(const char *msgid);
const wchar_t *trnw(const char *singular, const char *plural, unsigned long long n);
// `text` (UTF-8) converted into `out` of `cap` wide units, cut at a character's end; the
// number of units written.
int lang_widen(const char *text, wchar_t *out, int cap);
