// options.cpp — parsing the demo's command-line options.
#include "engine/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/screenshot.h"
#include "render/soft_samples.h"

// Turns the command line into one settings record that the rest of the demo reads. The text of
// each option goes through a small parser that takes the whole text or refuses it, and a refusal
// ends the process with the usage text, so the callers need no error path. Results gather in a
// local record and reach the global in a single assignment once the checks that span several
// options have passed. The map size is checked a second time, against the GL's limit, once a
// window exists, because parsing runs before there is a context to ask.
DemoOptions options;

namespace {

// Stands in until parseDemoOptions finds a name in argv[0]; usage and printUsage both read it, so
// it has to be set before the first option can fail.
const char* programName = "shadow_demo";

// The largest area light --light-size takes: far wider than any scene's room.
constexpr double LARGEST_LIGHT_SIZE = 1000.0;

// The whole text is one format string, so its placeholders and the arguments after it must keep
// the same order and number. The stream is the caller's choice: --help writes to standard output,
// a mistake to standard error.
void printUsage(FILE* stream) {
    std::fprintf(stream,
                 "usage: %s [--frames N] [--scene-time T] [--screenshot FILE] [--benchmark] [--assets DIR]\n"
                 "       [--view final|depth|lit|shadow|mask] [--map-size N] [--bias FACTOR,UNITS]\n"
                 "       [--filter nearest|linear] [--cull front|back|none] [--outside clamp|lit|shadow]\n"
                 "       [--light-fov fixed|cone] [--soft hard|pcf|area] [--soft-samples N] [--light-size R]\n"
                 "       [--probe X,Y] [--help]\n"
                 "  --frames N             render N frames (N >= 1), then exit with status 0\n"
                 "  --scene-time T         hold the scene time at T (T >= 0) instead of advancing it\n"
                 "  --screenshot FILE      after the last frame, save the window as an RGB image "
                 "(needs --frames);\n"
                 "                         the extension chooses the format: %s\n"
                 "  --benchmark            no idle sleep; print frame and pass times at exit\n"
                 "  --assets DIR           read the scene and the path files from DIR\n"
                 "  --view NAME            what the window shows: the final frame, the shadow map (depth),\n"
                 "                         the lit pass, the shadow pass, or the shadow mask\n"
                 "  --map-size N           shadow map side, a power of two from 64 to the GL's largest texture\n"
                 "  --bias FACTOR,UNITS    the depth pass's polygon offset, both >= 0 (default 1,1)\n"
                 "  --filter NAME          the shadow map's filter (default linear)\n"
                 "  --cull NAME            the faces the depth pass leaves out (default front)\n"
                 "  --outside NAME         what the comparison answers outside the map: GL_CLAMP's edge and\n"
                 "                         border (clamp, the default), or a border that is lit or in shadow\n"
                 "  --light-fov NAME       the light's field of view: fixed 45 degrees (the default), or the\n"
                 "                         spot cone's width\n"
                 "  --soft NAME            shadows: hard (the default), or soft from N x N samples summed:\n"
                 "                         pcf (lookups spread over %g texels of the map) or area (maps from\n"
                 "                         points over a disc around the light)\n"
                 "  --soft-samples N       N for the soft shadows, %d to %d (default %d)\n"
                 "  --light-size R         the area light's radius in world units, > 0 and up to %g (default 1)\n"
                 "  --probe X,Y            after the last frame, explain window pixel X,Y (from the top left;\n"
                 "                         needs --frames)\n"
                 "  --help                 print this and exit\n"
                 "Without options the demo runs interactively until Escape; h prints its keys.\n",
                 programName, screenshotExtensions(), static_cast<double>(PCF_KERNEL_TEXELS), SOFT_SAMPLES_FEWEST,
                 SOFT_SAMPLES_MOST, SOFT_SAMPLES_DEFAULT, LARGEST_LIGHT_SIZE);
}

// Because this never returns, callers go straight on after a failed parse without a branch of
// their own. Status 2 keeps a wrong command line apart from the 1 that display uses for a picture
// that could not be saved.
[[noreturn]] void usage(const char* problem, const char* argument) {
    std::fprintf(stderr, "%s: %s \"%s\"\n", programName, problem, argument);
    printUsage(stderr);
    std::exit(2);
}

// A whole decimal number in [low, high], the whole text.
bool parseInteger(const char* text, long low, long high, int& value) {
    // strtol reports overflow only through errno and leaves it alone on success, so an old error
    // would be taken for a new one unless it is cleared first.
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // `end == text` catches text without digits, the empty text included, and `*end` catches
    // leftovers, as in "12x". The range test comes before the cast to int, so the limits passed in
    // must themselves fit an int.
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// A finite number >= 0, up to `stop` (the end of the text, or a ',' when
// `stop` is ','); `end` receives where it stopped.
bool parseNonNegative(const char* text, char stop, double& value, const char** end) {
    char* after = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &after);
    // strtod also reads "inf" and "nan", which isfinite turns away. The character after the number
    // must be `stop` exactly, so "1" fails where a comma is due and "1,2" fails where the end is.
    if (errno != 0 || after == text || *after != stop || !std::isfinite(parsed) || parsed < 0.0) return false;
    value = parsed;
    *end = after;
    return true;
}

bool parseSceneTime(const char* text, double& sceneTime) {
    const char* end = nullptr;
    // Motions assume a scene time that is finite and never negative.
    return parseNonNegative(text, '\0', sceneTime, &end);
}

// For "1.5,4" the first call stops at the comma and gives 1.5, the second starts one character
// later and gives 4. The outputs are written only when both halves are good.
bool parseBias(const char* text, float& factor, float& units) {
    double parsedFactor = 0.0;
    double parsedUnits = 0.0;
    const char* comma = nullptr;
    const char* end = nullptr;
    if (!parseNonNegative(text, ',', parsedFactor, &comma)) return false;
    if (!parseNonNegative(comma + 1, '\0', parsedUnits, &end)) return false;
    // Both ceilings lie far inside the range of a float, so the casts below cannot overflow.
    if (parsedFactor > 1e6 || parsedUnits > 1e9) return false;
    factor = static_cast<float>(parsedFactor);
    units = static_cast<float>(parsedUnits);
    return true;
}

// Splits at the first comma: "12,34" gives 12 and 34, while "1,2,3" fails because "2,3" is not a
// whole number. x may already be written when y fails. The pixel is not compared with the window's
// size here.
bool parsePixel(const char* text, int& x, int& y) {
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) return false;
    const std::string first(text, static_cast<size_t>(comma - text));
    return parseInteger(first.c_str(), 0, INT_MAX, x) && parseInteger(comma + 1, 0, INT_MAX, y);
}

