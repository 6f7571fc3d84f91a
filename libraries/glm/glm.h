/* SPDX-License-Identifier: MIT */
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
 *                                                 // (files from elsewhere: glmLoadOBJ, below)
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
 * takes over) and "GLM: Fatal API Usage: " (the process aborts); glmLoadOBJ
 * hands the messages of a load to its caller instead.
 * A null model or an index outside the model's arrays is a programming error
 * and stops the program with an assertion diagnostic.
 *
 * Two libraries. The core, objmodel (CMake ObjModel::objmodel, pkg-config
 * objmodel), holds the records, the reader, normals, transforms, the weld,
 * the writer and the image header check; it links no GL, GLU or DevIL and
 * needs no GL context. The GL part, objmodel_gl (ObjModel::objmodel_gl,
 * pkg-config objmodel-gl), holds glmLoadTexture, glmReadDevIL, glmDraw and
 * glmList and links the core, GL, GLU and DevIL. The core reaches textures
 * only through a loader and a releaser that the GL part registers as the
 * program starts: a static initializer, which a shared object runs as it is
 * loaded, and which the link options the CMake target and the .pc file carry
 * keep in a program that calls nothing of the GL part (a static archive's
 * through --undefined of glmLoadTexture, a shared object by linking it
 * without --as-needed). Hence:
 *  - without the GL part, a material library's textures keep their names
 *    and are not loaded (id 0), without a warning;
 *  - with it, glmReadOBJ and glmLoadOBJ (unless told to skip textures)
 *    load each texture with glmLoadTexture, uploading it when a GL context
 *    is current and otherwise leaving it unloaded (id 0) with one warning
 *    per process, and glmDelete deletes the model's GL textures.
 * Drawing needs a current GL context.
 *
 * Threads. Different models may be read, changed, written and released on
 * different threads at once; a model belongs to one thread at a time.
 * Drawing and texture loading run on the thread that owns the GL context (a
 * context is current on one thread): glmDraw, glmList, glmLoadTexture and,
 * with the GL part linked, glmReadOBJ or glmLoadOBJ of a model that names
 * textures (elsewhere they are not loaded, as without a context; a load that
 * skips textures may run anywhere) and glmDelete of a
 * model with loaded textures. glmReadDevIL, which needs no context, may run
 * on several threads at once (see Threads under Images). The fatal handler
 * belongs to the thread that sets it (see glmSetFatalHandler).
 */
#ifndef GLM_GLM_H
#define GLM_GLM_H

#include <cstdint>

/* The version; the build reads these lines for the CMake package, the .pc
 * files and the shared objects' SONAME (the major version). */
#define OBJMODEL_VERSION_MAJOR 1
#define OBJMODEL_VERSION_MINOR 1
#define OBJMODEL_VERSION_PATCH 0
#define OBJMODEL_VERSION "1.1.0"

/* What follows is what a shared build exports; everything else is hidden. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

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
    char* name;    /* file name as first written after map_Kd, without the model's directory */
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
    GlmTexture* textures;    /* 0-based, in order of first naming; one per file (see glmReadOBJ) */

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
 * Textures: each file the material libraries name is loaded once, into one
 * record of the model's textures that every material naming it points to,
 * however the names spell it: "a.png", "./a.png", "x/../a.png", a symbolic
 * or hard link to it all reach one file (one device and inode, taken when
 * the name is first met), and the record keeps the first name met. A name
 * that reaches no file (a missing one, say) gets a record of its own, with
 * id 0, shared only by that same spelling.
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

/* Options of glmLoadOBJ; a null pointer or a value-initialised struct
 * ({}) gives the defaults. */
typedef struct GlmLoadOptions {       /* a null pointer or a value-initialised struct gives the defaults */
    bool strict;                       /* true: only what glmReadOBJ accepts; its fatal errors are returned */
    bool skip_textures;                /* true: texture names kept, no image file read, no GL call made */
    void (*warning)(void* user, const char* message);  /* each warning as "file:line: text"; null drops them */
    void* user;                        /* handed to warning */
} GlmLoadOptions;

