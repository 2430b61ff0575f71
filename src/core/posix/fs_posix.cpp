// The file helpers over the POSIX file system, where paths already are UTF-8 bytes.
#include "core/lc_file.h"

#include <sys/stat.h>

#include <cerrno>

FILE *lc_fopen(const char *path, const char *mode) {
    return fopen(path, mode);
}

void lc_mkdir1(const char *path) {
    (void)mkdir(path, 0777);
}

int lc_remove(const char *path) {
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}
