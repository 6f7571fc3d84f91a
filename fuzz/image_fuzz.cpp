// image_fuzz: image bytes to pixels the way glmLoadTexture turns a file into
// pixels, everything but the GL upload: the header checks, DevIL on the
// checked bytes, and the built-in binary PPM reader when DevIL refuses.
//
// DevIL is a system library without sanitizer instrumentation, so a stray
// read or write inside it would go unseen. The harness therefore gives DevIL
// an allocator that ends every block at a page with no access behind it and
// unmaps a block when it is freed: a read or write past the end of a block
// DevIL allocated, or into one it freed, faults at once. A block DevIL loses
// stays mapped; the harness counts them and reports a run that leaves one.
// Findings are crashes, sanitizer reports, leaks, hangs, runaway memory, and
// an image larger than the bounds of glm.h or whose buffer is shorter than
// its size says (every pixel byte is read).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "libraries/glm/glm_internal.h"

namespace {

struct Mapping {
    void* base;
    size_t length;
};
std::unordered_map<const void*, Mapping>* mappings = nullptr;
size_t pageSize = 4096;

void* guardedAlloc(size_t size) {
    const size_t rounded = (size + 15) / 16 * 16;
    const size_t usable = (rounded + pageSize - 1) / pageSize * pageSize;
    const size_t length = usable + pageSize;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    unsigned char* guard = static_cast<unsigned char*>(base) + usable;
    if (mprotect(guard, pageSize, PROT_NONE) != 0) std::abort();
    void* block = guard - rounded;
    (*mappings)[block] = Mapping{base, length};
    return block;
}

void guardedFree(void* block) {
    if (block == nullptr) return;
    const auto found = mappings->find(block);
    if (found == mappings->end()) {
        // Allocated before the harness took over DevIL's allocator.
        std::free(block);
        return;
    }
    munmap(found->second.base, found->second.length);
    mappings->erase(found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mappings = new std::unordered_map<const void*, Mapping>();
    __glmSetDevILMemory(guardedAlloc, guardedFree);
    return 0;
}

// DevIL keeps a few blocks for its lifetime (its image table); a block lost
// on every load would pass this many within a few dozen runs.
constexpr size_t kKeptBlocks = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both pixel types the loader asks for, chosen by the input itself.
    const bool alpha = size % 2 == 1;
    int width = -1;
    int height = -1;
    int type = 0;
    unsigned char* pixels =
        __glmDecodeImage(data, size, alpha, GLM_MAX_IMAGE_SIDE, &width, &height, &type);
    if (mappings->size() > kKeptBlocks) {
        std::fprintf(stderr, "image_fuzz: DevIL keeps %zu blocks\n", mappings->size());
        std::abort();
    }
    if (pixels == nullptr) return 0;
    if (width <= 0 || height <= 0 || width > GLM_MAX_IMAGE_SIDE || height > GLM_MAX_IMAGE_SIDE ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > GLM_MAX_IMAGE_PIXELS ||
        (type != 0x1907 && type != 0x1908)) {  // GL_RGB, GL_RGBA
        std::fprintf(stderr, "image_fuzz: image accepted as %d x %d of type 0x%x\n", width, height,
                     static_cast<unsigned>(type));
        std::abort();
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                         (type == 0x1908 ? 4 : 3);
    volatile unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = sum + pixels[i];
    std::free(pixels);
    return 0;
}