/* Why glmLoadOBJ returned null. */
typedef struct GlmLoadError {
    char message[1024];                /* "file:line: text", or "file: text" when no line is to blame */
    int line;                          /* 1-based line of that file, 0 when none */
} GlmLoadError;

/* Returns the model, or null with *error filled (when error is not null).
 *
 * For files from anywhere: it reads the OBJ files that other readers read,
 * and reports instead of ending the program. It never writes to standard
 * output or error, never ends or aborts the process (running out of memory
 * included, on its helper threads too), needs no fatal handler (one that is
 * set is not called) and keeps nothing of a failed load. Any number of
 * threads may load at once, each its own file; a model is then the thread's
 * own to normalise, weld, write and delete.
 *
 * Messages. A warning goes to options->warning as "file:line: text" (the
 * line of the statement it is about, in the OBJ file or the material library
 * it names), or "file: text" when no line is to blame; without a callback it
 * is dropped. The callback runs on the calling thread and must return (not
 * throw). A failed load fills *error the same way: message and line. The
 * texture loader's messages (an image that cannot be read, no GL context)
 * are warnings as well, at the line of the library's map_Kd statement.
 * Lines end at LF, CR LF or a CR alone, and count from 1. A message quotes
 * at most 127 characters of a word or name from a file (the texture
 * loader's, the image's path) and is cut to 1023.
 *
 * The model has the layout and meaning of glmReadOBJ's (facet normals
 * computed, groups newest first with "default" last, a triangle's material
 * the usemtl in effect, textures shared by file name), and for every file
 * that glmReadOBJ reads right it is the same model. Polygons are fanned
 * around their first corner, (1 2 3 4 5) into (1 2 3) (1 3 4) (1 4 5), as
 * glmReadOBJ and the other fanning readers do: a convex polygon comes out
 * right, a concave one does not.
 *
 * With skip_textures, every texture is named in the model with id 0: no
 * image file is opened and no GL call made. Otherwise each texture goes
 * through the library's texture loader, as with glmReadOBJ.
 *
 * Default rules (strict false): what well-kept readers read.
 *  - Statements go by their whole word. "v", "vt", "vn", "f" (and the old
 *    "fo"), "g", "usemtl" and "mtllib" are read; everything else is skipped
 *    with one warning per word per file, at its first line (up to 16 words,
 *    then one warning that later ones pass silently): "o" (object names do
 *    not make groups; only "g" does, as with glmReadOBJ), "s", "l", "p",
 *    "vp", the free-form statements (cstype, deg, curv, surf, parm, ...),
 *    "usemap", "mg", "maplib", "bevel", "lod" and any unknown word.
 *  - Numbers are read as glmReadOBJ reads them (C-locale decimal,
 *    hexadecimal, inf, nan, whatever locale the program set; also the
 *    "1.#INF" and "1.#IND" of Microsoft's C library), and a number
 *    that is not one where one is required ("v abc 0 0", "f 1 2 x") is an
 *    error with its line, as is any text after a statement on its line
 *    other than a comment. "v" and "vn" need three numbers, "vt" one; more
 *    numbers (a vertex's w, or its colour "v x y z r g b") are passed over.
 *  - Face corners are v, v/t, v//n or v/t/n, each read in its own form. A
 *    negative index counts back from the last entry read so far (-1 is the
 *    last), in every form. An index 0, one that counts back past the first
 *    entry, or one past the last entry of the file is an error with the
 *    face's line. A face with fewer than three corners is skipped with a
 *    warning (once per file).
 *  - A backslash at the end of a line continues the statement on the next
 *    line (not on comment lines); a CR alone ends a line, as in old
 *    Macintosh files. As with glmReadOBJ, the numbers of a statement may
 *    also go on over lines that begin with a number.
 *  - A material library that cannot be read (missing, unreadable, UTF-16)
 *    is a warning, and its materials are missing: a usemtl naming one is
 *    warned about (once per name) and its faces take the default material.
 *    An mtllib line of several names reads the one glmReadOBJ reads (the
 *    second), or when that cannot be read the first of the others that can;
 *    a blank in a name is written "\ ". A later mtllib replaces the
 *    material table, and a library named again is not read again.
 *  - In a material library, Ka, Kd, Ks, Ns, d, illum and map_Kd are read as
 *    glmReadMTL reads them; anything else (Ke, Ni, Tr, other maps, illum
 *    other than 2, "spectral" and "xyz" colours, "d -halo") is skipped with
 *    one warning per word per file; a number that is not one is an error.
 * Apart from these rules the model is glmReadOBJ's: what glmReadOBJ reads
 * otherwise (a negative index as no index, an out-of-range texture
 * coordinate kept, a missing number as 0, a corner's missing numbers taken
 * from the corner before it, two statements on one line, keywords by their
 * first letters) is read here as the rules say or refused with its line.
 *
 * Strict rules (strict true): glmReadOBJ's and glmReadMTL's rules exactly,
 * giving glmReadOBJ's model, with each of its fatal errors returned (its
 * text, at the line of the statement that brought it; an index out of
 * bounds at the line of the face that made the triangle) and its warnings
 * given to the callback, each with its line. A library named again is not
 * read again, as with glmReadOBJ.
 *
 * Speed and memory are glmReadOBJ's: the same reading in pieces, in two
 * halves on two threads for large files. */
