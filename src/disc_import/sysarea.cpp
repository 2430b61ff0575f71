#include "disc_import/sysarea.h"

#include <cstdio>
#include <cstring>

// The field's bytes without the spaces that pad it, into `out` (len + 1 bytes); false when
// a byte is not printable ASCII (a header of another kind, or none at all) or it is blank.
static bool field(const unsigned char *sa, int at, int len, char *out) {
    int n = 0;
    for (int i = 0; i < len; i++) {
        unsigned char c = sa[at + i];
        if (c < 32 || c > 126) return false;
        out[n++] = (char)c;
    }
    while (n > 0 && out[n - 1] == ' ') n--;
    int lead = 0;
    while (lead < n && out[lead] == ' ') lead++;
    memmove(out, out + lead, (size_t)(n - lead));
    out[n - lead] = 0;
    return n - lead > 0;
}

// The header's fields said in words, or tersely for the status panel.
static int say(const unsigned char *sa, bool brief, char *out, int cap) {
    char title[SA_TITLE_LEN + 1], prod[SA_PRODUCT_LEN + 1], ver[SA_VERSION_LEN + 1];
    char date[SA_DATE_LEN + 1], areas[SA_AREAS_LEN + 1];
    char part[5][SA_TITLE_LEN + 24];
    int n = 0;
    if (field(sa, SA_TITLE, SA_TITLE_LEN, title)) {
        if (!brief)
            snprintf(part[n++], sizeof part[0], "\"%s\"", title);
        else if (strlen(title) > (size_t)SA_BRIEF_TITLE)
            snprintf(part[n++], sizeof part[0], "%.*s...", SA_BRIEF_TITLE - 3, title);
        else
            snprintf(part[n++], sizeof part[0], "%s", title);
    }
    if (field(sa, SA_PRODUCT, SA_PRODUCT_LEN, prod))
        snprintf(part[n++], sizeof part[0], "%s%s", brief ? "" : "product ", prod);
    if (field(sa, SA_VERSION, SA_VERSION_LEN, ver))
        snprintf(part[n++], sizeof part[0], "%s%s", brief ? "" : "version ", ver);
    if (field(sa, SA_DATE, SA_DATE_LEN, date)) {
        const char *word = brief ? "" : "dated ";
        bool ymd = strlen(date) == 8 && strspn(date, "0123456789") == 8;
        if (ymd)
            snprintf(part[n++], sizeof part[0], "%s%.4s-%.2s-%.2s", word, date, date + 4, date + 6);
        else
            snprintf(part[n++], sizeof part[0], "%s%s", word, date);
    }
    if (field(sa, SA_AREAS, SA_AREAS_LEN, areas)) {
        // The symbols stand at fixed places with spaces between ("J UE    "): said one by one.
        char list[2 * SA_AREAS_LEN + 1];
        int k = 0;
        for (int i = 0; areas[i]; i++)
            if (areas[i] != ' ') {
                if (k) list[k++] = ' ';
                list[k++] = areas[i];
            }
        list[k] = 0;
        snprintf(part[n++], sizeof part[0], "regions %s", list);
    }
    if (cap <= 0) return 0;
    out[0] = 0;
    size_t len = 0;
    for (int i = 0; i < n; i++) {
        int w = snprintf(out + len, (size_t)cap - len, "%s%s", i ? ", " : "", part[i]);
        if (w < 0 || (size_t)w >= (size_t)cap - len) {
            out[len] = 0; // a part that does not fit is left out whole, never cut
            return i;
        }
        len += (size_t)w;
    }
    return n;
}

int sa_about(const unsigned char *sa, char *out, int cap) {
    return say(sa, false, out, cap);
}

int sa_brief(const unsigned char *sa, char *out, int cap) {
    return say(sa, true, out, cap);
}
