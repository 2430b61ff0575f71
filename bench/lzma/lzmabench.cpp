// Decoding speed of the launcher's LZMA/LZMA2 decoder against the system's liblzma on the
// same streams. For the benchmark only; liblzma is never linked into the launcher.
//
//   lzmabench [MB]
//
// Four kinds of data of MB/4 megabytes each (default 100 MB in all): text (the system's C
// headers), binary (the system's shared libraries), incompressible noise and long repeats.
// Each is compressed once by liblzma (preset 6) as raw LZMA1 without an end marker, as CHD
// hunks are, and as raw LZMA2, then decoded by both: in one call over whole buffers, and
// streamed in 64 KiB pieces of input and output. Times are the thread's CPU time (the
// machine is shared), the best of 5 runs. The last line is the total time of ours over
// liblzma's across every stream and both ways.
#include "core/lzma.h"

#include <lzma.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace {

// Regular files below `root` whose names pass `keep`, in a fixed order, until `n` bytes.
template <class F> bytes gather(const char *root, size_t n, F keep) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && keep(it->path()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    bytes out;
    for (const auto &p : files) {
        if (out.size() >= n) break;
        FILE *f = fopen(p.c_str(), "rb");
        if (!f) continue;
        unsigned char buf[65536];
        size_t k;
        while (out.size() < n && (k = fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + std::min(k, n - out.size()));
        fclose(f);
    }
    return out;
}

// Fills up what the system did not provide with repeats of what is there (or noise).
bytes fill(bytes b, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    if (b.empty())
        while (b.size() < 4096) b.push_back((unsigned char)(rng() % 64 + 32));
    for (size_t i = 0; b.size() < n; i++) b.push_back(b[i]);
    b.resize(n);
    return b;
}

bytes repeats(size_t n) {
    std::mt19937 rng(7);
    bytes out;
    while (out.size() < n) {
        bytes block(1000 + rng() % 30000);
        for (auto &b : block) b = (unsigned char)(rng() % 4 ? rng() % 16 : rng());
        for (int r = 0, k = 20 + (int)(rng() % 60); r < k; r++) {
            block[rng() % block.size()] ^= 1;
            out.insert(out.end(), block.begin(), block.end());
        }
        out.insert(out.end(), 4000 + rng() % 100000, (unsigned char)rng()); // a long run
    }
    out.resize(n);
    return out;
}

struct stream {
    std::string name;
    bool lzma2;
    unsigned char props[5];
    bytes z;
    const bytes *data;
};

stream compress(const std::string &name, const bytes &data, bool lzma2) {
    lzma_options_lzma o;
    lzma_lzma_preset(&o, 6);
    o.ext_flags = 0;
    lzma_filter f[2] = {{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1EXT, &o},
                        {LZMA_VLI_UNKNOWN, nullptr}};
    stream s{name + (lzma2 ? " LZMA2" : " LZMA"), lzma2, {}, {}, &data};
    s.z.resize(data.size() + data.size() / 8 + 65536);
    size_t n = 0;
    if (lzma_raw_buffer_encode(f, nullptr, data.data(), data.size(), s.z.data(), &n, s.z.size()) !=
            LZMA_OK ||
        lzma_properties_encode(&f[0], s.props) != LZMA_OK) {
        fprintf(stderr, "liblzma could not compress %s\n", name.c_str());
        exit(1);
    }
    s.z.resize(n);
    return s;
}

lzma_filter *ref_filter(const stream &s, lzma_options_lzma *o) {
    static lzma_filter f[2];
    lzma_lzma_preset(o, 6);
    if (s.lzma2) {
        o->dict_size =
            s.props[0] == 40 ? UINT32_MAX : (2u | (s.props[0] & 1u)) << (s.props[0] / 2 + 11);
    } else {
        o->lc = s.props[0] % 9;
        o->lp = s.props[0] / 9 % 5;
        o->pb = s.props[0] / 45;
        memcpy(&o->dict_size, s.props + 1, 4);
        lzma_set_ext_size(*o, s.data->size());
        o->ext_flags = 0;
    }
    f[0] = {s.lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1EXT, o};
    f[1] = {LZMA_VLI_UNKNOWN, nullptr};
    return f;
}

constexpr size_t kPiece = 65536;

bool ref_whole(const stream &s, bytes &out) {
    lzma_options_lzma o;
    size_t ip = 0, op = 0;
    return lzma_raw_buffer_decode(ref_filter(s, &o), nullptr, s.z.data(), &ip, s.z.size(),
                                  out.data(), &op, out.size()) == LZMA_OK &&
           op == out.size();
}

bool ref_pieces(const stream &s, bytes &out) {
    lzma_options_lzma o;
    lzma_stream st = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&st, ref_filter(s, &o)) != LZMA_OK) return false;
    size_t ip = 0, op = 0;
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK && op < out.size()) {
        st.next_in = s.z.data() + ip;
        st.avail_in = std::min(kPiece, s.z.size() - ip);
        st.next_out = out.data() + op;
        st.avail_out = std::min(kPiece, out.size() - op);
        r = lzma_code(&st, LZMA_RUN);
        ip += (size_t)(st.next_in - (s.z.data() + ip));
        op += (size_t)(st.next_out - (out.data() + op));
    }
    lzma_end(&st);
    return op == out.size();
}