GlmModel* glmLoadOBJ(const char* filename, const GlmLoadOptions* options, GlmLoadError* error);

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
 * warning.
 *
 * The text reads back as the model: one read from a file and written with
 * all it holds (MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL, or MODE_FLAT in
 * place of MODE_SMOOTH when it has no normals) comes back from glmReadOBJ
 * with the same vertices, normals and texture coordinates bit for bit, the
 * same triangles in the same order, the same groups in the same order with
 * the same names and triangles, and the same materials; written again, it
 * gives the same text. To that end:
 *  - Numbers are written in the shortest form that reads back to the same
 *    float ("0.1", "1e-07", "-0", "inf", "nan"; a NaN's payload as
 *    "nan(0x12)"), the same whatever the caller's locale: a host program's
 *    decimal comma never reaches the file.
 *  - A face has texture coordinates, and normals, at all three corners or at
 *    none: "v/t/n", "v/t", "v//n" or "v", never -1. An index outside the
 *    model's arrays (which draws nothing) is written as none; a triangle
 *    with texture coordinates or normals at some corners only is written
 *    without them, with a warning (the reader takes the first corner's form
 *    for all three).
 *  - MODE_FLAT writes the facet normals that are numbers, numbered anew; a
 *    triangle whose facet normal is not a number (a degenerate one) gets none.
 *  - Faces go in the order of the model's triangles, with a g line where the
 *    group changes, and every group is named where the reader must create it
 *    to list the groups in the model's order. The reader's own first group,
 *    "default", takes the faces before any g line. A group name that starts
 *    with a blank follows "g" directly, as the reader keeps it; any other
 *    gets a blank before it (and comes back with it).
 *  - When the model has materials, usemtl lines, in every mode, give each
 *    face its material ("default" included) and each group its own.
 *  - The MTL file holds each material's Ka, Kd, Ks, Ns (the exponent the
 *    reader scales back to the same shininess), d and map_Kd; material 0
 *    ("default") has no newmtl line but comes first, where the reader gives
 *    it the lines before any newmtl.
 * A name with a line end in it, or a material naming a texture outside the
 * model's, is misuse and aborts before any file is made.
 *
 * Each file is written under a temporary name in its target's directory and
 * renamed into place once both are complete, so a failed write leaves
 * existing files as they were and no new ones. The two files are replaced
 * as a pair: the library takes its place first (where the file system can,
 * trading places with the old one in one step), and should the OBJ file then
 * fail to take its own, the old library is put back (a new one removed);
 * should even that fail, the message names where the old library is kept.
 * A file that could not be replaced whole is refused before anything is
 * written: one the writer may not write, or one owned by another user in a
 * folder with the sticky bit (unless the writer owns the folder or is root).
 * A symbolic link is kept and the file it leads to replaced, keeping that
 * file's mode; a new file gets fopen's mode. A device or pipe is written
 * straight and gets no library beside it. A file or directory the writer may
 * not write, or a write error, ends the process with status 1. A library
 * name is refused with a warning (no MTL file and no mtllib line) when it
 * would leave the OBJ file's directory (absolute, or with a ".." part), holds
 * a blank (an mtllib line names one word), or leads to the OBJ file itself,
 * to the library the model was read from (the written library keeps only
 * what the model holds of it), or to something other than a regular file.
 * Messages quote the library name to its first 127 characters, as the reader
 * quotes a name (the name of the old library kept aside is quoted whole). */
