// The LZMA and LZMA2 decoder against the system's liblzma: streams made by liblzma's raw
// encoders (and by the xz tool) with many settings must decode to the original bytes, one
// shot and streamed in pieces of any size; corrupt and truncated streams must fail.
#include "core/lzma.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using bytes = std::vector<unsigned char>;

namespace {

enum kind { TEXT, BINARY, RANDOM, REPEATS, MIXED };

// Test data of the kinds that compress differently: words, records with small numbers,
// noise, long repeated runs with a few changes, and all of them in turns.
bytes make_data(kind k, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    bytes out;
    out.reserve(n + 64);
    static const char *words[] = {"the",    "disc",   "image", "track",  "sector", "of",
                                  "launch", "hunk",   "data",  "and",    "a",      "Quorvantel",
                                  "build",  "folder", "file",  "header", "\n",     "in"};
    while (out.size() < n) {
        kind now = k == MIXED ? (kind)(out.size() / 20000 % 4) : k;
        switch (now) {
        case TEXT: {
            const char *w = words[std::min<unsigned>(rng() % 18, rng() % 18)];
            out.insert(out.end(), w, w + strlen(w));
            out.push_back(' ');
            break;
        }
        case BINARY: {
            uint32_t v = rng() % 4096, id = (uint32_t)out.size() / 16;
            unsigned char rec[16] = {(unsigned char)id, (unsigned char)(id >> 8), 0,    0,
                                     (unsigned char)v,  (unsigned char)(v >> 8),  0x7F, 0};
            out.insert(out.end(), rec, rec + 16);
            break;
        }
        case RANDOM:
            for (int i = 0; i < 64; i++) out.push_back((unsigned char)rng());
            break;
        default: {
            // a block repeated many times, now and then with one byte changed
            bytes block(300 + rng() % 700);
            for (auto &b : block) b = (unsigned char)rng();
            for (int r = 0; r < 40; r++) {
                if (r % 7 == 3) block[rng() % block.size()] ^= 0x55;
                out.insert(out.end(), block.begin(), block.end());
            }
            break;
        }
        }
    }
    out.resize(n);
    return out;
}

// The compressed stream and the property bytes a decoder is given.
struct coded {
    bytes data;
    unsigned char props[5] = {};
};

lzma_options_lzma lzma_opts(int preset, int lc, int lp, int pb, uint32_t dict) {
    lzma_options_lzma o;
    EXPECT_FALSE(lzma_lzma_preset(&o, (uint32_t)preset));
    o.lc = (uint32_t)lc;
    o.lp = (uint32_t)lp;
    o.pb = (uint32_t)pb;
    o.dict_size = dict;
    return o;
}

coded encode(lzma_vli id, lzma_options_lzma *o, const bytes &in) {
    lzma_filter f[2] = {{id, o}, {LZMA_VLI_UNKNOWN, nullptr}};
    coded c;
    c.data.resize(in.size() + in.size() / 2 + 4096);
    size_t n = 0;
    EXPECT_EQ(
        lzma_raw_buffer_encode(f, nullptr, in.data(), in.size(), c.data.data(), &n, c.data.size()),
        LZMA_OK);
    c.data.resize(n);
    uint32_t psize = 0;
    EXPECT_EQ(lzma_properties_size(&psize, &f[0]), LZMA_OK);
    EXPECT_LE(psize, 5u);
    EXPECT_EQ(lzma_properties_encode(&f[0], c.props), LZMA_OK);
    return c;
}

// Raw LZMA1 by liblzma: with an end marker (LZMA_FILTER_LZMA1) or without one.
coded encode1(const bytes &in, int preset, int lc, int lp, int pb, uint32_t dict, bool marker) {
    lzma_options_lzma o = lzma_opts(preset, lc, lp, pb, dict);
    o.ext_flags = 0;
    return encode(marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &o, in);
}

coded encode2(const bytes &in, int preset, int lc, int lp, int pb, uint32_t dict) {
    lzma_options_lzma o = lzma_opts(preset, lc, lp, pb, dict);
    return encode(LZMA_FILTER_LZMA2, &o, in);
}

// The control bytes of an LZMA2 stream's chunks, to show what a fixture holds.
std::vector<unsigned> controls(const bytes &s) {
    std::vector<unsigned> c;
    size_t i = 0;
    while (i < s.size() && s[i] != 0) {
        unsigned ctl = s[i];
        c.push_back(ctl < 0x80 ? ctl : ctl & 0xE0); // without the size bits
        if (ctl < 0x80)
            i += 3 + ((size_t)s[i + 1] << 8 | s[i + 2]) + 1;
        else
            i += 5 + (ctl >= 0xC0) + ((size_t)s[i + 3] << 8 | s[i + 4]) + 1;
    }
    return c;
}
bool has_control(const bytes &s, unsigned lo, unsigned hi) {
    for (unsigned c : controls(s))
        if (c >= lo && c <= hi) return true;
    return false;
}

// Piece sizes for the streaming decoder: 0 means "all at once".
struct pieces {
    size_t in, out; // fixed sizes, or 0 for random sizes up to `most`
    size_t most;
};

struct streamed {
    int r = 0;
    size_t used = 0;
    bytes out;
};

// Runs the streaming decoder over `in` in the given pieces until it ends, fails, or stops
// making progress with all of the input given.
streamed stream(bool lzma2, const unsigned char *props, uint64_t outsize, const bytes &in, pieces p,
                unsigned seed = 1, size_t memcap = 64u << 20) {
    std::mt19937 rng(seed);
    streamed s;
    lc_lzma_dec d;
    int r = lzma2 ? lc_lzma2_init(&d, props[0], outsize, memcap)
                  : lc_lzma_init(&d, props, outsize, memcap);
    EXPECT_EQ(r, 0);
    if (r) {
        s.r = r;
        return s;
    }
    bytes buf;
    int idle = 0;
    for (;;) {
        size_t ni = p.in ? p.in : 1 + rng() % p.most;
        size_t no = p.out ? p.out : 1 + rng() % p.most;
        ni = std::min(ni, in.size() - s.used);
        buf.resize(no);
        size_t u = 0, m = 0;
        s.r = lc_lzma_run(&d, in.data() + s.used, ni, &u, buf.data(), no, &m);
        EXPECT_LE(u, ni);
        EXPECT_LE(m, no);
        s.used += u;
        s.out.insert(s.out.end(), buf.begin(), buf.begin() + (ptrdiff_t)m);
        if (s.r != 0) break;
        // No output room left over and no input left: the decoder waits for input.
        if (u == 0 && m == 0 && ++idle > 2) break;
        if (u || m) idle = 0;
    }
    lc_lzma_free(&d);
    return s;
}

const pieces kPieces[] = {
    {0, 0, 5000}, // random pieces up to 5000 bytes
    {1, 1, 0},    // a byte at a time both ways
    {1, 0, 300},  // input by the byte, output in random pieces
    {0, 1, 300},  // the other way round
    {1 << 20, 1 << 20, 0},
};

struct case1 {
    const char *name;
    kind k;
    size_t n;
    int preset, lc, lp, pb;
    uint32_t dict;
};

const case1 kLzma1Cases[] = {
    {"empty", TEXT, 0, 6, 3, 0, 2, 1 << 16},
    {"one byte", TEXT, 1, 6, 3, 0, 2, 1 << 16},
    {"text", TEXT, 300000, 6, 3, 0, 2, 1 << 20},
    {"text lc0 lp2 pb0", TEXT, 200000, 6, 0, 2, 0, 1 << 20},
    {"binary lc4 pb4", BINARY, 300000, 6, 4, 0, 4, 1 << 20},
    {"binary lc1 lp3 pb1", BINARY, 200000, 6, 1, 3, 1, 1 << 20},
    {"binary lc0 lp4 pb3", BINARY, 100000, 6, 0, 4, 3, 1 << 20},
    {"random", RANDOM, 200000, 6, 3, 0, 2, 1 << 20},
    {"repeats", REPEATS, 1 << 20, 6, 3, 0, 2, 1 << 20},
    {"mixed preset 0", MIXED, 300000, 0, 3, 0, 2, 1 << 18},
    {"mixed preset 9e", MIXED, 300000, 9 | (int)LZMA_PRESET_EXTREME, 3, 0, 2, 1 << 20},
    {"dictionary - 1", MIXED, 4095, 6, 3, 0, 2, 4096},
    {"dictionary", MIXED, 4096, 6, 3, 0, 2, 4096},
    {"dictionary + 1", MIXED, 4097, 6, 3, 0, 2, 4096},
    {"64 KiB dictionary - 1", REPEATS, 65535, 6, 3, 0, 2, 65536},
    {"64 KiB dictionary + 1", REPEATS, 65537, 6, 3, 0, 2, 65536},
    {"longer than dictionary", MIXED, 600000, 6, 3, 0, 2, 4096},
    {"repeats past a 64 KiB dictionary", REPEATS, 800000, 6, 2, 1, 0, 65536},
};

} // namespace

