// Path files and motions: the reader's messages, counts and exits, and the
// Catmull-Rom evaluation of a motion with its cyclic choice of control points.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "input/camera.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

// Three groups of position, direction and up, with blank lines between groups.
const char kThreePoints[] =
    "3\n"
    "0, 10, 0\n0, -1, 0\n0, 0, 1\n"
    "\n"
    "1, 11, 1\n0, -2, 0\n0, 0, 2\n"
    "\n\n"
    "2, 12, 2\n0, -3, 0\n0, 0, 3\n";

// The path file reader never waits for a key unless standard input is a
// terminal; children get /dev/null so that a test can never hang on it.
void detachStdin() {
    const int devNull = open("/dev/null", O_RDONLY);
    // After dup2 descriptor 0 refers to /dev/null by itself, so the extra descriptor can be
    // closed. A read from standard input then reports end of file at once.
    dup2(devNull, STDIN_FILENO);
    close(devNull);
}

// Motions live until the process ends, as in the demo; a list that is never
// destroyed keeps them reachable for the leak checker of sanitizer builds.
std::vector<LightMotion*>* const readMotions = new std::vector<LightMotion*>();

LightMotion& readLight(Light* light, const std::string& path) {
    // The constructor takes a non-const char pointer, hence the cast. The list stores pointers, so
    // the returned reference stays valid when the vector grows and moves its elements.
    readMotions->push_back(new LightMotion(light, const_cast<char*>(path.c_str())));
    return *readMotions->back();
}

// Reads `contents` as a light's path file in a child; the child prints the
// motion's counts and its position points after the reader's own lines.
ChildResult readLightPath(const std::string& contents) {
    TempDir dir;
    // The file is written before the child starts, and the directory object lives until runInChild
    // has returned, so the path stays usable for the whole read.
    const std::string path = dir.write("path.txt", contents);
    return runInChild([&] {
        detachStdin();
        Light light{};
        LightMotion& motion = readLight(&light, path);
        // "bound 1" means that the light's three pointers are the very addresses of the paths'
        // current points. Evaluating the motion then moves the light without any copying; equal
        // coordinates at different addresses would print 0.
        std::printf("declared %d added %d counts %d %d %d bound %d\n", motion.declaredPoints,
                    motion.addedPoints, motion.positionPath->count, motion.directionPath->count,
                    motion.upPath->count,
                    light.position == motion.positionPath->current &&
                        light.direction == motion.directionPath->current &&
                        light.up == motion.upPath->current);
        // The loop runs to count, the number of points stored, not to declaredPoints, which can be
        // larger when the file holds fewer groups than it announces.
        for (int i = 0; i < motion.positionPath->count; ++i) {
            const Vec3* p = motion.positionPath->points[i];
            std::printf("point %g %g %g\n", p->x, p->y, p->z);
        }
    });
}

// Builds the exact output of a read without complaints: the parsing line, the declared count, then
// the number of points added. The two counts are separate because a file may declare more points
// than it supplies.
std::string messages(const std::string& file, int declared, int added) {
    return "Parsing path file \"" + file + "\"\nCreated path of " + std::to_string(declared) +
           " points\nadded " + std::to_string(added) + " path points\n";
}

