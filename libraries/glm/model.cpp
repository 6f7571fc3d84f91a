// SPDX-License-Identifier: MIT
// Model records: strings, groups, messages, hooks and releasing a model.
//
// Nothing here calls GL: textures are loaded and released through the
// functions the GL part (texture.cpp) registers when it is linked in.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/glm_internal.h"

namespace {

// Per thread: a handler that throws can only be caught on the thread that
// set it; anywhere else (the reader's helper threads) unwinding would end in
// std::terminate, so there a fatal error exits as without a handler.
thread_local GlmFatalHandler fatalHandler = nullptr;
// A load that reports its messages as values takes this thread's messages
// while it runs; a global would mix the messages of two threads' loads.
thread_local const GlmMessageSink* messageSink = nullptr;

// Set by the GL part's static initializer, before main or as its shared
// object is loaded, and read by every reader thread afterwards. Atomics with
// constant initialization: set before any dynamic initializer runs, whatever
// the order the objects are initialized in.
std::atomic<GlmTextureLoader> registeredLoader{nullptr};
std::atomic<GlmTextureReleaser> registeredReleaser{nullptr};
// A test's stand-in for the registered loader, or null.
std::atomic<GlmTextureLoader> loaderOverride{nullptr};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void vmessage(const char* prefix, const char* format, va_list args) {
    std::fputs(prefix, stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// This thread's sink, with the message's text formatted for it into a
// buffer of the caller's (cut at its end, so that running out of memory can
// still be reported); null, and the text untouched, when it has none.
const GlmMessageSink* formatForSink(char (&text)[GLM_MESSAGE_TEXT_LIMIT], const char* format, va_list args) {
    if (messageSink == nullptr) return nullptr;
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    return messageSink;
}

}  // namespace

char* __glmStrdup(const char* s) {
    const size_t length = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, s, length);
    return copy;
}

char* __glmStrStrip(const char* s) {
    const char* begin = s;
    while (*begin != '\0' && isBlank(*begin)) ++begin;
    if (*begin == '\0') return nullptr;
    const char* end = begin + std::strlen(begin);
    while (end > begin && isBlank(end[-1])) --end;
    const size_t length = static_cast<size_t>(end - begin);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

char* __glmDirName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
    char* dir = static_cast<char*>(__glmMalloc(length + 1));
    std::memcpy(dir, path, length);
    dir[length] = '\0';
    return dir;
}

GlmGroup* __glmFindGroup(GlmModel* model, const char* name) {
    assert(model);
    for (GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        if (std::strcmp(name, group->name) == 0) return group;
    }
    return nullptr;
}

GlmGroup* __glmAddGroup(GlmModel* model, const char* name) {
    assert(model);
    GlmGroup* group = __glmFindGroup(model, name);
    return group != nullptr ? group : __glmNewGroup(model, name);
}

GlmGroup* __glmNewGroup(GlmModel* model, const char* name) {
    GlmGroup* group = static_cast<GlmGroup*>(__glmCalloc(1, sizeof(GlmGroup)));
    group->name = __glmStrdup(name);
    if (group->name == nullptr) __glmFatalError("out of memory");
    group->next = model->groups;
    model->groups = group;
    model->numgroups++;
    return group;
}

void glmDelete(GlmModel* model) {
    assert(model);
    std::free(model->pathname);
    std::free(model->mtllibname);
    std::free(model->vertices);
    std::free(model->normals);
    std::free(model->texcoords);
    std::free(model->facetnorms);
    std::free(model->triangles);
    if (model->materials != nullptr) {
        for (uint32_t i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
        std::free(model->materials);
    }
    if (model->textures != nullptr) {
        // Only the GL part creates textures; without it every id is 0. One
        // that failed to load has id 0 too and is not released.
        const GlmTextureReleaser release = registeredReleaser.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < model->numtextures; ++i) {
            std::free(model->textures[i].name);
            const unsigned int id = model->textures[i].id;
            if (id != 0 && release != nullptr) release(id);
        }
        std::free(model->textures);
    }
    while (model->groups != nullptr) {
        GlmGroup* group = model->groups;
        model->groups = group->next;
        std::free(group->name);
        std::free(group->triangles);
        std::free(group);
    }
    std::free(model);
}

void __glmWarning(const char* format, ...) {
    char text[GLM_MESSAGE_TEXT_LIMIT];
    va_list args;
    va_start(args, format);
    const GlmMessageSink* sink = formatForSink(text, format, args);
    if (sink == nullptr) vmessage("GLM: Warning: ", format, args);
    va_end(args);
    if (sink != nullptr) sink->warning(sink->context, text);
}

void __glmMessage(const char* format, ...) {
    char text[GLM_MESSAGE_TEXT_LIMIT];
    va_list args;
    va_start(args, format);
    const GlmMessageSink* sink = formatForSink(text, format, args);
    if (sink == nullptr) vmessage("", format, args);
    va_end(args);
    if (sink != nullptr) sink->warning(sink->context, text);
}

void __glmFatalError(const char* format, ...) {
    char text[GLM_MESSAGE_TEXT_LIMIT];
    va_list args;
    va_start(args, format);
    const GlmMessageSink* sink = formatForSink(text, format, args);
    if (sink == nullptr) vmessage("GLM: Fatal Error: ", format, args);
    va_end(args);
    if (sink != nullptr) {
        sink->fatal(sink->context, text);
        // A sink's fatal call throws; one that returns ends the process as
        // a handler that returns does.
        std::exit(1);
    }
    if (fatalHandler != nullptr) fatalHandler();
    std::exit(1);
}

const GlmMessageSink* __glmSetMessageSink(const GlmMessageSink* sink) {
    const GlmMessageSink* previous = messageSink;
    messageSink = sink;
    return previous;
}

void __glmFatalUsage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage("GLM: Fatal API Usage: ", format, args);
    va_end(args);
    std::abort();
}

void* __glmMalloc(size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) __glmFatalError("out of memory (%zu bytes)", size);
    return pointer;
}

void* __glmCalloc(size_t count, size_t size) {
    void* pointer = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (pointer == nullptr) __glmFatalError("out of memory (%zu x %zu bytes)", count, size);
    return pointer;
}

void* __glmRealloc(void* pointer, size_t size) {
    void* grown = std::realloc(pointer, size == 0 ? 1 : size);
    if (grown == nullptr) __glmFatalError("out of memory (%zu bytes)", size);
    return grown;
}

GlmFatalHandler glmSetFatalHandler(GlmFatalHandler handler) {
    const GlmFatalHandler previous = fatalHandler;
    fatalHandler = handler;
    return previous;
}

void __glmAdviseHugePages(void* data, size_t bytes) {
    // The advice covers every page of the allocation, so that its mapping
    // stays one piece that the allocator can still move with mremap when the
    // array grows; small arrays are left alone.
    if (bytes < (size_t(4) << 20)) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void __glmRegisterTextureFunctions(GlmTextureLoader loader, GlmTextureReleaser releaser) {
    registeredLoader.store(loader, std::memory_order_release);
    registeredReleaser.store(releaser, std::memory_order_release);
}

void __glmSetTextureLoader(GlmTextureLoader loader) {
    loaderOverride.store(loader, std::memory_order_release);
}

GlmTextureLoader __glmTextureLoader(void) {
    const GlmTextureLoader loader = loaderOverride.load(std::memory_order_acquire);
    return loader != nullptr ? loader : registeredLoader.load(std::memory_order_acquire);
}
