#include "core/lzma2_mt.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/alloc.h"
#include "core/cores.h"

namespace {

// The LZMA2 control bytes that matter to the runs (lzma.cpp reads them all).
constexpr unsigned L2_END = 0x00, L2_COPY_RESET = 0x01, L2_COPY = 0x02, L2_LZMA = 0x80;
constexpr unsigned L2_NEW_PROPS = 0xC0, L2_RESET_DICT = 0xE0;

constexpr bool resets(unsigned c) {
    return c == L2_COPY_RESET || c >= L2_RESET_DICT;
}

// A worker's pieces of packed input, and the output a step makes at most: small enough
// that a cancel or a close is seen within a few milliseconds.
constexpr size_t PIECE = 256u << 10;
constexpr size_t STEP = 256u << 10;

// One chunk's header at `h` (n bytes of it there): its length with the packed data, and
// its unpacked size; 0 for a header that is cut or no chunk starts with (the end byte too).
size_t chunk_of(const unsigned char *h, size_t n, uint64_t *usize) {
    if (n < 1) return 0;
    const unsigned c = h[0];
    if (c == L2_COPY_RESET || c == L2_COPY) {
        if (n < 3) return 0;
        *usize = ((size_t)h[1] << 8 | h[2]) + 1;
        return 3 + (size_t)*usize;
    }
    if (c < L2_LZMA) return 0;
    const size_t hl = c >= L2_NEW_PROPS ? 6 : 5;
    if (n < hl) return 0;
    *usize = ((size_t)(c & 0x1F) << 16 | (size_t)h[1] << 8 | h[2]) + 1;
    return hl + ((size_t)h[3] << 8 | h[4]) + 1;
}

enum : int { Q_WAIT, Q_TAKEN, Q_DONE };

// One run and where its output is. The slice (the ring slot's) holds the run's bytes
// [sl_off, made); the reader has taken [0, taken), and [taken, sl_off) waits in the spill.
struct job {
    uint64_t poff, plen, ulen, uoff; // packed place and length, unpacked size and place
    int state, rc;
    uint64_t made, sl_off, taken; // under the lock
    bool busy;                    // the reader copies out of the slice
};

} // namespace

struct lc_l2mt {
    unsigned char prop;
    uint64_t packsize, outsize;
    lc_l2mt_read read;
    void *ctx;
    size_t memcap;
    std::atomic<std::atomic<int> *> cancel;
    std::atomic<bool> quit;
    std::mutex io; // one read of the packed stream at a time
    std::mutex sp; // one call of the spill at a time
    lc_l2mt_spill spill;
    bool spill_ok; // under mu
    uint64_t spilled;

    std::mutex mu; // the jobs
    std::condition_variable work, done;
    job ring[LC_L2MT_WORKERS];
    unsigned char *slice[LC_L2MT_WORKERS]; // the ring slots' output slices
    int head, count, nthreads;
    std::thread th[LC_L2MT_WORKERS];
    unsigned char *piece[LC_L2MT_WORKERS];
    unsigned char *win[LC_L2MT_WORKERS];
    uint16_t *probs[LC_L2MT_WORKERS];
    lc_lzma_dec dec[LC_L2MT_WORKERS];
    size_t winsize;
    uint64_t held;

    // The reader's side: where the headers have been read to (the next run starts there),
    // a run found but not yet queued, the first failure.
    uint64_t scan_p, scan_u, runs;
    bool pend, scan_end; // scan_end: no run is left to find; the tail starts at scan_p
    job next;
    int err;
    // The tail on the reader's thread.
    bool tail;
    lc_lzma_dec td;
    uint64_t tp;
    size_t tat, thave;
    unsigned char *tin;
};