TEST(PathReader, ReadsThreePointsAndSkipsBlankLines) {
    TempDir dir;
    const std::string path = dir.write("caster.txt", kThreePoints);
    const ChildResult result = runInChild([&] {
        Light light{};
        LightMotion& motion = readLight(&light, path);
        // Scene time 1.0 has whole part 1 and fraction 0, so the result is key 1 itself, with no
        // share from its neighbours.
        evaluateMotion(&motion, 1.0);
        std::printf("light %g %g %g | %g %g %g | %g %g %g\n", light.position->x, light.position->y,
                    light.position->z, light.direction->x, light.direction->y, light.direction->z,
                    light.up->x, light.up->y, light.up->z);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // The light follows its motion: at scene time 1 it stands exactly on key 1.
    EXPECT_EQ(result.out, messages(path, 3, 3) + "light 1 11 1 | 0 -2 0 | 0 0 2\n");
}

TEST(PathReader, CrLfFileReadsLikeLfFile) {
    std::string crlf;
    for (const char c : std::string(kThreePoints)) {
        // Each "\n" becomes "\r\n", the empty separator lines included. Those lines then hold a
        // lone carriage return and must still count as blank, or they would be taken for vector
        // lines.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const ChildResult result = readLightPath(crlf);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("added 3 path points\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("point 2 12 2\n"), std::string::npos) << result.out;
}

struct CountCase {
    const char* countLine;
    int declared;
};

TEST(PathReader, CountLineIsTruncatedTowardZero) {
    // The number is read as floating point and then cut to an integer: "8.9" gives 8, and "1e1"
    // gives 10 where a plain integer reader would stop at 1. Text after the number is ignored.
    const CountCase cases[] = {{"8", 8}, {"8.9", 8}, {"8 points", 8}, {"4.7", 4}, {"  3", 3}, {"1e1", 10}};
    for (const CountCase& c : cases) {
        const ChildResult result = readLightPath(std::string(c.countLine) + "\n");
        ASSERT_TRUE(result.exited) << c.countLine;
        // The file ends right after its count line, so a path that receives no points at all is
        // still a successful read.
        EXPECT_EQ(result.status, 0) << c.countLine;
        EXPECT_NE(result.out.find("Created path of " + std::to_string(c.declared) + " points\n"),
                  std::string::npos)
            << c.countLine << ": " << result.out;
        EXPECT_NE(result.out.find("declared " + std::to_string(c.declared) + " added 0"), std::string::npos)
            << c.countLine;
    }
}

TEST(PathReader, CountBelowOneEndsWithMessageAndStatusMinusOne) {
    // The count is judged after truncation, so "0.9" becomes 0 and is refused. "word" reads as 0,
    // and -1e30 is held at the smallest 32-bit integer instead of overflowing in the conversion.
    const CountCase cases[] = {{"0", 0}, {"-2", -2}, {"word", 0}, {"0.9", 0}, {"-1e30", INT32_MIN}};
    for (const CountCase& c : cases) {
        const ChildResult result = readLightPath(std::string(c.countLine) + "\n0 0 0\n0 0 1\n0 1 0\n");
        ASSERT_TRUE(result.exited) << c.countLine;
        // An exit status keeps only its low eight bits, so -1 arrives at the parent as 255.
        EXPECT_EQ(result.status, 255) << c.countLine;
        EXPECT_NE(result.out.find("Invalid number of path positions, " + std::to_string(c.declared) + "\n"),
                  std::string::npos)
            << c.countLine << ": " << result.out;
        // The refusal has to come before the path is announced as created.
        EXPECT_EQ(result.out.find("Created path"), std::string::npos) << c.countLine;
    }
}

TEST(PathReader, HugeCountReservesNoMemoryUpFront) {
    // 1e30 saturates to the largest count; room grows only with the points read.
    const ChildResult result = readLightPath("1e30\n1 2 3\n0 0 1\n0 1 0\n");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Created path of 2147483647 points\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("added 1 path points\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("point 1 2 3\n"), std::string::npos);
}

struct VectorCase {
    const char* line;
    const char* expected;
};

TEST(PathReader, VectorLinesSplitAtBlanksCommasAndTabs) {
    // A run of separators counts as one, so ",," adds no empty field, and numbers after the third
    // are ignored. In "  ,1e1,-2.5e-1,,7" the three tokens give 10, -0.25 and 7. Values beyond the
    // range of float, such as 1e60, become infinities and do not end the read.
    const VectorCase cases[] = {
        {"1.0 , 2.0,3.0", "point 1 2 3\n"},
        {"1\t2\t3\t4", "point 1 2 3\n"},
        {"  ,1e1,-2.5e-1,,7", "point 10 -0.25 7\n"},
        {"x 2 3", "point 0 2 3\n"},  // a token that is no number reads as 0
        {"1e60 -1e60 0", "point inf -inf 0\n"},
    };
    for (const VectorCase& c : cases) {
        // The tested line is the position of a group. Direction and up must follow it, because an
        // incomplete group would be dropped and no point printed.
        const ChildResult result = readLightPath(std::string("1\n") + c.line + "\n0 0 1\n0 1 0\n");
        ASSERT_TRUE(result.exited) << c.line;
        EXPECT_EQ(result.status, 0) << c.line << result.err;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.line << ": " << result.out;
    }
}

TEST(PathReader, VectorLineWithFewerThanThreeNumbersEndsTheProcess) {
    // A line of spaces or of separators alone is not a blank line. Only empty lines are skipped,
    // so these two are taken as vectors with no numbers and fail just as "1, 2" does.
    const char* cases[] = {"1, 2", "   ", " , ,"};
    for (const char* line : cases) {
        TempDir dir;
        const std::string path = dir.write("path.txt", std::string("2\n0 0 0\n") + line + "\n0 1 0\n");
        const ChildResult result = runInChild([&] {
            Light light{};
            readLight(&light, path);
        });
        ASSERT_TRUE(result.exited) << line;
        EXPECT_EQ(result.status, 255) << line << result.err;
        EXPECT_NE(result.out.find("Path file \"" + path + "\", line 3: a vector needs three numbers\n"),
                  std::string::npos)
            << line << ": " << result.out;
        // The process ends at the faulty line, before the closing summary is printed.
        EXPECT_EQ(result.out.find("added"), std::string::npos);
    }
}

TEST(PathReader, IncompleteLastGroupIsDropped) {
    // Seven vector lines after a count of 3: two complete groups and one line.
    const ChildResult result =
        readLightPath("3\n0 0 0\n0 0 1\n0 1 0\n1 1 1\n0 0 1\n0 1 0\n2 2 2\n");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("added 2 path points\n"), std::string::npos) << result.out;
    // All three counts stay at 2: the lone seventh line must not leave the position path one point
    // longer than the others. The declared count remains 3, so code that walks the points has to
    // use the counts.
    EXPECT_NE(result.out.find("declared 3 added 2 counts 2 2 2 bound 1\n"), std::string::npos) << result.out;
}

TEST(PathReader, GroupsBeyondTheDeclaredCountAreIgnoredWithAMessage) {
    TempDir dir;
    // Four complete groups follow a declared count of 2, so two are surplus. The expected output
    // has the message about ignored points once, not once for each surplus group.
    const std::string path =
        dir.write("path.txt", "2\n0 0 0\n0 0 1\n0 1 0\n1 1 1\n0 0 1\n0 1 0\n"
                              "2 2 2\n0 0 1\n0 1 0\n3 3 3\n0 0 1\n0 1 0\n");
    const ChildResult result = runInChild([&] {
        Light light{};
        LightMotion& motion = readLight(&light, path);
        std::printf("counts %d %d %d capacity %d\n", motion.positionPath->count, motion.directionPath->count,
                    motion.upPath->count, motion.positionPath->capacity);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // A capacity of 2 shows that the surplus groups did not make the point array grow past the
    // declared count.
    EXPECT_EQ(result.out, "Parsing path file \"" + path + "\"\nCreated path of 2 points\n" +
                              "Ignoring path points beyond the declared 2 in \"" + path + "\"\n" +
                              "added 2 path points\ncounts 2 2 2 capacity 2\n");
}

TEST(PathReader, FileWithoutCountLineEndsWithMessage) {
    // Blank lines before the count are skipped, with either line ending, so a file of blank lines
    // ends the same way as an empty one.
    const char* cases[] = {"", "\n\n", "\r\n\n"};
    for (const char* contents : cases) {
        TempDir dir;
        const std::string path = dir.write("path.txt", contents);
        const ChildResult result = runInChild([&] {
            Light light{};
            readLight(&light, path);
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255) << result.err;
        // The parsing line comes first because the file could be opened. For a file that cannot be
        // read, that line is absent and only the refusal is printed.
        EXPECT_EQ(result.out, "Parsing path file \"" + path + "\"\nNo count line in path file \"" + path + "\"\n");
    }
}

TEST(PathReader, MissingFileEndsWithoutWaitingWhenStdinIsNoTerminal) {
    TempDir dir;
    const std::string path = dir.file("absent.txt");
    const ChildResult result = runInChild(
        [&] {
            // With /dev/null as standard input the reader sees no terminal, so it has no reason to
            // wait for a key before it exits.
            detachStdin();
            Light light{};
            readLight(&light, path);
        },
        20);
    ASSERT_TRUE(result.exited);
    // A child that ends by itself is told apart from one that had to be stopped, so a reader that
    // waits fails the test.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 255) << result.err;
    EXPECT_EQ(result.out, "Unable to read file \"" + path + "\"\n");
}

// Whatever stands where a path file is expected, the reader ends promptly:
// only a regular file is read, and anything else is refused as unreadable
// without waiting (a FIFO would block the open until a writer came).
TEST(PathReader, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.txt");
    // The mode lets the owner read and write, so the refusal cannot be put down to missing
    // permission. No process opens the FIFO for writing, so an ordinary blocking open would never
    // return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = dir.path();
    // The two devices can be opened but fail differently in a reader that accepts them. /dev/zero
    // never ends and never yields a newline, while /dev/null looks like an empty file and would
    // give the message about a missing count line.
    for (const std::string& path : {fifo, directory, std::string("/dev/zero"), std::string("/dev/null")}) {
        const ChildResult result = runInChild(
            [&] {
                detachStdin();
                Light light{};
                readLight(&light, path);
            },
            20);
        EXPECT_FALSE(result.timedOut) << path;
        ASSERT_TRUE(result.exited) << path;
        EXPECT_EQ(result.status, 255) << path;
        EXPECT_EQ(result.out, "Unable to read file \"" + path + "\"\n") << path;
    }
}

TEST(PathReader, LongLinesAreReadWhole) {
    // A vector line of 3000 characters: its three numbers, then padding that a
    // reader taking 1023 characters at a time would read as two more vectors.
    const std::string padded = "1, 2, 3" + std::string(3000, ' ') + ", 99, 99\n";
    const ChildResult result = readLightPath("2\n" + padded + "0 0 1\n0 1 0\n4 5 6\n0 0 1\n0 1 0\n");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // The two points must follow each other directly. If the padded line were split into pieces,
    // later lines would slip into the wrong role and the second point would no longer be 4 5 6.
    EXPECT_NE(result.out.find("point 1 2 3\npoint 4 5 6\n"), std::string::npos) << result.out;
}

TEST(PathReader, SkipsAUtf8ByteOrderMark) {
    // The mark stands directly before the digit 3. Left in place it would make the first token
    // something other than a number, which reads as 0 and would end the process as an invalid
    // count.
    const ChildResult result = readLightPath("\xEF\xBB\xBF" + std::string(kThreePoints));
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Created path of 3 points\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("added 3 path points\n"), std::string::npos) << result.out;
}

TEST(PathReader, NonFiniteVectorsAreKeptWithAWarningNamingTheLine) {
    TempDir dir;
    const std::string path = dir.write("path.txt", "1\n\nnan 2 3\n0 0 1\n0 inf 0\n");
    const ChildResult result = runInChild([&] {
        Light light{};
        readLight(&light, path);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // The warnings stand between the creation line and the summary, because each vector is checked
    // as it is read. The point is still added, so later code can meet values that are not finite.
    EXPECT_EQ(result.out, "Parsing path file \"" + path + "\"\nCreated path of 1 points\n" +
                              "Path file \"" + path + "\", line 3: warning: (nan, 2.000000, 3.000000) is not a finite vector\n" +
                              "Path file \"" + path + "\", line 5: warning: (0.000000, inf, 0.000000) is not a finite vector\n" +
                              "added 1 path points\n");
}

TEST(PathReader, CameraPathBuildsThePathCamera) {
    TempDir dir;
    const std::string path = dir.write("camera.txt", kThreePoints);
    const ChildResult result = runInChild([&] {
        // The static pointer keeps the motion reachable until the child ends, which serves the
        // same purpose here as the list does for light motions.
        static CameraMotion* motion = readCameraMotion(path.c_str());
        evaluateMotion(motion, 2.0);
        const Camera* camera = motion->pathCamera;
        // Unlike a light, which the caller passes in, the camera is made by the reader. Its
        // pointers must likewise be the current points of the three paths, so that evaluating the
        // motion moves it.
        std::printf("bound %d added %d at %g %g %g\n",
                    camera->position == motion->positionPath->current &&
                        camera->direction == motion->directionPath->current && camera->up == motion->upPath->current,
                    motion->addedPoints, camera->position->x, camera->position->y, camera->position->z);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, messages(path, 3, 3) + "bound 1 added 3 at 2 12 2\n");
}

TEST(CatmullRomSpline, PassesThroughItsInnerPointsAndBlendsBetween) {
    struct Case {
        float p0, p1, p2, p3, t, expected;
    };
    // At t = 0 the result is p1 and at t = 1 it is p2, whatever the outer points are. At t = 0.5
    // the weights are -1/16, 9/16, 9/16 and -1/16, so the points 0, 0, 1, 0 give 9/16 = 0.5625.
    const Case cases[] = {
        {0, 1, 2, 3, 0.5f, 1.5f}, {0, 0, 1, 1, 0.5f, 0.5f}, {7, -3, 5, 9, 0.0f, -3.0f},
        {7, -3, 5, 9, 1.0f, 5.0f}, {0, 0, 1, 0, 0.5f, 0.5625f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(catmullRomSpline(c.p0, c.p1, c.p2, c.p3, c.t), c.expected)
            << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " at " << c.t;
    }
}

// A motion of n hand-made points whose coordinates differ for every index, so
// that a wrong choice of control points changes the result.
struct HandMadeMotion {
    // The braces start all plain members at zero or null; the constructor then fills in the
    // members these tests use.
    CameraMotion motion{};

    // The three paths share one formula but use different scales, so taking a value from the wrong
    // path also shows up as a wrong result.
    explicit HandMadeMotion(int n) {
        motion.positionPath = path(n, 1.0f);
        motion.directionPath = path(n, -2.0f);
        motion.upPath = path(n, 0.5f);
        motion.declaredPoints = n;
        motion.addedPoints = n;
    }
    // The fixture owns everything that path() allocated. The points go first, then the array that
    // holds them, then the current point and last the path, since each step still reads the
    // pointers from it.
    ~HandMadeMotion() {
        for (MotionPath* p : {motion.positionPath, motion.directionPath, motion.upPath}) {
            for (int i = 0; i < p->count; ++i) delete p->points[i];
            delete[] p->points;
            delete p->current;
            delete p;
        }
    }
    // Point 0 is (1, -7, 0), point 1 is (2, -4, -1) and point 2 is (5, -1, 2), each times the
    // scale. The square and the alternating sign keep the points off a straight line, where a
    // wrong neighbour could go unnoticed.
    static Vec3 point(int k, float scale) {
        Vec3 v{};
        v.x = scale * static_cast<float>(k * k + 1);
        v.y = scale * static_cast<float>(3 * k - 7);
        v.z = scale * static_cast<float>(k % 2 == 0 ? k : -k);
        return v;
    }
    static MotionPath* path(int n, float scale) {
        MotionPath* p = new MotionPath();
        // The parentheses zero the coordinates. The test of a path without points relies on this
        // when it expects y to be 0 still.
        p->current = new Vec3();
        // There is at least one slot even when n is 0, and the trailing parentheses set the slots
        // to null until they are filled.
        p->points = new Vec3*[n > 0 ? n : 1]();
        p->capacity = n;
        for (int k = 0; k < n; ++k) p->points[k] = new Vec3(point(k, scale));
        // The path is left as if a reader had just filled it: count, capacity and next free slot
        // all equal n.
        p->count = n;
        p->nextSlot = n;
        return p;
    }
};

// One expected choice: for n points at a scene time, the indices of the four control points and
// the fraction between the middle two.
struct IndexCase {
    int n;
    double sceneTime;
    int p0, p1, p2, p3;
    float u;
};

TEST(EvaluateMotion, ChoosesCyclicControlPointsForEveryCount) {
    // With i as the whole part of the time modulo n, the indices are i-1, i, i+1 and i+2, each
    // wrapped into 0 to n-1. For n = 4 and time 2.5, i is 2, which gives 1, 2, 3, 0 and fraction
    // 0.5. For n = 3 and time 1000000.5, i is 1, which gives 0, 1, 2, 0. Paths of one or two
    // points simply repeat indices.
    const IndexCase cases[] = {
        {4, 2.5, 1, 2, 3, 0, 0.5f},     {4, 4.25, 3, 0, 1, 2, 0.25f},   {4, 0.0, 3, 0, 1, 2, 0.0f},
        {3, 0.5, 2, 0, 1, 2, 0.5f},     {3, 1.5, 0, 1, 2, 0, 0.5f},     {3, 2.5, 1, 2, 0, 1, 0.5f},
        {3, 3.75, 2, 0, 1, 2, 0.75f},   {5, 1.5, 0, 1, 2, 3, 0.5f},     {5, 3.5, 2, 3, 4, 0, 0.5f},
        {5, 4.5, 3, 4, 0, 1, 0.5f},     {5, 10.0, 4, 0, 1, 2, 0.0f},    {2, 0.5, 1, 0, 1, 0, 0.5f},
        {2, 1.5, 0, 1, 0, 1, 0.5f},     {1, 7.5, 0, 0, 0, 0, 0.5f},     {3, 1000000.5, 0, 1, 2, 0, 0.5f},
    };
    for (const IndexCase& c : cases) {
        HandMadeMotion made(c.n);
        evaluateMotion(&made.motion, c.sceneTime);
        const struct {
            MotionPath* path;
            float scale;
        } paths[] = {{made.motion.positionPath, 1.0f}, {made.motion.directionPath, -2.0f}, {made.motion.upPath, 0.5f}};
        for (const auto& p : paths) {
            const Vec3 a = HandMadeMotion::point(c.p0, p.scale), b = HandMadeMotion::point(c.p1, p.scale);
            const Vec3 d = HandMadeMotion::point(c.p2, p.scale), e = HandMadeMotion::point(c.p3, p.scale);
            // The comparison is exact, without a tolerance. It holds because the fractions in the
            // table are sums of powers of two, free of rounding, and because the same spline
            // function gives both sides.
            EXPECT_EQ(p.path->current->x, catmullRomSpline(a.x, b.x, d.x, e.x, c.u)) << c.n << " @ " << c.sceneTime;
            EXPECT_EQ(p.path->current->y, catmullRomSpline(a.y, b.y, d.y, e.y, c.u)) << c.n << " @ " << c.sceneTime;
            EXPECT_EQ(p.path->current->z, catmullRomSpline(a.z, b.z, d.z, e.z, c.u)) << c.n << " @ " << c.sceneTime;
        }
    }
}

TEST(EvaluateMotion, WholeSceneTimesLandExactlyOnTheKeys) {
    HandMadeMotion made(4);
    // Times 0 to 8 go round the four keys twice and return to key 0, so both wraps, at 4 and at 8,
    // are covered. At fraction 0 the spline must give its second control point exactly.
    for (int time = 0; time < 9; ++time) {
        evaluateMotion(&made.motion, time);
        const Vec3 key = HandMadeMotion::point(time % 4, 1.0f);
        EXPECT_EQ(made.motion.positionPath->current->x, key.x) << time;
        EXPECT_EQ(made.motion.positionPath->current->y, key.y) << time;
        EXPECT_EQ(made.motion.positionPath->current->z, key.z) << time;
    }
}

TEST(EvaluateMotion, RepeatedCallsGiveIdenticalResults) {
    HandMadeMotion made(5);
    evaluateMotion(&made.motion, 2.37);
    // This has to be a copy of the value: each evaluation writes into the same current point, so a
    // kept pointer would compare the second result with itself.
    const Vec3 first = *made.motion.upPath->current;
    evaluateMotion(&made.motion, 2.37);
    EXPECT_EQ(made.motion.upPath->current->x, first.x);
    EXPECT_EQ(made.motion.upPath->current->y, first.y);
    EXPECT_EQ(made.motion.upPath->current->z, first.z);
}

TEST(EvaluateMotion, PathWithoutPointsKeepsItsCurrentPoint) {
    HandMadeMotion made(0);
    // A value other than zero is planted because a path reset to zero would otherwise look the
    // same as one left untouched.
    made.motion.positionPath->current->x = 4.0f;
    evaluateMotion(&made.motion, 1.5);
    EXPECT_EQ(made.motion.positionPath->current->x, 4.0f);
    EXPECT_EQ(made.motion.positionPath->current->y, 0.0f);
}

TEST(EvaluateMotion, NonFiniteOrHugeSceneTimesStayInsideThePath) {
    HandMadeMotion made(3);
    // The first two times are far beyond any integer type, and the last two have no whole part to
    // reduce modulo the count. Each must still lead to indices from 0 to 2, since any other index
    // would read outside the array of points.
    for (const double time : {1e30, 1e300, static_cast<double>(INFINITY), static_cast<double>(NAN)}) {
        evaluateMotion(&made.motion, time);
        EXPECT_TRUE(std::isfinite(made.motion.positionPath->current->x)) << time;
    }
}

}  // namespace
