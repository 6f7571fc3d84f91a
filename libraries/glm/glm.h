/*
 * glm.h — a small library for Wavefront OBJ models.
 *
 * It reads an OBJ file with its MTL material library and texture images into
 * one GlmModel, computes facet and crease-angle vertex normals, transforms the
 * geometry (measure, unitize, scale, reverse winding, generated texture
 * coordinates, weld), draws the model with OpenGL 1.1 immediate-mode calls or
 * into a display list, and writes it back as OBJ and MTL text.
 *
 * Usage:
 *
 *     #include <objmodel/glm.h>                   // installed; "libraries/glm/glm.h" in this tree
 *
 *     GlmModel* model = glmReadOBJ("room.obj");   // exits with status 1 on a malformed file
 *     glmUnitize(model);                          // fit into the cube -1..1
 *     glmVertexNormals(model, 90.0f, false);      // smooth normals, creases above 90 degrees
 *     GLuint list = glmList(model, MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
 *     ...                                          // glCallList(list) every frame
 *     glmWriteOBJ(model, "out/room.obj", MODE_SMOOTH | MODE_MATERIAL);
 *     glmDelete(model);
 *
 * Conventions. Vertex, normal, texture-coordinate and facet-normal indices are
 * 1-based, as in the OBJ file, and entry 0 of those arrays holds no data;
 * triangle, material, group and texture indices are 0-based. An index that may
 * be empty holds GLM_NO_INDEX (all ones, -1 read as signed).
 *
 * Messages go to standard error behind a fixed prefix: "GLM: Warning: " (work
 * goes on), "GLM: Fatal Error: " (malformed input or an unwritable file: the
 * process ends with status 1, unless a handler set with glmSetFatalHandler
 * takes over) and "GLM: Fatal API Usage: " (the process aborts).
 * A null model or an index outside the model's arrays is a programming error
 * and stops the program with an assertion diagnostic.
 *
 * The records, the reader, normals, transforms and the writer need no GL
 * context: a material library that names textures creates GL textures when a
 * context is current, and otherwise leaves them unloaded (id 0) with one
 * warning per process. Drawing needs a current GL context. Everything runs on
 * the thread that owns that context.
 */
#ifndef GLM_GLM_H
#define GLM_GLM_H

#include <cstdint>

/* An empty index field (no normal, no texture coordinate, no facet normal). */
constexpr uint32_t GLM_NO_INDEX = 0xFFFFFFFFu;

/* Drawing and writing modes: a set of flags. Other bits are ignored. */
enum {
    MODE_NONE = 0,      /* vertices only */
    MODE_FLAT = 1,      /* one facet normal per triangle */
    MODE_SMOOTH = 2,    /* one vertex normal per corner */
    MODE_TEXTURE = 4,   /* texture coordinates and the materials' diffuse textures */
    MODE_COLOR = 8,     /* diffuse colour as the current colour (colour material) */
    MODE_MATERIAL = 16  /* GL material: ambient, diffuse, specular, shininess */
};

typedef struct GlmMaterial {
    char* name;           /* name from its newmtl line; "default" for entry 0 */
    float diffuse[4];     /* RGBA; alpha is the opacity (MTL "d"), below 1 draws translucent */
    float ambient[4];     /* RGBA */
    float specular[4];    /* RGBA */
    float shininess;      /* GL specular exponent: MTL Ns / 100 * 128; default 65 */
    int map_diffuse;      /* 0-based index into textures, or -1 for none */
} GlmMaterial;

typedef struct GlmTriangle {
    uint32_t vindices[3]; /* vertex index of corners 0..2, 1-based */
    uint32_t nindices[3]; /* normal index of each corner, 1-based, or GLM_NO_INDEX */
    uint32_t tindices[3]; /* texture-coordinate index of each corner, 1-based, or GLM_NO_INDEX */
    uint32_t findex;      /* facet-normal index, 1-based, or GLM_NO_INDEX until computed */
    uint32_t material;    /* 0-based index into materials in effect when the face was read */
} GlmTriangle;