bool ours_whole(const stream &s, bytes &out) {
    return (s.lzma2 ? lc_lzma2_raw(s.props[0], s.z.data(), s.z.size(), out.data(), out.size())
                    : lc_lzma_raw(s.props, s.z.data(), s.z.size(), out.data(), out.size())) == 0;
}

bool ours_pieces(const stream &s, bytes &out) {
    lc_lzma_dec d;
    if ((s.lzma2 ? lc_lzma2_init(&d, s.props[0], out.size(), (size_t)1 << 30)
                 : lc_lzma_init(&d, s.props, out.size(), (size_t)1 << 30)) != 0)
        return false;
    size_t ip = 0, op = 0;
    int r = 0;
    while (r == 0) {
        size_t u, m;
        r = lc_lzma_run(&d, s.z.data() + ip, std::min(kPiece, s.z.size() - ip), &u, out.data() + op,
                        std::min(kPiece, out.size() - op), &m);
        ip += u;
        op += m;
        if (u == 0 && m == 0) break;
    }
    lc_lzma_free(&d);
    return r == 1 && op == out.size();
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The best time of 5 runs; the output must match the data each time.
double best(bool (*fn)(const stream &, bytes &), const stream &s, bytes &out) {
    double t = 1e9;
    for (int i = 0; i < 5; i++) {
        std::fill(out.begin(), out.end(), 0);
        const double a = cpu_seconds();
        const bool ok = fn(s, out);
        const double b = cpu_seconds();
        if (!ok || out != *s.data) {
            fprintf(stderr, "%s: wrong output\n", s.name.c_str());
            exit(1);
        }
        t = std::min(t, b - a);
    }
    return t;
}

} // namespace

int main(int argc, char **argv) {
    const size_t mb = argc > 1 ? (size_t)atol(argv[1]) : 100;
    const size_t n = std::max<size_t>(1, mb / 4) << 20;
    const bytes text = fill(
        gather("/usr/include", n,
               [](const fs::path &p) { return p.extension() == ".h" || p.extension() == ".hpp"; }),
        n, 1);
    const bytes binary =
        fill(gather("/usr/lib/x86_64-linux-gnu", n,
                    [](const fs::path &p) {
                        return p.filename().string().find(".so") != std::string::npos;
                    }),
             n, 2);
    bytes noise(n);
    std::mt19937_64 rng(3);
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v = rng();
        memcpy(noise.data() + i, &v, std::min<size_t>(8, n - i));
    }
    const bytes runs = repeats(n);

    std::vector<stream> streams;
    for (auto [name, data] : {std::pair<const char *, const bytes *>{"text", &text},
                              {"binary", &binary},
                              {"noise", &noise},
                              {"repeats", &runs}})
        for (bool lzma2 : {false, true}) streams.push_back(compress(name, *data, lzma2));

    printf("%-16s %9s %9s   %-22s %-22s %s\n", "stream", "MB", "packed", "one call: ours/liblzma",
           "64 KiB pieces", "ratios");
    double ours = 0, ref = 0, worst = 0;
    for (const stream &s : streams) {
        bytes out(s.data->size());
        const double rw = best(ref_whole, s, out), ow = best(ours_whole, s, out);
        const double rp = best(ref_pieces, s, out), op = best(ours_pieces, s, out);
        const double mbs = (double)s.data->size() / 1e6;
        printf("%-16s %9.1f %9.1f   %7.0f / %7.0f MB/s  %7.0f / %7.0f MB/s  %.2f %.2f\n",
               s.name.c_str(), mbs, (double)s.z.size() / 1e6, mbs / ow, mbs / rw, mbs / op,
               mbs / rp, ow / rw, op / rp);
        ours += ow + op;
        ref += rw + rp;
        worst = std::max(worst, std::max(ow / rw, op / rp));
    }
    printf("total: qv2 %.3f s, liblzma %.3f s, ratio %.2fx, worst stream %.2fx\n", ours, ref,
           ours / ref, worst);
    return 0;
}
