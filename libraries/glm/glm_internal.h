/* SPDX-License-Identifier: MIT */
/*
 * glm_internal.h — routines shared by the parts of the model library, and the
 * hooks that tests and fuzzers use. Not part of the public interface.
 */
#ifndef GLM_GLM_INTERNAL_H
#define GLM_GLM_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "libraries/glm/glm.h"

#if defined(__GNUC__)
#define GLM_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define GLM_PRINTF(fmt, args)
#endif

/* The core internals the GL part calls. When both parts are shared objects
 * the core exports these beside glm.h's functions and nothing else: names
 * with the reserved __glm prefix, which no program may define. */
#if defined(__GNUC__)
#define GLM_GL_PART_USES __attribute__((visibility("default")))
#else
#define GLM_GL_PART_USES
#endif

/* Copy of s including the terminator; null when memory runs out. */
char* __glmStrdup(const char* s);

/* Copy of s without leading and trailing blanks (space, tab, LF, CR); null
 * for an empty or all-blank string. */
char* __glmStrStrip(const char* s);

/* Directory part of path through its last '/', or "" without one. */
char* __glmDirName(const char* path);

/* The group named exactly name, or null. */
GlmGroup* __glmFindGroup(GlmModel* model, const char* name);

/* The group named name, created at the head of the list when there is none. */
GlmGroup* __glmAddGroup(GlmModel* model, const char* name);

/* A new group named name at the head of the list, without looking for an
 * existing one (the reader keeps its own index of names). */
GlmGroup* __glmNewGroup(GlmModel* model, const char* name);

/* "GLM: Warning: " + text + line end on standard error, or to this thread's
 * sink; returns. */
GLM_GL_PART_USES void __glmWarning(const char* format, ...) GLM_PRINTF(1, 2);

/* "GLM: Fatal Error: " + text + line end on standard error; exit status 1
 * (or the fatal handler); to this thread's sink when it has one. */
[[noreturn]] GLM_GL_PART_USES void __glmFatalError(const char* format, ...) GLM_PRINTF(1, 2);

/* Text + line end on standard error, without a prefix (the texture loader's
 * note of a file it cannot open); a warning to this thread's sink. */
GLM_GL_PART_USES void __glmMessage(const char* format, ...) GLM_PRINTF(1, 2);

/* Where this thread's warnings and fatal errors go instead of standard error
 * (and instead of the fatal handler) while a sink is set: a load that
 * reports its messages as values sets one for its duration, and the reader's
 * helper threads set one that makes them give up. Each gets the message's
 * text without its prefix, cut to GLM_MESSAGE_TEXT_LIMIT - 1 characters.
 * fatal must not return: it throws, and the one who set the sink catches.
 * Misuse and assertion failures still abort. */
constexpr size_t GLM_MESSAGE_TEXT_LIMIT = 1024;
struct GlmMessageSink {
    void (*warning)(void* context, const char* text);
    void (*fatal)(void* context, const char* text);
    void* context;
};

/* Sets the calling thread's sink (null: standard error again) and returns
 * the one it replaces. */
const GlmMessageSink* __glmSetMessageSink(const GlmMessageSink* sink);

/* "GLM: Fatal API Usage: " + text + line end on standard error; abort. */
[[noreturn]] void __glmFatalUsage(const char* format, ...) GLM_PRINTF(1, 2);

/* Reports every pending GL error as a warning. Part of the GL part. */
void __glmReportErrors(void);

/* malloc/calloc/realloc that end the process through __glmFatalError when
 * memory runs out, so that a hostile count never leads to a null write. */
void* __glmMalloc(size_t size);
void* __glmCalloc(size_t count, size_t size);
void* __glmRealloc(void* pointer, size_t size);

/* Asks for huge pages behind a large malloc'd array (4 MB and more): filling
 * it then costs a page fault per 2 MB instead of per 4 KB. */
void __glmAdviseHugePages(void* data, size_t bytes);

/* Warning texts of one caller's mode corrections, one per check. */
struct GlmModeWarnings {
    const char* flatWithoutFacetNormals;
    const char* smoothWithoutNormals;
    const char* textureWithoutTexcoords;
    const char* flatAndSmooth;       /* flat dropped, smooth kept */
    const char* colorWithoutMaterials;
    const char* materialWithoutMaterials;
    const char* colorAndMaterial;    /* color dropped, material kept */
};

/* The mode with the flags the model cannot serve dropped, in this order and
 * each with its warning: flat without facet normals, smooth without normals,
 * texture without texture coordinates, flat while smooth is still set, color
 * without materials, material without materials, color while material is
 * still set. "Without" means a null array; counts are not looked at. Other
 * bits pass through. Used by glmDraw and glmWriteOBJ. */
GLM_GL_PART_USES int __glmCorrectMode(const GlmModel* model, int mode,
                                      const GlmModeWarnings& warnings);

/* Scales the 3-vector v to unit length in place. */
void __glmNormalize(float* v);

/* Facet normal storage for every triangle, entry 0 zeroed (old normals released). */
void __glmAllocateFacetNormals(GlmModel* model);

