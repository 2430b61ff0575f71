// LZMA and LZMA2 decoding, for the hunks of CHD disc images and the coders of 7z archives.
// Two one-shot functions for outputs whose size is known and that fit in memory, and a
// streaming decoder for outputs too large to hold (7z solid blocks): input and output in
// pieces of any size through a circular dictionary allocated once. Nothing throws, there
// is no global state, and corrupt input never makes a read or a write out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

// What the decoder's functions give.
enum lc_lzma_ret : int {
    LC_LZMA_END = 1,  // lc_lzma_run: the stream has ended and all of its output was given
    LC_LZMA_OK = 0,   // success; lc_lzma_run: call again, with more input or more room
    LC_LZMA_BAD = -1, // the input is invalid: properties out of range, or data that is
                      // corrupt or ends early
    LC_LZMA_MEM = -2, // init: the dictionary does not fit the memory cap or cannot be had
};

// An LZMA stream's properties: the first byte packs the literal context bits `lc` (0-8),
// the literal position bits `lp` (0-4) and the position bits `pb` (0-4); four bytes of the
// dictionary size follow, little-endian.
inline constexpr int LC_LZMA_PROPS = 5;
constexpr unsigned char lc_lzma_props_byte(unsigned lc, unsigned lp, unsigned pb) {
    return (unsigned char)((pb * 5 + lp) * 9 + lc);
}
// The dictionary size the properties give, at least 4 KiB as every LZMA decoder takes it.
inline uint32_t lc_lzma_dict_size(const unsigned char props[LC_LZMA_PROPS]) {
    return le32(props + 1) < 4096 ? 4096 : le32(props + 1);
}

// The dictionary size an LZMA2 dictionary property byte stands for: 2 or 3 times a power of
// two, from 4 KiB for 0 up; 40, the largest valid property, stands for 4 GiB - 1. A larger
// byte is invalid (lc_lzma2_init refuses it) and gives UINT32_MAX too, so that a check of
// the size against a limit refuses it as well.
inline constexpr unsigned char LC_LZMA2_DICT_MAX_PROP = 40;
constexpr uint32_t lc_lzma2_dict_size(unsigned char prop) {
    return prop >= LC_LZMA2_DICT_MAX_PROP ? UINT32_MAX : (2u | (prop & 1u)) << (prop / 2 + 11);
}

// The largest dictionary 7-Zip writes (its -md=1536m, which Ultra may take for a large
// disc): a decoder that would need more is refused before anything is allocated.
inline constexpr uint64_t LC_LZMA_DICT_MAX = 1536ull << 20;
// The dictionary a streaming decoder takes for `outsize` bytes of a stream whose properties
// ask for `dict`: no match reaches back before the output's start, so never more than the
// output itself (rounded up to 16 bytes, at least 16). Every streaming decoder is sized by
// this, whoever runs it: a caller that plans memory for several at once counts this plus
// LC_LZMA_DEC_EXTRA for each.
constexpr uint64_t lc_lzma_dict_need(uint64_t dict, uint64_t outsize) {
    const uint64_t n = dict < outsize ? dict : outsize;
    return n == 0 ? 16 : n > UINT64_MAX - 15 ? n : (n + 15) & ~(uint64_t)15;
}
// What a streaming decoder takes beside its dictionary, at most: the probability tables
// (under 7 MiB even at lc + lp = 12) and its state.
inline constexpr uint64_t LC_LZMA_DEC_EXTRA = 8u << 20;

// Decodes a raw LZMA stream (no .lzma header) whose 5 property bytes are given separately
// (props[0] = (pb * 5 + lp) * 9 + lc, props[1..4] = dictionary size, little-endian) into
// exactly `outlen` bytes. The output buffer serves as the dictionary, so nothing is
// allocated (but the probability tables of lc + lp > 4). An end marker right after the
// last byte is accepted; input left over after the last byte is accepted. LC_LZMA_OK, or
// LC_LZMA_BAD when the properties are invalid or the data is corrupt or ends early.
lc_lzma_ret lc_lzma_raw(const unsigned char props[LC_LZMA_PROPS], const unsigned char *in,
                        size_t inlen, unsigned char *out, size_t outlen);
// The same for a raw LZMA2 stream (chunks until the end byte 0x00, or until `outlen` bytes);
// `dictprop` is the LZMA2 dictionary-size property byte (0..40). Decoding stops after
// `outlen` bytes even inside a chunk; an end byte before them is an error.
lc_lzma_ret lc_lzma2_raw(unsigned char dictprop, const unsigned char *in, size_t inlen,
                         unsigned char *out, size_t outlen);

