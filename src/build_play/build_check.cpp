#include "build_play/build_check.h"

#include <cstdio>
#include <cstring>

#include "core/lc_file.h"
#include "shell/state.h"

// An editor's CR LF or a final newline never forces a rebuild: they are dropped. A tab and
// anything at the front stay significant.
int read_ver(const char *name, char *out) {
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%s%s", g_exedir, name);
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return 0;
    size_t n = fread(out, 1, 199, fp);
    fclose(fp);
    out[n] = 0;
    // A zero byte inside the file ends its text; the trim works on that text.
    size_t len = strlen(out);
    while (len > 0 && (out[len - 1] == '\n' || out[len - 1] == '\r' || out[len - 1] == ' '))
        out[--len] = 0;
    return 1;
}

int needs_build() {
    char path[LC_FMT_CAP];
    snprintf(path, sizeof path, "%s%s", g_exedir, "qv2.exe");
    FILE *fp = lc_fopen(path, "rb");
    if (!fp) return 1;
    fclose(fp);
    char built[200], dist[200];
    if (!read_ver("qv2.ver", built)) return 1;
    if (!read_ver("VERSION.txt", dist)) return 1;
    return strcmp(built, dist) != 0 ? 1 : 0;
}
