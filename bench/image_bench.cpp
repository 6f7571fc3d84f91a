// image_bench: the CPU time of loading images that cost far more to decode
// than their pixels, beside an ordinary large one, through the library's
// image path: glmCheckImage (the header check alone), then glmReadDevIL (the
// check, then DevIL on the same bytes).
//
//   image_bench [--text-chunks N] [--data-gb N]
//
// The files, written to a temporary directory that is removed at the end:
//  - text bomb: 3 x 1 grey pixels after N (default 1000) zTXt chunks that
//    inflate to 7.99 MB each (libpng's limit for one chunk is 8 MB, and it
//    takes a thousand ancillary chunks at most);
//  - data bomb: one grey pixel whose image data inflates to N GB (default 4);
//  - a 4096 x 4096 RGBA PNG of noise and gradients, the largest ordinary
//    image the bounds allow, for the cost of a load proportional to pixels.
// For each it prints the file's size, the CPU seconds (user + system of this
// process) of the check and of the whole load, and what came of the load.
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"

namespace {

using Bytes = std::string;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void put32be(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>(v >> shift & 0xFF);
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    put32be(c, static_cast<uint32_t>(data.size()));
    const Bytes body = type + data;
    c += body;
    put32be(c, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
    return c;
}

Bytes deflated(const Bytes& data, int level) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK) {
        std::fprintf(stderr, "image_bench: compress2 failed\n");
        std::exit(1);
    }
    out.resize(length);
    return out;
}

Bytes header(uint32_t width, uint32_t height, unsigned depth, unsigned colour) {
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr += {static_cast<char>(depth), static_cast<char>(colour), '\0', '\0', '\0'};
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr);
}

Bytes textBomb(int chunks) {
    const Bytes text = chunk("zTXt", Bytes("Comment\0\0", 9) + deflated(Bytes(7990000, '\0'), 9));
    Bytes b = header(3, 1, 8, 0);
    for (int i = 0; i < chunks; ++i) b += text;
    return b + chunk("IDAT", deflated(Bytes(4, '\0'), 9)) + chunk("IEND", "");
}

// zlib codes a long run of zeros, once past its start, as bytes 0x55 of
// four copies of 258 zeros each: the start of its stream for 10 MB of zeros,
// then as many of those bytes as wanted, make a stream of any length.
Bytes dataBomb(double gigabytes) {
    const Bytes start = deflated(Bytes(10u << 20, '\0'), 9);
    const size_t steady = start.find(Bytes(64, '\x55'));
    Bytes b = header(1, 1, 8, 0) + chunk("IDAT", start.substr(0, steady));
    const Bytes run = chunk("IDAT", Bytes(1u << 20, '\x55'));
    const long chunks = static_cast<long>(gigabytes * 1e9 / (1032.0 * (1u << 20)) + 0.5);
    for (long i = 0; i < chunks; ++i) b += run;
    return b + chunk("IEND", "");
}

Bytes largeImage() {
    const uint32_t side = 4096;
    Bytes raw;
    raw.reserve(static_cast<size_t>(side) * (side * 4 + 1));
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < side; ++y) {
        raw += '\0';
        for (uint32_t x = 0; x < side; ++x) {
            noise = noise * 1103515245u + 12345u;
            raw += {static_cast<char>(x), static_cast<char>(y), static_cast<char>((x ^ y) + (noise >> 28)),
                    static_cast<char>(255)};
        }
    }
    return header(side, side, 8, 6) + chunk("IDAT", deflated(raw, 6)) + chunk("IEND", "");
}

void measure(const char* name, const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "image_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    GlmImageInfo info;
    double start = cpuSeconds();
    glmCheckImage(path.c_str(), &info);
    const double check = cpuSeconds() - start;
    int width = 0, height = 0, type = 0;
    start = cpuSeconds();
    unsigned char* pixels = glmReadDevIL(path.c_str(), true, &width, &height, &type);
    const double load = cpuSeconds() - start;
    std::printf("%-12s %9.2f MB  check %8.3f s  load %8.3f s  %s", name, static_cast<double>(bytes.size()) / 1e6,
                check, load, pixels != nullptr ? "loaded" : "refused");
    if (pixels != nullptr) std::printf(" %d x %d", width, height);
    if (info.problem != nullptr) std::printf(": %s", info.problem);
    std::printf("\n");
    std::free(pixels);
    std::remove(path.c_str());
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--text-chunks N] [--data-gb N]\n", program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int textChunks = 1000;
    double dataGigabytes = 4;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) usage(argv[0]);
        if (std::strcmp(argv[i], "--text-chunks") == 0) {
            textChunks = std::atoi(argv[++i]);
            if (textChunks < 0) usage(argv[0]);
        } else if (std::strcmp(argv[i], "--data-gb") == 0) {
            dataGigabytes = std::atof(argv[++i]);
            if (!(dataGigabytes >= 0)) usage(argv[0]);
        } else {
            usage(argv[0]);
        }
    }
    char dir[] = "/tmp/image_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("image_bench: mkdtemp");
        return 1;
    }
    const std::string base = dir;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    measure("text bomb", base + "/text.png", textBomb(textChunks));
    measure("data bomb", base + "/data.png", dataBomb(dataGigabytes));
    measure("4096 x 4096", base + "/large.png", largeImage());
    rmdir(dir);
    return 0;
}
