// Any bytes through the LZMA and LZMA2 decoders: the one-shot functions and the streaming
// decoder fed and drained in pieces of random sizes must agree with each other, and nothing
// may be read or written out of bounds. Input: a flags byte (bit 0: LZMA2), a property byte,
// a dictionary byte, two bytes of output size, a seed for the piece sizes, then the stream.
#include "core/lzma.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct pieces {
    uint32_t s;
    bool bytewise;
    size_t next() {
        s = s * 1103515245u + 12345u;
        return bytewise ? 1 : 1 + (s >> 16) % 3000;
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
    pieces p{seed, (seed & 7) == 0};
    size_t ip = 0;
    unsigned char buf[3000];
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
    std::vector<unsigned char> a, b;
    const int r1 = oneshot(lzma2, props, in, inlen, a, outlen);
    const int r2 = stream(lzma2, props, outlen, in, inlen, b, outlen, seed);
    if (r2 != -2) {
        if ((r1 == 0) != (r2 == 1)) abort();
        if (r1 == 0 && a != b) abort();
    }
    // Without a size: a stream that ends must decode the same in one shot at that size.
    const int r3 = stream(lzma2, props, lc_lzma_unknown, in, inlen, b, 1 << 16, seed + 1);
    if (r3 == 1) {
        if (oneshot(lzma2, props, in, inlen, a, b.size()) != 0 || a != b) abort();
    }
    return 0;
}
