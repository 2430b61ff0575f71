// Any bytes as a .zip archive: open, list and extract every member through the reader;
// nothing may be read or written out of bounds, hang, or end without a text.
#include <vector>

#include "arc_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    std::vector<unsigned char> buf(data, data + size);
    run_archive(buf.data(), buf.size());
    return 0;
}
