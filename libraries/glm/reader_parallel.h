/* SPDX-License-Identifier: MIT */
/*
 * reader_parallel.h — the whole OBJ file read into a reading, a large file in
 * two halves on two threads.
 */
#ifndef GLM_READER_PARALLEL_H
#define GLM_READER_PARALLEL_H

#include <cstddef>

#include "libraries/glm/reader_input.h"
#include "libraries/glm/reader_obj.h"

namespace glm_reader {

// Files of at least this many bytes are split (test hook, glm_internal.h).
extern size_t splitThreshold;

// Reads the whole OBJ file into a reading that owns the model, a large file
// in two halves on two threads (reader_parallel.cpp).
void readObjFile(ObjReading& reading, const InputFile& file);

// The offset of the face statement that made the model's triangle
// `triangle`, read again from the file by the same rules (only for a
// message: it costs a reading of the file up to there), or
// ObjReading::NO_OFFSET when it is not found.
uint64_t locateFace(const InputFile& file, GlmModel* model, bool lenient, uint64_t triangle);

}  // namespace glm_reader

#endif /* GLM_READER_PARALLEL_H */