namespace {

int locked_read(lc_l2mt *m, uint64_t off, void *buf, size_t n) {
    std::lock_guard<std::mutex> g(m->io);
    return m->read(m->ctx, off, buf, n);
}

bool stopped(lc_l2mt *m) {
    std::atomic<int> *c = m->cancel.load(std::memory_order_acquire);
    return m->quit.load(std::memory_order_relaxed) || (c && c->load(std::memory_order_relaxed));
}

// Reads headers from scan_p on to the next dictionary reset: 1 with the run in `r` (scan_p
// moved past it), 0 when no run that workers can take starts there (the tail does: a header
// that cannot be read, the end byte, the end of the packed bytes, or nothing is left), -1
// when a read failed.
int scan_run(lc_l2mt *m, job *r) {
    const uint64_t p = m->scan_p, u = m->scan_u;
    if (u >= m->outsize) return 0;
    uint64_t q = p, acc = 0;
    for (;;) {
        if (q >= m->packsize) return 0;
        unsigned char h[6];
        const size_t n = m->packsize - q < sizeof h ? (size_t)(m->packsize - q) : sizeof h;
        if (locked_read(m, q, h, n) != 0) return -1;
        if (q != p && resets(h[0])) break;
        if (q == p && !resets(h[0])) return 0;
        if (h[0] == L2_END) return 0;
        uint64_t us = 0;
        const size_t len = chunk_of(h, n, &us);
        if (len == 0) return 0;
        acc += us;
        q += len;
        if (u + acc >= m->outsize) {
            // The run that ends the output: decoding stops there even inside a chunk, as on
            // one thread, with the rest of the packed bytes at hand for the chunk's check.
            r->poff = p;
            r->plen = m->packsize - p;
            r->ulen = m->outsize - u;
            r->uoff = u;
            m->scan_p = m->packsize;
            m->scan_u = m->outsize;
            m->runs++;
            return 1;
        }
    }
    if (q > m->packsize) return 0;
    r->poff = p;
    r->plen = q - p;
    r->ulen = acc;
    r->uoff = u;
    m->scan_p = q;
    m->scan_u = u + acc;
    m->runs++;
    return 1;
}

// The worker's slice of `j` is full: it is free again once the reader has taken it, or,
// while the run is not the reader's, once it is in the spill. False when stopped.
bool make_room(lc_l2mt *m, job *j) {
    const int slot = (int)(j - m->ring);
    std::unique_lock<std::mutex> lk(m->mu);
    for (;;) {
        if (stopped(m)) return false;
        if (j->taken == j->made && !j->busy) break;
        if (slot != m->head && m->spill_ok) {
            const uint64_t from = j->sl_off, n = j->made - j->sl_off;
            lk.unlock();
            int r;
            {
                std::lock_guard<std::mutex> g(m->sp);
                r = m->spill.put(m->spill.ctx, j->uoff + from, m->slice[slot], (size_t)n);
            }
            lk.lock();
            if (r != 0) {
                m->spill_ok = false;
                continue;
            }
            m->spilled += n;
            // The reader may have begun on the slice meanwhile; the spill holds it all.
            while (j->busy) m->done.wait(lk);
            break;
        }
        m->done.wait(lk);
    }
    j->sl_off = j->made;
    m->done.notify_all();
    return true;
}

void decode(lc_l2mt *m, int w, job *j) {
    lc_lzma_dec *d = &m->dec[w];
    unsigned char *in = m->piece[w], *slice = m->slice[j - m->ring];
    int rc = LC_LZMA_BAD;
    if (lc_lzma2_over(d, m->prop, j->ulen, m->win[w], m->winsize, m->probs[w]) != LC_LZMA_OK)
        rc = LC_LZMA_MEM; // not met: every window holds the stream's dictionary
    uint64_t ip = 0, made = 0;
    size_t at = 0, have = 0, fill = 0;
    while (rc != LC_LZMA_MEM) {
        if (stopped(m)) {
            rc = LC_L2MT_CANCELLED;
            break;
        }
        if (fill == LC_L2MT_CHUNK) {
            if (!make_room(m, j)) {
                rc = LC_L2MT_CANCELLED;
                break;
            }
            fill = 0;
        }
        if (at == have && ip < j->plen) {
            const size_t n = j->plen - ip < PIECE ? (size_t)(j->plen - ip) : PIECE;
            if (locked_read(m, j->poff + ip, in, n) != 0) {
                rc = LC_L2MT_IO;
                break;
            }
            ip += n;
            at = 0;
            have = n;
        }
        size_t room = LC_L2MT_CHUNK - fill;
        if (room > STEP) room = STEP;
        if (room > j->ulen - made) room = (size_t)(j->ulen - made);
        size_t used = 0, got = 0;
        const lc_lzma_ret r = lc_lzma_run(d, in + at, have - at, &used, slice + fill, room, &got);
        at += used;
        fill += got;
        made += got;
        if (got) {
            std::lock_guard<std::mutex> g(m->mu);
            j->made = made;
            m->done.notify_all();
        }
        if (r == LC_LZMA_END) {
            rc = made == j->ulen ? LC_LZMA_OK : LC_LZMA_BAD;
            break;
        }
        if (r == LC_LZMA_BAD) break;
        // No progress: with the whole run made it is done (its last chunk ends where the
        // run does, as one thread would go on from there); with no input left to bring the
        // run's data ends early.
        if (used == 0 && got == 0 && made == j->ulen) {
            rc = LC_LZMA_OK;
            break;
        }
        if (used == 0 && got == 0 && at == have && ip == j->plen) break;
    }
    lc_lzma_free(d);
    std::lock_guard<std::mutex> g(m->mu);
    j->rc = rc;
    j->state = Q_DONE;
    m->done.notify_all();
}

void worker(lc_l2mt *m, int w) {
    lc_thread_below();
    std::unique_lock<std::mutex> lk(m->mu);
    for (;;) {
        job *j = nullptr;
        for (int k = 0; k < m->count && !j; k++) {
            job *c = &m->ring[(m->head + k) % m->nthreads];
            if (c->state == Q_WAIT) j = c;
        }
        if (m->quit.load()) return;
        if (!j) {
            m->work.wait(lk);
            continue;
        }
        j->state = Q_TAKEN;
        lk.unlock();
        decode(m, w, j);
        lk.lock();
    }
}

// Queues runs while a slot is free.
int fill(lc_l2mt *m) {
    while (m->count < m->nthreads) {
        if (!m->pend) {
            if (m->scan_end) return 0;
            const int s = scan_run(m, &m->next);
            if (s < 0) return LC_L2MT_IO;
            if (s == 0) {
                m->scan_end = true;
                return 0;
            }
            m->pend = true;
        }
        job j = m->next;
        j.made = j.sl_off = j.taken = 0;
        j.busy = false;
        j.state = Q_WAIT;
        j.rc = LC_LZMA_OK;
        m->pend = false;
        std::lock_guard<std::mutex> g(m->mu);
        m->ring[(m->head + m->count) % m->nthreads] = j;
        m->count++;
        m->work.notify_one();
    }
    return 0;
}

// The tail's bytes, from the streaming decoder on this thread.
int tail_get(lc_l2mt *m, unsigned char *out, size_t want) {
    if (!m->tail) {
        if (m->scan_u >= m->outsize) return LC_LZMA_BAD;
        const lc_lzma_ret r = lc_lzma2_init(&m->td, m->prop, m->outsize - m->scan_u, m->memcap);
        if (r != LC_LZMA_OK) return r;
        m->tail = true;
        m->tp = m->scan_p;
    }
    size_t got = 0;
    while (got < want) {
        if (m->tat == m->thave && m->tp < m->packsize) {
            const uint64_t left = m->packsize - m->tp;
            const size_t n = left < PIECE ? (size_t)left : PIECE;
            if (locked_read(m, m->tp, m->tin, n) != 0) return LC_L2MT_IO;
            m->tp += n;
            m->tat = 0;
            m->thave = n;
        }
        size_t used = 0, made = 0;
        const lc_lzma_ret r = lc_lzma_run(&m->td, m->tin + m->tat, m->thave - m->tat, &used,
                                          out + got, want - got, &made);
        m->tat += used;
        got += made;
        if (r == LC_LZMA_BAD) return LC_LZMA_BAD;
        const bool refill = m->tat == m->thave && m->tp < m->packsize;
        if (got < want && (r == LC_LZMA_END || (made == 0 && used == 0 && !refill)))
            return LC_LZMA_BAD;
    }
    return LC_LZMA_OK;
}

} // namespace

