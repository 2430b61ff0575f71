// Any bytes through the LZMA and LZMA2 decoders, against liblzma as an independent decoder
// of the same raw stream: the bytes both give agree as far as both go, a stream that one
// ends the other ends with the same bytes (or, at a known size, refuses only after giving
// them all: liblzma also checks what follows), and the one-shot functions agree with the
// streaming decoder. Nothing may be read or written out of bounds. Input: a flags byte
// (bit 0: LZMA2), a property byte, a dictionary byte, two bytes of output size, a seed for
// the piece sizes, then the stream. Most inputs go through in pieces of 1 to 8 KiB, so a
// run costs a call or two per piece; one short input in 16 goes in pieces of a few bytes,
// so that symbols cut at every place are still tried.
#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lzma.h"

namespace {

struct pieces {
    uint32_t s;
    bool small;
    size_t next() {
        s = s * 1103515245u + 12345u;
        return small ? 1 + (s >> 16) % 8 : 1024 + (s >> 16) % 7169;
    }
};

// Streams `in` through a decoder; at most `most` bytes of output are taken. The result of
// the last lc_lzma_run call, or 2 when it was cut at `most`, or -2 when init refused.
int stream(bool lzma2, const unsigned char *props, uint64_t outsize, const unsigned char *in,
           size_t inlen, std::vector<unsigned char> &out, size_t most, uint32_t seed) {
    lc_lzma_dec d;
    int r = lzma2 ? lc_lzma2_init(&d, props[0], outsize, 8u << 20)
                  : lc_lzma_init(&d, props, outsize, 8u << 20);
    if (r) return r == -2 ? -2 : -1;
    pieces p{seed, (seed & 15) == 0 && inlen <= 512};
    size_t ip = 0;
    static unsigned char buf[8192];
    out.clear();
    int idle = 0;
    for (;;) {
        size_t ni = p.next(), no = p.next();
        if (ni > inlen - ip) ni = inlen - ip;
        size_t u = 0, m = 0;
        r = lc_lzma_run(&d, in + ip, ni, &u, buf, no, &m);
        if (u > ni || m > no) abort();
        ip += u;
        out.insert(out.end(), buf, buf + m);
        if (r != 0) break;
        if (out.size() > most) {
            r = 2;
            break;
        }
        if (u == 0 && m == 0 && ++idle > 3) break;
        if (u || m) idle = 0;
    }
    lc_lzma_free(&d);
    return r;
}

int oneshot(bool lzma2, const unsigned char *props, const unsigned char *in, size_t inlen,
            std::vector<unsigned char> &out, size_t n) {
    out.assign(n + 1, 0xA5);
    int r = lzma2 ? lc_lzma2_raw(props[0], in, inlen, out.data(), n)
                  : lc_lzma_raw(props, in, inlen, out.data(), n);
    if (out[n] != 0xA5) abort(); // wrote past the output
    out.resize(n);
    return r;
}

// liblzma over the same stream, into at most `room` bytes: 1 when it ended the stream, 0
// when it stopped for want of input or room, -1 when it refused the data, -2 when it takes
// no such properties (liblzma keeps lc + lp within 4 for LZMA1 as well).
int lib(bool lzma2, const unsigned char *props, uint64_t outsize, const unsigned char *in,
        size_t inlen, std::vector<unsigned char> &out, size_t room) {
    lzma_options_lzma o{};
    lzma_filter f[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma2) {
        // No output here reaches 1 MiB, so a larger dictionary acts as this one.
        uint32_t dict = lc_lzma2_dict_size(props[0]);
        o.dict_size = dict > (1u << 20) ? 1u << 20 : dict;
        f[0].id = LZMA_FILTER_LZMA2;
    } else {
        o.dict_size = lc_lzma_dict_size(props);
        uint32_t b = props[0];
        o.lc = b % 9;
        o.lp = b / 9 % 5;
        o.pb = b / 45;
        f[0].id = outsize == lc_lzma_unknown ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT;
        if (outsize != lc_lzma_unknown) {
            o.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            o.ext_size_low = (uint32_t)outsize;
            o.ext_size_high = (uint32_t)(outsize >> 32);
        }
    }
    f[0].options = &o;
    lzma_stream z = LZMA_STREAM_INIT;
    if (!lzma2 && o.lc + o.lp > LZMA_LCLP_MAX) return -2;
    if (lzma_raw_decoder(&z, f) != LZMA_OK) abort();
    out.assign(room, 0);
    z.next_in = in;
    z.avail_in = inlen;
    z.next_out = out.data();
    z.avail_out = room;
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK && z.avail_out) {
        size_t before = z.avail_in + z.avail_out;
        r = lzma_code(&z, LZMA_FINISH);
        if (r == LZMA_OK && z.avail_in + z.avail_out == before) break;
    }
    out.resize(room - z.avail_out);
    lzma_end(&z);
    return r == LZMA_STREAM_END ? 1 : r == LZMA_OK || r == LZMA_BUF_ERROR ? 0 : -1;
}

