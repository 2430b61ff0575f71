// The ISO 9660 walk over an in-memory track (see track.h for the input), from the root
// record of the descriptor. The walk must end, fail or succeed without touching memory it
// does not own, and every path it lists must be one the extraction can join safely.
#include <cstdio>
#include <cstdlib>

#include "disc_import/walk.h"
#include "track.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    fz::track t = fz::make_track(data[0] & 1, data + 1, size - 1, data[0]);
    FILE *fp = fmemopen(t.img, t.size, "rb");
    if (!fp) return 0;
    const int32_t secsz = t.raw ? RAW_SECTOR : ISO_SECTOR, dataoff = t.raw ? RAW_MODE1_DATA : 0;
    lc_disc d{fp, secsz, dataoff};

    // The probe sees the descriptor of the format the track was made in, or none.
    unsigned char pvd[ISO_SECTOR];
    if (lc_probe(&d, pvd) == 0 && memcmp(pvd + VD_ID, VD_MAGIC, VD_MAGIC_LEN) != 0) abort();
    d.secsz = secsz;
    d.dataoff = dataoff;

    // The root record's extent and size, when the input reaches them; otherwise a sector
    // past the descriptors.
    const unsigned char *root = size - 1 >= PVD_ROOT + DR_SIZE + 4 ? data + 1 + PVD_ROOT : nullptr;
    uint32_t lba = root ? le32(root + DR_EXTENT) : GD_DATA_LBA + ISO_PVD_SECTOR + 4;
    uint32_t len = root ? le32(root + DR_SIZE) : ISO_SECTOR;
    lc_list l{};
    lc_walk_ret r = lc_walk(&d, &l, lba, len, "", 0);
    switch (r) {
    case LC_WALK_OK:
    case LC_WALK_BAD:
    case LC_WALK_LONG:
    case LC_WALK_PAST:
    case LC_WALK_DAMAGED:
    case LC_WALK_MEM:
        break;
    default:
        abort(); // a result the walk does not name
    }
    // A damaged directory sector lies in the track.
    if (r == LC_WALK_DAMAGED && (d.bad < GD_DATA_LBA || d.bad - GD_DATA_LBA >= lc_track_secs(&d)))
        abort();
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
