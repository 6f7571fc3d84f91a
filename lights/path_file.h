// path_file.h — the path file format: a count line, then a position, a
// direction and an up vector per key, one vector per line.
#ifndef LIGHTS_PATH_FILE_H
#define LIGHTS_PATH_FILE_H

#include <cstdint>
#include <vector>

#include "state/state.h"

// The keys a path file holds, in file order.
struct PathKeys {
    int32_t declaredPoints = 0;  // the count from the count line
    std::vector<Vec3> positions;   // first vector of each complete key
    std::vector<Vec3> directions;  // second vector
    std::vector<Vec3> ups;         // third vector; all three hold the same number, at most declaredPoints
};

enum class PathFileResult {
    Read,          // the keys are in PathKeys
    Unreadable,    // missing, unreadable, or not a regular file
    InvalidCount,  // the count line declares fewer than one point
    NoCountLine,   // only blank lines, or none
    ShortVector,   // a vector line with fewer than three numbers
};

// Reads a path file, printing the reader's progress and problems: "Parsing
// path file", "Created path of N points", "added N path points", or the
// message of the failure. Lines are read whole; blank lines are skipped; a
// key that the end of the file cuts short is dropped; keys beyond the
// declared count are ignored with a message; non-finite vectors are kept with
// a warning naming their line.
PathFileResult readPathFile(const char* filename, PathKeys* keys);

// Ends start-up after a failed path file, with status -1; after an unreadable
// file it waits first, so that the message can be read.
[[noreturn]] void endStartUpAfter(PathFileResult failure);

#endif  // LIGHTS_PATH_FILE_H