uint64_t lc_lzma2_mt_need(unsigned char dictprop, uint64_t outsize) {
    return lc_lzma_dict_need(lc_lzma2_dict_size(dictprop), outsize) + LC_L2MT_CHUNK + PIECE +
           LC_LZMA2_PROBS * sizeof(uint16_t);
}

namespace {

void free_all(lc_l2mt *m) {
    for (int w = 0; w < LC_L2MT_WORKERS; w++) {
        free(m->piece[w]);
        free(m->win[w]);
        free(m->probs[w]);
        free(m->slice[w]);
    }
    lc_lzma_free(&m->td);
    free(m->tin);
    m->~lc_l2mt();
    free(m);
}

} // namespace

lc_l2mt *lc_lzma2_mt_open(unsigned char dictprop, uint64_t packsize, uint64_t outsize,
                          lc_l2mt_read read, void *ctx, int workers, size_t memcap,
                          std::atomic<int> *cancel, int *rc) {
    *rc = LC_LZMA_OK;
    if (workers > LC_L2MT_WORKERS) workers = LC_L2MT_WORKERS;
    if (workers < 2 || dictprop > LC_LZMA2_DICT_MAX_PROP) return nullptr;
    // As many workers as the memory the system has now holds, beside what it keeps.
    const uint64_t need = lc_lzma2_mt_need(dictprop, outsize), avail = lc_mem_avail();
    const uint64_t fit = avail > LC_MEM_KEEP ? (avail - LC_MEM_KEEP) / need : 0;
    if (fit < (uint64_t)workers) workers = (int)fit;
    if (workers < 2) return nullptr;
    // Everything the workers hold is had here or not at all: memory refused means fewer
    // workers, or one thread, never a failure.
    void *mem = lc_malloc_spare(sizeof(lc_l2mt));
    if (!mem) return nullptr;
    lc_l2mt *m = new (mem) lc_l2mt();
    m->prop = dictprop;
    m->packsize = packsize;
    m->outsize = outsize;
    m->read = read;
    m->ctx = ctx;
    m->memcap = memcap;
    m->cancel.store(cancel);
    m->quit.store(false);
    // Only a stream whose first run ends before its output does gets workers.
    job first;
    const int s = scan_run(m, &first);
    if (s <= 0 || m->scan_u >= outsize) {
        *rc = s < 0 ? LC_L2MT_IO : LC_LZMA_OK;
        free_all(m);
        return nullptr;
    }
    m->next = first;
    m->pend = true;
    m->winsize = (size_t)lc_lzma_dict_need(lc_lzma2_dict_size(dictprop), outsize);
    m->tin = (unsigned char *)lc_malloc_spare(PIECE);
    int n = 0;
    for (; m->tin && n < workers; n++) {
        m->piece[n] = (unsigned char *)lc_malloc_spare(PIECE);
        m->win[n] = (unsigned char *)lc_malloc_spare(m->winsize);
        m->probs[n] = (uint16_t *)lc_malloc_spare(LC_LZMA2_PROBS * sizeof(uint16_t));
        m->slice[n] = (unsigned char *)lc_malloc_spare(LC_L2MT_CHUNK);
        if (!m->piece[n] || !m->win[n] || !m->probs[n] || !m->slice[n]) break;
    }
    if (n < 2) {
        free_all(m);
        return nullptr;
    }
    for (int w = n; w < workers; w++) {
        free(m->piece[w]);
        free(m->win[w]);
        free(m->probs[w]);
        free(m->slice[w]);
        m->piece[w] = m->win[w] = m->slice[w] = nullptr;
        m->probs[w] = nullptr;
    }
    m->held = (uint64_t)n * need;
    m->nthreads = n;
    int started = 0;
    try {
        for (; started < n; started++) m->th[started] = std::thread(worker, m, started);
    } catch (...) {
    }
    if (started < n) {
        // The system gave fewer threads: the stream goes to one thread from its start.
        m->nthreads = started;
        lc_lzma2_mt_close(m);
        return nullptr;
    }
    // The first runs go to the workers now: they decode while the caller gets ready.
    m->err = fill(m);
    return m;
}

