// motion.cpp — the path file reader shared by the lights and the camera, and the
// Catmull-Rom evaluation of a motion at scene time.
#include "lights/motion.h"

#include "engine/engine.h"
#include "input/camera.h"
#include "lights/light.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char UTF8_BOM[] = "\xEF\xBB\xBF";

// Path files are untrusted, so a huge count line must not reserve memory up
// front; room grows with the points actually read, from this start.
constexpr int32_t INITIAL_PATH_ROOM = 64;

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

MotionPath* createPath(int32_t declared) {
    MotionPath* path = new MotionPath();
    path->current = new Vec3();
    path->capacity = declared < INITIAL_PATH_ROOM ? declared : INITIAL_PATH_ROOM;
    path->points = new Vec3*[path->capacity]();
    path->count = 0;
    path->nextSlot = 0;
    return path;
}

// The caller guarantees count < declared, so the room never exceeds the count line.
void storePoint(MotionPath* path, const Vec3& point, int32_t declared) {
    if (path->nextSlot == path->capacity) {
        const int32_t room = path->capacity > declared / 2 ? declared : path->capacity * 2;
        Vec3** grown = new Vec3*[room]();
        std::memcpy(grown, path->points, sizeof(Vec3*) * static_cast<size_t>(path->count));
        delete[] path->points;
        path->points = grown;
        path->capacity = room;
    }
    Vec3* copy = new Vec3();
    copy->x = point.x;
    copy->y = point.y;
    copy->z = point.z;
    path->points[path->nextSlot] = copy;
    path->nextSlot++;
    path->count++;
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
    vector.x = values[0];
    vector.y = values[1];
    vector.z = values[2];
    return found;
}

void bindTarget(LightMotion* motion) {
    Light* light = motion->light;
    if (light == nullptr) return;
    light->position = motion->positionPath->current;
    light->direction = motion->directionPath->current;
    light->up = motion->upPath->current;
}

void bindTarget(CameraMotion* motion) {
    Camera* camera = new Camera();
    camera->position = motion->positionPath->current;
    camera->direction = motion->directionPath->current;
    camera->up = motion->upPath->current;
    motion->pathCamera = camera;
}

enum class ReaderState { Count, First, Second, Third };

// One reader for both kinds of motion: they differ only in what the count line binds.
template <class Motion>
void readPaths(Motion* motion, const char* filename) {
    FILE* file = openRegularFile(filename);
    if (file == nullptr) {
        std::printf("Unable to read file \"%s\"\n", filename);
        consolePause();
        std::exit(-1);
    }
    std::printf("Parsing path file \"%s\"\n", filename);

    ReaderState state = ReaderState::Count;
    Vec3 group[3] = {};
    bool extraReported = false;
    int lineNumber = 0;
    // Lines are read whole, however long: a line cut into pieces would be
    // read as several vectors and shift every vector after it.
    char* line = nullptr;
    size_t room = 0;
    while (getline(&line, &room, file) != -1) {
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

        switch (state) {
        case ReaderState::Count: {
            const int32_t declared = convertCount(line);
            if (declared < 1) {
                std::printf("Invalid number of path positions, %d\n", declared);
                std::exit(-1);
            }
            motion->addedPoints = 0;
            motion->declaredPoints = declared;
            motion->positionPath = createPath(declared);
            motion->directionPath = createPath(declared);
            motion->upPath = createPath(declared);
            bindTarget(motion);
            std::printf("Created path of %d points\n", declared);
            state = ReaderState::First;
            break;
        }
        case ReaderState::First:
        case ReaderState::Second:
        case ReaderState::Third: {
            const int slot = state == ReaderState::First ? 0 : state == ReaderState::Second ? 1 : 2;
            // A short line would silently shift every later group by one vector,
            // so it is refused rather than padded.
            if (readVector(line, group[slot]) < 3) {
                std::printf("Path file \"%s\", line %d: a vector needs three numbers\n", filename,
                            lineNumber);
                std::exit(-1);
            }
            // Kept as written, but a light or camera at a non-finite place
            // draws nothing, so the file's author hears of it.
            const Vec3& v = group[slot];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                std::printf("Path file \"%s\", line %d: warning: (%f, %f, %f) is not a finite vector\n",
                            filename, lineNumber, v.x, v.y, v.z);
            }
            if (state == ReaderState::First) {
                state = ReaderState::Second;
            } else if (state == ReaderState::Second) {
                state = ReaderState::Third;
            } else {
                state = ReaderState::First;
                if (motion->addedPoints < motion->declaredPoints) {
                    storePoint(motion->positionPath, group[0], motion->declaredPoints);
                    storePoint(motion->directionPath, group[1], motion->declaredPoints);
                    storePoint(motion->upPath, group[2], motion->declaredPoints);
                    motion->addedPoints++;
                } else if (!extraReported) {
                    // The count line is the file's contract; points past it are
                    // dropped, but visibly, so a stale count is noticed.
                    std::printf("Ignoring path points beyond the declared %d in \"%s\"\n",
                                motion->declaredPoints, filename);
                    extraReported = true;
                }
            }
            break;
        }
        }
    }
    std::free(line);
    // A read error ends the file where it happened, like its end.
    std::fclose(file);
    if (state == ReaderState::Count) {
        std::printf("No count line in path file \"%s\"\n", filename);
        std::exit(-1);
    }
    std::printf("added %d path points\n", motion->addedPoints);
}

