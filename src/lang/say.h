// Texts made from a format and its arguments, in every language at once. A failure text is
// made on the worker (or deep in a reader) while the language is fixed, but the player may
// change the language once the job has ended, and the window must then show the same text
// in the new language. So each such text is formatted once per catalogue when it is made,
// and the window keeps the whole set (lc_said) and shows the one of the language shown.
//
// The English text goes on where it went before (a caller's buffer, g_core.msg: the
// command-line tool and the report read it), so making a text here changes nothing for
// English. Portable; a thread's last text is its own (thread_local).
#pragma once
#include <cstdarg>

#if defined(__GNUC__)
#define SAY_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define SAY_PRINTF(a, b)
#endif

// Marks a text for the catalogues where it is defined (a constant shown later through
// tr or as an argument of a text made here); it does nothing else.
#define N_(text) text

// The most languages a build may list (the generated table checks its own count), and the
// bytes of one language's text: a failure text of 511 bytes in English runs to about twice
// that in Cyrillic UTF-8.
inline constexpr int SAY_LANGS = 16;
inline constexpr int SAY_CAP = 1024;

// One text in every language: text[l] for language l (lang.h's numbers), each cut to
// SAY_CAP - 1 bytes at a character's start.
struct lc_said {
    char text[SAY_LANGS][SAY_CAP];
};

// Formats `fmt` (an English msgid, checked against the arguments by the compiler) into
// `out` of `cap` bytes as snprintf does, and the same text in every language into the
// calling thread's last text (say_last). Each language formats its translation of `fmt`
// with the same arguments; an argument given for a %s that is the thread's previous text
// (a reader's failure text passed up) takes that text's own translation, and one that is
// a msgid of the catalogue its translation; anything else (a path, a name) goes in as it
// is. A translation whose conversions differ from fmt's (the build refuses those) falls
// back to English. Returns what snprintf returns for English.
SAY_PRINTF(3, 4) int say(char *out, int cap, const char *fmt, ...);
// The same with the plural form of `singular`/`plural` that `n` takes in each language.
SAY_PRINTF(3, 6)
int sayn(char *out, int cap, const char *singular, const char *plural, unsigned long long n, ...);
// The va_list forms, with `to` (null: the thread's last text) receiving every language's.
int vsay(lc_said *to, char *out, int cap, const char *singular, const char *plural,
         unsigned long long n, va_list ap);
// The calling thread's last text made by say/sayn/vsay(nullptr, ...).
const lc_said *say_last();
// Every language's form of an English text `text` into `to`: the thread's last text when
// `text` is its English (the text was made here), else the catalogues' translations of
// `text` as a msgid, else `text` itself in every language.
void say_as(lc_said *to, const char *text);
