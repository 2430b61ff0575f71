// Any bytes as a .7z archive (as_7z in arc_fuzz.h: the signature put in front and both
// header CRCs made to match), then open, list and extract every member through the reader.
#include "arc_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::vector<unsigned char> buf = as_7z(data, size);
    run_archive(buf.data(), buf.size());
    return 0;
}