typedef struct GlmGroup {
    char* name;             /* name as written after "g", keeping the blank before it; "default" first */
    uint32_t numtriangles;  /* entries in triangles */
    uint32_t* triangles;    /* 0-based indices into the model's triangles, in file order */
    uint32_t material;      /* 0-based index into materials: first non-default material met */
    struct GlmGroup* next;  /* next group in the list, or null */
} GlmGroup;

typedef struct GlmTexture {
    char* name;    /* file name as written after map_Kd, without the model's directory */
    uint32_t id;   /* GL texture name; 0 when loading failed */
    float width;   /* factor applied to s when drawing; 1 on GL_TEXTURE_2D */
    float height;  /* factor applied to t when drawing; 1 on GL_TEXTURE_2D */
} GlmTexture;

typedef struct GlmModel {
    char* pathname;          /* path of the OBJ file; its directory is the base of MTL and textures */
    char* mtllibname;        /* material library as named by mtllib, or null */

    uint32_t numvertices;    /* number of vertices */
    float* vertices;         /* 3 * (numvertices + 1) floats; vertex k at 3k..3k+2, k from 1 */

    uint32_t numnormals;     /* number of vertex normals */
    float* normals;          /* 3 * (numnormals + 1) floats, or null */

    uint32_t numtexcoords;   /* number of texture coordinates */
    float* texcoords;        /* 2 * (numtexcoords + 1) floats (u, v), or null */

    uint32_t numfacetnorms;  /* number of facet normals (equals numtriangles after reading) */
    float* facetnorms;       /* 3 * (numfacetnorms + 1) floats, or null */

    uint32_t numtriangles;   /* number of triangles */
    GlmTriangle* triangles;  /* numtriangles records, 0-based, in file order */

    uint32_t nummaterials;   /* number of materials including "default"; 0 without a library */
    GlmMaterial* materials;  /* 0-based; entry 0 is "default"; null without a library */

    uint32_t numgroups;      /* number of groups in the list */
    GlmGroup* groups;        /* most recently created first; "default" is last */

    uint32_t numtextures;    /* number of textures */
    GlmTexture* textures;    /* 0-based, in order of first naming; shared by name */

    float position[3];       /* (0, 0, 0) after reading; the library never uses it */
} GlmModel;

/* Called after a fatal error's message instead of ending the process; see
 * glmSetFatalHandler. */
typedef void (*GlmFatalHandler)(void);

/* Lets the calling thread turn a fatal error (malformed or unreadable file,
 * unwritable output, memory exhausted) into an exception of its own; returns
 * the handler it replaces, and null restores the exit with status 1.
 * The library writes the "GLM: Fatal Error: " message, then calls the
 * handler, which must not return: it throws, and the caller catches around
 * the library call. A handler that returns ends the process with status 1
 * all the same. Do not longjmp out of it: that skips the library's clean-up
 * (undefined behaviour in C++; in practice the call's memory leaks).
 * As the exception leaves the library, glmReadOBJ releases the partly read
 * model with any GL textures it created and the text it read, glmWriteOBJ
 * removes its temporary files and leaves existing files as they were, and
 * glmLoadTexture has created no texture. The library keeps nothing of the
 * failed call and can be used again at once; other models are untouched.
 * Running out of memory is the exception: it may leak the call's working
 * memory and leave the model being changed partly updated (glmDelete it).
 * The handler belongs to the thread that sets it; a fatal error on a thread
 * without one still ends the process. The reader's helper threads never end
 * it: should memory run out there (or no thread be had), the calling thread
 * reads on alone. Misuse ("GLM: Fatal API Usage: ") and assertion failures
 * still abort. */
GlmFatalHandler glmSetFatalHandler(GlmFatalHandler handler);