void glmWriteOBJ(GlmModel* model, const char* filename, int mode);

/* Images. A texture file is read whole into memory (only regular files: a
 * FIFO or a device is refused without blocking), its header is checked, and
 * DevIL decodes those same bytes; DevIL never sees a file whose header was not
 * checked.
 *
 * Accepted formats, recognised by their contents whatever the file name:
 * PNG (every standard colour type and depth; an indexed image needs a palette
 * entry for every index, and transparency for no more entries than that; the
 * image data may inflate to its rows and no more, the compressed text and
 * colour-profile chunks to 1 MB together), JPEG (baseline or progressive
 * Huffman, 8-bit, 1 or 3 components, at most 100 scans), BMP (Windows header,
 * bottom-up, uncompressed, 1/4/8/24/32 bits, every pixel indexing an entry the
 * colours-used count covers), TGA (uncompressed colour-mapped with 8-bit
 * indices into a map of 24 or 32-bit entries from index 0, true-colour or
 * grey) and PNM (P1 to P6, maximum value up to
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
 * small the file; files at most GLM_MAX_IMAGE_FILE_BYTES.
 *
 * Threads: DevIL keeps one state for the whole process (the bound image, the
 * last error, its settings, its memory functions), so the library lets one
 * image through DevIL at a time: every DevIL call it makes, in glmReadDevIL
 * and in the decoding inside glmLoadTexture and glmReadOBJ, holds one lock of
 * the library's. glmReadDevIL may therefore be called on several threads at
 * once (glmCheckImage uses no DevIL); their images decode one after another.
 * A program that calls DevIL itself must not do so while another thread is
 * inside one of these calls, and finds DevIL's memory functions set to the
 * library's (ilSetMemory) once the library has loaded an image. */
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
 * from <file>!" when the file cannot be loaded, after a line "<file>: <the
 * system's reason>" when it cannot be opened; both quote the file name to its
 * first 259 characters, as a texture-map line is quoted. The texture-coordinate
 * extents are written to texcoordwidth and texcoordheight. Without a current GL
 * context, or with one older than GL 1.1 (which has no texture objects),
 * nothing is read or uploaded and no GL call is made past glGetString: it
 * returns 0, warning once per process. */
unsigned int glmLoadTexture(const char* filename, bool alpha, bool repeat, bool filtering,
                            bool mipmaps, float* texcoordwidth, float* texcoordheight);

/* Loads an image that passes the header check through DevIL, with its origin
 * at the lower left, as 8-bit RGBA (alpha) or RGB; returns a malloc'd pixel
 * buffer, or null when the check or DevIL refuses it. The GL pixel type goes
 * to *type. Needs no GL context. */
unsigned char* glmReadDevIL(const char* filename, bool alpha, int* width, int* height, int* type);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif /* GLM_GLM_H */
