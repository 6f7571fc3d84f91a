// The demo's headless options: what each accepts, and the usage message with
// status 2 for anything else.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/options.h"
#include "support/test_support.h"

namespace {

// Parses {"shadow_demo", args...} as freeglut leaves them. The options keep
// pointers into the arguments, which live as long as the process, as argv does.
void parse(std::vector<std::string> args) {
    // A deque leaves its elements in place when it grows at the end, so pointers handed out by
    // earlier calls stay valid. A vector would move its strings, and the characters of short ones
    // with them.
    static std::deque<std::string> kept;
    // The name carries a folder, yet the message tests below expect texts that start with plain
    // shadow_demo.
    args.insert(args.begin(), "/some/dir/shadow_demo");
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(kept.emplace_back(arg).data());
    // argv ends with a null pointer, as main receives it. The count passed below leaves it out but
    // includes the program name, so parse({}) passes a count of 1.
    argv.push_back(nullptr);
    parseDemoOptions(static_cast<int>(args.size()), argv.data());
}

TEST(DemoOptions, NoOptionsMeansTheInteractiveDemo) {
    // Starts from a value other than the default, so the 0 expected below can only come from the
    // parse.
    options.frames = 9;
    parse({});
    EXPECT_EQ(options.frames, 0);
    EXPECT_FALSE(options.holdSceneTime);
    EXPECT_EQ(options.screenshot, nullptr);
    EXPECT_FALSE(options.benchmark);
}

TEST(DemoOptions, AcceptedOptionsSetTheirFields) {
    parse({"--frames", "300", "--scene-time", "2.5", "--screenshot", "/tmp/shot.png", "--benchmark"});
    EXPECT_EQ(options.frames, 300);
    EXPECT_TRUE(options.holdSceneTime);
    // 2.5 has an exact binary form, so comparing with plain equality is sound.
    EXPECT_EQ(options.sceneTime, 2.5);
    EXPECT_STREQ(options.screenshot, "/tmp/shot.png");
    EXPECT_TRUE(options.benchmark);

    // Zero is a valid time to hold, so holdSceneTime, not the value, tells a given 0 from no
    // option. The frame count back at 0 shows that a parse starts from the defaults and doesn't
    // keep the 300 from the call before.
    parse({"--scene-time", "0"});
    EXPECT_TRUE(options.holdSceneTime);
    EXPECT_EQ(options.sceneTime, 0.0);
    EXPECT_EQ(options.frames, 0);

    parse({"--benchmark"});  // a benchmark may run until Escape; its summary comes at exit
    EXPECT_TRUE(options.benchmark);
    EXPECT_EQ(options.assets, nullptr);

    // The folder must exist for the parse to succeed. The other options are left out, so the
    // checks that follow pin their defaults.
    parse({"--assets", "/tmp"});
    EXPECT_STREQ(options.assets, "/tmp");
    EXPECT_EQ(options.view, ShadowView::Final);
    EXPECT_EQ(options.mapSize, 0);
    EXPECT_EQ(options.offsetFactor, 1.0f);
    EXPECT_EQ(options.offsetUnits, 1.0f);
    EXPECT_FALSE(options.nearestFilter);
    EXPECT_EQ(options.culledFace, CulledFace::Front);
    EXPECT_EQ(options.outside, OutsideMap::Clamp);
    EXPECT_EQ(options.lightFov, LightFov::Fixed);
    EXPECT_EQ(options.probe, nullptr);
}

TEST(DemoOptions, TeachingOptionsSetTheirFields) {
    // Apart from --frames, the values differ from the defaults, so an ignored option would show.
    // 64 is the smallest map size accepted, and --frames is here because --probe is refused
    // without it.
    parse({"--view", "mask", "--map-size", "64", "--bias", "0,2.5", "--filter", "nearest", "--cull", "none",
           "--frames", "2", "--probe", "10,20"});
    EXPECT_EQ(options.view, ShadowView::Mask);
    EXPECT_EQ(options.mapSize, 64);
    // The text "0,2.5" splits at the comma into factor 0 and units 2.5. Zero is allowed for either
    // part.
    EXPECT_EQ(options.offsetFactor, 0.0f);
    EXPECT_EQ(options.offsetUnits, 2.5f);
    EXPECT_TRUE(options.nearestFilter);
    EXPECT_EQ(options.culledFace, CulledFace::None);
    // The probe keeps its original text beside the two parsed coordinates; a null text means that
    // no probe was asked for.
    EXPECT_STREQ(options.probe, "10,20");
    EXPECT_EQ(options.probeX, 10);
    EXPECT_EQ(options.probeY, 20);
    const struct {
        const char* name;
        ShadowView view;
    } views[] = {{"final", ShadowView::Final}, {"depth", ShadowView::Depth}, {"lit", ShadowView::Lit},
                 {"shadow", ShadowView::Shadow}, {"mask", ShadowView::Mask}};
    for (const auto& v : views) {
        parse({"--view", v.name});
        EXPECT_EQ(options.view, v.view) << v.name;
    }
    parse({"--cull", "back", "--filter", "linear"});
    EXPECT_EQ(options.culledFace, CulledFace::Back);
    EXPECT_FALSE(options.nearestFilter);
    const struct {
        const char* outside;
        OutsideMap expected;
    } outsides[] = {{"clamp", OutsideMap::Clamp}, {"lit", OutsideMap::Lit}, {"shadow", OutsideMap::Shadow}};
    for (const auto& o : outsides) {
        parse({"--outside", o.outside, "--light-fov", "cone"});
        EXPECT_EQ(options.outside, o.expected) << o.outside;
        EXPECT_EQ(options.lightFov, LightFov::Cone);
    }
    parse({"--light-fov", "fixed"});
    EXPECT_EQ(options.lightFov, LightFov::Fixed);
    // The word spec is accepted as well and gives the same result as fixed, though the error
    // message names only fixed and cone.
    parse({"--light-fov", "spec"});
    EXPECT_EQ(options.lightFov, LightFov::Fixed);
}

TEST(DemoOptions, HelpPrintsTheUsageOnStandardOutputWithStatusZero) {
    // Runs in a child process, because an exit inside parse would end the test program itself. The
    // valid --frames in front shows that --help also works after other options.
    const testing_support::ChildResult result = testing_support::runInChild([] { parse({"--frames", "3", "--help"}); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the output begins with this text.
    EXPECT_EQ(result.out.rfind("usage: shadow_demo ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("  --probe X,Y "), std::string::npos);
}

TEST(DemoOptions, MapSizeAboveTheLargestTextureIsAUsageError) {
    // The parse checks only the form of the number; the limit of the GL is compared later by
    // checkMapSizeOption. Parsing comes before both children so that they start with a map size of
    // 4096. A limit of 4096 still fits, while 2048 ends with status 2.
    parse({"--map-size", "4096"});
    const testing_support::ChildResult fits = testing_support::runInChild([] { checkMapSizeOption(4096); });
    EXPECT_EQ(fits.status, 0);
    const testing_support::ChildResult above = testing_support::runInChild([] { checkMapSizeOption(2048); });
    EXPECT_EQ(above.status, 2);
    EXPECT_EQ(above.err.rfind("shadow_demo: --map-size is above this GL's largest texture, 2048: \"4096\"\n", 0), 0u)
        << above.err;
}

TEST(DemoOptions, AnythingElsePrintsTheUsageAndEndsWithStatusTwo) {
    // Each problem is only the start of the message after the program name, so the rest of the
    // line may vary. The less obvious rows: 99999999999 is all digits but too large for a 32-bit
    // int, "12x" has a valid number in front, the dot in "dir.png/shot" belongs to the folder and
    // not to the file name, and /dev/null exists but is no folder.
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--fast"}, "unknown option \"--fast\""},
        {{"frames"}, "unknown option \"frames\""},
        {{"--frames"}, "missing value after \"--frames\""},
        {{"--frames", "0"}, "--frames needs a whole number >= 1"},
        {{"--frames", "-3"}, "--frames needs a whole number >= 1"},
        {{"--frames", "12x"}, "--frames needs a whole number >= 1"},
        {{"--frames", "99999999999"}, "--frames needs a whole number >= 1"},
        {{"--scene-time", "-1"}, "--scene-time needs a finite number >= 0"},
        {{"--scene-time", "nan"}, "--scene-time needs a finite number >= 0"},
        {{"--scene-time", "inf"}, "--scene-time needs a finite number >= 0"},
        {{"--scene-time", ""}, "--scene-time needs a finite number >= 0"},
        {{"--screenshot", ""}, "--screenshot needs a file name"},
        {{"--screenshot", "a.png"}, "--screenshot needs --frames"},
        {{"--frames", "1", "--screenshot", "a.xyz"}, "--screenshot needs a name ending in an image extension"},
        {{"--frames", "1", "--screenshot", "shot"}, "--screenshot needs a name ending in an image extension"},
        {{"--frames", "1", "--screenshot", "dir.png/shot"}, "--screenshot needs a name ending in an image extension"},
        {{"--assets", "/no/such/folder"}, "--assets needs an existing folder"},
        {{"--assets", "/dev/null"}, "--assets needs an existing folder"},
        {{"--assets"}, "missing value after \"--assets\""},
        {{"--view", "everything"}, "--view needs final, depth, lit, shadow or mask"},
        {{"--view", "Final"}, "--view needs final, depth, lit, shadow or mask"},
        {{"--map-size", "100"}, "--map-size needs a power of two from 64"},
        {{"--map-size", "32"}, "--map-size needs a power of two from 64"},
        {{"--map-size", "4096x"}, "--map-size needs a power of two from 64"},
        {{"--bias", "1"}, "--bias needs FACTOR,UNITS, two numbers >= 0"},
        {{"--bias", "1,"}, "--bias needs FACTOR,UNITS, two numbers >= 0"},
        {{"--bias", "-1,1"}, "--bias needs FACTOR,UNITS, two numbers >= 0"},
        {{"--bias", "nan,1"}, "--bias needs FACTOR,UNITS, two numbers >= 0"},
        {{"--bias", "1,1,1"}, "--bias needs FACTOR,UNITS, two numbers >= 0"},
        {{"--filter", "bilinear"}, "--filter needs nearest or linear"},
        {{"--cull", "sideways"}, "--cull needs front, back or none"},
        {{"--outside", "border"}, "--outside needs clamp, lit or shadow"},
        {{"--outside", "Lit"}, "--outside needs clamp, lit or shadow"},
        {{"--outside"}, "missing value after \"--outside\""},
        {{"--light-fov", "90"}, "--light-fov needs fixed or cone"},
        {{"--light-fov", ""}, "--light-fov needs fixed or cone"},
        {{"--frames", "1", "--probe", "10"}, "--probe needs X,Y, two whole numbers >= 0"},
        {{"--frames", "1", "--probe", "-1,5"}, "--probe needs X,Y, two whole numbers >= 0"},
        {{"--frames", "1", "--probe", "1,2,3"}, "--probe needs X,Y, two whole numbers >= 0"},
        {{"--probe", "1,2"}, "--probe needs --frames; probe \"1,2\""},
    };
    for (const auto& c : cases) {
        // A child for each case lets the loop go on after the exit. Capturing by reference is fine
        // because c outlives the call.
        const testing_support::ChildResult result = testing_support::runInChild([&] { parse(c.args); });
        // The status means something only if the child ended by exiting, so the test stops here
        // otherwise.
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 2) << c.problem;
        // Errors leave standard output empty and put the usage on standard error, the reverse of
        // --help.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(std::string("shadow_demo: ") + c.problem, 0), 0u) << result.err;
        // The usage comes after the problem line, so it is searched for anywhere in the text and
        // not just at the start.
        EXPECT_NE(result.err.find("usage: shadow_demo [--frames N] [--scene-time T] [--screenshot FILE] "
                                  "[--benchmark] [--assets DIR]\n"),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