/* Reads an OBJ file, its material library and textures; computes facet normals.
 * Prints "loading wavefront file object ..." on standard output. Never returns
 * null: a missing or malformed file ends the process with status 1 and a
 * "GLM: Fatal Error: " message; harmless unsupported commands only warn.
 * Only regular files are read: a directory, FIFO or device is refused at once
 * as a file that cannot be opened. Text is ASCII or UTF-8, after a byte-order
 * mark if there is one; UTF-16 and UTF-32 files are refused. A file is read up
 * to the size it had when it was opened, however it changes meanwhile.
 * Lines of any length are read whole; a word is cut to 127 characters where
 * it is parsed as a face corner, and text from a file to 127 characters (259
 * for a texture-map line) where a message quotes it. A texture-coordinate
 * index outside the file's texture coordinates is kept; drawing sends no
 * texture coordinate for it.
 * Memory: the file is never held whole but read in pieces of 256 KB, each
 * ending where a command begins (a stretch without one, such as a single long
 * line, is held whole), so a load needs the model's own arrays and a few
 * megabytes besides, whatever the file's size.
 * Threads: a file of 4 MB and more is counted and read in two halves on two
 * threads that write straight into the model's arrays, and a model of 262,144
 * triangles and more has its indices checked and its facet normals computed
 * on two threads; the calling thread waits for both, and the model and the
 * messages are those of one reading in order. */
GlmModel* glmReadOBJ(const char* filename);

/* Releases the model, everything it owns, and deletes its GL textures (the
 * context that created them must be current when the model has textures). */
void glmDelete(GlmModel* model);

/* Recomputes one unit facet normal per triangle and gives triangle i the
 * facet index i + 1. A degenerate triangle gets a not-a-number normal. */
void glmFacetNormals(GlmModel* model);

/* Computes vertex normals: around each vertex the facet normals within
 * `angle` degrees of a reference triangle are averaged, the others are kept
 * per triangle. With keep_existing false every corner gets a new normal; with
 * it true only corners without one. Needs current facet normals. Time and
 * memory grow linearly with the triangles: each vertex's corners are listed
 * side by side. */
void glmVertexNormals(GlmModel* model, float angle, bool keep_existing);

/* Writes the extent of each axis, |max| + |min|, into dimensions[0..2]
 * (zeros for a model without vertices). */
void glmDimensions(GlmModel* model, float* dimensions);

/* Centres the model and scales it so that its largest extent is 2; returns the
 * scale factor. A model without vertices, or whose vertices all lie at the
 * origin, is left unchanged and 1 is returned. */
float glmUnitize(GlmModel* model);

/* Multiplies every vertex coordinate by factor. */
void glmScale(GlmModel* model, float factor);

/* Reverses the corner order of every triangle and negates all normals. */
void glmReverseWinding(GlmModel* model);

/* Replaces the texture coordinates by a projection of the vertices onto the
 * x-z plane, one per vertex. */
void glmLinearTexture(GlmModel* model);

/* Replaces the texture coordinates by sphere-map coordinates of the vertex
 * normals, one per normal. Needs vertex normals. */
void glmSpheremapTexture(GlmModel* model);

/* Merges each vertex into the first earlier unique vertex whose coordinates
 * all differ from it by less than epsilon, and renumbers the triangles. Time
 * grows about linearly with the vertices, wherever the copies lie: vertices
 * are sorted by cell and each group of neighbouring cells is welded by
 * itself (vertices far from the origin, or in groups too large to compare
 * pairwise, through a hash of cells). */
void glmWeld(GlmModel* model, float epsilon);

/* Draws the model with immediate-mode GL calls: groups as independent
 * triangles, translucent materials in a second pass with additive blending.
 * A mode the model cannot serve is corrected with a warning. Shininess is sent
 * clamped to GL's range 0..128 (the model keeps its value). */
void glmDraw(GlmModel* model, int mode);

/* Records glmDraw(model, mode) in a new display list and returns its name;
 * 0 with a warning, drawing nothing, when GL has no list name to give. */
unsigned int glmList(GlmModel* model, int mode);