void lc_lzma2_mt_spill(lc_l2mt *m, const lc_l2mt_spill *spill) {
    std::lock_guard<std::mutex> g(m->mu);
    m->spill_ok = spill && spill->put && spill->get;
    if (m->spill_ok) m->spill = *spill;
    m->done.notify_all(); // a worker ahead may be waiting with a full slice
}

namespace {

// Takes from the head run what is there, waiting for some: the bytes given into `out`
// (want at most), 0 once the run is done (its result in h->rc), -1 on a failed read back
// from the spill.
int64_t take(lc_l2mt *m, unsigned char *out, size_t want) {
    job *h = &m->ring[m->head];
    const unsigned char *slice = m->slice[m->head];
    std::unique_lock<std::mutex> lk(m->mu);
    for (;;) {
        if (h->taken < h->sl_off) {
            const uint64_t off = h->uoff + h->taken;
            size_t n = h->sl_off - h->taken < want ? (size_t)(h->sl_off - h->taken) : want;
            lk.unlock();
            int r;
            {
                std::lock_guard<std::mutex> g(m->sp);
                r = m->spill.get(m->spill.ctx, off, out, n);
            }
            lk.lock();
            if (r != 0) return -1;
            h->taken += n;
            m->done.notify_all();
            return (int64_t)n;
        }
        if (h->taken < h->made) {
            const size_t at = (size_t)(h->taken - h->sl_off);
            size_t n = h->made - h->taken < want ? (size_t)(h->made - h->taken) : want;
            h->busy = true;
            lk.unlock();
            memcpy(out, slice + at, n);
            lk.lock();
            h->busy = false;
            h->taken += n;
            m->done.notify_all();
            return (int64_t)n;
        }
        if (h->state == Q_DONE) return 0;
        m->done.wait(lk);
    }
}

} // namespace