// The position of the matching name becomes the value, so a name table must follow the order of
// its enum's values, and `count` must not exceed the table's length. The match is exact, case
// included.
template <class Value>
bool parseName(const char* text, const char* const* names, int count, Value& value) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            value = static_cast<Value>(i);
            return true;
        }
    }
    return false;
}

const char* const VIEW_NAMES[] = {"final", "depth", "lit", "shadow", "mask"};
const char* const CULL_NAMES[] = {"front", "back", "none"};
// The index is read as a flag rather than an enum: 1, "nearest", sets nearestFilter.
const char* const FILTER_NAMES[] = {"linear", "nearest"};
const char* const OUTSIDE_NAMES[] = {"clamp", "lit", "shadow"};
const char* const LIGHT_FOV_NAMES[] = {"fixed", "cone"};
const char* const SOFT_NAMES[] = {"hard", "pcf", "area"};

// Options that take a value.
const char* const VALUED[] = {"--frames", "--scene-time", "--screenshot", "--assets", "--view",
                              "--map-size", "--bias", "--filter", "--cull", "--outside", "--light-fov", "--soft",
                              "--soft-samples", "--light-size", "--probe"};

bool takesValue(const char* argument) {
    for (const char* name : VALUED) {
        if (std::strcmp(argument, name) == 0) return true;
    }
    return false;
}

}  // namespace