/* Computes triangle i's facet normal into facet normal i + 1 and sets its
 * findex; its vertex indices must lie within the vertex array. */
void __glmFacetNormal(GlmModel* model, uint32_t i);

/* Parses a binary PPM ("P6") image held in memory. Returns a malloc'd buffer
 * of width * height RGB pixels in file row order, or null when the header is
 * not a P6 header, a size is zero, negative or beyond the image bounds of
 * glm.h, or the data is shorter than the header announces. */
unsigned char* __glmParsePPM(const unsigned char* data, size_t size, int* width, int* height);

/* Reads a regular file of at most GLM_MAX_IMAGE_FILE_BYTES whole, without
 * blocking on a FIFO or device. Returns a malloc'd buffer, or null with a
 * static text in *problem; *openFailed tells that the file could not be
 * opened (the text is then the system's). */
GLM_GL_PART_USES unsigned char* __glmReadImageFile(const char* filename, size_t* size,
                                                   const char** problem, bool* openFailed);

/* The formats the header check recognises. */
enum GlmImageFormat : unsigned {
    GLM_IMAGE_REFUSED = 0,
    GLM_IMAGE_PNG,
    GLM_IMAGE_JPEG,
    GLM_IMAGE_BMP,
    GLM_IMAGE_PNM,
    GLM_IMAGE_TGA,
};

/* Checks an image header held in memory, with sides up to maxSide; returns
 * the format to decode it as, or GLM_IMAGE_REFUSED (*info says why). */
GLM_GL_PART_USES unsigned __glmCheckImageData(const unsigned char* data, size_t size,
                                              int maxSide, GlmImageInfo* info);

/* Decodes image bytes that pass the check through DevIL (origin at the lower
 * left, 8-bit RGBA or RGB); null when the check or DevIL refuses them. */
unsigned char* __glmDecodeDevIL(const unsigned char* data, size_t size, bool alpha, int maxSide,
                                int* width, int* height, int* type);

/* Image bytes to pixels, everything glmLoadTexture does but the upload: DevIL
 * on checked bytes, then the built-in binary PPM reader. A malloc'd buffer of
 * width * height pixels of *type (GL_RGB or GL_RGBA), or null. */
unsigned char* __glmDecodeImage(const unsigned char* data, size_t size, bool alpha, int maxSide,
                                int* width, int* height, int* type);

/* Hooks for tests and fuzzers. */

/* The former name of glmSetFatalHandler (see glm.h), kept for tests and fuzzers. */
inline void __glmSetFatalHandler(GlmFatalHandler handler) { glmSetFatalHandler(handler); }

/* The texture loader the material library reader calls (glmLoadTexture's
 * signature), and what releases a texture it created (glmDelete). */
typedef unsigned int (*GlmTextureLoader)(const char* filename, bool alpha, bool repeat,
                                         bool filtering, bool mipmaps, float* texcoordwidth,
                                         float* texcoordheight);
typedef void (*GlmTextureReleaser)(unsigned int id);

/* The GL part's static initializer registers glmLoadTexture and a releaser
 * that deletes the GL texture; without the GL part both stay null and the
 * reader keeps texture names without loading anything. */
GLM_GL_PART_USES void __glmRegisterTextureFunctions(GlmTextureLoader loader,
                                                   GlmTextureReleaser releaser);

/* Replaces the registered loader inside the material library reader; null
 * restores it (or none, without the GL part). */
void __glmSetTextureLoader(GlmTextureLoader loader);

/* The loader in effect: a test's replacement, the registered one, or null. */
GlmTextureLoader __glmTextureLoader(void);

/* Allocator behind DevIL's (blocks aligned to 16 bytes); the image fuzzer
 * puts a guard page behind every block. Null restores posix_memalign/free. */
typedef void* (*GlmAllocHook)(size_t size);
typedef void (*GlmFreeHook)(void* block);
void __glmSetDevILMemory(GlmAllocHook alloc, GlmFreeHook release);

/* Files of at least this many bytes are read in two halves on two threads
 * (default 4 MB); tests lower it to cover the split on small files and raise
 * it to read everything on one thread. */
void __glmSetReaderSplitThreshold(size_t bytes);

/* The reader reads files in pieces of this many bytes (default 256 KB),
 * each cut at a command boundary; tests shrink it to move the boundaries
 * through small files. 0 restores the default. */
void __glmSetReaderPieceSize(size_t bytes);

/* Called with the path of every OBJ and MTL file the reader opens, after it
 * has taken the file's size and before it reads it, so that tests can change
 * the file at that moment. Null removes it. */
typedef void (*GlmReaderFileHook)(const char* path);
void __glmSetReaderFileHook(GlmReaderFileHook hook);

/* Replaces renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) for every rename
 * glmWriteOBJ makes (flags 0, or RENAME_EXCHANGE where a new material library
 * trades places with the old one); returns 0, or -1 with errno set, as the
 * system call does. Tests make a chosen rename fail. Null restores it. */
typedef int (*GlmRenameHook)(const char* from, const char* to, unsigned int flags);
void __glmSetWriterRename(GlmRenameHook hook);

#endif /* GLM_GLM_INTERNAL_H */
