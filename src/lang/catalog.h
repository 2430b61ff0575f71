// The compiled catalogues: the table that tools/lang/catalog.py writes from
// launcher/lang/*.po into the build folder (lang_table.cpp). The lookup (lang.h) reads it;
// the tests and the fitting of texts go through every entry. Portable.
#pragma once

// The most plural forms a catalogue may have (the generated table checks its own).
inline constexpr int LANG_FORMS = 4;

// The built-in plural rules, one per Plural-Forms expression the catalogues use (the
// generator maps each header to one; the tests evaluate the header itself against it).
enum lang_rule {
    PLURAL_ONE,  // nplurals=1; plural=0;                 ja, zh, ko
    PLURAL_NOT1, // nplurals=2; plural=(n != 1);          en, es, de, it
    PLURAL_GT1,  // nplurals=2; plural=(n > 1);           fr, pt-BR (0 takes the singular)
    PLURAL_RU,   // one 1, 21, 31 ... (not 11); few 2-4, 22-24 ... (not 12-14); many the rest
    PLURAL_PL,   // one 1 only; few 2-4, 22-24 ... (not 12-14); many the rest
};

// One text: offsets into lang_pool of the msgid, its English plural (0 when it has none)
// and the translations, one per plural form (str[0] alone for a text without plural).
struct lang_entry {
    unsigned id;
    unsigned plural;
    unsigned str[LANG_FORMS];
};

struct lang_catalog {
    const char *tag;          // BCP 47
    const char *name;         // the language's own name
    int rule;                 // lang_rule
    int forms;                // nplurals
    const char *plural_forms; // the catalogue's Plural-Forms header, as written
    const lang_entry *e;      // sorted by the msgid's bytes (strcmp)
    int n;
};

// Every text once, zero-terminated; offset 0 is the empty text.
extern const char lang_pool[];
// English (no entries) first, then the catalogues in the build's order.
extern const lang_catalog lang_cats[];
extern const int lang_ncats;

// The form that `rule` gives the count `n` (the built-in counterpart of Plural-Forms).
int lang_rule_form(int rule, unsigned long long n);
