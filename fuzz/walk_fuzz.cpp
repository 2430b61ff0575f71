// The ISO 9660 walk over an in-memory track (see track.h for the input), from the root
// record of the descriptor. The walk must end, fail or succeed without touching memory it
// does not own, and every path it lists must be one the extraction can join safely.
#include <cstdio>
#include <cstdlib>

#include "disc_import/walk.h"
#include "track.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    fz::track t = fz::make_track(data[0] & 1, data + 1, size - 1);
    FILE *fp = fmemopen(t.img, t.size, "rb");
    if (!fp) return 0;
    lc_disc d{fp, t.raw ? 2352 : 2048, t.raw ? 16 : 0};

    // The probe sees the descriptor of the format the track was made in, or none.
    unsigned char pvd[2048];
    if (lc_probe(&d, pvd) == 0 && memcmp(pvd + 1, "CD001", 5) != 0) abort();
    d.secsz = t.raw ? 2352 : 2048;
    d.dataoff = t.raw ? 16 : 0;

    const unsigned char *root = size - 1 >= 170 ? data + 1 + 156 : nullptr;
    uint32_t lba = root ? fz::le32(root + 2) : 45020;
    uint32_t len = root ? fz::le32(root + 10) : 2048;
    lc_list l{};
    int r = lc_walk(&d, &l, lba, len, "", 0);
    if (r != 0 && r != -1) abort();
    if (l.count < 0 || l.count > l.cap || (l.cap > 0) != (l.items != nullptr)) abort();
    for (int32_t i = 0; i < l.count; i++)
        if (!fz::sound_path(l.items[i].path)) {
            fprintf(stderr, "unsound path [%s]\n", l.items[i].path);
            abort();
        }
    free(l.items);
    fclose(fp);
    return 0;
}