int lc_lzma2_mt_get(lc_l2mt *m, unsigned char *out, size_t want) {
    size_t got = 0;
    while (got < want && m->err == LC_LZMA_OK) {
        if (m->count == 0 && !m->scan_end) {
            const int f = fill(m);
            if (f != 0) {
                m->err = f;
                break;
            }
        }
        if (m->count == 0) {
            if (stopped(m)) {
                m->err = LC_L2MT_CANCELLED;
                break;
            }
            const int t = tail_get(m, out + got, want - got);
            if (t != LC_LZMA_OK) m->err = t;
            got = want;
            break;
        }
        const int64_t n = take(m, out + got, want - got);
        if (n < 0) {
            m->err = LC_L2MT_SPILL;
            break;
        }
        if (n > 0) {
            got += (size_t)n;
            continue;
        }
        // The head run is done and given whole.
        job *h = &m->ring[m->head];
        if (h->rc != LC_LZMA_OK) {
            m->err = h->rc;
            break;
        }
        {
            std::lock_guard<std::mutex> g(m->mu);
            m->head = (m->head + 1) % m->nthreads;
            m->count--;
            m->done.notify_all();
        }
        const int f = fill(m);
        if (f != 0) m->err = f;
    }
    return m->err;
}

void lc_lzma2_mt_cancel_flag(lc_l2mt *m, std::atomic<int> *cancel) {
    m->cancel.store(cancel, std::memory_order_release);
}

void lc_lzma2_mt_close(lc_l2mt *m) {
    if (!m) return;
    {
        std::lock_guard<std::mutex> g(m->mu);
        m->quit.store(true);
        m->work.notify_all();
        m->done.notify_all();
    }
    for (int w = 0; w < m->nthreads; w++)
        if (m->th[w].joinable()) m->th[w].join();
    free_all(m);
}

uint64_t lc_lzma2_mt_runs(const lc_l2mt *m) {
    return m ? m->runs : 0;
}

int lc_lzma2_mt_workers(const lc_l2mt *m) {
    return m ? m->nthreads : 0;
}

uint64_t lc_lzma2_mt_held(const lc_l2mt *m) {
    return m ? m->held : 0;
}

uint64_t lc_lzma2_mt_spilled(const lc_l2mt *m) {
    if (!m) return 0;
    std::lock_guard<std::mutex> g(const_cast<lc_l2mt *>(m)->mu);
    return m->spilled;
}

int lc_lzma2_count_resets(const unsigned char *in, size_t n, uint64_t *chunks, uint64_t *resets_) {
    *chunks = *resets_ = 0;
    size_t q = 0;
    while (q < n && in[q] != L2_END) {
        uint64_t us = 0;
        const size_t len = chunk_of(in + q, n - q, &us);
        if (len == 0 || len > n - q) return -1;
        ++*chunks;
        if (resets(in[q])) ++*resets_;
        q += len;
    }
    return 0;
}