// The bytes both decoders gave agree as far as both go.
void same_start(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n && memcmp(a.data(), b.data(), n) != 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size < 6) return 0;
    const bool lzma2 = data[0] & 1;
    // lc + lp up to 6: wider literal tables only cost time here (the tests cover them).
    uint32_t lc = data[1] % 9, lp = data[1] / 9 % 5, pb = data[1] / 45 % 5;
    if (lc + lp > 6) lc = 6 - lp;
    unsigned char props[LC_LZMA_PROPS] = {lc_lzma_props_byte(lc, lp, pb), 0, 0, 0, 0};
    if (lzma2) {
        props[0] = data[1] % 42; // 41 is invalid
    } else {
        const uint32_t dict = 4096u << (data[2] % 8);
        memcpy(props + 1, &dict, 4); // little-endian, as the build machine
    }
    const size_t outlen = (size_t)data[3] | (size_t)data[4] << 8;
    const uint32_t seed = data[5] * 2654435761u;
    const unsigned char *in = data + 6;
    const size_t inlen = size - 6;

    // A known size: one shot and streamed agree on success and bytes.
    std::vector<unsigned char> a, b, l;
    const int r1 = oneshot(lzma2, props, in, inlen, a, outlen);
    const int r2 = stream(lzma2, props, outlen, in, inlen, b, outlen, seed);
    if (r2 != -2) {
        if ((r1 == 0) != (r2 == 1)) abort();
        if (r1 == 0 && a != b) abort();
        // liblzma at the same size (LZMA2 one byte further, to see that it goes on).
        if (outlen && (!lzma2 || props[0] <= LC_LZMA2_DICT_MAX_PROP)) {
            const int rl = lib(lzma2, props, outlen, in, inlen, l, outlen + (lzma2 ? 1 : 0));
            if (rl != -2) same_start(b, l);
            if (rl == 1 && l.size() == outlen && r2 != 1) abort();
            if (rl != -2 && r2 == 1 && l.size() < outlen) abort();
        }
    }
    // Without a size: a stream that ends must decode the same in one shot at that size,
    // and liblzma ends it with the same bytes.
    const int r3 = stream(lzma2, props, lc_lzma_unknown, in, inlen, b, 1 << 16, seed + 1);
    if (r3 == 1) {
        if (oneshot(lzma2, props, in, inlen, a, b.size()) != 0 || a != b) abort();
    }
    if (r3 != -2 && (!lzma2 || props[0] <= LC_LZMA2_DICT_MAX_PROP)) {
        const int rl = lib(lzma2, props, lc_lzma_unknown, in, inlen, l, (1 << 16) + 8192);
        if (rl != -2) same_start(b, l);
        if (rl != -2 && r3 == 1 && (rl != 1 || l != b)) abort();
        if (rl == 1 && l.size() <= (1 << 16) && r3 != 1) abort();
    }
    return 0;
}
