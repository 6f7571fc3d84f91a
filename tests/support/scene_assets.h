// scene_assets.h — reading a shipped scene's files as the demo does: its
// pictures decoded through DevIL, and its path files through the demo's own
// reader and evaluated at a scene time. For the test programs that link the
// engine (the model library and the lights).
#ifndef TESTS_SUPPORT_SCENE_ASSETS_H
#define TESTS_SUPPORT_SCENE_ASSETS_H

#include <cstdlib>
#include <string>
#include <vector>

#include "state/state.h"
#include "libraries/glm/glm.h"
#include "lights/light.h"
#include "lights/light_motion.h"

namespace testing_support {

// Decoded pixels of an image file (RGB, DevIL; rows from the bottom up), so
// that PNG files compare by content rather than by the bytes of one zlib
// version. Empty when DevIL cannot read the file.
inline std::vector<unsigned char> decodedPixels(const std::string& path, int* width, int* height) {
    int type = 0;
    unsigned char* pixels = glmReadDevIL(path.c_str(), false, width, height, &type);
    if (pixels == nullptr) return {};
    std::vector<unsigned char> out(pixels, pixels + size_t(*width) * size_t(*height) * 3);
    std::free(pixels);
    return out;
}

// A path file read with the demo's reader (any of the three: they share the
// format). Motions are never freed (the demo keeps them for the life of the
// process), so they stay reachable here.
struct ReadPath {
    Light light{};
    LightMotion* motion;
    explicit ReadPath(const std::string& file) {
        static std::vector<LightMotion*>* kept = new std::vector<LightMotion*>;
        std::string path = file;
        motion = new LightMotion(&light, &path[0]);
        kept->push_back(motion);
    }
    Vec3 position(double time) {
        evaluateMotion(motion, time);
        return *light.position;
    }
    // Position, direction and up vector at `time`.
    struct Pose {
        Vec3 position, direction, up;
    };
    Pose pose(double time) {
        evaluateMotion(motion, time);
        return {*light.position, *light.direction, *light.up};
    }
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCENE_ASSETS_H