/* Writes the model as an OBJ file and, with MODE_MATERIAL and a library name,
 * its MTL file beside it; a mode the model cannot serve is corrected with a
 * warning. Each file is written under a temporary name in its target's
 * directory and renamed into place once both are complete, so a failed write
 * leaves existing files as they were and no new ones. A symbolic link is kept
 * and the file it leads to replaced, keeping that file's mode; a new file gets
 * fopen's mode. A device or pipe is written straight and gets no library
 * beside it. A file or directory the writer may not write, or a write error,
 * ends the process with status 1. A library name is refused with a warning
 * (no MTL file and no mtllib line) when it would leave the OBJ file's
 * directory (absolute, or with a ".." part), or leads to the OBJ file itself,
 * to the library the model was read from (the written library keeps no
 * opacity or texture), or to something other than a regular file. */
void glmWriteOBJ(GlmModel* model, const char* filename, int mode);

/* Images. A texture file is read whole into memory (only regular files: a
 * FIFO or a device is refused without blocking), its header is checked, and
 * DevIL decodes those same bytes; DevIL never sees a file whose header was not
 * checked.
 *
 * Accepted formats, recognised by their contents whatever the file name:
 * PNG (every standard colour type and depth; an indexed image needs a palette
 * entry for every index), JPEG (baseline or progressive Huffman, 8-bit, 1 or 3
 * components, at most 100 scans), BMP (Windows header, bottom-up,
 * uncompressed, 1/4/8/24/32 bits, full palette), TGA (uncompressed
 * colour-mapped, true-colour or grey) and PNM (P1 to P6, maximum value up to
 * 255, the plain header layout: magic alone on its line, numbers separated by
 * single spaces, comments on lines of their own); an uncompressed file must
 * hold every pixel its header announces. Everything else is refused, except
 * that a binary PPM ("P6") that DevIL does not take (a maximum value of 0 or
 * above 255, another header layout) is read by the built-in reader, within
 * the same size bound.
 *
 * Size bound: width and height at most GLM_MAX_IMAGE_SIDE and the GL's
 * largest texture size, at most GLM_MAX_IMAGE_PIXELS pixels (half as many for
 * 16-bit PNGs), so at most 64 MB of RGBA pixels per decoded image however
 * small the file; files at most GLM_MAX_IMAGE_FILE_BYTES. */
constexpr int GLM_MAX_IMAGE_SIDE = 16384;
constexpr uint64_t GLM_MAX_IMAGE_PIXELS = 4096u * 4096u;
constexpr uint64_t GLM_MAX_IMAGE_FILE_BYTES = 128u << 20;

/* What the header check makes of an image file. */
typedef struct GlmImageInfo {
    const char* format;   /* "PNG", "JPEG", "BMP", "TGA" or "PNM"; null when not recognised */
    int width;            /* pixels as the header announces them; 0 when unknown */
    int height;           /* pixels as the header announces them; 0 when unknown */
    const char* problem;  /* why the file is refused (static text), or null when it passes */
} GlmImageInfo;

/* Reads an image file's header (no GL, no DevIL) and describes it in *info;
 * true when glmLoadTexture would hand it to DevIL. */
bool glmCheckImage(const char* filename, GlmImageInfo* info);

/* Loads an image (see Images above) into a new GL texture and returns its
 * name; 0 with the warning "glmLoadTexture() failed: Unable to load texture
 * from <file>!" when the file cannot be loaded. The texture-coordinate extents
 * are written to texcoordwidth and texcoordheight. Without a current GL
 * context nothing is read or uploaded: it returns 0, warning once per process. */
unsigned int glmLoadTexture(const char* filename, bool alpha, bool repeat, bool filtering,
                            bool mipmaps, float* texcoordwidth, float* texcoordheight);

/* Loads an image that passes the header check through DevIL, with its origin
 * at the lower left, as 8-bit RGBA (alpha) or RGB; returns a malloc'd pixel
 * buffer, or null when the check or DevIL refuses it. The GL pixel type goes
 * to *type. Needs no GL context. */
unsigned char* glmReadDevIL(const char* filename, bool alpha, int* width, int* height, int* type);

#endif /* GLM_GLM_H */