// Streaming decoder. The caller owns the struct (on the stack or inside its own state);
// init allocates the dictionary (and the probability tables), free releases them. Several
// decoders may run at once.
//
//   lc_lzma_dec d;
//   if (lc_lzma_init(&d, props, size, 256u << 20) != 0) ...;    // or lc_lzma2_init
//   loop: r = lc_lzma_run(&d, in, inlen, &used, out, outlen, &made);
//         in += used, inlen -= used; out += made, outlen -= made ...
//   lc_lzma_free(&d);
//
// lc_lzma_run takes all of the input it is given unless the output room runs out first or
// the stream ends: bytes that do not yet make a whole symbol are kept inside the decoder.
// It returns
//    LC_LZMA_END  the stream has ended and all of its output has been given (later calls
//                 return it again and take nothing); input after the stream's end is not
//                 taken
//    LC_LZMA_OK   call again: with more input when all of it was taken, else with more
//                 output room
//    LC_LZMA_BAD  the data is corrupt (later calls return it again)
// A stream whose input ends while lc_lzma_run still returns LC_LZMA_OK is truncated.
//
// The dictionary is lc_lzma_dict_need(dictionary size, `outsize`); with the
// probability tables it must fit in `memcap` bytes, else init fails with LC_LZMA_MEM and
// allocates nothing. With a known `outsize` the stream ends after exactly that many bytes (for
// LZMA1 an end marker right after them is not needed and not taken; for LZMA2 decoding stops there
// even inside a chunk, and a chunk that ends there is still checked, which may take one more input
// byte after the last output). With lc_lzma_unknown an LZMA1 stream must end with an end marker and
// an LZMA2 stream with its end byte.
inline constexpr uint64_t lc_lzma_unknown = UINT64_MAX;

struct lc_lzma_dec {
    // Everything here belongs to lzma.cpp; the caller only provides the memory.
    uint16_t *probs;    // the adaptive probabilities (lzma.cpp draws their layout)
    unsigned char *buf; // the dictionary: a circular window, or the caller's output
    size_t bufsize, pos;
    uint64_t left; // output still to come when the size is known
    // The range coder, the state machine and the four last match distances.
    uint32_t range, code, state, rep0, rep1, rep2, rep3;
    uint32_t lc, lp, pb, dictcap;
    uint32_t remain; // bytes of a match that the output's limit cut, still to copy
    uint32_t full;   // the circular window has wrapped: all of it is history
    uint32_t seq;    // what the decoder waits for next (lzma.cpp's SEQ_*)
    uint32_t init;   // bytes of the range coder's start still to come
    uint32_t tmpn, err, lzma2, owned;
    // The LZMA2 chunk being read: its control byte, the unpacked and packed bytes still to
    // come, and what the next chunk must bring.
    uint32_t control, usize, psize;
    uint8_t need_dict_reset, need_props;
    unsigned char tmp[64]; // the start of a symbol cut by the end of the input
};

// LC_LZMA_OK; LC_LZMA_BAD for invalid properties (props[0] >= 225, dictprop >
// LC_LZMA2_DICT_MAX_PROP); LC_LZMA_MEM when the dictionary does not fit in `memcap` or
// cannot be allocated. After a failure the struct holds nothing to free (lc_lzma_free on it
// is harmless).
lc_lzma_ret lc_lzma_init(lc_lzma_dec *d, const unsigned char props[LC_LZMA_PROPS], uint64_t outsize,
                         size_t memcap);
lc_lzma_ret lc_lzma2_init(lc_lzma_dec *d, unsigned char dictprop, uint64_t outsize, size_t memcap);
lc_lzma_ret lc_lzma_run(lc_lzma_dec *d, const unsigned char *in, size_t inlen, size_t *used,
                        unsigned char *out, size_t outlen, size_t *made);
void lc_lzma_free(lc_lzma_dec *d);
// A streaming LZMA2 decoder over the caller's memory, for a worker that decodes one run
// after another without allocating: `win` of `winsize` bytes is the circular dictionary
// (it must hold lc_lzma_dict_need(dictionary size, `outsize`), else LC_LZMA_MEM) and
// `probs` the LC_LZMA2_PROBS probabilities. lc_lzma_run decodes as after lc_lzma2_init;
// lc_lzma_free leaves the memory to its owner.
lc_lzma_ret lc_lzma2_over(lc_lzma_dec *d, unsigned char dictprop, uint64_t outsize,
                          unsigned char *win, size_t winsize, uint16_t *probs);

// One-shot LZMA2 decoding in steps, for a caller that brings the input in pieces and checks
// a cancel flag between them (the worker threads of lzma2_mt.h): `out` of `outlen` bytes is
// the window, as for lc_lzma2_raw, and the probabilities live in the struct, so nothing is
// allocated. lc_lzma2_step takes input and makes at most `room` more bytes, written after
// those made before; it gives LC_LZMA_END once all `outlen` bytes are made, LC_LZMA_OK to
// be called again (with more input when all of it was taken), LC_LZMA_BAD for corrupt data.
// The struct must stay where it is between the calls.
inline constexpr size_t LC_LZMA2_PROBS = 14134; // the table of lc + lp <= 4
struct lc_lzma2_oneshot {
    lc_lzma_dec d;
    uint16_t probs[LC_LZMA2_PROBS];
};
void lc_lzma2_begin(lc_lzma2_oneshot *o, unsigned char dictprop, unsigned char *out, size_t outlen);
lc_lzma_ret lc_lzma2_step(lc_lzma2_oneshot *o, const unsigned char *in, size_t inlen, size_t *used,
                          size_t room, size_t *made);
