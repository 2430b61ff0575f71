// Prints the SHA-1 of a file as sha1sum does, using the launcher's own SHA-1 fed in
// 64 KiB pieces like the extraction job. For the benchmark only.
#include "core/sha1.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: sha1file FILE\n");
        return 2;
    }
    FILE *fp = fopen(argv[1], "rb");
    if (!fp) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char buf[65536];
    lc_sha st = lc_sha_fresh;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) lc_sha_add(&st, buf, n);
    fclose(fp);
    char out[41];
    lc_sha_hex(&st, out);
    printf("%s  %s\n", out, argv[1]);
    return 0;
}