// Cyclic index for any count of one or more, also for negative k.
int32_t wrapIndex(int32_t k, int32_t n) {
    const int32_t r = k % n;
    return r < 0 ? r + n : r;
}

// `segment` is floor(t) kept as a double: fmod is exact, so any finite scene
// time selects its key without an integer overflow.
void evaluatePath(MotionPath* path, double segment, float u) {
    const int32_t n = path->count;
    if (n < 1) return;
    double wrapped = std::fmod(segment, static_cast<double>(n));
    if (wrapped < 0.0) wrapped += n;
    const int32_t f = static_cast<int32_t>(wrapped);
    const Vec3* p0 = path->points[wrapIndex(f - 1, n)];
    const Vec3* p1 = path->points[f];
    const Vec3* p2 = path->points[wrapIndex(f + 1, n)];
    const Vec3* p3 = path->points[wrapIndex(f + 2, n)];
    path->current->x = catmullRomSpline(p0->x, p1->x, p2->x, p3->x, u);
    path->current->y = catmullRomSpline(p0->y, p1->y, p2->y, p3->y, u);
    path->current->z = catmullRomSpline(p0->z, p1->z, p2->z, p3->z, u);
}

template <class Motion>
void evaluatePaths(Motion* motion, double sceneTime) {
    if (motion == nullptr) return;
    float t = toFloat(sceneTime);
    if (!std::isfinite(t)) t = 0.0f;
    const double segment = std::floor(static_cast<double>(t));
    const float u = static_cast<float>(static_cast<double>(t) - segment);
    if (motion->positionPath != nullptr) evaluatePath(motion->positionPath, segment, u);
    if (motion->directionPath != nullptr) evaluatePath(motion->directionPath, segment, u);
    if (motion->upPath != nullptr) evaluatePath(motion->upPath, segment, u);
}

}  // namespace

LightMotion::LightMotion(Light* target, char* filename)
    : light(target), positionPath(nullptr), directionPath(nullptr), upPath(nullptr),
      declaredPoints(0), addedPoints(0) {
    readPaths(this, filename);
}

void readMotionFile(CameraMotion* motion, const char* filename) { readPaths(motion, filename); }

float catmullRomSpline(float p0, float p1, float p2, float p3, float t) {
    const double a = p0, b = p1, c = p2, d = p3, s = t;
    const double result = 0.5 * (2.0 * b + (c - a) * s + (2.0 * a - 5.0 * b + 4.0 * c - d) * s * s +
                                 (-a + 3.0 * b - 3.0 * c + d) * s * s * s);
    return static_cast<float>(result);
}

void evaluateMotion(LightMotion* motion, double sceneTime) { evaluatePaths(motion, sceneTime); }

void evaluateMotion(CameraMotion* motion, double sceneTime) { evaluatePaths(motion, sceneTime); }
