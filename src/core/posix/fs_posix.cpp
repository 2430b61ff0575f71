// The file helpers over the POSIX file system, where paths already are UTF-8 bytes.
#include "core/lc_file.h"

#include <sys/stat.h>

FILE *lc_fopen(const char *path, const char *mode) {
    return fopen(path, mode);
}

int lc_remove(const char *path) {
    return remove(path) == 0 ? 0 : -1;
}

void lc_mkdir1(const char *path) {
    (void)mkdir(path, 0777);
}
