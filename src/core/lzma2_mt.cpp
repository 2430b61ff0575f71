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
constexpr size_t STEP = 4u << 20;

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

struct job {
    uint64_t poff, plen, ulen;
    unsigned char *out;
    int state, rc;
    size_t made; // bytes of `out` ready, under the lock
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

    std::mutex mu; // the jobs
    std::condition_variable work, done;
    job ring[LC_L2MT_WORKERS];
    int head, count, nthreads;
    std::thread th[LC_L2MT_WORKERS];
    unsigned char *piece[LC_L2MT_WORKERS];
    lc_lzma2_oneshot *dec[LC_L2MT_WORKERS];

    // The reader's side: where the headers have been read to (the next run starts there),
    // a run found but not yet queued, the output windows in flight, the head job's bytes
    // given, the first failure.
    uint64_t scan_p, scan_u, runs, inflight, at;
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
// that cannot be read, the end byte, the end of the packed bytes, a run past
// LC_L2MT_RUN_MAX, or nothing is left), -1 when a read failed.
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
        if (acc > LC_L2MT_RUN_MAX) return 0;
        if (u + acc >= m->outsize) {
            // The run that ends the output: decoding stops there even inside a chunk, as on
            // one thread, with the rest of the packed bytes at hand for the chunk's check.
            r->poff = p;
            r->plen = m->packsize - p;
            r->ulen = m->outsize - u;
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
    m->scan_p = q;
    m->scan_u = u + acc;
    m->runs++;
    return 1;
}

void decode(lc_l2mt *m, int w, job *j) {
    lc_lzma2_oneshot *o = m->dec[w];
    unsigned char *in = m->piece[w];
    lc_lzma2_begin(o, m->prop, j->out, (size_t)j->ulen);
    uint64_t ip = 0;
    size_t at = 0, have = 0, made = 0;
    int rc = LC_LZMA_BAD;
    for (;;) {
        if (stopped(m)) {
            rc = LC_L2MT_CANCELLED;
            break;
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
        const size_t left = (size_t)j->ulen - made;
        size_t used = 0, got = 0;
        const lc_lzma_ret r =
            lc_lzma2_step(o, in + at, have - at, &used, left < STEP ? left : STEP, &got);
        at += used;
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
        // No progress and no input left to bring: the run's data ends early.
        if (used == 0 && got == 0 && at == have && ip == j->plen) break;
    }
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

// Queues runs while workers are free and the windows fit; a window that cannot be
// allocated is a run that fails with LC_LZMA_MEM in its place.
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
        if (m->count > 0 && m->inflight + m->next.ulen > LC_L2MT_MEM) return 0;
        job j = m->next;
        j.out = (unsigned char *)lc_malloc(j.ulen ? (size_t)j.ulen : 1);
        j.made = 0;
        j.state = j.out ? Q_WAIT : Q_DONE;
        j.rc = j.out ? LC_LZMA_OK : LC_LZMA_MEM;
        m->pend = false;
        std::lock_guard<std::mutex> g(m->mu);
        m->ring[(m->head + m->count) % m->nthreads] = j;
        m->count++;
        m->inflight += j.ulen;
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

lc_l2mt *lc_lzma2_mt_open(unsigned char dictprop, uint64_t packsize, uint64_t outsize,
                          lc_l2mt_read read, void *ctx, int workers, size_t memcap,
                          std::atomic<int> *cancel, int *rc) {
    *rc = LC_LZMA_OK;
    if (workers > LC_L2MT_WORKERS) workers = LC_L2MT_WORKERS;
    if (workers < 2 || dictprop > LC_LZMA2_DICT_MAX_PROP) return nullptr;
    void *mem = lc_malloc(sizeof(lc_l2mt));
    if (!mem) return *rc = LC_LZMA_MEM, nullptr;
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
        m->~lc_l2mt();
        free(mem);
        return nullptr;
    }
    m->next = first;
    m->pend = true;
    m->nthreads = workers;
    bool ok = (m->tin = (unsigned char *)lc_malloc(PIECE)) != nullptr;
    for (int w = 0; ok && w < workers; w++) {
        m->piece[w] = (unsigned char *)lc_malloc(PIECE);
        m->dec[w] = (lc_lzma2_oneshot *)lc_malloc(sizeof(lc_lzma2_oneshot));
        ok = m->piece[w] && m->dec[w];
    }
    if (ok) {
        try {
            for (int w = 0; w < workers; w++) m->th[w] = std::thread(worker, m, w);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        lc_lzma2_mt_close(m);
        *rc = LC_LZMA_MEM;
        return nullptr;
    }
    return m;
}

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
        job *h = &m->ring[m->head];
        size_t made;
        int state;
        {
            std::unique_lock<std::mutex> lk(m->mu);
            while (h->made == m->at && h->state != Q_DONE) m->done.wait(lk);
            made = h->made;
            state = h->state;
        }
        if (made > m->at) {
            size_t n = made - m->at;
            if (n > want - got) n = want - got;
            memcpy(out + got, h->out + m->at, n);
            m->at += n;
            got += n;
            continue;
        }
        // The head run is done and given whole.
        if (state == Q_DONE && h->rc != LC_LZMA_OK) {
            m->err = h->rc;
            break;
        }
        {
            std::lock_guard<std::mutex> g(m->mu);
            free(h->out);
            h->out = nullptr;
            m->inflight -= h->ulen;
            m->head = (m->head + 1) % m->nthreads;
            m->count--;
        }
        m->at = 0;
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
    }
    for (int w = 0; w < m->nthreads; w++)
        if (m->th[w].joinable()) m->th[w].join();
    for (int k = 0; k < m->count; k++) free(m->ring[(m->head + k) % m->nthreads].out);
    for (int w = 0; w < m->nthreads; w++) {
        free(m->piece[w]);
        free(m->dec[w]);
    }
    lc_lzma_free(&m->td);
    free(m->tin);
    m->~lc_l2mt();
    free(m);
}

uint64_t lc_lzma2_mt_runs(const lc_l2mt *m) {
    return m ? m->runs : 0;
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
