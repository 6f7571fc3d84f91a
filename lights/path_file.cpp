// path_file.cpp — reading a path file into its keys.
#include "lights/path_file.h"

#include "state/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char UTF8_BOM[] = "\xEF\xBB\xBF";

const char* const SEPARATORS = " ,\n\t";

// Opens a path file for reading, or null. Only a regular file can be one: a
// FIFO would block the open until some writer appears, and a device such as
// /dev/zero never ends. Opening without blocking, then asking what it is,
// refuses both at once.
FILE* openRegularFile(const char* filename) {
    const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) close(fd);
    return file;
}

// strtod of the whole text truncated toward zero, saturated to the int range so
// that a count line such as 1e30 cannot overflow the conversion.
int32_t convertCount(const char* text) {
    const double value = std::strtod(text, nullptr);
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Double to the nearest float; values beyond the float range become infinities
// explicitly, since an out-of-range conversion is undefined in C++.
float toFloat(double value) {
    if (value > static_cast<double>(FLT_MAX)) return INFINITY;
    if (value < -static_cast<double>(FLT_MAX)) return -INFINITY;
    return static_cast<float>(value);
}

// Splits a vector line at the separator set; returns how many of the three
// coordinates it held (tokens after the third are ignored).
int readVector(char* line, Vec3& vector) {
    float values[3] = {0.0f, 0.0f, 0.0f};
    int found = 0;
    char* save = nullptr;
    for (char* token = strtok_r(line, SEPARATORS, &save); token != nullptr && found < 3;
         token = strtok_r(nullptr, SEPARATORS, &save)) {
        values[found++] = toFloat(std::strtod(token, nullptr));
    }
    vector = Vec3{values[0], values[1], values[2], {0.0f, 0.0f, 0.0f, 0.0f}};
    return found;
}

enum class ReaderState { Count, First, Second, Third };

}  // namespace

PathFileResult readPathFile(const char* filename, PathKeys* keys) {
    FILE* file = openRegularFile(filename);
    if (file == nullptr) {
        std::printf("Unable to read file \"%s\"\n", filename);
        return PathFileResult::Unreadable;
    }
    std::printf("Parsing path file \"%s\"\n", filename);

    PathKeys read;
    PathFileResult result = PathFileResult::Read;
    ReaderState state = ReaderState::Count;
    Vec3 key[3] = {};
    bool extraReported = false;
    int lineNumber = 0;
    // Lines are read whole, however long: a line cut into pieces would be
    // read as several vectors and shift every vector after it.
    char* line = nullptr;
    size_t room = 0;
    while (result == PathFileResult::Read && getline(&line, &room, file) != -1) {
        lineNumber++;
        // A NUL byte ends the line's text, as it would for any C string routine.
        size_t length = std::strlen(line);
        // A byte-order mark some editors put before UTF-8 text is no part of the count.
        if (lineNumber == 1 && std::strncmp(line, UTF8_BOM, 3) == 0) {
            std::memmove(line, line + 3, length - 2);
            length -= 3;
        }
        // CR LF files read like LF files: the carriage return is part of the line end.
        if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
            line[length - 2] = '\n';
            line[length - 1] = '\0';
            length--;
        }
        if (length < 2) continue;

        if (state == ReaderState::Count) {
            read.declaredPoints = convertCount(line);
            if (read.declaredPoints < 1) {
                std::printf("Invalid number of path positions, %d\n", read.declaredPoints);
                result = PathFileResult::InvalidCount;
                break;
            }
            std::printf("Created path of %d points\n", read.declaredPoints);
            state = ReaderState::First;
            continue;
        }
        const int slot = state == ReaderState::First ? 0 : state == ReaderState::Second ? 1 : 2;
        // A short line would silently shift every later key by one vector, so
        // it is refused rather than padded.
        if (readVector(line, key[slot]) < 3) {
            std::printf("Path file \"%s\", line %d: a vector needs three numbers\n", filename, lineNumber);
            result = PathFileResult::ShortVector;
            break;
        }
        // Kept as written, but a light or camera at a non-finite place draws
        // nothing, so the file's author hears of it.
        const Vec3& v = key[slot];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            std::printf("Path file \"%s\", line %d: warning: (%f, %f, %f) is not a finite vector\n", filename,
                        lineNumber, v.x, v.y, v.z);
        }
        if (state != ReaderState::Third) {
            state = state == ReaderState::First ? ReaderState::Second : ReaderState::Third;
            continue;
        }
        state = ReaderState::First;
        if (static_cast<int64_t>(read.positions.size()) < read.declaredPoints) {
            read.positions.push_back(key[0]);
            read.directions.push_back(key[1]);
            read.ups.push_back(key[2]);
        } else if (!extraReported) {
            // The count line is the file's contract; keys past it are dropped,
            // but visibly, so a stale count is noticed.
            std::printf("Ignoring path points beyond the declared %d in \"%s\"\n", read.declaredPoints, filename);
            extraReported = true;
        }
    }
    std::free(line);
    // A read error ends the file where it happened, like its end.
    std::fclose(file);
    if (result != PathFileResult::Read) return result;
    if (state == ReaderState::Count) {
        std::printf("No count line in path file \"%s\"\n", filename);
        return PathFileResult::NoCountLine;
    }
    std::printf("added %d path points\n", static_cast<int>(read.positions.size()));
    *keys = std::move(read);
    return PathFileResult::Read;
}

void endStartUpAfter(PathFileResult failure) {
    if (failure == PathFileResult::Unreadable) consolePause();
    std::exit(-1);
}