// Options are read from left to right, so a repeated one keeps its last value, and --help ends the
// run before anything after it is looked at.
void parseDemoOptions(int argc, char** argv) {
    DemoOptions parsed;
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        // For "bin/shadow_demo" this keeps "shadow_demo"; the pointer stays valid because argv
        // lasts as long as the process.
        programName = slash != nullptr ? slash + 1 : argv[0];
    }
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0) {
            printUsage(stdout);
            std::exit(0);
        }
        if (std::strcmp(argument, "--benchmark") == 0) {
            parsed.benchmark = true;
            continue;
        }
        if (!takesValue(argument)) usage("unknown option", argument);
        if (i + 1 >= argc) usage("missing value after", argument);
        // Whatever follows a valued option is its value, even when it begins with "--"; stepping i
        // here keeps the loop from reading it as an option.
        const char* value = argv[++i];
        if (std::strcmp(argument, "--frames") == 0) {
            // The lower limit of 1 leaves 0 free to mean that no count was given, which main takes
            // as an interactive run.
            if (!parseInteger(value, 1, INT_MAX, parsed.frames)) usage("--frames needs a whole number >= 1, not", value);
        } else if (std::strcmp(argument, "--scene-time") == 0) {
            if (!parseSceneTime(value, parsed.sceneTime)) usage("--scene-time needs a finite number >= 0, not", value);
            parsed.holdSceneTime = true;
        } else if (std::strcmp(argument, "--screenshot") == 0) {
            if (value[0] == '\0') usage("--screenshot needs a file name, not", value);
            // Checked now so that a name without a usable format fails before any frame is drawn,
            // not after the last one.
            if (screenshotFormat(value) == 0) usage("--screenshot needs a name ending in an image extension, not", value);
            parsed.screenshot = value;
        } else if (std::strcmp(argument, "--assets") == 0) {
            struct stat info;
            if (stat(value, &info) != 0 || !S_ISDIR(info.st_mode)) usage("--assets needs an existing folder, not", value);
            parsed.assets = value;
        } else if (std::strcmp(argument, "--view") == 0) {
            if (!parseName(value, VIEW_NAMES, 5, parsed.view)) usage("--view needs final, depth, lit, shadow or mask, not", value);
        } else if (std::strcmp(argument, "--map-size") == 0) {
            // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 1024 &
            // 1023 is 0, but 1000 & 999 is 992. The upper limit, 1 << 30, is the largest power of
            // two an int holds.
            if (!parseInteger(value, 64, 1 << 30, parsed.mapSize) || (parsed.mapSize & (parsed.mapSize - 1)) != 0) {
                usage("--map-size needs a power of two from 64, not", value);
            }
        } else if (std::strcmp(argument, "--bias") == 0) {
            if (!parseBias(value, parsed.offsetFactor, parsed.offsetUnits)) {
                usage("--bias needs FACTOR,UNITS, two numbers >= 0, not", value);
            }
        } else if (std::strcmp(argument, "--filter") == 0) {
            int filter = 0;
            if (!parseName(value, FILTER_NAMES, 2, filter)) usage("--filter needs nearest or linear, not", value);
            parsed.nearestFilter = filter == 1;
        } else if (std::strcmp(argument, "--cull") == 0) {
            if (!parseName(value, CULL_NAMES, 3, parsed.culledFace)) usage("--cull needs front, back or none, not", value);
        } else if (std::strcmp(argument, "--outside") == 0) {
            if (!parseName(value, OUTSIDE_NAMES, 3, parsed.outside)) usage("--outside needs clamp, lit or shadow, not", value);
        } else if (std::strcmp(argument, "--light-fov") == 0) {
            // The fixed view answers to a second name, "spec", as well.
            if (std::strcmp(value, "spec") == 0) value = LIGHT_FOV_NAMES[0];
            if (!parseName(value, LIGHT_FOV_NAMES, 2, parsed.lightFov)) usage("--light-fov needs fixed or cone, not", value);
        } else if (std::strcmp(argument, "--soft") == 0) {
            if (!parseName(value, SOFT_NAMES, 3, parsed.soft)) usage("--soft needs hard, pcf or area, not", value);
        } else if (std::strcmp(argument, "--soft-samples") == 0) {
            // The limits come from the constants but the message spells them out, so the two must
            // be changed together.
            if (!parseInteger(value, SOFT_SAMPLES_FEWEST, SOFT_SAMPLES_MOST, parsed.softSamples)) {
                usage("--soft-samples needs a whole number from 2 to 8, not", value);
            }
        } else if (std::strcmp(argument, "--light-size") == 0) {
            double size = 0.0;
            const char* end = nullptr;
            // parseNonNegative lets 0 through, so it is refused here; 1000 itself is still
            // accepted.
            if (!parseNonNegative(value, '\0', size, &end) || !(size > 0.0) || size > LARGEST_LIGHT_SIZE) {
                usage("--light-size needs a number above 0, up to 1000, not", value);
            }
            parsed.lightSize = static_cast<float>(size);
        } else {
            // This last branch takes every name in VALUED that has no branch above, so a new
            // valued option needs its own branch as well as its entry in the list.
            if (!parsePixel(value, parsed.probeX, parsed.probeY)) usage("--probe needs X,Y, two whole numbers >= 0, not", value);
            parsed.probe = value;
        }
    }
    // Without a frame count there is no last frame to take the picture of.
    if (parsed.screenshot != nullptr && parsed.frames == 0) usage("--screenshot needs --frames; screenshot", parsed.screenshot);
    // Tested after the loop so that --frames may stand before or after the option that depends on
    // it.
    if (parsed.probe != nullptr && parsed.frames == 0) usage("--probe needs --frames; probe", parsed.probe);
    options = parsed;
}

// Needs the limit read from a current GL context, and must run before applyViewOptions copies the
// size into the shared state. A size of 0, for no request, passes, as does one equal to the limit.
void checkMapSizeOption(int maxTextureSize) {
    if (options.mapSize <= maxTextureSize) return;
    char size[32];
    // usage quotes its argument as text, so the parsed number is written out again: 65536 against
    // a limit of 16384 ends with `16384: "65536"`.
    std::snprintf(size, sizeof size, "%d", options.mapSize);
    char problem[96];
    std::snprintf(problem, sizeof problem, "--map-size is above this GL's largest texture, %d:", maxTextureSize);
    usage(problem, size);
}
