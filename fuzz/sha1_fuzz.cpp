// The digest must not depend on how the message is cut into pieces: the first byte of the
// input chooses the piece size, the rest is the message.
#include "core/sha1.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    size_t step = data[0] % 97 + 1;
    data++, size--;
    lc_sha whole = lc_sha_fresh, cut = lc_sha_fresh;
    lc_sha_add(&whole, data, size);
    for (size_t i = 0; i < size; i += step)
        lc_sha_add(&cut, data + i, size - i < step ? size - i : step);
    char a[41], b[41];
    lc_sha_hex(&whole, a);
    lc_sha_hex(&cut, b);
    if (strcmp(a, b) != 0 || strlen(a) != 40) abort();
    return 0;
}
