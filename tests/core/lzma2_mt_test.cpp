// LZMA2 on worker threads against one thread: the same bytes for streams with dictionary
// resets from liblzma and from 7-Zip, the same first damage, a cancel that stops every
// worker, the workers' memory held to a dictionary and a chunk's slice each (the output
// ahead in the spill), and memory that is short or refused giving one thread's bytes, never
// damage.
#include "core/lzma2_mt.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/cores.h"
#include "support/discfix.h"

using bytes = std::vector<unsigned char>;

namespace {

// Pieces that code into every kind of chunk: noise (uncompressed chunks), text, long runs.
bytes piece(int kind, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char *words[] = {"disc", "track", "sector", "the", "of", "hunk", "\n", "data"};
    bytes b;
    while (b.size() < n) {
        if (kind == 0) b.push_back((unsigned char)rng());
        if (kind == 1) {
            const char *w = words[rng() % 8];
            b.insert(b.end(), w, w + strlen(w));
            b.push_back(' ');
        }
        if (kind == 2) b.insert(b.end(), 1000 + rng() % 5000, (unsigned char)(rng() % 3));
    }
    b.resize(n);
    return b;
}

// One raw LZMA2 stream of liblzma per piece, joined without their end bytes but the last's:
// each starts with a dictionary reset, as 7-Zip's threads write them.
struct stream {
    bytes packed, plain;
};
stream joined(const std::vector<bytes> &pieces, uint32_t dict) {
    stream s;
    for (size_t i = 0; i < pieces.size(); i++) {
        lzma_options_lzma o;
        EXPECT_FALSE(lzma_lzma_preset(&o, 1));
        o.dict_size = dict;
        lzma_filter f[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
        bytes c(pieces[i].size() + pieces[i].size() / 2 + 4096);
        size_t n = 0;
        EXPECT_EQ(lzma_raw_buffer_encode(f, nullptr, pieces[i].data(), pieces[i].size(), c.data(),
                                         &n, c.size()),
                  LZMA_OK);
        c.resize(i + 1 < pieces.size() ? n - 1 : n);
        s.packed.insert(s.packed.end(), c.begin(), c.end());
        s.plain.insert(s.plain.end(), pieces[i].begin(), pieces[i].end());
    }
    return s;
}

int mem_read(void *ctx, uint64_t off, void *buf, size_t n) {
    const bytes *b = (const bytes *)ctx;
    if (off > b->size() || n > b->size() - off) return -1;
    memcpy(buf, b->data() + off, n);
    return 0;
}

const unsigned char PROP = 18; // 1 MiB

// Decodes with `workers` workers (1: the streaming decoder on this thread, as before) in
// reads of `step` bytes; the result code and the bytes given before it.
struct got {
    int rc;
    bytes out;
    uint64_t runs;
};
// A spill in memory that a test watches: what went in, and the calls to refuse.
struct mem_spill {
    bytes b;
    uint64_t puts = 0, gets = 0, fail_put_from = UINT64_MAX, fail_get_at = UINT64_MAX;
};
int spill_put(void *ctx, uint64_t off, const void *p, size_t n) {
    mem_spill *s = (mem_spill *)ctx;
    if (++s->puts >= s->fail_put_from) return -1;
    if (s->b.size() < off + n) s->b.resize(off + n);
    memcpy(s->b.data() + off, p, n);
    return 0;
}
int spill_get(void *ctx, uint64_t off, void *p, size_t n) {
    mem_spill *s = (mem_spill *)ctx;
    if (++s->gets == s->fail_get_at || off + n > s->b.size()) return -1;
    memcpy(p, s->b.data() + off, n);
    return 0;
}

// What the workers of one decoding held and how many there were.
struct held {
    int workers = 0;
    uint64_t bytes = 0, spilled = 0;
};

got decode(const bytes &packed, uint64_t outsize, int workers, size_t step = 300000,
           std::atomic<int> *cancel = nullptr, uint64_t cancel_at = 0, mem_spill *spill = nullptr,
           held *h = nullptr) {
    got g{0, {}, 0};
    int rc = 0;
    lc_l2mt *m = lc_lzma2_mt_open(PROP, packed.size(), outsize, mem_read, (void *)&packed, workers,
                                  64u << 20, cancel, &rc);
    g.runs = lc_lzma2_mt_runs(m);
    if (m && spill) {
        const lc_l2mt_spill sp{spill_put, spill_get, spill};
        lc_lzma2_mt_spill(m, &sp);
        // Nothing is taken until a worker ahead has filled its slice and put it there, so
        // the spill is used however the threads are scheduled.
        while (lc_lzma2_mt_spilled(m) == 0) std::this_thread::yield();
    }
    if (h) h->workers = lc_lzma2_mt_workers(m), h->bytes = lc_lzma2_mt_held(m);
    if (!m) {
        if (rc != 0) return g.rc = rc, g;
        lc_lzma_dec d;
        if ((g.rc = lc_lzma2_init(&d, PROP, outsize, 64u << 20)) != 0) return g;
        size_t ip = 0;
        bytes buf(step);
        while (g.out.size() < outsize) {
            size_t used = 0, made = 0;
            const size_t want = std::min<uint64_t>(step, outsize - g.out.size());
            lc_lzma_ret r = lc_lzma_run(&d, packed.data() + ip, packed.size() - ip, &used,
                                        buf.data(), want, &made);
            ip += used;
            g.out.insert(g.out.end(), buf.begin(), buf.begin() + made);
            if (r == LC_LZMA_BAD || (made < want && (r == LC_LZMA_END || used + made == 0))) {
                g.rc = LC_LZMA_BAD;
                break;
            }
        }
        lc_lzma_free(&d);
        return g;
    }
    bytes buf(step);
    while (g.out.size() < outsize) {
        if (cancel && g.out.size() >= cancel_at) cancel->store(1);
        const size_t want = std::min<uint64_t>(step, outsize - g.out.size());
        g.rc = lc_lzma2_mt_get(m, buf.data(), want);
        if (g.rc != 0) break;
        g.out.insert(g.out.end(), buf.begin(), buf.begin() + want);
    }
    g.runs = lc_lzma2_mt_runs(m);
    if (h) h->spilled = lc_lzma2_mt_spilled(m);
    lc_lzma2_mt_close(m);
    return g;
}

std::vector<bytes> mix() {
    return {piece(1, 700000, 1), piece(0, 300000, 2),  piece(2, 900000, 3), piece(1, 50000, 4),
            piece(0, 5000, 5),   piece(1, 1200000, 6), piece(2, 80000, 7),  piece(1, 137, 8)};
}

} // namespace

TEST(Lzma2Mt, SameBytesAsOneThreadForLiblzmaStreams) {
    const stream s = joined(mix(), 1 << 20);
    uint64_t chunks = 0, resets = 0;
    ASSERT_EQ(lc_lzma2_count_resets(s.packed.data(), s.packed.size(), &chunks, &resets), 0);
    EXPECT_EQ(resets, 8u);
    EXPECT_GT(chunks, resets);
    for (int w : {1, 2, 3, 8}) {
        for (size_t step : {(size_t)4096, (size_t)65537, (size_t)3000000}) {
            SCOPED_TRACE(std::to_string(w) + " workers, reads of " + std::to_string(step));
            got g = decode(s.packed, s.plain.size(), w, step);
            EXPECT_EQ(g.rc, 0);
            EXPECT_TRUE(g.out == s.plain);
            if (w > 1) {
                EXPECT_EQ(g.runs, 8u);
            }
        }
    }
    // A stream without resets gets no workers.
    const stream one = joined({piece(1, 2000000, 9)}, 1 << 20);
    int rc = 0;
    bytes p = one.packed;
    EXPECT_EQ(lc_lzma2_mt_open(PROP, p.size(), one.plain.size(), mem_read, &p, 4, 64u << 20,
                               nullptr, &rc),
              nullptr);
    EXPECT_EQ(rc, 0);
}

TEST(Lzma2Mt, FirstDamageInStreamOrder) {
    const stream s = joined(mix(), 1 << 20);
    // Damage in a chunk's data late in the stream and early in it, and a cut stream: the
    // workers give what one thread gives before the first damage, then the damage.
    const size_t sizes[] = {s.packed.size() * 9 / 10, s.packed.size() / 20, 40};
    for (size_t at : sizes) {
        for (int cut = 0; cut < 2; cut++) {
            SCOPED_TRACE(std::to_string(at) + (cut ? " cut" : " damaged"));
            bytes p = s.packed;
            if (cut)
                p.resize(at);
            else
                for (size_t k = at; k < at + 8; k++) p[k] ^= 0xA5;
            got one = decode(p, s.plain.size(), 1), four = decode(p, s.plain.size(), 4);
            EXPECT_NE(one.rc, 0);
            EXPECT_NE(four.rc, 0);
            EXPECT_NE(four.rc, LC_LZMA_MEM);
            EXPECT_NE(four.rc, LC_L2MT_CANCELLED);
            // One thread gives what it made before the damage; the workers give whole
            // reads (of 300000 bytes) up to the same place, and what they give is true.
            EXPECT_GE(four.out.size(), one.out.size() / 300000 * 300000);
            EXPECT_LE(four.out.size(), one.out.size());
            EXPECT_TRUE(std::equal(four.out.begin(), four.out.end(), s.plain.begin()));
        }
    }
    // Two damaged runs: the first in stream order is the one met.
    bytes p = s.packed, first = s.packed;
    p[p.size() * 9 / 10] ^= 0xFF;
    p[p.size() / 20] ^= 0xFF;
    first[p.size() / 20] ^= 0xFF;
    got g = decode(p, s.plain.size(), 4), one = decode(first, s.plain.size(), 1);
    EXPECT_NE(g.rc, 0);
    EXPECT_NE(one.rc, 0);
    EXPECT_EQ(g.out.size(), one.out.size() / 300000 * 300000);
}

TEST(Lzma2Mt, CancelStopsEveryWorker) {
    std::vector<bytes> big;
    for (unsigned i = 0; i < 12; i++) big.push_back(piece(1, 1500000, 20 + i));
    const stream s = joined(big, 1 << 20);
    std::atomic<int> cancel{0};
    got g = decode(s.packed, s.plain.size(), 4, 65536, &cancel, 2000000);
    EXPECT_EQ(g.rc, LC_L2MT_CANCELLED);
    EXPECT_LT(g.out.size(), s.plain.size());
    EXPECT_TRUE(std::equal(g.out.begin(), g.out.end(), s.plain.begin()));
}

TEST(Lzma2Mt, MemoryRefusedAtEachAllocation) {
    const stream s = joined(mix(), 1 << 20);
    for (uint64_t k = 1; k <= 16; k++) {
        SCOPED_TRACE(k);
        lc_alloc_fail_at(k);
        const uint64_t before = lc_alloc_failures();
        got g = decode(s.packed, s.plain.size(), 4);
        const bool failed = lc_alloc_failures() != before;
        lc_alloc_fail_at(0);
        if (failed) {
            EXPECT_EQ(g.rc, LC_LZMA_MEM);
        } else {
            EXPECT_EQ(g.rc, 0);
            EXPECT_TRUE(g.out == s.plain);
        }
    }
}

TEST(Lzma2Mt, SevenZipThreadsWriteResetsThatDecodeAlike) {
    fx::tmpdir t;
    bytes plain;
    for (int i = 0; i < 6; i++) {
        bytes b = piece(i % 3, 700000 + 1000 * i, 40 + i);
        plain.insert(plain.end(), b.begin(), b.end());
    }
    FILE *f = fopen((t / "data.bin").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(plain.data(), 1, plain.size(), f);
    fclose(f);
    // -mx1: 7-Zip's threads each code a block of 4 dictionaries (256 KiB here).
    ASSERT_EQ(
        fx::sh("cd '" + t.path + "' && 7z a -bd -mx1 -mmt=on -md=64k a.7z data.bin >/dev/null"), 0);
    FILE *af = fopen((t / "a.7z").c_str(), "rb");
    ASSERT_TRUE(af);
    bytes arc(1 << 24);
    arc.resize(fread(arc.data(), 1, arc.size(), af));
    fclose(af);
    // The block's packed stream follows the 32-byte start header; its end byte ends it.
    bytes packed(arc.begin() + 32, arc.end());
    uint64_t chunks = 0, resets = 0;
    ASSERT_EQ(lc_lzma2_count_resets(packed.data(), packed.size(), &chunks, &resets), 0);
    EXPECT_GT(resets, 4u);
    // The dictionary property of a 64 KiB dictionary is 10; PROP (1 MiB) holds it too.
    got one = decode(packed, plain.size(), 1), four = decode(packed, plain.size(), 4);
    EXPECT_EQ(one.rc, 0);
    EXPECT_EQ(four.rc, 0);
    EXPECT_TRUE(one.out == plain);
    EXPECT_TRUE(four.out == plain);
    EXPECT_GT(four.runs, 4u);
}

// Runs far longer than the dictionary, as 7-Zip's threads write them (four dictionaries and
// more each): each worker holds its dictionary and one chunk's slice, never a run's output.
// Without a spill the workers ahead wait; with one, what they make ahead goes there.
TEST(Lzma2Mt, WorkersHoldADictionaryAndAChunkEach) {
    std::vector<bytes> runs;
    for (unsigned i = 0; i < 5; i++)
        runs.push_back(piece(i % 2 ? 2 : 1, 7000000 + 1000 * i, 50 + i));
    const stream s = joined(runs, 1 << 20);
    const uint64_t need = lc_lzma2_mt_need(PROP, s.plain.size());
    // The dictionary, the slice, the packed piece and the tables.
    EXPECT_LE(need, lc_lzma2_dict_size(PROP) + LC_L2MT_CHUNK + (512u << 10));
    for (int with_spill = 0; with_spill < 2; with_spill++) {
        for (int w : {2, 4}) {
            SCOPED_TRACE(std::to_string(w) + (with_spill ? " workers, a spill" : " workers"));
            mem_spill sp;
            held h;
            lc_alloc_largest();
            got g = decode(s.packed, s.plain.size(), w, 300000, nullptr, 0,
                           with_spill ? &sp : nullptr, &h);
            // The largest allocation is a dictionary or a slice, never a run's 7 MB.
            EXPECT_LE(lc_alloc_largest(),
                      std::max<uint64_t>(lc_lzma2_dict_size(PROP), LC_L2MT_CHUNK));
            EXPECT_EQ(g.rc, 0);
            EXPECT_TRUE(g.out == s.plain);
            EXPECT_EQ(g.runs, 5u);
            EXPECT_EQ(h.workers, w);
            EXPECT_EQ(h.bytes, (uint64_t)w * need);
            if (with_spill) {
                // The runs behind the first went (in part) to the spill, whole slices each,
                // and came back as they went.
                EXPECT_GT(h.spilled, 0u);
                EXPECT_EQ(h.spilled % LC_L2MT_CHUNK, 0u);
                EXPECT_EQ(h.spilled, sp.puts * LC_L2MT_CHUNK);
                EXPECT_GT(sp.gets, 0u);
            } else {
                EXPECT_EQ(h.spilled, 0u);
            }
        }
    }
    // A spill that refuses from its second put on: the workers wait instead, the same bytes.
    mem_spill bad;
    bad.fail_put_from = 2;
    held h;
    got g = decode(s.packed, s.plain.size(), 4, 300000, nullptr, 0, &bad, &h);
    EXPECT_EQ(g.rc, 0);
    EXPECT_TRUE(g.out == s.plain);
    EXPECT_EQ(h.spilled, LC_L2MT_CHUNK);
    // One that cannot give back what it took: the read fails with that, not damage.
    mem_spill lost;
    lost.fail_get_at = 1;
    g = decode(s.packed, s.plain.size(), 4, 300000, nullptr, 0, &lost, &h);
    EXPECT_GT(lost.puts, 0u);
    EXPECT_EQ(g.rc, LC_L2MT_SPILL);
    EXPECT_TRUE(std::equal(g.out.begin(), g.out.end(), s.plain.begin()));
}

// Memory short: as many workers as the available memory holds beside what the system
// keeps, and fewer than two means one thread; memory refused at the workers' start means
// fewer workers or one thread, never a failure. The bytes are one thread's every time.
TEST(Lzma2Mt, MemoryShortGivesFewerWorkersOrOneThread) {
    const stream s = joined(mix(), 1 << 20);
    const uint64_t need = lc_lzma2_mt_need(PROP, s.plain.size());
    const struct {
        uint64_t avail;
        int workers; // what starts with 4 asked
    } cases[] = {
        {LC_MEM_KEEP + 4 * need, 4},
        {LC_MEM_KEEP + 3 * need + need / 2, 3},
        {LC_MEM_KEEP + 2 * need, 2},
        {LC_MEM_KEEP + 2 * need - 1, 0},
        {LC_MEM_KEEP, 0},
        {1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.avail);
        lc_mem_avail_cap(c.avail);
        if (lc_mem_avail() < c.avail) {
            lc_mem_avail_cap(0);
            GTEST_SKIP() << "the machine has less memory available than the case asks";
        }
        held h;
        const uint64_t before = lc_alloc_failures();
        got g = decode(s.packed, s.plain.size(), 4, 65537, nullptr, 0, nullptr, &h);
        lc_mem_avail_cap(0);
        EXPECT_EQ(h.workers, c.workers);
        EXPECT_EQ(g.rc, 0);
        EXPECT_TRUE(g.out == s.plain);
        EXPECT_EQ(lc_alloc_failures(), before);
    }
    // Each allocation of the workers' start refused in turn (4 each, and the pool's own).
    for (uint64_t k = 1; k <= 20; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        held h;
        const uint64_t before = lc_alloc_failures();
        lc_alloc_fail_at(k);
        got g = decode(s.packed, s.plain.size(), 4, 65537, nullptr, 0, nullptr, &h);
        lc_alloc_fail_at(0);
        EXPECT_EQ(lc_alloc_failures(), before);
        EXPECT_EQ(g.rc, 0);
        EXPECT_TRUE(g.out == s.plain);
        EXPECT_NE(h.workers, 1);
        EXPECT_LE(h.workers, 4);
        if (k == 1) {
            EXPECT_EQ(h.workers, 0); // the pool itself: one thread
        }
    }
}
