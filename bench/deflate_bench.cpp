// The whole-buffer deflater (deflate_codec.h: libdeflate, at the level it takes for zlib's
// level and the input's size) beside zlib as the custom archives used it, in memory, on
// the kinds of data custom_bench backs up:
//
//   whole files   each file deflated alone as one stream: zlib (libzip's settings)
//                 against libdeflate
//   large file    one 64 MB file cut into 256 KiB blocks: zlib with each block primed
//                 with the 32 KiB before it (one stream, as written today) against
//                 libdeflate on each block alone (no shared window) -- what the shared
//                 window is worth in size, and what libdeflate would gain in time
//   inflate       the whole files back: zlib's inflate against libdeflate's
//
//   deflate_bench [level]     default 6; best of 3 runs each

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "custom/deflate_codec.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes textBlock(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"backup", "restore", "system", "registry", "custom", "archive", "folder",
                                  "window", "driver",  "config", "startup",  "device", "memory",  "volume",
                                  "sector", "cluster", "entry",  "value",    "string", "number"};
    std::string s;
    std::uniform_int_distribution<int> w(0, 19), n(0, 99999);
    while (s.size() < size) {
        s += words[w(rng)];
        s += (n(rng) % 11 == 0) ? "=" + std::to_string(n(rng)) + "\r\n" : " ";
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

Bytes binaryBlock(std::mt19937& rng, std::size_t size) {
    Bytes s(size);
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<unsigned char>(((i / 512) % 2) ? (rng() & 0xff) : (i % 61));
    return s;
}

double bestOf3(const std::function<void()>& fn) {
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// One zlib stream of the whole buffer, as libzip deflates an entry.
std::size_t zlibWhole(z_stream& z, const Bytes& in, Bytes& out) {
    deflateReset(&z);
    out.resize(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    return out.size() - z.avail_out;
}

// The blocks of a large file as the archives join them: primed, sync-flushed, one stream.
std::size_t zlibBlocks(z_stream& z, const Bytes& in, std::size_t block, Bytes& out) {
    std::size_t total = 0;
    for (std::size_t at = 0; at < in.size(); at += block) {
        const std::size_t len = std::min(block, in.size() - at), dict = std::min<std::size_t>(at, 32768);
        deflateReset(&z);
        if (dict) deflateSetDictionary(&z, in.data() + at - dict, static_cast<uInt>(dict));
        out.resize(deflateBound(&z, len) + 16);
        z.next_in = const_cast<unsigned char*>(in.data() + at);
        z.avail_in = static_cast<uInt>(len);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, at + len >= in.size() ? Z_FINISH : Z_SYNC_FLUSH);
        total += out.size() - z.avail_out;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const int level = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 9) : 6;
    std::mt19937 rng(12345);
    // Files as custom_bench's mixed tree draws them: about 40 KB on average, six in ten text.
    std::vector<Bytes> files;
    std::size_t plainTotal = 0;
    std::exponential_distribution<double> sizeDist(1.0 / 40'000);
    while (plainTotal < (64u << 20)) {
        const auto size = static_cast<std::size_t>(std::min(sizeDist(rng), 800'000.0));
        files.push_back(rng() % 10 < 6 ? textBlock(rng, size) : binaryBlock(rng, size));
        plainTotal += size;
    }
    Bytes large;
    for (int n = 0; large.size() < (64u << 20); ++n) {
        Bytes b = n % 2 ? binaryBlock(rng, 1 << 20) : textBlock(rng, 1 << 20);
        large.insert(large.end(), b.begin(), b.end());
    }
    const double mb = static_cast<double>(plainTotal) / 1e6;

    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    tess::WholeDeflater ld(level);
    Bytes out;
    std::size_t zSize = 0, lSize = 0;
    std::vector<Bytes> packed(files.size());
    const double zT = bestOf3([&] {
        zSize = 0;
        for (const Bytes& f : files) zSize += zlibWhole(z, f, out);
    });
    const double lT = bestOf3([&] {
        lSize = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            ld.deflate(files[i].data(), files[i].size(), packed[i]);
            lSize += packed[i].size();
        }
    });
    std::printf("level %d, one thread, best of 3\n", level);
    std::printf("%-34s %10s %10s %12s %8s\n", "", "zlib s", "libdefl s", "speed ratio", "size");
    std::printf("%-34s %10.3f %10.3f %11.2fx %8.4f\n", ("whole files (" + std::to_string(files.size()) + ", " +
                                                        std::to_string(static_cast<int>(mb)) + " MB)").c_str(),
                zT, lT, zT / lT, static_cast<double>(lSize) / static_cast<double>(zSize));
    std::printf("%-34s %10.1f %10.1f   MB/s\n", "", mb / zT, mb / lT);

    for (std::size_t block : {std::size_t{256} << 10, std::size_t{1} << 20}) {
        std::size_t zb = 0, lb = 0;
        const double zbT = bestOf3([&] { zb = zlibBlocks(z, large, block, out); });
        const double lbT = bestOf3([&] {
            lb = 0;
            for (std::size_t at = 0; at < large.size(); at += block) {
                ld.deflate(large.data() + at, std::min(block, large.size() - at), out);
                lb += out.size();
            }
        });
        std::printf("%-34s %10.3f %10.3f %11.2fx %8.4f\n",
                    ("large file, " + std::to_string(block >> 10) + " KiB blocks").c_str(), zbT, lbT, zbT / lbT,
                    static_cast<double>(lb) / static_cast<double>(zb));
    }
    deflateEnd(&z);

    // Back again, whole files.
    tess::WholeInflater li;
    Bytes plain;
    bool same = true;
    z_stream zi{};
    inflateInit2(&zi, -MAX_WBITS);
    const double ziT = bestOf3([&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            plain.resize(files[i].size());
            inflateReset(&zi);
            zi.next_in = packed[i].data();
            zi.avail_in = static_cast<uInt>(packed[i].size());
            zi.next_out = plain.data();
            zi.avail_out = static_cast<uInt>(plain.size());
            same = inflate(&zi, Z_FINISH) == Z_STREAM_END && same;
        }
    });
    const double liT = bestOf3([&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            plain.resize(files[i].size());
            same = li.inflate(packed[i].data(), packed[i].size(), plain.data(), plain.size()) && plain == files[i] &&
                   same;
        }
    });
    inflateEnd(&zi);
    std::printf("%-34s %10.3f %10.3f %11.2fx %8s\n", "inflate whole files", ziT, liT, ziT / liT, same ? "" : "BAD");
    return same ? 0 : 1;
}