TEST(Lzma, Lzma1FromLiblzmaOneShotAndStreamed) {
    for (const auto &c : kLzma1Cases) {
        const bytes data = make_data(c.k, c.n, (unsigned)c.n + 3);
        for (bool marker : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (marker ? ", end marker" : ""));
            const coded z = encode1(data, c.preset, c.lc, c.lp, c.pb, c.dict, marker);
            bytes out(data.size() + 1, 0xEE);
            ASSERT_EQ(lc_lzma_raw(z.props, z.data.data(), z.data.size(), out.data(), data.size()),
                      0);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
            EXPECT_EQ(out[data.size()], 0xEE) << "wrote past the output";
            for (const pieces &p : kPieces) {
                if ((p.in == 1 || p.out == 1) && c.n > 70000) continue; // slow, and no news
                streamed s = stream(false, z.props, data.size(), z.data, p);
                EXPECT_EQ(s.r, 1);
                EXPECT_TRUE(s.out == data) << "pieces " << p.in << "/" << p.out;
                if (marker) {
                    // Without a size the end marker ends the stream, and nothing follows it.
                    s = stream(false, z.props, lc_lzma_unknown, z.data, p);
                    EXPECT_EQ(s.r, 1);
                    EXPECT_TRUE(s.out == data) << "pieces " << p.in << "/" << p.out;
                    EXPECT_EQ(s.used, z.data.size());
                }
            }
        }
    }
}

