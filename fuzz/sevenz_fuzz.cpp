// Any bytes as a .7z archive (as_7z in arc_fuzz.h: the signature put in front and both
// header CRCs made to match), then open, list and extract every member through the reader.
// Each member of an LZMA or LZMA2 block is also taken from liblzma's decoding of the same
// packed stream (where the reader places it, with the coder's properties), at the member's
// place in the block's output: the bytes both give agree as far as both go; a member the
// reader extracts liblzma gives whole; and a member of a block that liblzma decodes to its
// size without complaint, whose bytes match the member's CRC, the reader extracts.
#include <lzma.h>

#include "arc_fuzz.h"
#include "core/lzma.h"
#include "disc_import/archive/sevenz.h"
#include "disc_import/archive/sevenz_format.h"

namespace {

const lc_arc *s_arc; // the archive being read, for the oracle's folder facts

// The block's output by liblzma, kept for the members after the first.
struct block {
    int32_t folder = -1;
    std::vector<unsigned char> out;
    bool tried = false; // liblzma decoded it (it takes no wider literal tables than lc + lp 4)
    bool clean = false; // decoded to its size without complaint
} s_block;

void decode(const unsigned char *buf, size_t size, int32_t fo) {
    s_block = block{};
    s_block.folder = fo;
    sevenz_folder_facts f;
    if (sevenz_folder(s_arc, fo, &f) != 0) return;
    if (f.coder != SZ_ID_LZMA && f.coder != SZ_ID_LZMA2) return;
    if (f.packoff > size || f.packsize > size - f.packoff || f.size > (4u << 20)) return;
    lzma_options_lzma o{};
    lzma_filter flt[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (f.coder == SZ_ID_LZMA2) {
        if (f.props[0] > LC_LZMA2_DICT_MAX_PROP) return;
        uint32_t dict = lc_lzma2_dict_size(f.props[0]);
        o.dict_size = dict > (8u << 20) ? 8u << 20 : dict; // no output here reaches 4 MiB
        flt[0].id = LZMA_FILTER_LZMA2;
    } else {
        if (f.props[0] >= 225) return;
        o.lc = f.props[0] % 9;
        o.lp = f.props[0] / 9 % 5;
        o.pb = f.props[0] / 45;
        if (o.lc + o.lp > LZMA_LCLP_MAX) return; // liblzma takes no wider literal tables
        uint32_t dict = lc_lzma_dict_size(f.props);
        o.dict_size = dict > (8u << 20) ? 8u << 20 : dict;
        flt[0].id = LZMA_FILTER_LZMA1EXT;
        o.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        o.ext_size_low = (uint32_t)f.size;
        o.ext_size_high = (uint32_t)(f.size >> 32);
    }
    flt[0].options = &o;
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&z, flt) != LZMA_OK) abort();
    s_block.tried = true;
    s_block.out.resize((size_t)f.size);
    z.next_in = buf + f.packoff;
    z.avail_in = (size_t)f.packsize;
    z.next_out = s_block.out.data();
    z.avail_out = s_block.out.size();
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK && z.avail_out) {
        size_t before = z.avail_in + z.avail_out;
        r = lzma_code(&z, LZMA_FINISH);
        if (r == LZMA_OK && z.avail_in + z.avail_out == before) break;
    }
    s_block.out.resize(s_block.out.size() - z.avail_out);
    s_block.clean = s_block.out.size() == f.size && (r == LZMA_OK || r == LZMA_STREAM_END);
    lzma_end(&z);
}

void against_liblzma(const unsigned char *buf, size_t size, const lc_arc_member *e, bool ok,
                     const std::vector<unsigned char> &got) {
    if (e->folder < 0 || e->size == 0) return;
    if (s_block.folder != e->folder) decode(buf, size, e->folder);
    if (!s_block.tried) return;
    const std::vector<unsigned char> &o = s_block.out;
    sevenz_folder_facts f;
    if (sevenz_folder(s_arc, e->folder, &f) != 0 ||
        (f.coder != SZ_ID_LZMA && f.coder != SZ_ID_LZMA2) || f.size > (4u << 20))
        return;
    if (e->at > f.size || e->size > f.size - e->at) return;
    const size_t have = o.size() > e->at ? o.size() - (size_t)e->at : 0;
    const size_t n = have < got.size() ? have : got.size();
    if (n && memcmp(o.data() + e->at, got.data(), n) != 0) abort();
    if (ok && have < e->size) abort();
    const bool block_sound = !f.has_crc || crc32(0, o.data(), (uInt)o.size()) == f.crc;
    if (s_block.clean && block_sound && !ok && e->has_crc &&
        crc32(0, o.data() + e->at, (uInt)e->size) == e->crc)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::vector<unsigned char> buf = as_7z(data, size);
    s_block = block{};
    run_archive(buf.data(), buf.size(), against_liblzma, &s_arc);
    s_arc = nullptr;
    return 0;
}