TEST(Lzma, Lzma2FromLiblzmaOneShotAndStreamed) {
    for (const auto &c : kLzma1Cases) {
        SCOPED_TRACE(c.name);
        const bytes data = make_data(c.k, c.n, (unsigned)c.n + 5);
        const coded z = encode2(data, c.preset, c.lc, c.lp, c.pb, c.dict);
        bytes out(data.size() + 1, 0xEE);
        ASSERT_EQ(lc_lzma2_raw(z.props[0], z.data.data(), z.data.size(), out.data(), data.size()),
                  0);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        EXPECT_EQ(out[data.size()], 0xEE) << "wrote past the output";
        for (const pieces &p : kPieces) {
            if ((p.in == 1 || p.out == 1) && c.n > 70000) continue;
            for (uint64_t size : {(uint64_t)data.size(), lc_lzma_unknown}) {
                streamed s = stream(true, z.props, size, z.data, p);
                EXPECT_EQ(s.r, 1);
                EXPECT_TRUE(s.out == data) << "pieces " << p.in << "/" << p.out;
                // With a known size the end byte is not read.
                EXPECT_EQ(s.used, z.data.size() - (size == lc_lzma_unknown ? 0 : 1));
            }
        }
    }
}

// Incompressible stretches make uncompressed chunks (with and without a dictionary reset)
// and the LZMA chunks after them reset the state; more than 2 MiB of data makes chunks that
// go on without any reset; a second stream appended resets the dictionary in the middle;
// a change of lc/lp/pb in the middle makes chunks with new properties.
TEST(Lzma, Lzma2ChunkKinds) {
    bytes noisy = make_data(RANDOM, 150000, 1);
    bytes text = make_data(TEXT, 3 << 20, 2);
    bytes mixed = make_data(TEXT, 200000, 3);
    for (const bytes &more : {make_data(RANDOM, 100000, 4), make_data(TEXT, 150000, 5)})
        mixed.insert(mixed.end(), more.begin(), more.end());

    // Two streams, the first without its end byte: the second starts with a dictionary reset.
    coded a = encode2(text, 1, 3, 0, 2, 1 << 20), b = encode2(mixed, 6, 0, 2, 1, 1 << 18);
    coded joined = a; // with the larger dictionary of the two
    joined.data.assign(a.data.begin(), a.data.end() - 1);
    joined.data.insert(joined.data.end(), b.data.begin(), b.data.end());
    bytes joined_data = text;
    joined_data.insert(joined_data.end(), mixed.begin(), mixed.end());

    // New properties in the middle of the stream (lzma_filters_update).
    bytes changed_data = make_data(MIXED, 400000, 6);
    coded changed;
    {
        lzma_options_lzma o = lzma_opts(6, 3, 0, 2, 1 << 20);
        lzma_filter f[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        ASSERT_EQ(lzma_raw_encoder(&s, f), LZMA_OK);
        changed.data.resize(changed_data.size() + 65536);
        s.next_out = changed.data.data();
        s.avail_out = changed.data.size();
        s.next_in = changed_data.data();
        s.avail_in = 200000;
        lzma_ret r;
        while ((r = lzma_code(&s, LZMA_SYNC_FLUSH)) == LZMA_OK) {
        }
        ASSERT_EQ(r, LZMA_STREAM_END);
        o.lc = 0;
        o.lp = 2;
        o.pb = 0;
        ASSERT_EQ(lzma_filters_update(&s, f), LZMA_OK);
        s.avail_in = changed_data.size() - 200000;
        while ((r = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
        }
        ASSERT_EQ(r, LZMA_STREAM_END);
        changed.data.resize(s.total_out);
        changed.props[0] = a.props[0];
        lzma_end(&s);
    }

    struct {
        const char *name;
        coded z;
        bytes data;
        unsigned lo, hi; // a chunk control byte the fixture must hold
    } cases[] = {
        {"uncompressed, dictionary reset", encode2(noisy, 6, 3, 0, 2, 1 << 20), noisy, 1, 1},
        {"uncompressed, no reset", encode2(noisy, 6, 3, 0, 2, 1 << 20), noisy, 2, 2},
        {"state reset after uncompressed", encode2(mixed, 6, 3, 0, 2, 1 << 20), mixed, 0xA0, 0xA0},
        {"chunks without reset", encode2(text, 6, 3, 0, 2, 1 << 20), text, 0x80, 0x80},
        {"dictionary reset in the middle", joined, joined_data, 0xE0, 0xE0},
        {"new properties in the middle", changed, changed_data, 0xC0, 0xC0},
    };
    const std::vector<unsigned> jc = controls(joined.data);
    EXPECT_EQ(std::count(jc.begin(), jc.end(), 0xE0u), 2);
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(has_control(c.z.data, c.lo, c.hi)) << "the fixture lacks the chunk kind";
        bytes out(c.data.size());
        ASSERT_EQ(
            lc_lzma2_raw(c.z.props[0], c.z.data.data(), c.z.data.size(), out.data(), out.size()),
            0);
        EXPECT_TRUE(out == c.data);
        for (const pieces &p : {kPieces[0], kPieces[4], pieces{7, 3, 0}}) {
            streamed s = stream(true, c.z.props, lc_lzma_unknown, c.z.data, p);
            EXPECT_EQ(s.r, 1);
            EXPECT_TRUE(s.out == c.data) << "pieces " << p.in << "/" << p.out;
        }
    }
}

namespace {

// A plain range encoder over literals only, for the literal context sizes liblzma does not
// make (lc + lp > 4). Checked against liblzma's decoder with settings both know.
struct literal_encoder {
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFFu;
    unsigned char cache = 0;
    uint64_t pending = 1;
    bytes out;

    void shift() {
        if ((uint32_t)low < 0xFF000000u || (low >> 32) != 0) {
            unsigned char carry = (unsigned char)(low >> 32), c = cache;
            do {
                out.push_back((unsigned char)(c + carry));
                c = 0xFF;
            } while (--pending);
            cache = (unsigned char)(low >> 24);
        }
        pending++;
        low = (low & 0x00FFFFFFu) << 8;
    }
    void bit(uint16_t &p, unsigned b) {
        uint32_t bound = (range >> 11) * p;
        if (!b) {
            range = bound;
            p = (uint16_t)(p + ((2048 - p) >> 5));
        } else {
            low += bound;
            range -= bound;
            p = (uint16_t)(p - (p >> 5));
        }
        while (range < (1u << 24)) {
            range <<= 8;
            shift();
        }
    }
    // The whole stream: every byte a literal in state 0.
    bytes encode(const bytes &data, unsigned lc, unsigned lp, unsigned pb) {
        std::vector<uint16_t> is_match(16, 1024), lit((size_t)0x300 << (lc + lp), 1024);
        for (size_t i = 0; i < data.size(); i++) {
            bit(is_match[i & ((1u << pb) - 1)], 0);
            unsigned prev = i ? data[i - 1] : 0;
            uint16_t *l = &lit[0x300 * (((i & ((1u << lp) - 1)) << lc) + (prev >> (8 - lc)))];
            for (unsigned sym = 1, k = 7; sym < 0x100; k--) {
                unsigned b = (data[i] >> k) & 1;
                bit(l[sym], b);
                sym = sym << 1 | b;
            }
        }
        for (int i = 0; i < 5; i++) shift();
        return out;
    }
};

} // namespace

TEST(Lzma, WideLiteralContexts) {
    const bytes data = make_data(TEXT, 50000, 9);
    struct {
        unsigned lc, lp, pb;
    } cases[] = {{3, 0, 2}, {4, 0, 0}, {8, 4, 4}, {5, 2, 1}, {8, 0, 2}, {2, 4, 4}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.lc) + "/" + std::to_string(c.lp) + "/" +
                     std::to_string(c.pb));
        const bytes z = literal_encoder().encode(data, c.lc, c.lp, c.pb);
        const unsigned char props[5] = {(unsigned char)((c.pb * 5 + c.lp) * 9 + c.lc), 0, 0, 1, 0};
        if (c.lc + c.lp <= 4) {
            // liblzma reads the test encoder's stream the same way.
            lzma_options_lzma o = lzma_opts(6, (int)c.lc, (int)c.lp, (int)c.pb, 1 << 16);
            lzma_set_ext_size(o, data.size());
            o.ext_flags = 0;
            lzma_filter f[2] = {{LZMA_FILTER_LZMA1EXT, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
            bytes ref(data.size());
            size_t ip = 0, op = 0;
            EXPECT_EQ(lzma_raw_buffer_decode(f, nullptr, z.data(), &ip, z.size(), ref.data(), &op,
                                             ref.size()),
                      LZMA_OK);
            EXPECT_TRUE(ref == data);
        }
        bytes out(data.size());
        ASSERT_EQ(lc_lzma_raw(props, z.data(), z.size(), out.data(), out.size()), 0);
        EXPECT_TRUE(out == data);
        streamed s = stream(false, props, data.size(), z, kPieces[0]);
        EXPECT_EQ(s.r, 1);
        EXPECT_TRUE(s.out == data);
    }
}

namespace {

std::string temp_dir() {
    char t[] = "/tmp/qv2lzmaXXXXXX";
    EXPECT_NE(mkdtemp(t), nullptr);
    return t;
}

bytes read_file(const std::string &path) {
    bytes b;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

void write_file(const std::string &path, const bytes &b) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

size_t vli(const bytes &b, size_t &i) {
    size_t v = 0;
    for (int s = 0; i < b.size(); s += 7) {
        unsigned char c = b[i++];
        v |= (size_t)(c & 0x7F) << s;
        if (!(c & 0x80)) break;
    }
    return v;
}

} // namespace

// Files from the xz tool: the .lzma format (13-byte header, end marker) and the LZMA2 data
// of an .xz file's first block.
TEST(Lzma, FilesFromXzTool) {
    const std::string dir = temp_dir();
    const bytes data = make_data(MIXED, 700000, 11);
    write_file(dir + "/data", data);
    const std::string q = "'" + dir + "/data'";
    ASSERT_EQ(system(("xz -T1 -k -c --format=lzma " + q + " > " + q + ".lzma").c_str()), 0);
    ASSERT_EQ(system(("xz -T1 -k -c -6e " + q + " > " + q + ".xz").c_str()), 0);

    const bytes lz = read_file(dir + "/data.lzma");
    ASSERT_GT(lz.size(), 13u);
    const bytes body(lz.begin() + 13, lz.end());
    bytes out(data.size());
    EXPECT_EQ(lc_lzma_raw(lz.data(), body.data(), body.size(), out.data(), out.size()), 0);
    EXPECT_TRUE(out == data);
    streamed s = stream(false, lz.data(), lc_lzma_unknown, body, kPieces[0]);
    EXPECT_EQ(s.r, 1);
    EXPECT_TRUE(s.out == data);

    // .xz: stream header (12), block header (size byte * 4 + 4 bytes), then LZMA2 data.
    const bytes xz = read_file(dir + "/data.xz");
    ASSERT_GT(xz.size(), 32u);
    const size_t hsize = ((size_t)xz[12] + 1) * 4;
    size_t i = 13;
    const unsigned flags = xz[i++];
    ASSERT_EQ(flags & 3, 0u) << "one filter";
    if (flags & 0x40) vli(xz, i);
    if (flags & 0x80) vli(xz, i);
    ASSERT_EQ(vli(xz, i), 0x21u) << "LZMA2";
    ASSERT_EQ(vli(xz, i), 1u);
    const unsigned char dictprop = xz[i];
    const bytes body2(xz.begin() + 12 + (ptrdiff_t)hsize, xz.end());
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(lc_lzma2_raw(dictprop, body2.data(), body2.size(), out.data(), out.size()), 0);
    EXPECT_TRUE(out == data);
    s = stream(true, &dictprop, lc_lzma_unknown, body2, pieces{333, 4096, 0});
    EXPECT_EQ(s.r, 1);
    EXPECT_TRUE(s.out == data);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Bytes that can never be right, each of which must be refused: by the one-shot functions
// with -1, by the streaming decoder with -1 or by never reaching the end (with the size
// known, and also without it unless the fault is only against the size).
TEST(Lzma, CorruptStreamsFail) {
    const bytes data = make_data(MIXED, 100000, 21);
    const coded plain = encode1(data, 6, 3, 0, 2, 1 << 20, false);
    const coded marked = encode1(data, 6, 3, 0, 2, 1 << 20, true);
    const coded two = encode2(data, 6, 3, 0, 2, 1 << 20);
    const bytes raw = make_data(RANDOM, 1000, 22);
    const coded stored = encode2(raw, 6, 3, 0, 2, 1 << 20);
    ASSERT_TRUE(has_control(stored.data, 1, 1));

    auto edit = [](bytes b, size_t at, unsigned char v) {
        b[at] = v;
        return b;
    };
    auto cut = [](const bytes &b, size_t n) { return bytes(b.begin(), b.begin() + (ptrdiff_t)n); };
    auto with = [](bytes a, const bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const unsigned char bad_props[5] = {225, 0, 0, 1, 0};
    const bytes chunk_no_reset = with({0x80, 0, 0, 0, 4}, cut(two.data, 5));

    struct {
        const char *name;
        bool lzma2;
        const unsigned char *props;
        bytes in;
        size_t outlen;
        bool sized_only = false;
    } cases[] = {
        {"first byte not zero", false, plain.props, edit(plain.data, 0, 1), data.size()},
        {"properties out of range", false, bad_props, plain.data, data.size()},
        {"match before any byte", false, plain.props, {0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0}, 10},
        {"empty input", false, plain.props, {}, 1},
        {"cut after the coder's start", false, plain.props, cut(plain.data, 5), data.size()},
        {"cut in half", false, plain.props, cut(plain.data, plain.data.size() / 2), data.size()},
        {"cut 2 bytes short", false, plain.props, cut(plain.data, plain.data.size() - 2),
         data.size()},
        {"end marker before the size", false, marked.props, marked.data, data.size() + 1, true},
        {"LZMA2 dictionary property 41", true, (const unsigned char *)"\x29", two.data,
         data.size()},
        {"LZMA2 invalid control byte", true, two.props, edit(two.data, 0, 0x03), data.size()},
        {"LZMA2 first chunk without dictionary reset", true, two.props, edit(two.data, 0, 0xC0),
         data.size()},
        {"LZMA2 first chunk uncompressed without reset", true, stored.props,
         edit(stored.data, 0, 0x02), raw.size()},
        {"LZMA2 chunk without properties after a reset", true, stored.props,
         with(cut(stored.data, stored.data.size() - 1), chunk_no_reset), raw.size() + 1},
        {"LZMA2 lc + lp above 4", true, two.props, edit(two.data, 5, (0 * 5 + 2) * 9 + 3),
         data.size()},
        {"LZMA2 packed size one short", true, two.props,
         edit(two.data, 4, (unsigned char)(two.data[4] - 1)), data.size()},
        {"LZMA2 packed size one long", true, two.props,
         edit(two.data, 4, (unsigned char)(two.data[4] + 1)), data.size()},
        {"LZMA2 unpacked size one long", true, two.props,
         edit(two.data, 2, (unsigned char)(two.data[2] + 1)), data.size() + 1},
        {"LZMA2 end byte before the size", true, two.props, two.data, data.size() + 1, true},
        {"LZMA2 cut in half", true, two.props, cut(two.data, two.data.size() / 2), data.size()},
        {"LZMA2 cut before the end byte", true, two.props, cut(two.data, two.data.size() - 1),
         data.size() + 1},
    };
    ASSERT_EQ(controls(two.data).size(), 1u) << "one chunk, so its sizes are at bytes 1..4";
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(c.outlen);
        int r = c.lzma2 ? lc_lzma2_raw(c.props[0], c.in.data(), c.in.size(), out.data(), c.outlen)
                        : lc_lzma_raw(c.props, c.in.data(), c.in.size(), out.data(), c.outlen);
        EXPECT_EQ(r, -1);
        for (uint64_t size : {(uint64_t)c.outlen, lc_lzma_unknown}) {
            if (size == lc_lzma_unknown && c.sized_only) continue;
            for (const pieces &p : {kPieces[0], kPieces[4]}) {
                lc_lzma_dec d;
                int ri = c.lzma2 ? lc_lzma2_init(&d, c.props[0], size, 64u << 20)
                                 : lc_lzma_init(&d, c.props, size, 64u << 20);
                if (ri == 0) {
                    lc_lzma_free(&d);
                    streamed s = stream(c.lzma2, c.props, size, c.in, p);
                    EXPECT_NE(s.r, 1) << "size " << size;
                } else {
                    EXPECT_EQ(ri, -1);
                }
            }
        }
    }
}

// Random damage anywhere in valid streams: whatever comes out, nothing is read or written
// out of bounds (the ASan build checks) and the one-shot and streaming decoders agree.
TEST(Lzma, RandomDamageIsContained) {
    const bytes data = make_data(MIXED, 60000, 31);
    const coded one = encode1(data, 6, 3, 0, 2, 1 << 16, true);
    const coded two = encode2(data, 6, 3, 0, 2, 1 << 16);
    std::mt19937 rng(5);
    for (int t = 0; t < 300; t++) {
        const bool lzma2 = t & 1;
        const coded &z = lzma2 ? two : one;
        bytes in = z.data;
        for (int k = 0, n = 1 + (int)(rng() % 4); k < n; k++)
            in[rng() % in.size()] ^= 1u << rng() % 8;
        if (t % 5 == 0) in.resize(rng() % in.size());
        bytes out(data.size() + 1);
        int r = lzma2 ? lc_lzma2_raw(z.props[0], in.data(), in.size(), out.data(), data.size())
                      : lc_lzma_raw(z.props, in.data(), in.size(), out.data(), data.size());
        EXPECT_TRUE(r == 0 || r == -1);
        streamed s = stream(lzma2, z.props, data.size(), in, kPieces[0], (unsigned)t);
        EXPECT_EQ(s.r == 1, r == 0) << "trial " << t;
        if (r == 0 && s.r == 1) {
            EXPECT_TRUE(std::equal(s.out.begin(), s.out.end(), out.begin())) << "trial " << t;
        }
    }
}

TEST(Lzma, DictionaryOverTheCapIsRefused) {
    const unsigned char big[5] = {93, 0, 0, 0, 0x40}; // 1 GiB
    struct {
        const char *name;
        bool lzma2;
        const unsigned char *props;
        uint64_t outsize;
        size_t cap;
        int want;
    } cases[] = {
        {"LZMA 1 GiB, 64 MiB cap", false, big, lc_lzma_unknown, 64u << 20, -2},
        {"LZMA 1 GiB, known size 1 MB", false, big, 1000000, 64u << 20, 0},
        {"LZMA2 4 GiB - 1, 64 MiB cap", true, (const unsigned char *)"\x28", lc_lzma_unknown,
         64u << 20, -2},
        {"LZMA2 64 MiB and its tables over a 64 MiB cap", true, (const unsigned char *)"\x1C",
         lc_lzma_unknown, 64u << 20, -2},
        {"LZMA2 32 MiB within a 64 MiB cap", true, (const unsigned char *)"\x1A", lc_lzma_unknown,
         64u << 20, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        lc_lzma_dec d;
        int r = c.lzma2 ? lc_lzma2_init(&d, c.props[0], c.outsize, c.cap)
                        : lc_lzma_init(&d, c.props, c.outsize, c.cap);
        EXPECT_EQ(r, c.want);
        if (r) {
            // Nothing to free, and running it only fails.
            size_t u = 9, m = 9;
            unsigned char o[4];
            EXPECT_EQ(lc_lzma_run(&d, (const unsigned char *)"\0\0\0\0\0", 5, &u, o, 4, &m), -1);
            EXPECT_EQ(u + m, 0u);
        }
        lc_lzma_free(&d);
    }
}

// Decoders share nothing: two streams decoded in turns, piece by piece.
TEST(Lzma, TwoDecodersInTurns) {
    const bytes da = make_data(TEXT, 200000, 41), db = make_data(BINARY, 200000, 42);
    const coded a = encode1(da, 6, 3, 0, 2, 1 << 16, true), b = encode2(db, 6, 0, 2, 2, 1 << 16);
    lc_lzma_dec x, y;
    ASSERT_EQ(lc_lzma_init(&x, a.props, lc_lzma_unknown, 1 << 20), 0);
    ASSERT_EQ(lc_lzma2_init(&y, b.props[0], lc_lzma_unknown, 1 << 20), 0);
    bytes ox, oy;
    size_t ix = 0, iy = 0;
    int rx = 0, ry = 0;
    unsigned char buf[777];
    for (int turn = 0; turn < 100000 && (rx == 0 || ry == 0); turn++) {
        size_t u, m;
        if (rx == 0) {
            rx = lc_lzma_run(&x, a.data.data() + ix, std::min<size_t>(500, a.data.size() - ix), &u,
                             buf, sizeof buf, &m);
            ix += u;
            ox.insert(ox.end(), buf, buf + m);
        }
        if (ry == 0) {
            ry = lc_lzma_run(&y, b.data.data() + iy, std::min<size_t>(300, b.data.size() - iy), &u,
                             buf, sizeof buf, &m);
            iy += u;
            oy.insert(oy.end(), buf, buf + m);
        }
    }
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(ry, 1);
    EXPECT_TRUE(ox == da);
    EXPECT_TRUE(oy == db);
    lc_lzma_free(&x);
    lc_lzma_free(&y);
}

// A size short of the whole stream gives exactly that many bytes (an LZMA2 chunk is left in
// its middle), and input after the last byte needed is left alone.
TEST(Lzma, PrefixAndTrailingInput) {
    const bytes data = make_data(MIXED, 300000, 51);
    const coded one = encode1(data, 6, 3, 0, 2, 1 << 20, false);
    coded two = encode2(data, 6, 3, 0, 2, 1 << 20);
    bytes junk = one.data;
    junk.insert(junk.end(), 1000, 0x5A);
    struct {
        const char *name;
        bool lzma2;
        const coded *z;
        bytes in;
        size_t n;
    } cases[] = {
        {"LZMA prefix", false, &one, one.data, 100001},
        {"LZMA2 prefix", true, &two, two.data, 100001},
        {"LZMA trailing bytes", false, &one, junk, data.size()},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(c.n);
        EXPECT_EQ(c.lzma2 ? lc_lzma2_raw(c.z->props[0], c.in.data(), c.in.size(), out.data(), c.n)
                          : lc_lzma_raw(c.z->props, c.in.data(), c.in.size(), out.data(), c.n),
                  0);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
        streamed s = stream(c.lzma2, c.z->props, c.n, c.in, kPieces[0]);
        EXPECT_EQ(s.r, 1);
        EXPECT_TRUE(s.out == out);
        EXPECT_LE(s.used, c.in.size() - (c.n == data.size() ? 1000 : 1));
    }
}
